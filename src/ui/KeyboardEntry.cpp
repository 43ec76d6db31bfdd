/*
 * Looks for a text input by walking Qt's focus chain from a root widget, then focuses it. Both
 * entry calls share that search and differ only when it finds nothing.
 */
#include "ui/KeyboardEntry.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace KeyboardEntry {

namespace {

bool editable(const QWidget& widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget)) {
        return !line->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget)) {
        return !plain->isReadOnly();
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(&widget)) {
        return !rich->isReadOnly();
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&widget)) {
        return !spin->isReadOnly();
    }
    return false;
}

} // namespace

QWidget* firstField(const QWidget& root)
{
    // The focus chain is a ring that can pass through widgets outside `root`, so those are skipped
    // without ending the walk; coming back to `root` ends it.
    for (QWidget* next = root.nextInFocusChain(); next && next != &root; next = next->nextInFocusChain()) {
        if (!root.isAncestorOf(next)) {
            continue;
        }
        // `isVisibleTo` disregards whether `root` itself is shown yet, so a field is found before
        // its window opens.
        if (editable(*next) && next->isEnabled() && next->isVisibleTo(&root)
            && (next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            return next;
        }
    }
    return nullptr;
}

void enter(QWidget& root)
{
    QWidget* field = firstField(root);
    (field ? field : &root)->setFocus(Qt::OtherFocusReason);
}

void enterField(QWidget& root)
{
    if (QWidget* field = firstField(root)) {
        field->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace KeyboardEntry
