/*
 * Builds the widgets around the list once, in the constructor, and from then on only brings them
 * up to the state object. User input goes one way, from the widgets into the state; sync() goes
 * the other, copying the state's text, switch position and list back into the widgets. When the
 * list, the archived flag or the rename ID differs from the copies kept here, placeRows() hands
 * the stack a new set of entries. Each entry carries a closure that calls row() when its widget is
 * wanted, so building may come later than placing.
 */
#include "codex_controls/CodexSessionsView.h"

#include "codex_controls/CodexControlsKit.h"
#include "codex_controls/CodexControlsTheme.h"
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexDailyGroup.h"
#include "codex_state/CodexSessionsState.h"
#include "platform/OutsideText.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/SettingsSwitch.h"
#include "ui/ScrolledStack.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The layout comes back without a parent: the caller has to add it to another layout or set it on
// a widget, which then owns it.
QHBoxLayout* spacedRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(Theme::codexControls.tabSpacing));
    return row;
}

// A missing or malformed status reads as an empty object, whose type is undefined and so unequal
// to "active": such a conversation counts as not running.
bool running(const QJsonObject& entry)
{
    return entry.value(QLatin1String("status")).toObject().value(QLatin1String("type")) == QJsonValue(QStringLiteral("active"));
}

} // namespace

// The state is held by reference and used from the button and signal closures, so it must outlive
// the view.
CodexSessionsView::CodexSessionsView(CodexSessionsState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    const auto& look = Theme::codexControls;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(look.spacing));

    auto* searchRow = spacedRow();
    m_search = new LineField(Theme::codexControls.field, OverlayStyle::metadata(), QStringLiteral("Search saved conversations"));
    // Typing only edits the text: Return does not search, "Search" does.
    connect(m_search, &LineField::textEdited, this, [this](const QString& text) { m_state.setSearch(text); });
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(new CodexDailyButton(QStringLiteral("Search"), [this] { m_state.refresh(); }));
    column->addLayout(searchRow);

    // One string serves both as the visible label and as the switch's accessible name, so the two
    // cannot drift apart.
    const QString archived = QStringLiteral("Archived conversations");
    auto* archivedRow = spacedRow();
    QLabel* archivedLabel = CodexControlsKit::label(archived, OverlayStyle::metadata(), look.text);
    archivedRow->addWidget(archivedLabel);
    archivedRow->addStretch(1);
    m_archived = new SettingsSwitch;
    m_archived->setAccessibleName(archived);
    archivedLabel->setBuddy(m_archived);
    connect(m_archived, &SettingsSwitch::toggled, this, [this](bool on) { m_state.switchArchived(on); });
    archivedRow->addWidget(m_archived);
    column->addLayout(archivedRow);
    column->addWidget(CodexControlsKit::block(QStringLiteral("Resume opens the saved conversation by its exact ID. "
                                                             "Existing live conversations remain connected."),
                                              OverlayStyle::caption(), look.text));
    m_rows = new ScrolledStack(int(look.spacing), ScrolledStack::Follow::view);
    column->addWidget(m_rows);
    m_more = new CodexDailyButton(QStringLiteral("More conversations"),
                                  [this] { m_state.perform(&CodexSessionsState::moreSessions); });
    auto* moreRow = spacedRow();
    moreRow->addWidget(m_more);
    moreRow->addStretch(1);
    column->addLayout(moreRow);
    // Needs all the fields above to be set, since it writes to the search field, the switch, the
    // rows and the "More conversations" button.
    sync();
}

void CodexSessionsView::sync()
{
    // Written only on a difference, because setting a line edit's text moves its cursor to the
    // end, which would disturb someone typing in the middle.
    if (m_search->text() != m_state.search()) {
        m_search->setText(m_state.search());
    }
    if (m_archived->isChecked() != m_state.archived()) {
        // setChecked() emits toggled, which is connected to switchArchived(); unblocked, copying
        // the state into the switch would come back as a user's request.
        const QSignalBlocker quiet(m_archived);
        m_archived->setChecked(m_state.archived());
    }
    // On the first call an empty, unarchived list without a rename equals the fields' defaults, so
    // the comparisons alone would skip placeRows() and leave the empty stack unhidden; m_built
    // forces that first pass.
    if (!m_built || m_shown != m_state.sessions() || m_shownArchived != m_state.archived()
        || m_shownRename != m_state.renameID()) {
        placeRows();
    }
    // Tested after placeRows(), which can replace the row. The pointer is null when no rename row
    // stands, be it that none is asked for or that it is out of view.
    if (m_name) {
        if (m_name->text() != m_state.newName()) {
            m_name->setText(m_state.newName());
        }
        // Blanks alone do not make a name: "  " keeps the button disabled, " a " enables it.
        m_saveName->setEnabled(!m_state.newName().trimmed().isEmpty());
    }
    m_more->setVisible(m_state.sessionsCursor().has_value());
}

