/*
 * Turns provider usage rows into one painted line of rings, names and percentages, or a symbol
 * with a placeholder when no row has a headline window. setRows() reduces the rows to groups and
 * keeps them with the placeholder; layoutSlots() computes the boxes from those groups and the
 * current height. Painting, the size hint and the box getters share that layout, so what is
 * measured is what is drawn.
 */
#include "rail/UsageRingsSummary.h"

#include "model/AgentProvider.h"
#include "model/UsageWindow.h"
#include "rail/UsageRing.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTheme.h"
#include "ui/Symbols.h"
#include "ui/TabularDigits.h"

#include <QPainter>

namespace {

const QString gauge = QStringLiteral("gauge.with.dots.needle.33percent");

QFont percentFont() { return OverlayStyle::system(OverlayStyle::metadata().pixelSize(), QFont::DemiBold); }

QString percentText(int remaining) { return QString::number(remaining) + '%'; }

} // namespace

QColor UsageRingsSummary::percentColor(int remaining)
{
    // Uses the same threshold as UsageRing::arcColor(), so the number and its arc change colour at
    // the same percentage.
    return (remaining <= Theme::rings.lowAt ? Theme::rings.low : Theme::palette.primary).color();
}

QColor UsageRingsSummary::tint(const QString& id)
{
    const std::optional<AgentProvider> known = providerOfProgram(id);
    if (known == AgentProvider::claude) {
        return Theme::rings.claude.color();
    }
    if (known == AgentProvider::codex) {
        return Theme::rings.codex.color();
    }
    // Also reached when the id names no known provider: an empty optional equals neither value
    // above.
    return Theme::rings.other.color();
}

QList<UsageRingsSummary::Group> UsageRingsSummary::groups(const QList<ProviderUsage>& rows)
{
    QList<Group> result;
    for (const ProviderUsage& row : rows) {
        const std::optional<UsageWindow> headline = row.headline();
        // Skipped rows make the result shorter than `rows`, so indexes into the two do not match.
        if (!headline) {
            continue;
        }
        const QString text = row.name + QStringLiteral(", ") + QString::number(headline->remaining) +
                             QStringLiteral(" percent left ") + UsageWindow::period(headline->minutes);
        result << Group{row.id, row.name, headline->remaining, tint(row.id), text};
    }
    return result;
}

QString UsageRingsSummary::placeholder(const QList<ProviderUsage>& rows)
{
    return rows.isEmpty() ? QStringLiteral("Checking usage\u2026") : QStringLiteral("Usage not reported");
}

UsageRingsSummary::UsageRingsSummary(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setRows({});
}

void UsageRingsSummary::setRows(const QList<ProviderUsage>& rows)
{
    QList<Group> next = groups(rows);
    const QString label = next.isEmpty() ? placeholder(rows) : QString();
    // Rows that change nothing shown cause no new layout or repaint. The name test still lets a
    // call through while the accessible name is empty.
    if (next == m_groups && label == m_placeholder && !accessibleName().isEmpty()) {
        return;
    }
    m_groups = std::move(next);
    m_placeholder = label;
    QStringList texts;
    for (const Group& group : std::as_const(m_groups)) {
        texts << group.accessibleText;
    }
    // With groups the spoken text joins their sentences by "; ", otherwise it is the placeholder,
    // so screen readers get what is painted.
    setAccessibleName(m_groups.isEmpty() ? m_placeholder : texts.join(QStringLiteral("; ")));
    // The width depends on the texts, so the parent layout has to ask for sizeHint() again as well
    // as the widget being repainted.
    updateGeometry();
    update();
}

// Lays the groups out left to right, one slot per group in the same order. `x` carries the left
// edge of the next box, and each box is centred on the widget's middle.
QList<UsageRingsSummary::Slot> UsageRingsSummary::layoutSlots() const
{
    const QFontMetricsF names(OverlayStyle::metadata());
    const double middle = height() / 2.0;
    const double lineHeight = names.height();
    QList<Slot> result;
    double x = 0;
    for (const Group& group : m_groups) {
        Slot slot;
        slot.ring = QRectF(x, middle - Theme::rings.size / 2, Theme::rings.size, Theme::rings.size);
        x = slot.ring.right() + Theme::rings.groupSpacing;
        slot.name = QRectF(x, middle - lineHeight / 2, names.horizontalAdvance(group.name), lineHeight);
        x = slot.name.right() + Theme::rings.groupSpacing;
        // Measured with the font and digit widths that paintEvent() draws with; changing one
        // without the other would clip or misplace the percentage.
        slot.percent = QRectF(x, middle - lineHeight / 2, TabularDigits::width(percentFont(), percentText(group.remaining)), lineHeight);
        x = slot.percent.right() + Theme::rings.spacing;
        result << slot;
    }
    return result;
}

QList<QRectF> UsageRingsSummary::ringBoxes() const
{
    QList<QRectF> boxes;
    for (const Slot& slot : layoutSlots()) {
        boxes << slot.ring;
    }
    if (m_groups.isEmpty()) {
        const double side = Symbols::side(OverlayStyle::metadata().pixelSize());
        boxes << QRectF(0, height() / 2.0 - side / 2, side, side);
    }
    return boxes;
}

QList<QRectF> UsageRingsSummary::percentBoxes() const
{
    QList<QRectF> boxes;
    for (const Slot& slot : layoutSlots()) {
        boxes << slot.percent;
    }
    return boxes;
}

QSize UsageRingsSummary::sizeHint() const
{
    const QFontMetricsF metrics(OverlayStyle::metadata());
    const double height = std::max(metrics.height(), Theme::rings.size);
    if (m_groups.isEmpty()) {
        const double side = Symbols::side(OverlayStyle::metadata().pixelSize());
        // toSize() rounds to the nearest integer, so the extra pixel keeps a fraction from being
        // cut off: 80.4 becomes 80, then 81.
        return QSizeF(side + Theme::rings.groupSpacing + metrics.horizontalAdvance(m_placeholder), height).toSize()
            + QSize(1, 1);
    }
    // There is at least one slot here because the empty case has returned. The gap added after the
    // last group is not counted, as the width ends at its percentage.
    const QList<Slot> all = layoutSlots();
    return QSizeF(all.last().percent.right(), height).toSize() + QSize(1, 1);
}

void UsageRingsSummary::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor secondary = Theme::palette.secondary.color();
    if (m_groups.isEmpty()) {
        const QRectF symbol = ringBoxes().first();
        const QColor primary = Theme::palette.primary.color();
        Symbols::draw(painter, gauge, symbol, primary);
        painter.setFont(OverlayStyle::metadata());
        painter.setPen(primary);
        const QRectF text(symbol.right() + Theme::rings.groupSpacing, 0,
                          width() - symbol.right() - Theme::rings.groupSpacing, height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_placeholder);
        return;
    }
    const QList<Slot> all = layoutSlots();
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        const Group& group = m_groups[i];
        // Slots and groups run in parallel, so one index serves both.
        UsageRing::paint(painter, all[i].ring, group.remaining, group.tint);
        painter.setFont(OverlayStyle::metadata());
        painter.setPen(secondary);
        painter.drawText(all[i].name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, group.name);
        painter.setFont(percentFont());
        painter.setPen(percentColor(group.remaining));
        TabularDigits::draw(painter, all[i].percent, Qt::AlignLeft | Qt::AlignVCenter, percentText(group.remaining));
    }
}
