/*
 * Offers two pickers, for model and reasoning effort, and a button that applies the pair. A pick
 * is written to the CodexModelState and nothing is changed here in answer; sync() then reads
 * options, selections and the button's enabled state back from it. The constructor calls sync()
 * last, when all the widgets it fills exist.
 */
#include "codex_controls/CodexModelView.h"

#include "codex_controls/CodexControlsKit.h"
#include "codex_controls/CodexControlsTheme.h"
#include "ui/CodexDailyButton.h"
#include "ui/DarkPicker.h"
#include "codex_state/CodexModelState.h"
#include "ui/OverlayStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// A picker's options and selection; a value not among the options shows no selection.
void fill(DarkPicker& picker, const QStringList& options, const QString& value)
{
    // Clearing, refilling and selecting must not look like a change made by the user, so the
    // picker's signals are held back until this function returns.
    const QSignalBlocker quiet(&picker);
    QStringList current;
    for (int index = 0; index < picker.count(); ++index) {
        current.append(picker.itemText(index));
    }
    // Equal options in equal order are left in place, so a sync() that changes only the selection
    // does not rebuild the list.
    if (current != options) {
        picker.clear();
        picker.addItems(options);
    }
    // indexOf() gives -1 for a missing value, which clears the selection: with options "a" and
    // "b", "b" selects 1 and "c" selects nothing. It has to come after the refill, since the index
    // refers to the new options.
    picker.setCurrentIndex(int(options.indexOf(value)));
}

DarkPicker* picker()
{
    auto* box = new DarkPicker(OverlayStyle::metadata());
    box->setMinimumWidth(int(Theme::codexControls.pickerWidth));
    return box;
}

QHBoxLayout* labelled(const QString& title, QWidget* control)
{
    const auto& look = Theme::codexControls;
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(look.spacing));
    auto* label = CodexControlsKit::label(title, OverlayStyle::body(), look.text);
    // The same fixed width for both labels makes the two pickers start at the same left edge.
    label->setFixedWidth(int(look.pickerLabelWidth));
    row->addWidget(label);
    row->addWidget(control);
    // Takes up the spare width, so the picker is not stretched across the panel.
    row->addStretch(1);
    return row;
}

} // namespace

CodexModelView::CodexModelView(CodexModelState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    const auto& look = Theme::codexControls;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(look.spacing));
    column->addWidget(CodexControlsKit::block(QStringLiteral("Choose settings for future responses in this "
                                                             "conversation. These controls keep the current permission "
                                                             "settings."),
                                              OverlayStyle::body(), look.text));
    m_model = picker();
    connect(m_model, &DarkPicker::textActivated, this, [this](const QString& model) { m_state.pickModel(model); });
    column->addLayout(labelled(QStringLiteral("Model"), m_model));
    m_effort = picker();
    connect(m_effort, &DarkPicker::textActivated, this, [this](const QString& effort) { m_state.setEffort(effort); });
    column->addLayout(labelled(QStringLiteral("Reasoning effort"), m_effort));
    column->addWidget(CodexControlsKit::block(QStringLiteral("Selection is a proposed change; the chat footer shows "
                                                             "the last reported response settings."),
                                              OverlayStyle::caption(), look.secondary));
    m_apply = new CodexDailyButton(QStringLiteral("Apply to this conversation"),
                                   [this] { m_state.perform(&CodexModelState::applyModel); });
    auto* applyRow = new QHBoxLayout;
    applyRow->addWidget(m_apply);
    applyRow->addStretch(1);
    column->addLayout(applyRow);
    sync();
}

void CodexModelView::sync()
{
    fill(*m_model, m_state.modelIDs(), m_state.model());
    // Read once, so the picker and the check below work from the same list.
    const QStringList efforts = m_state.efforts();
    fill(*m_effort, efforts, m_state.effort());
    // Needs a model and an effort among those offered. An effort outside the list shows as no
    // selection in its picker and keeps the button off too.
    m_apply->setEnabled(!m_state.model().isEmpty() && efforts.contains(m_state.effort()));
}
