#include "conversation/HerdrOutputView.h"

#include "actions/AgentActions.h"
#include "bridges/CodexRequestControllerInterface.h"
#include "cards/CappedScrollArea.h"
#include "cards/CodexRequestList.h"
#include "cards/CardTheme.h"
#include "cards/PermissionCard.h"
#include "commands/TerminalScreenNotice.h"
#include "conversation/AttachmentChips.h"
#include "conversation/AttentionBanner.h"
#include "conversation/ComposerField.h"
#include "conversation/CodexControlsRow.h"
#include "conversation/ComposerTheme.h"
#include "conversation/ConversationArea.h"
#include "conversation/ConversationComposer.h"
#include "conversation/ConversationDropTarget.h"
#include "conversation/ConversationFooter.h"
#include "conversation/GiveWay.h"
#include "conversation/ConversationHeader.h"
#include "conversation/ConversationPanel.h"
#include "conversation/ConversationSheets.h"
#include "conversation/ConversationTheme.h"
#include "conversation/OutsideTerminalNote.h"
#include "conversation/PendingRequestCard.h"
#include "conversation/ReplyNotes.h"
#include "conversation/TerminalControlsPad.h"
#include "hub/HerdrClient.h"
#include "model/HerdrProtocol.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTextButton.h"
#include "ui/SheetLayer.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScopedValueRollback>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <tuple>
#include <utility>

namespace {

// A hairline across the column.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("rule"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ConversationTheme::frame.divider.color());
    }
};

// A failure as this window says it. The connection's "…choose its executable below." points at the
// setup page's fields, which are not in this window: here it says where they are.
QString windowSentence(const QString& failure)
{
    if (failure == HerdrProtocol::notFound) {
        return QStringLiteral("Herdr was not found. Install it or choose its executable in Connections.");
    }
    return failure;
}

