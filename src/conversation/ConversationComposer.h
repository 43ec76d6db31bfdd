#pragma once

#include <QWidget>

class CircleIconButton;
class ConversationPanel;
class PanelTextButton;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;

// The reply row: attach, the message field with its slash-command menu, send.
class ConversationComposer final : public QWidget {
    Q_OBJECT
public:
    explicit ConversationComposer(ConversationPanel& panel, QWidget* parent = nullptr);

    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachPressed();
    void chooseFiles();
    bool composerKey(QKeyEvent* key);

    ConversationPanel& m_panel;
    QLabel* m_menu = nullptr;
    PanelTextButton* m_cardClose = nullptr;
    QPlainTextEdit* m_field = nullptr;
    CircleIconButton* m_attach = nullptr;
    CircleIconButton* m_send = nullptr;
    bool m_refreshing = false;
};
