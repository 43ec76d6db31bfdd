#include "rail/RailView.h"

#include "app/SkelbruneModel.h"
#include "rail/RailEntrance.h"
#include "rail/RailLightsButton.h"
#include "pages/RailMorePill.h"
#include "rail/RailSurface.h"
#include "rail/RailUpdateButton.h"
#include "settings/Updates.h"

#include <QEvent>
#include <QTextDocument>
#include <QVBoxLayout>

RailView::RailView(SkelbruneModel& model, Updates& updates, std::function<void(PanelTab)> open,
                   std::function<void(std::optional<PanelTab>)> hover, QWidget* parent)
    : QWidget(parent), m_model(model), m_updates(updates), m_open(std::move(open)), m_hover(std::move(hover)),
      m_lights(new RailLightsButton), m_more(new RailMorePill(model, m_open, m_hover))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* lights = new RailSurface(QStringLiteral("lights"), m_lights, this);
    auto* more = new RailSurface(QStringLiteral("more"), m_more, this);
    layout->addWidget(lights, 0, Qt::AlignHCenter);
    layout->addWidget(more, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_entrances = {new RailEntrance(*lights, 0, model.railExpanded()), new RailEntrance(*more, 1, model.railExpanded())};

    m_lights->installEventFilter(this);
    connect(m_lights, &QAbstractButton::clicked, this, [this] {
        m_model.setShowingUsage(false);
        showAgents();
    });
    connect(&m_model, &SkelbruneModel::agentsChanged, this, &RailView::refresh);
    connect(&m_model, &SkelbruneModel::railExpandedChanged, this, &RailView::refresh);
    connect(&m_model, &SkelbruneModel::railExpandedChanged, this, &RailView::followExpansion);
    connect(&m_model, &SkelbruneModel::isPanelVisibleChanged, this, &RailView::refresh);
    connect(&m_model, &SkelbruneModel::selectedTabChanged, this, &RailView::refresh);
    connect(&m_model, &SkelbruneModel::showingUsageChanged, this, &RailView::refresh);
    connect(&m_updates, &Updates::pendingChanged, this, &RailView::followUpdate);
    refresh();
    followUpdate();
}

QList<RailSurface*> RailView::surfaces() const
{
    QList<RailSurface*> list;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* surface = qobject_cast<RailSurface*>(layout->itemAt(i)->widget())) {
            list.append(surface);
        }
    }
    return list;
}

void RailView::refresh()
{
    m_lights->set(m_model.railAgents(), m_model.notchLightCount(), m_model.railExpanded());
    const QString summary = m_model.notchSummary();
    m_lights->setToolTip(Qt::convertFromPlainText(QStringLiteral("Agents · ") + summary, Qt::WhiteSpaceNoWrap));
    m_lights->setAccessibleName(QStringLiteral("Agents. ") + summary);
    m_lights->setSelected(m_model.isPanelVisible() && m_model.selectedTab() == PanelTab::agents && !m_model.showingUsage());
    if (QWidget* surface = m_lights->parentWidget()) {
        surface->adjustSize();
    }
}

void RailView::followUpdate()
{
    const std::optional<QString>& pending = m_updates.pending();
    if (m_update && (!pending || m_update->version() != *pending)) {
        m_entrances.removeAll(static_cast<RailEntrance*>(m_updateSurface->graphicsEffect()));
        delete m_updateSurface;
        m_updateSurface = nullptr;
        m_update = nullptr;
    }
    if (pending && !m_update) {
        m_update = new RailUpdateButton(*pending, m_updates);
        m_updateSurface = new RailSurface(QStringLiteral("update"), m_update, this);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_updateSurface, 0, Qt::AlignHCenter);
        m_entrances.append(new RailEntrance(*m_updateSurface, 0, m_model.railExpanded()));
        m_updateSurface->show();
    }
}

void RailView::followExpansion()
{
    for (RailEntrance* entrance : std::as_const(m_entrances)) {
        entrance->setExpanded(m_model.railExpanded());
    }
}

// `open` toggles: a click while the agent list is already shown must not close it.
void RailView::showAgents()
{
    if (m_model.isPanelVisible() && m_model.selectedTab() == PanelTab::agents) {
        return;
    }
    m_open(PanelTab::agents);
}

bool RailView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_lights && event->type() == QEvent::Enter) {
        m_model.setShowingUsage(false);
        m_hover(PanelTab::agents);
    } else if (watched == m_lights && event->type() == QEvent::Leave) {
        m_hover(std::nullopt);
    }
    return QWidget::eventFilter(watched, event);
}
