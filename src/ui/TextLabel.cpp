#include "ui/TextLabel.h"

#include "platform/OutsideText.h"

#include <QLabel>
#include <QTextDocument>
#include <QPalette>

#include <algorithm>

namespace TextLabel {

QLabel* plain(const QString& text, const QFont& font, const QColor& colour, Lines lines, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(lines == Lines::wrapped);
    label->setFont(font);
    setColour(*label, colour);
    return label;
}

void setColour(QLabel& label, const QColor& colour)
{
    QPalette shades = label.palette();
    shades.setColor(QPalette::WindowText, colour);
    label.setPalette(shades);
    // Inside a button a label would take the button's text role and draw in the window's button text.
    label.setForegroundRole(QPalette::WindowText);
}

QLabel* paragraph(const QString& text, const QFont& font, const QColor& colour, Lines lines, Select select, QWidget* parent)
{
    QLabel* shown = plain(text, font, colour, lines, parent);
    shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (select == Select::yes) {
        makeSelectable(*shown);
    }
    setParagraphColour(*shown, colour);
    return shown;
}

void setParagraphColour(QLabel& label, const QColor& colour)
{
    setColour(label, colour);
    // Selectable text is drawn in the Text role.
    QPalette shades = label.palette();
    shades.setColor(QPalette::Text, colour);
    label.setPalette(shades);
}

void makeSelectable(QLabel& label)
{
    label.setTextInteractionFlags(label.textInteractionFlags() | Qt::TextSelectableByMouse);
    setShown(label, label.text());
}

void setShown(QLabel& label, const QString& shown)
{
    const bool selectable = label.textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
    const QString text = selectable ? OutsideText::selectableBlock(shown) : shown;
    if (label.text() != text) {
        label.setText(text);
    }
    if (selectable) {
        OutsideText::holdLeftToRight(label);
    }
}

qsizetype outsideLimit(int lines) { return charactersPerLine * std::max(lines, 1); }

QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

namespace {

// Whether `rest` shows nothing: white space and the isolates of empty lines.
bool blank(QStringView rest)
{
    return std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isSpace() || c == QChar(0x2068) || c == QChar(0x2069); });
}

// The first `lines` lines of prepared text, and "…" when more follows: a few characters can be hundreds of
// line breaks. The preparing has made every kind of line break a "\n".
QString firstLines(const QString& prepared, int lines)
{
    qsizetype cut = -1;
    for (int i = 0; i < std::max(lines, 1); ++i) {
        cut = prepared.indexOf(QLatin1Char('\n'), cut + 1);
        if (cut < 0) {
            return prepared;
        }
    }
    const QString kept = prepared.left(cut);
    return blank(QStringView(prepared).mid(cut + 1)) ? kept : kept + QChar(0x2026);
}

} // namespace

QString shownOutside(const QString& text, int lines, Prepare prepare)
{
    return firstLines(prepare(OutsideText::shortened(text, outsideLimit(lines))), lines);
}

QString outsideLine(const QString& text, int lines) { return shownOutside(text, lines, OutsideText::line); }

void setAccessibleName(QWidget& widget, const QString& shown)
{
    widget.setAccessibleName(OutsideText::stripped(shown));
}

void setAccessibleDescription(QWidget& widget, const QString& shown)
{
    widget.setAccessibleDescription(OutsideText::stripped(shown));
}

void describeOutside(QWidget& widget, const QString& text, const QString& ours)
{
    const QString whole = OutsideText::shortened(text, describedLimit);
    setAccessibleName(widget, ours + whole);
    widget.setToolTip(whole.isEmpty() ? QString() : plainToolTip(ours + firstLines(OutsideText::block(whole), describedLines)));
}

void setOutside(QLabel& label, const QString& text, int lines, Prepare prepare, const QString& ours)
{
    setShown(label, ours + shownOutside(text, lines, prepare));
    describeOutside(label, text, ours);
}

void setSentence(QLabel& label, const QString& sentence, Prepare prepare, const QString& ours)
{
    if (sentence.isEmpty()) {
        // Nothing from outside: the app's own words alone, without the isolates of an empty text.
        setShown(label, ours);
        describeOutside(label, {}, ours);
        return;
    }
    setOutside(label, sentence, sentenceLines, prepare, ours);
}

} // namespace TextLabel
