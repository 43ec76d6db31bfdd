/*
 * Builds the parts that pages are put together from and drives the motion of a block that comes or
 * goes. FadeSlide::setShown() moves one progress between 0 and 1, and paint() takes both the
 * opacity and the lift above the block's place from it. On the way out a Clock ticket hides the
 * widget once the fade is over, so each setShown() first cancels a ticket still waiting.
 */
#include "pages/PageKit.h"

#include "pages/PagesTheme.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/CardBox.h"
#include "ui/FormButton.h"
#include "ui/FrameTicker.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace PageKit {

namespace {
}

Shell shell(QWidget& page)
{
    auto* surface = new AgentOverlaySurface;
    auto* root = new QVBoxLayout(&page);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(surface);

    // Returned without a parent: it is the caller's until it is handed to the surface.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    const int padding = int(PagesTheme::page.padding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(int(PagesTheme::page.spacing));
    return {surface, content, column};
}

QPushButton* button(const QString& text, const QFont& font, bool prominent)
{
    QPushButton* button = FormButton::make(text, prominent);
    button->setFont(font);
    return button;
}

QWidget* roundedBox(QWidget* parent)
{
    auto* box = new CardBox(PagesTheme::page.box, parent);
    box->setAttribute(Qt::WA_TranslucentBackground);
    return box;
}

InsetDivider::InsetDivider(double inset, QWidget* parent) : QWidget(parent), m_inset(inset)
{
    setFixedHeight(1);
    setAttribute(Qt::WA_TranslucentBackground);
}

void InsetDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // With an inset of 46 and a width of 300, the line starts at x = 46 and is 254 long.
    painter.fillRect(QRectF(m_inset, 0, width() - m_inset, 1), PagesTheme::page.divider.color());
}

// isVisible() needs the ancestors shown too, so a block built before its page is on screen starts
// at 0.
FadeSlide::FadeSlide(QWidget& block) : PictureEffect(block), m_block(block), m_progress(block.isVisible() ? 1 : 0) {}

FadeSlide::~FadeSlide()
{
    if (m_hideTicket) {
        platform::Clock::shared().cancel(*m_hideTicket);
    }
}

void FadeSlide::setShown(bool shown, bool animated)
{
    const auto& motion = PagesTheme::blockMotion;
    // Otherwise a block shown again within the 360 ms of its fade-out would still be hidden by the
    // old ticket.
    if (m_hideTicket) {
        platform::Clock::shared().cancel(*m_hideTicket);
        m_hideTicket.reset();
    }
    wake();
    if (!animated || FrameTicker::shared().reduceMotion()) {
        m_progress.jumpTo(shown ? 1 : 0);
        m_block.setVisible(shown);
        return;
    }
    if (shown) {
        m_block.show();
        m_progress.animateTo(1, motion.duration, QEasingCurve(QEasingCurve::OutCubic), m_block);
        return;
    }
    m_progress.animateTo(0, motion.duration, QEasingCurve(QEasingCurve::InCubic), m_block);
    m_hideTicket = platform::Clock::shared().schedule(motion.duration, this, [this] {
        m_hideTicket.reset();
        m_block.hide();
    });
}

double FadeSlide::opacity() const { return m_block.isHidden() ? 0 : std::clamp(m_progress.value(), 0.0, 1.0); }

// Adds the block's own height above it, the farthest paint() lifts the picture; without it the
// lifted part would lie outside the effect's bounds.
QRectF FadeSlide::boundingRectFor(const QRectF& rect) const { return rect.adjusted(0, -rect.height(), 0, 0); }

bool FadeSlide::atRest() const { return m_progress.value() == 1 && !m_progress.isRunning(); }

void FadeSlide::paint(QPainter& painter, const QPixmap& picture, QPoint offset)
{
    const double shown = opacity();
    if (shown <= 0) {
        return;
    }
    // At progress 0.25 a block 80 high is drawn 60 above its place, at a quarter of the opacity.
    const double rise = sourceBoundingRect(Qt::LogicalCoordinates).height() * (1 - std::clamp(m_progress.value(), 0.0, 1.0));
    painter.setOpacity(painter.opacity() * shown);
    painter.drawPixmap(QPointF(offset) - QPointF(0, rise), picture);
}

} // namespace PageKit
