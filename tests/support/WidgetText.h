#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QStringList>
#include <QWidget>

#include <algorithm>

// What a view shows in words, for tests that check a view by its texts rather than its pixels.
namespace WidgetText {

// The texts of the labels, then of the read-only text views, under `widget` that are shown when it is, each
// in creation order.
[[nodiscard]] inline QStringList shown(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&widget)) {
            texts.append(label->text().remove(QChar(0x2068)).remove(QChar(0x2069)));
        }
    }
    for (const QPlainTextEdit* view : widget.findChildren<QPlainTextEdit*>()) {
        if (view->isReadOnly() && view->isVisibleTo(&widget)) {
            texts.append(view->toPlainText());
        }
    }
    for (const QTextEdit* view : widget.findChildren<QTextEdit*>()) {
        if (view->isReadOnly() && view->isVisibleTo(&widget)) {
            texts.append(view->toPlainText());
        }
    }
    return texts;
}

// The titles of the buttons under `widget` that are shown when it is, in creation order.
[[nodiscard]] inline QStringList buttons(const QWidget& widget)
{
    QStringList titles;
    for (const QAbstractButton* button : widget.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&widget)) {
            titles.append(button->text());
        }
    }
    return titles;
}

// Whether any shown label or button of `widget` contains `text`.
[[nodiscard]] inline bool shows(const QWidget& widget, const QString& text)
{
    const QStringList all = shown(widget) + buttons(widget);
    return std::any_of(all.begin(), all.end(), [&](const QString& each) { return each.contains(text); });
}

} // namespace WidgetText
