#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

// Watches a view for the pointer entering it and calls `entered`; leaving is not reported.
class HoverTracker final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::function<void()> entered;

    // Starts watching `view`.
    void track(QObject& view) { view.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Enter && entered) {
            entered();
        }
        return QObject::eventFilter(watched, event);
    }
};
