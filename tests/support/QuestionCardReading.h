#pragma once

#include "cards/CappedScrollArea.h"
#include "cards/QuestionCard.h"
#include "model/ClaudePermissionRequest.h"

#include <QLabel>
#include <QRegion>

#include <algorithm>

// What a user reads of a question card's list, top to bottom: the question over the list's top, where one
// stands there, then the questions and options the list shows whole (in its view, outside its mask).
namespace QuestionCardReading {

struct Read {
    int question = -1;
    bool heading = false;  // the question itself; else one of its options
    QString text;
};

// The text of the question a heading shows.
inline QString questionText(const QWidget& heading)
{
    const auto* label = heading.findChild<QLabel*>(QStringLiteral("question"));
    return label ? label->text().remove(QChar(0x2068)).remove(QChar(0x2069)) : QString();
}

inline QList<Read> readDown(const QuestionCard& card, const ClaudePermissionRequest& request)
{
    const CappedScrollArea& list = card.list();
    const QWidget& view = *list.viewport();
    const QRect shown = view.mask().isEmpty() ? view.rect() : view.mask().boundingRect() & view.rect();
    const auto whole = [&](const QWidget& widget) {
        return widget.isVisible() && shown.contains(QRect(widget.mapTo(&view, QPoint()), widget.size()));
    };
    QList<QPair<int, Read>> seen;
    for (int k = 0; k < request.questions.size(); ++k) {
        const QWidget& heading = card.question(k);
        if (whole(heading)) {
            seen.append({heading.mapTo(&view, QPoint()).y(), {k, true, questionText(heading)}});
        }
        for (int i = 0; i < request.questions[k].options.size(); ++i) {
            const QWidget& option = card.option(k, i);
            if (whole(option)) {
                seen.append({option.mapTo(&view, QPoint()).y(), {k, false, request.questions[k].options[i].label}});
            }
        }
    }
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Read> reads;
    if (card.pinned().isVisible()) {
        for (int k = 0; k < request.questions.size(); ++k) {
            if (card.question(k).parentWidget() == list.pinnedSection()) {
                reads.append({k, true, questionText(card.pinned())});
            }
        }
    }
    for (const auto& each : std::as_const(seen)) {
        reads.append(each.second);
    }
    return reads;
}

// Where an option is read under another question than its own, or under none, a sentence saying so; else
// empty. A question read twice in a row says so too.
inline QString misread(const QList<Read>& reads, const ClaudePermissionRequest& request)
{
    int under = -1;
    for (const Read& read : reads) {
        const QString asked = request.questions.value(read.question).question;
        if (read.heading) {
            if (read.text != asked) {
                return QStringLiteral("the heading of \"%1\" reads \"%2\"").arg(asked, read.text);
            }
            if (under == read.question) {
                return QStringLiteral("\"%1\" is read twice").arg(asked);
            }
            under = read.question;
        } else if (under != read.question) {
            return QStringLiteral("\"%1\" of \"%2\" is read under %3")
                .arg(read.text, asked, under < 0 ? QStringLiteral("no question") : '"' + request.questions[under].question + '"');
        }
    }
    return {};
}

// Each read as "? question" or "option", for a failure's message.
inline QString told(const QList<Read>& reads)
{
    QStringList parts;
    for (const Read& read : reads) {
        parts << (read.heading ? QStringLiteral("? ") + read.text : read.text);
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace QuestionCardReading
