#include "conversation/ConversationArea.h"

#include "conversation/AgentTerminalReadingView.h"
#include "conversation/ConversationContentTheme.h"
#include "conversation/ConversationPanel.h"
#include "conversation/StripBox.h"
#include "conversation/TerminalRows.h"
#include "conversation/TranscriptMessageRow.h"
#include "conversation/TranscriptStack.h"
#include "ui/MessageText.h"
#include "conversation/TypingBubble.h"
#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "ui/AgentProviderMark.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTextButton.h"
#include "ui/SkelbruneButtonStyle.h"
#include "ui/TextLabel.h"
#include "ui/Symbols.h"
#include "ui/WholeRows.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// One live Codex conversation to open: its mark, title, project and state, and an arrow.
class CodexChooserEntry final : public SkelbruneButton {
public:
    CodexChooserEntry(const HerdrAgent& agent, QWidget* parent) :
          SkelbruneButton(ConversationContentTheme::area.chooserRadius, parent), m_agent(agent),
          m_title(TextLabel::outsideLine(agent.displayTitle())),
          m_details(TextLabel::outsideLine(agent.projectLabel()) + QStringLiteral(" · ")
                    + TextLabel::outsideLine(agent.state))
    {
        setCursor(Qt::PointingHandCursor);
        TextLabel::setAccessibleName(*this, OutsideText::line(OutsideText::shortened(agent.displayTitle(), TextLabel::describedLimit)));
        // A provider or host name from outside that looks like markup must still read as text.
        setToolTip(Qt::convertFromPlainText(AgentProviderMark::toolTipText(agent), Qt::WhiteSpaceNoWrap));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(sizeHint().height());
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        const double lines = QFontMetricsF(OverlayStyle::label()).height()
            + ConversationContentTheme::area.chooserLineSpacing + QFontMetricsF(OverlayStyle::metadata()).height();
        const double content = std::max(lines, AgentProviderMark::side(ConversationContentTheme::area.chooserMark));
        return {0, int(std::ceil(content)) + 2 * ConversationContentTheme::area.chooserInset};
    }

protected:
    void paintLabel(QPainter& painter, const QRectF& box) override
    {
        const QRectF inner =
            box.adjusted(ConversationContentTheme::area.chooserInset, ConversationContentTheme::area.chooserInset,
                         -ConversationContentTheme::area.chooserInset, -ConversationContentTheme::area.chooserInset);
        const double mark = AgentProviderMark::side(ConversationContentTheme::area.chooserMark);
        AgentProviderMark::paint(painter, QRectF(inner.left(), inner.center().y() - mark / 2, mark, mark), m_agent,
                                 ConversationContentTheme::area.chooserMark);
        const double arrow = Symbols::side(OverlayStyle::metadata().pixelSize());
        Symbols::draw(painter, QStringLiteral("arrow.up.right"),
                      QRectF(inner.right() - arrow, inner.center().y() - arrow / 2, arrow, arrow),
                      ConversationContentTheme::area.secondary.color());
        const double left = inner.left() + mark + ConversationContentTheme::area.chooserSpacing;
        const double width = inner.right() - arrow - ConversationContentTheme::area.chooserSpacing - left;
        const QFontMetricsF title(OverlayStyle::label());
        const QFontMetricsF meta(OverlayStyle::metadata());
        double y = inner.center().y()
            - (title.height() + ConversationContentTheme::area.chooserLineSpacing + meta.height()) / 2;
        painter.setFont(OverlayStyle::label());
        painter.setPen(ConversationContentTheme::area.primary.color());
        painter.drawText(QPointF(left, y + title.ascent()), title.elidedText(m_title, Qt::ElideRight, width));
        y += title.height() + ConversationContentTheme::area.chooserLineSpacing;
        painter.setFont(OverlayStyle::metadata());
        painter.setPen(ConversationContentTheme::area.secondary.color());
        painter.drawText(QPointF(left, y + meta.ascent()), meta.elidedText(m_details, Qt::ElideRight, width));
    }

private:
    HerdrAgent m_agent;
    // Cut to what a line can show before eliding: eliding lays out the whole text, and a title from
    // outside can be megabytes.
    QString m_title;
    QString m_details;
};

