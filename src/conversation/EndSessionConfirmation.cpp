/*
 * Asks before a session is ended, and ends it only if the agent remembered at construction is
 * still the panel's. Both buttons and Escape share one dismissal, which clears a flag in the
 * panel's view state; the dialog never closes itself, as ConversationSheets takes it down once the
 * flag is gone. Only a confirmed match goes on to the hub.
 */
#include "conversation/EndSessionConfirmation.h"

#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "hub/HerdrClient.h"
#include "ui/GlassSurface.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

} // namespace

EndSessionConfirmation::EndSessionConfirmation(ConversationPanel& panel, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_agent(panel.agent()),
      m_cancel(new OverlayTextButton(QStringLiteral("Cancel"), [this] { dismiss(); }, this)),
      m_end(new OverlayTextButton(QStringLiteral("End session"), [this] { end(); }, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(ConversationTheme::dialog.width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ConversationTheme::dialog.margin, ConversationTheme::dialog.margin,
                               ConversationTheme::dialog.margin, ConversationTheme::dialog.margin);
    column->setSpacing(ConversationTheme::dialog.spacing);
    column->addWidget(TextLabel::plain(QStringLiteral("End this agent session?"), OverlayStyle::title(),
                                       ConversationTheme::dialog.title.color(), TextLabel::Lines::wrapped, this));
    column->addWidget(
        TextLabel::plain(QStringLiteral("This stops the agent and closes its Herdr pane. Saved conversation "
                                        "history remains available to resume."),
                         OverlayStyle::metadata(), ConversationTheme::dialog.caption.color(), TextLabel::Lines::wrapped,
                         this));
    m_end->setLabelColour(ConversationTheme::dialog.destructive.color());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_end);
    column->addLayout(buttons);
    // Measured last, with every row in the column: the wrapped texts decide the height, and in a
    // width of 320 with margins of 20 they wrap at 280.
    setFixedHeight(column->totalHeightForWidth(ConversationTheme::dialog.width));
}

// The hub closes whichever agent is selected when it runs, so the agent this was opened for must still be it.
void EndSessionConfirmation::end()
{
    const auto now = m_panel.agent();
    // An agent missing on either side counts as different, and so does the same row with another
    // terminal: nothing is closed then.
    const bool same = m_agent && now && now->id() == m_agent->id() && now->terminalID == m_agent->terminalID;
    HerdrClient& hub = m_panel.hub();
    // The comparison and the hub reference are taken first, so nothing after this reads a member
    // of the dismissed dialog.
    dismiss();
    if (same) {
        hub.closeSelectedAgent();
    }
}

void EndSessionConfirmation::dismiss()
{
    m_panel.update([](ConversationPanel::ViewState& state) { state.confirmingClose = false; });
}

void EndSessionConfirmation::keyPressEvent(QKeyEvent* event)
{
    // Escape stops here; other keys go to the base class, which ignores them so that they reach
    // the parent.
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EndSessionConfirmation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    GlassSurface::paint(painter, QRectF(rect()), ConversationTheme::dialog.radius, GlassSurface::over(*this));
}