void CodexSessionsView::placeRows()
{
    // The copies are taken before the entries are made: row() reads m_shownArchived when it runs,
    // not when its closure was created, so the flag has to match the list being placed.
    m_built = true;
    m_shown = m_state.sessions();
    m_shownArchived = m_state.archived();
    m_shownRename = m_state.renameID();
    std::vector<ScrolledStack::Keyed> rows;
    rows.reserve(size_t(m_shown.size()));
    for (int index = 0; index < m_shown.size(); ++index) {
        const QJsonObject entry = m_shown.at(index);
        // Without a rename the optional is empty and equals no ID, so no row gets the name field.
        const bool renaming = m_shownRename == CodexSessionsState::sessionID(entry);
        // What the row shows: a row whose conversation, list or rename field changes is built anew.
        const QJsonObject shown{{QStringLiteral("entry"), entry},
                                {QStringLiteral("archived"), m_shownArchived},
                                {QStringLiteral("renaming"), renaming}};
        const QString title = CodexSessionsState::sessionTitle(entry);
        // The key is the position, not the conversation. If the first of three goes away, keys 0
        // and 1 now stand for the former second and third, and it is the differing `shown` object
        // that tells the rows apart.
        rows.push_back({QString::number(index),
                        std::make_unique<CodexControlsKit::RowEntry>(
                            shown, [this, entry, renaming] { return row(entry, renaming); },
                            [title, renaming](int width) {
                                // The heights mirror what row() builds: the title, one caption
                                // line for the directory, the button row and, while renaming, one
                                // more button height for the name field's row. A change to row()'s
                                // parts belongs here too.
                                const int buttons = CodexControlsKit::buttonHeight();
                                return renaming ? CodexControlsKit::rowEstimate(
                                                      width, title, int(Theme::codexControls.sessionTitleLines),
                                                      {CodexControlsKit::captionHeight(), buttons, buttons})
                                                : CodexControlsKit::rowEstimate(
                                                      width, title, int(Theme::codexControls.sessionTitleLines),
                                                      {CodexControlsKit::captionHeight(), buttons});
                            })});
    }
    m_rows->setEntries(std::move(rows));
    // No rows, no list and no gap for one.
    m_rows->setVisible(!m_shown.isEmpty());
}

// Returns a widget without a parent for the stack to place. With `renaming` set it also points
// m_name and m_saveName at the new field and button, through which sync() reaches them.
QWidget* CodexSessionsView::row(const QJsonObject& entry, bool renaming)
{
    const auto& look = Theme::codexControls;
    const QString id = CodexSessionsState::sessionID(entry);
    auto* group = new CodexDailyGroup(QString());
    QLabel* title = CodexControlsKit::outside(CodexSessionsState::sessionTitle(entry), int(look.sessionTitleLines),
                                              OutsideText::selectableBlock, OverlayStyle::body(), look.text);
    TextLabel::clampLines(*title, int(look.sessionTitleLines));
    group->addWidget(title);
    // Without a directory the line is still added, empty, so the row keeps the caption line its
    // estimate counts.
    const QJsonValue cwd = entry.value(QLatin1String("cwd"));
    group->addWidget(CodexControlsKit::outside(cwd.isString() ? cwd.toString() : QString(), 1, OutsideText::selectableLine,
                                               OverlayStyle::caption(), look.secondary));
    auto* buttons = spacedRow();
    if (m_shownArchived) {
        buttons->addWidget(new CodexDailyButton(QStringLiteral("Restore"),
                                                [this, id] { m_state.perform(&CodexSessionsState::restore, id); }));
    } else {
        buttons->addWidget(new CodexDailyButton(QStringLiteral("Open / resume"),
                                                [this, id] { m_state.perform(&CodexSessionsState::resume, id); }));
    }
    buttons->addWidget(new CodexDailyButton(QStringLiteral("Rename"), [this, entry] { m_state.startRename(entry); }));
    if (!m_shownArchived) {
        auto* archive = new CodexDailyButton(QStringLiteral("Archive…"), [this, id] { m_state.setArchiveID(id); });
        // Decided once per build; that is enough because the status is part of the entry, and a
        // changed entry gets a new row.
        archive->setEnabled(!running(entry));
        buttons->addWidget(archive);
    }
    buttons->addStretch(1);
    // The group is given widgets, so the button layout needs one to carry it.
    auto* buttonBox = new QWidget;
    buttonBox->setLayout(buttons);
    group->addWidget(buttonBox);
    if (renaming) {
        auto* renameBox = new QWidget;
        auto* rename = spacedRow();
        renameBox->setLayout(rename);
        m_name = new LineField(Theme::codexControls.field, OverlayStyle::metadata(), QStringLiteral("Conversation name"));
        // Built again when it comes back into view: it shows the name typed so far.
        m_name->setText(m_state.newName());
        connect(m_name, &LineField::textEdited, this, [this](const QString& text) { m_state.setNewName(text); });
        rename->addWidget(m_name, 1);
        m_saveName = new CodexDailyButton(QStringLiteral("Save name"),
                                          [this, id] { m_state.perform(&CodexSessionsState::saveName, id); });
        // The same rule as in sync(), repeated because a row scrolled back into view is built
        // without a sync() to follow.
        m_saveName->setEnabled(!m_state.newName().trimmed().isEmpty());
        rename->addWidget(m_saveName);
        group->addWidget(renameBox);
    }
    return group;
}
