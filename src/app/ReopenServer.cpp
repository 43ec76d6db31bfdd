#include "app/ReopenServer.h"

#include "app/SingleCopy.h"
#include "platform/ApplicationSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

ReopenServer::ReopenServer(QObject* parent)
    : QObject(parent), m_listener([this](platform::UniqueFd connection) { read(std::move(connection)); })
{
}

bool ReopenServer::listen(const QString& socket)
{
    const QString path = socket.isEmpty() ? SingleCopy::reopenSocket() : socket;
    if (!platform::makePrivateFolder(QFileInfo(path).absolutePath())) {
        return false;
    }
    return m_listener.listen(QFile::encodeName(path)) == platform::UnixListener::Listen::listening;
}

void ReopenServer::read(platform::UniqueFd connection)
{
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(connection.get(), QLocalSocket::ConnectedState, QIODevice::ReadOnly)) {
        delete socket;
        return; // the descriptor closes with `connection`
    }
    (void)connection.release(); // the socket owns it now
    // The request is read once the line is complete or the other end has gone.
    const auto finish = [this, socket] {
        if (!socket->canReadLine() && socket->state() == QLocalSocket::ConnectedState &&
            socket->bytesAvailable() <= maxLineBytes) {
            return;
        }
        const QByteArray line = socket->readLine(maxLineBytes + 1).trimmed();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        if (line == "reopen") {
            emit reopenRequested();
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, finish);
    connect(socket, &QLocalSocket::disconnected, this, finish);
    if (socket->bytesAvailable() > 0 || socket->state() != QLocalSocket::ConnectedState) {
        finish();
    }
}
