#include "ui/WholeRows.h"

#include <QBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegion>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace WholeRows {

namespace {

const char* const closesProperty = "skelbruneClosesAtCut";
const char* const shownProperty = "skelbruneShownPart";
const char* const wholeProperty = "skelbruneGoesWhole";
const char* const maskedProperty = "skelbruneMaskedRows";

// The lines of `edit`'s text that end below `from` and begin above `to`, in `area`'s coordinates.
template <typename Edit>
QList<Line> editLines(const Edit& edit, const QWidget& area, int from, int to)
{
    QList<Line> lines;
    const QWidget& port = *edit.viewport();
    const int offset = port.mapTo(&area, QPoint()).y();
    const int end = std::min(qint64(to), qint64(offset) + port.height());
    const int start = int(std::clamp<qint64>(qint64(from) - offset, 0, port.height()));
    for (QTextBlock block = edit.cursorForPosition(QPoint(0, start)).block(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && block.isVisible() && i < layout->lineCount(); ++i) {
            QTextCursor at(block);
            at.setPosition(block.position() + layout->lineAt(i).textStart());
            const int top = edit.cursorRect(at).top() + offset;
            if (top >= end) {
                return lines;
            }
            const int bottom = top + int(std::ceil(layout->lineAt(i).height()));
            if (bottom > from) {
                lines.append({top, bottom});
            }
        }
    }
    return lines;
}

// The height of a label's text, within its box.
int labelText(const QLabel& label)
{
    const QRect box = label.contentsRect();
    const int whole = label.wordWrap() ? label.heightForWidth(label.width()) : label.sizeHint().height();
    return std::min(box.height(), whole - (label.height() - box.height()));
}

// A label's lines, as it places them in its box: as many as its text takes, however tall the box.
QList<Line> labelLines(const QLabel& label, const QWidget& area, int from, int to)
{
    QList<Line> lines;
    const QRect box = label.contentsRect();
    const int line = std::max(1, label.fontMetrics().lineSpacing());
    const int count = std::max(1, labelText(label) / line);
    int top = box.top();
    if (label.alignment() & Qt::AlignBottom) {
        top = box.bottom() + 1 - count * line;
    } else if (!(label.alignment() & Qt::AlignTop)) {
        top += (box.height() - count * line) / 2;
    }
    top += label.mapTo(&area, QPoint()).y();
    for (int i = 0; i < count; ++i) {
        const int lineTop = top + i * line;
        if (lineTop + line > from && lineTop < to) {
            lines.append({lineTop, lineTop + line});
        }
    }
    return lines;
}

// What a widget that paints its text itself told of its lines.
class ToldLines final : public QObject {
public:
    ToldLines(QWidget& widget, std::function<QList<Line>()> lines, std::function<QList<QRect>()> beside)
        : QObject(&widget), lines(std::move(lines)), beside(std::move(beside))
    {
        setObjectName(QString::fromLatin1(toldName));
    }
    static constexpr const char* toldName = "skelbruneToldLines";
    std::function<QList<Line>()> lines;
    std::function<QList<QRect>()> beside;
};

const ToldLines* toldLines(const QWidget& widget)
{
    return dynamic_cast<const ToldLines*>(
        widget.findChild<QObject*>(QString::fromLatin1(ToldLines::toldName), Qt::FindDirectChildrenOnly));
}

// A text view the user reads, not one they type in: a typed field is a box of its own.
bool readOnlyView(const QWidget& widget)
{
    if (const auto* edit = qobject_cast<const QTextEdit*>(&widget)) {
        return edit->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget)) {
        return plain->isReadOnly();
    }
    return false;
}

} // namespace

bool isParagraph(const QWidget& widget)
{
    if (const ToldLines* told = toldLines(widget)) {
        return told->lines().size() > 1;
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return !label->text().isEmpty() && labelText(*label) >= 2 * label->fontMetrics().lineSpacing();
    }
    if (readOnlyView(widget)) {
        const auto& view = static_cast<const QAbstractScrollArea&>(widget);
        return view.viewport()->height() >= 2 * widget.fontMetrics().lineSpacing();
    }
    return false;
}

bool keptWhole(const QWidget& row, int viewHeight)
{
    return row.property(wholeProperty).toBool() && row.height() <= viewHeight / 2;
}

namespace {

bool holdsParagraph(const QWidget& widget)
{
    const QList<QWidget*> inside = widget.findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(), [&](const QWidget* each) {
        return each->isVisibleTo(&widget) && !each->isWindow() && isParagraph(*each);
    });
}

