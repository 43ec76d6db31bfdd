/*
 * Shows the message queue as rows with their buttons, an editor for one queued message and a
 * prompt for the running response. Buttons and editors write to the CodexQueueState, and sync()
 * brings every part up to it. placeRows() hands keyed rows to a ScrolledStack, which calls back
 * into row() to build them. When editing begins, revealEdit() scrolls the surrounding panel to the
 * Save button and tries again as the panel's range changes, with m_revealing marking that this is
 * still under way.
 */
#include "codex_controls/CodexQueueView.h"

#include "codex_controls/CodexControlsKit.h"
#include "codex_controls/CodexControlsTheme.h"
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexDailyGroup.h"
#include "codex_state/CodexQueueState.h"
#include "model/Counted.h"
#include "platform/OutsideText.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTheme.h"
#include "ui/ScrolledStack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// The stretch at the end keeps the buttons at their own widths on the left. The caller gives the
// layout its owner.
QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(Theme::codexControls.tabSpacing));
    for (QWidget* button : buttons) {
        row->addWidget(button);
    }
    row->addStretch(1);
    return row;
}

} // namespace

CodexQueueView::CodexQueueView(CodexQueueState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    using namespace CodexControlsKit;
    const auto& look = Theme::codexControls;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(look.spacing));

    auto* refresh = new CodexDailyButton(QStringLiteral("Refresh"), [this] { m_state.refresh(); });
    m_stop = new CodexDailyButton(QStringLiteral("Stop current response"),
                                  [this] { m_state.perform(&CodexQueueState::interrupt); });
    m_stop->setLabelColor(look.destructive);
    column->addLayout(buttonRow({refresh, m_stop}));
    column->addWidget(block(QStringLiteral("Queued messages run when the agent is free. Stop targets the response "
                                           "shown at the last refresh."),
                            OverlayStyle::caption(), look.secondary));
    m_empty = label(QStringLiteral("No queued messages."), OverlayStyle::body(), look.text);
    column->addWidget(m_empty);
    m_rows = new ScrolledStack(int(look.spacing), ScrolledStack::Follow::view);
    column->addWidget(m_rows);

    m_editArea = new QWidget;
    auto* edit = new QVBoxLayout(m_editArea);
    edit->setContentsMargins(0, 0, 0, 0);
    edit->setSpacing(int(look.spacing));
    m_editor = editor(QString());
    m_editor->setFixedHeight(int(look.queueEditorHeight));
    // The state holds the draft from the first keystroke, so Save needs no text passed to it and
    // sync() can judge whether it is blank.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { m_state.setQueueText(m_editor->toPlainText()); });
    edit->addWidget(m_editor);
    m_kept = label(QString(), OverlayStyle::caption(), look.text);
    edit->addWidget(m_kept);
    // Only clears the state's edit; the area itself goes at the next sync().
    auto* cancel = new CodexDailyButton(QStringLiteral("Cancel edit"), [this] { m_state.setEditing(std::nullopt); });
    m_save = new CodexDailyButton(QStringLiteral("Save queued message"), [this] {
        // editing() is optional, so an empty string stands in when nothing is being edited. The
        // button sits in m_editArea, which is visible only during an edit.
        m_state.perform(&CodexQueueState::saveQueued, m_state.editing().value_or(QString()));
    });
    edit->addLayout(buttonRow({cancel, m_save}));
    column->addWidget(m_editArea);

    column->addWidget(divider());
    m_prompt = editor(QStringLiteral("Instruction for the response running now"));
    m_prompt->setFixedHeight(int(look.promptMinHeight));
    connect(m_prompt, &QPlainTextEdit::textChanged, this, [this] {
        const auto& look = Theme::codexControls;
        // Grows with its text, unlike m_editor: with a minimum of 40 and a line spacing of 15,
        // four lines give 40 + 3 * 15 = 85, or promptMaxHeight if that is less.
        const int lines = std::max(1, m_prompt->document()->lineCount());
        const int height = int(look.promptMinHeight) + (lines - 1) * m_prompt->fontMetrics().lineSpacing();
        m_prompt->setFixedHeight(std::min(height, int(look.promptMaxHeight)));
        m_state.setPrompt(m_prompt->toPlainText());
    });
    column->addWidget(m_prompt);
    m_send = new CodexDailyButton(QStringLiteral("Send to current response"),
                                  [this] { m_state.perform(&CodexQueueState::steer); });
    column->addLayout(buttonRow({m_send}));
    sync();
}

void CodexQueueView::sync()
{
    // A known active turn is what Stop and Send act on; placeRows() reads the same value to turn
    // Start now off.
    const bool running = m_state.activeTurn().has_value();
    placeRows();
    m_stop->setEnabled(running);
    m_empty->setVisible(m_state.queue().isEmpty());
    const bool editing = m_state.editing().has_value();
    m_editArea->setVisible(editing);
    // Only the step from no edit to an edit scrolls the panel. Later calls during the same edit
    // leave the scroll position to the user, which is why m_editing is updated after this test.
    if (editing && !m_editing) {
        m_revealing = true;
        // Once the layouts have placed the area: they settle on posted events.
        QMetaObject::invokeMethod(this, [this] { revealEdit(); }, Qt::QueuedConnection);
    }
    m_editing = editing;
    CodexControlsKit::setEditorText(*m_editor, m_state.queueText());
    const qsizetype kept = m_state.queuedAttachments().size();
    m_kept->setText(Counted::phrase(kept, QStringLiteral("existing attachment"), QStringLiteral("existing attachments"))
                     + QStringLiteral(" will be kept."));
    m_kept->setVisible(kept > 0);
    m_save->setEnabled(!m_state.queueText().trimmed().isEmpty());
    CodexControlsKit::setEditorText(*m_prompt, m_state.prompt());
    // Sending needs both a running response and a prompt that is more than white space.
    m_send->setEnabled(running && !m_state.prompt().trimmed().isEmpty());
}