// The raw terminal text: its rows as the terminal shows them, selectable, exactly as tall as its rows and
// the sideways indicator they need, so the window's scroll view is the only one that scrolls down.
class TerminalText final : public TerminalRows {
public:
    explicit TerminalText(QWidget* parent) : TerminalRows(parent)
    {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        document()->setDocumentMargin(0);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Text, ConversationContentTheme::area.primary.color());
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setText(const QString& rows, const QString& earlier)
    {
        if (!setRows(rows, earlier)) {
            return;
        }
        // Rows never wrap: their height is known once, whatever the width.
        m_rowsHeight = document()->blockCount() * rowHeight();
        updateGeometry();
    }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return m_rowsHeight + sidewaysHeight(width); }
    [[nodiscard]] QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

private:
    int m_rowsHeight = 0;
};

QLabel* plainLabel(const QFont& font, const Theme::Rgba& color, QWidget* parent)
{
    return TextLabel::paragraph({}, font, color.color(), TextLabel::Lines::wrapped, TextLabel::Select::no, parent);
}

} // namespace

ConversationArea::ConversationArea(ConversationPanel& panel, QWidget* parent) :
      QWidget(parent), m_panel(panel), m_column(new QVBoxLayout(this)), m_raw(new TerminalText(this)),
      m_reading(new AgentTerminalReadingView(this)), m_placeholder(new QWidget(this)),
      m_notice(plainLabel(OverlayStyle::body(), ConversationContentTheme::area.secondary, m_placeholder)),
      m_viewTerminal(new PanelTextButton(
          QStringLiteral("View terminal output"), OverlayStyle::metadata(), ConversationContentTheme::area.link.color(),
          [this] { m_panel.update([](auto& state) { state.raw = true; }); }, m_placeholder)),
      m_away(plainLabel(OverlayStyle::body(), ConversationContentTheme::area.secondary, this)),
      m_stack(new TranscriptStack(this))
{
    m_tail = ConversationContentTheme::area.insetV;
    m_column->setContentsMargins(0, ConversationContentTheme::area.insetV, 0, m_tail);
    m_column->setSpacing(ConversationContentTheme::area.spacing);

    auto* placeholder = new QVBoxLayout(m_placeholder);
    // Its inset below is the column's: it gives way before anything scrolls.
    placeholder->setContentsMargins(0, ConversationContentTheme::area.placeholderInsetV, 0, 0);
    placeholder->setSpacing(ConversationContentTheme::area.placeholderSpacing);
    QLabel* title = plainLabel(OverlayStyle::label(), ConversationContentTheme::area.primary, m_placeholder);
    title->setText(QStringLiteral("Conversation history"));
    placeholder->addWidget(title);
    placeholder->addWidget(m_notice);
    placeholder->addWidget(m_viewTerminal, 0, Qt::AlignLeft);

    // It stands where the placeholder's lines would.
    m_away->setContentsMargins(0, int(ConversationContentTheme::area.placeholderInsetV), 0, 0);
    for (QWidget* widget : {static_cast<QWidget*>(m_raw), static_cast<QWidget*>(m_reading), m_placeholder,
                            static_cast<QWidget*>(m_away), static_cast<QWidget*>(m_stack)}) {
        widget->hide();
    }
    connect(&m_panel, &ConversationPanel::snapshotChanged, this, [this](const auto& now, const auto& before) {
        using S = ConversationSnapshot;
        if (!samePart(now, before, &S::agent, &S::choosingCodex, &S::showTerminal, &S::hookReview, &S::startupAttention,
                      &S::agentIsReplying, &S::transcript, &S::transcriptNotice, &S::output, &S::hasLoadedOutput,
                      &S::codexAgents, &S::outputError, &S::error, [](const S& s) { return s.facts.visibleOutput; },
                      [](const S& s) { return std::tuple(s.facts.active, s.facts.connected, s.view.away); },
                      [](const S& s) { return std::pair(s.view.raw, s.view.showActivity); })) {
            refresh();
        }
    });
    refresh();
}

