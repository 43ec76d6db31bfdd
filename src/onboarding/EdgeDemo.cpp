/*
 * Plays a small looping animation of a pointer, a rail of dots and a sliding panel. Each step is a
 * call to go, which starts a tween that rewrites m_shown and books the following step on the
 * shared clock; that step picks the next phase from m_phase and calls go again. The paint methods
 * read only m_shown and the style's measures, so they know nothing of phases or time. Showing the
 * widget starts the loop from rest; hiding or destroying it stops both the tween and the booked
 * step.
 */
#include "onboarding/EdgeDemo.h"

#include "onboarding/OnboardingStyle.h"
#include "ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <chrono>

namespace {

// One made-up line of the panel: the dot's colour and the bar's width as a fraction of barLength.
struct Row {
    Theme::Rgba colour;
    double fraction;
};
// paintPanel counts on three rows in its height sum, so a change in their number must be made
// there too.
const Row rows[] = {
    {Theme::palette.systemOrange, 0.7},
    {Theme::palette.systemBlue, 0.55},
    {Theme::palette.systemGreen, 0.62},
};

// An x above 1 goes past the target rather than stopping there, so a curve that overshoots shows
// as a small overshoot in the move.
QPointF mix(const QPointF& from, const QPointF& to, double x) { return from + (to - from) * x; }
double mix(double from, double to, double x) { return from + (to - from) * x; }

double openCurve(double x)
{
    // The panel's spring (response 0.4 s, damping 0.85), over the move's length.
    const double seconds = x * std::chrono::duration<double>(OnboardingStyle::edgeDemo.open).count() * 1.5;
    // The spring's clock runs 1.5 times as fast as the move: for a move of 0.5 s, x = 0.5 reads
    // the spring at 0.375 s. A spring only nears its target, so the end is set to exactly 1.
    return x >= 1 ? 1 : Transition::spring(seconds, 0.4, 0.85);
}

// Used both to measure and to draw the heading, so the panel's height fits the text.
QFont heading()
{
    QFont font = OnboardingStyle::system(OnboardingStyle::edgeDemo.headingSize, QFont::Bold);
    return font;
}

} // namespace

// Phases 1 and 2 share the pointer and rail values, so going from 1 to 2 moves only the panel,
// while going from 2 to 0 moves everything back together.
EdgeDemo::Look EdgeDemo::lookOf(int phase)
{
    const bool onRail = phase > 0;
    const bool open = phase == 2;
    return {onRail ? OnboardingStyle::edgeDemo.pointerOn : OnboardingStyle::edgeDemo.pointerRest,
            onRail ? OnboardingStyle::edgeDemo.railLit : OnboardingStyle::edgeDemo.railRest, open ? 1.0 : 0.0,
            open ? QPointF(0, 0) : QPointF(OnboardingStyle::edgeDemo.panelShift, 0)};
}

EdgeDemo::EdgeDemo(QWidget* parent) : QWidget(parent), m_shown(lookOf(0))
{
    setFixedSize(OnboardingStyle::edgeDemo.frame.toSize());
}

// The base class's destructor can no longer reach this class's hideEvent, so the loop is ended
// here.
EdgeDemo::~EdgeDemo() { stop(); }

void EdgeDemo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event can come without a hide before it; stopping first keeps a second chain of steps
    // from running beside the old one.
    stop();
    m_phase = 0;
    // Must come before go, which takes m_shown as the start of its move.
    m_shown = lookOf(0);
    go(1, OnboardingStyle::edgeDemo.glide, &Transition::easeInOut, OnboardingStyle::edgeDemo.toOpen);
}

void EdgeDemo::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stop();
}

void EdgeDemo::stop()
{
    m_move.stop();
    // Clearing the ticket also makes isLooping answer false.
    if (m_next) {
        platform::Clock::shared().cancel(*m_next);
        m_next.reset();
    }
}

