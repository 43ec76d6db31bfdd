/*
 * Lays out a card with a fixed header above a scrolling column of clickable lines, and routes
 * their clicks to the model, the hub client or the callbacks it was given. A line with a value
 * callback is a summary row, one without is an action, and that difference picks its look, fonts
 * and chevron. Changes in connections, provider usage and preferences reach refreshLines(), which
 * makes the lines repaint and read their values afresh. Both line builders record their lines in
 * m_lines, which refreshing and lookup by title go through.
 */
#include "settings/SettingsCard.h"

#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "platform/UrlOpener.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/SkelbruneModel.h"
#include "settings/SettingsSummary.h"
#include "settings/SettingsTheme.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/CardBox.h"
#include "ui/CircleIconButton.h"
#include "ui/FocusRing.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelBloom.h"
#include "ui/PanelScrollArea.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace {


// One clickable line of the card: a summary row (title, value, chevron) or an action (title only).
// The value is read when drawn; `refresh` brings the accessibility label along with it.
class CardLine final : public QAbstractButton {
public:
    // An empty `value` makes this an action line. It is stored before the body runs because row(),
    // used for the height, and refresh() both depend on it.
    CardLine(const QString& symbol, const QString& title, std::function<QString()> value, std::function<void()> action)
        : m_symbol(symbol), m_value(std::move(value))
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(int(row().height));
        // Makes Qt repaint when the pointer enters or leaves; without it the hover fill drawn from
        // underMouse() could appear late or linger.
        setAttribute(Qt::WA_Hover);
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
        refresh();
    }

    [[nodiscard]] QString value() const { return m_value ? m_value() : QString(); }

    // The value changed somewhere: redraw it and say it anew to assistive technology.
    void refresh()
    {
        // The title "Usage" with a value of "40%" is named "Usage, 40%". Action lines skip this,
        // as their text is fixed.
        if (m_value) {
            TextLabel::setAccessibleName(*this, text() + QStringLiteral(", ") + m_value());
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush((isDown() ? row().pressed : row().hovered).color());
            painter.drawRoundedRect(QRectF(rect()), row().radius, row().radius);
        }
        const double padding = row().paddingX;
        const double side = Symbols::side(SettingsTheme::card.symbolSize);
        // Centres the symbol in a column of fixed width, and the title starts after the column
        // rather than after the symbol: a column of 20 and a side of 16 leave 2 on either side.
        const QRectF symbolBox(padding + (SettingsTheme::card.symbolWidth - side) / 2, (height() - side) / 2, side,
                               side);
        Symbols::draw(painter, m_symbol, symbolBox, Theme::palette.secondary.color());
        const double textLeft = padding + SettingsTheme::card.symbolWidth + SettingsTheme::card.rowSpacing;
        double right = width() - padding;
        if (m_value) {
            const double chevron = Symbols::side(SettingsTheme::card.chevronSize);
            Symbols::draw(painter, QStringLiteral("chevron.right"),
                          QRectF(right - chevron, (height() - chevron) / 2, chevron, chevron), Theme::palette.tertiary.color());
            right -= chevron + SettingsTheme::card.rowSpacing;
        }
        painter.setFont(m_value ? OverlayStyle::label() : OverlayStyle::body());
        const QFontMetricsF titleMetrics(painter.font());
        const double titleWidth = titleMetrics.horizontalAdvance(text());
        painter.setPen(Theme::palette.primary.color());
        painter.drawText(QRectF(textLeft, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (m_value) {
            painter.setFont(OverlayStyle::metadata());
            // What is left between the title and the right edge. With `right` at 280, a title that
            // starts at 40 and is 60 wide, and a spacer of 8, the room is 280 - 108 = 172. On a
            // narrow card it can go below zero, hence the clamp before eliding.
            const double room = right - (textLeft + titleWidth + SettingsTheme::card.minimumSpacer);
            const QString shown = QFontMetricsF(painter.font()).elidedText(value(), Qt::ElideMiddle, std::max(0.0, room));
            painter.setPen(Theme::palette.secondary.color());
            painter.drawText(QRectF(right - room, 0, room, height()), Qt::AlignVCenter | Qt::AlignRight, shown);
        }
        // Tab comes here from the card and the rail's pages: the ring says where it went.
        if (FocusRing::shown(*this)) {
            FocusRing::paintInside(painter, QRectF(rect()), row().radius);
        }
    }

private:
    [[nodiscard]] const Theme::RowLook& row() const
    {
        return m_value ? SettingsTheme::card.valueRow : SettingsTheme::card.actionRow;
    }

    QString m_symbol;
    std::function<QString()> m_value;
};

// A symbol in the header's font.
class HeaderSymbol final : public QWidget {
public:
    HeaderSymbol()
    {
        const int side = int(std::ceil(Symbols::side(SettingsTheme::card.headerSymbolSize)));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Symbols::draw(painter, QStringLiteral("gearshape"), QRectF(rect()), Theme::palette.secondary.color());
    }
};

} // namespace

