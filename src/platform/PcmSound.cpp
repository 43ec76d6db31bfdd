/*
 * Plays samples held in memory through one audio sink, made at the first play that finds a device
 * supporting the format and kept for later plays.
 */
#include "platform/PcmSound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace platform {

PcmSound::PcmSound(QByteArray samples, int sampleRate, QObject* parent)
    : QObject(parent), m_samples(std::move(samples)), m_sampleRate(sampleRate)
{
    m_buffer.setData(m_samples);
}

PcmSound::~PcmSound()
{
    if (m_sink) {
        m_sink->stop();
    }
}

void PcmSound::play()
{
    if (!m_sink) {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            return;
        }
        QAudioFormat format;
        format.setSampleFormat(QAudioFormat::Int16);
        format.setChannelCount(1);
        format.setSampleRate(m_sampleRate);
        if (!device.isFormatSupported(format)) {
            return;
        }
        m_sink = std::make_unique<QAudioSink>(device, format);
    }
    // The sink stops before its buffer is closed under it; opening the buffer again puts the read
    // position back at zero.
    m_sink->stop();
    m_buffer.close();
    m_buffer.open(QIODevice::ReadOnly);
    m_sink->start(&m_buffer);
}

} // namespace platform
