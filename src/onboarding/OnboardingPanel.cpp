/*
 * Puts a card in a frameless, translucent window that is larger than the card by a shadow margin
 * on every side. The window's fixed size, the card's size and its place inside the window all
 * follow m_cardSize, which setCardSize changes. Callers deal in the card's frame: cardFrame takes
 * the margin off the window's geometry and setCardFrame adds it back before the window system
 * places the window. The shadow is painted by the window itself, behind the card.
 */
#include "onboarding/OnboardingPanel.h"

#include "onboarding/OnboardingStyle.h"
#include "platform/WindowSystem.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace {

const OnboardingStyle::Card& cardLook = OnboardingStyle::card;

// Soft shadow: rings of falling opacity around the card's rounded rectangle.
constexpr int shadowRings = 12;
// The opacity of one ring. The rings are filled shapes that overlap, so it adds up inwards: where
// all 12 lie on each other the black reaches 1 - 0.97^12, about 0.31.
constexpr double shadowOpacity = 0.03;
constexpr double shadowDrop = 6;

} // namespace

OnboardingPanel::OnboardingPanel(platform::WindowSystem& windows, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_windows(windows)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Skelbrune"));
    setCardSize(cardLook.size.toSize());
}

void OnboardingPanel::setCardSize(QSize size)
{
    const int margin = int(OnboardingStyle::window.shadowMargin);
    m_cardSize = size;
    setFixedSize(size + QSize(2 * margin, 2 * margin));
    if (m_card) {
        m_card->setFixedSize(size);
    }
}

QRectF OnboardingPanel::cardFrame() const
{
    // The window system converts points only; a pointer point names a pixel's centre, hence the half.
    constexpr double centre = 0.5;
    const QPointF topLeft = m_windows.fromQtPoint(QPointF(geometry().topLeft()));
    const double margin = OnboardingStyle::window.shadowMargin;
    // Qt gives the top edge while this rectangle starts at the bottom one, hence the height taken
    // off: a converted y of 899.5 and a height of 700 give 200.
    const QRectF window(topLeft.x() - centre, topLeft.y() + centre - height(), width(), height());
    return window.adjusted(margin, margin, -margin, -margin);
}

void OnboardingPanel::setCardFrame(const QRectF& frame)
{
    const double margin = OnboardingStyle::window.shadowMargin;
    // The window's size is fixed, so a new size has to be set before the frame is asked for.
    if (frame.size().toSize() != m_cardSize) {
        setCardSize(frame.size().toSize());
    }
    m_windows.setFrame(*this, frame.adjusted(-margin, -margin, margin, margin));
}

void OnboardingPanel::setCard(QWidget* card)
{
    delete m_card;
    m_card = card;
    if (m_card) {
        m_card->setParent(this);
        m_card->setFixedSize(m_cardSize);
        m_card->move(int(OnboardingStyle::window.shadowMargin), int(OnboardingStyle::window.shadowMargin));
        m_card->show();
    }
}

void OnboardingPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF cardRect(QPointF(OnboardingStyle::window.shadowMargin,
                                  OnboardingStyle::window.shadowMargin + shadowDrop),
                          QSizeF(m_cardSize));
    const double step = OnboardingStyle::window.shadowMargin / shadowRings;
    for (int ring = shadowRings; ring > 0; --ring) {
        QPainterPath path;
        const double grow = ring * step;
        path.addRoundedRect(cardRect.adjusted(-grow, -grow, grow, grow), cardLook.radius + grow, cardLook.radius + grow);
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, float(shadowOpacity)));
    }
}

void OnboardingPanel::mousePressEvent(QMouseEvent* event)
{
    // Without a native window there is nothing to drag, and the press takes the default path.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
