#include "conversation/ConversationArea.h"

#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "rail/OverlayStyle.h"

#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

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

} // namespace

// Read-only text that is exactly as tall as its wrapped lines, so that the scroll view around it scrolls.
class ConversationArea::Text final : public QPlainTextEdit {
public:
    explicit Text(QWidget* parent) : QPlainTextEdit(parent)
    {
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Text, ConversationTheme::window.text.color());
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
        fit();
    }

    // Takes the height of the text laid out at the current width.
    void fit()
    {
        QTextDocument copy;
        copy.setDefaultFont(font());
        copy.setDocumentMargin(document()->documentMargin());
        copy.setDefaultTextOption(document()->defaultTextOption());
        copy.setPlainText(toPlainText().isEmpty() ? QStringLiteral(" ") : toPlainText());
        copy.setTextWidth(std::max(1, width() - 2));
        setFixedHeight(int(std::ceil(copy.size().height())) + 2);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        if (event->size().width() != event->oldSize().width()) {
            fit();
        }
    }
};

ConversationArea::ConversationArea(ConversationPanel& panel, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_text(new Text(this))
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
    if (m_text->font() != font || m_text->toPlainText() != shown) {
        m_text->setFont(font);
        m_text->setPlainText(shown);
        m_text->fit();
    }
}
