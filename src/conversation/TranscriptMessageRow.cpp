/*
 * Lays out and paints one conversation message. The constructor turns the text into HTML through a
 * shared Markdown cache and fills a time label; after that, geometry() computes the positions, and
 * heightForWidth, frame, resizeEvent and paintEvent all read them from there, so the height a
 * layout is told matches where the children and the bubble land. The message is set once, and its
 * role picks the bubble or the plain shape throughout.
 */
#include "conversation/TranscriptMessageRow.h"

#include "conversation/ConversationContentTheme.h"
#include "platform/OutsideText.h"
#include "platform/UrlOpener.h"
#include "ui/MessageText.h"
#include "ui/OverlayPalette.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHash>
#include <QLabel>
#include <QUrl>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype formattedLimit = 600;

// Made on first use and shared by all rows, so a row built again for the same text need not parse
// it again while the entry is still there.
QHash<QString, InlineMarkdown::Formatted>& formattedCache()
{
    static QHash<QString, InlineMarkdown::Formatted> cache;
    return cache;
}

} // namespace

namespace {

MessageText* messageText(const AgentTranscriptMessage& message, bool user, QWidget* parent)
{
    // The cache key is the text after capping and preparation, not the stored text. The reference
    // points into the cache, so it is used up here before anything else asks for Markdown.
    const auto& formatted = TranscriptMessageRow::markdown(OutsideText::selectableBlock(OutsideText::capped(message.text)));
    // The runs joined without their markup go to the widget beside the HTML.
    QString plain;
    for (const auto& run : formatted) {
        plain += run.text;
    }
    return new MessageText(
        InlineMarkdown::html(
            formatted,
            (user ? ConversationContentTheme::message.userLink : ConversationContentTheme::message.replyLink).color(),
            ConversationContentTheme::message.lineSpacing),
        plain, OverlayStyle::body(),
        (user ? ConversationContentTheme::message.userText : ConversationContentTheme::message.replyText).color(),
        parent);
}

} // namespace