// Whether `widget` is or holds a box that closes at a cut, with rows inside, in a view `viewHeight` high: an
// edge that falls in its padding shows its rows and closes it there, rather than hiding it whole.
bool holdsClosingBox(const QWidget& widget, int viewHeight)
{
    const auto closing = [&](const QWidget& each) {
        return each.property(closesProperty).toBool() && !keptWhole(each, viewHeight)
            && std::any_of(each.children().begin(), each.children().end(), [](const QObject* child) {
                   const auto* row = qobject_cast<const QWidget*>(child);
                   return row && !row->isWindow() && !row->isHidden();
               });
    };
    if (closing(widget)) {
        return true;
    }
    const QList<QWidget*> inside = widget.findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(), [&](const QWidget* each) {
        return each->isVisibleTo(&widget) && !each->isWindow() && closing(*each);
    });
}

// Whether `widget` lays `children` side by side: a row's layout, or a line across meets them all.
bool sideBySide(const QWidget& widget, const QList<const QWidget*>& children)
{
    if (children.size() < 2) {
        return false;
    }
    if (const auto* box = qobject_cast<const QBoxLayout*>(widget.layout());
        box && (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft)) {
        return true;
    }
    int top = children.front()->geometry().top();
    int bottom = children.front()->geometry().bottom();
    for (const QWidget* child : children) {
        top = std::max(top, child->geometry().top());
        bottom = std::min(bottom, child->geometry().bottom());
    }
    return top <= bottom;
}

// Whether `widget`, holding `children`, goes whole at an edge of a view `viewHeight` high.
bool goesWhole(const QWidget& widget, const QList<const QWidget*>& children, int viewHeight)
{
    if (children.isEmpty() || keptWhole(widget, viewHeight)) {
        return true;
    }
    if (holdsParagraph(widget) || holdsClosingBox(widget, viewHeight)) {
        return false;
    }
    if (widget.height() <= viewHeight / 5) {
        return true;
    }
    return widget.height() <= viewHeight / 2 && sideBySide(widget, children);
}

struct Walk {
    int from;  // the band the view shows, in the content's coordinates: only lines near it count
    int to;
    int viewHeight;
    QList<Span>& spans;
};

// A paragraph's lines, each whole, what it paints beside them, and the bars of a text view; false where it
// has none to give.
bool collectLines(const QWidget& widget, QPoint at, Walk& walk)
{
    if (!isParagraph(widget) || keptWhole(widget, walk.viewHeight)) {
        return false;
    }
    const int offset = at.y();
    const std::optional<QList<Line>> lines = linesOf(widget, widget, walk.from - offset, walk.to - offset);
    if (!lines || (lines->isEmpty() && readOnlyView(widget))) {
        return false;
    }
    for (const auto& [top, bottom] : *lines) {
        walk.spans << Span{offset + top, offset + bottom};
    }
    if (const ToldLines* told = toldLines(widget); told && told->beside) {
        for (const QRect& part : told->beside()) {
            const QRect placed = part.translated(at);
            walk.spans << Span{placed.top(), placed.top() + placed.height(), Span::Kind::side, placed.left(),
                               placed.left() + placed.width()};
        }
    }
    // A sideways bar below its lines goes whole; one beside them runs along them all and cuts nothing.
    for (const QObject* object : widget.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        const auto* view = qobject_cast<const QAbstractScrollArea*>(&widget);
        if (child && !child->isWindow() && !child->isHidden() && (!view || child != view->viewport())
            && child->width() > child->height()) {
            walk.spans << Span{offset + child->y(), offset + child->y() + child->height()};
        }
    }
    return true;
}

