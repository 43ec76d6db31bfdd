#include "ui/ScrolledStack.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Most of a long text is never looked at: only its start is laid out (as the entries show it).
constexpr qsizetype estimatedText = 64 * 1024;
// The widths layouts ask about (with and without the scroll bar, a resize); more is a resize in progress.
constexpr qsizetype keptWidths = 16;

void keepHeight(QHash<int, int>& heights, int width, int height)
{
    if (heights.size() >= keptWidths) {
        heights.clear();
    }
    heights.insert(width, height);
}

} // namespace

ScrolledStack::Change ScrolledStack::Entry::change(const Entry&) const { return Change::widget; }

void ScrolledStack::Entry::update(QWidget&) const {}

bool ScrolledStack::Entry::isOpen(const QWidget&) const { return false; }

void ScrolledStack::Entry::open(QWidget&) const {}

bool ScrolledStack::Entry::resizesItself() const { return false; }

ScrolledStack::ScrolledStack(int spacing, Follow follow, QWidget* parent)
    : QWidget(parent), m_spacing(spacing), m_follow(follow)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ScrolledStack::wrappedLines(const QString& text, double perLine)
{
    int lines = 0;
    qsizetype run = 0;
    const qsizetype end = std::min(text.size(), estimatedText);
    for (qsizetype i = 0; i <= end; ++i) {
        if (i == end || text.at(i) == QLatin1Char('\n')) {
            lines += std::max(1, int(std::ceil(double(run) / perLine)));
            run = 0;
        } else {
            ++run;
        }
    }
    return lines;
}

void ScrolledStack::setEntries(std::vector<Keyed> entries)
{
    QHash<QString, size_t> before;
    before.reserve(qsizetype(m_slots.size()));
    for (size_t i = 0; i < m_slots.size(); ++i) {
        before.insert(m_slots[i].key, i);
    }
    std::vector<Slot> now;
    now.reserve(entries.size());
    for (Keyed& keyed : entries) {
        const auto found = before.constFind(keyed.key);
        if (found == before.constEnd()) {
            now.push_back(Slot{std::move(keyed.key), std::move(keyed.entry), nullptr, false, {}, {}});
            continue;
        }
        Slot& kept = m_slots[*found];
        switch (keyed.entry->change(*kept.entry)) {
        case Change::none:
            break;
        case Change::content:
            if (kept.widget) {
                keyed.entry->update(*kept.widget);
            }
            kept.measured.clear();
            kept.estimated.clear();
            break;
        case Change::widget:
            release(kept);
            kept.open = false;
            kept.measured.clear();
            kept.estimated.clear();
            break;
        }
        kept.entry = std::move(keyed.entry);
        before.erase(found);
        now.push_back(std::move(kept));
    }
    for (const size_t gone : std::as_const(before)) {
        release(m_slots[gone]);
    }
    m_slots = std::move(now);
    updateGeometry();
    fill();
}

void ScrolledStack::setTrailer(QWidget* trailer)
{
    if (trailer == m_trailer) {
        return;
    }
    m_trailer = trailer;
    if (trailer) {
        trailer->setParent(this);
    }
    updateGeometry();
    fill();
}

void ScrolledStack::setTrailerGap(std::optional<int> gap)
{
    if (gap == m_trailerGap) {
        return;
    }
    m_trailerGap = gap;
    updateGeometry();
    fill();
}

QList<QWidget*> ScrolledStack::built() const
{
    QList<QWidget*> result;
    for (const Slot& slot : m_slots) {
        if (slot.widget) {
            result.append(slot.widget);
        }
    }
    if (m_trailer) {
        result.append(m_trailer);
    }
    return result;
}

int ScrolledStack::heightOf(const Slot& slot, int width) const
{
    if (const auto found = slot.measured.constFind(width); found != slot.measured.constEnd()) {
        return *found;
    }
    if (!slot.widget) {
        return estimateOf(slot, width);
    }
    // A layout probes other widths too (its natural width, the width it is about to give): only the width
    // the stack stands at is worth laying an entry out for; a probe takes the height there, which a little
    // narrower or wider mostly stays.
    if (width != this->width()) {
        const auto here = slot.measured.constFind(this->width());
        return here != slot.measured.constEnd() ? *here : estimateOf(slot, width);
    }
    QWidget& widget = *slot.widget;
    const int height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
    keepHeight(slot.measured, width, height);
    ++m_measurements;
    return height;
}

