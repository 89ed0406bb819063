// The audio sample ring against a NumPy model of its writes and reads (whole frames, tails
// skipped before the storage's end, counters wrapping at 2^32) over random sequences with 1 to
// 8 channels, the rows of its edge cases, and a producer and a consumer thread running at once.
#include "Modules/Audio/Public/AudioSampleRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives the ring from known counter positions and checks its counters and stored bytes directly
// as well as the samples it returns. ScopedRing supplies a zeroed, empty ring at a chosen
// position, and Ramp supplies samples whose values show where they came from. The scripted test
// replays the model's lines in order on one ring per case, so a mismatch stops it before later
// lines run against a ring that has drifted. The threaded test shares a single ring between two
// loops and leaves its checks until the producer has been joined.
struct ScopedRing
{
    explicit ScopedRing(uint32_t capacity, uint32_t start = 0)
    {
        EXPECT_TRUE(ring.Allocate(capacity, kMemAudio));
        // The model's dumps cover the whole storage, so bytes no write has reached need a known
        // value too.
        std::memset(ring.data, 0, capacity);
        // Equal counters mean an empty ring. A start just under 2^32 brings the wrap within a few
        // writes.
        ring.read.store(start);
        ring.write.store(start);
    }
    AudioSampleRing ring;
};

// Steps of one are exact in a float up to 2^24, which lets the tests compare with equality.
std::vector<float> Ramp(uint32_t count, float base)
{
    std::vector<float> values(count);
    for (uint32_t i = 0; i < count; ++i)
        values[i] = base + static_cast<float>(i);
    return values;
}

// The limit is 8 x channels x rate bytes, two seconds of 4-byte samples, and the capacity lies
// strictly below it: 64 gives 32, not 64. A power of two also divides 2^32, so a wrapping counter
// keeps matching its place in the storage.
TEST(AudioSampleRing, CapacitiesAreThePowerOfTwoBelowEightTimesTheByteRate)
{
    struct Row
    {
        int32_t channels, rate;
        uint32_t capacity;
    } rows[] = {
        {2, 48000, 524288},         // 768000 bytes: 2^19
        {1, 44100, 262144},         // 352800: 2^18
        {6, 48000, 2097152},        // 2304000: 2^21
        {1, 8, 32},                 // 64 - 1 = 63: 2^5
        {1, 1, 4},                  // 8 - 1 = 7: 2^2
        {0, 48000, 0},              // no layout
        {2, 0, 0},                  //
        {65535, 48000, 0},          // 8 x 65535 x 48000 passes 32 bits: a damaged header
        {8, 67108863, 2147483648u}, // 8 x 8 x (2^26 - 1) = 2^32 - 64 still fits: 2^31
    };
    for (const Row& row : rows)
        EXPECT_EQ(AudioSampleRing::CapacityFor(row.channels, row.rate), row.capacity) << row.channels << " x " << row.rate;
    AudioSampleRing ring;
    EXPECT_FALSE(ring.Allocate(96, kMemAudio)) << "not a power of two";
    EXPECT_EQ(ring.Write(Ramp(4, 0).data(), 4, 2), 0u) << "no storage";
}

TEST(AudioSampleRing, WritesAndReadsFollowTheModel)
{
    // Errors from the script join its output, so a failed run shows up in the messages of the
    // assertions below.
    const std::string output = test::CommandOutput("/usr/bin/python3 '" MORIX_AUDIO_FIXTURES "/audio_sample_ring_model.py' 2>&1");
    std::istringstream lines(output);
    std::string line;
    std::unique_ptr<ScopedRing> current;
    uint32_t channels = 0;
    int cases = 0;
    int op = 0;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        SCOPED_TRACE("case " + std::to_string(cases) + ", op " + std::to_string(op) + ": " + line.substr(0, 80));
        if (kind == "case")
        {
            uint32_t capacity = 0;
            uint64_t start = 0;
            fields >> capacity >> channels >> start;
            current = std::make_unique<ScopedRing>(capacity, static_cast<uint32_t>(start));
            ++cases;
            op = 0;
            continue;
        }
        // Reached with no ring when the output doesn't open with a case line, for instance when
        // Python printed an error.
        ASSERT_NE(current, nullptr) << output.substr(0, 400);
        AudioSampleRing& ring = current->ring;
        if (kind == "W")
        {
            uint32_t samples = 0, written = 0;
            uint64_t write = 0, read = 0;
            fields >> samples >> written >> write >> read;
            // The base depends on the operation's place in its case, counting reads and dumps too:
            // op 2 writes 2000, 2001 and so on. The model must number operations the same way.
            const std::vector<float> source = Ramp(samples, static_cast<float>(op * 1000));
            ASSERT_EQ(ring.Write(source.data(), samples, channels), written);
            ASSERT_EQ(ring.write.load(), write);
            ASSERT_EQ(ring.read.load(), read);
        }
        else if (kind == "R")
        {
            uint32_t samples = 0, count = 0;
            uint64_t write = 0, read = 0;
            fields >> samples >> count >> write >> read;
            // The extra slot keeps out[count] in range even when the read is complete. Ramps here
            // start at zero or above, so -1 can't be a sample.
            std::vector<float> out(samples + 1, -1.0f);
            ASSERT_EQ(ring.Read(out.data(), samples, channels), count);
            ASSERT_EQ(ring.write.load(), write);
            ASSERT_EQ(ring.read.load(), read);
            for (uint32_t i = 0; i < count; ++i)
            {
                double expected = 0;
                fields >> expected;
                ASSERT_EQ(out[i], static_cast<float>(expected)) << "sample " << i;
            }
            EXPECT_EQ(out[count], -1.0f) << "nothing beyond what was read";
        }
        else if (kind == "B")
        {
            std::string hex;
            fields >> hex;
            const std::vector<uint8_t> expected = test::BytesFromHex(hex);
            // Must stop here on a mismatch, since memcmp reads capacity bytes from both sides.
            ASSERT_EQ(expected.size(), ring.capacity);
            EXPECT_EQ(std::memcmp(expected.data(), ring.data, ring.capacity), 0) << "the storage's bytes";
        }
        ++op;
    }
    // Catches a script that ended early, whose lines would otherwise all pass.
    EXPECT_EQ(cases, 48) << output.substr(0, 400);
}

