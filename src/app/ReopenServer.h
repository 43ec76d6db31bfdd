#pragma once

#include "platform/UnixListener.h"

#include <QObject>

// The running copy's end of `SingleCopy::handOverReopen`: listens for the whole life of the app and reads
// one short line from each connection of this user; "reopen" asks the app to reopen. Main thread.
class ReopenServer final : public QObject {
    Q_OBJECT
public:
    // Longest request read; anything longer is dropped.
    static constexpr qsizetype maxLineBytes = 64;

    explicit ReopenServer(QObject* parent = nullptr);

    // Starts listening on `socket` (empty: `SingleCopy::reopenSocket()`), in the data folder made private.
    // False when it cannot: later launches then take over as they did before.
    bool listen(const QString& socket = {});
    [[nodiscard]] bool isListening() const { return m_listener.isListening(); }

signals:
    // Another launch of the same executable asked this copy to reopen.
    void reopenRequested();

private:
    void read(platform::UniqueFd connection);

    platform::UnixListener m_listener;
};
