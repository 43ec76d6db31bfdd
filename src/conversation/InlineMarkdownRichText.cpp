/*
 * Renders parsed runs as one rich-text div: each run's text is escaped, then wrapped in a tag for
 * each style it carries, with the link outermost.
 */
#include "conversation/InlineMarkdown.h"

#include <QColor>

namespace InlineMarkdown {

QString html(const Formatted& runs, const QColor& link, double lineSpacing)
{
    QString out = QStringLiteral("<div style=\"white-space:pre-wrap; line-height:%1px; -qt-line-height-type:line-distance\">")
                      .arg(lineSpacing);
    for (const Run& run : runs) {
        // Escaping comes first: done later, it would turn the tags added below into visible text.
        QString piece = run.text.toHtmlEscaped();
        if (run.styles & code) {
            piece = QStringLiteral("<span style=\"font-family:'JetBrains Mono'\">") + piece + QStringLiteral("</span>");
        }
        if (run.styles & emphasis) {
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        }
        if (run.styles & strong) {
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        }
        if (run.styles & strikethrough) {
            piece = QStringLiteral("<s>") + piece + QStringLiteral("</s>");
        }
        if (!run.link.isEmpty()) {
            // Both values go in through one `arg` call: an encoded address can hold `%20`, which a
            // second, chained call could take for a place marker.
            piece = QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">")
                        .arg(run.link.toString(QUrl::FullyEncoded).toHtmlEscaped(), link.name(QColor::HexRgb))
                    + piece + QStringLiteral("</a>");
        }
        out += piece;
    }
    return out + QStringLiteral("</div>");
}

} // namespace InlineMarkdown
