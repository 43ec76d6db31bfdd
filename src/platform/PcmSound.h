#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioSink;

namespace platform {

// One short sound of signed 16-bit mono samples, played through the default audio output. Without an
// audio device nothing plays and nothing is reported. Main thread only; give it a parent that goes
// before the application object does, since the audio output cannot outlive it.
class PcmSound final : public QObject {
    Q_OBJECT
public:
    PcmSound(QByteArray samples, int sampleRate, QObject* parent = nullptr);
    ~PcmSound() override;

    // Plays from the start, cutting off a play still running.
    void play();

private:
    QByteArray m_samples;
    int m_sampleRate;
    QBuffer m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace platform
