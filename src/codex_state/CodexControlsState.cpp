#include "codex_state/CodexControlsState.h"

#include "bridges/CodexLocalServer.h"
#include "codex_state/CodexFilesState.h"
#include "codex_state/CodexHistoryState.h"
#include "codex_state/CodexModelState.h"
#include "codex_state/CodexQueueState.h"
#include "codex_state/CodexSessionsState.h"
#include "codex_state/CodexTasksState.h"
#include "hub/HerdrClient.h"
#include "hub/HubTask.h"
#include "model/HerdrProtocol.h"
#include "preferences/SkelbrunePreferences.h"

#include <QCoreApplication>

namespace {

const QString previewArgument = QStringLiteral("--preview-codex-daily");
const QString tabArgument = QStringLiteral("--daily-tab");
const QString retryAdvice = QStringLiteral(" Refresh before retrying an action whose result is uncertain.");
const QString refusalAdvice = QStringLiteral(" Codex refused the request. Refresh to see the conversation as it is now.");

// The failure's sentence (the server's own text ended as one), then what to make of it: a request the
// server answered with an error was refused, and a change sent without an answer may or may not have been
// done. A check that refused before anything was sent needs no more than its own sentence.
QString failureNotice(const Failure& failure)
{
    switch (failure.kind) {
    case FailureKind::errorReply:
        return HerdrProtocol::sentence(failure.description()) + refusalAdvice;
    case FailureKind::uncertain:
        return HerdrProtocol::sentence(failure.description()) + retryAdvice;
    default:
        return HerdrProtocol::sentence(failure.description());
    }
}

} // namespace

const QStringList& CodexControlsState::tabNames()
{
    static const QStringList names{QStringLiteral("Queue"),    QStringLiteral("Files"),   QStringLiteral("Model"),
                                   QStringLiteral("Sessions"), QStringLiteral("History"), QStringLiteral("Tasks")};
    return names;
}

bool CodexControlsState::isPreview(const QStringList& arguments)
{
    return arguments.contains(previewArgument);
}

CodexControlsState::CodexControlsState(HerdrClient& client, QString thread, QString project, QString tab)
    : CodexControlsState(client, std::move(thread), std::move(project), std::move(tab), Services())
{
}

CodexControlsState::CodexControlsState(HerdrClient& client, QString thread, QString project, QString tab,
                                       Services services)
    : m_client(&client),
      m_thread(std::move(thread)),
      m_project(std::move(project)),
      m_arguments(services.arguments.isEmpty() ? QCoreApplication::arguments() : std::move(services.arguments)),
      m_socket(services.socket ? std::move(services.socket) : std::function<QString()>(&CodexLocalServer::socketPath)),
      m_preferences(services.preferences ? services.preferences : &SkelbrunePreferences::shared()),
      m_preview(isPreview(m_arguments)),
      m_tab(std::move(tab)),
      m_queue(std::make_unique<CodexQueueState>(*this)),
      m_files(std::make_unique<CodexFilesState>(*this, std::move(services.chooser))),
      m_model(std::make_unique<CodexModelState>(*this)),
      m_sessions(std::make_unique<CodexSessionsState>(*this)),
      m_history(std::make_unique<CodexHistoryState>(*this)),
      m_tasks(std::make_unique<CodexTasksState>(*this))
{
    for (const QString& name : tabNames()) {
        connect(tabState(name), &CodexTabState::changed, this, &CodexControlsState::changed);
    }
    connect(m_sessions.get(), &CodexSessionsState::closeRequested, this, &CodexControlsState::closeRequested);
    // An action outlives the panel but not the hub: the quit must not wait out a silent server.
    connect(&client, &QObject::destroyed, this, [actions = m_actions] { actions.cancel(); });
}

CodexControlsState::~CodexControlsState() = default;

void CodexControlsState::release()
{
    m_released = true;
    if (!m_busy) {
        delete this;
    }
}

HerdrClient* CodexControlsState::hub() const
{
    return m_client.data();
}

QStringList CodexControlsState::offeredTabs() const
{
    return m_thread.isEmpty() ? QStringList{QStringLiteral("Sessions")} : tabNames();
}

CodexTabState* CodexControlsState::tabState(const QString& name) const
{
    const std::pair<QLatin1String, CodexTabState*> tabs[]{
        {QLatin1String("Queue"), m_queue.get()},       {QLatin1String("Files"), m_files.get()},
        {QLatin1String("Model"), m_model.get()},       {QLatin1String("Sessions"), m_sessions.get()},
        {QLatin1String("History"), m_history.get()},   {QLatin1String("Tasks"), m_tasks.get()},
    };
    for (const auto& [tabName, state] : tabs) {
        if (name == tabName) {
            return state;
        }
    }
    return nullptr;
}

void CodexControlsState::setNotice(const std::optional<QString>& notice)
{
    if (m_notice == notice) {
        return;
    }
    m_notice = notice;
    emit changed();
}

void CodexControlsState::setTab(const QString& tab)
{
    if (m_tab == tab) {
        return;
    }
    m_tab = tab;
    setNotice(std::nullopt);
    emit changed();
    refresh();
}

void CodexControlsState::setBusy(bool busy)
{
    if (m_busy != busy) {
        m_busy = busy;
        emit busyChanged(busy);
        emit changed();
    }
}

// ---- Showing, the runner, refreshing ----

void CodexControlsState::shown()
{
    if (m_preview) {
        for (const QString& name : tabNames()) {
            tabState(name)->fillPreview();
        }
        const qsizetype flag = m_arguments.indexOf(tabArgument);
        if (flag >= 0 && flag + 1 < m_arguments.size()) {
            setTab(m_arguments.at(flag + 1));
        }
        return;
    }
    m_files->takeShared();
    refresh();
}

void CodexControlsState::perform(Action action, QString argument)
{
    if (m_busy) {
        return;
    }
    setBusy(true);
    setNotice(std::nullopt);
    // Runs to its end: closing the panel releases the state instead of cancelling; only the hub's end does.
    run(HubTask(*this, m_actions), std::move(action), std::move(argument));
}

QCoro::Task<> CodexControlsState::run(HubTask task, Action action, QString argument)
{
    const Status status = co_await action(task, argument);
    // The state is deleted only once no action runs, so it is still here; a stale action set nothing, and of
    // its end only the busy state is undone.
    CodexControlsState* self = task.existingOwner<CodexControlsState>();
    if (!self) {
        co_return;
    }
    const bool stale = task.stale();
    if (!stale && !status) {
        self->setNotice(failureNotice(status.failure()));
    }
    self->setBusy(false);
    // Whoever hears these may release the state, which then goes at once.
    if (!stale && (self = task.existingOwner<CodexControlsState>())) {
        emit self->finished();
    }
    self = task.existingOwner<CodexControlsState>();
    if (self && self->m_released && !self->m_busy) {
        delete self;
    }
}

void CodexControlsState::refresh()
{
    if (m_preview) {
        return;
    }
    perform([this](HubTask task, QString tab) { return refreshTab(std::move(task), std::move(tab)); }, m_tab);
}

QCoro::Task<Status> CodexControlsState::refreshTab(HubTask task, QString tab)
{
    CodexTabState* state = tabState(tab);
    if (!state) {
        co_return Done{};
    }
    // Not `state ? co_await … : …`: an await in a branch of a conditional is trap 6.
    co_return co_await state->load(std::move(task));
}
