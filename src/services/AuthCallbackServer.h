#pragma once

#include "platform/Result.h"

#include <QObject>
#include <QUrl>

#include <memory>

namespace platform {
class LineListener;
}

// The running copy's end of `AuthCallback::forward`: while listening, accepts connections of the same
// user only and reads one line each, a callback URL. A connection has a short time for its line, and
// only a few wait at once. Main thread.
class AuthCallbackServer final : public QObject {
    Q_OBJECT
public:
    // Longest line accepted; a longer one is dropped.
    static constexpr qsizetype maxLineBytes = 16 * 1024;

    explicit AuthCallbackServer(QObject* parent = nullptr);
    ~AuthCallbackServer() override;

    // Starts listening on `AuthCallback::socketPath()`, replacing a stale socket file. Listening again is no failure.
    Status listen();
    // Stops listening and removes the socket file.
    void close();
    [[nodiscard]] bool isListening() const;

signals:
    // A callback URL ("skelbrune://auth-callback…") arrived.
    void received(const QUrl& url);

private:
    std::unique_ptr<platform::LineListener> m_listener;
};
