#pragma once

#include "app/PanelTab.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class SkelbruneModel;
class Updates;

// The rail's content: the rail's agents as text and the agents button. Opening a tab and hovering a
// button go to the shell through `open` and `hover`.
class RailView final : public QWidget {
    Q_OBJECT
public:
    RailView(SkelbruneModel& model, Updates& updates, std::function<void(PanelTab tab)> open,
             std::function<void(std::optional<PanelTab> tab)> hover, QWidget* parent = nullptr);

    [[nodiscard]] QPushButton* agentsButton() const { return m_agentsButton; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    SkelbruneModel& m_model;
    std::function<void(PanelTab)> m_open;
    std::function<void(std::optional<PanelTab>)> m_hover;
    QLabel* m_agents;
    QPushButton* m_agentsButton;
};
