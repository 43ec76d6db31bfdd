// The conversation window: opening an agent for real or as a preview.
#include "app/AppDelegate.h"

#include "actions/AgentCreation.h"
#include "app/EdgeGeometry.h"
#include "app/UtilityPanel.h"
#include "conversation/HerdrOutputView.h"
#include "platform/X11Focus.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/SkelbruneModel.h"
#include "ui/DialogFileChooser.h"

namespace {

constexpr platform::Millis livePreviewDelay{60};

} // namespace

void AppDelegate::openLiveAgent(const HerdrAgent& agent, bool preview)
{
    if (sessionLocked()) {
        return;  // a notification clicked over the locked screen opens nothing
    }
    if (!preview) {
        capture(QStringLiteral("conversation_opened"),
                {{QStringLiteral("agent"), agent.provider}, {QStringLiteral("remote"), agent.machine.has_value()}});
    }
    m_liveHover.cancel();
    m_hover.setLivePreview(preview);
    selectAgent(agent, !preview);
    if (!preview) {
        m_hover.setPanelOpenedByHover(false);
    }
    if (!m_shell.liveAgent) {
        const MouseInput input = m_options.fixture ? MouseInput::ignored : MouseInput::accepted;
        m_shell.liveAgent = new UtilityPanel(m_windows, EdgeGeometry::agentWindowSize, input, EdgeKind::focusable);
        m_shell.liveAgent->addActions(m_menu.windowActions());
        QPointer<AppDelegate> self(this);
        m_shell.liveView = new HerdrOutputView(
            m_model->herdr(),
            [self] {
                if (self) {
                    self->closeLiveAgent();
                }
            },
            [self](bool collapsed) {
                if (self) {
                    self->resizeAgentWindow(collapsed);
                }
            });
        m_shell.liveAgent->setContent(m_shell.liveView);
        // "Link conversation…" is the window's: its dialog stands over it, never behind it.
        m_model->herdr().agentCreation()->setFileChooser(std::make_shared<DialogFileChooser>(*m_shell.liveView));
    }
    positionAgentWindow(*m_shell.liveAgent);
    if (preview) {
        m_shell.liveAgent->orderFrontRegardless();
    } else {
        m_shell.liveAgent->makeKeyAndOrderFront();
        m_shell.liveView->focusComposer();
    }
}

// The view's close action (Escape, its close button, the end of its session). The keyboard the window had goes
// to the panel where that shows, as to the app's next window: the window manager would hand it to another
// application, or to nothing. The app moves it there itself before the window goes, so that the window manager
// sees the panel have it before the window unmaps: asked of the window manager only, it came after the window
// manager had handed it on (KWin and xfwm4 gave it to another application). A window that closes while the user
// types elsewhere takes nothing from there, nor one that closes over a locked screen.
void AppDelegate::closeLiveAgent()
{
    if (m_shell.liveAgent) {
        if (m_shell.liveAgent->isKeyWindow()) {
            m_closedKeyWindow = true;
            if (m_shell.panel && m_model->isPanelVisible() && !sessionLocked()) {
                platform::moveFocusNow(*m_shell.panel);
                m_shell.panel->makeKeyAndOrderFront();
            }
        }
        m_shell.liveAgent->orderOut();
    }
    stopSelectedOutput();
}

void AppDelegate::hoverLiveAgent(const HerdrAgent& agent, bool inside)
{
    m_liveHover.cancel();
    if (!inside || (m_shell.liveAgent && m_shell.liveAgent->isKeyWindow())) {
        return;
    }
    m_liveHover.start(livePreviewDelay, this, [this, agent] {
        if (m_model->isPanelVisible() && !(m_shell.liveAgent && m_shell.liveAgent->isKeyWindow())) {
            openLiveAgent(agent, true);
        }
    });
}
