#pragma once

#include "conversation/ConversationHeader.h"
#include "conversation/HerdrOutputView.h"
#include "ui/OverlayStyle.h"

#include <QFontMetrics>
#include <QLayout>

#include <algorithm>

// The tallest band of the window's column that no section covers, beyond the spacing between sections
// and the column's margins: room that something gave way and nothing took stays blank there.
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
    return tallest;
}

// One line of the window's text: a blank band up to that is a whole-lines remainder, not room left over.
inline int windowLine() { return QFontMetrics(OverlayStyle::body()).lineSpacing(); }
