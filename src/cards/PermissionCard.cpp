/*
 * Builds a card for one permission request and turns each way of answering it into a call of one
 * callback. The constructor stacks the header, the detail when there is one, the buttons and the
 * instruction field. The detail sits in a capped scroll area that is told its smallest useful
 * height and where its drawn lines begin and end. Buttons carry their answer with them, while the
 * field's text is read only when Return is pressed. The card itself keeps no record of having
 * answered.
 */
#include "cards/PermissionCard.h"

#include "cards/CappedScrollArea.h"
#include "ui/CapsuleButton.h"
#include "cards/CardTheme.h"
#include "cards/CommandCardSurface.h"
#include "platform/OutsideText.h"
#include "ui/CardBox.h"
#include "ui/OutsideTextView.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTheme.h"
#include "ui/SymbolMark.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {


// The detail's monospaced text on its rounded faint fill: a whole command or tool input, wrapped as a
// command is (at its blanks, inside a long word too), so the end of what is approved is in sight.
class DetailText final : public QWidget {
public:
    explicit DetailText(const QString& text)
    {
        auto* layout = new QVBoxLayout(this);
        const int inset = int(Theme::permissionCard.detail.padding);
        layout->setContentsMargins(inset, inset, inset, inset);
        auto* shown = new OutsideTextView(OverlayStyle::output(), Theme::commandCard.text, OutsideTextView::Wrap::command, 0, this);
        shown->setObjectName(QStringLiteral("detailText"));
        shown->setOutsideText(text);
        layout->addWidget(shown);
    }
};


// Each rule is cut to the length limit before it is made a single line, so a very long rule costs
// little. The results are joined with commas for the tooltip.
QString rulesText(const QStringList& rules)
{
    QStringList shown;
    for (const QString& rule : rules) {
        shown.append(OutsideText::line(OutsideText::shortened(rule, TextLabel::describedLimit)));
    }
    return shown.join(QStringLiteral(", "));
}

} // namespace

// Rows are added from top to bottom, so the order of these calls is the order on the card. The
// request is moved into the member first; the builders below read it from there, not from the
// parameter.
PermissionCard::PermissionCard(ClaudePermissionRequest request, AnswerAction answer, QWidget* parent)
    : QWidget(parent), m_request(std::move(request)), m_answer(std::move(answer))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    const int inset = int(Theme::commandCard.box.padding);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(int(Theme::permissionCard.spacing));
    column->addWidget(header());
    // Without detail text no box is built and `m_detail` stays null, so callers of `detail()` must
    // check for that.
    if (!m_request.detail.isEmpty()) {
        column->addWidget(detailBox());
    }
    column->addWidget(buttonRow());
    m_instead = new LineField(Theme::commandCard.field, OverlayStyle::metadata(),
                              QStringLiteral("Or tell Claude what to do instead…"), this);
    m_instead->setObjectName(QStringLiteral("instead"));
    connect(m_instead, &LineField::returnPressed, this, &PermissionCard::submitInstead);
    column->addWidget(m_instead);
}

namespace {
// The title with its first user-perceived character lower-cased.
QString lowered(const QString& title)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, title);
    // A grapheme may span several code units: an E followed by a combining accent is lowered as
    // one. For an empty title there is no next boundary, the result is negative, and the split
    // falls back to the size, 0. "Run tests" splits at 1 and becomes "run tests".
    const qsizetype first = graphemes.toNextBoundary();
    const qsizetype split = first < 0 ? title.size() : first;
    return title.left(split).toLower() + title.mid(split);
}

} // namespace

QString PermissionCard::titleLine(const QString& title) { return QStringLiteral("Claude wants to ") + lowered(title); }

void PermissionCard::submitInstead()
{
    const QString text = m_instead->text().trimmed();
    if (!text.isEmpty()) {
        m_answer(ClaudePermissionAnswer::deny(text));
    }
}

QWidget* PermissionCard::header()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(Theme::permissionCard.headerSpacing));
    layout->addWidget(new SymbolMark(QStringLiteral("hand.raised.fill"), Theme::permissionCard.symbol.color(),
                                     OverlayStyle::label().pixelSize()),
                      0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(int(Theme::permissionCard.titleSpacing));
    m_title = TextLabel::paragraph({}, OverlayStyle::label(), Theme::commandCard.text.color());
    // Cut before lowering: finding the first character reads the text's boundaries all through.
    TextLabel::setOutside(*m_title, lowered(OutsideText::shortened(m_request.title, TextLabel::describedLimit)),
                          Theme::permissionCard.titleLines, OutsideText::line, QStringLiteral("Claude wants to "));
    TextLabel::clampLines(*m_title, Theme::permissionCard.titleLines);
    lines->addWidget(m_title);
    QLabel* tool = TextLabel::paragraph({}, OverlayStyle::caption(), Theme::commandCard.secondary.color());
    tool->setObjectName(QStringLiteral("tool"));
    TextLabel::setOutside(*tool, m_request.tool, 1, OutsideText::line);
    lines->addWidget(tool);
    // The stretch gives the two text lines all the width the symbol leaves.
    layout->addLayout(lines, 1);
    return row;
}

