#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QKeyEvent;

// Watches the key presses of the app's own windows while active and hands the few keys the cards use
// to `handle`; a key `handle` takes is consumed and reaches no view. Any other key, and Tab, Return and
// Enter with Shift, go on untouched. Main thread only.
class KeyDownMonitor final : public QObject {
    Q_OBJECT
public:
    enum class Key { up, down, tab, escape, enter };
    using Handler = std::function<bool(Key)>;

    explicit KeyDownMonitor(Handler handle, QObject* parent = nullptr);
    ~KeyDownMonitor() override;

    // Installs or removes the monitor.
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_active; }

    // The card key for a key press; nothing for keys that go on untouched.
    [[nodiscard]] static std::optional<Key> key(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handle;
    bool m_active = false;
    // A key press travels up from the focus widget to its window; it is offered to `handle` once.
    const QEvent* m_offered = nullptr;
    QPointer<QObject> m_offeredTo;
};
