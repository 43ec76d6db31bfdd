/*
 * Builds the sheet once and then keeps it current by reading the hub's state again whenever
 * something changes. Signals from the saved machines, the integration setup and the client, as
 * well as edits to the search, lead to the same refresh. Provider cards are made once and
 * afterwards hidden, shown or reworded, while machine cards are thrown away and rebuilt when the
 * machines or their state lines differ from what is displayed. A press on an integration button
 * goes straight to the integration setup, whose change signal brings the result back through
 * refresh.
 */
#include "pages/HerdrCatalogueView.h"

#include "ui/CodexDailyButton.h"
#include "hub/HerdrClient.h"
#include "model/Counted.h"
#include "pages/SetupParts.h"
#include "pages/SetupTheme.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/CardBox.h"
#include "ui/LineField.h"
#include "ui/OpenLink.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelDivider.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTextButton.h"
#include "ui/SheetWindow.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A rounded card on a faint fill, its content in a column inset by the card's padding on every side.
class ColumnCard final : public CardBox {
public:
    // The layout is installed on the card itself, so widgets added through column() become the
    // card's children and are deleted with it.
    ColumnCard(const Theme::CardLook& card, double spacing) : CardBox(card), m_column(new QVBoxLayout(this))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        const int margin = int(card.padding);
        m_column->setContentsMargins(margin, margin, margin, margin);
        m_column->setSpacing(int(spacing));
    }
    [[nodiscard]] QVBoxLayout& column() const { return *m_column; }

private:
    QVBoxLayout* m_column;
};

// Returns a copy, so the result does not depend on the hub's list staying unchanged. No value
// means the setup holds no entry for this id, which the callers treat as not checked yet.
std::optional<HerdrIntegration> integrationEntry(const HerdrClient& client, const QString& id)
{
    for (const HerdrIntegration& integration : client.integrationSetup()->integrations()) {
        if (integration.id == id) {
            return integration;
        }
    }
    return std::nullopt;
}

} // namespace

HerdrCatalogueView::HerdrCatalogueView(HerdrClient& client, std::function<void()> close, platform::UrlOpener opener,
                                       QWidget* parent)
    : QWidget(parent), m_client(client), m_close(std::move(close)), m_opener(std::move(opener))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const int margin = int(AgentOverlaySurface::margin());
    // The theme gives the pane's size, and the overlay margin is added on both sides: with a
    // margin of 20, a pane 500 wide needs a sheet of 540.
    SheetWindow::sizeSheet(*this, QSize(int(Theme::catalogue.width) + 2 * margin, int(Theme::catalogue.height) + 2 * margin));
    // Must come before the connections and the first refresh, which use the search field and the
    // labels it creates.
    build();
    connect(m_client.savedMachines(), &SavedMachines::changed, this, &HerdrCatalogueView::refresh);
    connect(m_client.integrationSetup(), &IntegrationSetup::changed, this, &HerdrCatalogueView::refresh);
    connect(&m_client, &HerdrClient::remoteAgentsChanged, this, &HerdrCatalogueView::refresh);
    connect(&m_client, &HerdrClient::connectedMachinesChanged, this, &HerdrCatalogueView::refresh);
    connect(m_search, &LineField::textChanged, this, &HerdrCatalogueView::refresh);
    refresh();
}

bool HerdrCatalogueView::matches(const HerdrProvider& provider, const QString& search)
{
    return search.isEmpty() || provider.name.contains(search, Qt::CaseInsensitive);
}

// The first match wins, in the order disabled, error, connected, checking. An enabled machine that
// has both an error and a connection therefore shows the error. refreshMachines depends on this
// order when it decides whether a line is outside text.
QString HerdrCatalogueView::machineState(const HerdrClient& client, const HerdrMachine& machine)
{
    if (!machine.enabled) {
        return QStringLiteral("Disabled in Herdr");
    }
    const QHash<QString, QString>& errors = client.savedMachines()->machineErrors();
    if (const auto error = errors.constFind(machine.id); error != errors.constEnd()) {
        return *error;
    }
    if (client.connectedMachines().contains(machine.id)) {
        qsizetype agents = 0;
        for (const HerdrAgent& agent : client.remoteAgents()) {
            // The whole condition picks 1 or 0, so agents without a machine add nothing. With
            // three remote agents, two of them on this machine, the count is 2.
            agents += agent.machine && agent.machine->id == machine.id ? 1 : 0;
        }
        return QStringLiteral("Connected · ") + Counted::phrase(agents, QStringLiteral("agent"), QStringLiteral("agents"));
    }
    return QStringLiteral("Checking connection…");
}

// The surface fills the sheet at whatever height its window leaves it; the provider list gives way.
void HerdrCatalogueView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_surface->setGeometry(rect());
}

QSize HerdrCatalogueView::paneSize() const { return m_surface->pane().size().toSize(); }

QStringList HerdrCatalogueView::shownProviders() const
{
    QStringList names;
    for (const ProviderCard& card : m_cards) {
        // isHidden tells whether the card itself was hidden, whereas isVisible would also be false
        // for every card while the sheet is not on screen.
        if (!card.card->isHidden()) {
            names.append(card.provider.name);
        }
    }
    return names;
}

