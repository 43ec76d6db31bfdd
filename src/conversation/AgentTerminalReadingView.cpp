/*
 * Shows the end of an agent's terminal output as a column of cards, below a setup notice, a status
 * row and a line about earlier output. setOutput() decides what is visible, cuts the text to its
 * tail and hands the parsed blocks to showBlocks(), which keeps m_cards and m_blocks in step and
 * refills only cards whose block differs. Each card holds an ExcerptText, which draws a
 * QTextDocument itself and caches heights by width. That document is laid out at one width at a
 * time, recorded in m_laidOutAt, so lines() and paintEvent() first bring it to the widget's own
 * width.
 */
#include "conversation/AgentTerminalReadingView.h"

#include "conversation/ConversationContentTheme.h"
#include "conversation/InlineMarkdown.h"
#include "conversation/StripBox.h"
#include "model/AgentReadingStyle.h"
#include "platform/OutsideText.h"
#include "ui/CardBox.h"
#include "ui/OverlayStyle.h"
#include "ui/SpinnerView.h"
#include "ui/SymbolMark.h"
#include "ui/TextLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The kit's box behind its layout's content, sized for the width it is given.
class Card final : public CardBox, public StripBox {
public:
    // The look is kept a second time in m_look because paintEvent() passes it to CardBox::paint()
    // when the frame is closed.
    Card(const Theme::Rgba& fill, double radius, QWidget* parent) :
          CardBox(Theme::CardLook{radius, 0, fill, Theme::clear}, parent), m_look{radius, 0, fill, Theme::clear}
    {
    }

    [[nodiscard]] QRect frame() const override { return rect(); }
    void closeFrameAt(std::optional<int> y) override
    {
        // Repaints only on a change; an empty value brings back the full frame.
        if (y != m_closedAt) {
            m_closedAt = y;
            update();
        }
    }
    [[nodiscard]] std::optional<int> frameClosedAt() const override { return m_closedAt; }

    // Its height is asked for by width, at the width it is given. A layout's own hint would be taken at
    // the content's narrowest, which for a card of wrapped text means every line laid out again at a few
    // pixels; until the card is placed, its hint says nothing of its height.
    [[nodiscard]] QSize sizeHint() const override
    {
        if (!QWidget::layout()) {
            return QWidget::sizeHint();
        }
        return testAttribute(Qt::WA_Resized) ? QSize(width(), heightForWidth(width())) : QWidget::layout()->sizeHint();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!m_closedAt) {
            CardBox::paintEvent(event);
            return;
        }
        QPainter painter(this);
        // Moves only the top edge: a card 100 tall closed at 30 has its box drawn from 30 to 100,
        // with nothing painted above.
        CardBox::paint(painter, QRectF(rect()).adjusted(0, *m_closedAt, 0, 0), m_look);
    }

private:
    Theme::CardLook m_look;
    std::optional<int> m_closedAt;
};

// Terminal text on its card: drawn with the card's line spacing, never read as markup, not selectable. Its
// rows read left to right, as the terminal shows them, whatever script a row starts with.
QString blockHtml(const QString& text)
{
    return InlineMarkdown::html({InlineMarkdown::Run{OutsideText::rows(text), 0, QUrl()}},
                                ConversationContentTheme::reading.text.color(),
                                ConversationContentTheme::reading.lineSpacing);
}

} // namespace

