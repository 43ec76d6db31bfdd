/*
 * Paints one machine row in a single child widget, Body, and lays the optional trailing widget out
 * beside it. Body keeps no copy of the data: it reads the row's on each paint and measurement, so
 * a change only has to replace the row's data and ask Body to lay out and paint again. The text
 * block is measured in one place for both the painting and the line positions given to WholeRows,
 * while the height for a given width is worked out separately from the same detail text.
 */
#include "pages/MachineRow.h"

#include "model/Counted.h"
#include "pages/PagesTheme.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"
#include "ui/WholeRows.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {


// The detail in at most two lines of `width`: the first as far as it goes, the rest cut in the middle.
QStringList detailLines(const QString& text, const QFont& font, double width)
{
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= width) {
        return {text};
    }
    // Only the first line is laid out, to learn how many characters it takes before a break. If a
    // text of 50 characters puts 30 on the first line, the head is those 30 and the other 20 go to
    // the second line, elided if still too wide.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const QString head = text.left(first.textLength());
    const QString rest = text.mid(first.textLength());
    // The first line can take all of the text; an empty second line here would add its height to
    // the row.
    if (rest.isEmpty()) {
        return {head};
    }
    return {head, metrics.elidedText(rest, Qt::ElideMiddle, width)};
}

// The detail as the row shows it: what its two lines can hold. The row's height is measured on the same.
QString shownDetail(const MachineRowData& data) { return TextLabel::outsideLine(data.detail, 2); }

} // namespace

