#pragma once

#include <QByteArray>
#include <QDateTime>

#include <functional>
#include <map>

// Skelbrune's two alert sounds, synthesized once per run as WAV images in memory. Unless a play is
// forced, no sound starts within 1.5 seconds of the previous one of either kind, so several alerts at
// once give one sound. Main thread only.
class AgentSounds final {
public:
    enum class Kind {
        finished,
        needsYou,
    };

    // A uniform double in [-1, 1] per call.
    using Noise = std::function<double()>;

    // Plays a sound image; the real one goes to the audio output, tests record.
    class Player {
    public:
        virtual ~Player() = default;
        // `wav` is the same image for every play of `kind` within a run.
        virtual void play(Kind kind, const QByteArray& wav) = 0;
    };

    // The app's instance: the default audio output and the system's random source.
    [[nodiscard]] static AgentSounds& shared();

    // `player` outlives the sounds.
    AgentSounds(Player& player, Noise noise);

    // Plays `kind` unless an unforced play falls within 1.5 s of the last play (of either kind); a
    // forced play always sounds and also restarts the guard. Never fails towards the caller.
    void play(Kind kind, bool force);

    // The WAV image of `kind`, synthesized afresh with `noise`.
    [[nodiscard]] static QByteArray wav(Kind kind, const Noise& noise);
    // The system's uniform source: an unbiased whole number 0 to 2^53 scaled to [-1, 1].
    [[nodiscard]] static double systemNoise();

private:
    Player& m_player;
    Noise m_noise;
    std::map<Kind, QByteArray> m_cache;
    QDateTime m_lastPlayed;
};