// The spinner and status text take m_status as parent, so it must be declared, and thereby
// initialized, before them.
AgentTerminalReadingView::AgentTerminalReadingView(QWidget* parent) :
      QWidget(parent),
      m_setup(new Card(ConversationContentTheme::reading.setupFill, ConversationContentTheme::reading.boxRadius, this)),
      m_status(new QWidget(this)),
      m_spinner(new SpinnerView(OverlayStyle::body().pixelSize(), ConversationContentTheme::reading.secondary.color(),
                                m_status)),
      m_statusText(TextLabel::paragraph({}, OverlayStyle::body(), ConversationContentTheme::reading.secondary.color(),
                                        TextLabel::Lines::wrapped, TextLabel::Select::no, m_status)),
      m_earlier(TextLabel::paragraph({}, OverlayStyle::metadata(), ConversationContentTheme::reading.secondary.color(),
                                     TextLabel::Lines::one, TextLabel::Select::no, this)),
      m_cardsColumn(new QVBoxLayout)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, ConversationContentTheme::reading.trailing, 0);
    column->setSpacing(ConversationContentTheme::reading.spacing);

    auto* setupLines = new QVBoxLayout(m_setup);
    setupLines->setContentsMargins(ConversationContentTheme::reading.boxInset,
                                   ConversationContentTheme::reading.boxInset,
                                   ConversationContentTheme::reading.boxInset,
                                   ConversationContentTheme::reading.boxInset);
    setupLines->setSpacing(ConversationContentTheme::reading.boxSpacing);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(ConversationContentTheme::reading.statusSpacing / 2);
    heading->addWidget(new SymbolMark(QStringLiteral("exclamationmark.circle"),
                                      ConversationContentTheme::reading.setup.color(),
                                      OverlayStyle::label().pixelSize(), m_setup));
    heading->addWidget(TextLabel::paragraph(QStringLiteral("Setup needs attention"), OverlayStyle::label(),
                                            ConversationContentTheme::reading.setup.color(), TextLabel::Lines::wrapped,
                                            TextLabel::Select::no, m_setup),
                       1);
    setupLines->addLayout(heading);
    setupLines->addWidget(
        TextLabel::paragraph(QStringLiteral("The agent is waiting for a startup choice. Use Continue below to "
                                            "run this session without the background server."),
                             OverlayStyle::body(), ConversationContentTheme::reading.secondary.color(),
                             TextLabel::Lines::wrapped, TextLabel::Select::no, m_setup));
    column->addWidget(m_setup);

    column->addWidget(TextLabel::paragraph(QStringLiteral("Live terminal excerpt"), OverlayStyle::metadata(),
                                           ConversationContentTheme::reading.secondary.color(),
                                           TextLabel::Lines::wrapped, TextLabel::Select::no, this));
    column->addWidget(m_earlier);
    m_earlier->hide();

    auto* statusRow = new QHBoxLayout(m_status);
    statusRow->setContentsMargins(ConversationContentTheme::reading.statusInset,
                                  ConversationContentTheme::reading.statusInset,
                                  ConversationContentTheme::reading.statusInset,
                                  ConversationContentTheme::reading.statusInset);
    statusRow->setSpacing(ConversationContentTheme::reading.statusSpacing);
    m_spinner->setFixedSize(OverlayStyle::body().pixelSize(), OverlayStyle::body().pixelSize());
    statusRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    statusRow->addWidget(m_statusText, 1, Qt::AlignVCenter);
    column->addWidget(m_status);

    m_cardsColumn->setSpacing(ConversationContentTheme::reading.spacing);
    // m_cardsColumn has no parent until it is added here; coming last, it puts cards created later
    // beneath the status row.
    column->addLayout(m_cardsColumn);
    // Starts as empty output not yet loaded, so the widgets' visibility is settled before the
    // first showing.
    setOutput(QString(), false, false);
}

void AgentTerminalReadingView::setOutput(const QString& output, bool loaded, bool needsSetup, bool unreadable)
{
    // The notice, status row and spinner are updated ahead of the early return below, because the
    // flags can change while the text stays the same.
    m_setup->setVisible(needsSetup);
    // Only the decision trims; the blocks come from the text as it is.
    const bool empty = std::all_of(output.begin(), output.end(), [](QChar c) { return c.isSpace(); });
    const bool loading = !loaded && !unreadable;
    m_status->setVisible(empty);
    m_spinner->setVisible(empty && loading);
    // `loaded` is tested before the failure, so empty output that did load reads "No output yet."
    // even if `unreadable` is set too.
    m_statusText->setText(!empty  ? QString()
                          : loaded  ? QStringLiteral("No output yet.")
                          : loading ? QStringLiteral("Loading agent output…")
                                    : QStringLiteral("The agent's output could not be read."));
    // The same text needs no new cards if it is blank or its cards are there; a non-blank text
    // that has none goes on and is parsed again.
    if (output == m_output && (empty || !m_cards.isEmpty())) {
        return;
    }
    m_output = output;
    // A terminal's news is at its end; laying out all of a long one would hold the window up.
    const OutsideText::Tail end = empty ? OutsideText::Tail{} : OutsideText::tail(output);
    m_earlier->setText(end.earlier);
    m_earlier->setVisible(!end.earlier.isEmpty());
    showBlocks(empty ? QList<AgentReadingStyle::Block>() : AgentReadingStyle::blocks(end.text));
}