// Tween and hold start together, so `hold` counts from the start of the move and has to cover
// `duration` for the move to finish. By the times given in the header the three holds are 1.1 s,
// 3.0 - 1.1 = 1.9 s and 3.9 - 3.0 = 0.9 s.
void EdgeDemo::go(int phase, platform::Millis duration, double (*curve)(double), platform::Millis hold)
{
    // Starting from what is drawn now, not from the last phase's look, avoids a jump if a move was
    // cut short.
    const Look from = m_shown;
    const Look to = lookOf(phase);
    m_phase = phase;
    m_move.start(duration, this, [this, from, to, curve](double x) {
        const double f = curve(x);
        // The final frame takes the target itself, so no rounding or overshoot remains while the
        // phase is held.
        if (x >= 1) {
            m_shown = to;
            update();
            return;
        }
        m_shown = {mix(from.pointer, to.pointer, f), mix(from.rail, to.rail, f), mix(from.panel, to.panel, f),
                   mix(from.panelShift, to.panelShift, f)};
        update();
    });
    m_next = platform::Clock::shared().schedule(hold, this, [this] {
        // This ticket has fired; it is dropped before go stores the next one.
        m_next.reset();
        switch (m_phase) {
        case 1:
            go(2, OnboardingStyle::edgeDemo.open, &openCurve, OnboardingStyle::edgeDemo.held);
            break;
        case 2:
            go(0, OnboardingStyle::edgeDemo.back, &Transition::easeInOut, OnboardingStyle::edgeDemo.rest);
            break;
        default:
            go(1, OnboardingStyle::edgeDemo.glide, &Transition::easeInOut, OnboardingStyle::edgeDemo.toOpen);
            break;
        }
    });
    update();
}

void EdgeDemo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QPointF(0, 0), OnboardingStyle::edgeDemo.frame);
    painter.setPen(Qt::NoPen);
    painter.setBrush(OnboardingStyle::edgeDemo.screen.color());
    painter.drawRoundedRect(frame, OnboardingStyle::edgeDemo.screenRadius, OnboardingStyle::edgeDemo.screenRadius);
    painter.setPen(QPen(OnboardingStyle::edgeDemo.screenBorder.color(), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide straddles its path, so the path sits half a pixel inside to fill whole pixels
    // at the edge. The radius shrinks by the same half to keep the corners concentric.
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), OnboardingStyle::edgeDemo.screenRadius - 0.5,
                            OnboardingStyle::edgeDemo.screenRadius - 0.5);
    // Back to front: the panel lies under the rail, and the pointer covers both.
    paintPanel(painter);
    paintRail(painter);
    paintPointer(painter);
}