// A column without margins.
QVBoxLayout* column(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

HerdrOutputView::HerdrOutputView(HerdrClient& client, std::function<void()> close, std::function<void(bool)> resize,
                                 QWidget* parent)
    : HerdrOutputView(client, std::move(close), std::move(resize), ConversationHubActions{}, parent)
{
}

HerdrOutputView::HerdrOutputView(HerdrClient& client, std::function<void()> close, std::function<void(bool)> resize,
                                 ConversationHubActions actions, QWidget* parent)
    : QWidget(parent), m_close(close ? std::move(close) : [] {}), m_resize(resize ? std::move(resize) : [](bool) {}),
      m_panel(new ConversationPanel(client, m_resize, std::move(actions), this))
{
    build();
    m_shown = m_panel->snapshot().agent;  // a window made over a selection shows it from the start
    connect(m_panel, &ConversationPanel::snapshotChanged, this, [this](const auto& now, const auto& before) {
        using S = ConversationSnapshot;
        if (now.agent) {
            m_shown = now.agent;
        }
        if (now.selectedID != before.selectedID) {
            selectionChanged(before.selectedID);
        }
        if (!samePart(now, before, &S::selectedID, &S::agent, &S::hookReview, &S::startupAttention, &S::showTerminal,
                      &S::codexPending, &S::error, &S::outputError, &S::sendStatus, &S::attachments,
                      &S::permissionRequests, &S::noticeApplies, &S::conversationGone, &S::queueHeld, [](const S& s) {
                          return std::tuple(s.view.compact, s.view.raw, s.view.screenNotice);
                      })) {
            refresh();
        }
    });
    // "End session" closed the agent's pane: the window goes with it.
    connect(&client.actions(), &AgentActions::closed, this, [this](const QString& agentID) {
        if (m_shown && m_shown->id() == agentID) {
            m_panel->update([](ConversationPanel::ViewState& state) { state.away.reset(); });  // it waits for none
            m_close();
        }
    });
    // The agents come back as the hub lists them again (Herdr answers again).
    connect(&client, &HerdrClient::inventoryChanged, this, [this] {
        if (m_panel->state().away) {
            QMetaObject::invokeMethod(this, &HerdrOutputView::showLostAgent, Qt::QueuedConnection);
        }
    });
    refresh();
}

HerdrOutputView::~HerdrOutputView() { m_panel->removePasteMonitor(); }

void HerdrOutputView::build()
{
    // No layout here: the shell sets the window's height, and the fixed box must not hold it open.
    m_surface = new AgentOverlaySurface(this);
    auto* surface = m_surface;
    m_body = new QWidget;
    m_body->setFixedSize(ConversationTheme::frame.width, ConversationTheme::frame.height);
    surface->setContent(m_body);
    auto* sections = column(m_body, ConversationTheme::frame.spacing);
    sections->setContentsMargins(ConversationTheme::frame.marginH, ConversationTheme::frame.marginV,
                                 ConversationTheme::frame.marginH, ConversationTheme::frame.marginV);
    sections->setAlignment(Qt::AlignTop);

    m_header = new ConversationHeader(*m_panel, [this] { m_close(); }, m_body);
    sections->addWidget(m_header);
    sections->addWidget(new Divider(m_body));

    m_codexSection = new QWidget(m_body);
    m_codexSection->setObjectName(QStringLiteral("codexSection"));
    auto* codex = column(m_codexSection, 6);
    m_codexRow = new CodexControlsRow(*m_panel, m_codexSection);
    codex->addWidget(m_codexRow);
    m_codexRequests = new QWidget(m_codexSection);
    column(m_codexRequests, 0);
    m_codexRequests->setObjectName(QStringLiteral("codexRequests"));
    codex->addWidget(m_codexRequests);
    sections->addWidget(m_codexSection);

    m_banner = new AttentionBanner(*m_panel, m_body);
    sections->addWidget(m_banner);
    m_outsideNote = new OutsideTerminalNote(*m_panel, m_body);
    sections->addWidget(m_outsideNote);
    m_error = TextLabel::plain({}, OverlayStyle::metadata(), ConversationTheme::frame.error.color(),
                               TextLabel::Lines::wrapped, m_body);
    m_error->setObjectName(QStringLiteral("errorLine"));
    TextLabel::clampLines(*m_error, ConversationTheme::frame.statusLines);
    sections->addWidget(m_error);

    freshScrollArea();
    sections->addWidget(m_scroll, 1);
    m_conversationRule = new Divider(m_body);
    sections->addWidget(m_conversationRule);

    m_expand = new PanelTextButton(QStringLiteral("Expand to respond"), OverlayStyle::metadata(),
                                   Theme::palette.accentText.color(), [this] { m_panel->setCompact(false); }, m_body);
    m_expand->setObjectName(QStringLiteral("expandToRespond"));
    sections->addWidget(m_expand, 0, Qt::AlignLeft);
    m_pad = new TerminalControlsPad(*m_panel, m_body);
    sections->addWidget(m_pad);
    m_reply = buildReplyGroup();
    sections->addWidget(m_reply);
    m_footer = new ConversationFooter(*m_panel, m_body);
    sections->addWidget(m_footer);
    // Where the conversation has given way to nothing, what little room is left and nothing takes stays
    // below the column: the conversation that is not there takes no space between the sections.
    sections->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    m_body->installEventFilter(this);
    m_sheetLayer = new SheetLayer(m_body);
    m_sheetLayer->keepClear(m_header);  // a sheet covers the conversation, never the header
    m_sheets = new ConversationSheets(*m_panel, *m_sheetLayer, this);
    m_dropTarget = new ConversationDropTarget(*m_panel, this);
}

QWidget* HerdrOutputView::buildReplyGroup()
{
    auto* group = new QWidget(m_body);
    group->setObjectName(QStringLiteral("replyGroup"));
    auto* parts = column(group, ConversationTheme::frame.spacing);
    m_request = new PendingRequestCard(*m_panel, group);
    m_request->setObjectName(QStringLiteral("requestCard"));
    parts->addWidget(m_request);
    m_notice = buildNotice();
    m_notice->setParent(group);
    parts->addWidget(m_notice);
    m_sendStatus = TextLabel::plain({}, OverlayStyle::metadata(), ConversationTheme::frame.sendStatus.color(),
                                    TextLabel::Lines::wrapped, group);
    m_sendStatus->setObjectName(QStringLiteral("sendStatus"));
    m_sendStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_sendStatusLines = ConversationTheme::frame.statusLines;
    TextLabel::clampLines(*m_sendStatus, m_sendStatusLines);
    parts->addWidget(m_sendStatus);
    m_chips = new AttachmentChips([this](const QUrl& url) { m_panel->removeAttachment(url); }, group);
    parts->addWidget(m_chips);
    m_replyNotes = new ReplyNotes(*m_panel, group);
    parts->addWidget(m_replyNotes);
    m_composer = new ConversationComposer(*m_panel, group);
    parts->addWidget(m_composer);
    // A field that stands taller than its lines keeps its height as they change: the plan follows them.
    connect(m_composer->field(), &ComposerField::naturalHeightChanged, this, &HerdrOutputView::fitSections);
    return group;
}

// Where a command's screen (or a question handed back) opened in the agent's terminal: a holder for the
// notice, which is built afresh for each command and agent.
QWidget* HerdrOutputView::buildNotice()
{
    auto* notice = new QWidget;
    notice->setObjectName(QStringLiteral("screenNotice"));
    column(notice, 0);
    return notice;
}

void HerdrOutputView::refreshNotice(bool shown)
{
    const auto& notice = m_panel->snapshot().view.screenNotice;
    const QString key = shown ? notice->first + QLatin1Char('\n') + notice->second.id() : QString();
    if (key == m_noticeKey) {
        return;
    }
    m_noticeKey = key;
    if (m_noticeCard) {
        m_noticeCard->hide();
        m_noticeCard->deleteLater();
    }
    if (shown) {
        m_noticeCard = new TerminalScreenNotice(notice->first, notice->second, [panel = QPointer<ConversationPanel>(m_panel)] {
            if (panel) {
                panel->update([](auto& state) { state.screenNotice.reset(); });
            }
        }, m_notice, m_panel->hub().actions().outsideTerminal());
        m_notice->layout()->addWidget(m_noticeCard);
    }
}

void HerdrOutputView::freshScrollArea()
{
    auto* area = new PanelScrollArea(m_body);
    area->setObjectName(QStringLiteral("conversationScroll"));
    // A click lets the keys scroll the conversation; Tab passes it by, as it has nothing to show that it
    // holds the keyboard.
    area->setFocusPolicy(Qt::ClickFocus);
    // It takes what the other sections leave and asks for nothing: it gives way first, down to nothing,
    // so the sections around it are always whole, also in the compact window.
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    area->setMinimumHeight(0);
    area->keepsItsOwnEdges();  // the conversation aligns itself to its lines
    area->setContent(new ConversationArea(*m_panel));
    area->installEventFilter(this);
    m_atBottom = true;
    QScrollBar* bar = area->verticalScrollBar();
    // At the bottom it stays at the bottom as the content grows; scrolled up, it stays put.
    connect(bar, &QScrollBar::valueChanged, area, [this, area, bar](int value) {
        if (area == m_scroll) {
            m_atBottom = value >= bar->maximum();
        }
    });
    connect(bar, &QScrollBar::rangeChanged, area, [this, area, bar](int, int maximum) {
        if (area == m_scroll && m_atBottom) {
            bar->setValue(maximum);
        }
    });
    QScrollArea* previous = std::exchange(m_scroll, area);
    if (previous) {
        delete m_body->layout()->replaceWidget(previous, area);  // the old item is ours to delete
        previous->hide();
        previous->deleteLater();
    }
}

// The request list of `thread`: a new one for another thread.
void HerdrOutputView::followCodexThread(const QString& thread)
{
    CodexRequestControllerInterface& controller = m_panel->hub().codexRequests();
    if (thread != m_codexThread || !m_codexList) {
        delete m_codexList;
        m_codexThread = thread;
        m_codexList = new CodexRequestList(controller, thread, platform::defaultUrlOpener(), m_codexRequests);
        m_codexRequests->layout()->addWidget(m_codexList);
    }
}

void HerdrOutputView::selectionChanged(const std::optional<QString>& before)
{
    freshScrollArea();
    m_panel->update([](ConversationPanel::ViewState& state) {
        state.raw = false;
        state.padFold.reset();
        state.terminalText.clear();
    });
    // An agent the hub dropped leaves the window showing no agent until it is listed again, or, once its
    // source is seen answering without it, closes the window (`closeIfEnded`).
    const std::optional<QString>& now = m_panel->snapshot().selectedID;
    const bool lost = !now && isVisible() && before && m_shown && m_shown->id() == *before;
    const std::optional<HerdrAgent> away = lost ? m_shown : std::nullopt;
    m_panel->update([&away](ConversationPanel::ViewState& state) { state.away = away; });
    if (away) {
        // Decided once the turn is over: the turn that cleared the selection may select again (a connect, a
        // new terminal in the pane), and a listing that failed says so only after it dropped its rows.
        QMetaObject::invokeMethod(this, &HerdrOutputView::closeIfEnded, Qt::QueuedConnection);
    }
}

void HerdrOutputView::closeIfEnded()
{
    HerdrClient& hub = m_panel->hub();
    const ConversationPanel::ViewState& state = m_panel->state();
    if (!state.away || state.migration || hub.selectedID() || !isVisible()) {
        return;
    }
    const QList<HerdrAgent> listed = hub.inventory().all;
    const bool stillListed = std::any_of(listed.cbegin(), listed.cend(), [&](const HerdrAgent& agent) {
        return HerdrProtocol::sameAgent(agent, *state.away);
    });
    // Through an outage (Herdr reconnecting, the Codex server away, a failed scan) the window waits for it.
    if (!stillListed && hub.listingAnswers(*state.away)) {
        m_close();
    }
}

void HerdrOutputView::showLostAgent()
{
    HerdrClient& hub = m_panel->hub();
    const std::optional<HerdrAgent> away = m_panel->state().away;
    if (!away || hub.selectedID() || !isVisible()) {
        return;
    }
    for (const HerdrAgent& listed : hub.inventory().all) {
        if (HerdrProtocol::sameAgent(listed, *away)) {
            hub.select(listed, window()->isActiveWindow());
            return;
        }
    }
}

std::optional<HerdrAgent> HerdrOutputView::agent() const { return m_panel->agent(); }

QString HerdrOutputView::text() const
{
    const auto agent = m_panel->agent();
    return (agent ? TextLabel::outsideLine(m_panel->displayTitle()) : QString()) + QLatin1Char('\n') + m_panel->statusLabel();
}

void HerdrOutputView::openTerminal()
{
    m_panel->update([](ConversationPanel::ViewState& state) { state.interactiveTerminal = true; });
}

void HerdrOutputView::focusComposer()
{
    // A sheet over the window keeps the keyboard.
    if (m_composer->isVisibleTo(this) && !ConversationSheets::presents(m_panel->state())) {
        m_composer->field()->setFocus(Qt::OtherFocusReason);
    }
}

HerdrTerminalSheet* HerdrOutputView::terminalSheet() const { return m_sheets->terminalSheet(); }

bool HerdrOutputView::expandApplies() const
{
    const ConversationSnapshot& now = m_panel->snapshot();
    if (!now.view.compact) {
        return false;
    }
    if (now.view.raw || now.hookReview || now.startupAttention) {
        return true;
    }
    return now.agent
        && (now.agent->agentState() == AgentState::blocked || now.codexPending || !now.permissionRequests.isEmpty());
}

void HerdrOutputView::refresh()
{
    const ConversationSnapshot& now = m_panel->snapshot();
    const ConversationPanel::ViewState& state = now.view;
    const auto& agent = now.agent;
    const bool live = agent && agent->isCodexLive();
    const bool outside = agent && agent->isExternal();
    const bool herdr = agent && !live && !outside;
    const bool attention = (agent && agent->agentState() == AgentState::blocked) || now.hookReview || now.startupAttention;

    fitBox();

    m_codexSection->setVisible(live);
    if (live) {
        followCodexThread(agent->paneID);
    }
    const bool codexPending = live && now.codexPending;
    m_codexRequests->setVisible(codexPending && !state.compact);
    m_bannerApplies = herdr && attention;
    m_outsideNote->setVisible(outside);

    // The output's failure is the shown agent's: one the hub still holds after its agent went is stale.
    std::optional<QString> error = now.error;
    if (agent && !error && now.showTerminal) {
        error = now.outputError;
    }
    TextLabel::setSentence(*m_error, windowSentence(error.value_or(QString())));
    m_error->setVisible(error.has_value());

    m_expand->setVisible(expandApplies());
    const bool pad = TerminalControlsPad::shows(now);
    m_pad->setVisible(pad);
    placeSendStatus(pad);

    m_request->refresh();
    // A request card does not fit the compact window beside the composer: "Expand to respond" shows it.
    const bool card = !m_request->isEmpty() && !state.compact;
    m_request->setVisible(card);
    const bool notice = now.noticeApplies;
    refreshNotice(notice);
    m_notice->setVisible(notice);
    // An agent whose process runs in a Herdr pane takes no replies from here, but the card of a request it
    // waits on answers here all the same (its status says so), and so does the notice that card may raise.
    const bool replies = !(outside && agent->herdrOwned);
    m_composer->setVisible(replies);
    m_reply->setVisible(now.selectedID && (replies || card || notice));
    const QString& status = now.sendStatus;
    TextLabel::setSentence(*m_sendStatus, status);
    m_sendStatus->setVisible(!status.isEmpty());
    const QList<QUrl>& files = now.attachments;
    m_chips->setFiles(files);
    m_chips->setVisible(!files.isEmpty());
    m_replyNotes->refresh();
    fitSections();
}

void HerdrOutputView::placeSendStatus(bool abovePad)
{
    QWidget* home = abovePad ? m_body : m_reply;
    if (m_sendStatus->parentWidget() == home) {
        return;
    }
    auto* sections = static_cast<QVBoxLayout*>(m_body->layout());
    auto* parts = static_cast<QVBoxLayout*>(m_reply->layout());
    if (abovePad) {
        parts->removeWidget(m_sendStatus);
        sections->insertWidget(sections->indexOf(m_pad), m_sendStatus);
    } else {
        sections->removeWidget(m_sendStatus);
        parts->insertWidget(parts->indexOf(m_chips), m_sendStatus);
    }
}

// Escape closes the window unless something inside took it first (a key monitor, the command menu).
void HerdrOutputView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HerdrOutputView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_surface->setGeometry(rect());
    fitBox();
}

