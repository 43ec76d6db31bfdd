/*
 * Turns a line read by the listener into a signal: the handler set up in the constructor compares
 * it with the expected request, replies and emits reopenRequested(). No line arrives before
 * listen() has succeeded.
 */
#include "app/ReopenServer.h"

#include "app/SingleCopy.h"
#include "platform/ApplicationSupport.h"

#include <QFile>
#include <QFileInfo>

#include <sys/socket.h>

ReopenServer::ReopenServer(QObject* parent)
    : QObject(parent), m_listener({maxLineBytes, lineDeadline, maxWaiting, grace},
                                  [this](const QByteArray& line, platform::UniqueFd connection) {
        if (line != request) {
            return;
        }
        // A few bytes on a connection nothing was written to yet: the socket's buffer takes them at once.
        const QByteArray reply = QByteArray(answer) + '\n';
        (void)::send(connection.get(), reply.constData(), static_cast<std::size_t>(reply.size()),
                     MSG_NOSIGNAL | MSG_DONTWAIT);
        // Closed before the signal, so directly connected slots do not hold the connection open
        // while they run.
        connection.reset();
        emit reopenRequested();
    })
{
}

bool ReopenServer::listen(const QString& socket)
{
    const QString path = socket.isEmpty() ? SingleCopy::reopenSocket() : socket;
    // The socket file is created inside this folder, so the folder comes first.
    if (!platform::makePrivateFolder(QFileInfo(path).absolutePath())) {
        return false;
    }
    return m_listener.listen(QFile::encodeName(path)) == platform::UnixListener::Listen::listening;
}
