/*
 * Shows one tool message as a line of clamped text behind a mark that tells whether the tool still
 * runs. Both marks are built once and share the row's leading place; each new message shows one
 * and hides the other, so a line can go from running to finished without being rebuilt.
 */
#include "conversation/ToolLine.h"

#include "conversation/ConversationContentTheme.h"
#include "conversation/LineClampLabel.h"
#include "platform/OutsideText.h"
#include "ui/OverlayStyle.h"
#include "ui/SpinnerView.h"
#include "ui/SymbolMark.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace {

// The mini progress indicator, in the square a symbol takes; it turns only while shown.
QWidget* miniSpinner(QWidget* parent)
{
    auto* spinner = new SpinnerView(Theme::spinner.miniSide, ConversationContentTheme::area.secondary.color(), parent);
    // Rounded up so that a fractional side is not cut: 12.3 gives 13.
    const int side = int(std::ceil(Symbols::side(OverlayStyle::metadata().pixelSize())));
    spinner->setFixedSize(side, side);
    spinner->setAccessibleName(QStringLiteral("Running"));
    return spinner;
}

} // namespace

ToolLine::ToolLine(const AgentTranscriptMessage& message, QWidget* parent) :
      QWidget(parent),
      m_gear(new SymbolMark(QStringLiteral("gearshape"), ConversationContentTheme::area.secondary.color(),
                            OverlayStyle::metadata().pixelSize(), this)),
      m_spinner(miniSpinner(this)),
      m_text(new LineClampLabel(OverlayStyle::metadata(), ConversationContentTheme::area.secondary,
                                ConversationContentTheme::area.toolLines, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, ConversationContentTheme::area.toolInsetV, 0, ConversationContentTheme::area.toolInsetV);
    row->setSpacing(ConversationContentTheme::area.toolSpacing);
    row->addWidget(m_gear, 0, Qt::AlignTop);
    row->addWidget(m_spinner, 0, Qt::AlignTop);
    row->addWidget(m_text, 1, Qt::AlignTop);
    // Comes last, since it sets the visibility of both marks and fills the label.
    setMessage(message);
}

// The role alone decides; any other role, an empty one included, counts as not running and shows
// the gear.
bool ToolLine::isRunning() const { return m_message.role == QLatin1String("tool-running"); }

void ToolLine::setMessage(const AgentTranscriptMessage& message)
{
    // Stored before the marks are switched, because `isRunning()` reads the stored message;
    // switched earlier, they would follow the previous one.
    m_message = message;
    m_gear->setVisible(!isRunning());
    m_spinner->setVisible(isRunning());
    // A tool's input may be megabytes: only what the clamped lines can show is laid out.
    m_text->setText(
        TextLabel::shownOutside(message.text, ConversationContentTheme::area.toolLines, OutsideText::block));
    // Takes the message's whole text, not the shortened form given to the label.
    TextLabel::describeOutside(*this, message.text);
}
