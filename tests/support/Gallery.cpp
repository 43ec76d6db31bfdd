#include "support/Gallery.h"

#include "ui/GlassSurface.h"
#include "ui/OverlayPalette.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Text and lights are near white; the surface is near black.
constexpr int lightness = 140;

bool bright(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)).lightness() >= lightness; }

// A view drawn alone takes the palette of the dark window it stands in; a window with a palette of its own keeps it.
void inItsWindow(QWidget& view)
{
    if (view.isWindow() && !view.testAttribute(Qt::WA_SetPalette)) {
        OverlayPalette::apply(view);
    }
}

// Where the pointer rests while a window is shown: beside every screen, so no view is hovered by chance.
const QPoint pointerAway(-30000, -30000);

// The shown windows that `window`'s widgets opened: a sheet's window, a menu.
QList<QWidget*> openedWindows(const QWidget& window)
{
    QList<QWidget*> opened;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (child->isWindow() && child->isVisible()) {
            opened << child;
        }
    }
    return opened;
}

QList<QRect> geometries(const QWidget& window)
{
    QList<QRect> all{window.geometry()};
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        all << child->geometry();
    }
    return all;
}

// Lets posted layout requests run until no widget of `window` moves any more, with the scroll views'
// own calls that show or hide a bar once its range changed (Qt queues them). Nothing else runs: a case
// may hold a state that the next turn of the event loop ends (a read on its way).
void settleLayout(QWidget& window)
{
    constexpr int rounds = 10;
    QList<QRect> before = geometries(window);
    for (int round = 0; round < rounds; ++round) {
        if (QLayout* layout = window.layout()) {
            layout->activate();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QAbstractScrollArea* area : window.findChildren<QAbstractScrollArea*>()) {
            QCoreApplication::sendPostedEvents(area, QEvent::MetaCall);
        }
        const QList<QRect> now = geometries(window);
        if (now == before) {
            return;
        }
        before = now;
    }
}

bool pointerOverAShownWindow()
{
    const QPoint pointer = QCursor::pos();
    for (const QWindow* shown : QGuiApplication::topLevelWindows()) {
        if (shown->isVisible() && shown->geometry().contains(pointer)) {
            return true;
        }
    }
    return false;
}

// Shows `window` as the user finds it and lets it draw on its backing store, as it draws on screen. A
// window kept off the screen on purpose is only laid out.
void settleWindow(QWidget& window)
{
    if (window.testAttribute(Qt::WA_DontShowOnScreen)) {
        settleLayout(window);
        return;
    }
    if (!window.isVisible()) {
        // A pointer resting where the window appears would hover what lies under it; one that rests on
        // another window was put there by the test.
        if (!pointerOverAShownWindow()) {
            QCursor::setPos(pointerAway);
        }
        window.show();
    }
    if (!window.windowHandle() || !window.windowHandle()->isExposed()) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window)) << "the window is never shown";
    }
    settleLayout(window);
    window.repaint();
}

// Settles the window of `widget` and the windows it opened, and runs the layout check on each.
void settle(QWidget& widget, const QString& name)
{
    QWidget& window = *widget.window();
    settleWindow(window);
    for (QWidget* opened : openedWindows(window)) {
        settleWindow(*opened);
    }
    QList<QWidget*> checked{&window};
    checked << openedWindows(window);
    for (const QWidget* each : std::as_const(checked)) {
        for (const QString& fault : Gallery::layoutFaults(*each)) {
            ADD_FAILURE() << "layout of " << name.toStdString() << ": " << fault.toStdString();
        }
    }
}

QString nameOf(const QWidget& widget)
{
    const QString kind = QString::fromLatin1(widget.metaObject()->className());
    return widget.objectName().isEmpty() ? kind : kind + " \"" + widget.objectName() + '"';
}

QString textOf(const QWidget& widget)
{
    const auto* label = qobject_cast<const QLabel*>(&widget);
    QString text = label ? label->text() : widget.property("text").toString();
    text.replace('\n', ' ');
    constexpr int shown = 60;
    return text.size() > shown ? text.left(shown) + "…" : text;
}

