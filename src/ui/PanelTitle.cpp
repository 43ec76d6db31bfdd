/*
 * Draws a heading of one title line over a subtitle, with a row of added widgets at the right end
 * of the title's line. The painting, the subtitle's box and the height for a width all take their
 * line count from subtitleLines, so what is measured matches what is drawn. A new subtitle keeps
 * the old text beside it and runs m_roll from 0 to 1, and paintEvent draws both texts by that
 * value. The added widgets are measured by their size hints and placed again on each resize.
 */
#include "ui/PanelTitle.h"

#include "ui/OverlayStyle.h"
#include "ui/PanelTheme.h"
#include "ui/TextLabel.h"

#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

void drawLine(QPainter& painter, const QRectF& box, const QFont& font, const QColor& color, const QString& text)
{
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// The subtitle's lines at `width`: one where it fits or `wraps` is off, else two, the second ending in "…"
// if need be.
QStringList subtitleLines(const QString& text, double width, bool wraps)
{
    const QFontMetricsF metrics(OverlayStyle::metadata());
    // With no width to lay out in, the text stays one line and drawLine elides it.
    if (!wraps || metrics.horizontalAdvance(text) <= width || width <= 0) {
        return {text};
    }
    QTextLayout layout(text, OverlayStyle::metadata());
    QTextOption option;
    // A word wider than the whole line is broken inside, so it does not run past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Only the first line is laid out; its length is where the text is cut. If "Twelve agents "
    // fits, "Twelve agents are waiting" becomes "Twelve agents" and "are waiting".
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const QString head = text.left(first.textLength()).trimmed();
    const QString rest = text.mid(first.textLength()).trimmed();
    // Nothing but spaces went past the first line, so no second one is needed.
    if (rest.isEmpty()) {
        return {head};
    }
    return {head, metrics.elidedText(rest, Qt::ElideRight, width)};
}

void drawLines(QPainter& painter, const QRectF& box, const QColor& color, const QString& text, bool wraps)
{
    const QStringList lines = subtitleLines(text, box.width(), wraps);
    const double height = QFontMetricsF(OverlayStyle::metadata()).height();
    for (int i = 0; i < lines.size(); ++i) {
        drawLine(painter, QRectF(box.left(), box.top() + i * height, box.width(), height), OverlayStyle::metadata(),
                 color, lines.at(i));
    }
}
} // namespace

PanelTitle::PanelTitle(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), m_title(title), m_subtitle(subtitle)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    TextLabel::setAccessibleName(*this, title);
    TextLabel::setAccessibleDescription(*this, subtitle);
}

QFont PanelTitle::titleFont()
{
    return OverlayStyle::system(Theme::panelHeading.titleSize, QFont::Bold);
}

void PanelTitle::setSubtitle(const QString& subtitle)
{
    if (subtitle == m_subtitle) {
        return;
    }
    m_previous = m_subtitle;
    m_subtitle = subtitle;
    // Both texts are measured at the present width, and the layout is asked again only when the
    // line count changes, as from one to two.
    if (subtitleLines(m_previous, width(), m_wraps).size() != subtitleLines(m_subtitle, width(), m_wraps).size()) {
        updateGeometry();
    }
    TextLabel::setAccessibleDescription(*this, subtitle);
    // A finished roll stands at 1, so it goes back to 0 first. A change in the middle of a roll
    // starts over, with the text that was coming in now going out.
    m_roll.jumpTo(0);
    m_roll.animateTo(1, Theme::panelHeading.subtitleRoll, QEasingCurve(QEasingCurve::OutCubic), *this);
    update();
}

namespace {
constexpr double trailingGap = 8;
} // namespace

void PanelTitle::wrapSubtitle()
{
    m_wraps = true;
    // sizePolicy() returns a copy, which takes effect only once it is set back.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    updateGeometry();
}

void PanelTitle::addTrailing(QWidget* widget)
{
    widget->setParent(this);
    m_trailing.append(widget);
    placeTrailing();
    // setParent hides a widget, so it has to be shown again, here once it has its place.
    widget->show();
    updateGeometry();
}