// m_message must stay declared before m_text: isUser() reads the role from it while m_text is
// being initialised.
TranscriptMessageRow::TranscriptMessageRow(const AgentTranscriptMessage& message, QWidget* parent) :
      QWidget(parent), m_message(message), m_text(messageText(message, isUser(), this)),
      m_time(TextLabel::plain({}, OverlayStyle::micro(), ConversationContentTheme::message.time.color(),
                              TextLabel::Lines::one, this))
{
    connect(m_text, &MessageText::linkActivated, this, [](const QString& link) {
        const QUrl url(link, QUrl::StrictMode);
        if (InlineMarkdown::opensOutside(url)) {
            platform::openUrl(url);
        }
    });

    // A missing or unreadable timestamp leaves the label empty and hidden, and geometry() then
    // keeps no space for it.
    if (const auto when = time(message.timestamp)) {
        m_time->setText(timeText(*when));
    }
    m_time->setVisible(!m_time->text().isEmpty());
    TextLabel::setMetadata(*m_time);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString TranscriptMessageRow::timeText(const QDateTime& when)
{
    // The locale's short time, hours and minutes: some locales' short form carries seconds too.
    static const QRegularExpression seconds(QStringLiteral("[.:]?s+"));
    const QLocale locale;
    // The separator goes with the seconds: "HH:mm:ss" becomes "HH:mm", and "h:mm:ss AP" becomes
    // "h:mm AP".
    const QString format = locale.timeFormat(QLocale::ShortFormat).remove(seconds);
    return locale.toString(when.toLocalTime().time(), format);
}

bool TranscriptMessageRow::same(const AgentTranscriptMessage& a, const AgentTranscriptMessage& b)
{
    return a.id == b.id && a.text == b.text && a.timestamp == b.timestamp;
}

// The returned reference holds until a later miss, which may clear the cache or move its entries;
// a caller that needs the runs longer must copy them.
const InlineMarkdown::Formatted& TranscriptMessageRow::markdown(const QString& text)
{
    auto& cache = formattedCache();
    if (const auto found = cache.constFind(text); found != cache.constEnd()) {
        return *found;
    }
    // The check comes before the insertion: a miss at 600 entries still adds one and makes 601,
    // and the next miss clears them all and leaves one.
    if (cache.size() > formattedLimit) {
        cache.clear();
    }
    return *cache.insert(text, InlineMarkdown::parse(text));
}

qsizetype TranscriptMessageRow::formattedCount() { return formattedCache().size(); }

std::optional<QDateTime> TranscriptMessageRow::time(const std::optional<QString>& timestamp)
{
    // The form is checked first because Qt would read a stamp without a zone as local time instead
    // of refusing it.
    static const QRegularExpression internet(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
    if (!timestamp || !internet.match(*timestamp).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime parsed = QDateTime::fromString(*timestamp, Qt::ISODateWithMs);
    // The pattern checks digits, not ranges: a month of 13 matches it and is turned away here.
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

bool TranscriptMessageRow::isUser() const { return m_message.role == QLatin1String("user"); }

QRect TranscriptMessageRow::frame() const { return isUser() ? geometry(width()).bubble : QRect(); }

// No value closes nothing and the whole bubble is drawn. An unchanged edge asks for no repaint.
void TranscriptMessageRow::closeFrameAt(std::optional<int> y)
{
    if (y != m_closedAt) {
        m_closedAt = y;
        update();
    }
}

// Keeps the result for the last width asked. Nothing resets it, which holds because text and time
// are set in the constructor alone; code that changes either later must also clear m_last.
TranscriptMessageRow::Geometry TranscriptMessageRow::geometry(int width) const
{
    if (m_last && m_last->first == width) {
        return m_last->second;
    }
    Geometry shape;
    const bool user = isUser();
    // isVisibleTo asks whether the label would show with the row, so a height asked for before the
    // row is on screen already counts the time.
    const QSize timeSize = m_time->isVisibleTo(this) ? m_time->sizeHint() : QSize();
    const int timeBlock = timeSize.isEmpty() ? 0 : ConversationContentTheme::message.columnSpacing + timeSize.height();
    if (user) {
        // A row narrower than its insets would give a negative width, so it stops at 0.
        const int widest = std::max(0,
                                    width - ConversationContentTheme::message.userLeading
                                        - 2 * ConversationContentTheme::message.userTextInsetH);
        // The bubble shrinks to its text and stays at the trailing edge. In a row 400 wide with
        // side insets of 12 and text 100 wide, the bubble is 124 wide at x 276 and the text starts
        // at 288.
        const int textWidth = m_text->idealWidth(widest);
        const int textHeight = m_text->heightForWidth(textWidth);
        const int bubbleWidth = textWidth + 2 * ConversationContentTheme::message.userTextInsetH;
        shape.bubble = QRect(width - bubbleWidth, 0, bubbleWidth,
                             textHeight + 2 * ConversationContentTheme::message.userTextInsetV);
        shape.text = QRect(shape.bubble.x() + ConversationContentTheme::message.userTextInsetH,
                           ConversationContentTheme::message.userTextInsetV, textWidth, textHeight);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: a bubble 40 high
        // from 0 has bottom() 39, and the gap starts at 40.
        shape.time = QRect(width - ConversationContentTheme::message.userTimeInsetH - timeSize.width(),
                           shape.bubble.bottom() + 1 + ConversationContentTheme::message.columnSpacing,
                           timeSize.width(), timeSize.height());
        shape.height = shape.bubble.height() + timeBlock;
        m_last = {width, shape};
        return shape;
    }
    const int textWidth = std::max(0,
                                   width - ConversationContentTheme::message.replyTrailing
                                       - 2 * ConversationContentTheme::message.replyTextInsetH);
    const int textHeight = m_text->heightForWidth(textWidth);
    shape.text = QRect(ConversationContentTheme::message.replyTextInsetH, ConversationContentTheme::message.replyInsetV,
                       textWidth, textHeight);
    shape.time = QRect(ConversationContentTheme::message.replyTimeInsetH,
                       shape.text.bottom() + 1 + ConversationContentTheme::message.columnSpacing, timeSize.width(),
                       timeSize.height());
    // Unlike the bubble, which starts at 0, a reply has an inset above the text and another below
    // the time.
    shape.height = ConversationContentTheme::message.replyInsetV + textHeight + timeBlock
        + ConversationContentTheme::message.replyInsetV;
    m_last = {width, shape};
    return shape;
}

int TranscriptMessageRow::heightForWidth(int width) const { return geometry(width).height; }

// Answers for the present width, since the height means nothing without one.
QSize TranscriptMessageRow::sizeHint() const { return {width(), heightForWidth(width())}; }

QSize TranscriptMessageRow::minimumSizeHint() const { return {0, 0}; }

void TranscriptMessageRow::resizeEvent(QResizeEvent*)
{
    const Geometry shape = geometry(width());
    m_text->setGeometry(shape.text);
    m_time->setGeometry(shape.time);
}

void TranscriptMessageRow::paintEvent(QPaintEvent*)
{
    if (!isUser()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF box(geometry(width()).bubble);
    const double radius = ConversationContentTheme::message.bubbleRadius;
    if (m_closedAt && *m_closedAt > box.top()) {
        // Cut by the strip's edge, the bubble is open there, square as a scrolled list clips it: its last
        // lines never read as a whole message.
        painter.setClipRect(QRectF(box.left(), *m_closedAt, box.width(), box.bottom() + 1 - *m_closedAt));
        // The rounded top is moved above the clip, so the visible edge is straight. With a bubble
        // 100 high, radius 10 and the edge at 30, the top goes to 20 and its corners end at 30.
        // With the edge at 95, the limit of 80 puts the top at 70, which leaves the box tall
        // enough for the lower corners to keep their full radius.
        box.setTop(std::min(qreal(*m_closedAt), box.bottom() - 2 * radius) - radius);
    }
    QPainterPath bubble;
    bubble.addRoundedRect(box, radius, radius);
    painter.fillPath(bubble, ConversationContentTheme::message.bubble.color());
}

void TranscriptMessageRow::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    OverlayPalette::apply(*menu);
    // popup() returns at once, so the menu has to outlive this call; without this attribute closed
    // menus would pile up as children of the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Copy"), this, &TranscriptMessageRow::copy);
    menu->popup(event->globalPos());
    event->accept();
}

void TranscriptMessageRow::copy() const
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_message.text);
}
