/*
 * Copies the Herdr hub's state into one comparable value, the reading, and draws it through
 * sections that each fill their own stretch of a shared column. Constructors create the fixed
 * widgets once, in page order; render() then gets the new reading and the one shown before, and
 * touches texts and row lists only where they differ. Flags such as busy or connected are applied
 * on each render instead. Clicks travel the other way, straight to the hub or through callbacks
 * handed in by the page, and their effect comes back in a later reading. Widgets belong to their
 * Qt parents, so the sections keep plain pointers.
 */
#include "pages/HerdrSetupSections.h"

#include "ui/CodexDailyButton.h"
#include "hub/HerdrClient.h"
#include "model/Counted.h"
#include "ui/DisclosureHeader.h"
#include "pages/SetupParts.h"
#include "pages/SetupTheme.h"
#include "ui/AgentProviderIcon.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/SpinnerView.h"
#include "ui/StatusDot.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Whether `part` of the reading differs from the one shown before (or nothing was shown yet).
template <typename Part>
bool changed(const HerdrSetupReading& now, const HerdrSetupReading* before, Part part)
{
    // The null test comes first, so `part` is never applied to a missing reading. For optional
    // parts, going from a text to no text also counts as a change, which is how a cleared error
    // reaches its label.
    return !before || !(part(now) == part(*before));
}

// The small progress indicator beside a state that is still changing; it turns only while shown.
QWidget* setupSpinner()
{
    // Created without a parent: the layout that takes it in also gives it its owner. The fixed
    // size keeps that layout from stretching it.
    auto* shown = new SpinnerView(Theme::setup.spinnerSide, Theme::setup.secondary.color());
    shown->setFixedSize(int(Theme::setup.spinnerSide), int(Theme::setup.spinnerSide));
    return shown;
}

// Installs a column as the layout of `owner`, which must not have a layout yet, since a QWidget
// accepts only one. Margins are zeroed because nested columns would otherwise each add the style's
// default margins. Fractional spacing is cut, not rounded: 6.8 becomes 6.
QVBoxLayout* stack(QWidget* owner, double spacing)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(spacing));
    return column;
}

// Hands the item back with its own type, so a constructor can create a widget, place it and store
// it in one expression. The order of these calls is the order on the page.
template <typename Item>
Item* add(QVBoxLayout& items, Item* item)
{
    items.addWidget(item);
    return item;
}

// Takes a list's rows out of the page; later, since a click in one of them may be what changed the list.
void discard(QList<QWidget*>& rows)
{
    // as_const keeps the loop from detaching, that is copying, the implicitly shared list.
    for (QWidget* row : std::as_const(rows)) {
        // Deletion waits for the event loop, so the row is hidden now; otherwise old and new rows
        // would stand on the page together until then.
        row->hide();
        row->deleteLater();
    }
    // The pointers will dangle once the event loop deletes the rows, so none may stay in the list.
    rows.clear();
}

} // namespace

// ---- Texts ----

QString HerdrSetupTexts::stateText(ConnectionState state)
{
    // With no default label, a compiler can warn when a new state is not handled here.
    // otherAccount leaves the switch for the return below it, which also gives the function a
    // value on every path.
    switch (state) {
    case ConnectionState::checking:
        return QStringLiteral("Checking…");
    case ConnectionState::missing:
        return QStringLiteral("Not installed");
    case ConnectionState::disconnected:
        return QStringLiteral("Not signed in");
    case ConnectionState::subscription:
        return QStringLiteral("Subscription connected");
    case ConnectionState::otherAccount:
        break;
    }
    return QStringLiteral("Signed in · check billing");
}

QString HerdrSetupTexts::capitalized(const QString& text)
{
    // Lowering everything first means only word starts need work afterwards: "OPEN code" becomes
    // "open code" and then "Open Code".
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& character : result) {
        // Only whitespace starts a new word, so "foo-bar" becomes "Foo-bar". Runs of spaces are
        // kept as they are.
        if (character.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            character = character.toUpper();
            wordStart = false;
        }
    }
    return result;
}

// ---- The reading ----

