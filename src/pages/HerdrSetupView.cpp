#include "pages/HerdrSetupView.h"

#include "codex_controls/CodexDailyButton.h"
#include "codex_controls/CodexDailyControls.h"
#include "hub/HerdrClient.h"
#include "model/AgentProvider.h"
#include "pages/HerdrCatalogueView.h"
#include "pages/SetupParts.h"
#include "pages/SetupTheme.h"
#include "platform/OutsideText.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/AgentProviderIcon.h"
#include "ui/CircleIconButton.h"
#include "ui/DialogFileChooser.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/PanelDivider.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTextButton.h"
#include "ui/PanelTitle.h"
#include "ui/SheetLayer.h"
#include "ui/SpinnerView.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const Theme::Setup& look = Theme::setup;
using SetupParts::label;

// The small progress indicator beside a state that is still changing; it turns only while shown.
QWidget* spinner()
{
    auto* shown = new SpinnerView(look.spinnerSide, look.secondary.color());
    shown->setFixedSize(int(look.spinnerSide), int(look.spinnerSide));
    return shown;
}

// The filled circle of the Herdr state row.
class StateDot final : public QWidget {
public:
    StateDot()
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(int(look.stateDot), int(look.stateDot));
    }
    void setColor(Theme::Rgba color)
    {
        if (!(m_color == color)) {
            m_color = color;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color.color());
        painter.drawEllipse(QRectF(rect()));
    }

private:
    Theme::Rgba m_color = look.secondary;
};

// The title of a disclosure group: a chevron that points down while expanded, then the title.
class DisclosureTitle final : public QAbstractButton {
public:
    explicit DisclosureTitle(const QString& title)
    {
        setText(title);
        setFont(OverlayStyle::metadata());
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(title);
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return QSizeF(look.chevronSize + look.chevronSpacing + metrics.horizontalAdvance(text()), metrics.height())
                   .toSize()
               + QSize(1, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        const QRectF chevron(0, box.center().y() - look.chevronSize / 2, look.chevronSize, look.chevronSize);
        painter.save();
        painter.translate(chevron.center());
        painter.rotate(isChecked() ? 90 : 0);
        Symbols::draw(painter, QStringLiteral("chevron.right"), chevron.translated(-chevron.center()), look.secondary.color());
        painter.restore();
        painter.setFont(font());
        painter.setPen(look.text.color());
        painter.drawText(box.adjusted(look.chevronSize + look.chevronSpacing, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
};

QVBoxLayout* stack(QWidget* owner, double spacing)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(spacing));
    return column;
}

// Takes a list's rows out of the page; later, since a click in one of them may be what changed the list.
void discard(QList<QWidget*>& rows)
{
    for (QWidget* row : std::as_const(rows)) {
        row->hide();
        row->deleteLater();
    }
    rows.clear();
}

QString agentState(const HerdrAgent& agent)
{
    return TextLabel::outsideLine(agent.state) + QStringLiteral(" · ")
           + (agent.transcriptReference ? QStringLiteral("Session linked") : QStringLiteral("Waiting for session link"));
}

} // namespace

HerdrSetupView::HerdrSetupView(HerdrClient& client, double width, std::function<void()> close, Connections connections,
                               std::optional<QString> statusMessage, SignIn signIn, Services services, QWidget* parent)
    : QWidget(parent), m_client(client), m_width(width), m_close(std::move(close)), m_connections(std::move(connections)),
      m_statusMessage(std::move(statusMessage)), m_signIn(std::move(signIn)), m_services(std::move(services))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    if (!m_services.openUrl) {
        m_services.openUrl = platform::defaultUrlOpener();
    }
    build();
    setWidth(width);
    m_sheets = new SheetLayer(this);
    // Escape, or the window system closing a sheet's window, dismisses it as its own "Done" does.
    connect(m_sheets, &SheetLayer::cancelled, this, [this] {
        setSavedSessions(false);
        setProviderCatalogue(false);
    });
    // What the page shows, and nothing else: the selected agent's output changes the hub many times a second.
    for (void (HerdrClient::*signal)() :
         {&HerdrClient::codexAgentsChanged, &HerdrClient::codexConnectionErrorChanged, &HerdrClient::launchErrorChanged,
          &HerdrClient::connectedChanged, &HerdrClient::connectingChanged, &HerdrClient::startingServerChanged,
          &HerdrClient::activeChanged, &HerdrClient::errorChanged, &HerdrClient::sessionCountChanged,
          &HerdrClient::executablePathChanged, &HerdrClient::sessionNameChanged, &HerdrClient::inventoryChanged}) {
        connect(&m_client, signal, this, &HerdrSetupView::refresh);
    }
    connect(m_client.integrationSetup(), &IntegrationSetup::changed, this, &HerdrSetupView::refresh);
    refreshProviders();
    refresh();
}