void EdgeDemo::paintPanel(QPainter& painter) const
{
    if (m_shown.panel <= 0) {
        return;
    }
    const double headingHeight = QFontMetricsF(heading()).height();
    // Each row adds one gap above it and one dot, with no gap after the last. With inset 10,
    // heading 14, spacing 6 and dot 6 this is 20 + 14 + 3 × 12 = 70.
    const double height = 2 * OnboardingStyle::edgeDemo.panelInset + headingHeight
        + 3 * (OnboardingStyle::edgeDemo.panelSpacing + OnboardingStyle::edgeDemo.rowDot);
    const QRectF panel(QPointF(OnboardingStyle::edgeDemo.frame.width() - OnboardingStyle::edgeDemo.panelTrailing
                                   - OnboardingStyle::edgeDemo.panelWidth,
                               (OnboardingStyle::edgeDemo.frame.height() - height) / 2)
                           + m_shown.panelShift,
                       QSizeF(OnboardingStyle::edgeDemo.panelWidth, height));
    // The opacity set here must not carry over to the rail and the pointer, which use the same
    // painter.
    painter.save();
    painter.setOpacity(m_shown.panel);
    painter.setPen(Qt::NoPen);
    painter.setBrush(OnboardingStyle::edgeDemo.panel.color());
    painter.drawRoundedRect(panel, OnboardingStyle::edgeDemo.panelRadius, OnboardingStyle::edgeDemo.panelRadius);
    const double left = panel.left() + OnboardingStyle::edgeDemo.panelInset;
    double y = panel.top() + OnboardingStyle::edgeDemo.panelInset;
    painter.setFont(heading());
    painter.setPen(Theme::palette.primary.color());
    painter.drawText(QRectF(left, y, panel.width() - 2 * OnboardingStyle::edgeDemo.panelInset, headingHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Agents"));
    y += headingHeight + OnboardingStyle::edgeDemo.panelSpacing;
    painter.setPen(Qt::NoPen);
    for (const Row& row : rows) {
        painter.setBrush(row.colour.color());
        painter.drawEllipse(QRectF(left, y, OnboardingStyle::edgeDemo.rowDot, OnboardingStyle::edgeDemo.rowDot));
        painter.setBrush(OnboardingStyle::edgeDemo.bar.color());
        // The bar is centred on its dot: a dot of 6 and a bar of 3 put it 1.5 below the dot's top.
        const QRectF bar(left + OnboardingStyle::edgeDemo.rowDot + OnboardingStyle::edgeDemo.rowSpacing,
                         y + (OnboardingStyle::edgeDemo.rowDot - OnboardingStyle::edgeDemo.barHeight) / 2,
                         OnboardingStyle::edgeDemo.barLength * row.fraction, OnboardingStyle::edgeDemo.barHeight);
        painter.drawRoundedRect(bar, OnboardingStyle::edgeDemo.barHeight / 2, OnboardingStyle::edgeDemo.barHeight / 2);
        y += OnboardingStyle::edgeDemo.rowDot + OnboardingStyle::edgeDemo.panelSpacing;
    }
    painter.restore();
}

void EdgeDemo::paintRail(QPainter& painter) const
{
    // Padding at both ends, three dots and the two gaps between them; the 3 and the 2 go with the
    // number of entries in `dots`.
    const double height = 2 * OnboardingStyle::edgeDemo.railVertical + 3 * OnboardingStyle::edgeDemo.railDot
        + 2 * OnboardingStyle::edgeDemo.railSpacing;
    const QRectF rail(OnboardingStyle::edgeDemo.frame.width() - OnboardingStyle::edgeDemo.railWidth,
                      (OnboardingStyle::edgeDemo.frame.height() - height) / 2, OnboardingStyle::edgeDemo.railWidth,
                      height);
    // Rounded on the left only, flush with the screen's right edge.
    QPainterPath shape;
    const double r = OnboardingStyle::edgeDemo.railRadius;
    shape.moveTo(rail.right(), rail.top());
    shape.lineTo(rail.left() + r, rail.top());
    // The control point is the square corner itself, which bends the line into a rounded one.
    shape.quadTo(rail.topLeft(), QPointF(rail.left(), rail.top() + r));
    shape.lineTo(rail.left(), rail.bottom() - r);
    shape.quadTo(rail.bottomLeft(), QPointF(rail.left() + r, rail.bottom()));
    shape.lineTo(rail.bottomRight());
    shape.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::palette.white.opacity(m_shown.rail).color());
    painter.drawPath(shape);

    const Theme::Rgba dots[] = {Theme::palette.systemGreen, Theme::palette.systemBlue, Theme::palette.systemOrange};
    // y is a dot's centre, not its top, hence the extra half dot.
    double y = rail.top() + OnboardingStyle::edgeDemo.railVertical + OnboardingStyle::edgeDemo.railDot / 2;
    for (const Theme::Rgba& dot : dots) {
        const QPointF centre(rail.center().x(), y);
        // Only the orange dot glows. The gradient ends in the same colour at alpha 0, so it fades
        // out without changing hue, and it is painted first so that the dot stays crisp on top.
        if (dot == Theme::palette.systemOrange) {
            QRadialGradient glow(centre, OnboardingStyle::edgeDemo.railDot / 2 + OnboardingStyle::edgeDemo.railGlow);
            QColor clear = dot.color();
            clear.setAlpha(0);
            glow.setColorAt(0, dot.color());
            glow.setColorAt(1, clear);
            painter.setBrush(glow);
            painter.drawEllipse(centre, OnboardingStyle::edgeDemo.railDot / 2 + OnboardingStyle::edgeDemo.railGlow,
                                OnboardingStyle::edgeDemo.railDot / 2 + OnboardingStyle::edgeDemo.railGlow);
        }
        painter.setBrush(dot.color());
        painter.drawEllipse(centre, OnboardingStyle::edgeDemo.railDot / 2, OnboardingStyle::edgeDemo.railDot / 2);
        y += OnboardingStyle::edgeDemo.railDot + OnboardingStyle::edgeDemo.railSpacing;
    }
}

void EdgeDemo::paintPointer(QPainter& painter) const
{
    const double side = Symbols::side(OnboardingStyle::edgeDemo.pointerSize);
    // The pointer's offset counts from a box flush with the right edge and centred vertically.
    const QRectF box(QPointF(OnboardingStyle::edgeDemo.frame.width() - side,
                             (OnboardingStyle::edgeDemo.frame.height() - side) / 2)
                         + m_shown.pointer,
                     QSizeF(side, side));
    // A faint dark halo stands in for the pointer's small shadow.
    Symbols::draw(painter, QStringLiteral("cursorarrow"), box.translated(0, 0.5),
                  OnboardingStyle::edgeDemo.pointerShadow.color());
    Symbols::draw(painter, QStringLiteral("cursorarrow"), box, Theme::palette.white.color());
}