void AgentTerminalReadingView::showBlocks(const QList<AgentReadingStyle::Block>& blocks)
{
    // Cards are keyed by block id: only a block that changed is laid out again.
    while (m_cards.size() > blocks.size()) {
        // m_cards holds the texts, not the cards. Each text's parent is its card, so deleting the
        // parent removes both, and dropping the last block with it keeps the two lists the same
        // length.
        delete m_cards.takeLast()->parentWidget();
        m_blocks.removeLast();
    }
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (i < m_cards.size()) {
            // Compared by position: going from A, B, C to A, X, C refills the second card alone,
            // while a block put in front shifts the rest and refills each card whose block now
            // differs.
            if (m_blocks[i] != blocks[i]) {
                fill(*m_cards[i], blocks[i]);
                m_blocks[i] = blocks[i];
            }
            continue;
        }
        auto* card =
            new Card(ConversationContentTheme::reading.card.fill, ConversationContentTheme::reading.card.radius, this);
        auto* inside = new QVBoxLayout(card);
        const int inset = int(ConversationContentTheme::reading.card.padding);
        inside->setContentsMargins(inset, inset, inset, inset);
        // The card has to be the text's parent, since trimming finds the card through
        // parentWidget().
        auto* text = new ExcerptText(ConversationContentTheme::reading.text, card);
        fill(*text, blocks[i]);
        inside->addWidget(text);
        m_cardsColumn->addWidget(card);
        // Both lists grow together, so one index serves for a card's text and the block it shows.
        m_cards.append(text);
        m_blocks.append(blocks[i]);
    }
}

void AgentTerminalReadingView::fill(ExcerptText& text, const AgentReadingStyle::Block& block)
{
    text.setText(blockHtml(block.text), block.monospaced ? OverlayStyle::output() : OverlayStyle::body());
}

