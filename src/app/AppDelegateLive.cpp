// The conversation window: opening an agent for real or as a preview.
#include "app/AppDelegate.h"

#include "actions/AgentCreation.h"
#include "app/EdgeGeometry.h"
#include "app/UtilityPanel.h"
#include "conversation/HerdrOutputView.h"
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
                if (!self) {
                    return;
                }
                if (self->m_shell.liveAgent) {
                    self->m_shell.liveAgent->orderOut();
                }
                self->stopSelectedOutput();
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
