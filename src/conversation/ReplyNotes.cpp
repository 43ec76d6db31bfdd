/*
 * Stacks two independent notes, each shown or hidden by a flag of the panel's snapshot. The
 * wordings are fixed at construction; refresh only changes what is visible and whether the button
 * can be pressed. It runs once from the constructor and again when a value it reads changes. The
 * button hands the start to the hub and changes nothing here, so its row stays until a new
 * snapshot clears `queueHeld`.
 */
#include "conversation/ReplyNotes.h"

#include "conversation/ConversationContentTheme.h"
#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "hub/HerdrClient.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTextButton.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ReplyNotes::ReplyNotes(ConversationPanel& panel, QWidget* parent) :
      QWidget(parent), m_panel(panel),
      m_elsewhere(TextLabel::paragraph(
          QStringLiteral("This conversation isn't running in the terminal now; a reply goes to what its terminal shows"),
          OverlayStyle::metadata(), ConversationTheme::frame.error.color(), TextLabel::Lines::wrapped, TextLabel::Select::no,
          this)),
      m_heldRow(new QWidget(this)),
      m_held(TextLabel::paragraph(QStringLiteral("The queue is paused until you start it."),
                                  OverlayStyle::metadata(), ConversationTheme::frame.sendStatus.color(),
                                  TextLabel::Lines::wrapped, TextLabel::Select::no, m_heldRow)),
      m_startNow(new PanelTextButton(
          QStringLiteral("Start now"), OverlayStyle::metadata(), ConversationContentTheme::rows.primary.color(),
          [this] {
              // The agent is read at the click, not at construction, so the start goes to the one
              // selected then; without one the click does nothing.
              if (const auto& agent = m_panel.snapshot().agent) {
                  m_panel.hub().startHeldQueue(*agent);
              }
          },
          m_heldRow))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ConversationContentTheme::rows.noteSpacing);
    column->addWidget(m_elsewhere);
    auto* row = new QHBoxLayout(m_heldRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ConversationContentTheme::rows.codexSpacing);
    m_startNow->setLook(PanelTextButton::Look::bordered);
    row->addWidget(m_held, 1, Qt::AlignVCenter);
    row->addWidget(m_startNow, 0, Qt::AlignVCenter);
    column->addWidget(m_heldRow);
    // Whatever refresh comes to read from the snapshot belongs in this comparison too.
    connect(&panel, &ConversationPanel::snapshotChanged, this, [this](const auto& now, const auto& before) {
        if (!samePart(now, before, &ConversationSnapshot::conversationGone, &ConversationSnapshot::queueHeld,
                      &ConversationSnapshot::sending)) {
            refresh();
        }
    });
    refresh();
}

void ReplyNotes::refresh()
{
    const ConversationSnapshot& now = m_panel.snapshot();
    m_elsewhere->setVisible(now.conversationGone);
    m_heldRow->setVisible(now.queueHeld);
    // One start at a time: the hub takes none while another action on the conversation runs.
    m_startNow->setEnabled(!now.sending);
    // With neither note to show the whole widget hides, so a layout keeps no room for it; with
    // only `queueHeld` set, the row stands alone.
    setVisible(now.conversationGone || now.queueHeld);
}
