#pragma once

#include <QObject>

namespace platform {

// Whether the user's session is locked: while it is, nothing of the app shows, comes out or takes the keyboard.
// Main thread only.
class SessionLock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] bool locked() const { return m_locked; }

signals:
    // Fires as `locked` changes, and only then.
    void lockedChanged(bool locked);

protected:
    void setLocked(bool locked);

private:
    bool m_locked = false;
};

} // namespace platform
