#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// The document a selectable label or a text view lays its text out in.
inline QTextDocument* shownDocument(QWidget& view)
{
    if (auto* edit = qobject_cast<QPlainTextEdit*>(&view)) {
        return edit->document();
    }
    if (auto* edit = qobject_cast<QTextEdit*>(&view)) {
        return edit->document();
    }
    return view.findChild<QTextDocument*>();
}

// Selects all of `view` (`all`), or nothing.
inline void selectIn(QWidget& view, bool all)
{
    const auto select = [all](auto& edit) {
        QTextCursor cursor = edit.textCursor();
        if (all) {
            cursor.select(QTextCursor::Document);
        } else {
            cursor.clearSelection();
        }
        edit.setTextCursor(cursor);
    };
    if (auto* edit = qobject_cast<QPlainTextEdit*>(&view)) {
        select(*edit);
    } else if (auto* rich = qobject_cast<QTextEdit*>(&view)) {
        select(*rich);
    } else if (auto* label = qobject_cast<QLabel*>(&view)) {
        const QTextDocument* document = shownDocument(view);
        label->setSelection(0, all ? (document ? document->characterCount() - 1 : int(label->text().size())) : 0);
    }
}

// What the clipboard holds after the user selects all of a label or text view and presses Ctrl+C. The
// selection goes again, so a picture taken later shows the view as it was.
inline QString copiedText(QWidget& view)
{
    QGuiApplication::clipboard()->clear();
    selectIn(view, true);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    selectIn(view, false);
    return QGuiApplication::clipboard()->text();
}

// The direction the view lays its first paragraph out in.
inline Qt::LayoutDirection firstParagraphDirection(QWidget& view)
{
    const QTextDocument* document = shownDocument(view);
    return document ? document->firstBlock().textDirection() : view.layoutDirection();
}
