#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class QColor;

// The light Markdown of message text, read inline only: emphasis, strong, code spans, strikethrough,
// links and backslash escapes. Block syntax (headings, lists, fences) is not read, and every space and
// line break stays as typed; whatever does not read as one of these constructs stays plain text, so
// reading never fails. Pure.
namespace InlineMarkdown {

enum Style : int {
    emphasis = 1,
    strong = 2,
    code = 4,
    strikethrough = 8,
};

// A stretch of text with one set of styles and, for a link, its destination.
struct Run {
    QString text;
    int styles = 0;
    QUrl link;  // empty: no link

    bool operator==(const Run&) const = default;
};
using Formatted = QList<Run>;

[[nodiscard]] Formatted parse(const QString& text);
// The work `parse` does on `text`: the characters it looks at and writes, and the pieces it pairs. It
// stays within a small multiple of the text's length whatever the text holds, so no message can hold
// the main thread.
[[nodiscard]] qsizetype readingCost(const QString& text);
// Only these open through the desktop: http, https and mailto. Any other link (a file, this app's own
// scheme, a relative address) stays text, so one click on agent-written text cannot open local files
// or programs.
[[nodiscard]] bool opensOutside(const QUrl& url);
// The runs as escaped rich text keeping every space and line break, with `lineSpacing` pixels between
// lines and links drawn in `link`.
[[nodiscard]] QString html(const Formatted& runs, const QColor& link, double lineSpacing);
// The runs' text, styles dropped.
[[nodiscard]] QString plain(const Formatted& runs);

} // namespace InlineMarkdown
