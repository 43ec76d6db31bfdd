/*
 * Builds the window's top row once, then pushes snapshot values into it. When the panel reports a
 * changed snapshot that touches something shown here, refresh() replaces the agent's mark if the
 * agent differs, sets the title and status line, swaps the expand and collapse buttons and ends in
 * refreshMenu(). Clicks go the other way: they write flags into the panel's view state or call the
 * hub, and the row follows from the next snapshot. The two painted text widgets are private to
 * this code, so the header holds them as plain QWidget pointers and casts them back.
 */
#include "conversation/ConversationHeader.h"

#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "conversation/TerminalControlsPad.h"
#include "hub/HerdrClient.h"
#include "model/AgentProvider.h"
#include "model/HerdrProvider.h"
#include "platform/OutsideText.h"
#include "ui/TextLabel.h"
#include "ui/AgentProviderMark.h"
#include "ui/CircleIconButton.h"
#include "ui/DestructiveMenuStyle.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

namespace {

// Built on the first call and shared afterwards. A static at namespace scope would be constructed
// before the QGuiApplication that fonts depend on.
const QFont& titleFont()
{
    static const QFont font = OverlayStyle::system(ConversationTheme::header.titleSize, QFont::DemiBold);
    return font;
}

// One line of text, cut with an ellipsis when it does not fit.
class LineText final : public QWidget {
public:
    LineText(const QFont& font, const Theme::Rgba& colour, QWidget* parent)
        : QWidget(parent), m_font(font), m_colour(colour)
    {
        // The layout ignores the width hint, so a long title cannot widen the window; paintEvent()
        // shortens it to the width it is given.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Rounded up because widget heights are whole pixels: a line spacing of 16.2 gives 17,
        // where plain truncation would give 16 and could clip the text.
        setFixedHeight(int(std::ceil(QFontMetricsF(m_font).lineSpacing())));
    }
    void setText(const QString& text)
    {
        // A refresh with the same text costs no repaint. A new text needs no new layout either,
        // since the height is fixed and the width is ignored.
        if (text != m_text) {
            m_text = text;
            update();
        }
    }
    [[nodiscard]] const QString& text() const { return m_text; }
    // Text drawn after `lead` points of other marks on the same line.
    void setLead(double lead) { m_lead = lead; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(m_font);
        painter.setPen(m_colour.color());
        const QFontMetricsF metrics(m_font);
        // Only the left edge moves, so the room for the text shrinks with it: 200 wide with a lead
        // of 20 leaves 180 before the ellipsis.
        const QRectF box = QRectF(rect()).adjusted(m_lead, 0, 0, 0);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(m_text, Qt::ElideRight, box.width()));
    }

private:
    QFont m_font;
    Theme::Rgba m_colour;
    QString m_text;
    double m_lead = 0;
};

// The status line: the dot, then the status text.
class StatusLine final : public QWidget {
public:
    explicit StatusLine(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The taller of the text line and the dot decides, so neither is clipped if the font or
        // the dot's size changes.
        setFixedHeight(int(
            std::ceil(std::max(QFontMetricsF(OverlayStyle::metadata()).lineSpacing(), ConversationTheme::header.dot))));
    }
    // This name hides QWidget::show() for callers that hold a StatusLine; the inherited one is
    // still reached through a QWidget pointer.
    void show(const QString& text, const QColor& dot)
    {
        if (text != m_text || dot != m_dot) {
            m_text = text;
            m_dot = dot;
            update();
        }
    }
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] const QColor& dot() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_dot);
        // Centred vertically: a height of 15 and a dot of 8 put its top at 3.5, a half pixel that
        // antialiasing smooths.
        painter.drawEllipse(QRectF(0, (height() - ConversationTheme::header.dot) / 2, ConversationTheme::header.dot,
                                   ConversationTheme::header.dot));
        painter.setFont(OverlayStyle::metadata());
        painter.setPen(ConversationTheme::header.status.color());
        const QRectF box =
            QRectF(rect()).adjusted(ConversationTheme::header.dot + ConversationTheme::header.statusSpacing, 0, 0, 0);
        const QFontMetricsF metrics(OverlayStyle::metadata());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(m_text, Qt::ElideRight, box.width()));
    }

private:
    QString m_text;
    QColor m_dot;
};

