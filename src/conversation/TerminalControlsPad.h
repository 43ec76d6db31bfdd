#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class ConversationPanel;
class OverlayTextButton;
class QLineEdit;
class QPlainTextEdit;

// The pad that answers a prompt in the selected agent's Herdr pane: the pane's visible text, ten key
// buttons and a field whose text is typed without Enter. Every key and text goes through the hub, which
// sends it only while the pane still shows what the user saw. The field's text is the window's
// `terminalText`. Main thread.
class TerminalControlsPad final : public QWidget {
    Q_OBJECT
public:
    // A key button: its label and the key name it sends.
    struct Key {
        QString label;
        QString name;
    };
    // The two rows of keys, in order.
    [[nodiscard]] static const QList<QList<Key>>& keyRows();

    explicit TerminalControlsPad(ConversationPanel& panel, QWidget* parent = nullptr);

    // Reads the window and the hub again; also runs on every change of either.
    void refresh();

    [[nodiscard]] QList<OverlayTextButton*> keyButtons() const { return m_keys; }
    [[nodiscard]] OverlayTextButton* typeButton() const { return m_type; }
    [[nodiscard]] QLineEdit* field() const { return m_field; }
    [[nodiscard]] QPlainTextEdit* excerpt() const { return m_excerpt; }

protected:
    bool event(QEvent* event) override;

private:
    void build();
    // The screen's end in the excerpt; nothing while the pad is hidden, which catches up when shown.
    void showScreen();

    ConversationPanel& m_panel;
    QPlainTextEdit* m_excerpt = nullptr;
    QString m_screen;  // what the excerpt holds
    bool m_screenBehind = false;
    QList<OverlayTextButton*> m_keys;
    QLineEdit* m_field = nullptr;
    OverlayTextButton* m_type = nullptr;
};
