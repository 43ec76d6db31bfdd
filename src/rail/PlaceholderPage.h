#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

// A plain page of the agents panel for the pages still to come (connection setup, notes, machines) and
// the settings card: a heading with a close button on the glass pane, and room for a few actions.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, double width, std::function<void()> close, QWidget* parent = nullptr);

    [[nodiscard]] const QString& title() const { return m_title; }
    // Adds a text button that runs `action`.
    void addAction(const QString& label, std::function<void()> action);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QVBoxLayout* m_actions;
};