QList<QWidget*> ConversationArea::entries() const
{
    return m_content == Content::messages ? m_stack->built() : m_shown;
}

int ConversationArea::stripHeight() const
{
    // Known from what it shows, not from where it stands: a conversation given way to nothing is not laid
    // out, and whether it shows must not depend on whether it shows.
    const auto& area = ConversationContentTheme::area;
    const auto& look = ConversationContentTheme::message;
    const int body = QFontMetrics(OverlayStyle::body()).lineSpacing();
    switch (m_content) {
    case Content::messages:
        // A message's last line, with its bubble's inset and its time below it; the bubble's top edge is cut.
        return area.insetV + look.userTextInsetV + body + int(std::ceil(look.lineSpacing)) + look.columnSpacing
            + QFontMetrics(OverlayStyle::micro()).height();
    case Content::placeholder:
    case Content::away:
        return area.insetV + area.placeholderInsetV + body;
    case Content::rawText:
        return 2 * area.insetV + QFontMetrics(OverlayStyle::output()).lineSpacing();
    case Content::readingView: {
        // It ends in its status or a card: a line inside their inset.
        const auto& reading = ConversationContentTheme::reading;
        return area.insetV + std::max(reading.statusInset, int(reading.card.padding)) + std::max(body, ExcerptText::oneLine());
    }
    case Content::codexChooser:
        return 2 * area.insetV + 2 * area.chooserInset + body;
    }
    return 2 * area.insetV + body;
}

int ConversationArea::laidOutHeight() const
{
    return (m_column->hasHeightForWidth() ? m_column->heightForWidth(width()) : m_column->sizeHint().height())
        - m_alignment;
}

