#include "conversation/ActivityEntry.h"

#include "conversation/ConversationContentTheme.h"
#include "conversation/LineClampLabel.h"
#include "platform/OutsideText.h"
#include "ui/OverlayStyle.h"
#include "ui/SymbolMark.h"
#include "ui/TextLabel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

const QLatin1String summaryOpen("<summary>");
const QLatin1String summaryClose("</summary>");

// The clickable label row; its parts let clicks through to it.
class ActivityHeader final : public QAbstractButton {
public:
    explicit ActivityHeader(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    [[nodiscard]] QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    [[nodiscard]] bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    [[nodiscard]] int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

namespace {

// Where the first "<summary>…</summary>" span starts and where its closing tag starts; none without one.
// Found by plain search: an expression that tries each "<summary>" in turn against the rest of the text
// grows with the square of a text that holds many and no closing tag.
std::optional<std::pair<qsizetype, qsizetype>> firstSummary(const QString& text)
{
    const qsizetype start = text.indexOf(summaryOpen);
    const qsizetype end = start < 0 ? -1 : text.indexOf(summaryClose, start + summaryOpen.size());
    return end < 0 ? std::nullopt : std::optional(std::pair(start, end));
}

} // namespace

QString ActivityEntry::title(const QString& text)
{
    const auto span = firstSummary(text);
    if (!span) {
        return QStringLiteral("Agent background notification");
    }
    const auto [start, end] = *span;
    return text.mid(start + summaryOpen.size(), end - start - summaryOpen.size()).remove(summaryOpen).remove(summaryClose);
}

QString ActivityEntry::body(const QString& text)
{
    // The first summary is the title already: the body is the rest.
    const auto span = firstSummary(text);
    if (!span) {
        return text;
    }
    const auto [start, end] = *span;
    QString rest = text;
    rest.remove(start, end + summaryClose.size() - start);
    // The line the span stood on goes with it when nothing else was on it. (A search back from before the
    // first character would start from the end instead.)
    const qsizetype lineStart = start == 0 ? 0 : rest.lastIndexOf(QLatin1Char('\n'), start - 1) + 1;
    qsizetype lineEnd = rest.indexOf(QLatin1Char('\n'), start);
    if (lineEnd < 0) {
        lineEnd = rest.size();
    }
    if (rest.mid(lineStart, lineEnd - lineStart).trimmed().isEmpty()) {
        rest.remove(lineStart, qMin(lineEnd + 1, rest.size()) - lineStart);
    }
    return rest;
}

ActivityEntry::ActivityEntry(const AgentTranscriptMessage& message, QWidget* parent)
    : QWidget(parent), m_header(new ActivityHeader(this)),
      m_chevron(new SymbolMark(QStringLiteral("chevron.right"), ConversationContentTheme::area.secondary.color(),
                               OverlayStyle::metadata().pixelSize(), m_header)),
      m_title(new LineClampLabel(OverlayStyle::metadata(), ConversationContentTheme::area.secondary,
                                 ConversationContentTheme::area.toolLines, m_header)),
      m_body(TextLabel::paragraph({}, OverlayStyle::output(), ConversationContentTheme::area.secondary.color(),
                                  TextLabel::Lines::wrapped, TextLabel::Select::yes, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, ConversationContentTheme::area.activityInsetV, 0,
                               ConversationContentTheme::area.activityInsetV);
    column->setSpacing(ConversationContentTheme::area.activityBodySpacing);
    auto* label = new QHBoxLayout(m_header);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(ConversationContentTheme::area.activitySpacing);
    auto* gear = new SymbolMark(QStringLiteral("gearshape"), ConversationContentTheme::area.secondary.color(),
                                OverlayStyle::metadata().pixelSize(), m_header);
    for (QWidget* part : {static_cast<QWidget*>(m_chevron), static_cast<QWidget*>(gear), static_cast<QWidget*>(m_title)}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    label->addWidget(m_chevron, 0, Qt::AlignTop);
    label->addWidget(gear, 0, Qt::AlignTop);
    label->addWidget(m_title, 1, Qt::AlignTop);
    column->addWidget(m_header);
    column->addWidget(m_body);
    m_body->hide();
    // A long line without spaces is cut at the edge rather than widening the conversation.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    m_body->setSizePolicy(policy);
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    setMessage(message);
}

void ActivityEntry::setMessage(const AgentTranscriptMessage& message)
{
    m_message = message;
    const QString label = title(message.text);
    m_title->setText(TextLabel::shownOutside(label, ConversationContentTheme::area.toolLines, OutsideText::block));
    TextLabel::describeOutside(*m_header, label);
    m_body->setText(OutsideText::selectableBlock(OutsideText::capped(body(message.text))));
    OutsideText::holdLeftToRight(*m_body);
}

void ActivityEntry::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_chevron->set(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                   ConversationContentTheme::area.secondary.color());
    m_body->setVisible(expanded);
}
