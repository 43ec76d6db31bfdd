#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QWidget;

// What a painted view is to assistive technology when Qt's own interface for its class says too little:
// its role, and actions with names of their own. Call `set` first in the view's constructor: Qt keeps the
// first interface made for a view, and setting an accessible name already makes one. The view keeps its
// accessible name as usual. Main thread only.
namespace AccessibleElement {

struct Action {
    QString name;               // as listed to assistive technology, e.g. "Show agents"
    std::function<void()> run;
};

// Gives `widget` `role` and `actions`; a button role also answers the standard press action with the
// first action.
void set(QWidget& widget, QAccessible::Role role, QList<Action> actions = {});

} // namespace AccessibleElement
