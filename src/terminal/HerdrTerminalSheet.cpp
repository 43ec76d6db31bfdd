/*
 * Builds the live terminal window around one session and ties that session's life to the widget's
 * visibility: showing starts it, hiding or destroying stops it. Output and typing run between the
 * session and the terminal view inside the surface, while the two scroll buttons call the session
 * directly. In the other direction, both session signals lead to one refresh that reads the
 * session's present state. Closing is left to the callback given at construction, reached from the
 * button or the close key.
 */
#include "terminal/HerdrTerminalSheet.h"

#include "hub/HerdrClient.h"
#include "terminal/HerdrTerminalSurface.h"
#include "terminal/SkelbruneTerminalView.h"
#include "terminal_session/TerminalKeys.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/ElidedLine.h"
#include "ui/OverlayPushButtons.h"
#include "ui/OverlayStyle.h"
#include "ui/StatusDot.h"
#include "ui/Theme.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The one place the sheet names its agent.
QString displayTitle(const HerdrAgent& agent) { return agent.displayTitle(); }

} // namespace

// Members are initialised in the order the class declares them, and two steps rely on it: the
// session is made from `m_agent`, so the agent must be moved in first, and the surface takes a
// reference to the session, so it comes last. The body must use the members, since the parameters
// have been moved from.
HerdrTerminalSheet::HerdrTerminalSheet(HerdrClient& client, HerdrAgent agent, std::function<void()> close,
                                       TerminalSessionSettings settings, QWidget* parent)
    : QWidget(parent), m_agent(std::move(agent)), m_close(std::move(close)),
      m_session(client.terminalSession(m_agent, std::move(settings))), m_pane(new AgentOverlaySurface(this)),
      m_light(new StatusDot(Theme::liveTerminal.light, Theme::palette.systemOrange, this)),
      m_status(TextLabel::plain({}, OverlayStyle::caption(), Theme::palette.primary.color(), TextLabel::Lines::wrapped,
                                this)),
      m_earlier(new QPushButton(QStringLiteral("Earlier"), this)),
      m_later(new QPushButton(QStringLiteral("Later"), this)), m_surface(new HerdrTerminalSurface(*m_session, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(m_pane);
    auto* content = new QWidget;
    m_pane->setContent(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(Theme::liveTerminal.padding, Theme::liveTerminal.padding, Theme::liveTerminal.padding,
                               Theme::liveTerminal.padding);
    layout->setSpacing(Theme::liveTerminal.spacing);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(Theme::liveTerminal.titleSpacing);
    // However long the title, it is cut to the room the machine's name and "Done" leave it.
    auto* title = new ElidedLine(TextLabel::outsideLine(displayTitle(m_agent)), OverlayStyle::title(),
                                 Theme::palette.primary.color(), this);
    TextLabel::describeOutside(*title, displayTitle(m_agent));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    // An agent without a machine runs locally.
    const QString where = m_agent.machine ? TextLabel::outsideLine(m_agent.machine->label) : QStringLiteral("This computer");
    titleRow->addWidget(TextLabel::plain(where, OverlayStyle::metadata(), Theme::palette.secondary.color(), TextLabel::Lines::one,
                                         this));
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setToolTip(QStringLiteral("Done (Ctrl+Shift+W)"));
    titleRow->addWidget(done);
    layout->addLayout(titleRow);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(Theme::liveTerminal.titleSpacing);
    statusRow->addWidget(m_light, 0, Qt::AlignVCenter);
    TextLabel::makeSelectable(*m_status);
    TextLabel::clampLines(*m_status, Theme::liveTerminal.statusLines);
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_earlier);
    statusRow->addWidget(m_later);
    layout->addLayout(statusRow);

    layout->addWidget(m_surface, 1);
    layout->addWidget(TextLabel::plain(QStringLiteral("Use the agent’s menus and commands here. Shift-drag selects text. "
                                                      "Closing this window leaves the agent running."),
                                       OverlayStyle::caption(), Theme::palette.secondary.color(), TextLabel::Lines::one, this));

    for (QPushButton* button : {done, m_earlier, m_later}) {
        button->setFocusPolicy(Qt::NoFocus);  // the keyboard stays in the terminal
        OverlayPushButtons::apply(*button);
    }
    // The user types here as in the agent's own terminal, Escape included: the keyboard the sheet is given, as it
    // opens, goes to the terminal.
    setFocusProxy(view());
    // `m_close` is called unchecked here and in keyPressEvent, and an empty std::function throws
    // when called, so the caller must pass a real one.
    connect(done, &QPushButton::clicked, this, [this] { m_close(); });
    connect(m_earlier, &QPushButton::clicked, this, [this] { m_session->scroll(QStringLiteral("up")); });
    connect(m_later, &QPushButton::clicked, this, [this] { m_session->scroll(QStringLiteral("down")); });
    connect(m_session.get(), &TerminalSession::statusChanged, this, &HerdrTerminalSheet::showStatus);
    connect(m_session.get(), &TerminalSession::connectedChanged, this, &HerdrTerminalSheet::showStatus);
    // Fills the dot, the text and the button states before any signal has come; the session itself
    // starts only with the first show event.
    showStatus();
}

HerdrTerminalSheet::~HerdrTerminalSheet()
{
    m_session->stop();
    // Left to Qt, child widgets are deleted in the QWidget base destructor, which runs after this
    // class's members are gone. The surface would then outlive the session it holds by reference,
    // so it is deleted by hand while `m_session` still exists.
    delete m_surface;  // the surface and its view go before the session they show
}

QSize HerdrTerminalSheet::sizeHint() const
{
    // The pane's margin lies on both sides of each axis: with a margin of 8, 900 × 620 becomes 916
    // × 636.
    const double margin = 2 * AgentOverlaySurface::margin();
    return (Theme::liveTerminal.sheet + QSizeF(margin, margin)).toSize();
}

SkelbruneTerminalView* HerdrTerminalSheet::view() const { return m_surface->view(); }

// A missing terminal id counts as an empty one, so the identity changes once the agent gains a
// terminal id.
QString HerdrTerminalSheet::identity(const HerdrAgent& agent) { return agent.id() + agent.terminalID.value_or(QString()); }

// Takes no arguments and reads everything from the session, so either signal can trigger it, in
// whatever order they come.
void HerdrTerminalSheet::showStatus()
{
    TextLabel::setSentence(*m_status, m_session->status());
    // The connection dot: green while connected, orange otherwise.
    m_light->setColor(m_session->connected() ? Theme::palette.systemGreen : Theme::palette.systemOrange);
    // Scrolling goes through the session, so the buttons are offered only while it is connected.
    m_earlier->setEnabled(m_session->connected());
    m_later->setEnabled(m_session->connected());
}

// Runs at every show, so a sheet hidden and shown again starts its session anew.
void HerdrTerminalSheet::showEvent(QShowEvent*)
{
    m_session->start();
}

// The destructor stops the session as well, so a sheet hidden before it is destroyed calls stop
// twice.
void HerdrTerminalSheet::hideEvent(QHideEvent*) { m_session->stop(); }

// The terminal takes Escape for the agent; this key leaves it in every case.
void HerdrTerminalSheet::keyPressEvent(QKeyEvent* event)
{
    if (TerminalKeys::command(event->key(), event->modifiers()) == TerminalKeys::Command::close) {
        // Accepted before the callback runs, and nothing is touched after it, because closing may
        // destroy this sheet.
        event->accept();
        m_close();
        return;
    }
    // The base class ignores keys it has no use for, which lets them travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}