HerdrSetupReading HerdrSetupReading::read(const HerdrClient& hub, Connections connections,
                                          std::optional<QString> statusMessage)
{
    // Everything is gathered here in one pass, so the sections draw from the same moment and never
    // ask the hub themselves while rendering. A value a section should show has to be added here
    // and to the struct, whose defaulted comparison then includes it.
    HerdrSetupReading now;
    now.status = hub.status();
    now.codexConversations = hub.codexAgents().size();
    now.codexError = hub.codexConnectionError();
    now.launchError = hub.launchError();
    now.connections = std::move(connections);
    now.statusMessage = std::move(statusMessage);
    now.connected = hub.connected();
    // Two hub states share one flag, because the page shows the same spinner for both.
    now.connecting = hub.connecting() || hub.startingServer();
    now.error = hub.error();
    // Kept in a local so that the conversation count and the agent rows below come from the same
    // inventory.
    const HerdrClient::Inventory inventory = hub.inventory();
    now.terminalConversations = inventory.primary.size();
    now.integrationBusy = hub.integrationBusy();
    // Dereferenced without a test: the hub must have its integration setup by the time a reading
    // is taken.
    const IntegrationSetup& integrations = *hub.integrationSetup();
    now.integrations = integrations.integrations();
    // Only whether there is anything to set up is kept. The button asks for the list itself when
    // it is clicked.
    now.detectedIntegrations = !integrations.recommendedIntegrations().isEmpty();
    now.integrationMessage = integrations.message();
    // Agents are stored as the finished lines of text, not as agent objects. A change in an agent
    // that alters neither line therefore leaves the reading equal and causes no redraw.
    for (const HerdrAgent& agent : inventory.all) {
        now.agents.append({TextLabel::outsideLine(agent.displayTitle()),
                           TextLabel::outsideLine(agent.state) + QStringLiteral(" · ")
                               + (agent.transcriptReference ? QStringLiteral("Session linked")
                                                            : QStringLiteral("Waiting for session link"))});
    }
    now.active = hub.active();
    now.executablePath = hub.executablePath();
    now.sessionName = hub.sessionName();
    return now;
}

// ---- Codex ----

SetupCodexSection::SetupCodexSection(QVBoxLayout& items, std::function<void()> openSaved,
                                     std::function<void()> openCatalogue)
{
    // The labels start out empty and get their text from the first render, which has no earlier
    // reading and so treats each part as changed.
    m_line = add(items, SetupParts::label({}, OverlayStyle::metadata(), Theme::setup.text));
    savedButton = SetupParts::button(QStringLiteral("Saved Codex conversations…"), std::move(openSaved));
    // Left alignment keeps the button at its own width; without it the column would give it the
    // full width.
    items.addWidget(savedButton, 0, Qt::AlignLeft);
    catalogueButton = SetupParts::button(QStringLiteral("All providers and SSH machines…"), std::move(openCatalogue));
    items.addWidget(catalogueButton, 0, Qt::AlignLeft);
    m_codexError = add(items, SetupParts::label({}, OverlayStyle::metadata(), Theme::setup.orange, true));
    m_launchError = add(items, SetupParts::label({}, OverlayStyle::metadata(), Theme::setup.orange, true));
}

void SetupCodexSection::render(const HerdrSetupReading& now, const HerdrSetupReading* before)
{
    // Each part is compared by itself, so a new launch error, for example, does not set the
    // conversation line again.
    if (changed(now, before, [](const HerdrSetupReading& r) { return r.codexConversations; })) {
        m_line->setText(QStringLiteral("Codex · ")
                        + Counted::phrase(now.codexConversations, QStringLiteral("live conversation"),
                                          QStringLiteral("live conversations")));
    }
    if (changed(now, before, [](const HerdrSetupReading& r) { return r.codexError; })) {
        SetupParts::setOptional(*m_codexError, now.codexError);
    }
    if (changed(now, before, [](const HerdrSetupReading& r) { return r.launchError; })) {
        SetupParts::setOptional(*m_launchError, now.launchError);
    }
}

// ---- Providers ----

SetupProvidersSection::SetupProvidersSection(QVBoxLayout& items, std::function<void(AgentProvider)> signIn)
    : m_signIn(std::move(signIn))
{
    // The rows live in a widget of their own. Rebuilt rows are appended to its column and so stay
    // above the message, whatever their number.
    m_rows = stack(add(items, new QWidget), Theme::setup.spacing);
    m_message = add(items, SetupParts::label({}, OverlayStyle::metadata(), Theme::setup.secondary, true));
}

