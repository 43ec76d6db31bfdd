/*
 * Builds the page for connecting this computer's agents and keeps it in step with the Herdr hub.
 * Hub signals only schedule an update; once per event-loop turn publish() takes a reading,
 * compares it with the last one shown and passes both to the sections. Values from the panel's
 * setters are published at once by the same route. The constructor must build the widgets before
 * the first publish, since that fills the sections. Two sheets share one layer above the page, and
 * guarded pointers tell which of them is open.
 */
#include "pages/HerdrSetupView.h"

#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexDailyControls.h"
#include "hub/HerdrClient.h"
#include "pages/HerdrCatalogueView.h"
#include "pages/SetupParts.h"
#include "pages/SetupTheme.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/CircleIconButton.h"
#include "ui/DialogFileChooser.h"
#include "ui/OpenLink.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/PanelDivider.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTextButton.h"
#include "ui/PanelTitle.h"
#include "ui/SheetLayer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

HerdrSetupView::HerdrSetupView(HerdrClient& client, double width, std::function<void()> close, Connections connections,
                               std::optional<QString> statusMessage, SignIn signIn, Services services, QWidget* parent)
    : QWidget(parent), m_client(client), m_width(width), m_close(std::move(close)), m_connections(std::move(connections)),
      m_statusMessage(std::move(statusMessage)), m_signIn(std::move(signIn)), m_services(std::move(services))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a focus policy the page could not take the keyboard focus itself, and Escape would
    // reach keyPressEvent() only through a focused child.
    setFocusPolicy(Qt::StrongFocus);
    // Must come before build(), which hands the opener to the links as they are created.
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
        connect(&m_client, signal, this, &HerdrSetupView::schedule);
    }
    connect(m_client.integrationSetup(), &IntegrationSetup::changed, this, &HerdrSetupView::schedule);
    // Called directly and not scheduled, so the page is filled before it is first shown.
    publish();
}

HerdrSetupView::~HerdrSetupView()
{
    // The sheets go first, while their close actions still find this view whole (and find no sheet).
    m_savedSessions.clear();
    m_catalogue.clear();
    // Cuts the cancelled() connection, so closing the layer cannot call the sheet setters on a
    // view that is being destroyed.
    m_sheets->disconnect(this);
    // Left to Qt, the layer would be deleted as a child by the QWidget destructor, after this
    // class's members are gone.
    delete m_sheets;
}

void HerdrSetupView::setWidth(double width)
{
    m_width = width;
    AgentOverlaySurface::sizePage(*this, int(width), Theme::setup.height);
}

void HerdrSetupView::setConnections(const Connections& connections)
{
    // Publishes at once. If an update is already queued, publish() clears its flag and the queued
    // call then does nothing.
    m_connections = connections;
    publish();
}

void HerdrSetupView::setStatusMessage(const std::optional<QString>& message)
{
    m_statusMessage = message;
    publish();
}

