#pragma once

#include <QBuffer>
#include <QByteArray>

#include <memory>

class QAudioSink;

namespace platform {

// One short sound of signed 16-bit mono samples, played through the default audio output. Without an
// audio device nothing plays and nothing is reported. Main thread only.
class PcmSound final {
public:
    PcmSound(QByteArray samples, int sampleRate);
    ~PcmSound();
    PcmSound(const PcmSound&) = delete;
    PcmSound& operator=(const PcmSound&) = delete;

    // Plays from the start, cutting off a play still running.
    void play();

private:
    QByteArray m_samples;
    int m_sampleRate;
    QBuffer m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace platform