int ScrolledStack::estimateOf(const Slot& slot, int width) const
{
    if (const auto found = slot.estimated.constFind(width); found != slot.estimated.constEnd()) {
        return *found;
    }
    const int height = slot.entry->estimate(width);
    keepHeight(slot.estimated, width, height);
    return height;
}

int ScrolledStack::trailerHeight() const { return m_trailer ? m_trailer->sizeHint().height() : 0; }

int ScrolledStack::heightForWidth(int width) const
{
    if (width <= 0) {
        width = this->width();  // a layout's probe for its minimum: the entries as they stand
    }
    int height = 0;
    int count = 0;
    for (const Slot& slot : m_slots) {
        height += heightOf(slot, width);
        ++count;
    }
    if (m_trailer) {
        height += trailerHeight();
        if (count > 0 && m_trailerGap) {
            height += *m_trailerGap - m_spacing;
        }
        ++count;
    }
    return height + std::max(0, count - 1) * m_spacing;
}

QSize ScrolledStack::sizeHint() const { return {0, heightForWidth(width())}; }

void ScrolledStack::build(Slot& slot)
{
    slot.widget = slot.entry->build(this);
    if (slot.open) {
        slot.entry->open(*slot.widget);
    }
    if (slot.entry->resizesItself()) {
        slot.widget->installEventFilter(this);
    }
    slot.widget->hide();
}

void ScrolledStack::orderFocus()
{
    // A popup's widgets (a picker's list) stand in a window of their own.
    const auto stop = [this](const QWidget& widget) {
        return (widget.focusPolicy() & Qt::TabFocus) != 0 && widget.window() == window();
    };
    QWidget* previous = nullptr;
    for (QWidget* before = previousInFocusChain(); before && before != this; before = before->previousInFocusChain()) {
        if (!isAncestorOf(before) && stop(*before)) {
            previous = before;
            break;
        }
    }
    for (const Slot& slot : m_slots) {
        if (!slot.widget) {
            continue;
        }
        QList<QWidget*> stops = slot.widget->findChildren<QWidget*>();
        stops.prepend(slot.widget);
        for (QWidget* next : std::as_const(stops)) {
            if (stop(*next)) {
                if (previous) {
                    QWidget::setTabOrder(previous, next);
                }
                previous = next;
            }
        }
    }
}

void ScrolledStack::release(Slot& slot)
{
    if (!slot.widget) {
        return;
    }
    slot.open = slot.entry->isOpen(*slot.widget);
    slot.widget->hide();
    slot.widget->deleteLater();
    slot.widget = nullptr;
}

std::optional<QRect> ScrolledStack::viewed() const
{
    if (!m_port) {
        return std::nullopt;
    }
    // Nothing past the window shows: a scroll view not yet given its size (a card's list as its window
    // first shows) can still stand as tall as all it holds.
    const QRect port(mapFrom(m_port, QPoint(0, 0)), m_port->size());
    const QWidget* shown = window();
    const QRect inWindow = port & QRect(mapFrom(shown, QPoint(0, 0)), shown->size());
    return inWindow.isEmpty() ? QRect(port.topLeft(), QSize(port.width(), 0)) : inWindow;
}

