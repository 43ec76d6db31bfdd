/*
 * Takes the app from a quit request to its end: run() does the synchronous steps and starts a
 * coroutine, which calls finish() once the analytics flush is over. Member flags let
 * quitApplication() be called before, during or after a run.
 */
#include "app/QuitSequence.h"

#include "bridges/ClaudePermissionServerInterface.h"
#include "bridges/CodexRequestControllerInterface.h"
#include "hub/HerdrClient.h"
#include "platform/Clock.h"
#include "services/Analytics.h"

#include <QCoreApplication>

QuitSequence::QuitSequence(HerdrClient& herdr, QObject* parent)
    : QObject(parent), m_herdr(herdr), m_launched(platform::now())
{
}

void QuitSequence::run()
{
    if (m_ran) {
        return;
    }
    m_ran = true;
    constexpr qint64 msecsPerMinute = 60'000;
    // Integer division drops the started minute: 119,999 ms counts as 1.
    const qint64 minutes = m_launched.msecsTo(platform::now()) / msecsPerMinute;
    Analytics::capture(QStringLiteral("app_quit"), {{QStringLiteral("session_minutes"), minutes}});
    // Nothing polls, reads panes or answers bridges while the last events go out.
    m_herdr.codexRequests().stop();
    m_herdr.claudePermissions().stop();
    m_herdr.disconnect(HerdrClient::Reconnect::keep);
    sendLastEvents(this);
}

void QuitSequence::quitApplication()
{
    m_endApplication = true;
    // finish() has already looked at the flag and will not run again, so the quit has to happen
    // here.
    if (m_finished) {
        QCoreApplication::quit();
        return;
    }
    run();
}

QCoro::Task<> QuitSequence::sendLastEvents(QPointer<QuitSequence> self)
{
    co_await Analytics::flushBeforeQuit();
    // The object may be destroyed during the wait; the QPointer is then null.
    if (self) {
        self->finish();
    }
}

void QuitSequence::finish()
{
    m_finished = true;
    emit finished();
    if (m_endApplication) {
        QCoreApplication::quit();
    }
}