// Collects the spans of `widget`, standing at `at` in the content; `beside`: it stands beside a paragraph,
// in a row side by side, and holds none itself.
void collect(const QWidget& widget, QPoint at, Walk& walk, bool beside = false)
{
    if (!beside && collectLines(widget, at, walk)) {
        return;
    }
    const int offset = at.y();
    QList<const QWidget*> children;
    for (const QObject* object : widget.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (child && !child->isWindow() && !child->isHidden() && !child->geometry().isEmpty()) {
            children << child;
        }
    }
    if (beside || goesWhole(widget, children, walk.viewHeight)) {
        walk.spans << Span{offset, offset + widget.height(), beside ? Span::Kind::side : Span::Kind::whole, at.x(),
                           at.x() + widget.width(), beside ? &widget : nullptr};
        return;
    }
    if (closesAtCutMarked(widget)) {
        const Closing shape = closingOf(widget);
        const QRect part = shape.part.translated(at);
        walk.spans << Span{part.top(), part.top() + part.height(), Span::Kind::box, part.left(),
                           part.left() + part.width(), &widget, shape.above, shape.below};
    }
    // A row side by side that holds a paragraph (a symbol, lines of text and a button centred on them):
    // what stands beside the text, clear of its column, is no reason to hide its lines.
    QList<QPair<int, int>> columns;
    if (sideBySide(widget, children)) {
        QList<QWidget*> inside = widget.findChildren<QWidget*>();
        for (const QWidget* each : std::as_const(inside)) {
            if (each->isVisibleTo(&widget) && !each->isWindow() && isParagraph(*each)) {
                const int left = each->mapTo(&widget, QPoint()).x();
                columns.append({left, left + each->width()});
            }
        }
    }
    const auto besideText = [&](const QWidget& child) {
        return !columns.isEmpty() && !isParagraph(child) && !holdsParagraph(child)
            && std::none_of(columns.begin(), columns.end(), [&](const QPair<int, int>& column) {
                   return child.x() < column.second && column.first < child.x() + child.width();
               });
    };
    int first = widget.height();
    int last = 0;
    for (const QWidget* child : std::as_const(children)) {
        collect(*child, at + child->pos(), walk, besideText(*child));
        first = std::min(first, child->y());
        last = std::max(last, child->y() + child->height());
    }
    if (first > 0) {
        walk.spans << Span{offset, offset + first, Span::Kind::lead};
    }
    if (last < widget.height()) {
        walk.spans << Span{offset + last, offset + widget.height(), Span::Kind::tail};
    }
}

// How far beyond a cut each box it cuts closes, by box: its padding, and that of the boxes inside it.
using Reaches = QHash<const QWidget*, int>;

// Tells the boxes in `content` (itself included) what of them the band from `top` to `bottom`, in the
// content's coordinates, shows, a box cut at an end of it reaching as far past that end as `above` and
// `below` say; a box whose part changes repaints.
void tellBoxes(const QWidget& content, int top, int bottom, const Reaches& above = {}, const Reaches& below = {})
{
    QList<QWidget*> boxes = content.findChildren<QWidget*>();
    boxes.prepend(const_cast<QWidget*>(&content));
    for (QWidget* box : std::as_const(boxes)) {
        const ToldLines* lines = toldLines(*box);
        if (!box->property(closesProperty).toBool() && !(lines && lines->beside)) {
            continue;
        }
        const QPoint at = box == &content ? QPoint(0, 0) : box->mapTo(&content, QPoint(0, 0));
        QRect part = box->rect();
        part.setTop(std::max(part.top(), top - above.value(box) - at.y()));
        part.setBottom(std::min(part.bottom(), bottom + below.value(box) - at.y() - 1));
        // A box the band holds whole, or one it misses (the mask hides it anyway), keeps its whole shape.
        const QVariant told = part == box->rect() || part.isEmpty() ? QVariant() : QVariant(part);
        if (told != box->property(shownProperty)) {
            box->setProperty(shownProperty, told);
            box->update();
        }
    }
}

void clearMask(QWidget& viewport)
{
    if (!viewport.mask().isEmpty()) {
        viewport.clearMask();
    }
}

// What shows of a widget masked to nothing.
const QRegion nothing(-1, -1, 1, 1);

// Masks the widgets in `content` as `masks` says, each in its own coordinates (`nothing` hides it, still
// laid out, and no click reaches it), and shows again whole those it masked before that it no longer names.
void maskRows(const QWidget& content, const QHash<const QWidget*, QRegion>& masks)
{
    for (QWidget* each : content.findChildren<QWidget*>()) {
        const QVariant wanted = masks.contains(each) ? QVariant::fromValue(masks.value(each)) : QVariant();
        if (wanted == each->property(maskedProperty)) {
            continue;
        }
        each->setProperty(maskedProperty, wanted);
        if (wanted.isValid()) {
            each->setMask(masks.value(each));
        } else {
            each->clearMask();
        }
    }
}

// Whether `widget` is one of `boxes` or holds one.
bool holdsAny(const QWidget& widget, const Reaches& boxes)
{
    return std::any_of(boxes.keyBegin(), boxes.keyEnd(), [&](const QWidget* box) { return box == &widget || widget.isAncestorOf(box); });
}