void SetupProvidersSection::render(const HerdrSetupReading& now, const HerdrSetupReading* before)
{
    // Handled before the early return below, since the message can change while the connections
    // stay the same.
    if (changed(now, before, [](const HerdrSetupReading& r) { return r.statusMessage; })) {
        SetupParts::setOptional(*m_message, now.statusMessage);
    }
    if (!changed(now, before, [](const HerdrSetupReading& r) { return r.connections; })) {
        return;
    }
    // One changed state rebuilds all the rows; there is no matching of old rows to providers.
    discard(rows);
    // Walks the provider list and not the map, so the rows follow the order of that list. A
    // provider without an entry in the map gets no row.
    for (AgentProvider provider : allAgentProviders()) {
        const auto entry = now.connections.find(provider);
        if (entry == now.connections.end()) {
            continue;
        }
        auto* row = new QWidget;
        row->setMinimumHeight(int(Theme::setup.rowMinimumHeight));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(int(Theme::setup.rowSpacing));
        line->addWidget(new AgentProviderIcon(programName(provider), Theme::setup.providerIcon));
        auto* text = new QWidget;
        auto* lines = stack(text, Theme::setup.lineSpacing);
        lines->addWidget(SetupParts::label(rawValue(provider), OverlayStyle::label(), Theme::setup.text));
        lines->addWidget(SetupParts::label(HerdrSetupTexts::stateText(entry->second), OverlayStyle::metadata(),
                                           Theme::setup.secondary));
        // The text takes all spare width, which pushes a following button to the right edge.
        line->addWidget(text, 1);
        // Sign-in is offered for two states only: signed out, or signed in with an account whose
        // billing needs checking. Checking, missing and subscription show their state without a
        // button.
        const bool offersSignIn =
            entry->second == ConnectionState::disconnected || entry->second == ConnectionState::otherAccount;
        // Calling an empty std::function throws, so without a callback the button is left out. The
        // click reaches m_signIn through `this`, so the section must stay in place as long as its
        // rows can be clicked.
        if (offersSignIn && m_signIn) {
            line->addWidget(new OverlayTextButton(QStringLiteral("Sign in…"), [this, provider] { m_signIn(provider); }));
        }
        m_rows->addWidget(row);
        // On a page already on screen, a newly added widget is not shown within addWidget. Showing
        // it here makes it replace the old rows at once. It must follow addWidget, since a widget
        // without a parent would open as a window.
        row->show();
        rows.append(row);
    }
}

// ---- Herdr ----

SetupHerdrSection::SetupHerdrSection(QVBoxLayout& items)
{
    auto* state = new QHBoxLayout;
    state->setSpacing(int(Theme::setup.stateSpacing));
    m_dot = new StatusDot(Theme::setup.stateDot, Theme::setup.secondary);
    state->addWidget(m_dot);
    m_state = SetupParts::label({}, OverlayStyle::metadata(), Theme::setup.text);
    // Preferred leaves the spare width to the stretch at the end of the line, so the spinner
    // stands right behind the text.
    m_state->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    state->addWidget(m_state);
    spinner = setupSpinner();
    state->addWidget(spinner);
    state->addStretch(1);
    // Only now do the widgets get a parent: a nested layout passes them on to the widget that owns
    // the outer one.
    items.addLayout(state);
    m_error = add(items, SetupParts::selectable({}, OverlayStyle::metadata(), Theme::setup.orange));
    m_conversations = add(items, SetupParts::label({}, OverlayStyle::metadata(), Theme::setup.text, true));
}

void SetupHerdrSection::render(const HerdrSetupReading& now, const HerdrSetupReading* before)
{
    // Set without a comparison, as are the two visibilities below: repeating the same value does
    // no harm, and the flags need no earlier reading.
    m_dot->setColor(now.connected ? Theme::setup.connected : Theme::setup.secondary);
    if (changed(now, before, [](const HerdrSetupReading& r) { return r.status; })) {
        m_state->setText(now.status);
    }
    spinner->setVisible(now.connecting);
    if (changed(now, before, [](const HerdrSetupReading& r) { return r.error; })) {
        SetupParts::setOptional(*m_error, now.error);
    }
    m_conversations->setVisible(now.connected);
    // While disconnected the label is hidden and keeps its last text. The count is written again
    // on the first render after connecting.
    if (now.connected) {
        m_conversations->setText(Counted::phrase(now.terminalConversations, QStringLiteral("terminal conversation"),
                                                 QStringLiteral("terminal conversations"))
                                 + QStringLiteral(" found. Open Your agents to view their output."));
    }
}

// ---- Integrations ----

