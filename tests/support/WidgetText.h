#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <optional>

// What a view shows in words, for tests that check a view by its texts rather than its pixels.
namespace WidgetText {

// The part of `widget`, in its own coordinates, that the masks of the widgets it lies in leave in sight (a
// view ending on whole rows masks the rest away); its whole rect where none masks it. What lies out of a
// masked view's bounds (scrolled away) is not the mask's: it is left as it is.
[[nodiscard]] inline QRect unmasked(const QWidget& widget)
{
    QRect part = widget.rect();
    for (const QWidget* holder = &widget; holder; holder = holder->isWindow() ? nullptr : holder->parentWidget()) {
        const QPoint at = widget.mapTo(holder, QPoint(0, 0));
        if (!holder->mask().isEmpty() && QRect(at, widget.size()).intersects(holder->rect())) {
            part &= holder->mask().boundingRect().translated(-at);
        }
    }
    return part;
}

// The text of a read-only text view that its masks leave in sight: all of it, the lines in sight, or none.
template <typename View>
[[nodiscard]] std::optional<QString> unmaskedText(const View& view)
{
    const QRect part = unmasked(view);
    if (part.isEmpty()) {
        return std::nullopt;
    }
    if (part == view.rect()) {
        return view.toPlainText();
    }
    const QRect inPort(view.viewport()->mapFrom(&view, part.topLeft()), part.size());
    QTextCursor lines = view.cursorForPosition(inPort.topLeft());
    lines.setPosition(view.cursorForPosition(inPort.bottomRight()).position(), QTextCursor::KeepAnchor);
    return lines.selectedText().replace(QChar(0x2029), QLatin1Char('\n'));
}

// The texts of the labels, then of the read-only text views, under `widget` that are shown when it is, each
// in creation order. What a mask hides is not shown: a label masked away is left out, and of a text view
// only the lines in sight are.
[[nodiscard]] inline QStringList shown(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&widget) && !unmasked(*label).isEmpty()) {
            texts.append(label->text().remove(QChar(0x2068)).remove(QChar(0x2069)));
        }
    }
    for (const QPlainTextEdit* view : widget.findChildren<QPlainTextEdit*>()) {
        if (view->isReadOnly() && view->isVisibleTo(&widget)) {
            if (const std::optional<QString> text = unmaskedText(*view)) {
                texts.append(*text);
            }
        }
    }
    for (const QTextEdit* view : widget.findChildren<QTextEdit*>()) {
        if (view->isReadOnly() && view->isVisibleTo(&widget)) {
            if (const std::optional<QString> text = unmaskedText(*view)) {
                texts.append(*text);
            }
        }
    }
    return texts;
}

// The titles of the buttons under `widget` that are shown when it is, and not masked away, in creation order.
[[nodiscard]] inline QStringList buttons(const QWidget& widget)
{
    QStringList titles;
    for (const QAbstractButton* button : widget.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&widget) && !unmasked(*button).isEmpty()) {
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