// Masks what `box`, cut where rows end at `edge` (begin, with `below` false), holds to the rows on the
// shown side of it, so the band past them shows the box's fill alone; a box inside it, cut there too, and
// whatever holds one, are masked the same way inside rather than themselves.
void keepToRows(const QWidget& box, const QWidget& content, int edge, bool below, const Reaches& cut,
                QHash<const QWidget*, QRegion>& masks)
{
    for (const QObject* object : box.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden()) {
            continue;
        }
        if (holdsAny(*child, cut)) {
            keepToRows(*child, content, edge, below, cut, masks);
            continue;
        }
        const int top = child->mapTo(&content, QPoint()).y();
        const QRect rows = below ? QRect(0, 0, child->width(), edge - top) : QRect(0, edge - top, child->width(), top + child->height() - edge);
        if (rows.contains(child->rect())) {
            continue;
        }
        QRegion shown = QRegion(rows) & child->rect();
        if (masks.contains(child)) {
            shown &= masks.value(child);
        }
        masks.insert(child, shown.isEmpty() ? nothing : shown);
    }
}

} // namespace

namespace {

// Each line ending where the next begins.
QList<Line> apart(QList<Line> lines)
{
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i + 1].first > lines[i].first) {
            lines[i].second = std::min(lines[i].second, lines[i + 1].first);
        }
    }
    return lines;
}

std::optional<QList<Line>> unspaced(const QWidget& widget, const QWidget& area, int from, int to);

} // namespace

std::optional<QList<Line>> linesOf(const QWidget& widget, const QWidget& area, int from, int to)
{
    std::optional<QList<Line>> lines = unspaced(widget, area, from, to);
    if (lines) {
        *lines = apart(std::move(*lines));
    }
    return lines;
}

namespace {

std::optional<QList<Line>> unspaced(const QWidget& widget, const QWidget& area, int from, int to)
{
    if (const ToldLines* told = toldLines(widget)) {
        const int offset = widget.mapTo(&area, QPoint()).y();
        QList<Line> lines;
        for (const auto& [top, bottom] : told->lines()) {
            if (offset + bottom > from && offset + top < to) {
                lines.append({offset + top, offset + bottom});
            }
        }
        return lines;
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (label->text().isEmpty()) {
            return std::nullopt;
        }
        return labelLines(*label, area, from, to);
    }
    if (const auto* edit = qobject_cast<const QTextEdit*>(&widget)) {
        return editLines(*edit, area, from, to);
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget)) {
        return editLines(*plain, area, from, to);
    }
    return std::nullopt;
}

} // namespace

namespace {

// `edge` moved down off every whole span it cuts and every tail it would begin on.
int rowsTop(int edge, const QList<Span>& spans)
{
    for (bool moved = true; moved;) {
        moved = false;
        for (const Span& span : spans) {
            const bool cuts = span.kind == Span::Kind::whole && span.top < edge && edge < span.bottom;
            const bool tailAlone = span.kind == Span::Kind::tail && span.top <= edge && edge < span.bottom;
            if (cuts || tailAlone) {
                edge = span.bottom;
                moved = true;
            }
        }
    }
    return edge;
}

// `edge` moved up off every whole span it cuts and every lead it would end on.
int rowsBottom(int edge, const QList<Span>& spans)
{
    for (bool moved = true; moved;) {
        moved = false;
        for (const Span& span : spans) {
            const bool cuts = span.kind == Span::Kind::whole && span.top < edge && edge < span.bottom;
            const bool leadAlone = span.kind == Span::Kind::lead && span.top < edge && edge <= span.bottom;
            if (cuts || leadAlone) {
                edge = span.top;
                moved = true;
            }
        }
    }
    return edge;
}

// The boxes an edge at `edge` cuts.
QList<const Span*> boxesCut(int edge, const QList<Span>& spans)
{
    QList<const Span*> cut;
    for (const Span& span : spans) {
        if (span.kind == Span::Kind::box && span.top < edge && edge < span.bottom) {
            cut << &span;
        }
    }
    return cut;
}

// How far past the cut `box`, one of `cut`, closes: its own padding beyond that of the boxes it holds.
int reach(const Span& box, const QList<const Span*>& cut, bool below)
{
    int inside = 0;
    for (const Span* other : cut) {
        if (other != &box && box.widget && other->widget && box.widget->isAncestorOf(other->widget)) {
            inside = std::max(inside, reach(*other, cut, below));
        }
    }
    return inside + (below ? box.below : box.above);
}

Reaches reaches(int edge, const QList<Span>& spans, bool below)
{
    Reaches all;
    const QList<const Span*> cut = boxesCut(edge, spans);
    for (const Span* box : cut) {
        if (box->widget) {
            all.insert(box->widget, reach(*box, cut, below));
        }
    }
    return all;
}

int farthest(int edge, const QList<Span>& spans, bool below)
{
    int most = 0;
    const QList<const Span*> cut = boxesCut(edge, spans);
    for (const Span* box : cut) {
        most = std::max(most, reach(*box, cut, below));
    }
    return most;
}

} // namespace

