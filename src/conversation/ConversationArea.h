#pragma once

#include <QWidget>

class ConversationPanel;
class QPlainTextEdit;

// What the conversation area scrolls: the agent's conversation, or its terminal text while the
// terminal is shown. As tall as its text; the window's scroll view scrolls it.
class ConversationArea final : public QWidget {
    Q_OBJECT
public:
    explicit ConversationArea(ConversationPanel& panel, QWidget* parent = nullptr);

    void refresh();

private:
    class Text;

    ConversationPanel& m_panel;
    Text* m_text;
};