void styleMenu(QMenu& menu)
{
    menu.setFont(OverlayStyle::metadata());
    // A copy, so the changes below reach the menu only with setPalette().
    QPalette palette = menu.palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        palette.setColor(role, ConversationTheme::header.menuFill.color());
    }
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
        palette.setColor(role, ConversationTheme::header.menuText.color());
    }
    // setColor() without a group writes all colour groups, the disabled one included. These
    // colours must therefore be set after the loop above, or it would overwrite them.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, ConversationTheme::header.menuDisabled.color());
    }
    palette.setColor(QPalette::Highlight, ConversationTheme::header.menuHighlight.color());
    menu.setPalette(palette);
    DestructiveMenuStyle::apply(menu);
}

// "Link conversation…" needs a local agent of a program whose conversation files Skelbrune reads.
bool linkable(const std::optional<HerdrAgent>& agent)
{
    if (!agent || agent->isCodexLive() || agent->isRemote()) {
        return false;
    }
    // Both lookups must succeed: the agent's provider has to be one HerdrProvider finds, and that
    // provider's id has to belong to a program.
    const auto provider = HerdrProvider::find(agent->provider);
    return provider && providerOfProgram(provider->id);
}

// Only an agent in an outside terminal can move into Herdr, and not one that Herdr started itself.
bool movableIntoHerdr(const std::optional<HerdrAgent>& agent) { return agent && agent->isExternal() && !agent->herdrOwned; }

} // namespace

// An empty `close` becomes a function that does nothing, because the close button calls
// m_closeAction unchecked and calling an empty std::function throws. build() has to come before
// refresh(), which uses the widgets without null checks.
ConversationHeader::ConversationHeader(ConversationPanel& panel, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_closeAction(close ? std::move(close) : [] {})
{
    build();
    connect(&panel, &ConversationPanel::snapshotChanged, this, [this](const auto& now, const auto& before) {
        using S = ConversationSnapshot;
        // Anything the row newly shows has to join this list, or a change of it alone leaves the
        // row as it was. The view counts only through these four flags, so opening the rename
        // dialog, for example, does not refresh the row.
        if (!samePart(now, before, &S::agent, &S::displayTitle, &S::statusLabel, &S::threadConnected, &S::hookReview,
                      &S::startupAttention, &S::light, [](const S& s) { return s.facts.agentConnected; },
                      &S::permissionRequests,
                      [](const S& s) { return std::tuple(s.view.compact, s.view.raw, s.view.padFold, s.view.showActivity); })) {
            refresh();
        }
    });
    // The signal tells only of later changes, so the first values are read here.
    refresh();
}

void ConversationHeader::build()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ConversationTheme::header.spacing);

    // The slot keeps the mark's place at the start of the row while refresh() deletes and
    // recreates the mark inside it.
    m_markSlot = new QWidget(this);
    auto* markLayout = new QHBoxLayout(m_markSlot);
    markLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_markSlot, 0, Qt::AlignVCenter);

    auto* names = new QVBoxLayout;
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(ConversationTheme::header.titleSpacing);
    m_title = new LineText(titleFont(), ConversationTheme::header.title, this);
    m_status = new StatusLine(this);
    names->addWidget(m_title);
    names->addWidget(m_status);
    // The only stretch in the row: the title and status take the width the buttons and the mark
    // leave over.
    row->addLayout(names, 1);
    row->addSpacing(ConversationTheme::header.minimumGap);

    m_options = new CircleIconButton(QStringLiteral("ellipsis"), QStringLiteral("Conversation options"),
                                     [this] { showMenu(); }, this, ConversationTheme::header.options);
    m_menu = new QMenu(this);
    styleMenu(*m_menu);
    m_rename = m_menu->addAction(QStringLiteral("Rename in Skelbrune…"), this, [this] { rename(); });
    m_activity = m_menu->addAction(QStringLiteral("Show background activity"));
    m_activity->setCheckable(true);
    // `triggered` follows a user's choice but not setChecked(), so refreshMenu() can set the tick
    // without writing it back to the panel. `toggled` would fire for both.
    connect(m_activity, &QAction::triggered, this,
            [this](bool on) { m_panel.update([on](ConversationPanel::ViewState& state) { state.showActivity = on; }); });
    m_link = m_menu->addAction(QStringLiteral("Link conversation…"), this, [this] { (void)m_panel.hub().chooseConversation(); });
    m_rechoose = m_menu->addAction(QStringLiteral("Choose another Codex conversation…"), this, [this] {
        // Read again at the click and checked again, since the agent may have changed after the
        // menu was last refreshed. The copy stays valid while update() changes the panel.
        const std::optional<HerdrAgent> agent = m_panel.snapshot().agent;
        if (agent && m_panel.hub().codexTerminalOf(*agent)) {
            m_panel.update([](ConversationPanel::ViewState& state) { state.choosingAgain = true; });
        }
    });
    m_migrate = m_menu->addAction(QStringLiteral("Connect through Herdr…"), this, [this] {
        const std::optional<HerdrAgent> agent = m_panel.snapshot().agent;
        if (movableIntoHerdr(agent)) {
            m_panel.update([&agent](ConversationPanel::ViewState& state) { state.migration = agent; });
        }
    });
    m_terminal = m_menu->addAction(QStringLiteral("Open terminal…"), this, [this] {
        m_panel.update([](ConversationPanel::ViewState& state) { state.interactiveTerminal = true; });
    });
    m_raw = m_menu->addAction(QStringLiteral("Show terminal controls"), this, [this] {
        const ConversationSnapshot& now = m_panel.snapshot();
        m_panel.update([&now](ConversationPanel::ViewState& state) { TerminalControlsPad::toggleTerminal(now, state); });
    });
    // Ends nothing itself; it only sets the flag that asks for confirmation.
    m_end = m_menu->addAction(QStringLiteral("End session…"), this, [this] {
        m_panel.update([](ConversationPanel::ViewState& state) { state.confirmingClose = true; });
    });
    DestructiveMenuStyle::mark(*m_menu, *m_end);
    // Covers a menu opened by other means than showMenu(), for example through optionsMenu().
    connect(m_menu, &QMenu::aboutToShow, this, &ConversationHeader::refreshMenu);
    row->addWidget(m_options, 0, Qt::AlignVCenter);

    // Reads the state at the click, so one function serves both buttons. Both sit in the row and
    // refresh() shows one of them; a hidden widget takes no room in the layout.
    const auto toggle = [this] { m_panel.setCompact(!m_panel.state().compact); };
    m_expand = new CircleIconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                    QStringLiteral("Expand conversation"), toggle, this);
    m_collapse = new CircleIconButton(QStringLiteral("minus"), QStringLiteral("Collapse conversation"), toggle, this);
    m_close = new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Close conversation"), [this] { m_closeAction(); },
                                   this);
    row->addWidget(m_expand, 0, Qt::AlignVCenter);
    row->addWidget(m_collapse, 0, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
}