QWidget* HerdrCatalogueView::machineCard(const QString& id) const
{
    // The two lists run in parallel: the card at an index belongs to the machine at the same
    // index. Both lengths bound the loop.
    for (qsizetype index = 0; index < m_shownMachines.size() && index < m_machineCards.size(); ++index) {
        if (m_shownMachines.at(index).id == id) {
            return m_machineCards.at(index);
        }
    }
    return nullptr;
}

// Creates the fixed frame and the provider cards; texts that depend on the hub stay empty until
// refresh. Widgets are made without parents and adopted as their layouts and containers are put
// together.
void HerdrCatalogueView::build()
{
    using SetupParts::label;
    m_surface = new AgentOverlaySurface(this);
    m_surface->setGeometry(rect());
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    const int inset = int(Theme::catalogue.inset);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(int(Theme::catalogue.spacing));

    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Providers and machines"), OverlayStyle::title(), Theme::catalogue.text), 1);
    m_done = SetupParts::button(QStringLiteral("Done"), [this] {
        // The callback may be empty, in which case the button does nothing.
        if (m_close) {
            m_close();
        }
    });
    header->addWidget(m_done);
    column->addLayout(header);

    m_search = new LineField(Theme::setup.field, OverlayStyle::metadata(), QStringLiteral("Find a provider"));
    column->addWidget(m_search);

    // What goes into this widget scrolls. The header, the search field and the closing note are
    // added to the outer column and stay in sight.
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(int(Theme::catalogue.spacing));
    list->addWidget(label(QStringLiteral("Saved SSH machines"), OverlayStyle::title(), Theme::catalogue.text));
    m_listError = label({}, OverlayStyle::caption(), Theme::catalogue.orange, true);
    list->addWidget(m_listError);
    m_noMachines = label(QStringLiteral("No saved machines found. Add a machine using Herdr’s machine setup; it will "
                                        "appear here automatically."),
                         OverlayStyle::caption(), Theme::catalogue.text, true);
    list->addWidget(m_noMachines);
    // The machine cards get a container of their own, so refreshMachines can append to its layout
    // without working out a position among the other rows.
    auto* machines = new QWidget;
    m_machineList = new QVBoxLayout(machines);
    m_machineList->setContentsMargins(0, 0, 0, 0);
    m_machineList->setSpacing(int(Theme::catalogue.spacing));
    list->addWidget(machines);
    list->addWidget(SetupParts::link(QStringLiteral("SSH setup and authentication ↗"), OverlayStyle::metadata(),
                                     QStringLiteral("/docs/connecting-machines/"), m_opener));
    list->addWidget(new PanelDivider);
    list->addWidget(label(QStringLiteral("Agent providers"), OverlayStyle::title(), Theme::catalogue.text));
    list->addWidget(
        label(QStringLiteral("All recognised Herdr agents can be opened and controlled. Dedicated formatted "
                             "history is available for local Codex and Claude; other providers use their "
                             "full interactive terminal."),
              OverlayStyle::caption(), Theme::catalogue.text, true));
    for (const HerdrProvider& provider : HerdrProvider::all()) {
        list->addWidget(buildProviderCard(provider));
    }
    list->addStretch(1);
    auto* scroll = new PanelScrollArea;
    scroll->setContent(content);
    column->addWidget(scroll, 1);

    column->addWidget(label(QStringLiteral("Provider availability is checked separately on remote machines. Installed "
                                           "does not mean signed in."),
                            OverlayStyle::caption(), Theme::catalogue.secondary, true));
    m_surface->setContent(pane);
}

// Fills a ProviderCard step by step and stores it at the end. The list keeps a copy, so a pointer
// set after the append would be missing from it.
QWidget* HerdrCatalogueView::buildProviderCard(const HerdrProvider& provider)
{
    using SetupParts::label;
    auto* box = new ColumnCard(Theme::catalogue.providerCard, Theme::catalogue.providerSpacing);
    ProviderCard card{provider, box};
    auto* top = new QHBoxLayout;
    top->addWidget(label(provider.name, OverlayStyle::title(), Theme::catalogue.text), 1);
    card.availability = label({}, OverlayStyle::caption(), Theme::catalogue.secondary);
    card.availability->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    top->addWidget(card.availability);
    box->column().addLayout(top);
    box->column().addWidget(label(provider.note(), OverlayStyle::caption(), Theme::catalogue.text, true));
    // Without an integration the card's integration and button pointers stay null; refreshProvider
    // makes the same test before using them.
    if (!provider.integration) {
        box->column().addWidget(label(provider.launchable
                                          ? QStringLiteral("No separate integration required for terminal controls.")
                                          : QStringLiteral("Uses the agent’s own Herdr reporting."),
                                      OverlayStyle::caption(), Theme::catalogue.secondary, true));
    } else {
        auto* row = new QHBoxLayout;
        card.integration = label({}, OverlayStyle::caption(), Theme::catalogue.text);
        row->addWidget(card.integration, 1);
        // The provider is captured by value, since the reference passed in need not outlive this
        // call. The caption is empty until refreshProvider sets it.
        card.button = SetupParts::button({}, [this, provider] { pressIntegration(provider); });
        row->addWidget(card.button);
        box->column().addLayout(row);
    }
    m_cards.append(card);
    m_providerCards.insert(provider.id, box);
    return box;
}

