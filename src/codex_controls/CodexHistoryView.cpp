/*
 * Shows saved history as a stack of items built on demand, with a Refresh button above and either
 * an older-history button or an end note below. sync() compares the state's entries with m_shown
 * to tell a longer list from a new one, and place() wraps each entry in a HistoryEntry with a key
 * for the ScrolledStack. The buttons only drive the state; what they change appears at the next
 * sync(), which is called from outside after the constructor's own call.
 */
#include "codex_controls/CodexHistoryView.h"

#include "codex_controls/CodexControlsKit.h"
#include "codex_controls/CodexControlsTheme.h"
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexHistoryItem.h"
#include "codex_state/CodexHistoryState.h"
#include "ui/OverlayStyle.h"
#include "ui/ScrolledStack.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// One history entry in the stack: its item's view, built when it comes near the view.
class HistoryEntry final : public ScrolledStack::Entry {
public:
    explicit HistoryEntry(QJsonObject item) : m_item(std::move(item)) {}

    QWidget* build(QWidget* parent) const override { return new CodexHistoryItem(m_item, parent); }
    int estimate(int width) const override { return CodexHistoryItem::estimate(m_item, width); }
    // A key stands for one item: the same place on the same first page.
    ScrolledStack::Change change(const Entry&) const override { return ScrolledStack::Change::none; }
    bool isOpen(const QWidget& widget) const override
    {
        // The cast holds because build() makes nothing but CodexHistoryItem. A card has no toggle
        // and so never counts as open.
        const QAbstractButton* toggle = static_cast<const CodexHistoryItem&>(widget).toggle();
        return toggle && toggle->isChecked();
    }
    void open(QWidget& widget) const override
    {
        // The counterpart of isOpen(): checking the toggle also shows the body through the item's
        // own connection. A card is left as it is.
        if (QAbstractButton* toggle = static_cast<CodexHistoryItem&>(widget).toggle()) {
            toggle->setChecked(true);
        }
    }

private:
    QJsonObject m_item;
};

} // namespace

CodexHistoryView::CodexHistoryView(CodexHistoryState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    const auto& look = Theme::codexControls;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(look.spacing));
    auto* header = new QHBoxLayout;
    header->addWidget(CodexControlsKit::label(QStringLiteral("Newest first · messages, tool output and file changes"),
                                              OverlayStyle::body(), look.text));
    header->addStretch(1);
    header->addWidget(new CodexDailyButton(QStringLiteral("Refresh"), [this] { m_state.refresh(); }));
    column->addLayout(header);
    m_items = new ScrolledStack(int(look.spacing), ScrolledStack::Follow::view);
    column->addWidget(m_items);
    m_end = CodexControlsKit::label(QStringLiteral("End of saved history."), OverlayStyle::caption(), look.secondary);
    column->addWidget(m_end);
    m_older = new CodexDailyButton(QStringLiteral("Load older history"),
                                   [this] { m_state.perform(&CodexHistoryState::moreHistory); });
    auto* olderRow = new QHBoxLayout;
    olderRow->addWidget(m_older);
    olderRow->addStretch(1);
    column->addLayout(olderRow);
    sync();
}

void CodexHistoryView::sync()
{
    const QList<QJsonObject>& entries = m_state.entries();
    // An older page only adds below: the items shown keep their expanded state.
    const bool appended = m_built && entries.size() >= m_shown.size() && entries.mid(0, m_shown.size()) == m_shown;
    if (!appended) {
        // The list no longer begins with everything shown, or this is the first call: a new page
        // number gives each row a new key, so no old expanded state passes to a different item.
        ++m_page;
    }
    m_built = true;
    // An unchanged list ends here, and the stack is not touched.
    if (!appended || entries.size() != m_shown.size()) {
        place(entries);
    }
    // A cursor means there is an older page to ask for. The button and the end note take turns, so
    // exactly one is set visible.
    const bool more = m_state.historyCursor().has_value();
    m_end->setVisible(!more);
    m_older->setVisible(more);
}

void CodexHistoryView::place(const QList<QJsonObject>& entries)
{
    // Rows are identified by their place on the first page they came with.
    std::vector<ScrolledStack::Keyed> items;
    items.reserve(size_t(entries.size()));
    for (qsizetype index = 0; index < entries.size(); ++index) {
        // The first list gets keys "1/0", "1/1" and so on. If 50 entries grow to 70, the first 50
        // keep their keys and the new ones run from "1/50" to "1/69"; a replaced list starts at
        // "2/0".
        items.push_back({QString::number(m_page) + QLatin1Char('/') + QString::number(index),
                         std::make_unique<HistoryEntry>(CodexHistoryItem::itemOf(entries.at(index)))});
    }
    m_items->setEntries(std::move(items));
    // No items, no row: the column puts no gap where there is nothing.
    m_items->setVisible(!entries.isEmpty());
    // Kept for the next sync(), which needs the full entries, not just their number, to recognise
    // an appended page.
    m_shown = entries;
}
