#include "conversation/ToolLine.h"

#include "cards/SymbolMark.h"
#include "conversation/ConversationContentTheme.h"
#include "conversation/LineClampLabel.h"
#include "platform/OutsideText.h"
#include "ui/TextLabel.h"
#include "ui/OverlayStyle.h"
#include "ui/Spinner.h"
#include "ui/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace {

const auto& look = ConversationContentTheme::area;

// The mini progress indicator, in the square a symbol takes; it turns only while shown.
class MiniSpinner final : public QWidget {
public:
    explicit MiniSpinner(QWidget* parent) : QWidget(parent)
    {
        const int side = int(std::ceil(Symbols::side(OverlayStyle::metadata().pixelSize())));
        setFixedSize(side, side);
        setAccessibleName(QStringLiteral("Running"));
    }

protected:
    void showEvent(QShowEvent*) override { m_spinner.setRunning(true, *this); }
    void hideEvent(QHideEvent*) override { m_spinner.setRunning(false, *this); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Spinner::paint(painter, QRectF(rect()), Theme::spinner.miniSide, look.secondary.color(), m_spinner.step());
    }

private:
    Spinner m_spinner;
};

} // namespace

ToolLine::ToolLine(const AgentTranscriptMessage& message, QWidget* parent)
    : QWidget(parent), m_gear(new SymbolMark(QStringLiteral("gearshape"), look.secondary.color(),
                                             OverlayStyle::metadata().pixelSize(), this)),
      m_spinner(new MiniSpinner(this)), m_text(new LineClampLabel(OverlayStyle::metadata(), look.secondary, look.toolLines, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, look.toolInsetV, 0, look.toolInsetV);
    row->setSpacing(look.toolSpacing);
    row->addWidget(m_gear, 0, Qt::AlignTop);
    row->addWidget(m_spinner, 0, Qt::AlignTop);
    row->addWidget(m_text, 1, Qt::AlignTop);
    setMessage(message);
}

bool ToolLine::isRunning() const { return m_message.role == QLatin1String("tool-running"); }

void ToolLine::setMessage(const AgentTranscriptMessage& message)
{
    m_message = message;
    m_gear->setVisible(!isRunning());
    m_spinner->setVisible(isRunning());
    // A tool's input may be megabytes: only what the clamped lines can show is laid out.
    m_text->setText(TextLabel::shownOutside(message.text, look.toolLines, OutsideText::block));
    TextLabel::describeOutside(*this, message.text);
}