// Everything of the row but its trailing view, painted.
class MachineRow::Body final : public QWidget {
public:
    explicit Body(MachineRow& row) : m_row(row)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Its name and detail lines, and the symbol, count and state centred beside them: a list's edge
        // may fall between two of its lines, never through one, and what stands beside them shows whole or
        // not at all.
        WholeRows::setLines(
            *this,
            [this] {
                // Follows the same steps as paintEvent and must stay in agreement with it, or a
                // list's edge would cut through painted text. With a 60 high body, a 16 high name,
                // spacing 2 and two 13 high details, the block is 44 high and starts at 8: its
                // lines are 8 to 24, 26 to 39 and 39 to 52.
                const TextBlock text = textBlock();
                double y = (height() - text.height) / 2;
                const auto line = [](double top, double bottom) { return WholeRows::Line(qRound(top), qRound(bottom)); };
                QList<WholeRows::Line> lines{line(y, y + text.name)};
                y += text.name + PagesTheme::machines.nameSpacing;
                for (qsizetype i = 0; i < text.details.size(); ++i, y += text.detail) {
                    lines.append(line(y, y + text.detail));
                }
                return lines;
            },
            [this] { return QList<QRect>{symbolBox().toAlignedRect(), stateBox().toAlignedRect()}; });
    }

    [[nodiscard]] QSize sizeHint() const override { return {200, rowHeight(width())}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {100, int(PagesTheme::machines.row.height)}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return rowHeight(width); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MachineRowData& data = m_row.data();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The symbol and the state stand beside the lines: where a list's edge cuts them, they go.
        const QRect shown = WholeRows::shownPart(*this);
        if (shown.contains(symbolBox().toAlignedRect())) {
            Symbols::draw(painter, data.symbol, symbolBox(), PagesTheme::page.secondary.color());
        }

        // From the trailing edge: the state's frame, then the count.
        double right = width();
        const QString count = agentCount(data.agents);
        const double countWidth = QFontMetricsF(OverlayStyle::metadata()).horizontalAdvance(count);
        if (shown.contains(stateBox().toAlignedRect())) {
            paintState(painter, QRectF(right - PagesTheme::machines.stateWidth, 0, PagesTheme::machines.stateWidth, height()), data);
            painter.setFont(OverlayStyle::metadata());
            painter.setPen(PagesTheme::page.secondary.color());
            const double countRight = right - PagesTheme::machines.stateWidth - PagesTheme::machines.rowSpacing;
            painter.drawText(QRectF(countRight - countWidth, 0, countWidth + 1, height()), Qt::AlignVCenter | Qt::AlignRight, count);
        }
        // Taken off even when the count and state aren't painted, so the name and detail keep
        // their width while a list's edge crosses the row.
        right -= PagesTheme::machines.stateWidth + PagesTheme::machines.rowSpacing + countWidth + PagesTheme::machines.minimumSpacer;

        const double left = textLeft();
        const double room = std::max(0.0, right - left);
        const QFontMetricsF nameMetrics(OverlayStyle::label());
        const QFontMetricsF detailMetrics(OverlayStyle::caption());
        const TextBlock text = textBlock();
        const QStringList& lines = text.details;
        double y = (height() - text.height) / 2;
        painter.setFont(OverlayStyle::label());
        painter.setPen(PagesTheme::page.text.color());
        painter.drawText(QRectF(left, y, room, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(TextLabel::outsideLine(data.name), Qt::ElideRight, room));
        y += nameMetrics.height() + PagesTheme::machines.nameSpacing;
        painter.setFont(OverlayStyle::caption());
        painter.setPen((data.detailIsError ? PagesTheme::page.orange : PagesTheme::page.secondary).color());
        for (const QString& line : lines) {
            painter.drawText(QRectF(left, y, room, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += detailMetrics.height();
        }
    }

private:
    // The name and its detail lines, as they stand at the row's width.
    struct TextBlock {
        QStringList details;
        double name = 0;    // the name's line
        double detail = 0;  // each detail line
        double height = 0;  // all of them
    };
    // The symbol, centred on the row in its column.
    [[nodiscard]] QRectF symbolBox() const
    {
        const double side = Symbols::side(PagesTheme::machines.symbolSize);
        // Centres the square in a column of fixed width, so names line up whatever the symbol's
        // side. In a column 24 wide, a side of 16 starts 4 past the padding.
        return {PagesTheme::machines.row.paddingX + (PagesTheme::machines.symbolWidth - side) / 2, (height() - side) / 2,
                side, side};
    }
    // The count and the state, on the row's middle line at its trailing edge.
    [[nodiscard]] QRectF stateBox() const
    {
        const QFontMetricsF metrics(OverlayStyle::metadata());
        const double wide = PagesTheme::machines.stateWidth + PagesTheme::machines.rowSpacing
            + metrics.horizontalAdvance(agentCount(m_row.data().agents));
        const double high = std::max(metrics.height(), PagesTheme::machines.dot);
        return {width() - wide, (height() - high) / 2, wide, high};
    }
    [[nodiscard]] static double textLeft()
    {
        return PagesTheme::machines.row.paddingX + PagesTheme::machines.symbolWidth + PagesTheme::machines.rowSpacing;
    }
    [[nodiscard]] TextBlock textBlock() const
    {
        const MachineRowData& data = m_row.data();
        const double count = QFontMetricsF(OverlayStyle::metadata()).horizontalAdvance(agentCount(data.agents));
        // The same sum as the right edge in paintEvent; if the two differ, lines are broken for
        // one width and painted in another.
        const double right = width() - PagesTheme::machines.stateWidth - PagesTheme::machines.rowSpacing - count
            - PagesTheme::machines.minimumSpacer;
        TextBlock text;
        text.details = detailLines(shownDetail(data), OverlayStyle::caption(), std::max(0.0, right - textLeft()));
        text.name = QFontMetricsF(OverlayStyle::label()).height();
        text.detail = QFontMetricsF(OverlayStyle::caption()).height();
        // detailLines returns at least one line even for an empty detail, so the block keeps room
        // for it.
        text.height = text.name + PagesTheme::machines.nameSpacing + text.detail * double(text.details.size());
        return text;
    }

    [[nodiscard]] int rowHeight(int width) const
    {
        // The count's measured width isn't used here, unlike in textBlock, so a row's height
        // doesn't change with its number of agents. The minimum of 1 keeps the width positive
        // while the row is very narrow or not yet laid out.
        const double room = std::max(1.0,
                                     width - PagesTheme::machines.row.paddingX - PagesTheme::machines.symbolWidth
                                         - 3 * PagesTheme::machines.rowSpacing - PagesTheme::machines.stateWidth
                                         - PagesTheme::machines.minimumSpacer - 60);
        const QFontMetricsF nameMetrics(OverlayStyle::label());
        const QFontMetricsF detailMetrics(OverlayStyle::caption());
        const auto lines = double(detailLines(shownDetail(m_row.data()), OverlayStyle::caption(), room).size());
        const double text = nameMetrics.height() + PagesTheme::machines.nameSpacing + detailMetrics.height() * lines;
        // The theme's height is the least a row gets; taller text adds its padding. With a theme
        // height of 44 and padding of 12, a text 31 high gives 44 and one 44.5 high gives 57.
        return int(std::ceil(std::max(PagesTheme::machines.row.height, text + PagesTheme::machines.row.paddingX)));
    }

    static void paintState(QPainter& painter, const QRectF& box, const MachineRowData& data)
    {
        painter.setFont(OverlayStyle::metadata());
        const double textWidth = QFontMetricsF(painter.font()).horizontalAdvance(data.state);
        // Works back from the trailing edge, so states of different lengths end in line. With the
        // right edge at 300, text 40 wide, spacing 6 and a dot of 8, the dot starts at 246 and the
        // text at 260.
        const double x = box.right() - textWidth - PagesTheme::machines.dotSpacing - PagesTheme::machines.dot;
        painter.setPen(Qt::NoPen);
        painter.setBrush(data.color.color());
        painter.drawEllipse(QRectF(x, box.center().y() - PagesTheme::machines.dot / 2, PagesTheme::machines.dot,
                                   PagesTheme::machines.dot));
        painter.setPen(PagesTheme::page.secondary.color());
        painter.drawText(QRectF(x + PagesTheme::machines.dot + PagesTheme::machines.dotSpacing, box.top(),
                                textWidth + 1, box.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, data.state);
    }

    MachineRow& m_row;
};

// Body is made after m_data, in member order, and holds a reference to this row, so it must not
// outlive it; adding it to the layout makes the row its parent.
MachineRow::MachineRow(MachineRowData data, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_data(std::move(data)), m_body(new Body(*this)), m_trailing(trailing)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    // No leading margin: Body adds that padding itself when it places the symbol.
    layout->setContentsMargins(0, 0, int(PagesTheme::machines.row.paddingX), 0);
    layout->setSpacing(int(PagesTheme::machines.rowSpacing));
    layout->addWidget(m_body, 1);
    if (trailing) {
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    TextLabel::setAccessibleName(*this, TextLabel::outsideLine(m_data.name));
}

void MachineRow::setData(const MachineRowData& data)
{
    // The page hands over data on every refresh; equal data costs no layout or repaint.
    if (data == m_data) {
        return;
    }
    m_data = data;
    TextLabel::setAccessibleName(*this, TextLabel::outsideLine(m_data.name));
    // The new detail may take one line instead of two, which changes the height the layout has to
    // give.
    m_body->updateGeometry();
    m_body->update();
}

QString MachineRow::agentCount(int agents)
{
    return Counted::phrase(agents, QStringLiteral("agent"), QStringLiteral("agents"));
}
