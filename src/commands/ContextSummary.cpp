/*
 * Lays out the context card and keeps its body in step with one reading. The constructor builds a
 * header, an empty body and a footer button, then either settles at once when there is no link or
 * starts the reading. The result arrives in showReading, which stores it and has rebuildBody fill
 * the body again. The words come from shownTexts, which picks them from m_used, m_loaded and
 * m_linked; rebuildBody takes them by position, so the two must change together.
 */
#include "commands/ContextSummary.h"

#include "commands/CardHeader.h"
#include "commands/CardKeys.h"
#include "commands/CommandCard.h"
#include "commands/CommandCardsTheme.h"
#include "commands/RoundedBar.h"
#include "platform/OutsideText.h"
#include "slash_commands/CardReading.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/TabularDigits.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QFont figureFont()
{
    return OverlayStyle::system(Theme::contextSummary.figureSize, QFont::DemiBold);
}

// The count, "of … tokens" and the percentage, on one baseline.
class FigureLine final : public QWidget {
public:
    FigureLine(QString count, QString window, QString percent, bool full, QWidget* parent)
        : QWidget(parent), m_count(std::move(count)), m_window(std::move(window)), m_percent(std::move(percent)), m_full(full)
    {
        // Rounded up, so that a font height of 30.4 gives 31 pixels and the lowest edge of the
        // figures is not cut.
        setFixedHeight(int(std::ceil(QFontMetricsF(figureFont()).height())));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const double baseline = QFontMetricsF(figureFont()).ascent();
        // Figures in tabular digits, each laid so its baseline meets the count's.
        const auto figure = [&](const QFont& font, Qt::Alignment across, const QString& text) {
            const QFontMetricsF metrics(font);
            painter.setFont(font);
            // The top is the shared baseline less this font's own ascent: with a count ascent of
            // 24 and a label ascent of 12, the percentage starts 12 pixels down and both stand on
            // 24.
            TabularDigits::draw(painter, QRectF(0, baseline - metrics.ascent(), width(), metrics.height()), across | Qt::AlignTop,
                                text);
        };
        painter.setPen(Theme::contextSummary.primary.color());
        figure(figureFont(), Qt::AlignLeft, m_count);
        // Measured the way the count is drawn, in tabular digits; the font's ordinary width could
        // leave a wrong gap.
        const double after = TabularDigits::width(figureFont(), m_count) + Theme::contextSummary.figureGap;
        painter.setFont(OverlayStyle::metadata());
        painter.setPen(Theme::contextSummary.secondary.color());
        // Drawing at a point takes y as the baseline itself, so no ascent is subtracted here.
        painter.drawText(QPointF(after, baseline), m_window);
        painter.setPen((m_full ? Theme::contextSummary.full : Theme::contextSummary.secondary).color());
        figure(OverlayStyle::label(), Qt::AlignRight, m_percent);
    }

private:
    QString m_count;
    QString m_window;
    QString m_percent;
    bool m_full;
};

} // namespace

// `reading` must not be null when there is a link. Without one it is never touched and goes when
// the constructor returns. m_linked is taken from `link` before the body moves the link away.
ContextSummary::ContextSummary(std::unique_ptr<CardReading> reading, std::optional<ContextLink> link,
                               std::optional<QString> model, std::function<void()> showFull, std::function<void()> close,
                               QWidget* parent)
    : QWidget(parent), m_linked(link.has_value()), m_model(std::move(model)), m_close(std::move(close))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(Theme::contextSummary.spacing));
    // Only the header gets the text passed through outsideLine; the window size is worked out from
    // m_model as it came.
    const std::optional<QString> subtitle = m_model ? std::optional(TextLabel::outsideLine(*m_model)) : std::nullopt;
    column->addWidget(new CardHeader(QStringLiteral("Context"), subtitle, [this] { m_close(); }, content));
    m_body = new QWidget(content);
    m_bodyLayout = new QVBoxLayout(m_body);
    const int side = int(Theme::contextSummary.side);
    m_bodyLayout->setContentsMargins(side, 0, side, 0);
    m_bodyLayout->setSpacing(int(Theme::contextSummary.spacing));
    column->addWidget(m_body);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(new OverlayTextButton(QStringLiteral("Full breakdown in terminal"), std::move(showFull), content));
    column->addLayout(footer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CommandCard(content, this));
    new CardKeys(*this, [this](KeyDownMonitor::Key key) {
        // Escape is the one key this card takes; false tells the caller that the key was not used.
        if (key != KeyDownMonitor::Key::escape) {
            return false;
        }
        m_close();
        return true;
    });

    // Without a link there is nothing to wait for, so the first build must already show the "isn't
    // linked" line instead of "Reading…". No loaded() is emitted on this path; isLoaded() tells
    // it.
    m_loaded = !link;
    rebuildBody();
    if (!link) {
        return;
    }
    // The card owns its reading, so a count that arrives after the card is gone is dropped.
    CardReading* figures = reading.release();
    figures->setParent(this);
    // Connected before the reading starts, so that no result can come while nobody listens.
    connect(figures, &CardReading::contextRead, this, &ContextSummary::showReading);
    figures->readContext(std::move(*link));
}

