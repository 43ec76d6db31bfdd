/*
 * Builds a notice with a headline, a row of key buttons and an error line, and turns clicks into
 * coroutine calls on an OutsideTerminal. Each task holds a QPointer to the notice and its own
 * copies of the other arguments, awaits the terminal, and reports back only if the notice still
 * exists. Results land in setHost() or setOutcome(), which store them, redraw through refresh()
 * and then emit settled(). Key presses and tab requests share one cancel token, which the
 * destructor cancels.
 */
#include "commands/TerminalScreenNotice.h"

#include "commands/CommandCard.h"
#include "commands/CommandCardsTheme.h"
#include "platform/OutsideText.h"
#include "ui/CircleIconButton.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/SkelbruneButtonStyle.h"
#include "ui/SymbolMark.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// One key of the pad: its symbol on a faint tile.
class KeyButton final : public SkelbruneButton {
public:
    KeyButton(const TerminalScreenNotice::Key& key, QWidget* parent) :
          SkelbruneButton(Theme::screenNotice.key.radius, parent), m_symbol(key.symbol)
    {
        setFixedSize(int(Theme::screenNotice.keyWidth), int(Theme::screenNotice.key.height));
        // Turns "up" into "Up"; first(1) needs a name of at least one character, which the entries
        // of keys() have.
        setToolTip(TextLabel::plainToolTip(key.name.first(1).toUpper() + key.name.mid(1)));
        setAccessibleName(key.name);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintTile(QPainter& painter, const QRectF& box) override
    {
        QPainterPath tile;
        tile.addRoundedRect(box, Theme::screenNotice.key.radius, Theme::screenNotice.key.radius);
        painter.fillPath(tile, Theme::screenNotice.key.fill.color());
    }
    void paintLabel(QPainter& painter, const QRectF& box) override
    {
        const double side = Symbols::side(Theme::screenNotice.keyFontSize);
        // Steps back half a side from the centre: a side of 12 in a box of 30 by 20 starts at (9,
        // 4).
        Symbols::draw(painter, m_symbol, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                      Theme::screenNotice.keySymbol.color());
    }

private:
    QString m_symbol;
};

} // namespace

// ---- The notice ----

TerminalScreenNotice::TerminalScreenNotice(QString command, HerdrAgent agent, std::function<void()> dismiss,
                                           QWidget* parent, OutsideTerminal& terminal)
    : QWidget(parent), m_command(std::move(command)), m_agent(std::move(agent)), m_terminal(&terminal)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Theme::screenNotice.spacing));

    auto* header = new QHBoxLayout;
    header->setSpacing(int(Theme::screenNotice.headerSpacing));
    header->addWidget(new SymbolMark(QStringLiteral("macwindow"), Theme::screenNotice.symbol.color(),
                                     OverlayStyle::metadata().pixelSize(), content),
                      0, Qt::AlignVCenter);
    m_headline = TextLabel::paragraph(QString(), OverlayStyle::metadata(), Theme::screenNotice.text.color(),
                                      TextLabel::Lines::one, TextLabel::Select::no, content);
    // Ignoring the width hint keeps a long command name from widening the notice; the stretch
    // gives the headline what the buttons leave over.
    m_headline->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_headline, 1, Qt::AlignVCenter);
    auto* showTab = new OverlayTextButton(QStringLiteral("Show tab"), [this] {
        // The token is the same one for each click, so nothing here cancels an earlier request
        // when a new one starts.
        auto task = bringToFront(this, m_terminal, m_agent, m_cancel);
        Q_UNUSED(task) // ends by itself; what it finds is dropped once the notice is gone
    }, content);
    m_showTab = showTab;
    header->addWidget(showTab, 0, Qt::AlignVCenter);
    m_dismiss = new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), std::move(dismiss), content);
    header->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_pad = new QWidget(content);
    auto* pad = new QHBoxLayout(m_pad);
    pad->setContentsMargins(0, 0, 0, 0);
    pad->setSpacing(int(Theme::screenNotice.keySpacing));
    for (const Key& key : keys()) {
        auto* button = new KeyButton(key, m_pad);
        // The name is captured by value, so the handler does not depend on the loop's reference.
        connect(button, &QAbstractButton::clicked, this, [this, name = key.name] {
            auto task = pressKey(this, m_terminal, name, m_agent, m_cancel);
            Q_UNUSED(task)
        });
        pad->addWidget(button, 0, Qt::AlignVCenter);
        m_keys.append(button);
    }
    pad->addStretch(1);
    column->addWidget(m_pad);

    m_errorLine = TextLabel::paragraph(QString(), OverlayStyle::caption(), Theme::screenNotice.error.color(),
                                       TextLabel::Lines::wrapped, TextLabel::Select::no, content);
    column->addWidget(m_errorLine);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CommandCard(content, this));
    // Sets the first state: with no host and no error, the headline names a "terminal tab" and the
    // pad and error line are hidden.
    refresh();

    // The task starts running at once, so the widgets refresh() touches must exist by now. Without
    // an external process nothing is looked up and the pad stays hidden.
    if (m_agent.externalProcess) {
        auto task = lookUp(this, m_terminal, *m_agent.externalProcess);
        Q_UNUSED(task)
    }
}