// The order of the checks is the priority. With both connections down the dot is idle even on a
// setup screen; with either one up, a setup screen beats the light, so `working` behind it still
// gives the attention colour.
QColor ConversationHeader::dotColour(bool connected, bool threadConnected, bool setupScreen, std::optional<AgentLight> light)
{
    if (!connected && !threadConnected) {
        return ConversationTheme::header.idle.color();
    }
    if (setupScreen) {
        return ConversationTheme::header.attention.color();
    }
    // There is no default label, so a compiler can warn when AgentLight gains a value. A missing
    // light counts as idle.
    switch (light.value_or(AgentLight::idle)) {
    case AgentLight::needsYou:
        return ConversationTheme::header.attention.color();
    case AgentLight::working:
        return ConversationTheme::header.working.color();
    case AgentLight::done:
        return ConversationTheme::header.done.color();
    case AgentLight::idle:
        break;
    }
    return ConversationTheme::header.idle.color();
}

void ConversationHeader::refresh()
{
    const ConversationSnapshot& now = m_panel.snapshot();
    const auto& agent = now.agent;
    // The mark is rebuilt only for a different agent. Deleting the old one also takes it out of
    // the slot's layout, and m_markAgent keeps a copy to compare with the next snapshot.
    if (agent != m_markAgent) {
        delete m_mark;
        m_mark = agent ? new AgentProviderMark(*agent, ConversationTheme::header.mark, m_markSlot) : nullptr;
        if (m_mark) {
            m_markSlot->layout()->addWidget(m_mark);
        }
        m_markAgent = agent;
    }
    m_markSlot->setVisible(agent.has_value());

    // build() created m_title as a LineText, which makes this cast valid; LineText has no
    // Q_OBJECT, so qobject_cast is not available for it. The same holds for m_status and
    // StatusLine.
    static_cast<LineText*>(m_title)->setText(agent ? TextLabel::outsideLine(now.displayTitle)
                                                   : QStringLiteral("Agent output"));
    TextLabel::describeOutside(*m_title, agent ? now.displayTitle : QStringLiteral("Agent output"));
    const QString& status = now.statusLabel;
    const QString project = agent ? TextLabel::outsideLine(agent->projectLabel())
                                  : QStringLiteral("Local session");
    const bool threadConnected = agent ? now.threadConnected : now.facts.connectedThreads.contains(QString());
    // An agent in a terminal of its own reports its state itself, whether or not Herdr is connected.
    const bool ownState = agent && agent->isExternal();
    // An external agent that is working gets the working colour even when agentConnected and
    // threadConnected are both false, because ownState counts as connected.
    const QColor dot = dotColour(now.facts.agentConnected || ownState, threadConnected, now.hookReview || now.startupAttention,
                                 now.light);
    // Status "Working" and project "api" read "Working · api". The line is cut at its right end,
    // so the project shortens before the status does.
    static_cast<StatusLine*>(m_status)->show(status + QStringLiteral(" \u00B7 ") + project, dot);
    m_status->setAccessibleName(QStringLiteral("Agent status: ") + status);

    const bool compact = now.view.compact;
    m_expand->setVisible(compact);
    m_collapse->setVisible(!compact);
    refreshMenu();
}

