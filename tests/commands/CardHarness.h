#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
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
