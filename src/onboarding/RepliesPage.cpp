#include "onboarding/RepliesPage.h"

#include "onboarding/AppIconView.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingStyle.h"
#include "ui/TextLabel.h"
#include "ui/Transition.h"
#include "ui/Symbols.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace {

using State = TerminalAccess::State;

// "Allow": a small capsule.
class AllowButton final : public QAbstractButton {
public:
    AllowButton()
    {
        setText(QStringLiteral("Allow"));
        setFont(OnboardingStyle::system(OnboardingStyle::replies.controlSize, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(sizeHint());
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        return {qCeil(QFontMetricsF(font()).horizontalAdvance(text()) + 2 * OnboardingStyle::replies.allowSide),
                int(OnboardingStyle::replies.allowHeight)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OnboardingStyle::replies.allowFill.color());
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(Theme::palette.primary.color());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A state's words, with the check mark before "Allowed".
class StateLabel final : public QWidget {
public:
    StateLabel() { setFont(OnboardingStyle::system(OnboardingStyle::replies.controlSize, QFont::Medium)); }

    void set(const QString& text, const QColor& colour, bool check)
    {
        m_text = text;
        m_colour = colour;
        m_check = check;
        setFixedSize(sizeHint());
        update();
    }
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override
    {
        const double symbol = m_check ? Symbols::side(OnboardingStyle::replies.controlSize) + 4 : 0;
        return {qCeil(symbol + QFontMetricsF(font()).horizontalAdvance(m_text)) + 1,
                int(OnboardingStyle::replies.allowHeight)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        double x = 0;
        if (m_check) {
            const double side = Symbols::side(OnboardingStyle::replies.controlSize);
            Symbols::draw(painter, QStringLiteral("checkmark.circle.fill"), QRectF(0, (height() - side) / 2, side, side),
                          m_colour);
            x = side + 4;
        }
        painter.setPen(m_colour);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
    QColor m_colour;
    bool m_check = false;
};

// The words a row shows for `state`; Allow rows have none.
struct Shown {
    QString text;
    QColor colour;
    bool check = false;
};

Shown shown(const QString& app, State state)
{
    switch (state) {
    case State::allowed: return {QStringLiteral("Allowed"), OnboardingStyle::page.success.color(), true};
    case State::notRunning: return {QStringLiteral("Open it to allow"), OnboardingStyle::page.detail.color()};
    case State::notInstalled:
        if (app == QLatin1String(TerminalAccess::tmux)) {
            return {QStringLiteral("Install tmux to reply to agents in your terminal"), OnboardingStyle::page.detail.color()};
        }
        return {QStringLiteral("Not installed"), OnboardingStyle::page.detail.color()};
    case State::unknown:
    case State::denied:
        // No consent exists to ask for here, and no settings page to send the user to.
        return {QStringLiteral("Not supported on this system"), OnboardingStyle::page.detail.color()};
    }
    return {};
}

} // namespace

// One app's row: its name, and "Allow" or the words for its state, on a dark plate.
class TerminalRow final : public QWidget {
public:
    explicit TerminalRow(const QString& name) : m_allow(new AllowButton), m_state(new StateLabel)
    {
        setFixedHeight(int(OnboardingStyle::replies.rowHeight));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(int(OnboardingStyle::replies.rowSide), 0, int(OnboardingStyle::replies.rowSide), 0);
        row->addWidget(TextLabel::plain(name,
                                        OnboardingStyle::system(OnboardingStyle::replies.rowNameSize, QFont::Medium),
                                        Theme::palette.primary.color()));
        row->addStretch(1);
        row->addWidget(m_allow);
        row->addWidget(m_state);
        m_state->hide();
    }

    void set(const QString& app, std::optional<State> state)
    {
        m_allow->setVisible(!state);
        m_state->setVisible(state.has_value());
        if (state) {
            const Shown words = shown(app, *state);
            m_state->set(words.text, words.colour, words.check);
        }
        // Place the new control now, not on the next pass of the event loop.
        layout()->activate();
    }
    [[nodiscard]] QAbstractButton* allow() const { return m_allow->isVisibleTo(this) ? m_allow : nullptr; }
    [[nodiscard]] QAbstractButton* button() const { return m_allow; }
    [[nodiscard]] QString control() const { return m_allow->isVisibleTo(this) ? m_allow->text() : m_state->text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OnboardingStyle::replies.rowFill.color());
        painter.drawRoundedRect(QRectF(rect()), OnboardingStyle::replies.rowRadius, OnboardingStyle::replies.rowRadius);
    }

private:
    AllowButton* m_allow;
    StateLabel* m_state;
};

// The check-mark badge laid over an icon's lower right corner; it scales and fades in and out.
class IconBadge final : public QWidget {
public:
    using QWidget::QWidget;
    void setShown(bool shown)
    {
        if (shown == m_shown) {
            return;
        }
        m_shown = shown;
        const double from = m_scale;
        const double to = shown ? 1 : 0;
        m_tween.start(OnboardingStyle::replies.badge, this, [this, from, to](double x) {
            const double f = x >= 1 ? 1 : Transition::spring(x * 0.6, 0.35, 0.75);
            m_scale = std::max(0.0, from + (to - from) * f);
            update();
        });
    }
    [[nodiscard]] bool shown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_scale <= 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = Symbols::side(OnboardingStyle::replies.badgeSize);
        const QRectF box(QPointF(width() - side - OnboardingStyle::replies.badgeRing,
                                 height() - side - OnboardingStyle::replies.badgeRing),
                         QSizeF(side, side));
        painter.setOpacity(std::min(1.0, m_scale));
        painter.translate(box.center());
        painter.scale(m_scale, m_scale);
        painter.translate(-box.center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(OnboardingStyle::replies.badgeBacking.color());
        painter.drawEllipse(box.center(), side / 2 * 0.84 + OnboardingStyle::replies.badgeRing,
                            side / 2 * 0.84 + OnboardingStyle::replies.badgeRing);
        // The check is white on the green disc: a white disc under the glyph shows through its cut-out.
        painter.setBrush(Qt::white);
        painter.drawEllipse(box.center(), side * 0.3, side * 0.3);
        Symbols::draw(painter, QStringLiteral("checkmark.circle.fill"), box, Theme::palette.systemGreen.color());
    }

private:
    bool m_shown = false;
    double m_scale = 0;
    Transition m_tween;
};

// One app's column in the art: its icon with the badge, and its name.
class TerminalColumn final : public QWidget {
public:
    explicit TerminalColumn(const RepliesPage::Terminal& terminal)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(int(OnboardingStyle::replies.iconSpacing));
        // The icon sits inset by the badge's shift on every side so the column stays centred.
        auto* holder = new QWidget;
        const int shift = int(OnboardingStyle::replies.badgeShift);
        holder->setFixedSize(int(OnboardingStyle::replies.icon) + 2 * shift,
                             int(OnboardingStyle::replies.icon) + 2 * shift);
        m_icon = new AppIconView(terminal.app, OnboardingStyle::replies.icon, holder);
        m_icon->move(shift, shift);
        const int badge =
            int(Symbols::side(OnboardingStyle::replies.badgeSize) + 2 * OnboardingStyle::replies.badgeRing);
        m_badge = new IconBadge(holder);
        m_badge->setGeometry(holder->width() - badge, holder->height() - badge, badge, badge);
        column->addWidget(holder, 0, Qt::AlignHCenter);
        column->addWidget(TextLabel::plain(terminal.name, OnboardingStyle::system(OnboardingStyle::replies.nameSize),
                                           OnboardingStyle::page.detail.color()),
                          0, Qt::AlignHCenter);
    }
    void setBadge(bool shown) { m_badge->setShown(shown); }
    [[nodiscard]] bool badge() const { return m_badge->shown(); }
    [[nodiscard]] AppIconView& icon() const { return *m_icon; }

private:
    AppIconView* m_icon = nullptr;
    IconBadge* m_badge = nullptr;
};

const QList<RepliesPage::Terminal>& RepliesPage::terminals()
{
    static const QList<Terminal> list{
        {QStringLiteral("tmux"), QString::fromLatin1(TerminalAccess::tmux), QStringLiteral("tmux")},
        {QStringLiteral("Ghostty"), QString::fromLatin1(TerminalAccess::ghostty), QStringLiteral("ghostty")},
    };
    return list;
}

RepliesPage::RepliesPage(std::function<void()> next, Check check, Capture capture, QWidget* parent)
    : RepliesPage(std::move(next), check, capture,
                  Parts{new QWidget, new QWidget, new OnboardingButton(QStringLiteral("Continue"), true)}, parent)
{
}

RepliesPage::RepliesPage(std::function<void()> next, Check check, Capture capture, Parts parts, QWidget* parent)
    : OnboardingPage(QStringLiteral("Reply from anywhere"),
                     QStringLiteral(
                         "To send your replies and Stop to agents running in tmux, Skelbrune types into their panes."),
                     parts.art, parts.content, parts.button, parent),
      m_next(std::move(next)), m_check(check), m_capture(capture), m_continue(parts.button)
{
    auto* art = new QHBoxLayout(parts.art);
    art->setContentsMargins(0, 0, 0, 0);
    art->setSpacing(int(OnboardingStyle::replies.columnSpacing));
    auto* content = new QVBoxLayout(parts.content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(int(OnboardingStyle::replies.contentSpacing));
    for (const Terminal& terminal : terminals()) {
        auto* column = new TerminalColumn(terminal);
        art->addWidget(column, 0, Qt::AlignVCenter);
        m_columns.insert(terminal.app, column);
        auto* row = new TerminalRow(terminal.name);
        content->addWidget(row);
        m_rows.insert(terminal.app, row);
        connect(row->button(), &QAbstractButton::clicked, this, [this, app = terminal.app] { ask(app); });
    }
    content->addSpacing(int(OnboardingStyle::replies.noteTop));
    auto* note = TextLabel::plain(
        QStringLiteral(
            "Not using these? Skip it. Nothing asks for permission here: replies reach agents in tmux panes."),
        OnboardingStyle::system(OnboardingStyle::replies.noteSize), OnboardingStyle::page.detail.color(),
        TextLabel::Lines::wrapped);
    content->addWidget(note);
    parts.content->setMinimumWidth(int(OnboardingStyle::card.size.width() - 2 * OnboardingStyle::page.sidePadding));
    // The apps' names under their tiles are words to read too.
    setPlate(parts.art);

    connect(m_continue, &QAbstractButton::clicked, this, [this] {
        if (m_next) {
            m_next();
        }
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible()) {
            refresh();
        }
    });
}

void RepliesPage::showEvent(QShowEvent* event)
{
    OnboardingPage::showEvent(event);
    if (!event->spontaneous()) {
        refresh();
    }
}

void RepliesPage::refresh() { refreshing(QPointer<RepliesPage>(this), m_check); }

void RepliesPage::ask(const QString& app)
{
    for (const Terminal& terminal : terminals()) {
        if (terminal.app == app) {
            asking(QPointer<RepliesPage>(this), m_check, m_capture, terminal);
        }
    }
}

QCoro::Task<> RepliesPage::refreshing(QPointer<RepliesPage> page, Check check)
{
    for (const Terminal& terminal : terminals()) {
        const State state = co_await check(terminal.app, false);
        // A page gone meanwhile is left alone; the check itself ran to its end.
        if (!page) {
            co_return;
        }
        page->store(terminal.app, state);
    }
}

QCoro::Task<> RepliesPage::asking(QPointer<RepliesPage> page, Check check, Capture capture, Terminal terminal)
{
    const State state = co_await check(terminal.app, true);
    // Recorded whether or not the page is still there.
    const QJsonObject properties{{QStringLiteral("app"), terminal.analytics},
                                 {QStringLiteral("result"), TerminalAccess::name(state)}};
    capture(QStringLiteral("terminal_access"), properties);
    if (page) {
        page->store(terminal.app, state);
    }
}

void RepliesPage::store(const QString& app, State state)
{
    m_status.insert(app, state);
    m_rows.value(app)->set(app, state);
    TerminalColumn* column = m_columns.value(app);
    column->setBadge(state == State::allowed);
    // A new answer may mean the application was installed or removed meanwhile.
    column->icon().reload();
    column->icon().setMissing(state == State::notInstalled);
}

std::optional<TerminalAccess::State> RepliesPage::status(const QString& app) const
{
    const auto found = m_status.constFind(app);
    return found == m_status.constEnd() ? std::nullopt : std::optional<State>(*found);
}

QString RepliesPage::control(const QString& app) const
{
    const TerminalRow* row = m_rows.value(app);
    return row ? row->control() : QString();
}

QAbstractButton* RepliesPage::allowButton(const QString& app) const
{
    const TerminalRow* row = m_rows.value(app);
    return row ? row->allow() : nullptr;
}

bool RepliesPage::showsBadge(const QString& app) const
{
    const TerminalColumn* column = m_columns.value(app);
    return column && column->badge();
}

void RepliesPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_continue->click();
        return;
    }
    OnboardingPage::keyPressEvent(event);
}
