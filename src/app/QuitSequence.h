#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

class HerdrClient;

// The quit sequence, run once whichever way the application ends: records "app_quit" with the whole
// minutes since launch, stops the bridges and the hub (the saved connection is kept), and only then
// sends the last events, without re-entering the event loop. Main thread only.
class QuitSequence final : public QObject {
    Q_OBJECT
public:
    // Launch time is now on the shared clock; `herdr` outlives the sequence.
    explicit QuitSequence(HerdrClient& herdr, QObject* parent = nullptr);

    // Runs the steps once and returns at once; later calls do nothing. `finished` follows once the
    // last events were answered or Analytics::quitWait passed.
    void run();
    // Runs the steps (once) and ends the application when they have finished.
    void quitApplication();

    [[nodiscard]] bool hasRun() const { return m_ran; }
    [[nodiscard]] bool isFinished() const { return m_finished; }

signals:
    // Fires once, after `run`.
    void finished();

private:
    static QCoro::Task<> sendLastEvents(QPointer<QuitSequence> self);
    void finish();

    HerdrClient& m_herdr;
    QDateTime m_launched;
    bool m_ran = false;
    bool m_finished = false;
    bool m_endApplication = false;
};