HerdrSetupView::~HerdrSetupView()
{
    // The sheets go first, while their close actions still find this view whole (and find no sheet).
    m_savedSessions.clear();
    m_catalogue.clear();
    m_sheets->disconnect(this);
    delete m_sheets;
}

QString HerdrSetupView::stateText(ConnectionState state)
{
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

QString HerdrSetupView::capitalized(const QString& text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& character : result) {
        if (character.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            character = character.toUpper();
            wordStart = false;
        }
    }
    return result;
}

void HerdrSetupView::setWidth(double width)
{
    m_width = width;
    const int margin = int(AgentOverlaySurface::margin());
    setFixedSize(int(width) + 2 * margin, int(look.height) + 2 * margin);
}

void HerdrSetupView::setConnections(const Connections& connections)
{
    if (connections != m_connections) {
        m_connections = connections;
        refreshProviders();
    }
}

void HerdrSetupView::setStatusMessage(const std::optional<QString>& message)
{
    m_statusMessage = message;
    SetupParts::setOptional(*m_signInMessage, m_statusMessage);
}

QSize HerdrSetupView::paneSize() const
{
    const int margin = int(AgentOverlaySurface::margin());
    return size() - QSize(2 * margin, 2 * margin);
}

// ---- Building ----

void HerdrSetupView::build()
{
    m_surface = new AgentOverlaySurface(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_surface);
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(int(look.insetX), int(look.insetY), int(look.insetX), int(look.insetY));
    column->setSpacing(int(look.spacing));

    auto* header = new QHBoxLayout;
    m_title = new PanelTitle(QStringLiteral("This computer"), m_client.status());
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    header->addWidget(new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Close local agents"), [this] { m_close(); }),
                      0, Qt::AlignVCenter);
    column->addLayout(header);

    m_content = new QWidget;
    auto* items = stack(m_content, look.spacing);
    const auto add = [items](auto* item) {
        items->addWidget(item);
        return item;
    };
    const auto caption = [&](const QString& text) {
        return add(label(text, OverlayStyle::metadata(), look.secondary, true));
    };

    m_codexLine = add(label({}, OverlayStyle::metadata(), look.text));
    m_savedButton = SetupParts::button(QStringLiteral("Saved Codex conversations…"), [this] { setSavedSessions(true); });
    items->addWidget(m_savedButton, 0, Qt::AlignLeft);
    m_catalogueButton = SetupParts::button(QStringLiteral("All providers and SSH machines…"),
                                           [this] { setProviderCatalogue(true); });
    items->addWidget(m_catalogueButton, 0, Qt::AlignLeft);
    m_codexError = add(label({}, OverlayStyle::metadata(), look.orange, true));
    m_launchError = add(label({}, OverlayStyle::metadata(), look.orange, true));
    add(label(QStringLiteral("Connect to your running agents."), OverlayStyle::body(), look.text, true));
    caption(QStringLiteral("Live Codex conversations connect automatically. Herdr provides terminal controls for its "
                           "managed agents."));
    auto* providers = add(new QWidget);
    m_providerRows = stack(providers, look.spacing);
    m_signInMessage = add(label({}, OverlayStyle::metadata(), look.secondary, true));

    auto* state = new QHBoxLayout;
    state->setSpacing(int(look.stateSpacing));
    m_stateDot = new StateDot;
    state->addWidget(m_stateDot);
    m_stateText = label({}, OverlayStyle::metadata(), look.text);
    m_stateText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    state->addWidget(m_stateText);
    m_connectionSpinner = spinner();
    state->addWidget(m_connectionSpinner);
    state->addStretch(1);
    items->addLayout(state);
    m_error = add(SetupParts::selectable({}, OverlayStyle::metadata(), look.orange));
    m_conversations = add(label({}, OverlayStyle::metadata(), look.text, true));
    caption(QStringLiteral("Herdr events update the agent list, with a periodic connection check. Open chats refresh "
                           "independently, so switching agents does not wait for discovery."));
    add(new PanelDivider);

    auto* integrations = new QHBoxLayout;
    auto* heading = label(QStringLiteral("Agent integrations"), OverlayStyle::label(), look.text);
    integrations->addWidget(heading, 1);
    m_integrationSpinner = spinner();
    integrations->addWidget(m_integrationSpinner);
    m_check = SetupParts::button(QStringLiteral("Check"), [this] { m_client.integrationSetup()->checkIntegrations(); });
    integrations->addWidget(m_check);
    items->addLayout(integrations);
    caption(QStringLiteral("Hooks connect each terminal to its session. Installing them updates provider configuration "
                           "on this computer; it does not sign you in or restart running agents."));
    m_integrationRows = stack(add(new QWidget), look.spacing);
    m_setUpDetected = SetupParts::button(QStringLiteral("Set up detected agents"), [this] {
        m_client.integrationSetup()->installIntegrations(m_client.integrationSetup()->recommendedIntegrations());
    });
    items->addWidget(m_setUpDetected, 0, Qt::AlignLeft);
    m_integrationMessage = add(SetupParts::selectable({}, OverlayStyle::metadata(), look.text));
    m_agentRows = stack(add(new QWidget), look.spacing);
    caption(QStringLiteral("A current hook does not guarantee an active session link. Unknown status stays unknown; "
                           "approvals can be answered using the terminal controls in the conversation."));
    const auto link = [&](const QString& title, const QString& path) {
        PanelTextButton* shown = SetupParts::link(title, OverlayStyle::metadata(), path, m_services.openUrl);
        m_links.append(shown);
        items->addWidget(shown, 0, Qt::AlignLeft);
    };
    link(QStringLiteral("Integration guide ↗"), QStringLiteral("/docs/integrations/"));
    link(QStringLiteral("Herdr installation guide ↗"), QStringLiteral("/docs/install/"));
    add(buildAdvanced());
    items->addStretch(1);

    auto* scroll = new PanelScrollArea;
    scroll->setContent(m_content);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(scroll, 1);
    column->addWidget(new PanelDivider);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label(QStringLiteral("Local connection"), OverlayStyle::metadata(), look.secondary), 1);
    m_connect = new OverlayTextButton(QStringLiteral("Connect Herdr"), [this] { toggleConnection(); });
    bottom->addWidget(m_connect);
    column->addLayout(bottom);
    m_surface->setContent(pane);
}