ExcerptText::ExcerptText(const Theme::Rgba& color, QWidget* parent) : QWidget(parent), m_color(color.color())
{
    m_document.setUndoRedoEnabled(false);
    // The document's default margin would be added to each measured height and would shift the
    // spans that lines() returns.
    m_document.setDocumentMargin(0);
    QTextOption option = m_document.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    m_document.setDefaultTextOption(option);
    OutsideText::holdLeftToRight(m_document);
    // A long line without spaces is cut at the card's edge rather than widening the view.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // This flag is what makes a layout ask for heightForWidth() instead of relying on the hint's
    // height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ExcerptText::setText(const QString& html, const QFont& font)
{
    setFont(font);
    m_document.setDefaultFont(font);
    m_document.setHtml(html);
    // The cached heights belong to the old text and font. Widths are at least 1, so -1 matches
    // none and forces a new layout before the next painting; updateGeometry() then makes the
    // parent layout ask for the height again.
    m_heights.clear();
    m_laidOutAt = -1;
    updateGeometry();
    update();
}

int ExcerptText::oneLine()
{
    // Measured on the first call and kept from then on: a temporary text holding one letter is
    // measured in both card fonts and the taller wins, so 17 and 19 give 19. It creates a widget,
    // so the application object must exist.
    static const int height = [] {
        int tallest = 0;
        for (const QFont& font : {OverlayStyle::output(), OverlayStyle::body()}) {
            ExcerptText text(ConversationContentTheme::reading.text);
            text.setText(blockHtml(QStringLiteral("x")), font);
            tallest = std::max(tallest, text.heightForWidth(1000));
        }
        return tallest;
    }();
    return height;
}

// Returns the cached height for a width or lays the document out to find it. A new measurement
// leaves the document at the probed width, which need not be the widget's; a cache hit leaves the
// document as it was.
int ExcerptText::heightForWidth(int width) const
{
    // Zero and negative widths count as 1, because a text width of -1 tells QTextDocument not to
    // limit the width at all.
    width = std::max(width, 1);
    if (const auto found = m_heights.constFind(width); found != m_heights.constEnd()) {
        return *found;
    }
    // A layout probes a few widths (its hint's, the view's); more is a resize in progress.
    if (m_heights.size() >= 8) {
        // A ninth width drops all the stored heights and starts the cache again, so it never holds
        // more than eight.
        m_heights.clear();
    }
    // Counts real layouts only; answers from the cache return before this.
    ++m_layouts;
    m_document.setTextWidth(width);
    m_laidOutAt = width;
    // Rounded up so the last line is not cut: 50.2 gives 51.
    const int height = int(std::ceil(m_document.size().height()));
    m_heights.insert(width, height);
    return height;
}

QList<QPair<int, int>> ExcerptText::lines() const
{
    if (m_laidOutAt != std::max(width(), 1)) {
        // The cached height has to go first, or heightForWidth() would return it without a layout.
        // After probes at 300 and then 400, a widget 300 wide has its height stored but its
        // document still laid out at 400.
        m_heights.remove(std::max(width(), 1));
        (void)heightForWidth(width());
    }
    QList<QPair<int, int>> lines;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const qreal top = m_document.documentLayout()->blockBoundingRect(block).top();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // A line's y counts from its block, so the block's top is added. Spans round outward:
            // a line from 10.4 to 25.7 becomes 10 to 26, so neighbouring spans can overlap by a
            // pixel.
            lines.append({int(std::floor(top + line.y())), int(std::ceil(top + line.y() + line.height()))});
        }
    }
    return lines;
}

QSize ExcerptText::sizeHint() const
{
    // Its height is asked for by width; the hint only says what it last measured.
    return {0, m_heights.value(width(), m_heights.isEmpty() ? 0 : *m_heights.constBegin())};
}

void ExcerptText::paintEvent(QPaintEvent* event)
{
    // Drawing uses whatever layout the document has, so it is brought to the widget's width first,
    // with the same forced measurement as in lines().
    if (m_laidOutAt != std::max(width(), 1)) {
        m_heights.remove(std::max(width(), 1));
        (void)heightForWidth(width());
    }
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The document layout takes its default text colour from this palette, not from the widget's
    // pen.
    context.palette.setColor(QPalette::Text, m_color);
    // The clip in the context lets the layout skip blocks outside the exposed area, which keeps
    // scrolling a long text cheap; the painter's clip cuts what crosses its edge.
    context.clip = QRectF(event->rect());
    painter.setClipRect(event->rect());
    m_document.documentLayout()->draw(&painter, context);
}

QSize AgentTerminalReadingView::sizeHint() const
{
    // Before the view is first given a size its width() says nothing useful, so the layout's hint
    // stands in; the height is then measured for the chosen width.
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : layout()->sizeHint().width();
    return {width, heightForWidth(width)};
}

// isVisibleTo() asks whether the part would show if this view did, so this and the accessors below
// also answer before the view is on screen.
bool AgentTerminalReadingView::showsSetup() const { return m_setup->isVisibleTo(this); }

QString AgentTerminalReadingView::status() const { return m_status->isVisibleTo(this) ? m_statusText->text() : QString(); }

// Parents up to this view count too, so a hidden status row also hides the spinner.
bool AgentTerminalReadingView::showsSpinner() const { return m_spinner->isVisibleTo(this); }

QString AgentTerminalReadingView::earlier() const { return m_earlier->isVisibleTo(this) ? m_earlier->text() : QString(); }
