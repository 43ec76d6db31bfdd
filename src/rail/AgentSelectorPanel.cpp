/*
 * Builds the agent list page once and keeps it in step with the model and its hub through signals,
 * while the usage page is made when asked for and dropped on return. `refresh` redoes the heading,
 * error line, rings and rows; `refreshSelection` only updates rows that exist. Clicks and keys go
 * out through the model's callbacks or setters, and what they change comes back as signals. The
 * static height functions work from data alone, so they have to follow the same wrapping, grouping
 * and padding as the widgets.
 */
#include "rail/AgentSelectorPanel.h"

#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "rail/AgentSectionHeader.h"
#include "rail/HerdrAgentRow.h"
#include "rail/UsagePage.h"
#include "rail/UsageRingsSummary.h"
#include "services/SkelbruneModel.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/CircleIconButton.h"
#include "ui/FocusRing.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelBloom.h"
#include "ui/PanelDivider.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTextButton.h"
#include "ui/PanelTheme.h"
#include "ui/PanelTitle.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextLayout>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The discovery error as shown: outside text on one line.
QString shownError(const std::optional<QString>& error) { return error ? TextLabel::outsideLine(*error) : QString(); }

// `text` broken to `width`, at most the allowed lines, the last one elided when more follows.
QStringList errorLines(const QString& text, int width)
{
    // Empty text or a width not yet known gives no lines, and so a height of 0.
    QStringList result;
    if (text.isEmpty() || width <= 0) {
        return result;
    }
    QTextLayout layout(text, OverlayStyle::micro());
    layout.beginLayout();
    const QFontMetricsF metrics(OverlayStyle::micro());
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The line has no length until its width is set, so this must come before `textLength` is
        // read.
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text and lets eliding cut it. With a limit
        // of 2 and breaks at 0, 30 and 60, the first line is characters 0 to 29 and the second is
        // everything from 30 on, shortened to the width; a remainder that fits stays whole.
        if (result.size() == Theme::selector.errorLines - 1) {
            result << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // Trimming drops the space the line was broken at.
        result << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return result;
}

// The height of `text` broken to `width`.
int errorHeight(const QString& text, int width)
{
    // Rounded up so that the last line is not clipped: two lines of 13.4 need 27, not 26.
    return int(std::ceil(errorLines(text, width).size() * QFontMetricsF(OverlayStyle::micro()).height()));
}

// The discovery error under the list: outside text in orange, at most two lines, the second cut short.
class ErrorLine final : public QWidget {
public:
    explicit ErrorLine(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        hide();
    }

    // The text must be stored before `fitHeight`, which measures `m_text`. Visibility follows
    // whether there is an error at all, not whether its text is empty.
    void setText(const std::optional<QString>& text)
    {
        m_text = shownError(text);
        setVisible(text.has_value());
        TextLabel::setAccessibleName(*this, m_text);
        fitHeight();
        update();
    }
    [[nodiscard]] const QString& text() const { return m_text; }

protected:
    // Setting the height here can cause another resize, but the width is then unchanged, so the
    // same height comes out and it stops.
    void resizeEvent(QResizeEvent*) override { fitHeight(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(OverlayStyle::micro());
        painter.setPen(Theme::selector.error.color());
        const double lineHeight = QFontMetricsF(OverlayStyle::micro()).height();
        const QStringList shown = errorLines(m_text, width());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            painter.drawText(QRectF(0, i * lineHeight, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, shown[i]);
        }
    }

private:
    // As tall as the lines the text takes at the present width; a new width fits it again.
    void fitHeight() { setFixedHeight(errorHeight(m_text, width())); }

    QString m_text;
};

// The usage entry under the divider: the rings, then a chevron; the whole strip opens the usage page.
class UsageEntry final : public QAbstractButton {
public:
    UsageEntry(UsageRingsSummary* rings, QWidget* parent) : QAbstractButton(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(int(Theme::selector.usageHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip(Qt::convertFromPlainText(QStringLiteral("Usage by provider \u00B7 refreshes every 30 seconds"),
                                            Qt::WhiteSpaceNoWrap));
        setAccessibleName(QStringLiteral("Show usage"));
        auto* layout = new QHBoxLayout(this);
        const int padding = int(Theme::selector.usagePaddingX);
        // The right margin also holds the chevron's width, rounded up, because the chevron is
        // painted by `paintEvent` and the layout knows nothing of it.
        layout->setContentsMargins(padding, 0, padding + int(std::ceil(Symbols::side(Theme::selector.chevronSize))), 0);
        rings->setParent(this);
        layout->addWidget(rings, 0, Qt::AlignVCenter);
        layout->addStretch(1);
    }

    [[nodiscard]] QRectF chevronBox() const
    {
        const double side = Symbols::side(Theme::selector.chevronSize);
        return QRectF(width() - Theme::selector.usagePaddingX - side, height() / 2.0 - side / 2, side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(painter, QStringLiteral("chevron.right"), chevronBox(), Theme::selector.chevron.color());
        if (FocusRing::shown(*this)) {
            FocusRing::paintInside(painter, QRectF(rect()), Theme::rowStyle.radius);
        }
    }
};

} // namespace

// The order matters: `buildAgentsPage` creates the title, list, error line and rings that
// `refresh` writes to, and the bloom needs the surface. The signals are connected before the first
// `refresh` and `showPage`, which bring the page to the model's present state. The model is held
// by reference and must outlive the panel.
AgentSelectorPanel::AgentSelectorPanel(SkelbruneModel& model, std::function<void()> close, double width, QWidget* parent)
    : QWidget(parent), m_model(model), m_close(std::move(close)), m_width(width), m_surface(new AgentOverlaySurface(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_surface);
    m_pages = new QWidget;
    m_pages->setAttribute(Qt::WA_TranslucentBackground);
    auto* frame = new QVBoxLayout(m_pages);
    frame->setContentsMargins(int(Theme::selector.paddingX), int(Theme::selector.paddingY),
                              int(Theme::selector.paddingX), int(Theme::selector.paddingY));
    frame->setSpacing(0);
    m_agentsPage = buildAgentsPage();
    frame->addWidget(m_agentsPage);
    m_surface->setContent(m_pages);
    m_bloom = new PanelBloom(*m_surface, m_model.isPanelVisible());

    HerdrClient& hub = m_model.herdr();
    connect(&m_model, &SkelbruneModel::agentsChanged, this, &AgentSelectorPanel::refresh);
    connect(&m_model, &SkelbruneModel::frozenOrderChanged, this, &AgentSelectorPanel::rebuildList);
    connect(&m_model, &SkelbruneModel::showingUsageChanged, this, &AgentSelectorPanel::showPage);
    connect(&m_model, &SkelbruneModel::isPanelVisibleChanged, this,
            [this] { m_bloom->setShown(m_model.isPanelVisible()); });
    connect(&hub, &HerdrClient::selectedIDChanged, this, &AgentSelectorPanel::refreshSelection);
    connect(&hub, &HerdrClient::discoveryErrorChanged, this, &AgentSelectorPanel::refresh);
    // New usage figures leave the agent rows alone. The geometry is updated only with the usage
    // page open, since its height depends on its rows while the rings sit in a strip of fixed
    // height.
    connect(&hub, &HerdrClient::providerUsageChanged, this, [this] {
        m_rings->setRows(m_model.herdr().providerUsage());
        if (m_usage) {
            m_usage->setRows(m_model.herdr().providerUsage());
            updateGeometry();
        }
    });
    refresh();
    showPage();
}

AgentSelectorPanel::~AgentSelectorPanel() = default;

QWidget* AgentSelectorPanel::buildAgentsPage()
{
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    const int paddingX = int(Theme::selector.headerPaddingX);
    header->setContentsMargins(paddingX, int(Theme::selector.headerTop), paddingX, 0);
    header->setSpacing(int(Theme::selector.headerSpacing));
    m_title = new PanelTitle(QStringLiteral("Agents"), QString(), page);
    header->addWidget(m_title, 1, Qt::AlignTop);
    m_newSession = new CircleIconButton(QStringLiteral("plus"), QStringLiteral("New session"),
                                        [this] { m_model.setShowingNewSession(true); }, page);
    header->addWidget(m_newSession, 0, Qt::AlignTop);
    // `m_close` is tested first because calling an empty `std::function` throws.
    m_hide = new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Hide agents"), [this] {
        if (m_close) {
            m_close();
        }
    }, page);
    header->addWidget(m_hide, 0, Qt::AlignTop);
    // The arrows and Return work the list; Tab reaches the panel's buttons, as on any desktop.
    m_newSession->setFocusPolicy(Qt::TabFocus);
    m_hide->setFocusPolicy(Qt::TabFocus);
    layout->addLayout(header);
    layout->addSpacing(int(Theme::selector.gap));

    m_scroll = new PanelScrollArea(page);
    // `eventFilter` watches the scroll area itself, so the pointer counts as inside anywhere over
    // the list and not just over a row.
    m_scroll->installEventFilter(this);
    auto* listContent = new QWidget;
    m_listLayout = new QVBoxLayout(listContent);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // The stretch takes up spare height below the rows and keeps them at the top; `rebuildList`
    // removes it with the other items and adds a new one.
    m_listLayout->addStretch(1);
    m_scroll->setContent(listContent);
    layout->addWidget(m_scroll, 1);

    m_error = new ErrorLine(page);
    layout->addWidget(m_error);
    layout->addSpacing(int(Theme::selector.gap));
    layout->addWidget(new PanelDivider(page));
    m_rings = new UsageRingsSummary;
    m_usageEntry = new UsageEntry(m_rings, page);
    connect(m_usageEntry, &QAbstractButton::clicked, this, [this] { m_model.setShowingUsage(true); });
    layout->addWidget(m_usageEntry);
    return page;
}

// Breaks the text as `ErrorLine` does, at the width left between the side paddings: a width of 300
// with padding 10 is measured at 280. No error gives empty text and so 0.
double AgentSelectorPanel::errorLineHeight(const std::optional<QString>& error, double width)
{
    return errorHeight(shownError(error), int(width - 2 * Theme::selector.paddingX));
}

namespace {

// The panel's height around a usage page `page` high.
double usagePanel(int page)
{
    const Theme::Selector& look = Theme::selector;
    // The cap covers the page and its padding, and the pane's margins come on top. With padding 10
    // and a cap of 500, a page of 200 gives 220 and one of 600 gives 500, each plus two margins.
    return std::min(page + 2 * look.paddingY, look.fullHeight) + 2 * AgentOverlaySurface::margin();
}

} // namespace

double AgentSelectorPanel::usagePanelHeight(const QList<ProviderUsage>& rows, double width)
{
    return usagePanel(UsagePage::shownHeight(rows, int(width - 2 * Theme::selector.paddingX)));
}

double AgentSelectorPanel::panelHeight() const
{
    // Goes by the page that exists, not the model's flag, so the height belongs to what is on
    // show; `showPage` therefore updates the geometry after it has changed `m_usage`.
    if (m_usage) {
        return usagePanel(m_usage->shownHeight(int(m_width - 2 * Theme::selector.paddingX)));
    }
    return listPanelHeight(m_model, m_width);
}

double AgentSelectorPanel::listPanelHeight(const SkelbruneModel& model, double width)
{
    const double errorLine = errorLineHeight(model.herdr().discoveryError(), width);
    const QList<AgentGroup> groups = model.agentGroups();
    qsizetype rows = 0;
    for (const AgentGroup& group : groups) {
        rows += group.agents.size();
    }
    // Must match the test in `rebuildList`, or the window would be too tall or too short for its
    // headers. Groups of 3 and 1 agents count as 4 rows and 2 headers; a single group of 4 counts
    // as 4 rows and none.
    const int headers = groups.size() >= 2 ? int(groups.size()) : 0;  // one group shows no header
    return SelectorRules::height(int(rows), headers, AgentSectionHeader::shownHeight(), errorLine)
        + 2 * AgentOverlaySurface::margin();
}

void AgentSelectorPanel::setWidth(double width)
{
    m_width = width;
    updateGeometry();
}

QSize AgentSelectorPanel::sizeHint() const
{
    // `m_width` is the page's width without the pane's margins, so they are added here, while
    // `panelHeight` already includes them.
    return QSizeF(m_width + 2 * AgentOverlaySurface::margin(), panelHeight()).toSize();
}

QList<HerdrAgentRow*> AgentSelectorPanel::rows() const { return m_order; }

QList<AgentSectionHeader*> AgentSelectorPanel::headers() const
{
    QList<AgentSectionHeader*> result;
    for (const QPointer<AgentSectionHeader>& header : m_headers) {
        if (header) {
            result << header.data();
        }
    }
    return result;
}

QString AgentSelectorPanel::summary() const { return m_title->subtitle(); }

QString AgentSelectorPanel::errorText() const
{
    // The cast holds because `buildAgentsPage` stores an `ErrorLine` in `m_error`. Asking for
    // visibility relative to the agents page ignores whether that page or the window is hidden, so
    // the text can still be read while the usage page is up.
    const auto* line = static_cast<ErrorLine*>(m_error);
    return line->isVisibleTo(m_agentsPage) ? line->text() : QString();
}

void AgentSelectorPanel::refresh()
{
    const HerdrClient& hub = m_model.herdr();
    // The heading sums up the hub's primary agents directly, not the grouped list the rows are
    // built from.
    QList<AgentLight> lights;
    for (const HerdrAgent& agent : hub.inventory().primary) {
        lights << hub.light(agent);
    }
    m_title->setSubtitle(SelectorRules::summary(lights));
    static_cast<ErrorLine*>(m_error)->setText(hub.discoveryError());
    m_rings->setRows(hub.providerUsage());
    rebuildList();
    updateGeometry();
}

HerdrAgentRow* AgentSelectorPanel::makeRow(const HerdrAgent& agent)
{
    auto* row = new HerdrAgentRow(agent, m_model.herdr().light(agent), selected(agent), {}, m_scroll->widget());
    // The handlers capture the row and ask it for its agent when they run, because `rebuildList`
    // reuses rows and gives them newer agent data through `set`. An agent captured here would go
    // stale.
    connect(row, &QAbstractButton::clicked, this, [this, row] {
        if (m_model.onOpenLiveAgent) {
            m_model.onOpenLiveAgent(row->agent());
        }
    });
    connect(row, &HerdrAgentRow::hoverChanged, this, [this, row](bool inside) {
        if (m_model.onHoverLiveAgent) {
            m_model.onHoverLiveAgent(row->agent(), inside);
        }
    });
    return row;
}

void AgentSelectorPanel::rebuildList()
{
    // Rows are kept by agent id, so a row under the pointer stays hovered when the list changes.
    while (m_listLayout->count() > 0) {
        // This deletes the layout item only; the widget it placed lives on, which is what allows
        // the rows to be reused below.
        delete m_listLayout->takeAt(0);
    }
    // Removed widgets go later: a click on one of them may be what changed the list.
    const auto discard = [](QWidget* widget) {
        if (widget) {
            // Deletion waits for the event loop, so the widget is hidden now or it would still be
            // drawn over the new list.
            widget->hide();
            widget->deleteLater();
        }
    };
    for (const QPointer<AgentSectionHeader>& header : std::as_const(m_headers)) {
        discard(header.data());
    }
    m_headers.clear();
    discard(m_empty);
    m_empty = nullptr;

    QWidget* content = m_scroll->widget();
    const HerdrClient& hub = m_model.herdr();
    if (hub.inventory().primary.isEmpty()) {
        m_empty = new QWidget(content);
        m_empty->setFixedHeight(int(Theme::selector.emptyHeight));
        auto* empty = new QHBoxLayout(m_empty);
        empty->setContentsMargins(0, 0, 0, 0);
        empty->addWidget(TextLabel::plain(QStringLiteral("No agents yet"), OverlayStyle::body(),
                                          Theme::selector.emptyText.color(), TextLabel::Lines::one, m_empty));
        empty->addStretch(1);
        empty->addWidget(new PanelTextButton(
            QStringLiteral("New session"), OverlayStyle::body(), Theme::selector.textButton.color(),
            [this] { m_model.setShowingNewSession(true); }, m_empty));
        m_listLayout->addWidget(m_empty);
    }

    const QList<AgentGroup> groups = m_model.agentGroups();
    QHash<QString, HerdrAgentRow*> kept;
    m_order.clear();
    for (const AgentGroup& group : groups) {
        if (groups.size() >= 2) {
            auto* header = new AgentSectionHeader(group.project, content);
            m_headers << header;
            m_listLayout->addWidget(header);
        }
        for (const HerdrAgent& agent : group.agents) {
            // Taking the row out of `m_rows` marks it as still in use: whatever is left in the
            // hash after the loops belongs to agents no longer listed and is discarded. With rows
            // A, B and C and a new list of C, A and D, rows A and C are reused, D is made and B
            // goes.
            HerdrAgentRow* row = m_rows.take(agent.id());
            if (row) {
                row->set(agent, hub.light(agent), selected(agent));
            } else {
                row = makeRow(agent);
            }
            kept.insert(agent.id(), row);
            // `m_order` holds the rows from top to bottom across the groups, an order the hash
            // cannot give.
            m_order << row;
            m_listLayout->addWidget(row);
            row->show();
        }
    }
    for (HerdrAgentRow* gone : std::as_const(m_rows)) {
        discard(gone);
    }
    m_rows = kept;
    m_listLayout->addStretch(1);
}

bool AgentSelectorPanel::selected(const HerdrAgent& agent) const
{
    const HerdrClient& hub = m_model.herdr();
    // The row's own id goes in together with the id of the agent the hub would open for it, since
    // the two can differ, along with the keyboard's choice and the hub's selection.
    return SelectorRules::isSelected(agent.id(), hub.openingAgent(agent).id(), m_keyboard, hub.selectedID());
}

// Sets the rows in place without touching the layout, so it suits a change that adds, removes or
// moves no agent.
void AgentSelectorPanel::refreshSelection()
{
    const HerdrClient& hub = m_model.herdr();
    for (HerdrAgentRow* row : std::as_const(m_order)) {
        row->set(row->agent(), hub.light(row->agent()), selected(row->agent()));
    }
}

void AgentSelectorPanel::showPage()
{
    const bool usage = m_model.showingUsage();
    // Both branches also test `m_usage`, so calling this again in the same state neither builds a
    // second page nor deletes one twice.
    if (usage && !m_usage) {
        m_usage = new UsagePage(
            m_model.herdr().providerUsage(), [this] { m_model.setShowingUsage(false); },
            [this] {
                // The flag is cleared before the tab changes, so the selector is back on the agent
                // list when it is next shown.
                m_model.setShowingUsage(false);
                m_model.setSelectedTab(PanelTab::connections);
                if (m_model.onSessionsChanged) {
                    m_model.onSessionsChanged();
                }
            },
            m_pages);
        m_pages->layout()->addWidget(m_usage);
    } else if (!usage && m_usage) {
        // The page's own buttons lead here through the model, so deleting it at once could destroy
        // it while its handler is still running. Clearing the pointer straight away makes
        // `panelHeight` and `keyPressEvent` treat the list as the current page.
        m_usage->deleteLater();
        m_usage->hide();
        m_usage = nullptr;
    }
    m_agentsPage->setVisible(!usage);
    // The usage page asks for the height of what it shows.
    updateGeometry();
    if (usage) {
        m_usage->show();
        m_usage->setFocus();
    } else if (isVisible()) {
        // Focus returns to the panel so that the arrow keys work again. The visibility test keeps
        // the constructor's call from asking for focus before the panel is on show.
        setFocus();
    }
}

// The agents in the order the list shows them, read afresh from the model, so keyboard moves and
// Return work on the current list.
QList<HerdrAgent> AgentSelectorPanel::flat() const
{
    QList<HerdrAgent> result;
    for (const AgentGroup& group : m_model.agentGroups()) {
        result << group.agents;
    }
    return result;
}

void AgentSelectorPanel::moveSelection(SelectorRules::Move move)
{
    QStringList ids;
    for (const HerdrAgent& agent : flat()) {
        ids << agent.id();
    }
    const std::optional<QString> next = SelectorRules::move(ids, m_keyboard, m_model.herdr().selectedID(), move);
    // No target, or the one already chosen, leaves the rows and the scroll position as they are.
    if (!next || next == m_keyboard) {
        return;
    }
    m_keyboard = next;
    refreshSelection();
    if (HerdrAgentRow* row = m_rows.value(*next)) {
        // The margin asks for equal room above and below the row, which brings it to the middle
        // where the scroll range allows: a viewport of 400 and a row of 60 give 170. A row taller
        // than the viewport gets 0, not a negative margin.
        const int margin = std::max(0, (m_scroll->viewport()->height() - row->height()) / 2);
        m_scroll->ensureWidgetVisible(row, 0, margin);
    }
}

void AgentSelectorPanel::keyPressEvent(QKeyEvent* event)
{
    // With the usage page open, the arrows, Return and Escape are not handled here, so they
    // neither move the hidden list's selection nor close the panel.
    if (m_usage) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down:
        moveSelection(SelectorRules::Move::down);
        return;
    case Qt::Key_Up:
        moveSelection(SelectorRules::Move::up);
        return;
    case Qt::Key_Left:
        moveSelection(SelectorRules::Move::left);
        return;
    case Qt::Key_Right:
        moveSelection(SelectorRules::Move::right);
        return;
    case Qt::Key_Escape:
        if (m_close) {
            m_close();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The choice is looked up by id among the agents listed now, so one that has since left
        // the list opens nothing. Without a match the key goes on to the default handling.
        for (const HerdrAgent& agent : flat()) {
            if (m_keyboard && agent.id() == *m_keyboard) {
                if (m_model.onOpenLiveAgent) {
                    m_model.onOpenLiveAgent(agent);
                }
                return;
            }
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

bool AgentSelectorPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the list freezes the agents' order and leaving releases it, so rows don't change
    // places under the pointer. The event is only observed: the base class's answer is returned
    // and the scroll area still receives it.
    if (watched == m_scroll && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        m_model.freezeAgentOrder(event->type() == QEvent::Enter);
    }
    return QWidget::eventFilter(watched, event);
}
