#include "conversation/AgentTerminalReadingView.h"

#include "cards/CardText.h"
#include "cards/SymbolMark.h"
#include "conversation/ConversationContentTheme.h"
#include "conversation/InlineMarkdown.h"
#include "local_agents/AgentReadingStyle.h"
#include "platform/OutsideText.h"
#include "ui/OverlayStyle.h"
#include "ui/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const auto& look = ConversationContentTheme::reading;

// A rounded fill behind its layout's content.
class Card final : public QWidget {
public:
    Card(const Theme::Rgba& fill, double radius, QWidget* parent) : QWidget(parent), m_fill(fill), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(shape, m_fill.color());
    }

private:
    Theme::Rgba m_fill;
    double m_radius;
};

// The small progress indicator beside "Loading agent output…"; it turns only while shown.
class SmallSpinner final : public QWidget {
public:
    explicit SmallSpinner(QWidget* parent) : QWidget(parent)
    {
        const int side = OverlayStyle::body().pixelSize();
        setFixedSize(side, side);
    }

protected:
    void showEvent(QShowEvent*) override { m_spinner.setRunning(true, *this); }
    void hideEvent(QHideEvent*) override { m_spinner.setRunning(false, *this); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Spinner::paint(painter, QRectF(rect()), width(), look.secondary.color(), m_spinner.step());
    }

private:
    Spinner m_spinner;
};

// Terminal text on its card: drawn with the card's line spacing, never read as markup, not selectable.
QString blockHtml(const QString& text)
{
    return InlineMarkdown::html({InlineMarkdown::Run{OutsideText::block(text), 0, QUrl()}}, look.text.color(), look.lineSpacing);
}

} // namespace

AgentTerminalReadingView::AgentTerminalReadingView(QWidget* parent)
    : QWidget(parent), m_setup(new Card(look.setupFill, look.boxRadius, this)), m_status(new QWidget(this)),
      m_spinner(new SmallSpinner(m_status)),
      m_statusText(CardText::label({}, OverlayStyle::body(), look.secondary, CardText::Wrap::lines, CardText::Select::no,
                                   m_status)),
      m_earlier(CardText::label({}, OverlayStyle::metadata(), look.secondary, CardText::Wrap::none, CardText::Select::no,
                                this)),
      m_cardsColumn(new QVBoxLayout)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, look.trailing, 0);
    column->setSpacing(look.spacing);

    auto* setupLines = new QVBoxLayout(m_setup);
    setupLines->setContentsMargins(look.boxInset, look.boxInset, look.boxInset, look.boxInset);
    setupLines->setSpacing(look.boxSpacing);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(look.statusSpacing / 2);
    heading->addWidget(new SymbolMark(QStringLiteral("exclamationmark.circle"), look.setup.color(),
                                      OverlayStyle::label().pixelSize(), m_setup));
    heading->addWidget(CardText::label(QStringLiteral("Setup needs attention"), OverlayStyle::label(), look.setup,
                                       CardText::Wrap::lines, CardText::Select::no, m_setup),
                       1);
    setupLines->addLayout(heading);
    setupLines->addWidget(CardText::label(QStringLiteral("The agent is waiting for a startup choice. Use Continue below to "
                                                         "run this session without the background server."),
                                          OverlayStyle::body(), look.secondary, CardText::Wrap::lines,
                                          CardText::Select::no, m_setup));
    column->addWidget(m_setup);

    column->addWidget(CardText::label(QStringLiteral("Live terminal excerpt"), OverlayStyle::metadata(), look.secondary,
                                      CardText::Wrap::lines, CardText::Select::no, this));
    column->addWidget(m_earlier);
    m_earlier->hide();

    auto* statusRow = new QHBoxLayout(m_status);
    statusRow->setContentsMargins(look.statusInset, look.statusInset, look.statusInset, look.statusInset);
    statusRow->setSpacing(look.statusSpacing);
    statusRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    statusRow->addWidget(m_statusText, 1, Qt::AlignVCenter);
    column->addWidget(m_status);

    m_cardsColumn->setSpacing(look.spacing);
    column->addLayout(m_cardsColumn);
    setOutput(QString(), false, false);
}

void AgentTerminalReadingView::setOutput(const QString& output, bool loaded, bool needsSetup)
{
    m_setup->setVisible(needsSetup);
    // Only the decision trims; the blocks come from the text as it is.
    const bool empty = std::all_of(output.begin(), output.end(), [](QChar c) { return c.isSpace(); });
    m_status->setVisible(empty);
    m_spinner->setVisible(empty && !loaded);
    m_statusText->setText(empty ? (loaded ? QStringLiteral("No output yet.") : QStringLiteral("Loading agent output…"))
                                : QString());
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
        delete m_cards.takeLast()->parentWidget();
        m_blocks.removeLast();
    }
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (i < m_cards.size()) {
            if (m_blocks[i] != blocks[i]) {
                fill(*m_cards[i], blocks[i]);
                m_blocks[i] = blocks[i];
            }
            continue;
        }
        auto* card = new Card(look.card.fill, look.card.radius, this);
        auto* inside = new QVBoxLayout(card);
        const int inset = int(look.card.padding);
        inside->setContentsMargins(inset, inset, inset, inset);
        auto* text = new QLabel(card);
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        // A long line without spaces is cut at the card's edge rather than widening the view.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        text->setSizePolicy(policy);
        CardText::setColor(*text, look.text);
        fill(*text, blocks[i]);
        inside->addWidget(text);
        m_cardsColumn->addWidget(card);
        m_cards.append(text);
        m_blocks.append(blocks[i]);
    }
}

void AgentTerminalReadingView::fill(QLabel& text, const AgentReadingStyle::Block& block)
{
    text.setFont(block.monospaced ? OverlayStyle::output() : OverlayStyle::body());
    text.setText(blockHtml(block.text));
}

bool AgentTerminalReadingView::showsSetup() const { return m_setup->isVisibleTo(this); }

QString AgentTerminalReadingView::status() const { return m_status->isVisibleTo(this) ? m_statusText->text() : QString(); }

bool AgentTerminalReadingView::showsSpinner() const { return m_spinner->isVisibleTo(this); }

QString AgentTerminalReadingView::earlier() const { return m_earlier->isVisibleTo(this) ? m_earlier->text() : QString(); }
