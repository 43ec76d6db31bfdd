#include "rail/SkelbruneView.h"

#include "pages/HerdrSetupView.h"
#include "pages/MachinesPage.h"
#include "pages/NotesPage.h"
#include "pages/RailMorePill.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/NewSessionView.h"
#include "rail/PlaceholderPage.h"
#include "services/SkelbruneModel.h"
#include "settings/SettingsCard.h"
#include "ui/KeyboardEntry.h"
#include "ui/OverlayTextButton.h"
#include "ui/SheetLayer.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

SkelbruneView::SkelbruneView(SkelbruneModel& model, std::function<void()> close, SettingsCardActions settings,
                             QWidget* parent)
    : QWidget(parent), m_model(model), m_close(std::move(close)), m_settingsActions(std::move(settings))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_sheets = new SheetLayer(this);
    // Escape the form leaves alone, or the window system closing the sheet's window, cancels as its button does.
    connect(m_sheets, &SheetLayer::cancelled, this, [this] {
        if (m_sheet && m_sheet->cancelButton()->isEnabled()) {
            m_sheet->cancelButton()->click();
        }
    });
    connect(&m_model, &SkelbruneModel::selectedTabChanged, this, &SkelbruneView::showTab);
    connect(&m_model, &SkelbruneModel::showingNewSessionChanged, this, &SkelbruneView::followSheet);
    showTab();
    followSheet();
}

SkelbruneView::~SkelbruneView()
{
    // The sheet goes first, while its close action still finds this view whole.
    m_sheet = nullptr;
    m_sheets->disconnect(this);
    delete m_sheets;
}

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
    endGuest();  // the page the pill opened takes the keys
    if (m_page) {
        m_page->close();  // a page writes what it still holds (the note) before the next one reads it
        m_page->deleteLater();
    }
    m_page = makePage();
    layout()->addWidget(m_page);
    m_page->show();
    if (m_sheet) {
        m_sheets->raise();  // a tab change leaves the sheet up, over the new page
    } else {
        // Typing at once goes into the page's field (the note); a page without one takes the keyboard
        // itself, so Escape closes it at once and Tab goes on from it, wherever the click that opened it was.
        KeyboardEntry::enter(*m_page);
    }
}

void SkelbruneView::followSheet()
{
    const bool showing = m_model.showingNewSession();
    if (showing && !m_sheet) {
        m_sheet = new NewSessionView(m_model, [this] { m_model.setShowingNewSession(false); });
        m_sheets->present(m_sheet);
    } else if (!showing && m_sheet) {
        m_sheet = nullptr;
        m_sheets->dismiss();  // later: the form's own button may be what dismisses it
    }
}

// ---- The rail's keys ----

void SkelbruneView::setRailKeys(std::function<RailMorePill*()> reveal) { m_railKeys = std::move(reveal); }

RailMorePill* SkelbruneView::keysAtRail() const { return m_guest; }

namespace {

bool takesTab(const QWidget& widget, const QWidget& window)
{
    return (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget.isEnabled() && widget.isVisibleTo(&window);
}

} // namespace

bool SkelbruneView::goesRound(bool next) const
{
    const QWidget* top = window();
    QWidget* from = top->focusWidget();
    if (!from) {
        return false;
    }
    bool round = false;
    for (QWidget* widget = next ? from->nextInFocusChain() : from->previousInFocusChain(); widget && widget != from;
         widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        if (widget == top) {
            round = true;
        } else if (top->isAncestorOf(widget) && takesTab(*widget, *top)) {
            return round;
        }
    }
    return true;
}

QWidget* SkelbruneView::endStop(bool first) const
{
    const QWidget* top = window();
    QWidget* widget = first ? top->nextInFocusChain() : top->previousInFocusChain();
    for (; widget && widget != top; widget = first ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        if (m_page && (widget == m_page || m_page->isAncestorOf(widget)) && takesTab(*widget, *top)) {
            return widget;
        }
    }
    return m_page;
}

bool SkelbruneView::focusNextPrevChild(bool next)
{
    // A sheet up in the panel (New Session, a page's own) keeps the keys among its controls.
    const auto sheetUp = [this] {
        const QList<SheetLayer*> layers = findChildren<SheetLayer*>();
        return std::any_of(layers.begin(), layers.end(), [](const SheetLayer* layer) { return layer->isVisible() && layer->current(); });
    };
    if (!m_guest && m_railKeys && !sheetUp() && goesRound(next)) {
        if (RailMorePill* pill = m_railKeys()) {
            m_guest = pill;
            connect(pill, &RailMorePill::keysGivenBack, this, &SkelbruneView::keysBack, Qt::UniqueConnection);
            setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);  // the panel's keys, passed on
            pill->takeKeys(next);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

bool SkelbruneView::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_guest && hasFocus() && (type == QEvent::KeyPress || type == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::ShortcutOverride) {
            event->accept();  // no shortcut of the window takes a key meant for the rail
            return true;
        }
        if (m_guest->passKey(*key)) {
            if (m_guest && !m_guest->holdsKeys()) {
                m_guest = nullptr;
            }
            return true;
        }
    }
    return QWidget::event(event);
}

void SkelbruneView::keysBack(bool forward)
{
    if (!m_guest) {
        return;
    }
    m_guest = nullptr;
    if (QWidget* stop = endStop(forward)) {
        stop->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
}

void SkelbruneView::endGuest()
{
    if (RailMorePill* pill = m_guest) {
        m_guest = nullptr;
        pill->dropKeys();
    }
}

// A click elsewhere, or another window taking the keyboard, takes the ring from the rail.
void SkelbruneView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    endGuest();
}
