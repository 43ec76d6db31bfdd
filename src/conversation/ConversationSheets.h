#pragma once

#include "conversation/HerdrTerminalSheet.h"

#include <QObject>
#include <QPointer>

class ConversationPanel;
class SheetLayer;

// Presents the window's sheets from its state: the live terminal while `interactiveTerminal` is set,
// and in `layer` the sheet of the first set flag among the remote files and the Codex conversation
// controls. Closing a sheet resets its flag.
class ConversationSheets final : public QObject {
    Q_OBJECT
public:
    ConversationSheets(ConversationPanel& panel, SheetLayer& layer, QObject* parent = nullptr);
    ~ConversationSheets() override;

    // The open live terminal, if any.
    [[nodiscard]] HerdrTerminalSheet* terminalSheet() const { return m_terminal; }
    void refresh();

private:
    // The live terminal follows `interactiveTerminal` and the shown agent.
    void presentTerminal();
    void presentSheet();

    ConversationPanel& m_panel;
    SheetLayer& m_layer;
    QPointer<HerdrTerminalSheet> m_terminal;
    QString m_shown;  // the text of the sheet in the layer; empty when none
};
