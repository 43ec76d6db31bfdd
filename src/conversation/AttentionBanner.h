#pragma once

#include <QWidget>

class ConversationPanel;
class QLabel;

// The banner over a Herdr agent that waits for an answer or whose setup needs a look.
class AttentionBanner final : public QWidget {
    Q_OBJECT
public:
    explicit AttentionBanner(ConversationPanel& panel, QWidget* parent = nullptr);

    void refresh();

private:
    ConversationPanel& m_panel;
    QLabel* m_label;
};
