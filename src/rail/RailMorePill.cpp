/*
 * Wraps a single RailButton and ties it to the panel. Clicks go to `open`, the pointer's crossings
 * reach `hover` through an event filter on the button, and two model signals keep its active state
 * matched to whether the settings card is showing.
 */
#include "rail/RailMorePill.h"

#include "app/SkelbruneModel.h"
#include "rail/RailButton.h"

#include <QEvent>
#include <QVBoxLayout>

RailMorePill::RailMorePill(SkelbruneModel& model, std::function<void(PanelTab)> open,
                           std::function<void(std::optional<PanelTab>)> hover, QWidget* parent)
    : QWidget(parent), m_hover(std::move(hover)),
      m_button(new RailButton(QStringLiteral("ellipsis"), QStringLiteral("More"), false,
                              [open = std::move(open)] { open(PanelTab::settings); }, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    m_button->installEventFilter(this);
    auto follow = [this, &model] {
        m_button->setActive(model.isPanelVisible() && model.selectedTab() == PanelTab::settings);
    };
    connect(&model, &SkelbruneModel::isPanelVisibleChanged, this, follow);
    connect(&model, &SkelbruneModel::selectedTabChanged, this, follow);
    // The signals only report later changes, so the state at construction is read here.
    follow();
}

bool RailMorePill::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_button && event->type() == QEvent::Enter) {
        m_hover(PanelTab::settings);
    } else if (watched == m_button && event->type() == QEvent::Leave) {
        m_hover(std::nullopt);
    }
    // The event is passed on rather than swallowed, so the button still gets its own enter and
    // leave.
    return QWidget::eventFilter(watched, event);
}