QWidget* HerdrSetupView::buildAdvanced()
{
    auto* group = new QWidget;
    auto* column = stack(group, 0);
    auto* toggle = new DisclosureTitle(QStringLiteral("Advanced"));
    m_advancedToggle = toggle;
    connect(toggle, &QAbstractButton::clicked, this, [this] { setAdvanced(!m_advanced); });
    column->addWidget(toggle, 0, Qt::AlignLeft);

    m_advancedContent = new QWidget;
    auto* fields = stack(m_advancedContent, look.spacing);
    fields->setContentsMargins(0, int(look.advancedTop), 0, 0);
    fields->addWidget(label(QStringLiteral("Herdr executable"), OverlayStyle::metadata(), look.text));
    auto* program = new QHBoxLayout;
    m_executable = SetupParts::field(QStringLiteral("Find automatically"));
    connect(m_executable, &QLineEdit::textEdited, this, [this](const QString& path) { m_client.setExecutablePath(path); });
    program->addWidget(m_executable, 1);
    program->addWidget(new OverlayTextButton(QStringLiteral("Choose…"), [this] { (void)chooseExecutable(); }));
    fields->addLayout(program);
    m_session = SetupParts::field(QStringLiteral("All running sessions (automatic)"));
    connect(m_session, &QLineEdit::textEdited, this, [this](const QString& name) { m_client.setSessionName(name); });
    fields->addWidget(m_session);
    fields->addWidget(label(QStringLiteral("Leave the session blank to discover all local sessions."),
                            OverlayStyle::metadata(), look.secondary, true));
    m_advancedContent->hide();
    column->addWidget(m_advancedContent);
    return group;
}

// ---- Following the hub ----