SetupIntegrationsSection::SetupIntegrationsSection(QVBoxLayout& items, HerdrClient& hub) : m_hub(hub)
{
    auto* heading = new QHBoxLayout;
    heading->addWidget(SetupParts::label(QStringLiteral("Agent integrations"), OverlayStyle::label(),
                                         Theme::setup.text),
                       1);
    spinner = setupSpinner();
    heading->addWidget(spinner);
    // Capturing the reference parameter refers to the hub itself and not to the parameter, so the
    // click works long after the constructor has returned. The hub must outlive the button.
    check = SetupParts::button(QStringLiteral("Check"), [&hub] { hub.integrationSetup()->checkIntegrations(); });
    heading->addWidget(check);
    items.addLayout(heading);
    add(items,
        SetupParts::label(QStringLiteral(
                              "Hooks connect each terminal to its session. Installing them updates provider "
                              "configuration on this computer; it does not sign you in or restart running agents."),
                          OverlayStyle::metadata(), Theme::setup.secondary, true));
    m_rows = stack(add(items, new QWidget), Theme::setup.spacing);
    // The recommendations are read at the click, so what gets installed is the list of that
    // moment, which may differ from the one behind the last render.
    setUpDetected = SetupParts::button(QStringLiteral("Set up detected agents"), [&hub] {
        hub.integrationSetup()->installIntegrations(hub.integrationSetup()->recommendedIntegrations());
    });
    items.addWidget(setUpDetected, 0, Qt::AlignLeft);
    m_message = add(items, SetupParts::selectable({}, OverlayStyle::metadata(), Theme::setup.text));
}

QList<CodexDailyButton*> SetupIntegrationsSection::buttons() const
{
    // Searches only the rows in the list, so buttons of discarded rows still waiting for deletion
    // are not returned. A row whose integration is current adds no button.
    QList<CodexDailyButton*> found;
    for (QWidget* row : m_rowWidgets) {
        found.append(row->findChildren<CodexDailyButton*>());
    }
    return found;
}

void SetupIntegrationsSection::render(const HerdrSetupReading& now, const HerdrSetupReading* before)
{
    const bool busy = now.integrationBusy;
    spinner->setVisible(busy);
    check->setEnabled(!busy);
    // Rebuilding only on a change keeps a button from being replaced under the pointer each time
    // some other part of the page is updated.
    if (changed(now, before, [](const HerdrSetupReading& r) { return r.integrations; })) {
        discard(m_rowWidgets);
        for (const HerdrIntegration& integration : now.integrations) {
            auto* row = new QWidget;
            row->setMinimumHeight(int(Theme::setup.rowMinimumHeight));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* text = new QWidget;
            auto* lines = stack(text, Theme::setup.lineSpacing);
            lines->addWidget(SetupParts::label(TextLabel::outsideLine(HerdrSetupTexts::capitalized(integration.id)),
                                               OverlayStyle::label(), Theme::setup.text));
            lines->addWidget(SetupParts::label(TextLabel::outsideLine(integration.state), OverlayStyle::metadata(),
                                               integration.isCurrent() ? Theme::setup.secondary : Theme::setup.orange));
            // An id that belongs to a known provider promises formatted conversations; any other
            // integration offers terminal output only.
            const bool conversation = providerOfProgram(integration.id).has_value();
            lines->addWidget(SetupParts::label(conversation
                                                   ? QStringLiteral("Conversation + terminal output")
                                                   : QStringLiteral("Terminal output · formatted history unavailable"),
                                               OverlayStyle::metadata(), Theme::setup.secondary));
            line->addWidget(text, 1);
            if (!integration.isCurrent()) {
                // The exact text "not installed" selects Install. Any other state that is not
                // current, such as an outdated hook, gets Repair. Both buttons run the same
                // installation.
                const bool missing = integration.state == QLatin1String("not installed");
                // The id is copied because `integration` refers into a reading that is replaced
                // later, while the button lives on. The braces make a list of one, so only this
                // integration is touched.
                line->addWidget(SetupParts::button(missing ? QStringLiteral("Install") : QStringLiteral("Repair"),
                                                   [&hub = m_hub, id = integration.id] {
                                                       hub.integrationSetup()->installIntegrations({id});
                                                   }));
            }
            m_rows->addWidget(row);
            row->show();
            m_rowWidgets.append(row);
        }
    }
    // Runs after the rebuild and outside its condition: new buttons need the busy state too, and
    // busy can change while the rows stay the same.
    for (CodexDailyButton* button : buttons()) {
        button->setEnabled(!busy);
    }
    setUpDetected->setVisible(now.detectedIntegrations);
    setUpDetected->setEnabled(!busy);
    if (changed(now, before, [](const HerdrSetupReading& r) { return r.integrationMessage; })) {
        SetupParts::setOptional(*m_message, now.integrationMessage);
    }
}

