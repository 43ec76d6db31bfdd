#include "ui/TextLabel.h"

#include "platform/OutsideText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QPalette>
#include <QResizeEvent>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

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

namespace {

// A clamped label's lines (none: not clamped), and the whole text it cuts from at each width.
const char* const clampedLines = "textLabelClampedLines";
const char* const clampedWhole = "textLabelClampedWhole";

int clampOf(const QLabel& label) { return label.property(clampedLines).toInt(); }

// Shows the longest start of the label's whole text that, ended with "…", the label lays out within its
// height at its width, no word running past its side; the whole when it fits. The label measures its
// lines, so the cut agrees with how it wraps.
void cutToFit(QLabel& label)
{
    const QString whole = label.property(clampedWhole).toString();
    const int width = label.width();
    const int room = label.maximumHeight();
    const QFontMetrics metrics(label.font());
    const auto set = [&label](const QString& text) {
        if (label.text() != text) {
            label.setText(text);
        }
    };
    const auto fits = [&] {
        return label.heightForWidth(width) <= room
            && metrics.boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), Qt::TextWordWrap, label.text()).width() <= width;
    };
    set(whole);
    if (!label.isVisible() || width <= 0 || fits()) {
        return;  // not laid out yet: cut once shown at its width
    }
    const auto cut = [&whole](qsizetype length) {
        if (length > 0 && whole.at(length - 1).isHighSurrogate()) {
            --length;
        }
        QString start = whole.left(length);
        while (!start.isEmpty() && start.back().isSpace()) {
            start.chop(1);
        }
        return start + QChar(0x2026);
    };
    qsizetype shown = 0;
    qsizetype over = whole.size();
    while (over - shown > 1) {
        const qsizetype middle = (shown + over) / 2;
        set(cut(middle));
        (fits() ? shown : over) = middle;
    }
    set(cut(shown));
}

// Cuts a clamped label's text when it shows and whenever its width changes.
class Clamp final : public QObject {
public:
    explicit Clamp(QLabel& label) : QObject(&label), m_label(label) { label.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool widthChanged = event->type() == QEvent::Resize
                                  && static_cast<QResizeEvent*>(event)->size().width()
                                         != static_cast<QResizeEvent*>(event)->oldSize().width();
        if (watched == &m_label && (widthChanged || event->type() == QEvent::Show)) {
            cutToFit(m_label);
        }
        return false;
    }

private:
    QLabel& m_label;
};

} // namespace

void makeSelectable(QLabel& label)
{
    label.setTextInteractionFlags(label.textInteractionFlags() | Qt::TextSelectableByMouse);
    setShown(label, clampOf(label) > 0 ? label.property(clampedWhole).toString() : label.text());
}

void clampLines(QLabel& label, int lines)
{
    const bool clamped = clampOf(label) > 0;
    label.setProperty(clampedLines, std::max(lines, 1));
    label.setMaximumHeight(int(std::ceil(std::max(lines, 1) * QFontMetricsF(label.font()).lineSpacing())));
    if (!clamped) {
        label.setProperty(clampedWhole, label.text());
        new Clamp(label);
    }
    cutToFit(label);
}

int clampedHeight(const QLabel& label, int width, int lines)
{
    QLabel gauge;
    gauge.setFont(label.font());
    gauge.setTextFormat(label.textFormat());
    gauge.setWordWrap(label.wordWrap());
    gauge.setContentsMargins(label.contentsMargins());
    gauge.setMargin(label.margin());
    gauge.setIndent(label.indent());
    gauge.setText(clampOf(label) > 0 ? label.property(clampedWhole).toString() : label.text());
    const int most = int(std::ceil(std::max(lines, 1) * QFontMetricsF(label.font()).lineSpacing()));
    return std::min(gauge.heightForWidth(width), most);
}

void setShown(QLabel& label, const QString& shown)
{
    const bool selectable = label.textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
    const QString text = selectable ? OutsideText::selectableBlock(shown) : shown;
    if (clampOf(label) > 0) {
        if (label.property(clampedWhole).toString() != text) {
            label.setProperty(clampedWhole, text);
            cutToFit(label);
        }
    } else if (label.text() != text) {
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
    // A tab stop is wide, so a sentence of tabs would wrap to dozens of lines: each shows as a blank.
    QString shown = shownOutside(sentence, clampOf(label) > 0 ? clampOf(label) : sentenceLines, prepare);
    shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
    setShown(label, ours + shown);
    describeOutside(label, sentence, ours);
}

namespace {
constexpr const char* metadataRole = "skelbruneMetadata";
} // namespace

void setMetadata(QWidget& label) { label.setProperty(metadataRole, true); }

bool isMetadata(const QWidget& label) { return label.property(metadataRole).toBool(); }

} // namespace TextLabel
