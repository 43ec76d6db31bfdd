#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>

// A card inside a window whose text field keeps the focus, as the composer's does: keys are typed into
// the field, and the field counts the presses that reached it (a key the card takes never does).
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

    // Types `key` into the field; true when the card took it.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const int before = m_field->reached;
        QTest::keyClick(m_field, key, modifiers);
        return m_field->reached == before;
    }

    [[nodiscard]] Field* field() const { return m_field; }

private:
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
