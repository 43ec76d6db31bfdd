#pragma once

#include <QWidget>

#include <functional>

class AgentSelectorPanel;
class QLabel;
class SkelbruneModel;

// The agents panel's content: the page of the selected tab. Tabs 2, 4, 5 and 6 show a plain titled page
// for now; every other tab shows the agent selector, built afresh each time its tab becomes the
// selected one (so its keyboard selection starts empty).
class SkelbruneView final : public QWidget {
    Q_OBJECT
public:
    SkelbruneView(SkelbruneModel& model, std::function<void()> close, QWidget* parent = nullptr);

    // The agent selector, while its tab is shown; null otherwise.
    [[nodiscard]] AgentSelectorPanel* selector() const { return m_selector; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showTab();
    [[nodiscard]] bool showsSelector() const;
    [[nodiscard]] QString pageTitle() const;

    SkelbruneModel& m_model;
    std::function<void()> m_close;
    QWidget* m_plain;
    QLabel* m_title;
    AgentSelectorPanel* m_selector = nullptr;
};
