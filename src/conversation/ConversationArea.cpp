#include "conversation/ConversationArea.h"

#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "rail/OverlayStyle.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

QString transcriptText(const QList<AgentTranscriptMessage>& messages)
{
    QStringList blocks;
    for (const AgentTranscriptMessage& message : messages) {
        const QString text = OutsideText::block(message.text);
        blocks << (message.role == QLatin1String("user") ? QStringLiteral("You: ") + text : text);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

// Read-only text that is exactly as tall as its wrapped lines, so that the scroll view around it scrolls.
class GrowingText final : public QPlainTextEdit {
public:
    explicit GrowingText(QWidget* parent) : QPlainTextEdit(parent)
    {
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Text, ConversationTheme::window.text.color());
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
    }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        const int margin = int(document()->documentMargin());
        const int textWidth = std::max(1, width - 2 * margin - 4);
        const QRect box = fontMetrics().boundingRect(QRect(0, 0, textWidth, 1 << 24), Qt::TextWordWrap | Qt::TextExpandTabs,
                                                     toPlainText().isEmpty() ? QStringLiteral(" ") : toPlainText());
        return box.height() + 2 * margin + 4;
    }
    [[nodiscard]] QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }
};

} // namespace

ConversationArea::ConversationArea(ConversationPanel& panel, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_text(new GrowingText(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_text);
    column->addStretch(1);
    for (const auto signal : {&HerdrClient::changed, &HerdrClient::inventoryChanged, &HerdrClient::selectedIDChanged,
                              &HerdrClient::transcriptChanged, &HerdrClient::visibleOutputChanged}) {
        connect(&panel.hub(), signal, this, &ConversationArea::refresh);
    }
    connect(&panel, &ConversationPanel::stateChanged, this, &ConversationArea::refresh);
    refresh();
}

void ConversationArea::refresh()
{
    const HerdrClient& hub = m_panel.hub();
    const bool terminal = m_panel.showTerminal();
    const QString shown = terminal ? OutsideText::block(hub.outputError().value_or(hub.visibleOutput()))
                                   : transcriptText(hub.transcript());
    const QFont& font = terminal ? OverlayStyle::output() : OverlayStyle::body();
    if (m_text->font() != font) {
        m_text->setFont(font);
        m_text->updateGeometry();
    }
    if (m_text->toPlainText() != shown) {
        m_text->setPlainText(shown);
        m_text->updateGeometry();
    }
}
