#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>

// What a window that should have settled still asks for: layout requests, resizes and paints of it or of
// any widget in it, while the event loop turns a few more times with nothing new to show.
namespace Settled {

class Watch final : public QObject {
public:
    explicit Watch(const QWidget& window) : m_window(window) { QCoreApplication::instance()->installEventFilter(this); }
    ~Watch() override { QCoreApplication::instance()->removeEventFilter(this); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    [[nodiscard]] const QStringList& seen() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (widget && (widget == &m_window || m_window.isAncestorOf(widget))) {
            switch (event->type()) {
            case QEvent::LayoutRequest:
            case QEvent::Resize:
            case QEvent::Paint:
            case QEvent::UpdateRequest:
                m_seen << QStringLiteral("%1 '%2': %3")
                              .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                              .arg(int(event->type()));
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QWidget& m_window;
    QStringList m_seen;
};

// Lets what is queued run, then watches `turns` more turns of the event loop: empty once it has settled.
inline QStringList restless(const QWidget& window, int turns = 3)
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    const Watch watch(window);
    for (int turn = 0; turn < turns; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return watch.seen();
}

} // namespace Settled
