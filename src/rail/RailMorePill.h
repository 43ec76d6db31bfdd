#pragma once

#include "app/PanelTab.h"

#include <QWidget>

#include <functional>
#include <optional>

class RailButton;
class SkelbruneModel;

// The rail's "More" pill, for now one rail button that opens the settings card. Its pointer entry and
// exit go to `hover` with the settings tab and with none.
class RailMorePill final : public QWidget {
    Q_OBJECT
public:
    RailMorePill(SkelbruneModel& model, std::function<void(PanelTab tab)> open,
                 std::function<void(std::optional<PanelTab> tab)> hover, QWidget* parent = nullptr);

    [[nodiscard]] RailButton* button() const { return m_button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(std::optional<PanelTab>)> m_hover;
    RailButton* m_button;
};
