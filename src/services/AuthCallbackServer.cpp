/*
 * Wraps a line listener on the callback socket and turns each line that parses as a callback URL
 * into the received signal. Other lines are dropped silently, and the sender is not told.
 */
#include "services/AuthCallbackServer.h"

#include "platform/LineListener.h"
#include "services/AuthCallback.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

constexpr platform::Millis lineDeadline{2000};
constexpr int maxWaiting = 8;

} // namespace

AuthCallbackServer::AuthCallbackServer(QObject* parent)
    : QObject(parent),
      m_listener(std::make_unique<platform::LineListener>(
          platform::LineListener::Limits{maxLineBytes, lineDeadline, maxWaiting},
          [this](const QByteArray& line, platform::UniqueFd) {
              const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
              if (AuthCallback::isCallback(url)) {
                  emit received(url);
              }
          }))
{
}

AuthCallbackServer::~AuthCallbackServer() { close(); }

bool AuthCallbackServer::isListening() const { return m_listener->isListening(); }

Status AuthCallbackServer::listen()
{
    if (m_listener->isListening()) {
        return Done{};
    }
    const QString path = AuthCallback::socketPath();
    // The data folder may not exist yet, and a socket cannot be bound in a missing folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const platform::UnixListener::Listen listening = m_listener->listen(QFile::encodeName(path));
    if (listening != platform::UnixListener::Listen::listening) {
        // A path that is too long is named separately; for other failures errno gives the reason,
        // so no call may come between listen and this read.
        const QString reason = listening == platform::UnixListener::Listen::invalidPath
            ? QStringLiteral("the socket path is too long")
            : qt_error_string(errno);
        return Failure{QStringLiteral("Skelbrune.Account"), 1,
                       QStringLiteral("The sign-in callback could not be set up: ") + reason + QLatin1Char('.')};
    }
    return Done{};
}

void AuthCallbackServer::close() { m_listener->close(); }