void HerdrSetupView::refresh()
{
    const HerdrClient& hub = m_client;
    m_title->setSubtitle(hub.status());
    m_codexLine->setText(QStringLiteral("Codex · %1 live conversations").arg(hub.codexAgents().size()));
    SetupParts::setOptional(*m_codexError, hub.codexConnectionError());
    SetupParts::setOptional(*m_launchError, hub.launchError());
    SetupParts::setOptional(*m_signInMessage, m_statusMessage);

    static_cast<StateDot*>(m_stateDot)->setColor(hub.connected() ? look.connected : look.secondary);
    m_stateText->setText(hub.status());
    m_connectionSpinner->setVisible(hub.connecting() || hub.startingServer());
    SetupParts::setOptional(*m_error, hub.error());
    m_conversations->setVisible(hub.connected());
    if (hub.connected()) {
        m_conversations->setText(QStringLiteral("%1 terminal conversations found. Open Your agents to view their output.")
                                     .arg(hub.inventory().primary.size()));
    }

    const bool busy = hub.integrationBusy();
    m_integrationSpinner->setVisible(busy);
    m_check->setEnabled(!busy);
    refreshIntegrations();
    m_setUpDetected->setVisible(!hub.integrationSetup()->recommendedIntegrations().isEmpty());
    m_setUpDetected->setEnabled(!busy);
    SetupParts::setOptional(*m_integrationMessage, hub.integrationSetup()->message());
    refreshAgents();

    m_advancedContent->setEnabled(!hub.active());
    // The hub's value wins, but a field being typed in already holds it: leave its cursor alone.
    if (m_executable->text() != hub.executablePath()) {
        m_executable->setText(hub.executablePath());
    }
    if (m_session->text() != hub.sessionName()) {
        m_session->setText(hub.sessionName());
    }
    m_connect->setTitle(hub.active() ? QStringLiteral("Disconnect Herdr") : QStringLiteral("Connect Herdr"));
}

void HerdrSetupView::refreshProviders()
{
    discard(m_providerWidgets);
    for (AgentProvider provider : allAgentProviders()) {
        const auto entry = m_connections.find(provider);
        if (entry == m_connections.end()) {
            continue;
        }
        auto* row = new QWidget;
        row->setMinimumHeight(int(look.rowMinimumHeight));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(int(look.rowSpacing));
        line->addWidget(new AgentProviderIcon(programName(provider), look.providerIcon));
        auto* text = new QWidget;
        auto* lines = stack(text, look.lineSpacing);
        lines->addWidget(label(rawValue(provider), OverlayStyle::label(), look.text));
        lines->addWidget(label(stateText(entry->second), OverlayStyle::metadata(), look.secondary));
        line->addWidget(text, 1);
        const bool offersSignIn =
            entry->second == ConnectionState::disconnected || entry->second == ConnectionState::otherAccount;
        if (offersSignIn && m_signIn) {
            line->addWidget(new OverlayTextButton(QStringLiteral("Sign in…"), [this, provider] {
                if (m_signIn) {
                    m_signIn(provider);
                }
            }));
        }
        m_providerRows->addWidget(row);
        row->show();
        m_providerWidgets.append(row);
    }
}

void HerdrSetupView::refreshIntegrations()
{
    const QList<HerdrIntegration>& integrations = m_client.integrationSetup()->integrations();
    const bool busy = m_client.integrationBusy();
    if (integrations == m_shownIntegrations) {
        for (CodexDailyButton* button : integrationButtons()) {
            button->setEnabled(!busy);
        }
        return;
    }
    discard(m_integrationWidgets);
    m_shownIntegrations = integrations;
    for (const HerdrIntegration& integration : integrations) {
        auto* row = new QWidget;
        row->setMinimumHeight(int(look.rowMinimumHeight));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* text = new QWidget;
        auto* lines = stack(text, look.lineSpacing);
        lines->addWidget(label(TextLabel::outsideLine(capitalized(integration.id)), OverlayStyle::label(), look.text));
        lines->addWidget(label(TextLabel::outsideLine(integration.state), OverlayStyle::metadata(),
                               integration.isCurrent() ? look.secondary : look.orange));
        const bool conversation = providerOfProgram(integration.id).has_value();
        lines->addWidget(label(conversation ? QStringLiteral("Conversation + terminal output")
                                            : QStringLiteral("Terminal output · formatted history unavailable"),
                               OverlayStyle::metadata(), look.secondary));
        line->addWidget(text, 1);
        if (!integration.isCurrent()) {
            const bool missing = integration.state == QLatin1String("not installed");
            auto* button = SetupParts::button(missing ? QStringLiteral("Install") : QStringLiteral("Repair"),
                                              [this, id = integration.id] {
                                                  m_client.integrationSetup()->installIntegrations({id});
                                              });
            button->setEnabled(!busy);
            line->addWidget(button);
        }
        m_integrationRows->addWidget(row);
        row->show();
        m_integrationWidgets.append(row);
    }
}

