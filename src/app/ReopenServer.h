#pragma once

#include "platform/LineListener.h"

#include <QObject>

// The running copy's end of `SingleCopy::handOverReopen`: listens for the whole life of the app and reads
// one short line from each connection of this user; "reopen" asks the app to reopen, and is answered "ok",
// so the launch knows it was heard. A launch writes its line right after connecting, so a connection gets
// little time and few companions. Main thread.
class ReopenServer final : public QObject {
    Q_OBJECT
public:
    // Longest request read; anything longer is dropped.
    static constexpr qsizetype maxLineBytes = 64;
    // Time from accept to a connection's line, and the connections waiting for theirs at once.
    static constexpr platform::Millis lineDeadline{2000};
    static constexpr int maxWaiting = 16;
    // How long a waiting connection keeps its place when newer ones crowd in.
    static constexpr platform::Millis grace{200};
    // The line a launch sends, and the one it is answered with.
    static constexpr char request[] = "reopen";
    static constexpr char answer[] = "ok";

    explicit ReopenServer(QObject* parent = nullptr);

    // Starts listening on `socket` (empty: `SingleCopy::reopenSocket()`), in the data folder made private.
    // False when it cannot: later launches then take over as they did before.
    bool listen(const QString& socket = {});
    [[nodiscard]] bool isListening() const { return m_listener.isListening(); }
    // Connections whose line is still awaited.
    [[nodiscard]] int waitingCount() const { return m_listener.readingCount(); }

signals:
    // Another launch of the same executable asked this copy to reopen.
    void reopenRequested();

private:
    platform::LineListener m_listener;
};