// ---- Agents ----

SetupAgentsSection::SetupAgentsSection(QVBoxLayout& items)
{
    m_rows = stack(add(items, new QWidget), Theme::setup.spacing);
}

void SetupAgentsSection::render(const HerdrSetupReading& now, const HerdrSetupReading* before)
{
    // The pairs are compared as text and in order, so a mere change of order also rebuilds the
    // rows.
    if (!changed(now, before, [](const HerdrSetupReading& r) { return r.agents; })) {
        return;
    }
    discard(m_rowWidgets);
    for (const auto& [title, state] : now.agents) {
        auto* row = new QWidget;
        auto* lines = stack(row, Theme::setup.lineSpacing);
        lines->addWidget(SetupParts::label(title, OverlayStyle::label(), Theme::setup.text));
        lines->addWidget(SetupParts::label(state, OverlayStyle::metadata(), Theme::setup.secondary));
        m_rows->addWidget(row);
        row->show();
        m_rowWidgets.append(row);
    }
}

// ---- Advanced ----

SetupAdvancedSection::SetupAdvancedSection(QVBoxLayout& items, HerdrClient& hub, std::function<void()> toggled,
                                           std::function<void()> choose)
{
    // This widget is also the context of the connections below, so they end when it is destroyed.
    auto* group = add(items, new QWidget);
    auto* column = stack(group, 0);
    toggle = new DisclosureHeader(QStringLiteral("Advanced"), Theme::setup.advanced);
    // A click on the header leaves the keyboard focus where it was.
    toggle->setFocusPolicy(Qt::NoFocus);
    // The header only reports the click. The page decides the new state and returns it through
    // setExpanded().
    QObject::connect(toggle, &QAbstractButton::clicked, group, [toggled = std::move(toggled)] { toggled(); });
    column->addWidget(toggle, 0, Qt::AlignLeft);

    content = new QWidget;
    auto* fields = stack(content, Theme::setup.spacing);
    // Replaces the zero margins that stack() has just set, to leave a gap under the header.
    fields->setContentsMargins(0, int(Theme::setup.advancedTop), 0, 0);
    fields->addWidget(
        SetupParts::label(QStringLiteral("Herdr executable"), OverlayStyle::metadata(), Theme::setup.text));
    auto* program = new QHBoxLayout;
    executable = new LineField(Theme::setup.field, OverlayStyle::metadata(), QStringLiteral("Find automatically"));
    // Each edit goes to the hub at once, with no separate step to confirm it. The next reading
    // brings the hub's value back to render(), which compares it with the field.
    QObject::connect(executable, &LineField::textEdited, group, [&hub](const QString& path) { hub.setExecutablePath(path); });
    program->addWidget(executable, 1);
    program->addWidget(new OverlayTextButton(QStringLiteral("Choose…"), std::move(choose)));
    fields->addLayout(program);
    session = new LineField(Theme::setup.field, OverlayStyle::metadata(), QStringLiteral("All running sessions (automatic)"));
    QObject::connect(session, &LineField::textEdited, group, [&hub](const QString& name) { hub.setSessionName(name); });
    fields->addWidget(session);
    fields->addWidget(SetupParts::label(QStringLiteral("Leave the session blank to discover all local sessions."),
                                        OverlayStyle::metadata(), Theme::setup.secondary, true));
    // Matches the header's unchecked start; from here on setExpanded() keeps the two in step.
    content->hide();
    column->addWidget(content);
}

void SetupAdvancedSection::setExpanded(bool expanded)
{
    // setChecked() does not emit clicked(), so this cannot call the page back and loop.
    toggle->setChecked(expanded);
    content->setVisible(expanded);
}

void SetupAdvancedSection::render(const HerdrSetupReading& now, const HerdrSetupReading*)
{
    // Locks both fields and the "Choose…" button while the hub is active. The header lies outside
    // `content`, so the part can still be folded and unfolded.
    content->setEnabled(!now.active);
    // The hub's value wins, but a field being typed in already holds it: leave its cursor alone.
    if (executable->text() != now.executablePath) {
        executable->setText(now.executablePath);
    }
    if (session->text() != now.sessionName) {
        session->setText(now.sessionName);
    }
}