double PanelTitle::trailingWidth() const
{
    double total = 0;
    for (const QWidget* widget : m_trailing) {
        // The gap counts for the first widget too, which keeps the title clear of it: widths 30
        // and 40 take 30 + 8 + 40 + 8 = 86.
        total += widget->sizeHint().width() + trailingGap;
    }
    return total;
}

double PanelTitle::trailingBottom() const
{
    int bottom = 0;
    for (const QWidget* widget : m_trailing) {
        bottom = std::max(bottom, widget->sizeHint().height());
    }
    return bottom;
}

void PanelTitle::placeTrailing()
{
    int right = width();
    // Goes from the last added to the first, so the last ends at the right edge. In a heading 300
    // wide, widgets of 30 and 40 stand at 222 and 260.
    for (auto it = m_trailing.crbegin(); it != m_trailing.crend(); ++it) {
        const QSize size = (*it)->sizeHint();
        right -= size.width();
        (*it)->setGeometry(right, 0, size.width(), size.height());
        right -= int(trailingGap);
    }
}

void PanelTitle::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTrailing();
}

QRectF PanelTitle::titleBox() const
{
    return QRectF(0, 0, std::max(0.0, width() - trailingWidth()), QFontMetricsF(titleFont()).height());
}

QRectF PanelTitle::subtitleBox() const
{
    const double top = titleBox().bottom() + Theme::panelHeading.spacing;
    // The buttons are a line's height; should one reach down past the title, the subtitle ends before it.
    const double width = top >= trailingBottom() ? this->width() : std::max(0.0, this->width() - trailingWidth());
    return QRectF(0, top, width, subtitleLines(m_subtitle, width, m_wraps).size() * QFontMetricsF(OverlayStyle::metadata()).height());
}

bool PanelTitle::hasHeightForWidth() const { return m_wraps; }

// Repeats the sums of subtitleBox for the width asked about, which need not be the widget's own
// yet. The two must change together.
int PanelTitle::heightForWidth(int width) const
{
    const double top = QFontMetricsF(titleFont()).height() + Theme::panelHeading.spacing;
    const double room = top >= trailingBottom() ? width : std::max(0.0, width - trailingWidth());
    const double lines = subtitleLines(m_subtitle, room, m_wraps).size() * QFontMetricsF(OverlayStyle::metadata()).height();
    // Rounded as sizeHint rounds, so one line asks for the height it always had.
    return int(std::lround(std::max(top + lines, trailingBottom()))) + 1;
}

QSize PanelTitle::sizeHint() const
{
    const QFontMetricsF title(titleFont());
    const QFontMetricsF subtitle(OverlayStyle::metadata());
    // Only the title shares its line with the added widgets; the subtitle counts at its full,
    // unwrapped length.
    const double width = std::max(title.horizontalAdvance(m_title) + trailingWidth(), subtitle.horizontalAdvance(m_subtitle));
    const double height = std::max(title.height() + Theme::panelHeading.spacing + subtitle.height(), trailingBottom());
    // toSize rounds to the nearest, which could cut a fraction off, so a pixel is added: 37.4
    // gives 38.
    return QSizeF(width, height).toSize() + QSize(1, 1);
}

// No minimum width is asked for, as both texts can be elided.
QSize PanelTitle::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void PanelTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawLine(painter, titleBox(), titleFont(), Theme::panelHeading.title.color(), m_title);
    const QRectF box = subtitleBox();
    const double f = std::clamp(m_roll.value(), 0.0, 1.0);
    const QColor color = Theme::panelHeading.subtitle.color();
    if (f >= 1) {
        drawLines(painter, box, color, m_subtitle, m_wraps);
        return;
    }
    // Keeps the moving lines inside the subtitle's box, so the old text does not slide over the
    // title.
    painter.setClipRect(box);
    // At f = 0.25 in a box 16 high, the old text is 4 up at opacity 0.75 and the new one 12 down
    // at 0.25.
    painter.setOpacity(1 - f);
    drawLines(painter, box.translated(0, -box.height() * f), color, m_previous, m_wraps);
    painter.setOpacity(f);
    drawLines(painter, box.translated(0, box.height() * (1 - f)), color, m_subtitle, m_wraps);
}
