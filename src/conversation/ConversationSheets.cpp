#include "conversation/ConversationSheets.h"

#include "codex_controls/CodexDailyControls.h"
#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "conversation/EndSessionConfirmation.h"
#include "conversation/RenameDialog.h"
#include "hub/HerdrClient.h"
#include "pages/ExternalMigrationView.h"
#include "pages/RemoteAgentFiles.h"
#include "platform/OutsideText.h"
#include "terminal/HerdrTerminalSheet.h"
#include "ui/GlassSurface.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/SheetLayer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// A close action that clears one flag of the window, if the window is still there.
std::function<void()> clearing(ConversationPanel& panel, std::function<void(ConversationPanel::ViewState&)> clear)
{
    QPointer<ConversationPanel> window(&panel);
    return [window, clear = std::move(clear)] {
        if (window) {
            window->update(clear);
        }
    };
}

} // namespace

ConversationSheets::ConversationSheets(ConversationPanel& panel, SheetLayer& layer, QObject* parent)
    : QObject(parent), m_panel(panel), m_layer(layer)
{
    connect(&layer, &SheetLayer::cancelled, this, &ConversationSheets::closeCurrent);
    // A sheet that may grow the compact window does so once it asks for more than the window has: as it
    // opens, or when it grows (a file chosen).
    connect(&layer, &SheetLayer::cramped, this, [this] {
        if (m_growable && !m_grown && m_panel.state().compact) {
            m_grown = true;
            m_panel.setCompact(false);
        }
    });
    connect(&panel, &ConversationPanel::snapshotChanged, this, [this](const auto& now, const auto& before) {
        // The confirmation and the rename dialog speak of the agent they were opened for; the hub acts on
        // whichever is selected, so another selection dismisses them. The remote-file sheet goes too: it
        // belongs to its agent's machine, which another agent may not have (an upload under way still ends
        // in its own agent's draft).
        const ConversationPanel::ViewState& state = m_panel.state();
        if (now.selectedID != before.selectedID && (state.confirmingClose || state.renaming || state.remoteFiles)) {
            m_panel.update([](ConversationPanel::ViewState& flags) {
                flags.confirmingClose = false;
                flags.renaming = false;
                flags.remoteFiles = false;
            });
        }
        if (!samePart(now, before, &ConversationSnapshot::selectedID, &ConversationSnapshot::agent,
                      &ConversationSnapshot::view)) {
            refresh();
        }
    });
    refresh();
}

HerdrTerminalSheet* ConversationSheets::terminalSheet() const { return qobject_cast<HerdrTerminalSheet*>(m_sheet.data()); }

void ConversationSheets::refresh()
{
    // Closing a sheet below changes the window again, which comes back here; that pass waits its turn.
    if (m_refreshing) {
        m_again = true;
        return;
    }
    m_refreshing = true;
    do {
        m_again = false;
        pass();
    } while (m_again);
    m_refreshing = false;
}

void ConversationSheets::pass()
{
    const ConversationPanel::ViewState& state = m_panel.state();
    const auto agent = m_panel.agent();
    HerdrClient& hub = m_panel.hub();
    if (!agent && (state.remoteFiles || state.interactiveTerminal || state.dailyControls)) {
        m_panel.update([](ConversationPanel::ViewState& flags) {
            flags.remoteFiles = false;
            flags.interactiveTerminal = false;
            flags.dailyControls = false;
        });
        return;
    }
    if (state.remoteFiles) {
        present(QStringLiteral("remote ") + agent->id(), [&] {
            return new RemoteAgentFiles(hub, *agent, clearing(m_panel, [](auto& flags) { flags.remoteFiles = false; }));
        }, Compact::grow);
    } else if (state.interactiveTerminal) {
        present(QStringLiteral("terminal ") + HerdrTerminalSheet::identity(*agent), [&] {
            return new HerdrTerminalSheet(hub, *agent,
                                          clearing(m_panel, [](auto& flags) { flags.interactiveTerminal = false; }));
        });
    } else if (state.dailyControls) {
        present(QStringLiteral("codex ") + agent->paneID, [&] {
            return new CodexDailyControls(hub, agent->paneID, agent->context,
                                          clearing(m_panel, [](auto& flags) { flags.dailyControls = false; }),
                                          state.dailyTab);
        });
    } else if (state.migration) {
        present(QStringLiteral("migration ") + state.migration->id(), [&] {
            return new ExternalMigrationView(hub, *state.migration,
                                             clearing(m_panel, [](auto& flags) { flags.migration.reset(); }));
        });
    } else if (state.renaming) {
        present(QStringLiteral("rename"), [&] { return new RenameDialog(m_panel); });
    } else if (state.confirmingClose) {
        present(QStringLiteral("confirm ") + hub.selectedID().value_or(QString()),
                [&] { return new EndSessionConfirmation(m_panel); });
    } else if (!m_identity.isEmpty()) {
        m_identity.clear();
        if (m_sheet && m_layer.current() == m_sheet) {
            m_layer.dismiss();
        }
        m_sheet = nullptr;
        shrinkBack();
    }
}

void ConversationSheets::shrinkBack()
{
    m_growable = false;
    if (std::exchange(m_grown, false) && !m_panel.state().compact) {
        m_panel.setCompact(true);
    }
}

bool ConversationSheets::presents(const ConversationViewState& state)
{
    return state.remoteFiles || state.interactiveTerminal || state.dailyControls || state.migration || state.renaming
           || state.confirmingClose;
}

void ConversationSheets::closeCurrent()
{
    const ConversationPanel::ViewState& state = m_panel.state();
    if (state.remoteFiles) {
        m_panel.update([](auto& flags) { flags.remoteFiles = false; });
    } else if (state.interactiveTerminal) {
        m_panel.update([](auto& flags) { flags.interactiveTerminal = false; });
    } else if (state.dailyControls) {
        m_panel.update([](auto& flags) { flags.dailyControls = false; });
    } else if (state.migration) {
        // While the move runs its Cancel is disabled; Escape and the window's close do no more than it.
        const auto* migration = qobject_cast<ExternalMigrationView*>(m_sheet.data());
        if (!migration || !migration->busy()) {
            m_panel.update([](auto& flags) { flags.migration.reset(); });
        }
    } else if (state.renaming) {
        m_panel.update([](auto& flags) { flags.renaming = false; });
    } else if (state.confirmingClose) {
        m_panel.update([](auto& flags) { flags.confirmingClose = false; });
    }
}

void ConversationSheets::present(const QString& identity, const std::function<QWidget*()>& build, Compact compact)
{
    if (identity == m_identity && m_sheet && m_layer.current() == m_sheet) {
        return;
    }
    m_identity = identity;
    m_sheet = build();
    // A sheet that fits the window at its full height stands inside it, covering the conversation, never
    // the header; in the compact window it grows the window while it is up, when it needs to.
    if (compact != Compact::grow) {
        shrinkBack();
    }
    m_growable = compact == Compact::grow;
    const int more = m_panel.state().compact ? ConversationTheme::frame.height - ConversationTheme::frame.compactHeight : 0;
    const bool inside = m_growable && m_layer.fits(*m_sheet, more);
    m_layer.present(m_sheet, inside ? SheetLayer::Placement::inside : SheetLayer::Placement::fitting);
}
