#pragma once

#include "model/HerdrAgent.h"
#include "model/SshSystem.h"
#include "platform/Clock.h"
#include "platform/Result.h"
#include "platform/TaskHandle.h"
#include "terminal_session/HerdrTerminalProtocol.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {
class StreamingProcess;
}

class HerdrClient;
class HubTask;

// What tests point elsewhere.
struct TerminalSessionSettings {
    platform::Millis interval{4000};  // between reconnect checks
    std::optional<QString> herdr;     // the Herdr program; else the hub's
    SshSystem ssh;
};

// One live terminal's connection: runs Herdr's terminal control stream for one agent as a child (locally
// or through ssh on a saved machine), hands its frames out as `output` and writes the user's keys,
// pastes, resizes, scrolls and clicks back as records. While started it reconnects by itself. Everything
// the user sees of the connection is `status` and `connected`. Made by the hub (`terminalSession`) for
// the agent as it was then; it never follows later changes of that row. Main thread only.
class TerminalSession final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
public:
    using Settings = TerminalSessionSettings;

    TerminalSession(HerdrClient& hub, HerdrAgent agent, Settings settings = {}, QObject* parent = nullptr);
    // Stops.
    ~TerminalSession() override;

    // Begins (again) mirroring the agent's terminal; returns at once. The first connect is tried now,
    // later ones every interval while no child runs. Ends by itself once the hub is gone.
    void start();
    // Gives up control of the terminal and ends the child; safe when nothing runs. Sets no status.
    void stop();
    // One bracketed paste. Refused with a status when the text holds the end marker or is too large.
    void paste(const QString& text);
    // Typed bytes; sent only while connected and not while `output` or `cleared` is being delivered (what
    // the emulator answers to the stream's queries is Herdr's own terminal's business).
    void send(const QByteArray& bytes);
    // The emulator's grid; 1 to 1000 each, a change writes one resize record when connected.
    void resize(int columns, int rows);
    // "up" or "down", 12 lines.
    void scroll(const QString& direction);
    // The mouse surface's record: a left-button "down", "drag" or "up" at a cell.
    void mouse(const QString& action, int column, int row, int modifiers);

    [[nodiscard]] const HerdrAgent& agent() const { return m_agent; }
    [[nodiscard]] const QString& status() const { return m_status; }
    [[nodiscard]] bool connected() const { return m_connected; }
    [[nodiscard]] int columns() const { return m_columns; }
    [[nodiscard]] int rows() const { return m_rows; }
    // Whether a child runs.
    [[nodiscard]] bool running() const;

signals:
    void statusChanged(const QString& status);
    void connectedChanged(bool connected);
    // Terminal output of one frame, for the emulator; delivered synchronously.
    void output(const QByteArray& bytes);
    // A new child is about to start: the emulator resets itself (ESC c) and forgets its scroll-back.
    void cleared();

private:
    // The task is stale, the hub gone or the session stopped.
    [[nodiscard]] static bool gone(const HubTask& task);
    static QCoro::Task<> loop(HubTask task);
    // Nothing when a child was launched or the attempt was given up (stopped, cancelled, owner gone).
    static QCoro::Task<std::optional<Failure>> connect(HubTask task);
    [[nodiscard]] std::optional<Failure> launch(const QString& herdr);
    void receive(const QByteArray& chunk, const platform::TaskHandle& child);
    void childExited(const platform::TaskHandle& child);
    void write(const QByteArray& line);
    void enqueue(const QByteArray& line);
    void dropConnection();
    void feed(const QByteArray& bytes);
    void setStatus(const QString& status);
    void setConnected(bool connected);

    QPointer<HerdrClient> m_hub;
    HerdrAgent m_agent;
    Settings m_settings;
    QString m_status;
    bool m_connected = false;
    QPointer<platform::StreamingProcess> m_process;
    HerdrTerminalProtocol::LineBuffer m_buffer;
    QByteArray m_stderr;
    // The running child's; cancelled when its connection ends.
    platform::TaskHandle m_child;
    std::optional<platform::TaskHandle> m_retry;
    bool m_stopped = true;
    bool m_receiving = false;
    int m_columns = 100;
    int m_rows = 30;
};
