/*
 * Builds one option row from a mark beside a label and an optional description, and turns a left
 * click anywhere on it into a call to the function given at construction. The row doesn't decide
 * whether it is chosen: a click changes nothing here, and the new mark, its colour and the
 * highlight arrive through `set`. The highlight is the only state kept for painting, which tints
 * the row behind its child widgets.
 */
#include "cards/QuestionOption.h"

#include "cards/CardTheme.h"
#include "platform/OutsideText.h"
#include "ui/OverlayStyle.h"
#include "ui/SymbolMark.h"
#include "ui/TextLabel.h"
#include "ui/WholeRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
}

QuestionOption::QuestionOption(const QString& label, const QString& description, std::function<void()> clicked,
                               QWidget* parent) :
      QWidget(parent),
      m_mark(new SymbolMark(QString(), Theme::questionCard.mark.color(), OverlayStyle::label().pixelSize(), this)),
      m_clicked(std::move(clicked))
{
    setCursor(Qt::PointingHandCursor);
    // An option is picked by a click on any of it: a list's edge never cuts it.
    WholeRows::keepWhole(*this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(Theme::questionCard.optionPaddingX), int(Theme::questionCard.optionPaddingY),
                            int(Theme::questionCard.optionPaddingX), int(Theme::questionCard.optionPaddingY));
    row->setSpacing(int(Theme::questionCard.optionSpacing));
    auto* markBox = new QVBoxLayout;
    markBox->setContentsMargins(0, int(Theme::questionCard.markDrop), 0, 0);
    markBox->addWidget(m_mark);
    markBox->addStretch(1);
    row->addLayout(markBox);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(int(Theme::questionCard.optionLineSpacing));
    QLabel* shownLabel = TextLabel::paragraph({}, OverlayStyle::label(), Theme::commandCard.text.color());
    shownLabel->setObjectName(QStringLiteral("label"));
    TextLabel::setOutside(*shownLabel, label, Theme::questionCard.labelLines, OutsideText::line);
    lines->addWidget(shownLabel);
    // The row is the button: it answers to the label's name.
    TextLabel::describeOutside(*this, label);
    // An empty description gets no label at all, so the row stays as short as its label, with no
    // blank line or spacing under it.
    if (!description.isEmpty()) {
        QLabel* shownDescription = TextLabel::paragraph({}, OverlayStyle::caption(), Theme::commandCard.secondary.color());
        shownDescription->setObjectName(QStringLiteral("description"));
        TextLabel::setOutside(*shownDescription, description, Theme::questionCard.descriptionLines, OutsideText::block);
        lines->addWidget(shownDescription);
    }
    row->addLayout(lines, 1);
    // Runs after the layouts are joined, since a label in a layout without a parent becomes a
    // child of the row only then. Without the attribute, the text would be the mouse's target
    // instead of the row.
    for (QLabel* text : findChildren<QLabel*>()) {
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

// The mark is passed on at every call, but the row asks for a repaint only when the highlight
// flips.
void QuestionOption::set(const QString& mark, bool chosen, bool highlighted)
{
    m_mark->set(mark, (chosen ? Theme::questionCard.chosenMark : Theme::questionCard.mark).color());
    if (highlighted != m_highlighted) {
        m_highlighted = highlighted;
        update();
    }
}

void QuestionOption::paintEvent(QPaintEvent*)
{
    if (!m_highlighted) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), Theme::questionCard.optionRadius, Theme::questionCard.optionRadius);
    painter.fillPath(shape, Theme::questionCard.highlight.color());
}

// Accepting the press keeps it from passing to the parent and brings the matching release to this
// row.
void QuestionOption::mousePressEvent(QMouseEvent* event) { event->accept(); }

void QuestionOption::mouseReleaseEvent(QMouseEvent* event)
{
    // The release arrives even when the pointer has left the row, so its position is checked: on a
    // row 40 pixels high, letting go at y = 45 cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_clicked) {
        m_clicked();
    }
}