QList<ConversationArea::Span> ConversationArea::lines(const QWidget& root, int from, QList<const QWidget*>* boxes) const
{
    QList<Span> lines;
    QList<const QWidget*> shown{&root};
    while (!shown.isEmpty()) {
        const QWidget* widget = shown.takeLast();
        const int top = widget->mapTo(this, QPoint()).y();
        const int bottom = top + widget->height();
        if (widget != &root && (!widget->isVisibleTo(this) || bottom <= from)) {
            continue;
        }
        const auto* box = dynamic_cast<const StripBox*>(widget);
        if (boxes && widget != &root && box && !box->frame().isEmpty()) {
            boxes->append(widget);
            continue;
        }
        if (qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)) {
            lines.append(WholeRows::linesOf(*widget, *this, from).value_or(QList<Span>()));
        } else if (const auto* excerpt = qobject_cast<const ExcerptText*>(widget)) {
            for (const auto& [lineTop, lineBottom] : excerpt->lines()) {
                if (top + lineBottom > from) {
                    lines.append({top + lineTop, top + lineBottom});
                }
            }
        } else if (qobject_cast<const QLabel*>(widget)) {
            // A picture goes whole.
            lines.append(WholeRows::linesOf(*widget, *this, from).value_or(QList<Span>{{top, bottom}}));
        } else if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const TypingBubble*>(widget)) {
            // A button shows whole or not at all, and so does the bubble of dots.
            lines.append({top, bottom});
        } else {
            for (const QObject* child : widget->children()) {
                if (const auto* inner = qobject_cast<const QWidget*>(child); inner && !inner->isWindow()) {
                    shown.append(inner);
                }
            }
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

int ConversationArea::fitTrailerGap()
{
    std::optional<int> gap;
    int taken = 0;
    const QList<QWidget*> built = m_content == Content::messages && m_typing ? m_stack->built() : QList<QWidget*>();
    const auto* last = built.size() >= 2 ? qobject_cast<const TranscriptMessageRow*>(built[built.size() - 2]) : nullptr;
    const int view = m_view ? m_view->height() : 0;
    if (last && view > 0) {
        const int spacing = ConversationContentTheme::area.spacing;
        // Where the view's top stands, scrolled to the end, with the full gap above the bubble.
        const int top = laidOutHeight() + (spacing - m_trailerGap.value_or(spacing)) - view;
        const std::optional<QList<Span>> lines = WholeRows::linesOf(*last->textView(), *this);
        const int lacking = lines && !lines->isEmpty() ? top - lines->last().first : 0;
        // The bubble keeps its own inset around its dots: the gap may go whole, and the blank below it.
        if (lacking > 0 && lacking <= spacing + m_tail) {
            gap = std::max(0, spacing - lacking);
            taken = lacking - (spacing - *gap);
        }
    }
    if (gap != m_trailerGap) {
        m_trailerGap = gap;
        m_stack->setTrailerGap(gap);
    }
    return taken;
}

void ConversationArea::alignToLines()
{
    const int taken = fitTrailerGap();
    const int height = laidOutHeight();
    const int view = m_view ? m_view->height() : 0;
    int alignment = -taken;
    if (view > 0 && height > view && height - m_tail <= view) {
        // Only blank below its last line is out of view: that gives way, and nothing scrolls.
        alignment = std::min(alignment, view - height);
    }
    if (alignment != m_alignment || m_column->contentsMargins().bottom() != m_tail + alignment) {
        m_alignment = alignment;
        m_column->setContentsMargins(0, ConversationContentTheme::area.insetV, 0, m_tail + alignment);
    }
    fitTrailerGap();
    showWholeAtTheEnd();
}

void ConversationArea::showWholeAtTheEnd()
{
    const int view = m_view ? m_view->height() : 0;
    const int top = -y();
    int edge = top;
    QWidget* closing = nullptr;
    // Scrolled to its end, its last lines show whole from the view's bottom up: what is left above the
    // first of them stays blank, never a line cut through. A box with room for only its last lines is cut
    // above the first of them (a card closed there, a message's bubble open); one with room for none goes
    // whole.
    if (view > 0 && height() > view && top > 0 && top + view >= height()) {
        struct Box {
            QWidget* widget;
            QRect frame;
            QList<Span> lines;
        };
        QList<const QWidget*> found;
        QList<Span> cut = lines(*this, top, &found);
        QList<Box> boxes;
        for (const QWidget* widget : std::as_const(found)) {
            const int at = widget->mapTo(this, QPoint()).y();
            Box box{const_cast<QWidget*>(widget), dynamic_cast<const StripBox&>(*widget).frame().translated(0, at),
                    lines(*widget, top, nullptr)};
            cut.append(box.lines);
            boxes.append(box);
        }
        for (bool moved = true; moved;) {
            moved = false;
            for (const Span& span : std::as_const(cut)) {
                if (span.first < edge && edge < span.second) {
                    edge = span.second;
                    moved = true;
                }
            }
            closing = nullptr;
            for (const Box& box : std::as_const(boxes)) {
                if (box.frame.top() < edge && edge <= box.frame.bottom()) {
                    const bool lineLeft = std::any_of(box.lines.begin(), box.lines.end(), [&](const Span& line) {
                        return line.first >= edge && line.first <= box.frame.bottom();
                    });
                    if (lineLeft) {
                        closing = box.widget;
                    } else {
                        edge = box.frame.bottom() + 1;
                        moved = true;
                    }
                }
            }
        }
    }
    if (m_closed && m_closed != closing) {
        dynamic_cast<StripBox&>(*m_closed).closeFrameAt(std::nullopt);
    }
    m_closed = closing;
    if (closing) {
        dynamic_cast<StripBox&>(*closing).closeFrameAt(edge - closing->mapTo(this, QPoint()).y());
    }
    // Above the view's top edge nothing shows anyway: the mask is one rectangle, from the first whole line down.
    const QRegion shown = edge > top ? QRegion(0, edge, width(), height() - edge) : QRegion();
    if (mask() != shown) {
        if (shown.isEmpty()) {
            clearMask();
        } else {
            setMask(shown);
        }
    }
}

bool ConversationArea::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        if (m_view) {
            m_view->removeEventFilter(this);
        }
        m_view = parentWidget();
        if (m_view) {
            m_view->installEventFilter(this);
            if (auto* scroll = qobject_cast<QAbstractScrollArea*>(m_view->parentWidget())) {
                // Scrolled up, the view shows what the user scrolled to; back at the end, whole lines again.
                QScrollBar* bar = scroll->verticalScrollBar();
                connect(bar, &QScrollBar::valueChanged, this, &ConversationArea::showWholeAtTheEnd, Qt::UniqueConnection);
                connect(bar, &QScrollBar::rangeChanged, this, &ConversationArea::showWholeAtTheEnd, Qt::UniqueConnection);
            }
        }
        break;
    case QEvent::Resize:
        alignToLines();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool ConversationArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::Resize) {
        alignToLines();
    }
    return QWidget::eventFilter(watched, event);
}

