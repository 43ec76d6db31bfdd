#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTest>
#include <QTextBlock>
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

// What the clipboard holds after the user selects all of a label or text view and presses Ctrl+C.
inline QString copiedText(QWidget& view)
{
    QGuiApplication::clipboard()->clear();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(&view)) {
        edit->selectAll();
    } else if (auto* rich = qobject_cast<QTextEdit*>(&view)) {
        rich->selectAll();
    } else if (auto* label = qobject_cast<QLabel*>(&view)) {
        const QTextDocument* document = shownDocument(view);
        label->setSelection(0, document ? document->characterCount() - 1 : int(label->text().size()));
    }
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

// The direction the view lays its first paragraph out in.
inline Qt::LayoutDirection firstParagraphDirection(QWidget& view)
{
    const QTextDocument* document = shownDocument(view);
    return document ? document->firstBlock().textDirection() : view.layoutDirection();
}
