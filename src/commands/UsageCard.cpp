/*
 * Lays out usage rows as a card and rebuilds the whole body when the rows change or the shared
 * ticker fires. lines() flattens the rows' windows into display strings measured against m_now;
 * rebuild() then walks the same rows in the same order and pairs each window with its line. The
 * header's button and Escape both end in m_close. The ticker subscription is taken in the
 * constructor and given back in the destructor.
 */
#include "commands/UsageCard.h"

#include "commands/CardHeader.h"
#include "commands/CardKeys.h"
#include "commands/CommandCard.h"
#include "commands/CommandCardsTheme.h"
#include "commands/RoundedBar.h"
#include "model/AgentProvider.h"
#include "model/UsageWindow.h"
#include "platform/OutsideText.h"
#include "ui/AgentProviderIcon.h"
#include "ui/OverlayStyle.h"
#include "ui/TabularLabel.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* text(const QString& shown, const QFont& font, const Theme::Rgba& color, QWidget* parent)
{
    return TextLabel::paragraph(shown, font, color.color(), TextLabel::Lines::one, TextLabel::Select::no, parent);
}

} // namespace

UsageCard::UsageCard(QList<ProviderUsage> rows, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)), m_close(std::move(close)), m_now(platform::now())
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Theme::usageCard.spacing));
    // Calls the member, since the parameter `close` was already moved from in the initializer
    // list.
    column->addWidget(new CardHeader(QStringLiteral("Usage"), QStringLiteral("Allowance left"), [this] { m_close(); }, content));
    m_body = new QWidget(content);
    m_bodyLayout = new QVBoxLayout(m_body);
    const int side = int(Theme::usageCard.side);
    m_bodyLayout->setContentsMargins(side, 0, side, 0);
    m_bodyLayout->setSpacing(int(Theme::usageCard.blockSpacing));
    column->addWidget(m_body);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CommandCard(content, this));
    new CardKeys(*this, [this](KeyDownMonitor::Key key) {
        if (key != KeyDownMonitor::Key::escape) {
            return false;
        }
        // Nothing of the card is touched after this call, so the callback is the last use of
        // `this` here.
        m_close();
        return true;
    });
    // Fills the card without waiting for the first tick; m_now was set in the initializer list.
    rebuild();
    m_timeline = FrameTicker::shared().subscribe(Theme::usageCard.redraw, this, [this] {
        // After construction m_now moves only here, so the countdowns of one build share one
        // moment, and a setRows() between ticks still counts from the last tick.
        m_now = platform::now();
        rebuild();
    });
}

// The ticker's callback captures `this`, so it must not stay subscribed beyond the card's life.
UsageCard::~UsageCard() { FrameTicker::shared().unsubscribe(m_timeline); }

void UsageCard::setRows(const QList<ProviderUsage>& rows)
{
    // A rebuild deletes and creates every widget of the body, so equal rows are left alone.
    if (rows != m_rows) {
        m_rows = rows;
        rebuild();
    }
}

bool UsageCard::isLow(int remaining)
{
    // Inclusive: a window exactly at the limit is already low.
    return remaining <= Theme::usageCard.lowAt;
}

QColor UsageCard::barTint(const QString& id, int remaining)
{
    // Low is tested first, so the warning colour wins over the provider's own.
    if (isLow(remaining)) {
        return Theme::usageCard.low.color();
    }
    // An unknown program gives an empty optional, which equals neither provider and falls through
    // to the last tint.
    const std::optional<AgentProvider> known = providerOfProgram(id);
    if (known == AgentProvider::claude) {
        return Theme::usageCard.claude.color();
    }
    if (known == AgentProvider::codex) {
        return Theme::usageCard.codex.color();
    }
    return Theme::usageCard.other.color();
}

QList<UsageCard::Line> UsageCard::lines() const
{
    QList<Line> shown;
    for (const ProviderUsage& row : m_rows) {
        for (const UsageWindow& window : row.windows) {
            // The percentage is printed as reported, without limits; only the bar in rebuild() is
            // clamped.
            shown.append({row.id, TextLabel::outsideLine(window.title),
                          window.resetsAt
                              ? QStringLiteral("resets in ") + UsageWindow::countdown(*window.resetsAt, m_now)
                              : QString(),
                          QString::number(window.remaining) + QLatin1Char('%'), isLow(window.remaining)});
        }
    }
    return shown;
}

QString UsageCard::emptyText() const
{
    const bool any = std::any_of(m_rows.begin(), m_rows.end(), [](const ProviderUsage& row) { return !row.windows.isEmpty(); });
    return any ? QString() : QStringLiteral("No usage reported yet.");
}

void UsageCard::rebuild()
{
    // takeAt() hands the item over to the caller, so widget and item are both deleted here;
    // deleting a block also deletes its labels and bars. An empty layout returns null and ends the
    // loop.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<Line> shown = lines();
    qsizetype next = 0;
    for (const ProviderUsage& row : std::as_const(m_rows)) {
        if (row.windows.isEmpty()) {
            continue;
        }
        auto* block = new QWidget(m_body);
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(int(Theme::usageCard.lineSpacing));
        auto* provider = new QHBoxLayout;
        provider->setSpacing(int(Theme::usageCard.lineSpacing));
        provider->addWidget(new AgentProviderIcon(row.id, Theme::usageCard.iconSize, block), 0, Qt::AlignVCenter);
        provider->addWidget(text(TextLabel::outsideLine(row.name), OverlayStyle::label(), Theme::usageCard.primary,
                                 block),
                            0, Qt::AlignVCenter);
        if (row.plan) {
            provider->addWidget(text(TextLabel::outsideLine(*row.plan), OverlayStyle::caption(),
                                     Theme::usageCard.secondary, block),
                                0, Qt::AlignVCenter);
        }
        provider->addStretch(1);
        blockLayout->addLayout(provider);
        for (const UsageWindow& window : row.windows) {
            const Line& line = shown.at(next++);
            auto* top = new QHBoxLayout;
            top->setSpacing(int(Theme::usageCard.lineSpacing));
            QLabel* title = text(line.title, OverlayStyle::metadata(), Theme::usageCard.primary, block);
            // The title gives up its width first, leaving room for the countdown and percentage.
            title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            top->addWidget(title, 1);
            if (!line.resets.isEmpty()) {
                top->addWidget(text(line.resets, OverlayStyle::caption(), Theme::usageCard.secondary, block));
            }
            top->addWidget(new TabularLabel(line.percent, OverlayStyle::label(),
                                            (line.low ? Theme::usageCard.low : Theme::usageCard.primary).color(),
                                            block));
            blockLayout->addLayout(top);
            // 37 left gives 0.37, 120 gives 1.0 and -5 gives 0, which draws no fill. The tint is
            // chosen from the unclamped value.
            blockLayout->addWidget(new RoundedBar(std::clamp(window.remaining, 0, 100) / 100.0,
                                                  Theme::usageCard.barHeight, Theme::usageCard.track.color(),
                                                  barTint(row.id, window.remaining), block));
        }
        m_bodyLayout->addWidget(block);
    }
    // No lines means no row has a window, which is exactly when emptyText() has something to say.
    if (shown.isEmpty()) {
        m_bodyLayout->addWidget(text(emptyText(), OverlayStyle::metadata(), Theme::usageCard.secondary, m_body));
    }
}