QWidget* PermissionCard::detailBox()
{
    auto* fill = new CardBox(Theme::permissionCard.detail, this);
    auto* layout = new QVBoxLayout(fill);
    layout->setContentsMargins(0, 0, 0, 0);
    m_detail = new CappedScrollArea(new DetailText(m_request.detail), Theme::permissionCard.detailCap, fill);
    m_detail->setObjectName(QStringLiteral("detail"));
    // Short of room, it still shows the command's first lines and scrolls to the rest.
    m_detail->setFloor([] {
        // The padding counts twice, above and below the text: 3 lines of 16 with a padding of 8
        // would make 3 * 16 + 2 * 8 = 64.
        return Theme::permissionCard.detailFloorLines * QFontMetrics(OverlayStyle::output()).lineSpacing()
            + 2 * int(Theme::permissionCard.detail.padding);
    });
    // Scrolling, it shows whole lines of the command.
    m_detail->setEdges([detail = m_detail] {
        const QWidget* content = detail->widget();
        // The content's own top and bottom are edges too, so the padding before the first line and
        // after the last can be scrolled into view.
        QList<int> edges{0, content->height()};
        if (const auto* text = content->findChild<QPlainTextEdit*>()) {
            // `cursorRect` answers in the text viewport's coordinates, but edges are measured in
            // the scrolled content; this offset converts between them.
            const int origin = text->viewport()->mapTo(content, QPoint()).y();
            // Every line as drawn: a long command wraps onto several.
            for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
                const QTextLayout* laid = block.layout();
                // A block whose layout has no lines yet still gives one pair of edges, taken at
                // its start; a block without a layout gives none.
                for (int i = 0; laid && i < std::max(1, laid->lineCount()); ++i) {
                    QTextCursor at(block);
                    if (i < laid->lineCount()) {
                        // `textStart` counts from the block's start, the cursor from the
                        // document's: a block at 40 whose second line starts at 25 needs position
                        // 65.
                        at.setPosition(block.position() + laid->lineAt(i).textStart());
                    }
                    const QRect line = text->cursorRect(at);
                    // `QRect::bottom` is the last row inside the rectangle, hence the 1: a line at
                    // 10 that is 16 tall has its bottom at 25 and its edge at 26.
                    edges << origin + line.top() << origin + line.bottom() + 1;
                }
            }
        }
        // The list starts with 0 and the full height, so the line edges added after them must be
        // sorted in between.
        std::sort(edges.begin(), edges.end());
        return edges;
    });
    m_detail->verticalScrollBar()->setSingleStep(QFontMetrics(OverlayStyle::output()).lineSpacing());
    // The box scrolls its text; its indicator keeps clear of the rounded corners.
    const int inset = Theme::permissionCard.detailIndicatorInset;
    // The margin is taken out of the bar's width, so the inset is added to it first: an indicator
    // of 6 with an inset of 4 makes a bar of 10 and leaves 6 to draw in.
    m_detail->verticalScrollBar()->setStyleSheet(
        PanelScrollArea::indicatorSheet()
        + QStringLiteral("QScrollBar:vertical { width: %1px; margin: %2px %2px %2px 0; }")
              .arg(Theme::scrollIndicator.width + inset)
              .arg(inset));
    layout->addWidget(m_detail);
    return fill;
}

QWidget* PermissionCard::buttonRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(Theme::permissionCard.buttonSpacing));
    layout->addWidget(choice(QStringLiteral("Yes"), true, ClaudePermissionAnswer::allow()));
    // With no rules to allow there is nothing to remember, and the button is left out. "No" is
    // then the second entry in `m_buttons`, otherwise the third.
    if (!m_request.alwaysRules.isEmpty()) {
        CapsuleButton* always = choice(QStringLiteral("Yes, don't ask again"), false, ClaudePermissionAnswer::allowAlways());
        always->setToolTip(TextLabel::plainToolTip(QStringLiteral("Allow from now on: ") + rulesText(m_request.alwaysRules)));
        layout->addWidget(always);
    }
    layout->addWidget(choice(QStringLiteral("No"), false, ClaudePermissionAnswer::deny()));
    layout->addStretch(1);
    return row;
}

// Makes one answer button and appends it to `m_buttons`, so that list follows the order of the
// calls in `buttonRow`. The click handler holds its own copy of the answer, as the parameter is
// gone by the time of a click.
CapsuleButton* PermissionCard::choice(const QString& title, bool prominent, ClaudePermissionAnswer answer)
{
    auto* button = new CapsuleButton(title, Theme::commandCard.button, this);
    button->setOn(prominent);
    // The card has no keys of its own: Tab reaches each answer, never a click.
    button->setFocusPolicy(Qt::TabFocus);
    connect(button, &QAbstractButton::clicked, this, [this, answer] { m_answer(answer); });
    m_buttons.append(button);
    return button;
}

void PermissionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CommandCardSurface::paint(painter, QRectF(rect()), Theme::permissionCard.border, *this);
}