void HerdrSetupView::refreshAgents()
{
    QList<QPair<QString, QString>> agents;
    for (const HerdrAgent& agent : m_client.inventory().all) {
        agents.append({TextLabel::outsideLine(agent.displayTitle()), agentState(agent)});
    }
    if (agents == m_shownAgents) {
        return;
    }
    discard(m_agentWidgets);
    m_shownAgents = agents;
    for (const auto& [title, state] : std::as_const(m_shownAgents)) {
        auto* row = new QWidget;
        auto* lines = stack(row, look.lineSpacing);
        lines->addWidget(label(title, OverlayStyle::label(), look.text));
        lines->addWidget(label(state, OverlayStyle::metadata(), look.secondary));
        m_agentRows->addWidget(row);
        row->show();
        m_agentWidgets.append(row);
    }
}

// ---- Actions ----

void HerdrSetupView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HerdrSetupView::setAdvanced(bool advanced)
{
    m_advanced = advanced;
    m_advancedToggle->setChecked(advanced);
    m_advancedContent->setVisible(advanced);
}

// Decided at the click: the connection may have come up or gone since the title was drawn.
void HerdrSetupView::toggleConnection()
{
    if (m_client.active()) {
        m_client.disconnect(HerdrClient::Reconnect::forget);
    } else {
        m_client.connectManaged();
    }
}

QCoro::Task<> HerdrSetupView::chooseExecutable()
{
    if (!m_services.chooser) {
        m_services.chooser = std::make_shared<DialogFileChooser>();
    }
    // The chooser outlives the page if the page closes while it is open.
    const std::shared_ptr<platform::FileChooser> chooser = m_services.chooser;
    QPointer<HerdrSetupView> self(this);
    const std::optional<QString> chosen =
        co_await chooser->chooseFile({QString(), QStringLiteral("Choose the installed herdr executable."), QString()});
    if (!self || !chosen) {
        co_return;
    }
    self->m_client.chooseExecutable(*chosen);
}

// ---- Sheets ----

CodexDailyControls* HerdrSetupView::savedSessionsSheet() const
{
    return qobject_cast<CodexDailyControls*>(m_savedSessions.data());
}

HerdrCatalogueView* HerdrSetupView::catalogueSheet() const
{
    return qobject_cast<HerdrCatalogueView*>(m_catalogue.data());
}

void HerdrSetupView::setSavedSessions(bool presented)
{
    if (presented == savedSessions()) {
        return;
    }
    if (!presented) {
        dismiss(m_savedSessions);
        return;
    }
    m_savedSessions = present(new CodexDailyControls(m_client, QString(), QStringLiteral("Saved conversations"),
                                                     [this] { setSavedSessions(false); }, QStringLiteral("Sessions")));
}

void HerdrSetupView::setProviderCatalogue(bool presented)
{
    if (presented == providerCatalogue()) {
        return;
    }
    if (!presented) {
        dismiss(m_catalogue);
        return;
    }
    m_catalogue = present(new HerdrCatalogueView(m_client, [this] { setProviderCatalogue(false); }, m_services.openUrl));
}

// The layer holds one sheet: a new one takes the place of the other.
QWidget* HerdrSetupView::present(QWidget* content)
{
    m_savedSessions.clear();
    m_catalogue.clear();
    m_sheets->present(content);
    return content;
}

void HerdrSetupView::dismiss(QPointer<QWidget>& sheet)
{
    QWidget* content = sheet.data();
    sheet.clear();
    // The layer deletes the sheet later: its own "Done" may be what dismisses it.
    if (content && content == m_sheets->current()) {
        m_sheets->dismiss();
    }
}

// ---- Parts ----

QStringList HerdrSetupView::shownTexts() const
{
    QStringList texts;
    for (const QLabel* shown : m_content->findChildren<QLabel*>()) {
        if (shown->isVisibleTo(m_content) && !shown->text().isEmpty()) {
            texts.append(shown->text());
        }
    }
    return texts;
}

QLabel* HerdrSetupView::shownLabel(const QString& text) const
{
    for (QLabel* shown : findChildren<QLabel*>()) {
        if (shown->text() == text && shown->isVisibleTo(this)) {
            return shown;
        }
    }
    return nullptr;
}

QList<CodexDailyButton*> HerdrSetupView::integrationButtons() const
{
    QList<CodexDailyButton*> buttons;
    for (QWidget* row : m_integrationWidgets) {
        buttons.append(row->findChildren<CodexDailyButton*>());
    }
    return buttons;
}

QList<OverlayTextButton*> HerdrSetupView::signInButtons() const
{
    QList<OverlayTextButton*> buttons;
    for (QWidget* row : m_providerWidgets) {
        buttons.append(row->findChildren<OverlayTextButton*>());
    }
    return buttons;
}