// The layout check of one window as it stands.
class LayoutCheck {
public:
    explicit LayoutCheck(const QWidget& window) : m_window(window)
    {
        for (const QWidget* child : window.findChildren<QWidget*>()) {
            if (child->window() == &window && child->isVisibleTo(&window)) {
                (child->size().isEmpty() ? m_empty : m_shown) << child;
            }
        }
    }

    [[nodiscard]] QStringList faults()
    {
        QStringList faults;
        for (const QWidget* child : std::as_const(m_shown)) {
            if (const std::optional<int> needs = textNeeds(*child)) {
                if (*needs > child->height()) {
                    faults << QStringLiteral("%1 \"%2\" is %3 high and needs %4 at width %5")
                                  .arg(nameOf(*child), textOf(*child))
                                  .arg(child->height())
                                  .arg(*needs)
                                  .arg(child->width());
                } else if (const QWidget* other = overrun(*child, *needs)) {
                    const QRect box = inWindow(*other);
                    faults << QStringLiteral("%1 \"%2\" runs into %3 at (%4, %5, %6×%7)")
                                  .arg(nameOf(*child), textOf(*child), nameOf(*other))
                                  .arg(box.x())
                                  .arg(box.y())
                                  .arg(box.width())
                                  .arg(box.height());
                }
            }
            if (const QString out = outside(*child); !out.isEmpty()) {
                faults << out;
            }
            if (const auto* bar = qobject_cast<const QScrollBar*>(child); bar && bar->minimum() == bar->maximum()) {
                faults << QStringLiteral("%1 is shown with nothing to scroll").arg(nameOf(*child));
            }
            if (const auto* area = qobject_cast<const QScrollArea*>(child)) {
                if (const QWidget* row = tallerRow(*area)) {
                    faults << QStringLiteral("%1 is %2 high and never shows whole its %3, %4 high")
                                  .arg(nameOf(*area))
                                  .arg(area->viewport()->height())
                                  .arg(nameOf(*row))
                                  .arg(row->height());
                }
            }
            if (const std::optional<int> needs = controlNeeds(*child); needs && *needs > child->height()) {
                faults << QStringLiteral("%1 \"%2\" is %3 high and its text needs %4")
                              .arg(nameOf(*child), textOf(*child))
                              .arg(child->height())
                              .arg(*needs);
            }
            if (const std::optional<int> needs = lineNeeds(*child); needs && *needs > child->width()) {
                faults << QStringLiteral("%1 \"%2\" is %3 wide and its line needs %4, with no \u2026 to show it is cut")
                              .arg(nameOf(*child), textOf(*child))
                              .arg(child->width())
                              .arg(*needs);
            }
        }
        faults << overlaps(m_window);
        for (const QWidget* parent : std::as_const(m_shown)) {
            faults << overlaps(*parent);
        }
        for (const QWidget* empty : std::as_const(m_empty)) {
            if (squeezed(*empty)) {
                faults << QStringLiteral("%1 \"%2\" is shown at %3×%4, squeezed to nothing")
                              .arg(nameOf(*empty), textOf(*empty))
                              .arg(empty->width())
                              .arg(empty->height());
            }
        }
        return faults;
    }

private:
    // The height the text of `widget` needs at its width, or nothing for a widget that is not a text label.
    static std::optional<int> textNeeds(const QWidget& widget)
    {
        if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
            if (label->text().isEmpty()) {
                return std::nullopt;  // a picture, or nothing yet
            }
            return label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        }
        // A leaf whose height follows its width is wrapped text drawn by the widget itself.
        if (widget.hasHeightForWidth() && widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
            return widget.heightForWidth(widget.width());
        }
        return std::nullopt;
    }

    // A row of fixed height among what `area` scrolls that is higher than the view: no scrolling shows it
    // whole, so the view was squeezed below what it is for (a list lower than one of its rows). A text
    // whose height follows its width may be longer than its view: that is what the view scrolls.
    static const QWidget* tallerRow(const QScrollArea& area)
    {
        const QWidget* content = area.widget();
        if (!content) {
            return nullptr;
        }
        for (const QWidget* row : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (row->isVisibleTo(content) && row->sizePolicy().verticalPolicy() == QSizePolicy::Fixed &&
                !row->hasHeightForWidth() && row->height() > area.viewport()->height()) {
                return row;
            }
        }
        return nullptr;
    }

    // The height a one-line field or a button with text needs for its line: its box less its frame and
    // padding must hold a line of its font, or the text is cut through. A button that draws its text
    // itself, in a font of its own, tells what it needs by its size hint. Nothing for other widgets.
    static std::optional<int> controlNeeds(const QWidget& widget)
    {
        const int line = widget.fontMetrics().height();
        if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
            QStyleOptionFrame option;
            option.initFrom(field);
            option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
            const QRect text = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field) - field->textMargins();
            return field->height() - text.height() + line;
        }
        const auto* button = qobject_cast<const QAbstractButton*>(&widget);
        if (!button || button->text().isEmpty()) {
            return std::nullopt;
        }
        if (const auto* push = qobject_cast<const QPushButton*>(button)) {
            QStyleOptionButton option;
            option.initFrom(push);
            option.text = push->text();
            option.features = push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
            const QRect text = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
            return push->height() - text.height() + line;
        }
        return button->sizeHint().isValid() ? std::optional<int>(button->sizeHint().height()) : std::nullopt;
    }

    // The width the text of a label kept to one line needs, or nothing for a widget that is not one.
    static std::optional<int> lineNeeds(const QWidget& widget)
    {
        const auto* label = qobject_cast<const QLabel*>(&widget);
        if (!label || label->wordWrap() || label->text().isEmpty() || label->text().contains(QLatin1Char('\n'))) {
            return std::nullopt;
        }
        return label->sizeHint().width();
    }

    // Whether `widget`, shown with no width or no height, was squeezed there: it has something to show
    // and was given no room. A scroll view given none has given way on purpose (its content stays
    // reachable once the window has room), as has a widget folded by a maximum of nothing; what lies in
    // a widget squeezed to nothing is told with it.
    bool squeezed(const QWidget& widget) const
    {
        const QWidget* parent = widget.parentWidget();
        if (parent != &m_window && parent->size().isEmpty()) {
            return false;
        }
        if (qobject_cast<const QAbstractScrollArea*>(&widget) || scrolled(widget)) {
            return false;
        }
        const QSize wants = widget.sizeHint().expandedTo(widget.minimumSizeHint());
        const bool noWidth = widget.width() <= 0 && wants.width() > 0 && widget.maximumWidth() > 0;
        const bool noHeight = widget.height() <= 0 && wants.height() > 0 && widget.maximumHeight() > 0;
        return noWidth || noHeight;
    }

    // Whether `layout` places `widget`, itself or through a layout inside it.
    static bool places(const QLayout& layout, const QWidget& widget)
    {
        for (int i = 0; i < layout.count(); ++i) {
            QLayoutItem* item = layout.itemAt(i);
            if (item->widget() == &widget || (item->layout() && places(*item->layout(), widget))) {
                return true;
            }
        }
        return false;
    }

    // Whether the layout of `parent` places both `one` and `two` side by side: neither is a surface laid
    // over the content it lies in (a sheet, a menu, a card over the transcript). A widget that no layout
    // places stands where its view put it on purpose (a badge over an icon's corner, a layer over a page,
    // the two pictures of a cross-fade), and the pages of a stack lie over each other by design.
    static bool sideBySide(const QWidget& parent, const QWidget& one, const QWidget& two)
    {
        const QLayout* layout = parent.layout();
        if (!layout || qobject_cast<const QStackedLayout*>(layout) || !places(*layout, one) || !places(*layout, two)) {
            return false;
        }
        const GlassSurface::Over ground = GlassSurface::over(parent);
        return GlassSurface::over(one) == ground && GlassSurface::over(two) == ground;
    }

    // One sentence for each two shown children of `parent` that its layout places side by side and that
    // overlap: a layout given less room than its widgets' least lays them over each other. The parts of
    // a scroll view lie over each other by design.
    QStringList overlaps(const QWidget& parent) const
    {
        if (qobject_cast<const QAbstractScrollArea*>(&parent) || qobject_cast<const QStackedWidget*>(&parent)) {
            return {};
        }
        QList<const QWidget*> children;
        for (const QWidget* child : std::as_const(m_shown)) {
            if (child->parentWidget() == &parent) {
                children << child;
            }
        }
        QStringList faults;
        const QRect room = parent.rect();
        for (qsizetype i = 0; i < children.size(); ++i) {
            for (qsizetype j = i + 1; j < children.size(); ++j) {
                const QWidget& one = *children[i];
                const QWidget& two = *children[j];
                const QRect meeting = one.geometry() & two.geometry() & room;
                if (meeting.isEmpty() || !sideBySide(parent, one, two)) {
                    continue;
                }
                const QRect box = meeting.translated(parent.mapTo(&m_window, QPoint(0, 0)));
                faults << QStringLiteral("%1 and %2 overlap at (%3, %4, %5×%6)")
                              .arg(nameOf(one), nameOf(two))
                              .arg(box.x())
                              .arg(box.y())
                              .arg(box.width())
                              .arg(box.height());
            }
        }
        return faults;
    }

    // Whether `widget` is content of a scroll view: it moves under the view's viewport, which clips it.
    bool scrolled(const QWidget& widget) const
    {
        for (const QWidget* parent = widget.parentWidget(); parent && parent != &m_window; parent = parent->parentWidget()) {
            const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
            if (area && area->viewport() == parent) {
                return true;
            }
        }
        return false;
    }

    // The box of `widget` in the window's coordinates.
    QRect inWindow(const QWidget& widget) const { return QRect(widget.mapTo(&m_window, QPoint(0, 0)), widget.size()); }

    // What shows of `widget`: its box clipped by every ancestor's.
    QRect shownBox(const QWidget& widget) const
    {
        QRect box = inWindow(widget);
        for (const QWidget* parent = widget.parentWidget(); parent && parent != &m_window; parent = parent->parentWidget()) {
            box &= inWindow(*parent);
        }
        return box & m_window.rect();
    }

    // Where the `needs` points of text of a label lie, by its alignment; the text of a label that does not
    // wrap is as wide as it needs.
    QRect textBox(const QWidget& widget, int needs) const
    {
        QRect room = widget.rect();
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
        int wide = room.width();
        if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
            room = label->contentsRect();
            align = label->alignment();
            if (!label->wordWrap()) {
                wide = std::min(wide, label->sizeHint().width());
            }
        }
        const int high = std::min(needs, room.height());
        QRect text(room.topLeft(), QSize(wide, high));
        if (align & Qt::AlignRight) {
            text.moveRight(room.right());
        } else if (align & Qt::AlignHCenter) {
            text.moveLeft(room.left() + (room.width() - wide) / 2);
        }
        if (align & Qt::AlignBottom) {
            text.moveBottom(room.bottom());
        } else if (align & Qt::AlignVCenter) {
            text.moveTop(room.top() + (room.height() - high) / 2);
        }
        return text.translated(widget.mapTo(&m_window, QPoint(0, 0))) & shownBox(widget);
    }

    // Whether `upper` is drawn over `lower`: a child over its parent, and of two siblings' branches the one
    // raised later.
    static bool drawnOver(const QWidget& upper, const QWidget& lower)
    {
        if (upper.isAncestorOf(&lower)) {
            return false;
        }
        if (lower.isAncestorOf(&upper)) {
            return true;
        }
        const QWidget* high = &upper;
        while (!high->parentWidget()->isAncestorOf(&lower)) {
            high = high->parentWidget();
        }
        const QWidget* low = &lower;
        while (low->parentWidget() != high->parentWidget()) {
            low = low->parentWidget();
        }
        const QObjectList& siblings = high->parentWidget()->children();
        return siblings.indexOf(high) > siblings.indexOf(low);
    }

    // Whether `widget` paints anything of its own (not its children's) inside `box`, in the window's
    // coordinates: a scrim does, a layer that only holds other widgets does not.
    bool paintsIn(const QWidget& widget, const QRect& box)
    {
        auto found = m_ownPaint.find(&widget);
        if (found == m_ownPaint.end()) {
            QImage own(widget.size(), QImage::Format_ARGB32_Premultiplied);
            own.fill(Qt::transparent);
            const_cast<QWidget&>(widget).render(&own, QPoint(), QRegion(), QWidget::RenderFlags());
            found = m_ownPaint.insert(&widget, own);
        }
        const QRect inside = box.translated(-inWindow(widget).topLeft()) & found->rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (qAlpha(found->pixel(x, y)) > 0) {
                    return true;
                }
            }
        }
        return false;
    }

    // The shown widget drawn over all of `widget` and painting over it (a scrim, a sheet's layer), if
    // any: what lies under it is dimmed or hidden by design.
    const QWidget* coveredBy(const QWidget& widget)
    {
        const QRect box = shownBox(widget);
        for (const QWidget* other : std::as_const(m_shown)) {
            if (other != &widget && !other->isAncestorOf(&widget) && shownBox(*other).contains(box) &&
                drawnOver(*other, widget) && paintsIn(*other, box)) {
                return other;
            }
        }
        return nullptr;
    }

    // The first shown widget beside the text label `label` (neither its ancestor nor in it) that its text
    // runs into. Widgets over or under all of the text (a backdrop, a scrim) are not beside it, nor is
    // what lies under a layer the label stands on (a sheet over a page); a label under such a layer is
    // not told.
    const QWidget* overrun(const QWidget& label, int needs)
    {
        const QRect text = textBox(label, needs);
        if (text.isEmpty() || coveredBy(label)) {
            return nullptr;
        }
        for (const QWidget* other : std::as_const(m_shown)) {
            if (other == &label || other->isAncestorOf(&label) || label.isAncestorOf(other)) {
                continue;
            }
            const QRect box = shownBox(*other);
            if (!box.intersects(text) || box.contains(text)) {
                continue;
            }
            const QWidget* layer = coveredBy(*other);
            if (layer && layer != &label && layer->isAncestorOf(&label)) {
                continue;
            }
            if (!standsOnSurfaceOver(label, *other, box & text)) {
                return other;
            }
        }
        return nullptr;
    }

    // Whether the label stands on a surface of its own (a sheet's card, a popover) that is drawn over
    // `other` and paints where the two meet: what lies beneath that surface does not meet the text.
    bool standsOnSurfaceOver(const QWidget& label, const QWidget& other, const QRect& meeting)
    {
        for (const QWidget* surface = label.parentWidget(); surface && surface != &m_window && !surface->isAncestorOf(&other);
             surface = surface->parentWidget()) {
            if (drawnOver(*surface, other) && paintsIn(*surface, meeting)) {
                return true;
            }
        }
        return false;
    }

    // A sentence when `child` reaches past its parent, which cuts it there, or past the window's edge.
    // Content of a scroll view moves under the view's viewport by design.
    QString outside(const QWidget& child) const
    {
        const QWidget& parent = *child.parentWidget();
        if (scrolled(child) || QRect(QPoint(0, 0), parent.size()).contains(child.geometry())) {
            return {};
        }
        const QRect box = inWindow(child);
        const QString where = &parent == &m_window ? QStringLiteral("its window") : nameOf(parent);
        const QRect room = inWindow(parent);
        return QStringLiteral("%1 at (%2, %3, %4×%5) reaches outside %6 (%7, %8, %9×%10)")
            .arg(nameOf(child))
            .arg(box.x())
            .arg(box.y())
            .arg(box.width())
            .arg(box.height())
            .arg(where)
            .arg(room.x())
            .arg(room.y())
            .arg(room.width())
            .arg(room.height());
    }

    const QWidget& m_window;
    QList<const QWidget*> m_shown;
    QList<const QWidget*> m_empty;  // shown with no width or no height
    QHash<const QWidget*, QImage> m_ownPaint;
};