// Recomputes everything from the hub, so it may be called at any time after build and as often as
// needed. A card filtered out by the search is not updated, which saves looking for its program;
// it is brought up to date in the same pass that shows it again.
void HerdrCatalogueView::refresh()
{
    refreshMachines();
    const QString search = m_search->text();
    for (const ProviderCard& card : m_cards) {
        const bool shown = matches(card.provider, search);
        card.card->setHidden(!shown);
        if (shown) {
            refreshProvider(card);
        }
    }
}

void HerdrCatalogueView::refreshMachines()
{
    const SavedMachines& saved = *m_client.savedMachines();
    SetupParts::setOptional(*m_listError, saved.machineListError());
    m_noMachines->setVisible(saved.machines().isEmpty());

    // A card holds nothing to click, so the list is simply made again when anything in it changed.
    QStringList states;
    // Worked out for every machine first, in list order, so that the lines can be compared with
    // the cards by index.
    for (const HerdrMachine& machine : saved.machines()) {
        states.append(machineState(m_client, machine));
    }
    // The machines can be equal while a state has moved on, for example from checking to
    // connected, so the lines are compared too. With no machines before or after, the loop has
    // nothing to compare and the function returns.
    if (saved.machines() == m_shownMachines && states.size() == m_machineCards.size()) {
        bool same = true;
        for (qsizetype index = 0; index < states.size() && same; ++index) {
            same = m_machineCards.at(index)->property("state").toString() == states.at(index);
        }
        if (same) {
            return;
        }
    }
    for (QWidget* card : std::as_const(m_machineCards)) {
        // deleteLater waits for the event loop. Hiding the card now takes it out of the layout at
        // once, so old and new cards are not shown together.
        card->hide();
        card->deleteLater();
    }
    m_machineCards.clear();
    m_shownMachines = saved.machines();
    for (qsizetype index = 0; index < m_shownMachines.size(); ++index) {
        const HerdrMachine& machine = m_shownMachines.at(index);
        auto* box = new ColumnCard(Theme::catalogue.machineCard, Theme::catalogue.machineSpacing);
        // The next refresh compares against this property, not the label, whose text may have been
        // altered for display.
        box->setProperty("state", states.at(index));
        box->column().addWidget(SetupParts::label(TextLabel::outsideLine(machine.label) + QStringLiteral(" · ")
                                                      + TextLabel::outsideLine(machine.session),
                                                  OverlayStyle::title(), Theme::catalogue.text));
        // Only an error is outside text; the other states are the app's own.
        const bool failed = machine.enabled && saved.machineErrors().contains(machine.id);
        QLabel* state = SetupParts::selectable(failed ? QString() : states.at(index), OverlayStyle::caption(),
                                               Theme::catalogue.text);
        if (failed) {
            TextLabel::setSentence(*state, states.at(index));
        }
        box->column().addWidget(state);
        m_machineList->addWidget(box);
        // Shown after joining the layout, which has given it a parent; without one it would open
        // as a window of its own.
        box->show();
        m_machineCards.append(box);
    }
}

void HerdrCatalogueView::refreshProvider(const ProviderCard& card) const
{
    const HerdrProvider& provider = card.provider;
    // Looked up again on each call, so a program installed while the sheet is open is noticed at
    // the next refresh.
    const bool installed = HerdrClient::findProgram(provider.executable).has_value();
    // A provider that cannot be launched says so whether or not its program was found.
    card.availability->setText(!provider.launchable ? QStringLiteral("Self-reporting")
                               : installed          ? QStringLiteral("Installed locally")
                                                    : QStringLiteral("Not found locally"));
    if (!provider.integration) {
        return;
    }
    const std::optional<HerdrIntegration> entry = integrationEntry(m_client, *provider.integration);
    card.integration->setText(QStringLiteral("Integration: ")
                              + (entry ? TextLabel::outsideLine(entry->state) : QStringLiteral("Not checked")));
    card.button->setText(entry ? QStringLiteral("Set up") : QStringLiteral("Check"));
    // With no entry the button offers a check, with an outdated one the setup, and with a current
    // one it disappears.
    card.button->setVisible(!entry || !entry->isCurrent());
    // Setting up or checking needs the program on this computer, and waits while other integration
    // work is running.
    card.button->setEnabled(!m_client.integrationBusy() && installed);
    // The caption may have changed length, so the row is told to ask for the button's size again.
    card.button->updateGeometry();
}

// Decides from the entry at the moment of the press, by the same test that chose the caption in
// refreshProvider. Installing names this one integration, while the check is called without an id.
void HerdrCatalogueView::pressIntegration(const HerdrProvider& provider) const
{
    if (!provider.integration) {
        return;
    }
    if (integrationEntry(m_client, *provider.integration)) {
        m_client.integrationSetup()->installIntegrations({*provider.integration});
    } else {
        m_client.integrationSetup()->checkIntegrations();
    }
}
