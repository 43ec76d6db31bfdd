#include "support/Gallery.h"

#include "conversation/StripBox.h"
#include "ui/AgentStatusLine.h"
#include "ui/GlassSurface.h"
#include "ui/OverlayPalette.h"
#include "ui/PanelScrollArea.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"
#include "ui/WholeRows.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QCheckBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QCursor>
#include <QDir>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QMap>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPointer>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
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

// Widgets that declared the animation they show: only they may go on painting once settled.
QList<QPointer<const QWidget>>& animations()
{
    static QList<QPointer<const QWidget>> declared;
    return declared;
}

int g_settles = 0;

// What the widgets of some windows do while it watches: layout requests, resizes and paints, each
// counted with the widget it reached. Paints inside a declared animation are the animation's.
class Activity final : public QObject {
public:
    explicit Activity(const QList<QWidget*>& windows) : m_windows(windows) { qApp->installEventFilter(this); }
    ~Activity() override { qApp->removeEventFilter(this); }
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

    [[nodiscard]] bool quiet() const { return m_seen.isEmpty(); }
    void forget() { m_seen.clear(); }

    // One sentence naming each kind of event and the widgets it reached.
    [[nodiscard]] QString told() const
    {
        QStringList parts;
        for (auto kind = m_seen.cbegin(); kind != m_seen.cend(); ++kind) {
            QStringList widgets;
            for (auto widget = kind->cbegin(); widget != kind->cend(); ++widget) {
                widgets << QStringLiteral("%1 ×%2").arg(widget.key()).arg(widget.value());
            }
            parts << kind.key() + QStringLiteral(" (") + widgets.join(QStringLiteral(", ")) + ')';
        }
        return parts.join(QStringLiteral("; "));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (!widget || !m_windows.contains(widget->window())) {
            return false;
        }
        switch (event->type()) {
        case QEvent::LayoutRequest:
            note(QStringLiteral("layout requests"), *widget);
            break;
        case QEvent::Resize:
            note(QStringLiteral("resizes"), *widget);
            break;
        case QEvent::Paint:
            if (!animated(*widget, static_cast<const QPaintEvent*>(event)->rect())) {
                note(QStringLiteral("paints"), *widget);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void note(const QString& kind, const QWidget& widget);
    static bool animated(const QWidget& widget, const QRect& painted);

    QList<QWidget*> m_windows;
    QMap<QString, QMap<QString, int>> m_seen;
};

QList<QRect> geometries(const QList<QWidget*>& windows)
{
    QList<QRect> all;
    for (const QWidget* window : windows) {
        all << window->geometry();
        for (const QWidget* child : window->findChildren<QWidget*>()) {
            all << child->geometry();
        }
    }
    return all;
}

// One turn of what settling a window runs: the posted layout requests, the calls its widgets queued for
// themselves (a scroll view shows or hides its bar so once its range changed) and, once painted, the
// windows' repaints of what was marked for one. Nothing else runs: a case may hold a state that the next
// turn of the event loop ends (a read on its way).
void settlingTurn(const QList<QWidget*>& windows, bool painted)
{
    for (QWidget* window : windows) {
        if (QLayout* layout = window->layout()) {
            layout->activate();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget* window : windows) {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            QCoreApplication::sendPostedEvents(widget, QEvent::MetaCall);
        }
        if (painted) {
            // A repaint asked for goes through the window's posted update, then its posted paint request.
            QCoreApplication::sendPostedEvents(window, QEvent::UpdateLater);
            QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        }
    }
}

// Lays `windows` out until no widget moves any more, paints them whole through their backing stores, then
// runs turns until one passes with no layout request, resize or paint (a layout may take a pass more
// after a paint). Empty once settled; else what the last of many turns still did.
QString settleWindows(const QList<QWidget*>& windows)
{
    constexpr int rounds = 20;
    QList<QRect> before = geometries(windows);
    for (int round = 0; round < rounds; ++round) {
        settlingTurn(windows, false);
        const QList<QRect> now = geometries(windows);
        if (now == before) {
            break;
        }
        before = now;
    }
    for (QWidget* each : windows) {
        if (!each->testAttribute(Qt::WA_DontShowOnScreen)) {
            each->repaint();
        }
    }
    Activity activity(windows);
    for (int round = 0; round < rounds; ++round) {
        activity.forget();
        settlingTurn(windows, true);
        if (activity.quiet()) {
            return {};
        }
    }
    return activity.told();
}

// What `windows`, once settled, still do over the next few turns: nothing, in a window that settled.
QString stillBusy(const QList<QWidget*>& windows)
{
    constexpr int turns = 3;
    Activity activity(windows);
    for (int each = 0; each < turns; ++each) {
        settlingTurn(windows, true);
    }
    return activity.quiet() ? QString() : activity.told();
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

// Shows `window` as the user finds it, on its backing store, where it draws as on screen. A window kept
// off the screen on purpose is only laid out.
void showWindow(QWidget& window)
{
    if (window.testAttribute(Qt::WA_DontShowOnScreen)) {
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
}

QString nameOf(const QWidget& widget);

// Settles the window of `widget` and the windows it opened, checks that they then stay still, and runs
// the layout check on each.
void settle(QWidget& widget, const QString& name)
{
    ++g_settles;
    QWidget& window = *widget.window();
    showWindow(window);
    for (QWidget* opened : openedWindows(window)) {
        showWindow(*opened);
    }
    QList<QWidget*> windows{&window};
    windows << openedWindows(window);
    if (const QString busy = settleWindows(windows); !busy.isEmpty()) {
        ADD_FAILURE() << name.toStdString() << " never settles: after many turns it still goes on with " << busy.toStdString();
    } else if (const QString still = stillBusy(windows); !still.isEmpty()) {
        ADD_FAILURE() << name.toStdString() << " does not stay settled: over the next turns it goes on with "
                      << still.toStdString();
    }
    for (const QWidget* each : std::as_const(windows)) {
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

void Activity::note(const QString& kind, const QWidget& widget)
{
    QString where = nameOf(widget);
    if (const QWidget* parent = widget.parentWidget()) {
        where += QStringLiteral(" in ") + nameOf(*parent);
    }
    ++m_seen[kind][where];
}

// Whether `painted`, a region of `widget`, lies inside a widget that declared its animation.
bool Activity::animated(const QWidget& widget, const QRect& painted)
{
    const QWidget& window = *widget.window();
    const QRect box(widget.mapTo(&window, painted.topLeft()), painted.size());
    animations().removeAll(nullptr);
    for (const QPointer<const QWidget>& animation : std::as_const(animations())) {
        if (animation->window() == &window && QRect(animation->mapTo(&window, QPoint(0, 0)), animation->size()).contains(box)) {
            return true;
        }
    }
    return false;
}

QString textOf(const QWidget& widget)
{
    const auto* label = qobject_cast<const QLabel*>(&widget);
    QString text = label ? label->text() : widget.property("text").toString();
    if (const auto* line = qobject_cast<const AgentStatusLine*>(&widget)) {
        text = line->shown().label + ' ' + line->shown().details;
    }
    text.replace('\n', ' ');
    constexpr int shown = 60;
    return text.size() > shown ? text.left(shown) + "…" : text;
}

// The overlays' backdrop: what a clear window shows through, as in the gallery's pictures.
const QColor backdrop(28, 28, 32);

// The relative luminance of an opaque colour, and the contrast ratio of two, 1 to 21.
double luminance(const QColor& colour)
{
    const auto channel = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(double one, double two) { return (std::max(one, two) + 0.05) / (std::min(one, two) + 0.05); }

// How a text reads in a picture: its ground, the pixel most common behind it (the median by luminance),
// and its ink, the pixel that stands out most from that ground (the third most, so that a stray pixel
// of something else does not decide).
struct Reading {
    QColor ink;
    QColor ground;
    double ratio = 1;
};

std::optional<Reading> reading(const QImage& picture, const QRect& area)
{
    const double scale = picture.devicePixelRatio();
    const QRect pixels = QRect((QPointF(area.topLeft()) * scale).toPoint(), (QSizeF(area.size()) * scale).toSize()) & picture.rect();
    QList<QPair<double, QColor>> seen;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            seen.append({luminance(colour), colour});
        }
    }
    if (seen.size() < 9) {
        return std::nullopt;
    }
    std::nth_element(seen.begin(), seen.begin() + seen.size() / 2, seen.end(),
                     [](const auto& one, const auto& two) { return one.first < two.first; });
    Reading read;
    const auto [groundLuminance, ground] = seen[seen.size() / 2];
    read.ground = ground;
    std::sort(seen.begin(), seen.end(), [&](const auto& one, const auto& two) {
        return contrast(one.first, groundLuminance) > contrast(two.first, groundLuminance);
    });
    read.ink = seen[2].second;
    read.ratio = contrast(seen[2].first, groundLuminance);
    return read;
}


// The text a widget paints itself, as runs of text where they were drawn and in the font each was drawn
// in: a paint device that keeps every text item handed to it and draws nothing.
class TextRecorder final : public QPaintDevice {
public:
    explicit TextRecorder(const QSize& size) : m_size(size) {}
    struct Run {
        QString text;
        QRectF box;
        QString family;
        bool symbol = false;  // a symbol drawn from the symbols' font, not words
        // Where the run's strokes stand: an icon font's glyph sits in a box of blank far larger than its
        // strokes, which a backing drawn just behind them (a capsule) need not cover.
        QRectF ink;
    };
    QList<Run> runs;
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 72;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(TextRecorder& owner) : QPaintEngine(QPaintEngine::AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override
        {
            const bool symbol = item.font().family() == Symbols::iconFamily();
            if (!symbol && !item.text().contains(QRegularExpression(QStringLiteral("\\w")))) {
                return;
            }
            const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            const QRectF ink = QFontMetricsF(item.font()).tightBoundingRect(item.text()).translated(at);
            const QTransform& transform = painter()->transform();
            m_owner.runs.append({item.text(), transform.mapRect(box), item.font().family(), symbol, transform.mapRect(ink)});
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        TextRecorder& m_owner;
    };
    QSize m_size;
    mutable Engine m_engine{*this};
};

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
            if (const auto* bar = qobject_cast<const QScrollBar*>(child)) {
                if (bar->minimum() == bar->maximum() || scrollsOnlyBlank(*bar)) {
                    const QWidget* area = bar->parentWidget() ? bar->parentWidget()->parentWidget() : nullptr;
                    faults << QStringLiteral("%1 of %2 is shown with nothing to scroll")
                                  .arg(nameOf(*child), area ? nameOf(*area) : QStringLiteral("nothing"));
                }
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
            // Every scrolling middle of the kit's, and every view masked to whole rows, ends on a gap, not on a
            // line cut at its edge; and its mask hides only what the edge cut, never a line or a box below it.
            const auto* middle = qobject_cast<const PanelScrollArea*>(child);
            const auto* masked = qobject_cast<const QScrollArea*>(child);
            masked = masked && !masked->viewport()->mask().isEmpty() ? masked : nullptr;
            if ((middle && middle->endsOnWholeRows()) || masked) {
                const auto& area = *static_cast<const QAbstractScrollArea*>(child);
                if (const QStringList cut = Gallery::cutAtTheEdge(area); !cut.isEmpty()) {
                    faults << QStringLiteral("%1 ends on a cut %2").arg(nameOf(area), cut.join(QStringLiteral(", ")));
                }
            }
            if (masked) {
                for (const QString& blank : Gallery::blanksWhereMasked(*masked)) {
                    faults << nameOf(*masked) + QLatin1Char(' ') + blank;
                }
            }
            if (const auto* scrolled = qobject_cast<const QScrollArea*>(child); scrolled && ((middle && middle->endsOnWholeRows()) || masked)) {
                for (const QString& box : Gallery::boxesAtTheEdge(*scrolled)) {
                    faults << nameOf(*scrolled) + QStringLiteral(": ") + box;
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
        faults << unreadable();
        faults << foreignFaces();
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

    // Whether all that the scroll view of `bar` shows is in its viewport already: what it scrolls is
    // taller than the view, but the part out of sight paints nothing, so scrolling shows only blank.
    // Content that fills its own background paints everywhere and is not judged.
    static bool scrollsOnlyBlank(const QScrollBar& bar)
    {
        const QScrollArea* area = nullptr;
        for (const QWidget* parent = bar.parentWidget(); parent && !area; parent = parent->parentWidget()) {
            area = qobject_cast<const QScrollArea*>(parent);
        }
        const QWidget* content = area ? area->widget() : nullptr;
        if (!content || content->size().isEmpty() ||
            (&bar != area->verticalScrollBar() && &bar != area->horizontalScrollBar())) {
            return false;
        }
        QImage painted(content->size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        // What a mask hides now (the part of a line above a conversation's first whole one) shows once
        // scrolled, and a box cut at the view's edge (a card closed there, a message's bubble open) draws whole.
        QList<QPair<StripBox*, int>> cut;
        for (QWidget* widget : content->findChildren<QWidget*>()) {
            if (auto* box = dynamic_cast<StripBox*>(widget); box && box->frameClosedAt()) {
                cut.append({box, *box->frameClosedAt()});
                box->closeFrameAt(std::nullopt);
            }
        }
        WholeRows::renderWhole(*const_cast<QWidget*>(content), painted);
        for (const auto& [box, at] : std::as_const(cut)) {
            box->closeFrameAt(at);
        }
        // What the viewport shows of the content now, in the content's coordinates: the part its mask
        // leaves, where a mask ends it on whole rows.
        const QWidget* view = area->viewport();
        const QRect shown = view->mask().isEmpty() ? view->rect() : view->mask().boundingRect() & view->rect();
        const QRect inSight(content->mapFrom(view, shown.topLeft()), shown.size());
        for (int y = 0; y < painted.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
            for (int x = 0; x < painted.width(); ++x) {
                if (qAlpha(line[x]) > 0 && !inSight.contains(x, y)) {
                    return false;
                }
            }
        }
        return true;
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
        // A widget masked away (what stands beside a paragraph's lines, cut at a view's edge) shows nothing.
        if (!widget.mask().isEmpty()) {
            box = (widget.mask().translated(widget.mapTo(&m_window, QPoint(0, 0))) & box).boundingRect();
        }
        for (const QWidget* parent = widget.parentWidget(); parent && parent != &m_window; parent = parent->parentWidget()) {
            box &= inWindow(*parent);
            // A masked view (a card's body that shows only whole rows, a conversation that blanks the part of a
            // line above its first whole one) draws nothing of its children outside its mask.
            if (!parent->mask().isEmpty()) {
                box = (parent->mask().translated(parent->mapTo(&m_window, QPoint(0, 0))) & box).boundingRect();
            }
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

    // Whether a widget drawn over `widget` paints in `area`, a part of it: a card floating over a
    // transcript hides the text beneath.
    bool coveredAt(const QWidget& widget, const QRect& area)
    {
        for (const QWidget* other : std::as_const(m_shown)) {
            if (other != &widget && !other->isAncestorOf(&widget) && !widget.isAncestorOf(other) &&
                shownBox(*other).intersects(area) && drawnOver(*other, widget) && paintsIn(*other, shownBox(*other) & area)) {
                return true;
            }
        }
        return false;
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

    // The window as it shows, at twice its size, over the overlays' dark backdrop where it is clear.
    const QImage& picture()
    {
        if (m_picture.isNull()) {
            constexpr double scale = 2;
            m_picture = QImage((QSizeF(m_window.size()) * scale).toSize(), QImage::Format_RGB32);
            m_picture.setDevicePixelRatio(scale);
            m_picture.fill(backdrop);
            const_cast<QWidget&>(m_window).render(&m_picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
        return m_picture;
    }

    // Where the texts of a shown button, label or painted status line lie in the window: none for a
    // widget with no text, one for most, each part of a line that sets its parts in colours of their own.
    // Where `widget`'s texts lie in the window, each with its words (empty: the widget's own text).
    QList<QPair<QRect, QString>> textAreas(const QWidget& widget)
    {
        if (!widget.isEnabled()) {
            return {};  // nothing to act on while disabled; it is drawn faint on purpose
        }
        if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
            if (!label->text().contains(QRegularExpression(QStringLiteral("\\w")))) {
                return {};
            }
            return {{textBox(widget, *textNeeds(widget)), QString()}};
        }
        if (const auto* line = qobject_cast<const AgentStatusLine*>(&widget)) {
            // The light's word in its colour, then the details.
            const AgentStatusLine::Layout parts = line->layout();
            QList<QPair<QRect, QString>> areas;
            for (const QRectF& part : {parts.label, parts.details}) {
                if (!part.isEmpty()) {
                    areas.append({part.toAlignedRect().translated(widget.mapTo(&m_window, QPoint(0, 0))) & shownBox(widget), QString()});
                }
            }
            return areas;
        }
        const auto* button = qobject_cast<const QAbstractButton*>(&widget);
        if (!button && !widget.inherits("QAbstractScrollArea") && !widget.inherits("QLineEdit") && !widget.inherits("QComboBox")) {
            // Text the widget paints itself, each run where it was drawn.
            QList<QPair<QRect, QString>> areas;
            for (const TextRecorder::Run& run : painted(widget)) {
                if (!run.symbol) {
                    areas.append({run.box.toAlignedRect().translated(widget.mapTo(&m_window, QPoint(0, 0))) & shownBox(widget), run.text});
                }
            }
            return areas;
        }
        if (!button || !button->text().contains(QRegularExpression(QStringLiteral("\\w")))) {
            return {};
        }
        QString text = button->text();
        text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        const QFontMetrics metrics = button->fontMetrics();
        QRect room = button->rect();
        if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = text;
            room = button->style()->subElementRect(qobject_cast<const QCheckBox*>(button) ? QStyle::SE_CheckBoxContents
                                                                                         : QStyle::SE_RadioButtonContents,
                                                   &option, button);
        }
        QRect box(QPoint(0, 0), QSize(std::min(metrics.horizontalAdvance(text), room.width()), std::min(metrics.height(), room.height())));
        box.moveCenter(room.center());
        return {{box.translated(widget.mapTo(&m_window, QPoint(0, 0))) & shownBox(widget), QString()}};
    }

    // Whether `widget` carries the kit's metadata role (set faint on purpose, TextLabel::setMetadata), shows
    // an empty editor's placeholder, is a terminal's screen, or a chevron or other symbol drawn from its name
    // ("chevron.left"): the rule holds the line for everything else, whatever colour it is drawn in.
    bool exempt(const QWidget& widget) const
    {
        static const QRegularExpression symbolName(QStringLiteral("^[a-z]+(\\.[a-z0-9]+)+$"));
        if (const auto* button = qobject_cast<const QAbstractButton*>(&widget); button && symbolName.match(button->text()).hasMatch()) {
            return true;
        }
        if (TextLabel::isMetadata(widget) || showsPlaceholder(widget)) {
            return true;
        }
        for (const QWidget* holder = &widget; holder; holder = holder->isWindow() ? nullptr : holder->parentWidget()) {
            // A terminal screen is in the colours its program chose.
            if (holder->inherits("SkelbruneTerminalView")) {
                return true;
            }
        }
        return false;
    }

    // Whether `widget` shows a text editor's placeholder, the hint that stands in an empty field until the
    // user types: a placeholder by its role, as a line edit's is.
    static bool showsPlaceholder(const QWidget& widget)
    {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
        if (!area || area->viewport() != &widget) {
            return false;
        }
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(area)) {
            return plain->document()->isEmpty() && !plain->placeholderText().isEmpty();
        }
        if (const auto* rich = qobject_cast<const QTextEdit*>(area)) {
            return rich->document()->isEmpty() && !rich->placeholderText().isEmpty();
        }
        return false;
    }

    // Whether `widget` is drawn through a graphics effect at work: a hidden panel's blur, a fade on its
    // way. Every effect steps aside at rest, where its text is read.
    bool underEffect(const QWidget& widget) const
    {
        for (const QWidget* each = &widget; each && each != &m_window; each = each->parentWidget()) {
            if (each->graphicsEffect() && each->graphicsEffect()->isEnabled()) {
                return true;
            }
        }
        return false;
    }

    // One sentence for each button, link or sentence whose text reads at less than 4.5:1 against what lies
    // behind it in the window's picture. Text whose label carries the metadata role is exempt, as is what
    // a layer dims or hides.
    QStringList unreadable()
    {
        QStringList faults;
        for (const QWidget* child : std::as_const(m_shown)) {
            if (exempt(*child) || underEffect(*child)) {
                continue;
            }
            for (const auto& [area, words] : textAreas(*child)) {
                if (area.isEmpty() || coveredBy(*child) || !paintsIn(*child, area) ||
                    (!words.isEmpty() && coveredAt(*child, area))) {
                    continue;
                }
                const std::optional<Reading> read = reading(picture(), area);
                if (!read || read->ratio >= 4.5) {
                    continue;
                }
                faults << QStringLiteral("%1 \"%2\" reads at %3:1 (%4 on %5), under 4.5:1")
                              .arg(nameOf(*child), words.isEmpty() ? textOf(*child) : words)
                              .arg(read->ratio, 0, 'f', 1)
                              .arg(read->ink.name(), read->ground.name());
            }
        }
        faults << faintSymbols();
        return faults;
    }

    // Whether `control` says in words what it does: words it paints, or words of a widget inside it (a
    // row's title beside its chevron).
    bool titled(const QWidget& control)
    {
        QList<const QWidget*> parts{&control};
        for (const QWidget* inside : control.findChildren<QWidget*>()) {
            if (inside->isVisible()) {
                parts << inside;
            }
        }
        return std::any_of(parts.begin(), parts.end(), [&](const QWidget* part) {
            if (const auto* label = qobject_cast<const QLabel*>(part)) {
                return label->text().contains(QRegularExpression(QStringLiteral("\\w")));
            }
            const QList<TextRecorder::Run>& runs = painted(*part);
            return std::any_of(runs.begin(), runs.end(), [](const TextRecorder::Run& run) { return !run.symbol; });
        });
    }

    // One sentence for each control that is a symbol (a back chevron, a close cross) reading at less than
    // 3:1 against what lies around it: a symbol that decorates a line or a titled button is exempt, one that
    // is all the user sees to act on is not. A disabled control is drawn faint on purpose.
    QStringList faintSymbols()
    {
        QStringList faults;
        for (const QWidget* child : std::as_const(m_shown)) {
            const auto* control = qobject_cast<const QAbstractButton*>(child);
            if (!control || !control->isEnabled() || underEffect(*child) || coveredBy(*child)) {
                continue;
            }
            const QList<TextRecorder::Run>& runs = painted(*child);
            if (titled(*child)) {
                continue;  // its words, its own or of the labels in it, are what it says
            }
            for (const TextRecorder::Run& run : runs) {
                if (!run.symbol) {
                    continue;
                }
                // The symbol's strokes with as much again around them: the strokes against what they stand on.
                const QRectF glyph = run.ink.isEmpty() ? run.box : run.ink;
                const QRect area = glyph.adjusted(-glyph.width() / 2, -glyph.height() / 2, glyph.width() / 2, glyph.height() / 2)
                                       .toAlignedRect()
                                       .translated(child->mapTo(&m_window, QPoint(0, 0)))
                    & shownBox(*child);
                if (area.isEmpty() || coveredAt(*child, area)) {
                    continue;
                }
                const std::optional<Reading> read = reading(picture(), area);
                if (read && read->ratio < 3) {
                    faults << QStringLiteral("%1 \"%2\" is a control whose symbol reads at %3:1 (%4 on %5), under 3:1")
                                  .arg(nameOf(*child), textOf(*child))
                                  .arg(read->ratio, 0, 'f', 1)
                                  .arg(read->ink.name(), read->ground.name());
                }
            }
        }
        return faults;
    }

    // The runs of text `widget` paints itself, its children's aside, read once.
    const QList<TextRecorder::Run>& painted(const QWidget& widget)
    {
        auto found = m_runs.find(&widget);
        if (found == m_runs.end()) {
            TextRecorder recorder(widget.size());
            const_cast<QWidget&>(widget).render(&recorder, QPoint(), QRegion(), QWidget::RenderFlags());
            found = m_runs.insert(&widget, recorder.runs);
        }
        return *found;
    }

    // One sentence for each widget that draws text in a face the kit does not use: a widget nobody gave a
    // font draws in the desktop's, where the app's own text never is.
    QStringList foreignFaces()
    {
        static const QStringList faces{QLatin1String(Theme::faces.system), QLatin1String(Theme::faces.monospaced),
                                       QLatin1String(Theme::faces.serif), Symbols::iconFamily()};
        QStringList faults;
        for (const QWidget* child : std::as_const(m_shown)) {
            for (const TextRecorder::Run& run : painted(*child)) {
                if (!faces.contains(run.family)) {
                    faults << QStringLiteral("%1 draws \"%2\" in %3, a face the kit does not use")
                                  .arg(nameOf(*child), run.text.left(60), run.family);
                    break;
                }
            }
        }
        return faults;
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
    QHash<const QWidget*, QList<TextRecorder::Run>> m_runs;
    QImage m_picture;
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

namespace {

// What `area` shows of its viewport, in the viewport's coordinates: within its mask, where it has one.
QRect shownOf(const QAbstractScrollArea& area)
{
    const QWidget* view = area.viewport();
    return view->mask().isEmpty() ? view->rect() : view->mask().boundingRect() & view->rect();
}

// The widgets laid over `area`'s view, not scrolled with it (a heading over its top), in the view's coordinates.
QList<QRect> laidOver(const QAbstractScrollArea& area)
{
    QList<QRect> over;
    const QWidget* view = area.viewport();
    for (const QObject* object : area.children()) {
        const auto* widget = qobject_cast<const QWidget*>(object);
        if (!widget || widget == view || qobject_cast<const QScrollBar*>(widget) || widget->isWindow() || !widget->isVisible()) {
            continue;
        }
        if (const QRect box = QRect(view->mapFrom(&area, widget->pos()), widget->size()) & view->rect(); !box.isEmpty()) {
            over << box;
        }
    }
    return over;
}

// The lines of `widget` in `view`'s coordinates, where it is a paragraph that shows them; else none.
std::optional<QList<QPair<int, int>>> paragraphLines(const QWidget& widget, const QWidget& view)
{
    if (!WholeRows::isParagraph(widget) || WholeRows::keptWhole(widget, view.height())) {
        return std::nullopt;
    }
    std::optional<QList<QPair<int, int>>> lines = WholeRows::linesOf(widget, view);
    return lines && !lines->isEmpty() ? lines : std::nullopt;
}

QList<const QWidget*> shownChildren(const QWidget& widget)
{
    QList<const QWidget*> children;
    for (const QObject* object : widget.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (child && !child->isWindow() && child->isVisible() && !child->size().isEmpty()) {
            children << child;
        }
    }
    return children;
}

// Whether `widget` is masked to nothing: what stands beside a paragraph's lines, cut at a view's edge.
bool maskedAway(const QWidget& widget)
{
    return !widget.mask().isEmpty() && (widget.mask() & widget.rect()).isEmpty();
}

// The widgets and lines under `widget` that an edge cuts: what `shown` holds only in part.
void cutIn(const QWidget& widget, const QWidget& view, const QRegion& shown, QStringList& cut)
{
    const auto name = [](const QWidget& each) {
        const auto* label = qobject_cast<const QLabel*>(&each);
        return QString::fromLatin1(each.metaObject()->className()) + (label ? QLatin1Char(' ') + label->text() : QString());
    };
    if (maskedAway(widget)) {
        return;
    }
    // A widget masked to part of it (what a box cut at the edge holds, kept to the rows in view) shows
    // only that part, and its widgets only theirs.
    const QPoint at = widget.mapTo(&view, QPoint(0, 0));
    QRegion seen = shown;
    if (const QRegion mask = widget.mask(); !mask.isEmpty()) {
        seen &= mask.translated(at);
    }
    const auto cutShort = [&](const QRect& part) {
        const QRegion inSight = seen & part;
        return !inSight.isEmpty() && inSight != QRegion(part);
    };
    if (const std::optional<QList<QPair<int, int>>> lines = paragraphLines(widget, view)) {
        for (const auto& [top, bottom] : *lines) {
            // Across what the view holds of it: a line runs as wide as its widget, which may scroll sideways.
            const int left = std::max(at.x(), 0);
            const int right = std::min(at.x() + widget.width(), view.width());
            // A line reaching past its widget (a text view's last, by its rounding) shows only inside it.
            const QRect line = QRect(left, top, right - left, bottom - top) & QRect(at, widget.size());
            if (!line.isEmpty() && cutShort(line)) {
                cut << name(widget) + QStringLiteral(" (a line at %1)").arg(top);
                return;
            }
        }
        return;
    }
    const QList<const QWidget*> children = shownChildren(widget);
    if (children.isEmpty() || WholeRows::keptWhole(widget, view.height())) {
        if (cutShort(QRect(at, widget.size()))) {
            cut << name(widget);
        }
        return;
    }
    for (const QWidget* child : children) {
        cutIn(*child, view, seen, cut);
    }
}

// A row an edge of a view may hide whole, top and bottom in the view's coordinates, and the padding the boxes
// it stands in keep beyond it where the view's top or foot cuts them: it shows only with that padding.
struct Row {
    int top = 0;
    int bottom = 0;
    int above = 0;
    int below = 0;
};

// What an edge of a view of whole rows may hide whole: a line of a paragraph; a widget holding none, or kept
// whole; a small box, or a row of widgets side by side, that holds no paragraph. Anything else is what it
// holds; in a row side by side that holds a paragraph, what stands beside it is no row (it goes where an edge
// cuts it, and hides no line). `padding` is what the boxes around `widget` keep at a cut (Row).
void rowsToKeep(const QWidget& widget, const QWidget& view, int viewHeight, QList<Row>& rows, Row padding = {})
{
    const int top = widget.mapTo(&view, QPoint()).y();
    if (WholeRows::closesAtCutMarked(widget) && !WholeRows::keptWhole(widget, viewHeight)) {
        const WholeRows::Closing closing = WholeRows::closingOf(widget);
        if (closing.part.top() + top < 0) {
            padding.above += closing.above;
        }
        if (closing.part.top() + closing.part.height() + top > viewHeight) {
            padding.below += closing.below;
        }
    }
    if (const std::optional<QList<QPair<int, int>>> lines = paragraphLines(widget, view)) {
        for (const auto& [lineTop, lineBottom] : *lines) {
            rows.append({lineTop, lineBottom, padding.above, padding.below});
        }
        return;
    }
    const QList<const QWidget*> children = shownChildren(widget);
    bool whole = children.isEmpty() || WholeRows::keptWhole(widget, viewHeight);
    const QList<QWidget*> inside = widget.findChildren<QWidget*>();
    const bool paragraph = std::any_of(inside.begin(), inside.end(), [&](const QWidget* each) {
        return each->isVisible() && WholeRows::isParagraph(*each);
    });
    // A box that closes at a cut is its rows: its padding is no row to hide.
    const auto closing = [viewHeight](const QWidget& each) {
        return each.isVisible() && WholeRows::closesAtCutMarked(each) && !WholeRows::keptWhole(each, viewHeight) && !shownChildren(each).isEmpty();
    };
    const bool holdsBox = closing(widget) || std::any_of(inside.begin(), inside.end(), [&](const QWidget* each) { return closing(*each); });
    if (!whole && !paragraph && !holdsBox) {
        const auto* box = qobject_cast<const QBoxLayout*>(widget.layout());
        const bool sideBySide = box && (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft);
        int across = std::numeric_limits<int>::min();
        int below = std::numeric_limits<int>::max();
        for (const QWidget* child : children) {
            across = std::max(across, child->geometry().top());
            below = std::min(below, child->geometry().bottom());
        }
        whole = widget.height() <= viewHeight / 5
            || (children.size() >= 2 && widget.height() <= viewHeight / 2 && (sideBySide || across <= below));
    }
    if (whole) {
        rows.append({top, top + widget.height(), padding.above, padding.below});
        return;
    }
    const auto* box = qobject_cast<const QBoxLayout*>(widget.layout());
    int across = std::numeric_limits<int>::min();
    int below = std::numeric_limits<int>::max();
    for (const QWidget* child : children) {
        across = std::max(across, child->geometry().top());
        below = std::min(below, child->geometry().bottom());
    }
    const bool row = paragraph && children.size() >= 2
        && ((box && (box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft))
            || across <= below);
    // The columns the row's paragraphs stand in: what stands clear of them stands beside the text.
    QList<QPair<int, int>> columns;
    for (const QWidget* each : inside) {
        if (row && each->isVisible() && WholeRows::isParagraph(*each)) {
            const int left = each->mapTo(&widget, QPoint()).x();
            columns.append({left, left + each->width()});
        }
    }
    for (const QWidget* child : children) {
        const QList<QWidget*> held = child->findChildren<QWidget*>();
        const bool text = WholeRows::isParagraph(*child) || std::any_of(held.begin(), held.end(), [](const QWidget* each) {
                              return each->isVisible() && WholeRows::isParagraph(*each);
                          });
        const bool beside = std::none_of(columns.begin(), columns.end(), [&](const QPair<int, int>& column) {
            return child->x() < column.second && column.first < child->x() + child->width();
        });
        if (columns.isEmpty() || text || !beside) {
            rowsToKeep(*child, view, viewHeight, rows, padding);
        }
    }
}

} // namespace

QStringList cutAtTheEdge(const QAbstractScrollArea& area)
{
    const auto* scrolled = qobject_cast<const QScrollArea*>(&area);
    QStringList cut;
    if (scrolled && scrolled->widget() && scrolled->widget()->isVisible()) {
        const QWidget& view = *area.viewport();
        cutIn(*scrolled->widget(), view, view.mask().isEmpty() ? QRegion(view.rect()) : view.mask() & view.rect(), cut);
    }
    return cut;
}

QStringList blanksWhereMasked(const QScrollArea& area)
{
    const QWidget& view = *area.viewport();
    if (view.mask().isEmpty() || !area.widget() || !area.widget()->isVisible()) {
        return {};
    }
    const QRect shown = shownOf(area);
    QList<Row> rows;
    rowsToKeep(*area.widget(), view, view.height(), rows);
    // Below what is laid over its top, the view begins.
    int edge = 0;
    for (const QRect& over : laidOver(area)) {
        if (over.top() <= 0) {
            edge = std::max(edge, over.bottom() + 1);
        }
    }
    QStringList blanks;
    int cleared = edge;
    for (bool moved = true; moved;) {
        moved = false;
        for (const Row& row : std::as_const(rows)) {
            if (row.top < cleared && cleared < row.bottom) {
                cleared = row.bottom;
                moved = true;
            }
        }
    }
    // A row shows with the padding of the box cut above it, half of it at least.
    int kept = view.height();
    for (const Row& row : std::as_const(rows)) {
        if (row.top >= cleared && row.top - (row.above + 1) / 2 >= edge) {
            kept = std::min(kept, row.top);
        }
    }
    if (shown.top() > kept) {
        blanks << QStringLiteral("is blank for %1 points at its top, where the edge cut %2 and the mask hid whole what lies below")
                      .arg(shown.top() - edge)
                      .arg(cleared - edge);
    }
    cleared = view.height();
    for (bool moved = true; moved;) {
        moved = false;
        for (const Row& row : std::as_const(rows)) {
            if (row.top < cleared && cleared < row.bottom) {
                cleared = row.top;
                moved = true;
            }
        }
    }
    kept = edge;
    for (const Row& row : std::as_const(rows)) {
        if (row.bottom <= cleared && row.bottom + (row.below + 1) / 2 <= view.height()) {
            kept = std::max(kept, row.bottom);
        }
    }
    if (shown.bottom() + 1 < kept) {
        blanks << QStringLiteral("is blank for %1 points at its foot, where the edge cut %2 and the mask hid whole what lies above")
                      .arg(view.height() - shown.bottom() - 1)
                      .arg(view.height() - cleared);
    }
    // Whatever the rule that hid it, a paragraph's line the edge never reached stands hidden in a blank
    // taller than a line the edge cut and the spacing after it, and the padding of the boxes it stands in
    // that the edge cuts (a line shows only with it).
    for (const QWidget* paragraph : area.widget()->findChildren<QWidget*>()) {
        if (!paragraph->isVisible() || paragraph->isWindow() || maskedAway(*paragraph)) {
            continue;
        }
        bool whole = false;
        int spacing = 0;
        Row padding;
        for (const QWidget* up = paragraph; up; up = up == area.widget() ? nullptr : up->parentWidget()) {
            whole = whole || WholeRows::keptWhole(*up, view.height());
            if (const QWidget* parent = up->parentWidget(); up != area.widget() && parent && parent->layout()) {
                spacing = std::max(spacing, parent->layout()->spacing());
            }
            if (WholeRows::closesAtCutMarked(*up)) {
                const WholeRows::Closing closing = WholeRows::closingOf(*up);
                const QRect part = closing.part.translated(up->mapTo(&view, QPoint(0, 0)));
                padding.above += part.top() < edge ? closing.above : 0;
                padding.below += part.bottom() >= view.height() ? closing.below : 0;
            }
        }
        const std::optional<QList<QPair<int, int>>> lines = whole ? std::nullopt : paragraphLines(*paragraph, view);
        if (!lines || lines->size() < 2) {
            continue;
        }
        int line = 0;
        for (const auto& [top, bottom] : *lines) {
            line = std::max(line, bottom - top);
        }
        const auto hiddenIn = [&](int from, int to) {
            return std::count_if(lines->begin(), lines->end(), [&](const QPair<int, int>& each) {
                return each.first >= from && each.second <= to;
            });
        };
        const QString name = nameOf(*paragraph);
        if (const qsizetype hidden = hiddenIn(edge, shown.top()); hidden > 0 && shown.top() - edge > line + spacing + padding.above) {
            blanks << QStringLiteral("is blank for %1 points at its top, hiding %2 whole lines of %3 below the line the edge cut")
                          .arg(shown.top() - edge)
                          .arg(hidden)
                          .arg(name);
        }
        const int foot = shown.bottom() + 1;
        if (const qsizetype hidden = hiddenIn(foot, view.height()); hidden > 0 && view.height() - foot > line + spacing + padding.below) {
            blanks << QStringLiteral("is blank for %1 points at its foot, hiding %2 whole lines of %3 above the line the edge cut")
                          .arg(view.height() - foot)
                          .arg(hidden)
                          .arg(name);
        }
    }
    return blanks;
}

namespace {

// What of `widget`'s own paint, not its children's, lies on row `y` of its own coordinates.
bool paintsOnRow(const QWidget& widget, int y)
{
    if (y < 0 || y >= widget.height()) {
        return false;
    }
    QImage own(widget.size(), QImage::Format_ARGB32_Premultiplied);
    own.fill(Qt::transparent);
    const_cast<QWidget&>(widget).render(&own, QPoint(), QRegion(), QWidget::RenderFlags());
    const auto* line = reinterpret_cast<const QRgb*>(own.constScanLine(y));
    return std::any_of(line, line + own.width(), [](QRgb pixel) { return qAlpha(pixel) > 0; });
}

// What of `part` of `view`, in its coordinates, shows of `widget` within `shown`, the part of the view in
// sight, and the masks of `widget` and its parents up to `content`.
QRect inSight(const QWidget& widget, const QRect& part, const QWidget& content, const QWidget& view, const QRegion& shown)
{
    QRegion seen = shown & part;
    for (const QWidget* up = &widget; up && !seen.isEmpty(); up = up == &content ? nullptr : up->parentWidget()) {
        if (!up->mask().isEmpty()) {
            seen &= up->mask().translated(up->mapTo(&view, QPoint(0, 0)));
        }
    }
    return seen.boundingRect();
}

// The band of `view` that the rows under `widget` show, lines of paragraphs and widgets holding none, each
// as far as it is in sight.
QRect rowsInSight(const QWidget& widget, const QWidget& content, const QWidget& view, const QRegion& shown)
{
    QRect band;
    QList<const QWidget*> rows{&widget};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QWidget& each = *rows[i];
        const QPoint at = each.mapTo(&view, QPoint(0, 0));
        if (const std::optional<QList<QPair<int, int>>> lines = paragraphLines(each, view)) {
            for (const auto& [top, bottom] : *lines) {
                band |= inSight(each, QRect(at.x(), top, each.width(), bottom - top), content, view, shown);
            }
            continue;
        }
        const QList<const QWidget*> children = shownChildren(each);
        if (children.isEmpty() && &each != &widget) {
            band |= inSight(each, QRect(at, each.size()), content, view, shown);
        }
        rows << children;
    }
    return band;
}

} // namespace

QStringList boxesAtTheEdge(const QScrollArea& area)
{
    const QWidget& view = *area.viewport();
    const QWidget* content = area.widget();
    if (!content || !content->isVisible()) {
        return {};
    }
    const QRegion shown = view.mask().isEmpty() ? QRegion(view.rect()) : view.mask() & view.rect();
    // Below what is laid over its top, the view begins.
    int topEdge = 0;
    for (const QRect& over : laidOver(area)) {
        if (over.top() <= 0) {
            topEdge = std::max(topEdge, over.bottom() + 1);
        }
    }
    QList<const QWidget*> widgets{content};
    for (const QWidget* each : content->findChildren<QWidget*>()) {
        widgets << each;
    }
    QStringList faults;
    for (const QWidget* box : std::as_const(widgets)) {
        if (!box->isVisible() || box->isWindow() || maskedAway(*box) || shownChildren(*box).isEmpty()) {
            continue;
        }
        const QPoint at = box->mapTo(&view, QPoint(0, 0));
        const bool closes = WholeRows::closesAtCutMarked(*box);
        // What of the box its widget holds: a plate reaching past its widget is cut there by no edge of the view.
        const QRect part = (closes ? WholeRows::closingOf(*box).part.translated(at) : QRect(at, box->size())) & QRect(at, box->size());
        // Within its own mask and its parents' (what a box cut at the edge holds is kept to its rows).
        const QRect seen = inSight(*box, part, *content, view, shown);
        if (seen.isEmpty() || seen == part) {
            continue;
        }
        const bool footCut = seen.bottom() < part.bottom();
        const bool topCut = seen.top() > part.top();
        if (!closes) {
            // A box the edge cuts that paints its own fill on the last row in sight is cut square.
            if ((footCut && paintsOnRow(*box, seen.bottom() - at.y())) || (topCut && paintsOnRow(*box, seen.top() - at.y()))) {
                faults << QStringLiteral("%1 is cut square at its %2").arg(nameOf(*box), footCut ? QStringLiteral("foot") : QStringLiteral("top"));
            }
            continue;
        }
        // A box that closes at the cut keeps its padding between its closed edge and the rows it shows, or
        // half of it at least where it closes at the view's edge.
        const QRect closed = WholeRows::shownPart(*box).translated(at) & part;
        const QRect rows = rowsInSight(*box, *content, view, shown) & part;
        if (closed.isEmpty() || rows.isEmpty()) {
            continue;
        }
        const WholeRows::Closing closing = WholeRows::closingOf(*box);
        const auto short_ = [](int gap, int padding, bool atEdge) { return gap < (atEdge ? (padding + 1) / 2 : padding); };
        if (footCut && closed.bottom() < part.bottom()
            && short_(closed.bottom() - rows.bottom(), closing.below, closed.bottom() >= view.height() - 1)) {
            faults << QStringLiteral("%1 closes %2 points below the rows it shows, its padding %3")
                          .arg(nameOf(*box))
                          .arg(closed.bottom() - rows.bottom())
                          .arg(closing.below);
        }
        if (topCut && closed.top() > part.top() && short_(rows.top() - closed.top(), closing.above, closed.top() <= topEdge)) {
            faults << QStringLiteral("%1 closes %2 points above the rows it shows, its padding %3")
                          .arg(nameOf(*box))
                          .arg(rows.top() - closed.top())
                          .arg(closing.above);
        }
    }
    return faults;
}

namespace {

// Whether `widget` stacks its widgets in a column: its layout's, or placed by hand one below another (a
// long list's, a box around a title and its text).
bool stacks(const QWidget& widget, const QList<const QWidget*>& children)
{
    if (const auto* column = qobject_cast<const QBoxLayout*>(widget.layout())) {
        return column->direction() == QBoxLayout::TopToBottom || column->direction() == QBoxLayout::BottomToTop;
    }
    if (widget.layout() || children.isEmpty()) {
        return false;
    }
    QList<QPair<int, int>> spans;
    for (const QWidget* child : children) {
        spans.append({child->y(), child->y() + child->height()});
    }
    std::sort(spans.begin(), spans.end());
    for (qsizetype i = 1; i < spans.size(); ++i) {
        if (spans[i].first < spans[i - 1].second) {
            return false;
        }
    }
    return true;
}

// The rows `widget` stacks, top to bottom in `view`'s coordinates: the widgets its column places, a
// column inside it giving its own rows, a paragraph its lines.
void stackedRows(const QWidget& widget, const QWidget& view, QList<QPair<int, int>>& rows)
{
    if (const std::optional<QList<QPair<int, int>>> lines = paragraphLines(widget, view)) {
        rows << *lines;
        return;
    }
    QList<const QWidget*> children;
    for (const QObject* object : widget.children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (child && !child->isWindow() && child->isVisibleTo(&widget) && !child->size().isEmpty()) {
            children << child;
        }
    }
    if (!stacks(widget, children)) {
        const int top = widget.mapTo(&view, QPoint()).y();
        rows.append({top, top + widget.height()});
        return;
    }
    for (const QWidget* child : std::as_const(children)) {
        stackedRows(*child, view, rows);
    }
}

int tallestBlank(const QWidget& view, const QRect& shown, QList<QPair<int, int>> rows)
{
    std::sort(rows.begin(), rows.end());
    // Across the whole view: what its mask hides is blank on screen.
    int tallest = 0;
    int reached = 0;
    for (const auto& [top, bottom] : std::as_const(rows)) {
        if (top >= shown.top() && bottom <= shown.bottom() + 1) {
            tallest = std::max(tallest, top - reached);
            reached = std::max(reached, bottom);
        }
    }
    return std::max(tallest, view.height() - reached);
}

} // namespace

int tallestBlankIn(const QAbstractScrollArea& area)
{
    QList<QPair<int, int>> rows;
    if (const auto* scrolled = qobject_cast<const QScrollArea*>(&area); scrolled && scrolled->widget()) {
        stackedRows(*scrolled->widget(), *area.viewport(), rows);
    }
    // What stands over the view shows as one of its rows, over the part its mask hides.
    QRect shown = shownOf(area);
    for (const QRect& box : laidOver(area)) {
        rows.append({box.top(), box.bottom() + 1});
        shown.setTop(std::min(shown.top(), box.top()));
    }
    return tallestBlank(*area.viewport(), shown, rows);
}

int tallestBlankIn(const QWidget& view, const QWidget& content)
{
    QList<QPair<int, int>> rows;
    stackedRows(content, view, rows);
    const QRect shown = view.mask().isEmpty() ? view.rect() : view.mask().boundingRect() & view.rect();
    return tallestBlank(view, shown, rows);
}

void showsAnimation(const QWidget& widget) { animations() << &widget; }

QStringList paintedTexts(QWidget& widget)
{
    TextRecorder recorder(widget.size());
    widget.render(&recorder, QPoint(), QRegion(), QWidget::RenderFlags());
    QStringList texts;
    for (const TextRecorder::Run& run : std::as_const(recorder.runs)) {
        if (!run.symbol) {
            texts << run.text;
        }
    }
    return texts;
}

int settles() { return g_settles; }

void settleAndCheck(QWidget& widget, const QString& name) { settle(widget, name); }

QString restless(QWidget& window)
{
    const QList<QWidget*> windows{&window};
    const QString busy = settleWindows(windows);
    return busy.isEmpty() ? stillBusy(windows) : busy;
}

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
    QImage whole(image.size(), QImage::Format_ARGB32_Premultiplied);
    whole.setDevicePixelRatio(image.devicePixelRatio());
    whole.fill(backdrop);
    {
        QPainter painter(&whole);
        painter.drawImage(QPoint(0, 0), image);
    }
    const int scale = qRound(image.devicePixelRatio());
    whole.save(folder + '/' + name + '@' + QString::number(scale) + "x.png");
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
