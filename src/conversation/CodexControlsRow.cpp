/*
 * Shows a status widget bound to one thread, followed by a button that opens the controls through
 * the panel's state. Snapshot changes to the agent or its connection reach refresh(), which
 * replaces the status when the thread differs and otherwise only updates the button.
 */
#include "conversation/CodexControlsRow.h"

#include "cards/CodexControlsStatus.h"
#include "conversation/ConversationContentTheme.h"
#include "conversation/ConversationPanel.h"
#include "hub/HerdrClient.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTextButton.h"

#include <QHBoxLayout>

namespace {
}

CodexControlsRow::CodexControlsRow(ConversationPanel& panel, QWidget* parent) :
      QWidget(parent), m_panel(panel), m_row(new QHBoxLayout(this)),
      m_controls(new PanelTextButton(
          QStringLiteral("Controls…"), OverlayStyle::metadata(), ConversationContentTheme::rows.primary.color(),
          [this] {
              m_panel.update([](auto& state) {
                  state.dailyTab = QStringLiteral("Queue");
                  state.dailyControls = true;
              });
          },
          this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(ConversationContentTheme::rows.codexSpacing);
    m_controls->setLook(PanelTextButton::Look::bordered);
    m_row->addWidget(m_controls, 0, Qt::AlignVCenter);
    connect(&panel, &ConversationPanel::snapshotChanged, this, [this](const auto& now, const auto& before) {
        if (!samePart(now, before, &ConversationSnapshot::agent, &ConversationSnapshot::threadConnected)) {
            refresh();
        }
    });
    refresh();
}

void CodexControlsRow::refresh()
{
    const ConversationSnapshot& now = m_panel.snapshot();
    const auto& agent = now.agent;
    // Without a live Codex agent the thread is empty, which still gets a status widget but keeps
    // the button disabled.
    const QString thread = agent && agent->isCodexLive() ? agent->paneID : QString();
    // The null test makes the first call build a status even when the thread is empty and so
    // equals the initial `m_thread`.
    if (!m_status || thread != m_thread) {
        // The status follows one thread for its life; another conversation gets its own.
        if (m_status) {
            // deleteLater() acts only once the event loop runs again; hiding first keeps the old
            // status from sharing the row with the new one.
            m_status->hide();
            m_status->deleteLater();
        }
        m_thread = thread;
        m_status = new CodexControlsStatus(m_panel.hub().codexRequests(), m_thread, this);
        m_row->insertWidget(0, m_status, 1, Qt::AlignVCenter);
    }
    m_controls->setEnabled(!m_thread.isEmpty() && now.threadConnected);
}