SettingsCard::SettingsCard(SkelbruneModel& model, double width, std::function<void()> close,
                           SettingsCardActions actions, QWidget* parent)
    : QWidget(parent), m_model(model), m_close(std::move(close)), m_actions(std::move(actions)),
      m_surface(new AgentOverlaySurface(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Lets the card itself take the keyboard focus, so Escape can reach keyPressEvent() even when
    // no line has the focus.
    setFocusPolicy(Qt::StrongFocus);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_surface);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    const int padding = int(SettingsTheme::card.padding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(int(SettingsTheme::card.spacing));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(int(SettingsTheme::card.headerInset), 0, int(SettingsTheme::card.headerInset), 0);
    header->setSpacing(int(SettingsTheme::card.headerSpacing));
    header->addWidget(new HeaderSymbol);
    header->addWidget(TextLabel::plain(QStringLiteral("Settings"),
                                       OverlayStyle::system(SettingsTheme::card.titleSize, QFont::Bold),
                                       Theme::palette.primary.color()));
    header->addStretch(1);
    m_version = TextLabel::plain(versionText(), OverlayStyle::metadata(), Theme::palette.secondary.color());
    header->addWidget(m_version);
    m_closeButton = new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Close settings"), [this] { m_close(); });
    header->addWidget(m_closeButton);
    column->addLayout(header);

    // The summary rows, with inset hairlines between them.
    auto* box = new CardBox(SettingsTheme::card.box);
    box->setDividers(CardBox::Dividers{SettingsTheme::card.divider, SettingsTheme::card.dividerInset, 0});
    addRows(box);
    auto* list = new QWidget;
    addActions(list);
    // The rows and the actions scroll where a short screen makes the card shorter than they are.
    auto* middle = new QWidget;
    auto* lines = new QVBoxLayout(middle);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(int(SettingsTheme::card.spacing));
    lines->addWidget(box);
    lines->addWidget(list);
    lines->addStretch(1);
    auto* scroll = new PanelScrollArea;
    scroll->setContent(middle);
    // The stretch gives the scroll area the height the header leaves, so the header stays put
    // while the lines scroll.
    column->addWidget(scroll, 1);
    m_surface->setContent(content);
    // Starts from the panel's current visibility, because the signal below reports only later
    // changes.
    m_bloom = new PanelBloom(*m_surface, m_model.isPanelVisible());
    connect(&m_model, &SkelbruneModel::isPanelVisibleChanged, this, [this] { m_bloom->setShown(m_model.isPanelVisible()); });
    // The model republishes the hub's changes; the rows read their values when drawn.
    connect(&m_model, &SkelbruneModel::connectionsChanged, this, &SettingsCard::refreshLines);
    // Provider usage is heard from the hub client and preferences from their store, so that the
    // Usage, Look & sound and Notifications rows follow their own sources.
    connect(&m_model.herdr(), &HerdrClient::providerUsageChanged, this, &SettingsCard::refreshLines);
    connect(&SkelbrunePreferences::shared(), &PreferencesStore::changed, this, &SettingsCard::refreshLines);
    setWidth(width);
}

void SettingsCard::setWidth(double width)
{
    // The given size is the pane's, as on every other tab; the surface's margin lies outside it.
    AgentOverlaySurface::sizePage(*this, width, SettingsTheme::card.height);
}

QString SettingsCard::versionText() const
{
    return SettingsSummary::version(m_actions.version, m_actions.buildNumber);
}

void SettingsCard::addRows(QWidget* box)
{
    auto* rows = new QVBoxLayout(box);
    const int inset = int(SettingsTheme::card.box.padding);
    rows->setContentsMargins(inset, inset, inset, inset);
    rows->setSpacing(0);
    // The stored value callbacks outlive this function. Capturing `model` by reference still
    // holds, since it is itself a reference and the lambda refers to the model object, not to this
    // local name. That object must outlive the card.
    SkelbruneModel& model = m_model;
    const auto add = [&](const char* symbol, const char* title, std::function<QString()> value, std::function<void()> action) {
        auto* line = new CardLine(QLatin1String(symbol), QString::fromUtf8(title), std::move(value), std::move(action));
        m_lines.append(line);
        rows->addWidget(line);
    };
    add("person.crop.circle", "Accounts", [&model] { return SettingsSummary::accounts(model.connections()); },
        [this] { openPage(PanelTab::connections); });
    add("gauge.with.dots.needle.67percent", "Usage",
        [&model] { return OutsideText::line(SettingsSummary::usage(model.herdr().providerUsage())); },
        [this] {
            // Usage is a mode of the agents tab, not a tab of its own, so the mode is set before
            // that page is opened.
            m_model.setShowingUsage(true);
            openPage(PanelTab::agents);
        });
    add("paintpalette", "Look & sound", [] { return SettingsSummary::look(SkelbrunePreferences::shared()); },
        [this] {
            if (m_actions.showSettings) {
                m_actions.showSettings(SettingsPane::general);
            }
        });
    add("bell.badge", "Notifications", [] { return SettingsSummary::notifications(SkelbrunePreferences::shared()); },
        [this] {
            if (m_actions.showSettings) {
                m_actions.showSettings(SettingsPane::notifications);
            }
        });
}

void SettingsCard::addActions(QWidget* list)
{
    auto* lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(int(SettingsTheme::card.actionSpacing));
    const auto add = [&](const char* symbol, const char* title, std::function<void()> action) {
        auto* line = new CardLine(QLatin1String(symbol), QString::fromUtf8(title), nullptr, std::move(action));
        m_lines.append(line);
        lines->addWidget(line);
    };
    add("plus.circle", "New session", [this] {
        // Leaves the usage view first, as both share the agents tab and an earlier click on the
        // Usage row may have left it on. The new-session view is requested once the page has been
        // asked for.
        m_model.setShowingUsage(false);
        openPage(PanelTab::agents);
        m_model.setShowingNewSession(true);
    });
    add("pause.circle", "Hide for 2 hours", [this] {
        if (m_model.onHideFor) {
            // In seconds: 2 × 60 × 60 = 7200. The title names the same span, so change both
            // together.
            m_model.onHideFor(7200);
        }
    });
    add("arrow.clockwise.circle", "Refresh agents and accounts", [this] {
        // Ends the discovery loop's wait so its next pass starts now, then probes the sign-ins again.
        m_model.herdr().wakeDiscovery();
        m_model.refreshConnections();
    });
    // Decided while the card is built: with an empty URL the line doesn't exist, and line("Send
    // feedback") returns null.
    if (!m_actions.feedbackURL.isEmpty()) {
        add("bubble.left.and.bubble.right", "Send feedback", [this] {
            // Copied into a local before m_close() runs, so opening it reads no member of the card
            // after the close callback, which may tear the card down.
            const QUrl url(m_actions.feedbackURL);
            m_close();
            platform::openUrl(url);
        });
    }
    add("power.circle", "Quit Skelbrune", [this] {
        if (m_actions.quit) {
            m_actions.quit();
        }
    });
}

void SettingsCard::refreshLines()
{
    for (QAbstractButton* line : std::as_const(m_lines)) {
        // The cast holds because addRows() and addActions() append nothing but CardLine objects;
        // another button type in m_lines would break it.
        static_cast<CardLine*>(line)->refresh();
    }
}

void SettingsCard::openPage(PanelTab tab)
{
    if (m_model.onShowPanel) {
        m_model.onShowPanel(tab);
    }
}

QAbstractButton* SettingsCard::line(const QString& title) const
{
    // Matches the exact title, since a CardLine keeps the title alone as its button text and draws
    // the value apart. An unknown title gives null, and with equal titles the first added wins.
    for (QAbstractButton* line : m_lines) {
        if (line->text() == title) {
            return line;
        }
    }
    return nullptr;
}

QString SettingsCard::value(const QString& title) const
{
    // An unknown title gives a null pointer, which the cast passes through, so the result is an
    // empty string, as it is for an action line.
    const auto* found = dynamic_cast<const CardLine*>(line(title));
    return found ? found->value() : QString();
}

void SettingsCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_close();
        // Escape stops here; other keys go to the base class, which lets the parent widget see
        // them.
        return;
    }
    QWidget::keyPressEvent(event);
}