// `opened` drawn over `base` where it stands relative to `widget`, the picture grown to hold it.
QImage withOpened(const QImage& base, const QWidget& widget, const QList<QPair<QWidget*, QImage>>& opened)
{
    if (opened.isEmpty()) {
        return base;
    }
    const double scale = base.devicePixelRatio();
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    QRect bounds(QPoint(0, 0), widget.size());
    for (const auto& [window, image] : opened) {
        bounds |= window->geometry().translated(-origin);
    }
    QImage whole((QSizeF(bounds.size()) * scale).toSize(), base.format());
    whole.setDevicePixelRatio(scale);
    whole.fill(Qt::transparent);
    QPainter painter(&whole);
    painter.drawImage(-bounds.topLeft(), base);
    for (const auto& [window, image] : opened) {
        painter.drawImage(window->geometry().topLeft() - origin - bounds.topLeft(), image);
    }
    return whole;
}

QImage draw(QWidget& widget, double scale)
{
    QImage image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage drawWithOpened(QWidget& widget, double scale)
{
    QList<QPair<QWidget*, QImage>> opened;
    for (QWidget* window : openedWindows(*widget.window())) {
        opened.append({window, draw(*window, scale)});
    }
    return withOpened(draw(widget, scale), widget, opened);
}

} // namespace

