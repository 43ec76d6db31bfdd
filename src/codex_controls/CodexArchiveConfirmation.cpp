/*
 * Lays a dimming layer over its parent's content with a centred card that asks before archiving.
 * The two outcomes are functions from the owner: the Archive button gets one, while Cancel and
 * Escape share the other. Nothing here archives, hides or closes the widget, so that is left to
 * those functions. The card's background is painted by this widget, beneath the card's text and
 * buttons.
 */
#include "codex_controls/CodexArchiveConfirmation.h"

#include "codex_controls/CodexControlsTheme.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/CodexDailyButton.h"
#include "ui/GlassSurface.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// `dismiss` is copied into the member because the Cancel button later takes the parameter by move,
// and Escape needs a function of its own.
CodexArchiveConfirmation::CodexArchiveConfirmation(std::function<void()> archive, std::function<void()> dismiss,
                                                   QWidget* parent)
    : QWidget(parent), m_dismiss(dismiss)
{
    const auto& look = Theme::codexControls;
    // Escape reaches keyPressEvent only while the focus is here or in a child that lets the key
    // through.
    setFocusPolicy(Qt::StrongFocus);
    // It covers the tab it asks about.
    GlassSurface::standOverContent(*this);
    m_card = new QWidget(this);
    m_card->setFixedWidth(int(look.confirmationWidth));
    auto* column = new QVBoxLayout(m_card);
    const int padding = int(look.confirmation.padding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(int(look.spacing));
    column->addWidget(TextLabel::plain(QStringLiteral("Archive this conversation?"), OverlayStyle::title(), look.text.color(),
                                       TextLabel::Lines::wrapped, m_card));
    column->addWidget(TextLabel::plain(QStringLiteral("Archive removes the conversation from the active list. Stop running "
                                                      "work first."),
                                       OverlayStyle::metadata(), look.secondary.color(), TextLabel::Lines::wrapped, m_card));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new CodexDailyButton(QStringLiteral("Cancel"), std::move(dismiss), m_card);
    m_archive = new CodexDailyButton(QStringLiteral("Archive"), std::move(archive), m_card);
    m_archive->setLabelColor(look.destructive);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_archive);
    column->addLayout(buttons);
    // Centred by its size hint, so the wrapped message's height is settled here.
    m_card->setFixedHeight(column->totalHeightForWidth(int(look.confirmationWidth)));

    auto* centre = new QVBoxLayout(this);
    centre->addStretch(1);
    centre->addWidget(m_card, 0, Qt::AlignHCenter);
    centre->addStretch(1);
}

void CodexArchiveConfirmation::paintEvent(QPaintEvent*)
{
    const auto& look = Theme::codexControls;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rounded pane dims, not the corners outside its rounding.
    const QPainterPath pane = AgentOverlaySurface::panesUnder(*this);
    if (pane.isEmpty()) {
        painter.fillRect(rect(), look.backdrop.color());
    } else {
        painter.fillPath(pane, look.backdrop.color());
    }
    // Painted after the dimming so the card itself isn't darkened. The geometry needs no mapping,
    // since the card is a direct child.
    GlassSurface::paint(painter, QRectF(m_card->geometry()), look.confirmation.radius, GlassSurface::over(*this));
}

void CodexArchiveConfirmation::keyPressEvent(QKeyEvent* event)
{
    // Escape stops here once handled. Other keys, and Escape when there is no dismiss function,
    // take QWidget's default path, which passes them on to the parent.
    if (event->key() == Qt::Key_Escape && m_dismiss) {
        m_dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}
