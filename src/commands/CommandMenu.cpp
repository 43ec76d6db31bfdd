/*
 * Shows a list of commands as rows in a scroll area and makes each row widget late, when its place
 * comes into view. setCommands either rebuilds for a new list or moves the highlight, which may
 * start an animated scroll. While that runs, a frame subscription calls applyScroll, which moves
 * the scroll bar; the bar's change signal runs fillView, which makes and places rows. m_rows has
 * one slot per command, null until its row is made.
 */
#include "commands/CommandMenu.h"

#include "commands/CardRow.h"
#include "commands/CommandTheme.h"
#include "platform/OutsideText.h"
#include "ui/CapsuleBadge.h"
#include "ui/GlassSurface.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTheme.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The mark of a command that opens a card here or a screen in the agent's terminal.
class KindMark final : public QWidget {
public:
    KindMark(QString symbol, const Theme::Rgba& color, const QString& tip, QWidget* parent = nullptr)
        : QWidget(parent), m_symbol(std::move(symbol)), m_color(color)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setToolTip(tip);
        setAccessibleName(m_symbol);
        // Rounded up so that the symbol's square fits whole into the widget.
        const int side = int(std::ceil(Symbols::side(Theme::commandMenu.markFontSize)));
        setFixedSize(side, side);
    }

    [[nodiscard]] const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Symbols::draw(painter, m_symbol, QRectF(rect()), m_color.color());
    }

private:
    QString m_symbol;
    Theme::Rgba m_color;
};

// Builds what stands at a row's far edge: a source badge, a kind mark, both or nothing. The widget
// is returned without a parent; CardRow takes ownership of it and accepts null.
QWidget* trailing(const AgentCommand& command)
{
    QString badge;
    switch (command.source.type()) {
    case AgentCommand::Source::Case::builtIn:
        break;
    case AgentCommand::Source::Case::custom:
        badge = QStringLiteral("Custom");
        break;
    case AgentCommand::Source::Case::skill:
        badge = QStringLiteral("Skill");
        break;
    case AgentCommand::Source::Case::plugin:
        badge = TextLabel::outsideLine(command.source.pluginName());
        break;
    }
    KindMark* mark = nullptr;
    if (command.kind.type() == AgentCommand::Kind::Case::native) {
        mark = new KindMark(QStringLiteral("sparkle"), Theme::commandMenu.nativeMark,
                            QStringLiteral("Opens here in Skelbrune"));
    } else if (command.kind.type() == AgentCommand::Kind::Case::screen) {
        mark = new KindMark(QStringLiteral("macwindow"), Theme::commandMenu.screenMark,
                            QStringLiteral("Opens a screen in the agent's terminal"));
    }
    if (badge.isEmpty() && !mark) {
        return nullptr;
    }
    auto* box = new QWidget;
    box->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(Theme::commandPieces.rowSpacing));
    if (!badge.isEmpty()) {
        // Where a command comes from, as a small capsule; none for a built-in one.
        auto* source = new CapsuleBadge(badge, Theme::commandMenu.badge, box);
        TextLabel::setAccessibleName(*source, badge);
        row->addWidget(source, 0, Qt::AlignVCenter);
    }
    if (mark) {
        // The mark was made without a parent, before it was known that a box is needed; from here
        // the box owns it.
        mark->setParent(box);
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }
    return box;
}

} // namespace

CommandMenu::CommandMenu(Choose choose, QWidget* parent)
    : QWidget(parent), m_choose(std::move(choose)), m_scroll(new QScrollArea(this)), m_list(new QWidget)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The menu and its scroll area refuse focus, so a click on them does not take it from the
    // field being typed in.
    setFocusPolicy(Qt::NoFocus);
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    m_list->installEventFilter(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list widget follows the viewport's width, while rebuild fixes its height.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setWidget(m_list);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &CommandMenu::fillView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
}

// Ends a scroll that is still running, so that no frame callback is left subscribed for a
// destroyed menu.
CommandMenu::~CommandMenu() { FrameTicker::shared().unsubscribe(m_scrolling); }

// With rows of 44 and an inset of 6, three commands give 3 * 44 + 12 = 144; from six on the height
// stays at 276.
int CommandMenu::heightFor(qsizetype commands)
{
    return int(double(std::min<qsizetype>(commands, Theme::commandMenu.visibleRows)) * Theme::commandMenu.rowHeight
               + 2 * Theme::commandMenu.inset);
}

QSize CommandMenu::sizeHint() const { return QSize(QWidget::sizeHint().width(), heightFor(m_commands.size())); }

// A changed list is rebuilt and starts at the top, even if the highlighted row lies further down.
// With the same list, only a changed highlight does any work.
void CommandMenu::setCommands(const QList<AgentCommand>& commands, int highlighted)
{
    if (commands != m_commands) {
        m_commands = commands;
        m_highlighted = highlighted;
        rebuild();
        return;
    }
    if (highlighted == m_highlighted) {
        return;
    }
    m_highlighted = highlighted;
    for (int i = 0; i < m_rows.size(); ++i) {
        // A row not made yet needs no update; makeRow reads m_highlighted when its turn comes.
        if (m_rows[i]) {
            m_rows[i]->setSelected(i == m_highlighted);
        }
    }
    scrollToHighlight();
}

