#pragma once

#include <QObject>

namespace platform {

// App-wide notifications that one subsystem posts and others observe.
class NotificationCenter final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static NotificationCenter& shared();

    // Posts "skelbrune.shortcutChanged": the double-tap shortcut preference changed.
    void postShortcutChanged() { emit shortcutChanged(); }

signals:
    void shortcutChanged();

private:
    NotificationCenter() = default;
};

} // namespace platform
