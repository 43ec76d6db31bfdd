#include "rail/SkelbruneView.h"

#include "pages/HerdrSetupView.h"
#include "pages/MachinesPage.h"
#include "pages/NotesPage.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/NewSessionView.h"
#include "rail/PlaceholderPage.h"
#include "services/SkelbruneModel.h"
#include "settings/SettingsCard.h"

#include <QVBoxLayout>

SkelbruneView::SkelbruneView(SkelbruneModel& model, std::function<void()> close, SettingsCardActions settings,
                             QWidget* parent)
    : QWidget(parent), m_model(model), m_close(std::move(close)), m_settingsActions(std::move(settings))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_model, &SkelbruneModel::selectedTabChanged, this, &SkelbruneView::showTab);
    connect(&m_model, &SkelbruneModel::showingNewSessionChanged, this, &SkelbruneView::followSheet);
    showTab();
    followSheet();
}

SkelbruneView::~SkelbruneView() { delete m_sheet; }

AgentSelectorPanel* SkelbruneView::selector() const { return qobject_cast<AgentSelectorPanel*>(m_page); }

QWidget* SkelbruneView::makePage()
{
    auto close = [this] { m_close(); };
    const double width = m_model.selectorWidth();
    switch (shownPage(m_model.selectedTab())) {
    case PanelTab::settings:
        return new SettingsCard(m_model, width, close, m_settingsActions, this);
    case PanelTab::notes:
        return new NotesPage(m_model, width, close, this);
    case PanelTab::machines:
        return new MachinesPage(m_model, width, close, QString::fromUtf8(BuildConfig::feedbackURL), this);
    case PanelTab::connections:
        return makeSetupPage(close);
    case PanelTab::agents:
        break;
    }
    auto* selector = new AgentSelectorPanel(m_model, close, width, this);
    connect(&m_model, &SkelbruneModel::selectorWidthChanged, selector,
            [this, selector] { selector->setWidth(m_model.selectorWidth()); });
    return selector;
}

// The connections page follows the model's width, sign-in states and message as they change.
QWidget* SkelbruneView::makeSetupPage(std::function<void()> close)
{
    SkelbruneModel* model = &m_model;
    auto* setup = new HerdrSetupView(m_model.herdr(), m_model.selectorWidth(), std::move(close), m_model.connections(),
                                     m_model.statusMessage(), [model](AgentProvider provider) { model->connect(provider); },
                                     {}, this);
    connect(model, &SkelbruneModel::selectorWidthChanged, setup, [model, setup] { setup->setWidth(model->selectorWidth()); });
    connect(model, &SkelbruneModel::connectionsChanged, setup, [model, setup] { setup->setConnections(model->connections()); });
    connect(model, &SkelbruneModel::statusMessageChanged, setup,
            [model, setup] { setup->setStatusMessage(model->statusMessage()); });
    return setup;
}

// A page is made anew on every tab change, so its transient state starts afresh. The old one goes
// later: the change may come from inside it.
void SkelbruneView::showTab()
{
    if (m_page) {
        m_page->close();  // a page writes what it still holds (the note) before the next one reads it
        m_page->deleteLater();
    }
    m_page = makePage();
    layout()->addWidget(m_page);
    m_page->show();
}

void SkelbruneView::followSheet()
{
    const bool showing = m_model.showingNewSession();
    if (showing && !m_sheet) {
        m_sheet = new NewSessionView(m_model, [this] { m_model.setShowingNewSession(false); }, this);
        m_sheet->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        m_sheet->setAttribute(Qt::WA_TranslucentBackground);
        const QPoint top = mapToGlobal(QPoint(width() / 2, 0));
        m_sheet->move(top.x() - m_sheet->width() / 2, top.y());
        m_sheet->show();
    } else if (!showing && m_sheet) {
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
}