// Stops the running scroll first, so that a late frame cannot move the new list to the old target.
void CommandMenu::rebuild()
{
    FrameTicker::shared().unsubscribe(m_scrolling);
    m_scrolling = 0;
    qDeleteAll(m_rows);
    // The empty slots must be in place before the heights change, because a resize of the list
    // runs fillView.
    m_rows = QList<CardRow*>(m_commands.size(), nullptr);
    setFixedHeight(heightFor(m_commands.size()));
    // The whole stack's height, so the scroll range is right before any row is made.
    m_list->setFixedHeight(
        int(double(m_commands.size()) * Theme::commandMenu.rowHeight + 2 * Theme::commandMenu.inset));
    m_offset.jumpTo(0);
    m_scroll->verticalScrollBar()->setValue(0);
    // Called directly because the scroll bar signals only a changed value; if it already stood at
    // 0, no rows would be made.
    fillView();
}

CardRow* CommandMenu::makeRow(int index)
{
    const AgentCommand& command = m_commands[index];
    std::optional<QString> hint;
    if (command.argumentHint) {
        hint = TextLabel::outsideLine(*command.argumentHint);
    }
    auto* row = new CardRow(QLatin1Char('/') + TextLabel::outsideLine(command.name), hint,
                            TextLabel::outsideLine(command.description), index == m_highlighted, trailing(command), m_list);
    // The lambda holds its own copy of the command, so a click does not depend on an index into
    // m_commands.
    connect(row, &QAbstractButton::clicked, this, [this, command] {
        if (m_choose) {
            m_choose(command);
        }
    });
    // A child added to a parent that is already visible stays hidden until it is shown.
    row->show();
    return row;
}

// Safe to call at any time, since existing rows are kept and merely placed again. Rows that scroll
// out of view stay alive until the next rebuild.
void CommandMenu::fillView()
{
    if (m_rows.isEmpty()) {
        return;
    }
    const int top = m_scroll->verticalScrollBar()->value();
    // The larger height counts, so a viewport not yet laid out to the menu's new height leaves no
    // visible row out.
    const int shown = std::max(m_scroll->viewport()->height(), height());
    const int last = int(m_rows.size()) - 1;
    // With rows of 44, an inset of 6, top 100 and 276 shown, first is 94 / 44 = 2 and end is 370 /
    // 44 = 8. The clamp keeps both on real rows where the inset or the list's end is in view.
    const int first = std::clamp(int((top - Theme::commandMenu.inset) / Theme::commandMenu.rowHeight), 0, last);
    const int end = std::clamp(int((top + shown - Theme::commandMenu.inset) / Theme::commandMenu.rowHeight), 0, last);
    for (int i = first; i <= end; ++i) {
        if (!m_rows[i]) {
            m_rows[i] = makeRow(i);
        }
    }
    const int width = std::max(0, m_list->width() - 2 * int(Theme::commandMenu.inset));
    // Goes over the whole list, not just the part in view, because a new width applies to rows
    // made earlier as well.
    for (int i = 0; i <= last; ++i) {
        if (m_rows[i]) {
            m_rows[i]->setGeometry(int(Theme::commandMenu.inset),
                                   int(Theme::commandMenu.inset + i * Theme::commandMenu.rowHeight), width,
                                   int(Theme::commandMenu.rowHeight));
        }
    }
}

bool CommandMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::Resize) {
        fillView();
    }
    return QWidget::eventFilter(watched, event);
}

// During an animation the destination counts, not the passing position, so quick highlight steps
// build on where the list will come to rest.
int CommandMenu::scrollTarget() const
{
    return m_scrolling ? int(std::lround(m_offset.target())) : m_scroll->verticalScrollBar()->value();
}

// Moves the list by the least distance that shows the whole row. With rows of 44, an inset of 6,
// 276 shown and the list at 0, row 6 spans 270 to 314, so the target is 314 - 276 = 38. If it is
// the last row, its margin raises that to 44.
void CommandMenu::scrollToHighlight()
{
    if (m_highlighted < 0 || m_highlighted >= m_rows.size()) {
        return;
    }
    const int top = int(Theme::commandMenu.inset + m_highlighted * Theme::commandMenu.rowHeight);
    const int bottom = top + int(Theme::commandMenu.rowHeight);
    const int shown = m_scroll->viewport()->height();
    const int now = scrollTarget();
    int target = now;
    if (top < now) {
        target = top;
    } else if (bottom > now + shown) {
        target = bottom - shown;
    }
    // The stack's own margin stays in view at either end.
    if (m_highlighted == 0) {
        target = 0;
    } else if (m_highlighted == m_rows.size() - 1) {
        target = std::max(target, bottom + int(Theme::commandMenu.inset) - shown);
    }
    target = std::clamp(target, 0, m_scroll->verticalScrollBar()->maximum());
    if (target == now) {
        return;
    }
    // Starts from the bar's real position, so a scroll redirected midway continues without a jump.
    m_offset.jumpTo(m_scroll->verticalScrollBar()->value());
    m_offset.animateTo(target, platform::Millis(Theme::commandMenu.scrollMillis), QEasingCurve::OutCubic, *this);
    applyScroll();
    // A scroll redirected midway keeps its subscription; a second one would overwrite the number
    // needed to end the first.
    if (m_offset.isRunning() && m_scrolling == 0) {
        m_scrolling = FrameTicker::shared().subscribe(Theme::animationFrame, this, [this] { applyScroll(); });
    }
}

void CommandMenu::applyScroll()
{
    m_scroll->verticalScrollBar()->setValue(int(std::lround(m_offset.value())));
    // Checked after the bar is set, so the final position is applied before the subscription ends.
    // Zero stands for no subscription.
    if (!m_offset.isRunning() && m_scrolling != 0) {
        FrameTicker::shared().unsubscribe(m_scrolling);
        m_scrolling = 0;
    }
}

void CommandMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    GlassSurface::paint(painter, QRectF(rect()), Theme::commandMenu.radius, GlassSurface::over(*this));
}
