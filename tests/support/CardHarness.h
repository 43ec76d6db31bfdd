#pragma once

#include "support/ManualEventClock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

// A card inside a window whose text field keeps the focus, as the composer's does: keys are typed into
// the field, and the field counts the presses that reached it (a key the card takes never does). The keys
// come stamped as the window system stamps them.
class CardHarness final : public QWidget {
public:
    class Field final : public QLineEdit {
    public:
        using QLineEdit::QLineEdit;
        int reached = 0;

    protected:
        bool event(QEvent* event) override
        {
            reached += event->type() == QEvent::KeyPress;
            return QLineEdit::event(event);
        }
    };

    CardHarness() : m_field(new Field(this)) { m_layout = new QVBoxLayout(this); }

    // Puts `card` above the field and shows the window.
    template <typename Card>
    Card* hold(Card* card)
    {
        m_layout->addWidget(card);
        m_layout->addWidget(m_field);
        resize(510, 560);
        show();
        m_field->setFocus();
        return card;
    }

    // Types `key` into the field; true when the card took it. Unless `stamp` says when it was pressed, the
    // window is drawn first (the card at `kDrawn` on the window system's clock) and the key pressed a
    // second later. Drawing needs the thread pool, so a test that holds it gives the stamp.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, std::optional<quint32> stamp = {})
    {
        if (!stamp) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        }
        const int before = m_field->reached;
        // Each press at a time of its own, as the server's time only goes on.
        const quint32 at = stamp.value_or(++s_stamp);
        ManualEventClock::press(*m_field, key, at, modifiers);
        ManualEventClock::release(*m_field, key, at);
        return m_field->reached == before;
    }

    static constexpr quint32 kDrawn = 100000;

    [[nodiscard]] Field* field() const { return m_field; }

private:
    ManualEventClock m_server{kDrawn};
    static inline quint32 s_stamp = kDrawn + 1000;
    Field* m_field;
    QVBoxLayout* m_layout;
};

// Lets file reads on the thread pool finish and their results arrive.
inline void settleReads()
{
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Holds every thread of the shared pool, so that a card's file read waits until release().
class PoolGate final {
public:
    PoolGate() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        QSemaphore started;
        for (int i = 0; i < m_threads; ++i) {
            QThreadPool::globalInstance()->start([this, &started] {
                started.release();
                m_open.acquire();
            });
        }
        started.acquire(m_threads);
    }
    ~PoolGate() { release(); }
    PoolGate(const PoolGate&) = delete;
    PoolGate& operator=(const PoolGate&) = delete;

    void release()
    {
        if (!m_released) {
            m_released = true;
            m_open.release(m_threads);
        }
    }

private:
    int m_threads;
    QSemaphore m_open;
    bool m_released = false;
};