// The host lookup was given no token, so it is not cancelled here; its QPointer check drops a
// result that comes later.
TerminalScreenNotice::~TerminalScreenNotice() { m_cancel->cancel(); }

const QList<TerminalScreenNotice::Key>& TerminalScreenNotice::keys()
{
    // Built once, so the returned reference stays valid; the order here is the order of the
    // buttons.
    static const QList<Key> pad{
        {QStringLiteral("arrow.up"), QStringLiteral("up")},
        {QStringLiteral("arrow.down"), QStringLiteral("down")},
        {QStringLiteral("arrow.left"), QStringLiteral("left")},
        {QStringLiteral("arrow.right"), QStringLiteral("right")},
        {QStringLiteral("space"), QStringLiteral("space")},
        {QStringLiteral("arrow.right.to.line"), QStringLiteral("tab")},
        {QStringLiteral("return"), QStringLiteral("enter")},
        {QStringLiteral("escape"), QStringLiteral("escape")},
    };
    return pad;
}

QString TerminalScreenNotice::place(const std::optional<Host>& host)
{
    if (!host) {
        return QStringLiteral("terminal tab");
    }
    return terminalHostName(*host) + (*host == Host::tmux ? QStringLiteral(" pane") : QStringLiteral(" tab"));
}

QString TerminalScreenNotice::headline() const
{
    // The command "model" with no host known gives "/model opened in its terminal tab".
    return QLatin1Char('/') + TextLabel::outsideLine(m_command) + QStringLiteral(" opened in its ") + place(m_host);
}

QCoro::Task<> TerminalScreenNotice::lookUp(QPointer<TerminalScreenNotice> self, OutsideTerminal* terminal,
                                           ExternalProcess process)
{
    std::optional<Host> found = co_await terminal->host(std::move(process));
    // Tested after the await, because the notice can be deleted while the task is suspended.
    if (self) {
        self->setHost(found);
    }
}

QCoro::Task<> TerminalScreenNotice::pressKey(QPointer<TerminalScreenNotice> self, OutsideTerminal* terminal,
                                             QString key, HerdrAgent agent, platform::CancelToken cancel)
{
    const Status sent = co_await terminal->press(std::move(key), std::move(agent), std::move(cancel));
    if (self) {
        // A success stores no error and so clears the line. Key presses and "Show tab" share
        // m_error, so a success of one also clears a failure of the other.
        self->setOutcome(sent ? std::nullopt : std::optional<QString>(sent.error()));
    }
}

QCoro::Task<> TerminalScreenNotice::bringToFront(QPointer<TerminalScreenNotice> self, OutsideTerminal* terminal,
                                                 HerdrAgent agent, platform::CancelToken cancel)
{
    const Status done = co_await terminal->focus(std::move(agent), std::move(cancel));
    if (self) {
        self->setOutcome(done ? std::nullopt : std::optional<QString>(done.error()));
    }
}

void TerminalScreenNotice::setHost(std::optional<Host> host)
{
    m_host = host;
    refresh();
    emit settled();
}

// The line is redrawn before the signal, so a slot on settled() reads the finished state.
void TerminalScreenNotice::setOutcome(std::optional<QString> error)
{
    m_error = std::move(error);
    refresh();
    emit settled();
}

void TerminalScreenNotice::refresh()
{
    m_headline->setText(headline());
    // Terminal takes no keys from other programs, so only Ghostty and tmux get the pad.
    m_pad->setVisible(m_host == Host::ghostty || m_host == Host::tmux);
    TextLabel::setSentence(*m_errorLine, m_error.value_or(QString()), OutsideText::line);
    // Visibility follows whether an error is set, not its text; while hidden, the line takes no
    // room in the column.
    m_errorLine->setVisible(m_error.has_value());
}
