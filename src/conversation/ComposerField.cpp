/*
 * A plain text editor that sets its own height from its wrapped lines and paints its own rounded
 * surface. Text, layout and size changes all lead to fitHeight(), which turns the line count or
 * the ceiling into a fixed height and whole-line margins, and signals when the natural height
 * differs. Since fixing the height can itself cause a resize and so another fitHeight(), its steps
 * act only on a real difference. The hint is kept in full and cut again whenever the width may
 * have changed.
 */
#include "conversation/ComposerField.h"

#include "conversation/ComposerTheme.h"
#include "ui/OverlayStyle.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
}

ComposerField::ComposerField(std::function<void()> onReturn, QWidget* parent)
    : QPlainTextEdit(parent), m_onReturn(std::move(onReturn))
{
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFont(OverlayStyle::body());
    const Theme::FieldLook& look = ConversationTheme::composer.field;
    QPalette colours = palette();
    colours.setColor(QPalette::Text, look.text.color());
    colours.setColor(QPalette::PlaceholderText, look.placeholder.value_or(look.text).color());
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    setPalette(colours);
    // With no document margin, the viewport margins set in fitHeight() are the text's only
    // padding, and its line arithmetic holds.
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Message draft"));
    setToolTip(QStringLiteral("Enter to send · Shift + Enter for a new line"));
    connect(this, &QPlainTextEdit::textChanged, this, &ComposerField::fitHeight);
    // A change of width can rewrap the text without changing it, so textChanged alone would miss a
    // new line count.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, &ComposerField::fitHeight);
    fitHeight();
}

int ComposerField::shownLines() const
{
    int lines = 0;
    // Stops counting at the maximum, so a long draft is not walked to its end on each change.
    for (QTextBlock block = document()->begin(); block.isValid() && lines < ConversationTheme::composer.maximumLines;
         block = block.next()) {
        const QTextLayout* layout = block.layout();
        // A block without laid-out lines counts as one. The last block can overshoot: blocks of 2
        // and 4 lines give 6, which the clamp below turns into 5.
        lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    return std::clamp(lines, 1, ConversationTheme::composer.maximumLines);
}

int ComposerField::naturalHeight() const
{
    const int height = shownLines() * fontMetrics().lineSpacing() + 2 * int(ConversationTheme::composer.field.paddingY);
    // With a line spacing of 17 and padding of 9 above and below, three lines give 51 + 18 = 69;
    // one gives 35 and is raised to the minimum of 38.
    return std::max(int(ConversationTheme::composer.field.height), height);
}

void ComposerField::setCeiling(int height)
{
    if (height != m_ceiling) {
        m_ceiling = height;
        fitHeight();
        // A lower ceiling can leave the cursor's line out of view.
        ensureCursorVisible();
    }
}

void ComposerField::setHint(const QString& hint)
{
    if (hint != m_hint) {
        m_hint = hint;
        fitHint();
    }
}

void ComposerField::fitHint()
{
    // Until it is shown it has no width of its own to cut the hint to.
    const int width = viewport()->width() - 2 * int(std::ceil(document()->documentMargin()));
    const QString shown = isVisible() ? fontMetrics().elidedText(m_hint, Qt::ElideRight, std::max(width, 0)) : m_hint;
    // The shown text is compared, not the full hint: a resize that cuts it at the same place needs
    // no repaint.
    if (shown == placeholderText()) {
        return;
    }
    setPlaceholderText(shown);
    if (document()->isEmpty()) {
        viewport()->update();
    }
}

void ComposerField::fitHeight()
{
    const Theme::FieldLook& look = ConversationTheme::composer.field;
    const int line = fontMetrics().lineSpacing();
    const int padding = 2 * int(look.paddingY);
    const int natural = naturalHeight();
    // A ceiling replaces the natural height in both directions, but the look's minimum height
    // holds even against a smaller ceiling.
    const int height = std::max(int(look.height), m_ceiling == QWIDGETSIZE_MAX ? natural : m_ceiling);
    // Whole lines, however few the window leaves: the spare height goes above and below them, never to a
    // line cut through.
    const int lines = std::max(1, (height - padding) / line);
    const int spare = height - lines * line;
    // With a line spacing of 17, a height of 60 holds (60 - 18) / 17 = 2 lines and spares 26,
    // split 13 and 13. An odd spare puts the extra pixel below, so the margins and lines still add
    // up to the height.
    setViewportMargins(int(look.paddingX), spare / 2, int(look.paddingX), spare - spare / 2);
    if (minimumHeight() != height || maximumHeight() != height) {
        setFixedHeight(height);
    }
    // The new value is stored before the signal goes out, so a slot that calls setCeiling() finds
    // it current and does not set off the same signal again.
    if (natural != std::exchange(m_natural, natural)) {
        emit naturalHeightChanged();
    }
}

bool ComposerField::event(QEvent* event)
{
    if (event->type() == QEvent::Show) {
        // While hidden the hint was kept uncut; now the viewport's width counts. The event still
        // goes on to the base class.
        fitHint();
    }
    if (event->type() == QEvent::Paint) {
        // The field's own surface, under the viewport that draws the text.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme::FieldLook& look = ConversationTheme::composer.field;
        // A pen is centred on its path, so the box moves in by half the border to keep the whole
        // stroke inside the widget; the radius shrinks by the same amount.
        const double inset = look.borderWidth / 2;
        const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        QPainterPath shape;
        shape.addRoundedRect(box, look.radius - inset, look.radius - inset);
        painter.fillPath(shape, look.fill.color());
        painter.setPen(QPen(look.border.color(), look.borderWidth));
        painter.drawPath(shape);
        return true;
    }
    return QPlainTextEdit::event(event);
}

void ComposerField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (event->modifiers().testFlag(Qt::ShiftModifier)) {
        // Inserted at the cursor, replacing any selection. Editing through a cursor does not
        // scroll the view, hence the call after it.
        textCursor().insertText(QStringLiteral("\n"));
        ensureCursorVisible();
    } else if (m_onReturn) {
        m_onReturn();
    }
    // Both cases consume the key, so Return adds no line even when no callback is set.
    event->accept();
}

void ComposerField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // Must come before the scroll check below, since it sets the margins that decide the
    // viewport's height.
    fitHeight();
    fitHint();
    // Grown back, it shows every line that fits: none stays hidden above while a blank one shows below.
    // It scrolls by lines.
    const int line = fontMetrics().lineSpacing();
    const int fits = std::max(1, viewport()->height() / line);
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // Counts all lines, without the maximum of shownLines(), because the scroll range covers
        // the whole draft.
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    }
    QScrollBar* bar = verticalScrollBar();
    // With 7 lines and room for 3, the furthest useful position is 4; a bar at 6 would show one
    // line and two blanks, so it is pulled back.
    if (bar->value() > std::max(0, lines - fits)) {
        bar->setValue(std::max(0, lines - fits));
        ensureCursorVisible();
    }
}
