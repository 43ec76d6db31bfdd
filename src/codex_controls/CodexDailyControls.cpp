/*
 * Builds the conversation controls panel once, then keeps it in step with a CodexControlsState.
 * The constructor makes the widgets, connects the state's signals and refreshes once; after that
 * each `changed` signal runs refreshView(), which updates the header, notice and busy look and has
 * showContent() sync or replace the current tab's view. Input runs the other way: the tab buttons
 * and the archive confirmation only call into the state, and the widgets follow at the next
 * refresh.
 */
#include "codex_controls/CodexDailyControls.h"

#include "codex_controls/CodexArchiveConfirmation.h"
#include "codex_controls/CodexControlsKit.h"
#include "codex_controls/CodexControlsTheme.h"
#include "ui/KeyboardEntry.h"
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexDailyGroup.h"
#include "codex_controls/CodexFilesView.h"
#include "codex_controls/CodexHistoryView.h"
#include "codex_controls/CodexModelView.h"
#include "codex_controls/CodexQueueView.h"
#include "codex_controls/CodexSessionsView.h"
#include "codex_controls/CodexTasksView.h"
#include "codex_state/CodexSessionsState.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelScrollArea.h"
#include "ui/SheetWindow.h"
#include "ui/SpinnerView.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>

namespace {


} // namespace

CodexDailyControls::CodexDailyControls(HerdrClient& client, QString thread, QString project,
                                       std::function<void()> close, QString tab, QWidget* parent)
    : CodexDailyControls(client, std::move(thread), std::move(project), std::move(close), std::move(tab),
                         CodexControlsState::Services(), parent)
{
}

// The state gets no parent, so it is not destroyed along with the panel's children; the destructor
// releases it instead.
CodexDailyControls::CodexDailyControls(HerdrClient& client, QString thread, QString project,
                                       std::function<void()> close, QString tab, CodexControlsState::Services services,
                                       QWidget* parent)
    : QWidget(parent),
      m_state(new CodexControlsState(client, std::move(thread), project, std::move(tab), std::move(services))),
      m_close(std::move(close))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The surface keeps this margin on every side of the pane, so it is added twice in each
    // direction: a margin of 10 would make 620 by 590 into 640 by 610.
    const int margin = int(AgentOverlaySurface::margin());
    // Shorter where its window is (a short screen): the tab's list gives way, the header stays.
    SheetWindow::sizeSheet(*this, QSize(int(Theme::codexControls.width) + 2 * margin, int(Theme::codexControls.height) + 2 * margin));
    // Must precede the connections and the first refresh, which use the widgets made here.
    // `project` was copied into the state, not moved like its neighbours, because it is still read
    // here.
    build(project);
    connect(m_state, &CodexControlsState::changed, this, &CodexDailyControls::refreshView);
    connect(m_state, &CodexControlsState::closeRequested, this, [this] {
        if (m_close) {
            m_close();
        }
    });
    refreshView();
}

CodexDailyControls::~CodexDailyControls()
{
    // Released rather than deleted, so an action still running can finish in the state after the
    // panel is gone.
    m_state->release();
}

QSize CodexDailyControls::paneSize() const
{
    return m_surface->pane().size().toSize();
}

void CodexDailyControls::build(const QString& project)
{
    const auto& look = Theme::codexControls;
    m_surface = new AgentOverlaySurface(this);
    m_surface->setGeometry(rect());
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    const int inset = int(look.inset);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(int(look.spacing));

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(CodexControlsKit::label(QStringLiteral("Conversation controls"), OverlayStyle::title(), look.text));
    titleRow->addStretch(1);
    m_done = new CodexDailyButton(QStringLiteral("Done"), [this] {
        if (m_close) {
            m_close();
        }
    });
    titleRow->addWidget(m_done);
    column->addLayout(titleRow);

    auto* projectLine = CodexControlsKit::label(TextLabel::outsideLine(project), OverlayStyle::caption(), look.secondary);
    // Without this a long project line would demand its full text width and push the column wider
    // than the pane.
    projectLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(projectLine);

    auto* tabBar = new QHBoxLayout;
    tabBar->setSpacing(int(look.tabSpacing));
    for (const QString& name : m_state->offeredTabs()) {
        // `name` is captured by value because the click comes long after the loop. The button's
        // text is the tab's name, which refreshView() compares to find the current one.
        auto* button = new CodexDailyButton(name, [this, name] { m_state->setTab(name); });
        m_tabs.append(button);
        tabBar->addWidget(button);
    }
    tabBar->addStretch(1);
    column->addLayout(tabBar);

    m_notice = CodexControlsKit::label(QString(), OverlayStyle::body(), look.text);
    m_notice->setWordWrap(true);
    TextLabel::makeSelectable(*m_notice);
    column->addWidget(m_notice);

    m_busy = new SpinnerView(look.spinnerSide, look.secondary.color());
    m_busy->setFixedSize(int(look.spinnerSide), int(look.spinnerSide));
    column->addWidget(m_busy);

    m_scroll = new PanelScrollArea;
    // The only stretching row, so it takes the height the others leave and gives way first when
    // the pane is short.
    column->addWidget(m_scroll, 1);
    m_surface->setContent(pane);

    // A child of the panel, not of the pane's column, so it can lie over the whole pane; its
    // geometry is therefore set by hand here and in resizeEvent(). Neither callback hides it:
    // refreshView() does so once archiveID() is empty.
    m_confirmation = new CodexArchiveConfirmation([this] { m_state->sessionsTab().confirmArchive(); },
                                                  [this] { m_state->sessionsTab().setArchiveID(std::nullopt); }, this);
    m_confirmation->setGeometry(m_surface->pane().toRect());
    m_confirmation->hide();
}

