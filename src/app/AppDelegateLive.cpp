// The conversation window: opening an agent for real or as a preview.
#include "app/AppDelegate.h"

#include "app/EdgeGeometry.h"
#include "app/SkelbruneModel.h"
#include "app/UtilityPanel.h"
#include "conversation/HerdrOutputView.h"
#include "hub/SkelbrunePreferences.h"

namespace {

constexpr platform::Millis livePreviewDelay{60};

} // namespace

void AppDelegate::openLiveAgent(const HerdrAgent& agent, bool preview)
{
    if (!preview) {
        capture(QStringLiteral("conversation_opened"),
                {{QStringLiteral("agent"), agent.provider.toLower()}, {QStringLiteral("remote"), agent.machine.has_value()}});
    }
    cancelTask(m_liveHoverTask);
    m_hover.setLivePreview(preview);
    selectAgent(agent, !preview);
    if (!preview) {
        m_hover.setPanelOpenedByHover(false);
    }
    if (!m_liveAgentWindow) {
        const MouseInput input = m_fixture ? MouseInput::ignored : MouseInput::accepted;
        m_liveAgentWindow = new UtilityPanel(m_windows, EdgeGeometry::agentWindowSize, input);
        m_liveAgentWindow->addActions(m_windowActions);
        QPointer<AppDelegate> self(this);
        m_liveView = new HerdrOutputView(
            m_model->herdr(),
            [self] {
                if (!self) {
                    return;
                }
                if (self->m_liveAgentWindow) {
                    self->m_liveAgentWindow->orderOut();
                }
                self->stopSelectedOutput();
            },
            [self](bool collapsed) {
                if (self) {
                    self->resizeAgentWindow(collapsed);
                }
            });
        m_liveAgentWindow->setContent(m_liveView);
        if (m_selectedAgent) {
            m_liveView->showAgent(*m_selectedAgent);
        }
    }
    positionAgentWindow(*m_liveAgentWindow);
    if (preview) {
        m_liveAgentWindow->orderFrontRegardless();
    } else {
        m_liveAgentWindow->makeKeyAndOrderFront();
    }
}

void AppDelegate::hoverLiveAgent(const HerdrAgent& agent, bool inside)
{
    cancelTask(m_liveHoverTask);
    if (!inside || (m_liveAgentWindow && m_liveAgentWindow->isKeyWindow())) {
        return;
    }
    m_liveHoverTask = platform::Clock::shared().schedule(livePreviewDelay, this, [this, agent] {
        m_liveHoverTask.reset();
        if (m_model->isPanelVisible() && !(m_liveAgentWindow && m_liveAgentWindow->isKeyWindow())) {
            openLiveAgent(agent, true);
        }
    });
}
