#include "cards/GrowingTextField.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>

#include <cmath>

GrowingTextField::GrowingTextField(const QString& placeholder, QWidget* parent) : QPlainTextEdit(parent)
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
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    const QMargins margins = contentsMargins();
    const int height = std::max(1, lines) * fontMetrics().lineSpacing() + int(std::ceil(2 * document()->documentMargin())) +
                       margins.top() + margins.bottom();
    if (height != this->height()) {
        setFixedHeight(height);
    }
}