void ConversationHeader::refreshMenu()
{
    const ConversationSnapshot& now = m_panel.snapshot();
    const auto& agent = now.agent;
    // An agent that is neither in an outside terminal nor a live Codex conversation. Without it,
    // "Open terminal…" disappears, while the terminal controls and "End session…" stay in the menu
    // greyed out.
    const bool herdrPane = agent && !agent->isExternal() && !agent->isCodexLive();
    m_rename->setEnabled(agent.has_value());
    // Clicking a checkable action flips its tick at once; this sets it back to what the panel
    // holds.
    m_activity->setChecked(now.view.showActivity);
    m_link->setEnabled(linkable(agent));
    // After "/new" in a Codex terminal its conversation is another one: the user picks it again.
    m_rechoose->setVisible(agent && m_panel.hub().codexTerminalOf(*agent).has_value());
    m_migrate->setVisible(movableIntoHerdr(agent));
    m_terminal->setVisible(herdrPane);
    // It names the view the window does not show: a waiting agent's open pad is its terminal view.
    m_raw->setText(TerminalControlsPad::showsTerminal(now) ? QStringLiteral("Show conversation")
                                                           : QStringLiteral("Show terminal controls"));
    m_raw->setEnabled(herdrPane);
    m_end->setEnabled(herdrPane);
}

void ConversationHeader::showMenu()
{
    refreshMenu();
    // popup() returns at once, unlike exec(). The menu's corner goes to the button's lower left: a
    // button at (300, 40) that is 28 high gives (300, 68).
    m_menu->popup(m_options->mapToGlobal(QPoint(0, m_options->height())));
}

void ConversationHeader::rename()
{
    const QString name = m_panel.agent() ? m_panel.displayTitle() : QString();
    // The name and the flag change in one update, so the rename dialog never opens with an earlier
    // name. Without an agent the name is empty.
    m_panel.update([&name](ConversationPanel::ViewState& state) {
        state.name = name;
        state.renaming = true;
    });
}

// The whole text as set, not the shortened form that is drawn.
QString ConversationHeader::title() const { return static_cast<const LineText*>(m_title)->text(); }
QString ConversationHeader::statusText() const { return static_cast<const StatusLine*>(m_status)->text(); }
QColor ConversationHeader::dot() const { return static_cast<const StatusLine*>(m_status)->dot(); }
// isHidden() reflects the slot's own setting, so the answer holds while the window itself is not
// on screen; isVisible() would then be false.
bool ConversationHeader::showsMark() const { return m_mark && !m_markSlot->isHidden(); }
// The button that refresh() shows for this state: expand while compact, otherwise collapse.
CircleIconButton* ConversationHeader::collapseButton() const { return m_panel.state().compact ? m_expand : m_collapse; }
