#pragma once

#include "model/HerdrAgent.h"
#include "model/SshSystem.h"
#include "platform/Clock.h"
#include "platform/Result.h"
#include "platform/StreamingProcess.h"
#include "platform/TaskHandle.h"
#include "terminal/SkelbruneTerminalView.h"
#include "terminal_session/HerdrTerminalProtocol.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class HerdrClient;


// What tests point elsewhere.
struct HerdrTerminalSettings {
    platform::Millis interval{4000};  // between reconnect checks
    std::optional<QString> herdr;     // the Herdr program; else the hub's
    SshSystem ssh;
};

// Drives one live terminal: runs Herdr's terminal control stream for one agent as a child (locally or
// through ssh on a saved machine), feeds its frames to the emulator view and writes the user's keys,
// pastes, resizes, scrolls and clicks back as records. While started it reconnects by itself.
// Everything the user sees of the connection is `status` and `connected`. Main thread only.
class HerdrTerminalController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
public:
    using Settings = HerdrTerminalSettings;

    explicit HerdrTerminalController(Settings settings = {}, QObject* parent = nullptr);
    // Stops; the view goes with the controller.
    ~HerdrTerminalController() override;

    // Begins (again) mirroring `agent`'s terminal; returns at once. The first connect is tried now,
    // later ones every interval while no child runs.
    void start(HerdrClient& client, const HerdrAgent& agent);
    // Gives up control of the terminal and ends the child; safe when nothing runs. Sets no status.
    void stop();
    // One bracketed paste. Refused with a status when the text holds the end marker or is too large.
    void paste(const QString& text);
    // Typed bytes; sent only while connected and not while a frame is being fed.
    void send(const QByteArray& bytes);
    // The emulator's grid; 1 to 1000 each, a change writes one resize record when connected.
    void resize(int columns, int rows);
    // "up" or "down", 12 lines.
    void scroll(const QString& direction);
    // The mouse surface's record: a left-button "down", "drag" or "up" at a cell.
    void mouse(const QString& action, int column, int row, int modifiers);

    [[nodiscard]] const QString& status() const { return m_status; }
    [[nodiscard]] bool connected() const { return m_connected; }
    [[nodiscard]] SkelbruneTerminalView* view() const { return m_view; }
    [[nodiscard]] int columns() const { return m_columns; }
    [[nodiscard]] int rows() const { return m_rows; }
    // Whether a child runs.
    [[nodiscard]] bool running() const { return m_process != nullptr; }

signals:
    void statusChanged(const QString& status);
    void connectedChanged(bool connected);

private:
    static QCoro::Task<> loop(QPointer<HerdrTerminalController> self, QPointer<HerdrClient> hub, HerdrAgent agent,
                              platform::TaskHandle task);
    // Nothing when a child was launched or the attempt was given up (stopped, cancelled, owner gone).
    static QCoro::Task<std::optional<Failure>> connect(QPointer<HerdrTerminalController> self,
                                                       QPointer<HerdrClient> hub, HerdrAgent agent,
                                                       platform::TaskHandle task);
    [[nodiscard]] std::optional<Failure> launch(const QString& herdr, const HerdrAgent& agent);
    void receive(const QByteArray& chunk, quint64 epoch);
    void childExited(quint64 epoch);
    void write(const QByteArray& line);
    void enqueue(const QByteArray& line);
    void dropConnection();
    void feed(const QByteArray& bytes);
    void setStatus(const QString& status);
    void setConnected(bool connected);

    Settings m_settings;
    QString m_status;
    bool m_connected = false;
    QPointer<SkelbruneTerminalView> m_view;
    QPointer<platform::StreamingProcess> m_process;
    HerdrTerminalProtocol::LineBuffer m_buffer;
    QByteArray m_stderr;
    quint64 m_epoch = 0;
    std::optional<platform::TaskHandle> m_retry;
    bool m_stopped = true;
    bool m_receiving = false;
    int m_columns = 100;
    int m_rows = 30;
};
