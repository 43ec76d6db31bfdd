/*
 * Turns the conversation's messages into entries for a ScrolledStack. setItems wraps each message
 * in an entry that can guess its height without a widget, build the widget, and say how it differs
 * from an earlier entry. The kind, worked out once from the role, decides which widget is built
 * and whether a changed message is handed to the old widget or needs a new one.
 */
#include "conversation/TranscriptStack.h"

#include "conversation/ActivityEntry.h"
#include "conversation/ConversationContentTheme.h"
#include "conversation/ToolLine.h"
#include "conversation/TranscriptMessageRow.h"
#include "ui/OverlayStyle.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

enum class EntryKind { row, tool, activity };

// A role that is neither a tool's nor "activity", known or not, becomes a message row.
EntryKind entryKind(const AgentTranscriptMessage& message)
{
    if (message.role == QLatin1String("tool") || message.role == QLatin1String("tool-running")) {
        return EntryKind::tool;
    }
    return message.role == QLatin1String("activity") ? EntryKind::activity : EntryKind::row;
}

// One kept message: a message row, a tool line or an activity entry.
class TranscriptEntry final : public ScrolledStack::Entry {
public:
    // The kind is read from the member, as the parameter has been moved from by then; m_message
    // must therefore stay declared before m_kind.
    explicit TranscriptEntry(AgentTranscriptMessage message) : m_message(std::move(message)), m_kind(entryKind(m_message)) {}

    QWidget* build(QWidget* parent) const override
    {
        switch (m_kind) {
        case EntryKind::row:
            return new TranscriptMessageRow(m_message, parent);
        case EntryKind::tool:
            return new ToolLine(m_message, parent);
        case EntryKind::activity:
            return new ActivityEntry(m_message, parent);
        }
        return nullptr;
    }

    // Works from font metrics alone, so that no widget is needed; the result is a guess, not the
    // laid-out height.
    int estimate(int width) const override
    {
        const QFontMetricsF metadata(OverlayStyle::metadata());
        switch (m_kind) {
        // With room for 1e9 characters on a line, wrapping adds nothing in practice, and the count
        // stops at the two lines a tool line shows.
        case EntryKind::tool:
            return int(std::ceil(metadata.lineSpacing() * std::min(2, ScrolledStack::wrappedLines(m_message.text, 1e9))))
                + 2 * ConversationContentTheme::area.toolInsetV;
        case EntryKind::activity:
            return int(std::ceil(metadata.lineSpacing())) + 2 * ConversationContentTheme::area.activityInsetV;
        case EntryKind::row:
            break;
        }
        const auto& look = ConversationContentTheme::message;
        const bool user = m_message.role == QLatin1String("user");
        const QFontMetricsF body(OverlayStyle::body());
        const int inset = user ? look.userLeading + 2 * look.userTextInsetH : look.replyTrailing + 2 * look.replyTextInsetH;
        // With a width of 400, insets of 40 and an average character of 7.5, this is 360 / 7.5 =
        // 48 characters. The floor of 1 covers a width smaller than the insets.
        const double perLine = std::max(1.0, std::floor((width - inset) / body.averageCharWidth()));
        const int lines = ScrolledStack::wrappedLines(m_message.text, perLine);
        int height = int(std::ceil(lines * (body.lineSpacing() + look.lineSpacing)))
            + (user ? 2 * look.userTextInsetV : 2 * look.replyInsetV);
        if (m_message.timestamp) {
            height += look.columnSpacing + int(std::ceil(QFontMetricsF(OverlayStyle::micro()).height()));
        }
        return height;
    }

    ScrolledStack::Change change(const Entry& before) const override
    {
        // The cast is unchecked: it relies on the stack holding the entries that setItems makes.
        const auto& was = static_cast<const TranscriptEntry&>(before);
        // "tool-running" and "tool" are one kind, so a tool that finishes keeps its widget and
        // takes the new message.
        if (was.m_kind != m_kind) {
            return ScrolledStack::Change::widget;
        }
        // A message row has no way to take a new message, so a difference means a new widget.
        if (m_kind == EntryKind::row) {
            return TranscriptMessageRow::same(was.m_message, m_message) ? ScrolledStack::Change::none
                                                                        : ScrolledStack::Change::widget;
        }
        return was.m_message == m_message ? ScrolledStack::Change::none : ScrolledStack::Change::content;
    }

    // Message rows match neither cast and stay as they are; change() does not report new content
    // for them.
    void update(QWidget& widget) const override
    {
        if (auto* tool = qobject_cast<ToolLine*>(&widget)) {
            tool->setMessage(m_message);
        } else if (auto* activity = qobject_cast<ActivityEntry*>(&widget)) {
            activity->setMessage(m_message);
        }
    }

    // Activity entries are the ones that expand; other widgets always count as closed, and open()
    // leaves them alone.
    bool isOpen(const QWidget& widget) const override
    {
        const auto* activity = qobject_cast<const ActivityEntry*>(&widget);
        return activity && activity->isExpanded();
    }

    void open(QWidget& widget) const override
    {
        if (auto* activity = qobject_cast<ActivityEntry*>(&widget)) {
            activity->setExpanded(true);
        }
    }

private:
    AgentTranscriptMessage m_message;
    EntryKind m_kind;
};

} // namespace

TranscriptStack::TranscriptStack(QWidget* parent)
    : ScrolledStack(ConversationContentTheme::area.spacing, Follow::end, parent)
{
}

void TranscriptStack::setItems(const QList<Item>& items)
{
    std::vector<Keyed> entries;
    entries.reserve(size_t(items.size()));
    for (const Item& item : items) {
        entries.push_back({item.key, std::make_unique<TranscriptEntry>(item.message)});
    }
    setEntries(std::move(entries));
}
