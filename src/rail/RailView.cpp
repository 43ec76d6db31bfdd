#include "rail/RailView.h"

#include "app/SkelbruneModel.h"
#include "rail/PlainViews.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int textSize = 10;
constexpr double radius = 12;
constexpr int padding = 4;
} // namespace

RailView::RailView(SkelbruneModel& model, Updates& updates, std::function<void(PanelTab)> open,
                   std::function<void(std::optional<PanelTab>)> hover, QWidget* parent)
    : QWidget(parent), m_model(model), m_open(std::move(open)), m_hover(std::move(hover)),
      m_agents(new QLabel(this)), m_agentsButton(new QPushButton(QStringLiteral("Agents"), this))
{
    (void)updates;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    PlainViews::styleLabel(*m_agents, textSize);
    QFont buttonFont(QStringLiteral("Inter"));
    buttonFont.setPixelSize(textSize);
    m_agentsButton->setFont(buttonFont);
    m_agentsButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_agents->setWordWrap(true);
    m_agents->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    layout->addWidget(m_agentsButton);
    layout->addWidget(m_agents, 1);
    m_agentsButton->installEventFilter(this);
    connect(m_agentsButton, &QPushButton::clicked, this, [this] {
        if (!(m_model.isPanelVisible() && m_model.selectedTab() == PanelTab::agents)) {
            m_open(PanelTab::agents);
        }
    });
    connect(&m_model, &SkelbruneModel::agentsChanged, this, &RailView::refresh);
    refresh();
}

void RailView::refresh()
{
    const int count = m_model.railAgentCount();
    m_agents->setText(count == 0 ? QStringLiteral("No agents") : QString::number(m_model.agents().size()));
    m_agents->setToolTip(m_model.agents().isEmpty() ? QStringLiteral("No agents running") : QString());
}

bool RailView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_agentsButton && event->type() == QEvent::Enter) {
        m_model.setShowingUsage(false);
        m_hover(PanelTab::agents);
    } else if (watched == m_agentsButton && event->type() == QEvent::Leave) {
        m_hover(std::nullopt);
    }
    return QWidget::eventFilter(watched, event);
}

void RailView::paintEvent(QPaintEvent*) { PlainViews::paintSurface(*this, radius); }