QSize HerdrSetupView::paneSize() const
{
    // The margin surrounds the surface on all sides, so it is taken off twice in each direction:
    // with a margin of 10, a page of 400 by 300 holds a pane of 380 by 280.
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
    column->setContentsMargins(int(Theme::setup.insetX), int(Theme::setup.insetY), int(Theme::setup.insetX),
                               int(Theme::setup.insetY));
    column->setSpacing(int(Theme::setup.spacing));

    auto* header = new QHBoxLayout;
    m_title = new PanelTitle(QStringLiteral("This computer"), m_client.status());
    m_title->wrapSubtitle();
    header->addWidget(m_title, 1);
    m_title->addTrailing(new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Close local agents"), [this] { m_close(); }));
    column->addLayout(header);

    m_content = new QWidget;
    auto* items = new QVBoxLayout(m_content);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(int(Theme::setup.spacing));
    // Captures by reference and so must not be kept beyond build().
    const auto caption = [&](const QString& text) {
        items->addWidget(SetupParts::label(text, OverlayStyle::metadata(), Theme::setup.secondary, true));
    };

    // Sections add their widgets to the column as they are constructed. The order of these
    // statements, with the captions between them, is the order on the page.
    m_codex = std::make_unique<SetupCodexSection>(*items, [this] { setSavedSessions(true); },
                                                  [this] { setProviderCatalogue(true); });
    items->addWidget(SetupParts::label(QStringLiteral("Connect to your running agents."), OverlayStyle::body(),
                                       Theme::setup.text, true));
    caption(QStringLiteral("Live Codex conversations connect automatically. Herdr provides terminal controls for its "
                           "managed agents."));
    m_providers = std::make_unique<SetupProvidersSection>(*items, m_signIn);
    m_herdr = std::make_unique<SetupHerdrSection>(*items);
    caption(QStringLiteral("Herdr events update the agent list, with a periodic connection check. Open chats refresh "
                           "independently, so switching agents does not wait for discovery."));
    items->addWidget(new PanelDivider);
    m_integrations = std::make_unique<SetupIntegrationsSection>(*items, m_client);
    m_agents = std::make_unique<SetupAgentsSection>(*items);
    caption(QStringLiteral("A current hook does not guarantee an active session link. Unknown status stays unknown; "
                           "approvals can be answered using the terminal controls in the conversation."));
    const auto link = [&](const QString& title, const QString& path) {
        OpenLink* shown = SetupParts::link(title, OverlayStyle::metadata(), path, m_services.openUrl);
        // The links are kept by their buttons, in the order they are created.
        m_links.append(shown->button());
        items->addWidget(shown);
    };
    link(QStringLiteral("Integration guide ↗"), QStringLiteral("/docs/integrations/"));
    link(QStringLiteral("Herdr installation guide ↗"), QStringLiteral("/docs/install/"));
    // The page holds the expanded state: a click on the header comes here, is inverted and goes
    // back through setAdvanced(). The task of chooseExecutable() can be dropped, because a QCoro
    // task runs on without its handle.
    m_advancedFields = std::make_unique<SetupAdvancedSection>(
        *items, m_client, [this] { setAdvanced(!m_advanced); }, [this] { (void)chooseExecutable(); });
    // Takes up spare height at the end, so a short page stays at the top.
    items->addStretch(1);

    // Only the middle part scrolls; the title above and the connection button below stay in view.
    auto* scroll = new PanelScrollArea;
    scroll->setContent(m_content);
    column->addWidget(scroll, 1);
    column->addWidget(new PanelDivider);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(SetupParts::label(QStringLiteral("Local connection"), OverlayStyle::metadata(),
                                        Theme::setup.secondary),
                      1);
    m_connect = new OverlayTextButton(QStringLiteral("Connect Herdr"), [this] { toggleConnection(); });
    bottom->addWidget(m_connect);
    column->addLayout(bottom);
    m_surface->setContent(pane);
}

// ---- Following the hub ----

void HerdrSetupView::schedule()
{
    // Many signals in one turn lead to one update: the first queues it, and the others return
    // here.
    if (m_scheduled) {
        return;
    }
    m_scheduled = true;
    // With this view as the context, the queued call is dropped if the view is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        // A setter may have published in the meantime and cleared the flag, in which case there is
        // nothing left to do.
        if (m_scheduled) {
            publish();
        }
    }, Qt::QueuedConnection);
}

void HerdrSetupView::publish()
{
    // Cleared before reading, so a change signalled during the rendering below queues a new update
    // and is not lost.
    m_scheduled = false;
    HerdrSetupReading now = HerdrSetupReading::read(m_client, m_connections, m_statusMessage);
    // Signals can arrive without altering anything that is shown; an equal reading ends the update
    // before any widget is touched.
    if (m_shown && now == *m_shown) {
        return;
    }
    // Points into m_shown, which must therefore keep the old reading until all sections have
    // rendered. Null marks the first time.
    const HerdrSetupReading* before = m_shown ? &*m_shown : nullptr;
    if (!before || now.status != before->status) {
        m_title->setSubtitle(now.status);
    }
    for (HerdrSetupSection* section : std::initializer_list<HerdrSetupSection*>{
             m_codex.get(), m_providers.get(), m_herdr.get(), m_integrations.get(), m_agents.get(), m_advancedFields.get()}) {
        section->render(now, before);
    }
    // Follows `active` and not `connected`, the same value that toggleConnection() asks for at the
    // click.
    m_connect->setTitle(now.active ? QStringLiteral("Disconnect Herdr") : QStringLiteral("Connect Herdr"));
    // Comes last: storing it earlier would overwrite the reading `before` points to, and the
    // sections would find no differences.
    m_shown = std::move(now);
}