// The box is as high as the window the shell gives it, up to its designed height: a short screen gives
// it less, and its sections give way to fit.
void HerdrOutputView::fitBox()
{
    const int designed = m_panel->state().compact ? ConversationTheme::frame.compactHeight : ConversationTheme::frame.height;
    const int given = height() - int(2 * AgentOverlaySurface::margin());
    const int height = std::min(designed, std::max(given, 0));
    if (m_body->minimumHeight() != height || m_body->maximumHeight() != height) {
        m_body->setFixedHeight(height);
        updateGeometry();
        // The sections stand where the new height puts them at once: what floats over them follows.
        m_surface->layout()->activate();
    }
}

QSize HerdrOutputView::sizeHint() const
{
    const double margin = AgentOverlaySurface::margin();
    return QSize(ConversationTheme::frame.width,
                 m_panel->state().compact ? ConversationTheme::frame.compactHeight : ConversationTheme::frame.height)
        + QSize(int(2 * margin), int(2 * margin));
}

void HerdrOutputView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_panel->installPasteMonitor(this);
    if (window() != this) {
        window()->installEventFilter(this);
    }
}

// The sections take their heights from one plan (`GiveWay.h` says in which order they give way): measured
// with every part at its natural height, planned at once and applied once, so that a fit that changes
// nothing asks for nothing and the window settles. The parts that give way: the draft's extra lines, the
// terminal controls' hint, excerpt and keys (the pad itself folds while a request's card is pending), the
// attention banner and the permission card's instruction field while a card asks, and the body of the card
// that waits for an answer: a Codex request's list, a Claude Code request's command or questions.
// Header, rows, buttons, the composer's line and the footer never give way.
void HerdrOutputView::fitSections()
{
    if (m_fitting) {
        return;
    }
    const QScopedValueRollback fitting(m_fitting, true);
    struct Giving {
        GiveWay::Part part;
        int counted;  // what the column counts for it now
        std::function<void(int)> apply;
    };
    QList<Giving> giving;
    const int width = m_body->width();
    const int inner = width - 2 * ConversationTheme::frame.marginH;
    // A row that gives way whole: shown while it keeps its height and the spacing above it.
    const auto row = [&](QWidget* widget, int spacing) {
        // As its layout counts it: a fixed height over a lower hint.
        const int natural = widget->sizeHint().expandedTo(widget->minimumSize()).height() + spacing;
        giving.append({{natural, 0, 0, true}, widget->isHidden() ? 0 : natural, [widget, natural](int h) {
                           widget->setVisible(h >= natural);
                       }});
    };
    // The most the plan leaves a part: none below its natural height.
    const auto ceiling = [](int height, int natural) { return height == natural ? QWIDGETSIZE_MAX : height; };
    ComposerField* field = m_composer->field();
    qsizetype fieldPart = -1;
    if (field->isVisibleTo(m_body)) {
        fieldPart = giving.size();
        const int line = int(ConversationTheme::composer.field.height);
        const int natural = field->naturalHeight();
        giving.append({{natural, line, line}, field->minimumHeight(), [field, natural, ceiling](int h) {
                           field->setCeiling(ceiling(h, natural));
                       }});
    }
    // The pad is planned as its title, keys and excerpt, then each row that gives way whole below its
    // floor; it is given their heights together, once every part is planned.
    // Its first row of keys gives way last of all (below).
    qsizetype padPart = -1;
    QList<qsizetype> padParts;
    const int padNatural = m_pad->naturalHeight();
    const int padFirstRow = m_pad->isVisibleTo(m_body) ? m_pad->firstKeysRow() : 0;
    if (m_pad->isVisibleTo(m_body)) {
        padPart = giving.size();
        const QList<int> rows = m_pad->lastResortRows();
        const int below = std::accumulate(rows.begin(), rows.end(), 0) + padFirstRow;
        giving.append({{padNatural - below, m_pad->floorHeight() - below, m_pad->leastHeight() - padFirstRow},
                       m_pad->hasHeightForWidth() ? m_pad->heightForWidth(inner) : m_pad->sizeHint().height(),
                       [](int) {}});
        padParts.append(padPart);
        for (const int rowHeight : rows) {
            padParts.append(giving.size());
            giving.append({{rowHeight, rowHeight, 0, true}, 0, [](int) {}});
        }
    }
    const bool card = m_request->isVisibleTo(m_body);
    // While a card asks, the banner that says the agent waits gives way: the card says so itself. So does
    // the permission card's instruction field, another way to answer.
    if (card && m_bannerApplies) {
        row(m_banner, sections()->spacing());
    } else {
        m_banner->setVisible(m_bannerApplies);
    }
    if (auto* permission = card ? qobject_cast<PermissionCard*>(m_request->card()) : nullptr) {
        row(&permission->instead(), int(Theme::permissionCard.spacing));
    }
    QList<std::pair<qsizetype, CappedScrollArea*>> bodies;
    for (CappedScrollArea* body : {m_codexList && m_codexList->isVisibleTo(m_body) ? &m_codexList->scrollArea() : nullptr,
                                   card ? m_request->body() : nullptr}) {
        if (body) {
            bodies.append({giving.size(), body});
            const int natural = body->naturalHeight();
            giving.append({{natural, body->floorHeight(), body->leastHeight()}, body->minimumHeight(),
                           [body, natural, ceiling](int h) { body->setCeiling(ceiling(h, natural)); }});
        }
    }
    // Last of all, in a window too short for every part at its last resort, the status line gives way: to
    // its first line, cut with "…", then whole. The card and the keys beside it are what the user answers
    // with; the line says how the last send went.
    if (!m_panel->snapshot().sendStatus.isEmpty() && m_sendStatus->parentWidget()->isVisibleTo(m_body)) {
        const int statusWidth = m_sendStatus->width() > 0 ? m_sendStatus->width() : inner;
        const int natural = TextLabel::clampedHeight(*m_sendStatus, statusWidth, ConversationTheme::frame.statusLines);
        const int line = TextLabel::clampedHeight(*m_sendStatus, statusWidth, 1);
        const int spacing = m_sendStatus->parentWidget()->layout()->spacing();
        const bool shown = !m_sendStatus->isHidden();
        const int counted = std::min(m_sendStatus->heightForWidth(statusWidth), m_sendStatus->maximumHeight());
        giving.append({{natural - line, natural - line, 0}, shown ? counted - line : 0,
                       [this, statusWidth, line](int h) { clampSendStatus(statusWidth, line + h); }});
        giving.append({{line + spacing, line + spacing, 0, true}, shown ? line + spacing : 0,
                       [this](int h) { m_sendStatus->setVisible(h > 0); }});
    }
    // Then, in the shortest window, beside a card whose own line has come, the pad opened by hand shows its
    // title alone: the card answers the agent all the same.
    if (padFirstRow > 0) {
        padParts.append(giving.size());
        giving.append({{padFirstRow, padFirstRow, 0, true}, 0, [](int) {}});
    }
    catchUpLayouts();
    const QLayout* column = sections();
    GiveWay::Column measured;
    measured.room = m_body->height();
    measured.natural = column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height();
    for (const Giving& part : giving) {
        measured.natural += part.part.natural - part.counted;
        measured.parts.append(part.part);
    }
    // Counted as shown, with nothing in it: whether it shows never depends on whether it shows.
    // The rule as the column counts it: its fixed height, as it has no hint of its own.
    measured.conversationSpace
        = 2 * column->spacing() + m_conversationRule->sizeHint().expandedTo(m_conversationRule->minimumSize()).height();
    if (m_scroll->isHidden()) {
        measured.natural += measured.conversationSpace;
    }
    measured.strip = static_cast<const ConversationArea*>(m_scroll->widget())->stripHeight();
    // The conversation gone for want of a strip leaves room that nothing else gave way for: the pad's
    // excerpt, the other view of the agent's output, takes it rather than leave it blank; without one the
    // draft's field stands taller.
    measured.spare = padPart >= 0 && m_pad->takesSpareRoom() ? padPart : fieldPart;
    GiveWay::Plan plan = GiveWay::plan(measured);
    // The pad shows its excerpt in whole rows, never fewer than its prompt's, and its hint whole: where it
    // shows less than its share, the column is planned again with the pad at what it shows, so the rest
    // goes where the plan gives room back (the conversation first, else what gave way, else the draft's
    // field). The pad keeps its share as its ceiling, which it fills the same way.
    int pad = 0;
    if (padPart >= 0) {
        for (const qsizetype i : std::as_const(padParts)) {
            pad += plan.heights[i];
        }
        const int shown = m_pad->heightIn(ceiling(pad, padNatural));
        if (shown < pad) {
            GiveWay::Column again = measured;
            for (const qsizetype i : std::as_const(padParts)) {
                const int fixed = i == padPart ? shown : 0;
                again.natural += fixed - again.parts[i].natural;
                again.parts[i] = {fixed, fixed, fixed, false};
            }
            again.spare = fieldPart;
            plan = GiveWay::plan(again);
        }
    }
    // A card's body takes its height in whole rows: what it leaves of its share goes to the draft's
    // field, which stands taller, never blank beside a row the body hides.
    const qsizetype taker = fieldPart >= 0 ? fieldPart : measured.spare;
    for (const auto& [part, body] : std::as_const(bodies)) {
        if (taker >= 0 && taker != part) {
            const int whole = body->heightIn(plan.heights[part]);
            plan.heights[taker] += std::max(0, plan.heights[part] - whole);
            plan.heights[part] = whole;
        }
    }
    const bool conversation = plan.conversation > 0;
    m_scroll->setVisible(conversation);
    m_conversationRule->setVisible(conversation);
    for (qsizetype i = 0; i < giving.size(); ++i) {
        giving[i].apply(plan.heights[i]);
    }
    if (padPart >= 0) {
        m_pad->setCeiling(ceiling(pad, padNatural));
    }
    // The heights just given stand in this turn, not a turn per layout later: a column that shows the plan
    // half applied would be drawn so, and a fit in between would count it.
    catchUpLayouts();
}

