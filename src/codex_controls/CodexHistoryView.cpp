#include "codex_controls/CodexHistoryView.h"

#include "codex_controls/CodexControlsKit.h"
#include "codex_controls/CodexControlsTheme.h"
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexHistoryItem.h"
#include "codex_state/CodexHistoryState.h"
#include "ui/OverlayStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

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
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(int(look.spacing));
    column->addLayout(m_rows);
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
        CodexControlsKit::clear(*m_rows);
        m_shown.clear();
    }
    m_built = true;
    for (qsizetype index = m_shown.size(); index < entries.size(); ++index) {
        auto* item = new CodexHistoryItem(CodexHistoryItem::itemOf(entries.at(index)));
        m_rows->addWidget(item);
        // Shown at once, not on the layout's queued show, so the rows and the state never disagree.
        item->show();
    }
    m_shown = entries;
    const bool more = m_state.historyCursor().has_value();
    m_end->setVisible(!more);
    m_older->setVisible(more);
}
