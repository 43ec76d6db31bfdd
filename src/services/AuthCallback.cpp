/*
 * Recognises the sign-in callback URL among launch arguments and passes it over a local socket as
 * one encoded line. The sender reports success once all bytes are written; it waits for no answer,
 * so the receiver may still reject the line.
 */
#include "services/AuthCallback.h"

#include "platform/ApplicationSupport.h"
#include "platform/UnixSocket.h"

#include <QFile>

namespace AuthCallback {

namespace {

Failure failure(const QString& message) { return Failure{QStringLiteral("Skelbrune.Account"), 1, message}; }

} // namespace

bool isCallback(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String(scheme) && url.host() == QLatin1String("auth-callback");
}

std::optional<QUrl> fromArguments(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Strict parsing makes a malformed argument an invalid URL, which isCallback rejects.
        const QUrl url(arguments.at(i), QUrl::StrictMode);
        if (isCallback(url)) {
            return url;
        }
    }
    return std::nullopt;
}

QString socketPath() { return platform::applicationSupportPath(QStringLiteral("auth-callback.sock")); }

Status forward(const QUrl& url)
{
    auto [socket, open] = platform::UnixSocket::connect(QFile::encodeName(socketPath()));
    if (open == platform::UnixSocket::Open::Busy) {
        return failure(QStringLiteral("The sign-in could not be handed to Skelbrune."));  // it listens, crowded
    }
    if (open != platform::UnixSocket::Open::Connected) {
        return failure(QStringLiteral("Skelbrune is not waiting for a sign-in."));
    }
    // The encoded form holds no raw line break, so the added one marks the end of the message.
    const QByteArray line = url.toEncoded() + '\n';
    qsizetype sent = 0;
    // One send may take only part of the line, so the rest is offered again from `sent`.
    while (sent < line.size()) {
        const auto transfer = socket.send(line.constData() + sent, line.size() - sent);
        if (transfer.io != platform::UnixSocket::Io::Transferred) {
            return failure(QStringLiteral("The sign-in could not be handed to Skelbrune."));
        }
        sent += transfer.bytes;
    }
    return Done{};
}

} // namespace AuthCallback
