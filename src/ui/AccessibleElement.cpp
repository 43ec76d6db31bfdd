/*
 * Gives plain widgets an accessible role and named actions without a subclass for each. set()
 * stores the role as a property and the actions in a child object; when Qt asks for a widget's
 * interface, factory() finds the property and builds an Interface, which looks the actions up
 * again at each request.
 */
#include "ui/AccessibleElement.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace AccessibleElement {

namespace {

const char* const roleKey = "skelbrune.accessibleRole";

// Held by the view, so its actions live and die with it.
class Actions final : public QObject {
public:
    Actions(QWidget& owner, QList<Action> actions) : QObject(&owner), list(std::move(actions))
    {
        setObjectName(QStringLiteral("skelbrune.accessibleActions"));
    }
    QList<Action> list;
};

class Interface final : public QAccessibleWidget {
public:
    Interface(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QStringList actionNames() const override
    {
        QStringList names;
        if (role() == QAccessible::Button && !actions().isEmpty()) {
            names << pressAction();
        }
        for (const Action& action : actions()) {
            names << action.name;
        }
        return names;
    }

    void doAction(const QString& name) override
    {
        // A copy, so the action still exists while it runs even if it destroys the widget.
        const QList<Action> list = actions();
        for (const Action& action : list) {
            // The press action of a button matches the first entry: with Open and Close, a press
            // runs Open.
            if (action.name == name || (name == pressAction() && role() == QAccessible::Button)) {
                if (action.run) {
                    action.run();
                }
                return;
            }
        }
        QAccessibleWidget::doAction(name);
    }

private:
    QList<Action> actions() const
    {
        // Direct children only, or a nested widget's actions could be taken for this one's.
        const auto* held = widget()->findChild<Actions*>(QStringLiteral("skelbrune.accessibleActions"),
                                                         Qt::FindDirectChildrenOnly);
        return held ? held->list : QList<Action>();
    }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    const QVariant role = widget->property(roleKey);
    // Null leaves the widget to Qt's other factories.
    return role.isValid() ? new Interface(widget, QAccessible::Role(role.toInt())) : nullptr;
}

} // namespace

void set(QWidget& widget, QAccessible::Role role, QList<Action> actions)
{
    // The factory is installed once, on the first call. Qt caches interfaces, so the role must be
    // set before it first asks for the widget's.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed)
    widget.setProperty(roleKey, int(role));
    if (!actions.isEmpty()) {
        new Actions(widget, std::move(actions));
    }
}

} // namespace AccessibleElement
