/*
 * Shows the state's background commands as a list of rows, or a sentence in its place when there
 * are none. sync() compares the state's list with the copy last shown and, on a difference, gives
 * the stack new entries; their closures call row() when a widget is wanted. The buttons only call
 * into the state, and their effect appears here with a later sync().
 */
#include "codex_controls/CodexTasksView.h"

#include "codex_controls/CodexControlsKit.h"
#include "codex_controls/CodexControlsTheme.h"
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexDailyGroup.h"
#include "codex_state/CodexTasksState.h"
#include "platform/OutsideText.h"
#include "ui/OverlayStyle.h"
#include "ui/ScrolledStack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The fallback stands in for a missing value or one of another type; an empty string is still a
// string and is returned as it is.
QString textOr(const QJsonValue& value, const QString& fallback)
{
    return value.isString() ? value.toString() : fallback;
}

} // namespace

// The state is kept by reference and used by the button closures, so it must outlive the view. The
// closing sync() sets the visibility of m_empty and m_rows, so both must exist by then.
CodexTasksView::CodexTasksView(CodexTasksState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    const auto& look = Theme::codexControls;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(look.spacing));
    column->addWidget(CodexControlsKit::block(
        QStringLiteral("Background commands can continue after a response ends. Stop them individually here."),
        OverlayStyle::caption(), look.text));
    auto* refreshRow = new QHBoxLayout;
    refreshRow->addWidget(new CodexDailyButton(QStringLiteral("Refresh"), [this] { m_state.refresh(); }));
    refreshRow->addStretch(1);
    column->addLayout(refreshRow);
    m_empty = CodexControlsKit::label(QStringLiteral("No background commands reported for this conversation."),
                                      OverlayStyle::body(), look.text);
    column->addWidget(m_empty);
    m_rows = new ScrolledStack(int(look.spacing), ScrolledStack::Follow::view);
    column->addWidget(m_rows);
    sync();
}

void CodexTasksView::sync()
{
    // m_built lets the first call through even when the list is empty and so equal to the default
    // m_shown; otherwise the empty list would never be hidden.
    if (m_built && m_shown == m_state.backgroundTasks()) {
        return;
    }
    m_built = true;
    m_shown = m_state.backgroundTasks();
    std::vector<ScrolledStack::Keyed> rows;
    rows.reserve(size_t(m_shown.size()));
    for (int index = 0; index < m_shown.size(); ++index) {
        const QJsonObject task = m_shown.at(index);
        const QString command = textOr(task.value(QLatin1String("command")), QStringLiteral("Background command"));
        // Rows are keyed by position, and the closure holds its own copies of the index and the
        // task, as it may run after this loop has ended.
        rows.push_back({QString::number(index),
                        std::make_unique<CodexControlsKit::RowEntry>(
                            task, [this, index, task] { return row(index, task); },
                            [command](int width) {
                                // Counts the parts row() stacks up: the command's text, a caption
                                // line for the directory and the stop button. Keep the two in
                                // step.
                                return CodexControlsKit::rowEstimate(width, command, Theme::codexControls.rowTextLines,
                                                                     {CodexControlsKit::captionHeight(),
                                                                      CodexControlsKit::buttonHeight()});
                            })});
    }
    m_rows->setEntries(std::move(rows));
    // No commands: the sentence instead of the list, and no gap for an empty one.
    m_empty->setVisible(m_shown.isEmpty());
    m_rows->setVisible(!m_shown.isEmpty());
}

// Returns a widget without a parent for the stack to place. `index` must be the task's position in
// the list last shown, because the stop button acts by it.
QWidget* CodexTasksView::row(int index, const QJsonObject& task)
{
    const auto& look = Theme::codexControls;
    auto* group = new CodexDailyGroup(QString());
    const QString command = textOr(task.value(QLatin1String("command")), QStringLiteral("Background command"));
    group->addWidget(CodexControlsKit::outside(command, look.rowTextLines, OutsideText::selectableBlock, OverlayStyle::body(),
                                               look.text));
    // A task without a directory still gets the line, empty, which matches the height estimated
    // for it.
    const QString cwd = textOr(task.value(QLatin1String("cwd")), QString());
    group->addWidget(CodexControlsKit::outside(cwd, 1, OutsideText::selectableLine, OverlayStyle::caption(), look.secondary));
    // The command is named by its position written as text, not by an ID: the third row sends "2".
    auto* stop = new CodexDailyButton(QStringLiteral("Stop this command"), [this, index] {
        m_state.perform(&CodexTasksState::stopTask, QString::number(index));
    });
    stop->setLabelColor(look.destructive);
    group->addWidget(stop);
    return group;
}
