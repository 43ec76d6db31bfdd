#pragma once

#include <QWidget>

class ConversationPanel;
class QLabel;
class SymbolMark;

// For an agent in an outside terminal: how replies reach it, or, while its live Codex conversation is
// still to be chosen, the prompt to choose it.
class OutsideTerminalNote final : public QWidget {
    Q_OBJECT
public:
    explicit OutsideTerminalNote(ConversationPanel& panel, QWidget* parent = nullptr);

    void refresh();
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool showsSymbol() const;

private:
    ConversationPanel& m_panel;
    SymbolMark* m_symbol;
    QLabel* m_text;
};
