#include "conversation/TranscriptStack.h"

#include "conversation/ActivityEntry.h"
#include "conversation/ConversationContentTheme.h"
#include "conversation/ToolLine.h"
#include "conversation/TranscriptMessageRow.h"
#include "ui/OverlayStyle.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFontMetricsF>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Most of a long message is never looked at: only its start is laid out (as the row shows it).
constexpr qsizetype estimatedText = 64 * 1024;
// The widths layouts ask about (with and without the scroll bar, a resize); more is a resize in progress.
constexpr qsizetype keptWidths = 16;

// Lines `text` wraps to at `perLine` characters a line.
int wrappedLines(const QString& text, double perLine)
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

void keep(QHash<int, int>& heights, int width, int height)
{
    if (heights.size() >= keptWidths) {
        heights.clear();
    }
    heights.insert(width, height);
}

} // namespace

TranscriptStack::TranscriptStack(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TranscriptStack::Kind TranscriptStack::kindOf(const AgentTranscriptMessage& message)
{
    if (message.role == QLatin1String("tool") || message.role == QLatin1String("tool-running")) {
        return Kind::tool;
    }
    return message.role == QLatin1String("activity") ? Kind::activity : Kind::row;
}

void TranscriptStack::setItems(const QList<Item>& items)
{
    QHash<QString, qsizetype> before;
    before.reserve(qsizetype(m_entries.size()));
    for (qsizetype i = 0; i < qsizetype(m_entries.size()); ++i) {
        before.insert(m_entries[size_t(i)].key, i);
    }
    std::vector<Entry> now;
    now.reserve(size_t(items.size()));
    for (const Item& item : items) {
        const Kind kind = kindOf(item.message);
        const auto found = before.constFind(item.key);
        if (found != before.constEnd() && m_entries[size_t(*found)].kind == kind) {
            Entry& kept = m_entries[size_t(*found)];
            if (kind == Kind::row && !TranscriptMessageRow::same(kept.message, item.message)) {
                release(kept);
                kept.measured.clear();
                kept.estimated.clear();
            } else if (kind != Kind::row && !(kept.message == item.message)) {
                if (auto* tool = qobject_cast<ToolLine*>(kept.widget)) {
                    tool->setMessage(item.message);
                } else if (auto* activity = qobject_cast<ActivityEntry*>(kept.widget)) {
                    activity->setMessage(item.message);
                }
                kept.measured.clear();
                kept.estimated.clear();
            }
            kept.message = item.message;
            now.push_back(std::move(kept));
            before.remove(item.key);
            continue;
        }
        now.push_back(Entry{item.key, kind, item.message, nullptr, false, {}, {}});
    }
    for (const qsizetype gone : std::as_const(before)) {
        release(m_entries[size_t(gone)]);
    }
    m_entries = std::move(now);
    updateGeometry();
    fill();
}

void TranscriptStack::setTrailer(QWidget* trailer)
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

QList<QWidget*> TranscriptStack::built() const
{
    QList<QWidget*> result;
    for (const Entry& entry : m_entries) {
        if (entry.widget) {
            result.append(entry.widget);
        }
    }
    if (m_trailer) {
        result.append(m_trailer);
    }
    return result;
}

int TranscriptStack::heightOf(const Entry& entry, int width) const
{
    if (const auto found = entry.measured.constFind(width); found != entry.measured.constEnd()) {
        return *found;
    }
    if (!entry.widget) {
        return estimateOf(entry, width);
    }
    QWidget& widget = *entry.widget;
    const int height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
    keep(entry.measured, width, height);
    ++m_measurements;
    return height;
}

int TranscriptStack::estimateOf(const Entry& entry, int width) const
{
    if (const auto found = entry.estimated.constFind(width); found != entry.estimated.constEnd()) {
        return *found;
    }
    const QFontMetricsF metadata(OverlayStyle::metadata());
    int height = 0;
    switch (entry.kind) {
    case Kind::tool:
        height = int(std::ceil(metadata.lineSpacing() * std::min(2, wrappedLines(entry.message.text, 1e9))))
            + 2 * ConversationContentTheme::area.toolInsetV;
        break;
    case Kind::activity:
        height = int(std::ceil(metadata.lineSpacing())) + 2 * ConversationContentTheme::area.activityInsetV;
        break;
    case Kind::row: {
        const bool user = entry.message.role == QLatin1String("user");
        const QFontMetricsF body(OverlayStyle::body());
        const int inset = user
            ? ConversationContentTheme::message.userLeading + 2 * ConversationContentTheme::message.userTextInsetH
            : ConversationContentTheme::message.replyTrailing + 2 * ConversationContentTheme::message.replyTextInsetH;
        const double perLine = std::max(1.0, std::floor((width - inset) / body.averageCharWidth()));
        const int lines = wrappedLines(entry.message.text, perLine);
        height = int(std::ceil(lines * (body.lineSpacing() + ConversationContentTheme::message.lineSpacing)))
            + (user ? 2 * ConversationContentTheme::message.userTextInsetV
                    : 2 * ConversationContentTheme::message.replyInsetV);
        if (entry.message.timestamp) {
            height += ConversationContentTheme::message.columnSpacing
                + int(std::ceil(QFontMetricsF(OverlayStyle::micro()).height()));
        }
        break;
    }
    }
    keep(entry.estimated, width, height);
    return height;
}

int TranscriptStack::trailerHeight() const { return m_trailer ? m_trailer->sizeHint().height() : 0; }

int TranscriptStack::heightForWidth(int width) const
{
    if (width <= 0) {
        width = this->width();  // a layout's probe for its minimum: the entries as they stand
    }
    int height = 0;
    int count = 0;
    for (const Entry& entry : m_entries) {
        height += heightOf(entry, width);
        ++count;
    }
    if (m_trailer) {
        height += trailerHeight();
        ++count;
    }
    return height + std::max(0, count - 1) * ConversationContentTheme::area.spacing;
}

QSize TranscriptStack::sizeHint() const { return {0, heightForWidth(width())}; }

void TranscriptStack::build(Entry& entry)
{
    switch (entry.kind) {
    case Kind::row:
        entry.widget = new TranscriptMessageRow(entry.message, this);
        break;
    case Kind::tool:
        entry.widget = new ToolLine(entry.message, this);
        break;
    case Kind::activity: {
        auto* activity = new ActivityEntry(entry.message, this);
        activity->setExpanded(entry.expanded);
        entry.widget = activity;
        break;
    }
    }
    entry.widget->hide();
}

void TranscriptStack::release(Entry& entry)
{
    if (!entry.widget) {
        return;
    }
    if (const auto* activity = qobject_cast<ActivityEntry*>(entry.widget)) {
        entry.expanded = activity->isExpanded();
    }
    entry.widget->hide();
    entry.widget->deleteLater();
    entry.widget = nullptr;
}

std::optional<QRect> TranscriptStack::viewed() const
{
    if (!m_port) {
        return std::nullopt;
    }
    return QRect(mapFrom(m_port, QPoint(0, 0)), m_port->size());
}

// Builds what is in or near the view, lets go of what is far from it, and places the built entries.
void TranscriptStack::fill()
{
    if (m_filling) {
        return;
    }
    const QScopedValueRollback guard(m_filling, true);
    // Before it is first shown too: a list that goes into a scroll view must not build everything meanwhile.
    followScrollView();
    const std::optional<QRect> view = viewed();
    if (!view) {
        for (Entry& entry : m_entries) {
            if (!entry.widget) {
                build(entry);
            }
        }
    }
    const int width = this->width();
    if (!isVisible() || width <= 0) {
        return;
    }
    const auto tops = [&] {
        std::vector<int> result;
        result.reserve(m_entries.size() + 1);
        int y = 0;
        for (const Entry& entry : m_entries) {
            result.push_back(y);
            y += heightOf(entry, width) + ConversationContentTheme::area.spacing;
        }
        result.push_back(y);  // where the trailer goes
        return result;
    };
    std::vector<int> at = tops();
    const int oldTotal = heightForWidth(width);
    // At the bottom the view follows the end; scrolled up, the entry at the top of the view stays put.
    const bool atBottom = !view || (m_bar ? m_bar->value() >= m_bar->maximum() : view->bottom() >= height() - 1);
    size_t anchor = m_entries.size();
    if (view && !atBottom) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (at[i + 1] > view->top()) {
                anchor = i;
                break;
            }
        }
    }
    const int anchorTop = anchor < m_entries.size() ? at[anchor] : 0;

    if (view) {
        const auto band = [&](int reach) {
            const int total = at.back() + trailerHeight();
            const int top = atBottom ? total - view->height() : view->top();
            return std::pair(top - reach * view->height(), top + (reach + 1) * view->height());
        };
        for (bool grew = true; grew;) {
            grew = false;
            const auto [top, bottom] = band(1);
            for (size_t i = 0; i < m_entries.size(); ++i) {
                if (!m_entries[i].widget && at[i + 1] > top && at[i] < bottom) {
                    build(m_entries[i]);
                    grew = true;
                }
            }
            at = tops();
        }
        const auto [top, bottom] = band(2);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].widget && (at[i + 1] <= top || at[i] >= bottom)) {
                release(m_entries[i]);
            }
        }
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (QWidget* widget = m_entries[i].widget) {
            widget->setGeometry(0, at[i], width, heightOf(m_entries[i], width));
            widget->show();
        }
    }
    if (m_trailer) {
        m_trailer->setGeometry(0, at.back(), width, trailerHeight());
        m_trailer->show();
    }
    const int total = heightForWidth(width);
    if (total != m_reported) {
        m_reported = total;
        updateGeometry();
    }
    const int shift = anchor < m_entries.size() ? at[anchor] - anchorTop : 0;
    if (shift != 0 && m_bar) {
        if (total != oldTotal) {
            m_pendingShift += shift;  // once the scroll view knows the new height
        } else {
            m_bar->setValue(m_bar->value() + shift);
        }
    }
}

void TranscriptStack::followScrollView()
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

bool TranscriptStack::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_port && event->type() == QEvent::Resize) {
        fill();
    }
    return QWidget::eventFilter(watched, event);
}

bool TranscriptStack::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // An entry asked for another height: an activity entry opened or closed.
        for (Entry& entry : m_entries) {
            const auto* activity = qobject_cast<ActivityEntry*>(entry.widget);
            if (activity && activity->isExpanded() != entry.expanded) {
                entry.expanded = activity->isExpanded();
                entry.measured.clear();
            }
        }
        fill();
    }
    return QWidget::event(event);
}

void TranscriptStack::resizeEvent(QResizeEvent*) { fill(); }

void TranscriptStack::showEvent(QShowEvent*)
{
    followScrollView();
    fill();
}