int closedAbove(int top, const QList<Span>& spans) { return farthest(top, spans, false); }

int closedBelow(int bottom, const QList<Span>& spans) { return farthest(bottom, spans, true); }

int clearTop(int edge, const QList<Span>& spans)
{
    // Each turn moves the top further down, until the boxes it cuts have half their padding at least above
    // it in view.
    for (int top = rowsTop(edge, spans);;) {
        const QList<const Span*> cut = boxesCut(top, spans);
        if (cut.isEmpty()) {
            return top;
        }
        int end = std::numeric_limits<int>::min();
        for (const Span* box : cut) {
            end = std::max(end, box->bottom);
        }
        // The first row the boxes show below it: the blank above it is their fill, as their padding is.
        int first = end;
        for (const Span& span : spans) {
            if (span.kind == Span::Kind::whole && span.top >= top && span.bottom <= end) {
                first = std::min(first, span.top);
            }
        }
        if (first == end) {
            top = rowsTop(end, spans);
            continue;
        }
        const int least = (closedAbove(first, spans) + 1) / 2;
        if (first - least >= edge) {
            return first;
        }
        top = rowsTop(edge + least, spans);
    }
}

int clearBottom(int edge, const QList<Span>& spans)
{
    // Each turn moves the foot further up, until the boxes it cuts have half their padding at least below
    // it in view.
    for (int bottom = rowsBottom(edge, spans);;) {
        const QList<const Span*> cut = boxesCut(bottom, spans);
        if (cut.isEmpty()) {
            return bottom;
        }
        int start = std::numeric_limits<int>::max();
        for (const Span* box : cut) {
            start = std::min(start, box->top);
        }
        // The last row the boxes show above it: the blank below it is their fill, as their padding is.
        int last = start;
        for (const Span& span : spans) {
            if (span.kind == Span::Kind::whole && span.top >= start && span.bottom <= bottom) {
                last = std::max(last, span.bottom);
            }
        }
        if (last == start) {
            bottom = rowsBottom(start, spans);
            continue;
        }
        const int least = (closedBelow(last, spans) + 1) / 2;
        if (last + least <= edge) {
            return last;
        }
        bottom = rowsBottom(edge - least, spans);
    }
}

void keepWhole(QWidget& row) { row.setProperty(wholeProperty, true); }

void setLines(QWidget& widget, std::function<QList<Line>()> lines, std::function<QList<QRect>()> beside)
{
    delete toldLines(widget);
    new ToldLines(widget, std::move(lines), std::move(beside));
}

namespace {

// What a box told of its shape.
class ToldShape final : public QObject {
public:
    ToldShape(QWidget& box, std::function<Closing()> shape) : QObject(&box), shape(std::move(shape))
    {
        setObjectName(QString::fromLatin1(toldName));
    }
    static constexpr const char* toldName = "skelbruneClosing";
    std::function<Closing()> shape;
};

} // namespace

void closesAtCut(QWidget& box, std::function<Closing()> shape)
{
    box.setProperty(closesProperty, true);
    delete box.findChild<ToldShape*>(QString::fromLatin1(ToldShape::toldName), Qt::FindDirectChildrenOnly);
    if (shape) {
        new ToldShape(box, std::move(shape));
    }
}

Closing closingOf(const QWidget& box)
{
    if (const auto* told = box.findChild<const ToldShape*>(QString::fromLatin1(ToldShape::toldName), Qt::FindDirectChildrenOnly)) {
        return told->shape();
    }
    const QMargins margins = box.layout() ? box.layout()->contentsMargins() : QMargins();
    return {margins.top(), margins.bottom(), box.rect()};
}

bool closesAtCutMarked(const QWidget& box) { return box.property(closesProperty).toBool(); }

QRect shownPart(const QWidget& box)
{
    const QVariant told = box.property(shownProperty);
    return told.isValid() ? told.toRect() & box.rect() : box.rect();
}

