/*
 * Fills a placeholder page with actions that set the model's flags and call back to the owner. The
 * model is captured by reference, so it must outlive the card.
 */
#include "rail/SettingsCard.h"

#include "app/SkelbruneModel.h"

SettingsCard::SettingsCard(SkelbruneModel& model, double width, std::function<void()> close,
                           std::function<void(PanelTab)> openPage, std::function<void(double)> hideFor, QWidget* parent)
    : PlaceholderPage(QStringLiteral("Settings"), width, std::move(close), parent)
{
    addAction(QStringLiteral("Usage"), [&model, openPage] {
        model.setShowingUsage(true);
        openPage(PanelTab::agents);
    });
    // Usage is cleared first, so the form opens over the agent list.
    addAction(QStringLiteral("New session"), [&model, openPage] {
        model.setShowingUsage(false);
        openPage(PanelTab::agents);
        model.setShowingNewSession(true);
    });
    addAction(QStringLiteral("Hide for 2 hours"), [hideFor = std::move(hideFor)] { hideFor(hideSeconds); });
}
