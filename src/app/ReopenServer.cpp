#include "app/ReopenServer.h"

#include "app/SingleCopy.h"
#include "platform/ApplicationSupport.h"

#include <QFile>
#include <QFileInfo>

ReopenServer::ReopenServer(QObject* parent)
    : QObject(parent), m_listener({maxLineBytes, lineDeadline, maxWaiting}, [this](const QByteArray& line) {
          if (line == "reopen") {
              emit reopenRequested();
          }
      })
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