// ---- Actions ----

void HerdrSetupView::keyPressEvent(QKeyEvent* event)
{
    // Reached when the page has the focus or a focused child passes the key on. Other keys go to
    // the base class, so parents can still handle them.
    if (event->key() == Qt::Key_Escape) {
        m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HerdrSetupView::setAdvanced(bool advanced)
{
    // Remembered here as well, since the header's click inverts this value.
    m_advanced = advanced;
    m_advancedFields->setExpanded(advanced);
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
    // Created on first use and then kept for later calls; a chooser passed in with the services is
    // used as it is.
    if (!m_services.chooser) {
        m_services.chooser = std::make_shared<DialogFileChooser>(*window());  // the panel, in front of it
    }
    // The chooser outlives the page if the page closes while it is open.
    const std::shared_ptr<platform::FileChooser> chooser = m_services.chooser;
    // The page may be deleted while the coroutine waits, and `this` would then dangle. The guarded
    // pointer becomes null instead.
    QPointer<HerdrSetupView> self(this);
    // A named local lives in the coroutine's frame, so the request stays valid for the whole wait.
    const platform::FileChooser::Request request{QString(), QStringLiteral("Choose the installed herdr executable."),
                                                 QString()};  // trap 1
    const std::optional<QString> chosen = co_await chooser->chooseFile(request);
    // Covers both a page that is gone and a dialog closed without a choice. Members may be used
    // only after this test, and the line below reaches them through `self`.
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
    // Asking for the state already in place does nothing, so "Done", Escape and repeated calls can
    // all end here.
    if (presented == savedSessions()) {
        return;
    }
    if (!presented) {
        dismiss(m_savedSessions);
        return;
    }
    // The sheet's close action returns to this setter. The pointer is assigned after present() has
    // cleared both, so only this sheet counts as open.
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
    // Both pointers are cleared before the layer takes the new content, so during the exchange
    // neither names the sheet being replaced.
    m_savedSessions.clear();
    m_catalogue.clear();
    m_sheets->present(content);
    return content;
}

void HerdrSetupView::dismiss(QPointer<QWidget>& sheet)
{
    // `sheet` refers to the member itself, so the pointer is copied before the member is cleared.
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
        // Visibility is judged relative to the content, so the result does not depend on the page
        // being on screen. Texts in a folded Advanced part and hidden messages are left out.
        if (shown->isVisibleTo(m_content) && !shown->text().isEmpty()) {
            texts.append(shown->text());
        }
    }
    return texts;
}

QLabel* HerdrSetupView::shownLabel(const QString& text) const
{
    // Searches the whole view, with title and bottom bar, where shownTexts() looks only at the
    // scrolled content. The first label with exactly this text is returned, or null if none is
    // shown.
    for (QLabel* shown : findChildren<QLabel*>()) {
        if (shown->text() == text && shown->isVisibleTo(this)) {
            return shown;
        }
    }
    return nullptr;
}

QList<CodexDailyButton*> HerdrSetupView::integrationButtons() const { return m_integrations->buttons(); }

QList<OverlayTextButton*> HerdrSetupView::signInButtons() const
{
    QList<OverlayTextButton*> buttons;
    // Goes through the current rows, so buttons in discarded rows that still await deletion are
    // not found.
    for (QWidget* row : m_providers->rows) {
        buttons.append(row->findChildren<OverlayTextButton*>());
    }
    return buttons;
}
