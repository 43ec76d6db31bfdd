#include "rail/SkelbruneView.h"

#include "app/SkelbruneModel.h"
#include "rail/PlainViews.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int titleSize = 15;
constexpr int rowSize = 13;
constexpr double radius = 14;
constexpr int padding = 14;
const char* agentProperty = "agentIndex";
} // namespace

SkelbruneView::SkelbruneView(SkelbruneModel& model, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_model(model), m_close(std::move(close)), m_title(new QLabel(this)), m_list(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    auto* header = new QHBoxLayout;
    PlainViews::styleLabel(*m_title, titleSize);
    header->addWidget(m_title, 1);
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    connect(closeButton, &QPushButton::clicked, this, [this] { m_close(); });
    header->addWidget(closeButton);
    layout->addLayout(header);
    layout->addLayout(m_list);
    layout->addStretch(1);
    connect(&m_model, &SkelbruneModel::agentsChanged, this, &SkelbruneView::rebuild);
    connect(&m_model, &SkelbruneModel::selectedTabChanged, this, &SkelbruneView::rebuild);
    connect(&m_model, &SkelbruneModel::showingUsageChanged, this, &SkelbruneView::rebuild);
    rebuild();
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

void SkelbruneView::rebuild()
{
    m_title->setText(pageTitle());
    for (QLabel* row : std::as_const(m_rows)) {
        row->deleteLater();
    }
    m_rows.clear();
    const QList<HerdrAgent>& agents = m_model.agents();
    const QStringList lines = agents.isEmpty() ? QStringList{QStringLiteral("No agents running")} : QStringList();
    for (const QString& line : lines) {
        auto* empty = new QLabel(line, this);
        PlainViews::styleLabel(*empty, rowSize);
        m_list->addWidget(empty);
        m_rows << empty;
    }
    for (qsizetype i = 0; i < agents.size(); ++i) {
        auto* row = new QLabel(PlainViews::agentLine(agents[i]), this);
        PlainViews::styleLabel(*row, rowSize);
        row->setProperty(agentProperty, static_cast<int>(i));
        row->setCursor(Qt::PointingHandCursor);
        row->installEventFilter(this);
        m_list->addWidget(row);
        m_rows << row;
    }
}

bool SkelbruneView::eventFilter(QObject* watched, QEvent* event)
{
    const QVariant index = watched->property(agentProperty);
    if (!index.isValid() || index.toInt() >= m_model.agents().size()) {
        return QWidget::eventFilter(watched, event);
    }
    const HerdrAgent agent = m_model.agents().at(index.toInt());
    switch (event->type()) {
    case QEvent::Enter:
        if (m_model.onHoverLiveAgent) {
            m_model.onHoverLiveAgent(agent, true);
        }
        break;
    case QEvent::Leave:
        if (m_model.onHoverLiveAgent) {
            m_model.onHoverLiveAgent(agent, false);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_model.onOpenLiveAgent) {
            m_model.onOpenLiveAgent(agent);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SkelbruneView::paintEvent(QPaintEvent*) { PlainViews::paintSurface(*this, radius); }