void CodexDailyControls::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the state is told only of the first.
    if (!m_shown) {
        m_shown = true;
        m_state->shown();
    }
}

void CodexDailyControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_surface->setGeometry(rect());
    // Read after the surface has its new geometry, since the pane's rectangle is taken from it.
    m_confirmation->setGeometry(m_surface->pane().toRect());
}

void CodexDailyControls::refreshView()
{
    const auto& look = Theme::codexControls;
    const bool busy = m_state->busy();
    m_done->setEnabled(!busy);
    for (CodexDailyButton* tab : std::as_const(m_tabs)) {
        tab->setEnabled(!busy);
        tab->setLabelColor(tab->text() == m_state->tab() ? look.currentTab : look.text);
    }
    const auto& notice = m_state->notice();
    TextLabel::setSentence(*m_notice, notice.value_or(QString()));
    // The column's width is fixed, so the wrapped notice's height is settled here rather than guessed.
    if (notice) {
        // The column is 620 wide less an inset of 20 on each side, so the height is worked out for
        // 580.
        m_notice->setFixedHeight(m_notice->heightForWidth(int(look.width - 2 * look.inset)));
    }
    m_notice->setVisible(notice.has_value());
    m_busy->setVisible(busy);
    // Disables the tab's whole content at once; the notice lies outside the scroll area and stays
    // selectable during a load.
    m_scroll->setEnabled(!busy);
    // Runs before the focus step below, so that the fields searched there belong to the current
    // tab's view.
    showContent();
    // The fields are disabled while a load runs: once it ends, the keyboard goes to the first field,
    // unless the user has put it somewhere in the panel meanwhile.
    if (!busy && m_wasBusy) {
        const QWidget* focused = window()->focusWidget();
        // Focus on the panel itself counts as not placed, as does focus elsewhere in the window;
        // only a widget inside the panel keeps it.
        if (!focused || focused == this || !isAncestorOf(focused)) {
            KeyboardEntry::enterField(*this);
        }
    }
    // Stored after the test above, which needs the value of the previous refresh: for busy, busy,
    // idle the focus step is reached only at the third.
    m_wasBusy = busy;
    const bool confirming = m_state->sessionsTab().archiveID().has_value();
    // Acting only on a difference keeps later refreshes from raising the visible confirmation
    // again and pulling the focus back to it.
    if (confirming != m_confirmation->isVisible()) {
        m_confirmation->setVisible(confirming);
        if (confirming) {
            m_confirmation->raise();
            m_confirmation->setFocus();
        }
    }
    QWidget::update();
}

void CodexDailyControls::showContent()
{
    // A built tab view follows the state in place, so an editor being typed in keeps its text and cursor.
    const QString& tab = m_state->tab();
    // Only a change of tab, or the first call, gets past this block for the views listed; each of
    // them returns after its sync(). A new kind of view needs its own branch here, or every
    // refresh would rebuild it and lose what was typed.
    if (m_content && m_contentTab == tab) {
        if (auto* queue = qobject_cast<CodexQueueView*>(m_content)) {
            queue->sync();
            return;
        }
        if (auto* tasks = qobject_cast<CodexTasksView*>(m_content)) {
            tasks->sync();
            return;
        }
        if (auto* files = qobject_cast<CodexFilesView*>(m_content)) {
            files->sync();
            return;
        }
        if (auto* model = qobject_cast<CodexModelView*>(m_content)) {
            model->sync();
            return;
        }
        if (auto* sessions = qobject_cast<CodexSessionsView*>(m_content)) {
            sessions->sync();
            return;
        }
        if (auto* history = qobject_cast<CodexHistoryView*>(m_content)) {
            history->sync();
            return;
        }
    }
    // The names must match those given to setTab() exactly, including case; anything else falls
    // through to the history view.
    if (tab == QLatin1String("Queue")) {
        m_content = new CodexQueueView(m_state->queueTab());
    } else if (tab == QLatin1String("Tasks")) {
        m_content = new CodexTasksView(m_state->tasksTab());
    } else if (tab == QLatin1String("Files")) {
        m_content = new CodexFilesView(m_state->filesTab());
    } else if (tab == QLatin1String("Model")) {
        m_content = new CodexModelView(m_state->modelTab());
    } else if (tab == QLatin1String("Sessions")) {
        m_content = new CodexSessionsView(m_state->sessionsTab());
    } else {
        // History, and any tab name the panel does not know.
        m_content = new CodexHistoryView(m_state->historyTab());
    }
    // Kept beside m_content so the next refresh can tell whether the view still fits the state's
    // tab.
    m_contentTab = tab;
    // The tab's rows stand at their own heights from the top; the room the pane has beyond them stays
    // below the last row instead of being shared out between them.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Adding the view to this layout makes `column` its parent, so the two live and die together.
    layout->addWidget(m_content);
    layout->addStretch(1);
    m_scroll->setContent(column);
}
