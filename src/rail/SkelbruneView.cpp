#include "rail/SkelbruneView.h"

#include "app/SkelbruneModel.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/PlainViews.h"
#include "settings/SettingsCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int titleSize = 15;
constexpr double radius = 14;
constexpr int padding = 14;
} // namespace

SkelbruneView::SkelbruneView(SkelbruneModel& model, std::function<void()> close, SettingsCardActions settings,
                             QWidget* parent)
    : QWidget(parent), m_model(model), m_close(std::move(close)), m_plain(new QWidget(this)), m_title(new QLabel(m_plain)),
      m_settingsActions(std::move(settings))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_plain);
    auto* layout = new QVBoxLayout(m_plain);
    layout->setContentsMargins(padding, padding, padding, padding);
    auto* header = new QHBoxLayout;
    PlainViews::styleLabel(*m_title, titleSize);
    header->addWidget(m_title, 1);
    auto* closeButton = new QPushButton(QStringLiteral("Close"), m_plain);
    connect(closeButton, &QPushButton::clicked, this, [this] { m_close(); });
    header->addWidget(closeButton);
    layout->addLayout(header);
    layout->addStretch(1);
    connect(&m_model, &SkelbruneModel::selectedTabChanged, this, &SkelbruneView::showTab);
    showTab();
}

bool SkelbruneView::showsSelector() const
{
    return shownPage(m_model.selectedTab()) == PanelTab::agents;
}

QString SkelbruneView::pageTitle() const
{
    switch (shownPage(m_model.selectedTab())) {
    case PanelTab::connections:
        return QStringLiteral("Connections");
    case PanelTab::settings:
        return QStringLiteral("Settings");
    case PanelTab::notes:
        return QStringLiteral("Notes");
    case PanelTab::machines:
        return QStringLiteral("Machines");
    case PanelTab::agents:
        break;
    }
    return m_model.showingUsage() ? QStringLiteral("Usage") : QStringLiteral("Agents");
}

void SkelbruneView::showTab()
{
    const bool selector = showsSelector();
    if (selector && !m_selector) {
        m_selector = new AgentSelectorPanel(m_model, [this] { m_close(); }, m_model.selectorWidth(), this);
        connect(&m_model, &SkelbruneModel::selectorWidthChanged, m_selector,
                [this] { m_selector->setWidth(m_model.selectorWidth()); });
        layout()->addWidget(m_selector);
        m_selector->show();
    } else if (!selector && m_selector) {
        // Later: the tab may have been changed from inside the selector (the usage page's Connections).
        m_selector->hide();
        m_selector->deleteLater();
        m_selector = nullptr;
    }
    const bool settings = shownPage(m_model.selectedTab()) == PanelTab::settings;
    if (settings && !m_settings) {
        m_settings = new SettingsCard(m_model, m_model.selectorWidth(), [this] { m_close(); }, m_settingsActions, this);
        connect(&m_model, &SkelbruneModel::selectorWidthChanged, m_settings,
                [this] { m_settings->setWidth(m_model.selectorWidth()); });
        layout()->addWidget(m_settings);
        m_settings->show();
    } else if (!settings && m_settings) {
        m_settings->hide();
        m_settings->deleteLater();
        m_settings = nullptr;
    }
    m_plain->setVisible(!selector && !settings);
    m_title->setText(pageTitle());
    update();
}

void SkelbruneView::paintEvent(QPaintEvent*)
{
    if (!m_selector && !m_settings) {
        PlainViews::paintSurface(*this, radius);
    }
}