namespace Gallery {

QStringList layoutFaults(const QWidget& window) { return LayoutCheck(window).faults(); }

void settleAndCheck(QWidget& widget, const QString& name) { settle(widget, name); }

QImage render(QWidget& widget, double scale)
{
    inItsWindow(widget);
    settle(widget, nameOf(widget));
    return drawWithOpened(widget, scale);
}

void save(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("SKELBRUNE_GALLERY_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    QImage backdrop(image.size(), QImage::Format_ARGB32_Premultiplied);
    backdrop.setDevicePixelRatio(image.devicePixelRatio());
    backdrop.fill(QColor(28, 28, 32));
    {
        QPainter painter(&backdrop);
        painter.drawImage(QPoint(0, 0), image);
    }
    const int scale = qRound(image.devicePixelRatio());
    backdrop.save(folder + '/' + name + '@' + QString::number(scale) + "x.png");
}

QImage renderBoth(QWidget& widget, const QString& name)
{
    inItsWindow(widget);
    settle(widget, name);
    const QImage one = drawWithOpened(widget, 1);
    save(one, name);
    save(drawWithOpened(widget, 2), name);
    return one;
}

QColor at(const QImage& image, QPointF point)
{
    const QPoint pixel = (point * image.devicePixelRatio()).toPoint();
    return image.pixelColor(pixel);
}

QImage render(QWidget& view, QSizeF size, const char* name)
{
    view.resize(size.toSize());
    inItsWindow(view);
    // The edge windows are translucent; the view's own surface is all that shows.
    view.setAttribute(Qt::WA_TranslucentBackground);
    settle(view, QLatin1String(name));
    // Over black, as over a dark desktop: the rounded corners stay dark.
    const QImage drawn = drawWithOpened(view, 1);
    QImage image(drawn.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.drawImage(0, 0, drawn);
    painter.end();
    const QString gallery = qEnvironmentVariable("SKELBRUNE_GALLERY_DIR");
    if (!gallery.isEmpty()) {
        QDir().mkpath(gallery);
        image.save(gallery + '/' + QLatin1String(name) + ".png");
    }
    return image;
}

int brightPixels(const QImage& image, const QRect& area)
{
    const QRect inside = area.intersected(image.rect());
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += bright(image, x, y) ? 1 : 0;
        }
    }
    return count;
}

QList<QPair<int, int>> brightRunsDown(const QImage& image, int x)
{
    QList<QPair<int, int>> runs;
    for (int y = 0; y < image.height(); ++y) {
        if (!bright(image, x, y)) {
            continue;
        }
        if (!runs.isEmpty() && runs.last().second == y - 1) {
            runs.last().second = y;
        } else {
            runs.append({y, y});
        }
    }
    return runs;
}

QRect brightBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (bright(image, x, y)) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

} // namespace Gallery
