#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ConversationPanel;
struct ConversationViewState;
class HerdrTerminalSheet;
class QWidget;
class SheetLayer;

// Presents the conversation window's sheets in its sheet layer: the sheet of the first set flag of the
// window (remote files, live terminal, Codex controls, migration, rename, the end-session confirmation).
// Each sheet is built new for its agent: a change of the agent, of its terminal or of its conversation
// replaces it, and a sheet whose agent row is gone closes. Closing a sheet clears its flag; a change of
// selection dismisses the confirmation, the rename dialog and the remote-file sheet. An Escape the sheet leaves alone closes it
// (and never reaches the window behind). Main thread.
class ConversationSheets final : public QObject {
    Q_OBJECT
public:
    ConversationSheets(ConversationPanel& panel, SheetLayer& layer, QObject* parent = nullptr);

    // The live terminal while it is presented.
    [[nodiscard]] HerdrTerminalSheet* terminalSheet() const;
    // What is presented now, if anything.
    [[nodiscard]] QWidget* current() const { return m_sheet; }
    // Whether one of the window's flags asks for a sheet: the window's own keys are off meanwhile.
    [[nodiscard]] static bool presents(const ConversationViewState& state);

private:
    void refresh();
    // Clears the flag of the sheet shown now.
    void closeCurrent();
    void pass();
    // How a sheet too tall for the compact window stands: in a window of its own, or in the window grown
    // to its full height while the sheet is up.
    enum class Compact { ownWindow, grow };
    // Builds and presents the sheet unless the one of `identity` is up already.
    void present(const QString& identity, const std::function<QWidget*()>& build, Compact compact = Compact::ownWindow);
    // The window back to compact, if a sheet grew it.
    void shrinkBack();

    ConversationPanel& m_panel;
    SheetLayer& m_layer;
    QString m_identity;
    QPointer<QWidget> m_sheet;
    bool m_refreshing = false;
    bool m_again = false;
    bool m_growable = false;  // the sheet up now may grow the compact window
    bool m_grown = false;     // the window left compact for the sheet up now
};