// Every layout inside the column's sections is brought up to date, the innermost first, so that one two
// parts share (the reply group) counts both: each hears of a change in the one inside it only a turn of
// the event loop later (a card's line that came or went, a list that scrolled to its highlight), and the
// column must count what is now. The conversation's own content and the sheets are not the column's.
void HerdrOutputView::catchUpLayouts()
{
    QList<std::pair<int, QWidget*>> holders;
    QList<std::pair<int, QWidget*>> open{{0, m_body}};
    while (!open.isEmpty()) {
        const auto [depth, widget] = open.takeLast();
        if (widget != m_body && widget->layout()) {
            holders.append({depth, widget});
        }
        for (QObject* child : widget->children()) {
            auto* inner = qobject_cast<QWidget*>(child);
            if (inner && !inner->isWindow() && !inner->isHidden() && inner != m_scroll && inner != m_sheetLayer) {
                open.append({depth + 1, inner});
            }
        }
    }
    std::stable_sort(holders.begin(), holders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, holder] : std::as_const(holders)) {
        holder->layout()->activate();
    }
}

// As many of its lines as `height` holds, at least one.
void HerdrOutputView::clampSendStatus(int width, int height)
{
    int lines = ConversationTheme::frame.statusLines;
    while (lines > 1 && TextLabel::clampedHeight(*m_sendStatus, width, lines) > height) {
        --lines;
    }
    if (lines != std::exchange(m_sendStatusLines, lines)) {
        TextLabel::clampLines(*m_sendStatus, lines);
        // Cut again from the whole sentence: it was capped for the lines it had.
        TextLabel::setSentence(*m_sendStatus, m_panel->snapshot().sendStatus);
    }
}

QLayout* HerdrOutputView::sections() const { return m_body->layout(); }

// A window with no focused widget gets its key presses itself; its Escape closes it all the same.
bool HerdrOutputView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_body && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
        fitSections();
        return false;
    }
    if (watched == m_scroll && event->type() == QEvent::Resize) {
        // Given way to less than its indicator's shortest thumb, it draws no indicator: a sliver of one
        // would read as a glitch.
        const bool room = m_scroll->height() >= Theme::scrollIndicator.minimumThumb;
        m_scroll->setVerticalScrollBarPolicy(room ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        return false;
    }
    if (watched == window() && watched != this && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void HerdrOutputView::hideEvent(QHideEvent* event)
{
    m_panel->update([](ConversationPanel::ViewState& state) { state.away.reset(); });  // a closed window follows nothing
    m_panel->removePasteMonitor();
    QWidget::hideEvent(event);
}
