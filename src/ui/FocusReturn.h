#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Gives the keyboard back to where it was before it went into `holder` (the slot of a card that goes once
// answered) when it is taken away there: the widget that held it hidden, disabled or deleted. A move the
// user makes (Tab, a click elsewhere) stands.
class FocusReturn final : public QObject {
    Q_OBJECT
public:
    explicit FocusReturn(QWidget& holder);

private:
    void follow(QWidget* old, QWidget* now);

    QWidget& m_holder;
    QPointer<QWidget> m_returnTo;
};
