#include "ui/MessageText.h"

#include "platform/OutsideText.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Characters that surely take room on a line that is not wrapped. Spaces are left out (where a line wraps
// they take none), so the count never says a paragraph is wider than it is.
bool takesRoom(QChar c)
{
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Control:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return !c.isSpace() && !c.isLowSurrogate();
    }
}

// The narrowest a printable character of `font` is, with room to spare for kerning.
double narrowest(const QFont& font)
{
    const QFontMetricsF metrics(font);
    double least = metrics.averageCharWidth();
    for (char16_t c = 0x21; c < 0x7f; ++c) {
        least = std::min(least, metrics.horizontalAdvance(QChar(c)));
    }
    return least * 0.8;
}

} // namespace

MessageText::MessageText(const QString& html, const QString& plain, const QFont& font, const QColor& color,
                         QWidget* parent)
    : QTextBrowser(parent), m_html(html)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::ClickFocus);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    colours.setColor(QPalette::WindowText, color);
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    // Laid out only at the width heightForWidth was asked about, never by a resize.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setWordWrapMode(QTextOption::WordWrap);

    // The view takes its document empty and gets the text once a width is asked about: whatever it is
    // handed, it lays out at the width it has then, so the text is laid out once, at that width.
    auto* shown = new QTextDocument(this);
    configure(*shown, font);
    setDocument(shown);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { emit linkActivated(link.toString()); });

    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : plain) {
        if (c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            longest = std::max(longest, run);
            run = 0;
        } else if (takesRoom(c)) {
            ++run;
        }
    }
    m_leastWidest = double(std::max(longest, run)) * narrowest(font);
}

MessageText::~MessageText() = default;

MessageText* MessageText::plain(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* shown = new MessageText(text, text, font, color, parent);
    shown->m_plain = true;
    return shown;
}

void MessageText::fill(QTextDocument& document) const
{
    if (m_plain) {
        document.setPlainText(m_html);
    } else {
        document.setHtml(m_html);
    }
}

void MessageText::configure(QTextDocument& document, const QFont& font)
{
    document.setUndoRedoEnabled(false);
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    OutsideText::holdLeftToRight(document);
}

int MessageText::idealWidth(int limit) const
{
    if (m_leastWidest >= limit) {
        return limit;
    }
    if (!m_ideal) {
        // Short paragraphs: laid out once without wrapping, aside from what is shown.
        const std::unique_ptr<QTextDocument> unwrapped(shown()->clone());
        unwrapped->setDocumentMargin(0);
        unwrapped->setDefaultFont(font());
        unwrapped->setTextWidth(-1);
        m_ideal = int(std::ceil(unwrapped->idealWidth())) + 1;
    }
    return std::min(*m_ideal, limit);
}

int MessageText::heightForWidth(int width) const
{
    width = std::max(width, 1);
    if (width != m_width) {
        m_width = width;
        ++m_layouts;
        auto* self = const_cast<MessageText*>(this);
        self->setLineWrapColumnOrWidth(width);
        if (!m_filled) {
            m_filled = true;
            m_aside.reset();
            fill(*document());
        }
        m_height = int(std::ceil(document()->size().height()));
    }
    return m_height;
}

void MessageText::showEvent(QShowEvent* event)
{
    if (!m_filled) {
        (void)heightForWidth(width());
    }
    QTextBrowser::showEvent(event);
}

const QTextDocument* MessageText::shown() const
{
    if (m_filled) {
        return document();
    }
    if (!m_aside) {
        m_aside = std::make_unique<QTextDocument>();
        configure(*m_aside, font());
        fill(*m_aside);
    }
    return m_aside.get();
}

QSize MessageText::sizeHint() const { return {width(), heightForWidth(width())}; }