TEST(AudioSampleRing, AFrameNeverStraddlesTheStoragesEnd)
{
    // Stereo into 64 bytes (8 frames): a write that ends at the end leaves index 0.
    {
        ScopedRing scoped(64);
        AudioSampleRing& ring = scoped.ring;
        const std::vector<float> first = Ramp(16, 0);
        EXPECT_EQ(ring.Write(first.data(), 16, 2), 16u);
        EXPECT_EQ(ring.write.load() & 63u, 0u);
        std::vector<float> out(8);
        // The ring is full at 64 bytes; reading 4 frames frees the 32 that the next write needs.
        EXPECT_EQ(ring.Read(out.data(), 8, 2), 8u);
        const std::vector<float> second = Ramp(4, 100);
        EXPECT_EQ(ring.Write(second.data(), 4, 2), 4u);
        float stored[4];
        std::memcpy(stored, ring.data, sizeof(stored));
        EXPECT_EQ(std::vector<float>(stored, stored + 4), second) << "the next write starts at the storage's start";
    }
    // Six channels (24-byte frames) with 16 bytes before the end: those are skipped and the
    // frame goes to the start; the reader skips them too.
    {
        ScopedRing scoped(64);
        AudioSampleRing& ring = scoped.ring;
        const std::vector<float> two = Ramp(12, 0);
        EXPECT_EQ(ring.Write(two.data(), 12, 6), 12u);
        std::vector<float> out(12);
        EXPECT_EQ(ring.Read(out.data(), 12, 6), 12u);
        EXPECT_EQ(out, two);
        const std::vector<float> frame = Ramp(6, 50);
        EXPECT_EQ(ring.Write(frame.data(), 6, 6), 6u);
        // 48 bytes already read, 16 skipped, 24 for the frame: 88, which is index 24 of the
        // storage.
        EXPECT_EQ(ring.write.load(), 48u + 16u + 24u);
        float stored[6];
        std::memcpy(stored, ring.data, sizeof(stored));
        EXPECT_EQ(std::vector<float>(stored, stored + 6), frame);
        EXPECT_EQ(ring.BufferedFrames(6), 1u) << "40 bytes: the skipped 16 and one frame";
        EXPECT_EQ(ring.Read(out.data(), 12, 6), 6u);
        EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 6), frame);
        EXPECT_EQ(ring.read.load(), ring.write.load());
    }
    // A partial frame offered is not written (the counters stay on the frame grid).
    {
        ScopedRing scoped(64);
        const std::vector<float> five = Ramp(5, 0);
        // There is ample room, so the fifth sample is refused for being half a frame.
        EXPECT_EQ(scoped.ring.Write(five.data(), 5, 2), 4u);
        EXPECT_EQ(scoped.ring.write.load(), 16u);
    }
}

// The mixer's side reading while the producer writes: every frame arrives once, in order, across
// counter wraps and skipped tails.
TEST(AudioSampleRing, AProducerAndAConsumerThreadAgreeOnEveryFrame)
{
    constexpr uint32_t kChannels = 3;
    constexpr uint32_t kFrames = 200000;
    // Frames of 12 bytes fit 21 times into 256 and leave 4 to skip on each lap. The start is 4096
    // bytes short of 2^32, so the counters wrap after 16 laps.
    ScopedRing scoped(256, 0xFFFFF000u);
    AudioSampleRing& ring = scoped.ring;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        // Blocks of 7 frames against reads of 5 keep the two sides from moving in step.
        std::vector<float> block(kChannels * 7);
        uint32_t sent = 0;
        while (sent < kFrames)
        {
            const uint32_t frames = std::min<uint32_t>(7, kFrames - sent);
            for (uint32_t f = 0; f < frames; ++f)
                for (uint32_t c = 0; c < kChannels; ++c)
                    block[f * kChannels + c] = static_cast<float>(sent + f) + 0.25f * static_cast<float>(c);
            // A full ring may take fewer frames or none. Advancing by what was accepted rebuilds
            // the next block from the first frame not yet sent.
            sent += ring.Write(block.data(), frames * kChannels, kChannels) / kChannels;
        }
        done.store(true);
    });
    std::vector<float> out(kChannels * 5);
    uint32_t received = 0;
    // Recorded here and checked after the join: an ASSERT inside the loop would return with the
    // thread still joinable, and its destructor would terminate the program.
    bool inOrder = true;
    uint32_t firstWrong = kFrames;
    // Drained to the end whatever arrives, so the producer always finishes.
    while (received < kFrames && !(done.load() && ring.BufferedBytes() < 4u * kChannels))
    {
        const uint32_t frames = ring.Read(out.data(), static_cast<uint32_t>(out.size()), kChannels) / kChannels;
        for (uint32_t f = 0; f < frames; ++f, ++received)
            for (uint32_t c = 0; c < kChannels; ++c)
                if (inOrder && out[f * kChannels + c] != static_cast<float>(received) + 0.25f * static_cast<float>(c))
                {
                    inOrder = false;
                    firstWrong = received;
                }
    }
    producer.join();
    EXPECT_TRUE(inOrder) << "frame " << firstWrong;
    EXPECT_EQ(received, kFrames);
    EXPECT_EQ(ring.BufferedBytes(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