// Builds what is in or near the view, lets go of what is far from it, and places the built entries.
void ScrolledStack::fill()
{
    if (m_filling) {
        return;
    }
    const QScopedValueRollback guard(m_filling, true);
    // Before it is first shown too: a list that goes into a scroll view must not build everything meanwhile.
    followScrollView();
    const std::optional<QRect> view = viewed();
    bool built = false;
    if (!view) {
        for (Slot& slot : m_slots) {
            if (!slot.widget) {
                build(slot);
                built = true;
            }
        }
    }
    const int width = this->width();
    if (!isVisible() || width <= 0) {
        if (built) {
            orderFocus();
        }
        return;
    }
    const auto tops = [&] {
        std::vector<int> result;
        result.reserve(m_slots.size() + 1);
        int y = 0;
        for (const Slot& slot : m_slots) {
            result.push_back(y);
            y += heightOf(slot, width) + m_spacing;
        }
        if (!m_slots.empty() && m_trailerGap) {
            y += *m_trailerGap - m_spacing;
        }
        result.push_back(y);  // where the trailer goes
        return result;
    };
    std::vector<int> at = tops();
    const int oldTotal = heightForWidth(width);
    // Following the end, a view at the bottom goes with it; otherwise the entry at the top of the view
    // stays put.
    const bool atBottom = m_follow == Follow::end
        && (!view || (m_bar ? m_bar->value() >= m_bar->maximum() : view->bottom() >= height() - 1));
    size_t anchor = m_slots.size();
    if (view && !atBottom) {
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (at[i + 1] > view->top()) {
                anchor = i;
                break;
            }
        }
    }
    const int anchorTop = anchor < m_slots.size() ? at[anchor] : 0;

    if (view) {
        const auto band = [&](int reach) {
            const int total = at.back() + trailerHeight();
            const int top = atBottom ? total - view->height() : view->top();
            return std::pair(top - reach * view->height(), top + (reach + 1) * view->height());
        };
        for (bool grew = true; grew;) {
            grew = false;
            const auto [top, bottom] = band(1);
            for (size_t i = 0; i < m_slots.size(); ++i) {
                if (!m_slots[i].widget && at[i + 1] > top && at[i] < bottom) {
                    build(m_slots[i]);
                    grew = true;
                    built = true;
                }
            }
            at = tops();
        }
        const auto [top, bottom] = band(2);
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].widget && (at[i + 1] <= top || at[i] >= bottom)) {
                release(m_slots[i]);
            }
        }
    }
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (QWidget* widget = m_slots[i].widget) {
            widget->setGeometry(0, at[i], width, heightOf(m_slots[i], width));
            widget->show();
        }
    }
    if (m_trailer) {
        m_trailer->setGeometry(0, at.back(), width, trailerHeight());
        m_trailer->show();
    }
    if (built) {
        orderFocus();
        // What its scroll view shows of the content changed under it: a view that ends on whole rows
        // works its edges out again.
        if (m_port) {
            for (QWidget* up = this; up && up != m_port; up = up->parentWidget()) {
                if (up->parentWidget() == m_port) {
                    QCoreApplication::postEvent(up, new QEvent(QEvent::LayoutRequest));
                }
            }
        }
    }
    const int total = heightForWidth(width);
    if (total != m_reported) {
        m_reported = total;
        updateGeometry();
    }
    const int shift = anchor < m_slots.size() ? at[anchor] - anchorTop : 0;
    if (shift != 0 && m_bar) {
        if (total != oldTotal) {
            m_pendingShift += shift;  // once the scroll view knows the new height
        } else {
            m_bar->setValue(m_bar->value() + shift);
        }
    }
}

void ScrolledStack::followScrollView()
{
    QAbstractScrollArea* found = nullptr;
    for (QWidget* up = parentWidget(); up && !found; up = up->parentWidget()) {
        found = qobject_cast<QAbstractScrollArea*>(up);
    }
    if (found ? found->viewport() == m_port : !m_port) {
        return;
    }
    if (m_port) {
        m_port->removeEventFilter(this);
    }
    if (m_bar) {
        m_bar->disconnect(this);
    }
    m_port = found ? found->viewport() : nullptr;
    m_bar = found ? found->verticalScrollBar() : nullptr;
    if (!found) {
        return;
    }
    connect(m_bar, &QScrollBar::valueChanged, this, [this] { fill(); });
    connect(m_bar, &QScrollBar::rangeChanged, this, [this] {
        // Held at the bottom by the scroll view, it stays there.
        if (const int shift = std::exchange(m_pendingShift, 0); shift != 0 && m_bar->value() < m_bar->maximum()) {
            m_bar->setValue(m_bar->value() + shift);
        }
    });
    m_port->installEventFilter(this);
}

bool ScrolledStack::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_port && event->type() == QEvent::Resize) {
        fill();
    } else if (watched != m_port && event->type() == QEvent::LayoutRequest) {
        // An entry that sizes itself lays itself out anew: its height is measured again, and the entries
        // placed once its layout has settled. Its own layout need not tell the stack.
        for (Slot& slot : m_slots) {
            if (slot.widget == watched) {
                slot.measured.clear();
            }
        }
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    return QWidget::eventFilter(watched, event);
}

bool ScrolledStack::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // An entry asked for another height: one the user opened or closed.
        for (Slot& slot : m_slots) {
            if (slot.widget) {
                if (const bool open = slot.entry->isOpen(*slot.widget); open != slot.open) {
                    slot.open = open;
                    slot.measured.clear();
                }
            }
        }
        fill();
    }
    return QWidget::event(event);
}

void ScrolledStack::resizeEvent(QResizeEvent*) { fill(); }

void ScrolledStack::showEvent(QShowEvent*)
{
    followScrollView();
    fill();
}