void renderWhole(QWidget& content, QPaintDevice& device)
{
    QList<QPair<QWidget*, QVariant>> told;
    QList<QWidget*> masked;
    QList<QWidget*> boxes = content.findChildren<QWidget*>();
    boxes.prepend(&content);
    for (QWidget* box : std::as_const(boxes)) {
        if (const QVariant part = box->property(shownProperty); part.isValid()) {
            told.append({box, part});
            box->setProperty(shownProperty, QVariant());
        }
        if (box->property(maskedProperty).isValid()) {
            masked.append(box);
            box->clearMask();
        }
    }
    content.render(&device, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::IgnoreMask);
    for (const auto& [box, part] : std::as_const(told)) {
        box->setProperty(shownProperty, part);
    }
    for (QWidget* each : std::as_const(masked)) {
        each->setMask(each->property(maskedProperty).value<QRegion>());
    }
}

QList<Span> ofWidgets(const QWidget& content, int shownFrom, int viewHeight)
{
    QList<Span> spans;
    Walk walk{shownFrom, shownFrom + viewHeight, viewHeight, spans};
    collect(content, QPoint(), walk);
    return spans;
}

QList<Span> between(const QList<int>& edges)
{
    QList<Span> spans;
    for (qsizetype index = 1; index < edges.size(); ++index) {
        spans << Span{edges[index - 1], edges[index]};
    }
    return spans;
}

void showAll(QWidget& viewport, const QWidget* content)
{
    clearMask(viewport);
    if (content) {
        tellBoxes(*content, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2);
        maskRows(*content, {});
    }
}

Span show(QWidget& viewport, const QWidget& content, int shownFrom, const QList<Span>& spans, int covered)
{
    const int shownTo = shownFrom + viewport.height();
    if (content.height() <= viewport.height() && covered == 0) {
        showAll(viewport, &content);
        return {shownFrom, shownTo};
    }
    const int below = shownFrom + covered;
    const int from = clearTop(below, spans);
    const int to = clearBottom(shownTo, spans);
    if (to <= from) {
        // Nothing whole fits: what there is shows (below the heading over it), the boxes its edges cut
        // closed there.
        if (covered == 0) {
            clearMask(viewport);
        } else if (const QRegion shown(0, covered, viewport.width(), viewport.height() - covered); viewport.mask() != shown) {
            viewport.setMask(shown);
        }
        tellBoxes(content, below, shownTo);
        maskRows(content, {});
        return {below, shownTo};
    }
    // The rows in view, and beyond them, across each box cut there, the box's padding, as far as the view goes.
    Reaches above = reaches(from, spans, false);
    for (int& reach : above) {
        reach = std::min(reach, from - below);
    }
    Reaches beneath = reaches(to, spans, true);
    for (int& reach : beneath) {
        reach = std::min(reach, shownTo - to);
    }
    const int across = content.parentWidget() == &viewport ? content.x() : 0;
    QRegion shown(0, from - shownFrom, viewport.width(), to - from);
    Span band{from, to};
    for (const Span& span : spans) {
        if (span.kind != Span::Kind::box || !span.widget) {
            continue;
        }
        if (const int reach = above.value(span.widget); reach > 0) {
            shown |= QRect(span.left + across, from - reach - shownFrom, span.right - span.left, reach);
            band.top = std::min(band.top, from - reach);
        }
        if (const int reach = beneath.value(span.widget); reach > 0) {
            shown |= QRect(span.left + across, to - shownFrom, span.right - span.left, reach);
            band.bottom = std::max(band.bottom, to + reach);
        }
    }
    shown &= viewport.rect();
    if (shown == QRegion(viewport.rect())) {
        clearMask(viewport);
    } else if (viewport.mask() != shown) {
        viewport.setMask(shown);
    }
    // A box's padding shows its fill: what it holds shows only the rows in view. What stands beside the
    // lines shows only while whole.
    QHash<const QWidget*, QRegion> masks;
    for (auto box = beneath.keyBegin(); box != beneath.keyEnd(); ++box) {
        keepToRows(**box, content, to, true, beneath, masks);
    }
    for (auto box = above.keyBegin(); box != above.keyEnd(); ++box) {
        keepToRows(**box, content, from, false, above, masks);
    }
    for (const Span& span : spans) {
        if (span.kind == Span::Kind::side && span.widget
            && ((span.top < from && from < span.bottom) || (span.top < to && to < span.bottom))) {
            masks.insert(span.widget, nothing);
        }
    }
    maskRows(content, masks);
    tellBoxes(content, from, to, above, beneath);
    return band;
}

} // namespace WholeRows
