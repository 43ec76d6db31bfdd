#pragma once

#include "ui/CodexDailyButton.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

// What the Codex panel's tests share: the conversation they open, the replies the fake server gives and
// the buttons they press.
namespace CodexTabsKit {

inline const QString thread = "0199a3b4-5c6d-7e8f-9a0b-1c2d3e4f5a6b";
// How a notice of a failed action ends after a request the server answered with an error.
inline const QString refused = " Codex refused the request. Refresh to see the conversation as it is now.";

inline QJsonObject page(const QJsonArray& data, const QJsonValue& next = QJsonValue::Undefined)
{
    QJsonObject result{{"data", data}};
    if (!next.isUndefined()) {
        result.insert("nextCursor", next);
    }
    return result;
}

inline QJsonObject textPart(const QString& text)
{
    return QJsonObject{{"type", "text"}, {"text", text}, {"text_elements", QJsonArray{}}};
}

// The visible buttons titled `title`, in layout order.
inline QList<CodexDailyButton*> buttons(const QWidget& widget, const QString& title)
{
    QList<CodexDailyButton*> found;
    for (CodexDailyButton* button : widget.findChildren<CodexDailyButton*>()) {
        if (button->text() == title && button->isVisibleTo(&widget)) {
            found.append(button);
        }
    }
    return found;
}

inline CodexDailyButton* button(const QWidget& widget, const QString& title, int index = 0)
{
    const QList<CodexDailyButton*> found = buttons(widget, title);
    return index < found.size() ? found.at(index) : nullptr;
}

} // namespace CodexTabsKit