void CodexQueueView::revealEdit()
{
    // Drops the connection of the last attempt, so at most one is waiting. On the first call there
    // is none to drop, and this does nothing.
    disconnect(m_onRange);
    QScrollArea* scroll = nullptr;
    // Climbs to the nearest scroll area around the view; which one that is depends on where the
    // view has been placed.
    for (QWidget* up = parentWidget(); up && !scroll; up = up->parentWidget()) {
        scroll = qobject_cast<QScrollArea*>(up);
    }
    // Gives up when the edit has ended or the button is not inside the scrolled content. The last
    // test also makes the mapping to the viewport below valid, since mapTo() needs an ancestor.
    if (!m_revealing || !m_editing || !scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(m_save)) {
        m_revealing = false;
        return;
    }
    scroll->ensureWidgetVisible(m_save, 0, 0);
    // The button's place as seen in the viewport. In a viewport 400 high, a button at 380 that is
    // 30 high ends at 410: it is not wholly inside, so the attempt is repeated at the next range
    // change.
    const QRect button(m_save->mapTo(scroll->viewport(), QPoint(0, 0)), m_save->size());
    if (scroll->viewport()->rect().contains(button)) {
        m_revealing = false;
        return;
    }
    // The panel's content has not grown to hold the area yet: again when its range does.
    m_onRange = connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { revealEdit(); });
}

void CodexQueueView::placeRows()
{
    const QList<QJsonObject>& queue = m_state.queue();
    const bool running = m_state.activeTurn().has_value();
    // Typing and other changes that touch neither the queue nor the running flag stop here.
    // m_shown is unset at first, so the first call goes on even with an empty queue.
    if (m_shown && m_shown->first == queue && m_shown->second == running) {
        return;
    }
    m_shown = {queue, running};
    std::vector<ScrolledStack::Keyed> rows;
    rows.reserve(size_t(queue.size()));
    for (int index = 0; index < queue.size(); ++index) {
        const QJsonObject item = queue.at(index);
        const bool canMoveUp = m_state.canMoveUp(index);
        // What the row shows: a row whose item or buttons change is built anew.
        const QJsonObject shown{{QStringLiteral("item"), item},
                                {QStringLiteral("canMoveUp"), canMoveUp},
                                {QStringLiteral("canStart"), !running}};
        // Worked out once for the height estimate, so that function need not hold the whole item;
        // row() derives the same text when it builds.
        const QString text = CodexQueueState::queueRowText(item);
        // The key is the row's position. After a move another item sits under the same key, and
        // `shown` is what tells the two apart. The builder holds copies of all it needs, because
        // it may run after this loop has ended.
        rows.push_back({QString::number(index),
                        std::make_unique<CodexControlsKit::RowEntry>(
                            shown, [this, index, item, canMoveUp, running] { return row(index, item, canMoveUp, !running); },
                            [text](int width) {
                                // Counts the text, up to rowTextLines lines, and one line of
                                // buttons, which is what row() puts in the group.
                                return CodexControlsKit::rowEstimate(width, text, Theme::codexControls.rowTextLines,
                                                                     {CodexControlsKit::buttonHeight()});
                            })});
    }
    m_rows->setEntries(std::move(rows));
    // No rows, no list and no gap for one.
    m_rows->setVisible(!queue.isEmpty());
}

// Builds the widget for one queued message: its text above its buttons in a group without a label.
// Buttons that cannot be used now are disabled, not left out, so the row keeps its shape.
QWidget* CodexQueueView::row(int index, const QJsonObject& item, bool canMoveUp, bool canStart)
{
    const auto& look = Theme::codexControls;
    auto* group = new CodexDailyGroup(QString());
    group->addWidget(CodexControlsKit::outside(CodexQueueState::queueRowText(item), look.rowTextLines,
                                               OutsideText::selectableBlock, OverlayStyle::body(), look.text));
    // Start now and Remove name the message by this ID, so they do not depend on its position.
    const QString id = CodexQueueState::queueID(item);
    auto* edit = new CodexDailyButton(QStringLiteral("Edit"), [this, item] { m_state.edit(item); });
    // Moving is about position, so the index is sent, as a string like the other actions'
    // arguments. It stays right because a changed queue gives new rows.
    auto* moveUp = new CodexDailyButton(QStringLiteral("Move up"), [this, index] {
        m_state.perform(&CodexQueueState::moveUp, QString::number(index));
    });
    auto* start = new CodexDailyButton(QStringLiteral("Start now"),
                                       [this, id] { m_state.perform(&CodexQueueState::startQueued, id); });
    auto* remove = new CodexDailyButton(QStringLiteral("Remove"),
                                        [this, id] { m_state.perform(&CodexQueueState::removeQueued, id); });
    remove->setLabelColor(look.destructive);
    moveUp->setEnabled(canMoveUp);
    start->setEnabled(canStart);
    // The group takes widgets, not layouts, so the button row needs a widget to carry it.
    auto* buttons = new QWidget;
    buttons->setLayout(buttonRow({edit, moveUp, start, remove}));
    group->addWidget(buttons);
    return group;
}