ConversationArea::Content ConversationArea::choose() const
{
    const ConversationSnapshot& now = m_panel.snapshot();
    if (!now.agent) {
        return Content::away;
    }
    if (now.choosingCodex) {
        return Content::codexChooser;
    }
    if (now.view.raw) {
        return Content::rawText;
    }
    if (now.showTerminal) {
        return Content::readingView;
    }
    return now.transcript.isEmpty() ? Content::placeholder : Content::messages;
}

void ConversationArea::refresh()
{
    m_content = choose();
    const ConversationSnapshot& now = m_panel.snapshot();
    switch (m_content) {
    case Content::away:
        m_away->setText(ConversationRules::awayLine(now.facts, now.view.away));
        place({m_away});
        return;
    case Content::codexChooser:
        place(chooserEntries());
        return;
    case Content::rawText:
        showRaw();
        place({m_raw});
        return;
    case Content::readingView: {
        const bool screen = now.hookReview || now.startupAttention;
        m_reading->setOutput(screen ? now.facts.visibleOutput : now.output, now.hasLoadedOutput, now.startupAttention,
                             now.outputError || now.error);
        place({m_reading});
        return;
    }
    case Content::placeholder:
        showPlaceholder();
        place({m_placeholder});
        return;
    case Content::messages:
        showMessages();
        place({m_stack});
        return;
    }
}

void ConversationArea::showRaw()
{
    const ConversationSnapshot& now = m_panel.snapshot();
    // A terminal's news is at its end; laying out all of a long one would hold the window up.
    const OutsideText::Tail end = OutsideText::tail(now.output);
    QString rows = OutsideText::selectableBlock(end.text);
    if (now.output.isEmpty()) {
        // A failure ends the loading (the hub may go on trying): the error line says why.
        rows = now.hasLoadedOutput ? QStringLiteral("This terminal has no output yet.")
               : now.outputError || now.error ? QStringLiteral("The terminal output could not be read.")
                                   : QStringLiteral("Loading terminal output…");
    }
    static_cast<TerminalText*>(m_raw)->setText(rows, end.earlier);
}

void ConversationArea::showPlaceholder()
{
    const ConversationSnapshot& now = m_panel.snapshot();
    const auto& notice = now.transcriptNotice;
    TextLabel::setSentence(*m_notice, notice.value_or(QString()), OutsideText::block,
                           notice ? QString() : QStringLiteral("Loading linked conversation…"));
    const auto& agent = now.agent;
    m_viewTerminal->setVisible(!(agent && agent->isExternal()));
}

QList<QWidget*> ConversationArea::chooserEntries()
{
    QList<QWidget*> result;
    QHash<QString, QPair<HerdrAgent, QWidget*>> kept;
    for (const HerdrAgent& agent : m_panel.snapshot().codexAgents) {
        const QString id = agent.id();
        if (kept.contains(id)) {
            continue;
        }
        auto found = m_chooser.find(id);
        if (found != m_chooser.end() && found->first == agent) {
            kept.insert(id, *found);
            m_chooser.erase(found);
        } else {
            auto* entry = new CodexChooserEntry(agent, this);
            entry->hide();
            connect(entry, &QAbstractButton::clicked, this, [this, agent] {
                // The choice is kept for the terminal on show (or the one that chose the conversation on
                // show), whose row then follows the conversation.
                const std::optional<HerdrAgent> shown = m_panel.snapshot().agent;
                m_panel.update([](ConversationPanel::ViewState& state) { state.choosingAgain = false; });
                if (shown) {
                    m_panel.hub().chooseCodexConversation(m_panel.hub().codexTerminalOf(*shown).value_or(*shown),
                                                          agent);
                } else {
                    m_panel.hub().select(agent, true);
                }
            });
            kept.insert(id, {agent, entry});
        }
        result.append(kept.value(id).second);
    }
    for (const auto& stale : std::as_const(m_chooser)) {
        stale.second->hide();
        stale.second->deleteLater();
    }
    m_chooser = kept;
    return result;
}

