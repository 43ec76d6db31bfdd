#pragma once

#include "conversation/ConversationContentTheme.h"
#include "conversation/ConversationHeader.h"
#include "conversation/HerdrOutputView.h"
#include "conversation/StripBox.h"
#include "conversation/TerminalControlsPad.h"
#include "ui/OverlayStyle.h"

#include <QFontMetrics>
#include <QImage>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>

#include <algorithm>
#include <cmath>

// Where the conversation gave way to a strip lower than what it shows, the blank at the strip's ends: the
// taller of the rows above the first drawn pixel and below the last. Room a strip does not use for a whole
// line stands there (a line cut away leaves its remainder above; a strip padded below its last line, blank
// below). A conversation that fits its view stands at its bottom, with what it does not need above it.
inline int tallestBlankInStrip(const QScrollArea& strip)
{
    QWidget* content = strip.widget();
    const QWidget* port = strip.viewport();
    if (!strip.isVisible() || !content || port->height() == 0 || content->height() <= port->height()) {
        return 0;
    }
    // What the view shows of the content, drawn as it draws (its mask too) on nothing.
    const QRect inSight(content->mapFrom(port, QPoint(0, 0)), port->size());
    QImage image(port->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    content->render(&image, QPoint(), QRegion(inSight), QWidget::DrawChildren);
    const auto drawn = [&image](int row) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(pixels[x]) > 4) {
                return true;
            }
        }
        return false;
    };
    int first = 0;
    while (first < image.height() && !drawn(first)) {
        ++first;
    }
    int last = image.height() - 1;
    while (last >= first && !drawn(last)) {
        --last;
    }
    return std::max(first, image.height() - 1 - last);
}

// Inside the terminal controls, the blank of the excerpt's view that no row of the screen covers: an excerpt
// taller than the screen's rows, or scrolled past them, leaves it below the last row in view. A view of
// whole rows keeps less than one row over.
inline int tallestBlankInPad(const HerdrOutputView& view)
{
    const auto* pad = view.findChild<TerminalControlsPad*>();
    if (!pad || !pad->isVisibleTo(&view) || !pad->excerpt()->isVisibleTo(&view)) {
        return 0;
    }
    const TerminalRows& excerpt = *pad->excerpt();
    const int row = excerpt.rowHeight();
    const int first = excerpt.verticalScrollBar()->value();
    const int port = excerpt.viewport()->height();
    const int shown = std::min(excerpt.document()->blockCount() - first, port / row);
    return port - shown * row;
}

// The tallest band of the window's column that no section covers, beyond the spacing between sections
// and the column's margins: room that something gave way and nothing took stays blank there. Inside the
// conversation's strip, the blank at its ends counts too, and so does the pad's (`tallestBlankInPad`).
inline int tallestBlankInColumn(const HerdrOutputView& view)
{
    const QWidget* box = view.findChild<ConversationHeader*>()->parentWidget();
    const QLayout& sections = *box->layout();
    QList<QRect> shown;
    for (int i = 0; i < sections.count(); ++i) {
        const QWidget* widget = sections.itemAt(i)->widget();
        if (widget && widget->isVisibleTo(&view) && widget->height() > 0) {
            shown << widget->geometry();
        }
    }
    std::sort(shown.begin(), shown.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    int tallest = 0;
    for (qsizetype i = 1; i < shown.size(); ++i) {
        tallest = std::max(tallest, shown[i].top() - shown[i - 1].bottom() - 1 - sections.spacing());
    }
    if (!shown.isEmpty()) {
        const int bottom = box->height() - sections.contentsMargins().bottom();
        tallest = std::max(tallest, bottom - shown.last().bottom() - 1);
    }
    // In the strip an entry keeps its spacing above it anyway: what stays beyond that is the remainder of
    // a line cut away, or a strip padded below its last line.
    tallest = std::max(tallest, tallestBlankInPad(view));
    return std::max(tallest, tallestBlankInStrip(view.scrollArea()) - ConversationContentTheme::area.spacing);
}

// The boxes of the strip (a message's bubble, a card of the terminal excerpt) whose frame its top edge cuts
// through: each shows whole below what the strip shows, or stands closed where that begins.
inline QStringList boxesCutByTheStrip(const QScrollArea& strip)
{
    const QWidget* content = strip.widget();
    if (!strip.isVisible() || !content) {
        return {};
    }
    int top = content->mapFrom(strip.viewport(), QPoint(0, 0)).y();
    if (!content->mask().isEmpty()) {
        top = std::max(top, content->mask().boundingRect().top());
    }
    QStringList cut;
    for (const QWidget* widget : content->findChildren<QWidget*>()) {
        const auto* box = dynamic_cast<const StripBox*>(widget);
        if (!box || box->frame().isEmpty() || !widget->isVisibleTo(content)) {
            continue;
        }
        const int at = widget->mapTo(content, QPoint(0, 0)).y();
        QRect frame = box->frame().translated(0, at);
        if (const std::optional<int> closed = box->frameClosedAt()) {
            frame.setTop(at + *closed);
        }
        if (frame.top() < top && frame.bottom() >= top) {
            cut << QString::fromLatin1(widget->metaObject()->className());
        }
    }
    return cut;
}

// One line of the window's text: a blank band up to that is a whole-lines remainder, not room left over.
inline int windowLine() { return QFontMetrics(OverlayStyle::body()).lineSpacing(); }
