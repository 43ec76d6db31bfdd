/*
 * Keeps a plain text field as tall as its wrapped lines. Text changes and resizes both lead to
 * `fit`, which recounts the lines and fixes the height.
 */
#include "cards/GrowingTextField.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>

#include <cmath>

GrowingTextField::GrowingTextField(const QString& placeholder, int leastHeight, QWidget* parent)
    : QPlainTextEdit(parent), m_leastHeight(leastHeight)
{
    setPlaceholderText(placeholder);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &GrowingTextField::fit);
    fit();
}

void GrowingTextField::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void GrowingTextField::fit()
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // A block not laid out yet reports no lines; it still counts as one.
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    const QMargins margins = contentsMargins();
    const int natural = std::max(1, lines) * fontMetrics().lineSpacing() + int(std::ceil(2 * document()->documentMargin())) +
                        margins.top() + margins.bottom();
    const int height = std::max(natural, m_leastHeight);
    const int spare = height - natural;
    // An odd pixel goes below: 7 spare gives 3 above and 4 under.
    const QMargins centred(0, spare / 2, 0, spare - spare / 2);
    // Changed margins resize the viewport, which runs `fit` again; setting only differences ends
    // the loop.
    if (viewportMargins() != centred) {
        setViewportMargins(centred);
    }
    if (height != this->height()) {
        setFixedHeight(height);
    }
}