void ConversationArea::showMessages()
{
    const ConversationSnapshot& now = m_panel.snapshot();
    const bool showActivity = now.view.showActivity;
    QList<TranscriptStack::Item> items;
    items.reserve(now.transcript.size());
    QHash<QString, int> seen;
    for (const AgentTranscriptMessage& message : now.transcript) {
        if (message.role == QLatin1String("activity") && !showActivity) {
            continue;
        }
        // Ids are distinct within a conversation; a repeated one still gets its own entry.
        const int repeat = seen[message.id]++;
        const QString key = repeat == 0 ? message.id : message.id + QLatin1Char('\n') + QString::number(repeat);
        items.append({key, message});
    }
    m_stack->setItems(items);
    if (now.agentIsReplying) {
        if (!m_typing && m_leaving) {
            // Back before it was gone: it returns from where it stands.
            platform::Clock::shared().cancel(m_leaveTicket);
            m_typing = m_leaving;
            m_leaving = nullptr;
            m_typing->enter();
        } else if (!m_typing) {
            m_typing = new TypingBubble(m_stack);
            m_typing->hide();
        }
    } else if (m_typing) {
        dropTyping(true);
    }
    m_stack->setTrailer(m_typing ? m_typing.data() : m_leaving.data());
}

void ConversationArea::dropTyping(bool fade)
{
    if (fade && m_typing) {
        m_leaving = m_typing;
        m_typing = nullptr;
        m_leaving->leave();
        m_leaveTicket = platform::Clock::shared().schedule(ConversationContentTheme::typing.appear, m_leaving, [this] {
            m_leaving->hide();
            m_leaving->deleteLater();
            m_leaving = nullptr;
            refresh();
        });
        return;
    }
    platform::Clock::shared().cancel(m_leaveTicket);
    for (TypingBubble* bubble : {m_typing.data(), m_leaving.data()}) {
        if (bubble) {
            bubble->hide();
            bubble->deleteLater();
        }
    }
    m_typing = nullptr;
    m_leaving = nullptr;
}

void ConversationArea::place(const QList<QWidget*>& widgets)
{
    if (m_content != Content::messages) {
        // Leaving the list drops its entries and bubble; the chooser's entries likewise.
        m_stack->setItems({});
        dropTyping(false);
        m_stack->setTrailer(nullptr);
    }
    if (m_content != Content::codexChooser) {
        for (const auto& entry : std::as_const(m_chooser)) {
            entry.second->hide();
            entry.second->deleteLater();
        }
        m_chooser.clear();
    }
    if (widgets == m_shown) {
        return;
    }
    for (QWidget* widget : std::as_const(m_shown)) {
        if (!widgets.contains(widget)) {
            widget->hide();
        }
    }
    while (QLayoutItem* item = m_column->takeAt(0)) {
        delete item;
    }
    // Whatever it shows reads from the bottom, above the composer, as a conversation's end and a terminal's
    // last line do: a short one stands there with the blank above it.
    m_column->addStretch(1);
    for (QWidget* widget : widgets) {
        m_column->addWidget(widget);
        widget->show();
    }
    m_shown = widgets;
    const auto& area = ConversationContentTheme::area;
    m_tail = area.insetV + (widgets.contains(m_placeholder) || widgets.contains(m_away) ? area.placeholderInsetV : 0);
    alignToLines();
}
