/*
 * Synthesizes the two alert sounds from a sine and noise, packs them as WAV data and plays them
 * through a replaceable player. `play` first applies the time guard, then takes the sound from the
 * cache or builds it with `wav`, and passes it on. The output player cuts the header off again,
 * because it hands bare samples to the audio output.
 */
#include "services/AgentSounds.h"

#include "platform/Clock.h"
#include "platform/PcmSound.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Used for synthesis, the WAV header and the output alike; a differing rate in one of them would
// shift pitch and length.
constexpr int sampleRate = 44100;
constexpr qint64 guardMs = 1500;
// The bytes `wav` writes before the samples: 12 for RIFF and WAVE, 24 for the format chunk, 8 for
// the data chunk's head.
constexpr int headerSize = 44;

struct Voice {
    // Start and end pitch in hertz, then the time constant of the fade in seconds.
    double f0;
    double f1;
    double decay;
};

Voice voice(AgentSounds::Kind kind)
{
    // The needs-you voice is the finished one four equal-tempered semitones lower, a little longer.
    if (kind == AgentSounds::Kind::needsYou) {
        return {158.74010519681997, 507.96833662982385, 0.046};
    }
    return {200.0, 640.0, 0.042};
}

// One synthesis pass: a gliding sine with a breath of band-passed noise and a click at its start.
QList<qint16> synthesize(const Voice& v, const AgentSounds::Noise& noise)
{
    constexpr double glide = 0.022;
    constexpr double attack = 0.0015;
    constexpr double noiseAttack = 0.001;
    constexpr double bandQ2 = 14;  // 2·Q with Q = 7
    constexpr double maxCentre = 19845;
    constexpr double noiseGain = 1.2000000000000002;
    constexpr double clickLength = 0.02;
    constexpr double clickCoefficient = 0.737360003423376;
    constexpr double clickTime = -0.0012;
    constexpr double clickGain = 0.105;
    constexpr double mix = 0.65;
    constexpr double level = 0.8;
    constexpr double full = 32767;
    const double twoPi = 2 * std::numbers::pi;

    // Seven time constants fade the tone to about a thousandth. The finished voice lasts 0.042 * 7
    // + 0.02 = 0.314 s, which is 13847 samples.
    const int count = static_cast<int>((v.decay * 7 + 0.02) * sampleRate);
    const double ratio = v.f1 / v.f0;
    double phase = 0;
    double x1 = 0;
    double x2 = 0;
    double y1 = 0;
    double y2 = 0;
    double h = 0;
    double xp = 0;
    QList<qint16> samples;
    samples.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // The pitch glides by equal ratios, not equal steps: 200 Hz at the start, about 358 Hz
        // after 11 ms, 640 Hz from 22 ms on.
        const double f = v.f0 * std::pow(ratio, std::min(t, glide) / glide);
        const double e = t < attack ? t / attack : std::exp(-(t - attack) / v.decay);
        // The phase is summed sample by sample, so the changing pitch causes no jumps in the wave.
        phase = phase + (f * twoPi) / sampleRate;
        const double tone = std::sin(phase) * e;

        const double x = noise();
        // The band follows the tone's pitch, so the filter is recomputed for each sample; the cap
        // keeps its centre below half the sample rate.
        const double w = twoPi * std::min(f, maxCentre) / sampleRate;
        const double alpha = std::sin(w) / bandQ2;
        const double c = std::cos(w);
        const double y = (y1 * (c + c) + (x * alpha - x2 * alpha) - y2 * (1 - alpha)) / (alpha + 1);
        // The older value of each pair must be moved before the newer is overwritten.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        const double n = t < noiseAttack ? t / noiseAttack : std::exp(-(t - noiseAttack) / (v.decay * 0.7));
        double s = tone + y * (n * noiseGain);

        if (t < clickLength) {
            // A one-pole high-pass over the same noise, leaving the sharp part for the click.
            h = (h + x - xp) * clickCoefficient;
            xp = x;
            // `clickTime` is negative, so this exponential falls as t grows.
            s = s + std::exp(t / clickTime) * clickGain * h;
        }
        // Clamped before the cast, since converting a double outside the range of qint16 is
        // undefined.
        const double value = std::clamp((s * mix) * level, -1.0, 1.0);
        samples.append(static_cast<qint16>(value * full));
    }
    return samples;
}

void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

// The audio output, one sound per kind made on its first play.
class OutputPlayer final : public AgentSounds::Player {
public:
    void play(AgentSounds::Kind kind, const QByteArray& wav) override
    {
        // Null on the first play of a kind and again if the sound has been destroyed; otherwise
        // the existing sound plays and `wav` is not read.
        auto& sound = m_sounds[kind];
        if (!sound) {
            // Owned by the application object: the audio output must not outlive it.
            sound = new platform::PcmSound(wav.mid(headerSize), sampleRate, QCoreApplication::instance());
        }
        sound->play();
    }

private:
    std::map<AgentSounds::Kind, QPointer<platform::PcmSound>> m_sounds;
};

} // namespace

AgentSounds& AgentSounds::shared()
{
    // Declared before `sounds`, which keeps a reference to it, so it is destroyed after it.
    static OutputPlayer player;
    static AgentSounds sounds(player, &AgentSounds::systemNoise);
    return sounds;
}

AgentSounds::AgentSounds(Player& player, Noise noise) : m_player(player), m_noise(std::move(noise)) {}

void AgentSounds::play(Kind kind, bool force)
{
    const QDateTime now = platform::now();
    // One guard covers both kinds: a finished sound 1500 ms after a needs-you sound is dropped, at
    // 1501 ms it plays. A dropped sound doesn't extend the wait, a forced one restarts it.
    if (!force && m_lastPlayed.isValid() && m_lastPlayed.msecsTo(now) <= guardMs) {
        return;
    }
    m_lastPlayed = now;
    auto cached = m_cache.find(kind);
    if (cached == m_cache.end()) {
        // The noise is drawn once per kind, so repeats sound identical.
        cached = m_cache.emplace(kind, wav(kind, m_noise)).first;
    }
    m_player.play(kind, cached->second);
}

QByteArray AgentSounds::wav(Kind kind, const Noise& noise)
{
    const QList<qint16> samples = synthesize(voice(kind), noise);
    const auto dataSize = static_cast<quint32>(samples.size() * 2);
    QByteArray out;
    out.reserve(headerSize + static_cast<qsizetype>(dataSize));
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, so 27694 bytes of samples give
    // 27730.
    put32(out, 36 + dataSize);
    out.append("WAVEfmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, sampleRate);
    put32(out, sampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.append("data");
    put32(out, dataSize);
    for (const qint16 sample : samples) {
        put16(out, static_cast<quint16>(sample));
    }
    return out;
}

double AgentSounds::systemNoise()
{
    constexpr quint64 top = quint64(1) << 53;
    // The bound is exclusive, so top + 1 lets k reach 2^53: k = 0 gives -1, k = 2^53 gives exactly
    // 1.
    const quint64 k = QRandomGenerator::system()->bounded(top + 1);
    return 2.0 * static_cast<double>(k) * std::ldexp(1.0, -53) - 1.0;
}