ContextSummary::~ContextSummary() = default;

// The reading's word on the link replaces the constructor's, so a card that was given a link can
// still end with the "isn't linked" line. The state is complete before the rebuild, which reads
// it, and loaded() comes last, so that listeners find the new texts.
void ContextSummary::showReading(const ContextReading& reading)
{
    m_linked = reading.linked;
    m_used = reading.tokens;
    m_loaded = true;
    rebuildBody();
    emit loaded();
}

// Strictly above the limit: of 200,000 tokens, 160,000 is exactly 0.8 and not yet full, 160,001
// is. Without a count the card is never full.
bool ContextSummary::isFull() const { return m_used && fraction(*m_used, window(m_model)) > fullAbove; }

QStringList ContextSummary::shownTexts() const
{
    // One text without a count, four with one. The order of the checks matters: until the reading
    // has ended, a missing count says nothing about the conversation.
    if (!m_used) {
        if (!m_loaded) {
            return {QStringLiteral("Reading…")};
        }
        return {m_linked ? QStringLiteral("No responses yet.")
                       : QStringLiteral("This conversation isn't linked to its history, so its size isn't known.")};
    }
    const qint64 size = window(m_model);
    // Cut, not rounded: 45,500 of 200,000 is 22.75 and shows 22. isFull compares the uncut
    // fraction, so 80% can appear in either colour.
    const int percent = int(fraction(*m_used, size) * 100);
    return {format(*m_used), QStringLiteral("of ") + format(size) + QStringLiteral(" tokens"),
            QString::asprintf("%d", percent) + QLatin1Char('%'),
            isFull() ? QStringLiteral("Getting full. /compact summarises the conversation to free up space.")
                     : QStringLiteral("Plenty of room left.")};
}

void ContextSummary::rebuildBody()
{
    // takeAt hands the item over, and deleting an item does not delete its widget, so both are
    // deleted here.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList texts = shownTexts();
    if (!m_used) {
        m_bodyLayout->addWidget(TextLabel::paragraph(texts.first(), OverlayStyle::metadata(),
                                                     Theme::contextSummary.secondary.color(), TextLabel::Lines::wrapped,
                                                     TextLabel::Select::no, m_body));
        return;
    }
    // Asked once for both the figures and the bar, so their colours agree. m_used is set from here
    // on, which is what makes indexes 0 to 3 valid.
    const bool full = isFull();
    m_bodyLayout->addWidget(new FigureLine(texts[0], texts[1], texts[2], full, m_body));
    m_bodyLayout->addWidget(new RoundedBar(fraction(*m_used, window(m_model)), Theme::contextSummary.barHeight,
                                           Theme::contextSummary.track.color(),
                                           (full ? Theme::contextSummary.full : Theme::contextSummary.bar).color(),
                                           m_body));
    m_bodyLayout->addWidget(TextLabel::paragraph(texts[3], OverlayStyle::caption(),
                                                 Theme::contextSummary.secondary.color(), TextLabel::Lines::wrapped,
                                                 TextLabel::Select::no, m_body));
}
