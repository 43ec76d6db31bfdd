/*
 * Checks the synthesized sounds as WAV images and the guard that decides whether a request to play
 * is heard. The image tests call AgentSounds::wav with a chosen noise source and read header
 * fields and samples at fixed offsets. The guard tests send requests through play, move a
 * ManualClock between them and count what reaches a recording player.
 */
#include "services/AgentSounds.h"

#include "support/ManualClock.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

using namespace std::chrono_literals;

namespace {

using Kind = AgentSounds::Kind;

double silence() { return 0; }

// WAV numbers are little-endian, so these helpers convert them on any host. They do not check
// bounds: the caller keeps the offset inside the image.
quint32 u32(const QByteArray& wav, int offset) { return qFromLittleEndian<quint32>(wav.constData() + offset); }
quint16 u16(const QByteArray& wav, int offset) { return qFromLittleEndian<quint16>(wav.constData() + offset); }
// Samples follow the 44-byte header and take two bytes each, so index 2 is read at offset 48.
qint16 sample(const QByteArray& wav, int index) { return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * index); }

struct Played {
    Kind kind;
    QDateTime at;
};

class RecordingPlayer final : public AgentSounds::Player {
public:
    void play(Kind kind, const QByteArray& wav) override
    {
        plays.append({kind, platform::now()});
        images.append(wav);
    }
    QList<Played> plays;
    QList<QByteArray> images;
};

} // namespace

TEST(AgentSounds, ImagesHaveTheWaveHeaderAndLength)
{
    const struct {
        Kind kind;
        qsizetype bytes;
        quint32 samples;
    } cases[] = {{Kind::finished, 27738, 13847}, {Kind::needsYou, 30208, 15082}};
    // Each size is the header plus two bytes per sample: 44 + 2 * 13847 = 27738 and 44 + 2 * 15082
    // = 30208.
    for (const auto& c : cases) {
        const QByteArray wav = AgentSounds::wav(c.kind, &AgentSounds::systemNoise);
        ASSERT_EQ(wav.size(), c.bytes);
        EXPECT_EQ(wav.left(4), "RIFF");
        // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44; the finished sound
        // gives 27730.
        EXPECT_EQ(u32(wav, 4), 36 + 2 * c.samples);
        EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32(wav, 16), 16u);
        // Format 1 is uncompressed PCM; the field after it is the channel count.
        EXPECT_EQ(u16(wav, 20), 1);
        EXPECT_EQ(u16(wav, 22), 1);
        EXPECT_EQ(u32(wav, 24), 44100u);
        // Bytes per second: 44100 samples of 2 bytes on one channel.
        EXPECT_EQ(u32(wav, 28), 88200u);
        EXPECT_EQ(u16(wav, 32), 2);
        EXPECT_EQ(u16(wav, 34), 16);
        EXPECT_EQ(wav.mid(36, 4), "data");
        EXPECT_EQ(u32(wav, 40), 2 * c.samples);
    }
}

TEST(AgentSounds, SilentNoiseGivesTheKnownSamples)
{
    const struct {
        Kind kind;
        int values[4];
    } cases[] = {{Kind::finished, {14, 44, 15550, -10819}}, {Kind::needsYou, {11, 34, 16999, 8089}}};
    // At 44100 samples a second, index 441 lies 10 ms into the sound.
    const int indices[4] = {1, 2, 66, 441};
    for (const auto& c : cases) {
        const QByteArray wav = AgentSounds::wav(c.kind, silence);
        EXPECT_EQ(sample(wav, 0), 0) << "tone and noise start from silence";
        for (int i = 0; i < 4; ++i) {
            // With zero noise the result is fixed, and the tolerance of one step absorbs
            // floating-point rounding.
            EXPECT_NEAR(sample(wav, indices[i]), c.values[i], 1) << "sample " << indices[i];
        }
    }
}

TEST(AgentSounds, EverySampleStaysInRangeWhateverTheNoise)
{
    // The loudest noise the source can give, in both directions and alternating, and the system's own.
    int step = 0;
    // step is captured by reference, so the alternating source carries on counting from one sound
    // to the next.
    const AgentSounds::Noise sources[] = {
        [] { return 1.0; },
        [] { return -1.0; },
        [&step] { return (step++ % 2) ? 1.0 : -1.0; },
        &AgentSounds::systemNoise,
    };
    for (const auto& noise : sources) {
        for (const Kind kind : {Kind::finished, Kind::needsYou}) {
            const QByteArray wav = AgentSounds::wav(kind, noise);
            for (int i = 0; i < (wav.size() - 44) / 2; ++i) {
                const qint16 value = sample(wav, i);
                // -32768 would fit a qint16 but is rejected, since the range is symmetric around
                // zero.
                ASSERT_GE(value, -32767) << i;
                ASSERT_LE(value, 32767) << i;
            }
        }
    }
}

TEST(AgentSounds, UnforcedPlaysWithinOneAndAHalfSecondsGiveOneSound)
{
    // The limit itself belongs to the guard: a gap of exactly 1500 ms still gives one sound.
    const struct {
        platform::Millis gap;
        int sounds;
    } cases[] = {{1000ms, 1}, {1600ms, 2}, {1500ms, 1}};
    for (const auto& c : cases) {
        ManualClock clock;
        RecordingPlayer player;
        AgentSounds sounds(player, silence);
        sounds.play(Kind::finished, false);
        clock.advance(c.gap);
        sounds.play(Kind::finished, false);
        EXPECT_EQ(player.plays.size(), c.sounds) << c.gap.count() << " ms apart";
    }
}

TEST(AgentSounds, TheGuardIsSharedAndAForcedPlayRestartsIt)
{
    ManualClock clock;
    RecordingPlayer player;
    AgentSounds sounds(player, silence);
    sounds.play(Kind::finished, false);
    clock.advance(200ms);
    // Dropped although it is another kind, because both kinds share one guard.
    sounds.play(Kind::needsYou, false);
    ASSERT_EQ(player.plays.size(), 1);
    EXPECT_EQ(player.plays[0].kind, Kind::finished);

    clock.advance(100ms);
    sounds.play(Kind::needsYou, true);
    ASSERT_EQ(player.plays.size(), 2) << "a forced play always sounds";
    // This is 1700 ms after the first sound but 1400 ms after the forced one, so only a restarted
    // guard can hold the next play back. Another 200 ms makes 1600 ms and it sounds, which also
    // shows that a held-back play does not restart the guard.
    clock.advance(1400ms);
    sounds.play(Kind::finished, false);
    EXPECT_EQ(player.plays.size(), 2) << "held back 1.5 s from the forced play, not from the first";
    clock.advance(200ms);
    sounds.play(Kind::finished, false);
    EXPECT_EQ(player.plays.size(), 3);
    EXPECT_EQ(player.images[0], player.images[2]) << "every play of a kind repeats the one synthesized sound";
}
