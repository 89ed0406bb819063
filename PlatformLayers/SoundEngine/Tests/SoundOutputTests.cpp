// The outputs: SDL's device (the disk and dummy drivers), the null output that stands in when no
// device opens, and the threads that mix, load and stream beside the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Tools/TestSupport/ChildProcess.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedEnvironment.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix::test;

TempFolder* g_Folder = nullptr;

std::string ModelPath(const std::string& file) { return g_Folder->Join(file); }

class SoundOutputs : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_Folder = new TempFolder();
        RunMixModel(g_Folder->Path());
    }
    static void TearDownTestSuite()
    {
        delete g_Folder;
        g_Folder = nullptr;
    }
};

uint64_t Clock(FMOD::System* system)
{
    uint32_t hi = 0, lo = 0;
    system->getDSPClock(&hi, &lo);
    return uint64_t(hi) << 32 | lo;
}

// Two voices of the model's files, as every output test plays them, starting at the clock given
// (0: at once).
bool PlayTwoVoices(FMOD::System* system, uint64_t start = 0)
{
    FMOD::Sound* mono = nullptr;
    FMOD::Sound* stereo = nullptr;
    if (system->createSound(ModelPath("pcm16_mono.wav").c_str(), FMOD_LOOP_NORMAL, nullptr, &mono) != FMOD_OK ||
        system->createSound(ModelPath("float_stereo.wav").c_str(), FMOD_DEFAULT, nullptr, &stereo) != FMOD_OK)
        return false;
    FMOD::Channel* a = nullptr;
    FMOD::Channel* b = nullptr;
    if (system->playSound(FMOD_CHANNEL_FREE, mono, true, &a) != FMOD_OK ||
        system->playSound(FMOD_CHANNEL_FREE, stereo, true, &b) != FMOD_OK)
        return false;
    a->setPan(-0.5f);
    a->setFrequency(44100 * 0.75f);
    b->setVolume(0.5f);
    if (start != 0)
        a->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(start >> 32), static_cast<uint32_t>(start));
    b->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>((start + 700) >> 32), static_cast<uint32_t>(start + 700));
    a->setPaused(false);
    b->setPaused(false);
    return true;
}

TEST_F(SoundOutputs, DiskDriverWritesThePullOutputsBlocks)
{
    // The device mixes from the moment it opens; the voices start at a clock well ahead, which
    // the child hands back, so that the file and the pulled blocks can be laid side by side.
    constexpr uint32_t kBlocks = 12;
    const std::string file = g_Folder->Join("disk.raw");
    const std::string startFile = g_Folder->Join("start.txt");
    const bool ran = InChildProcess([&] {
        ScopedEnvironment environment({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}});
        SoundSystemHolder system(FMOD_OUTPUTTYPE_SDL);
        if (system.InitResult() != FMOD_OK)
            return false;
        const uint64_t start = (Clock(system.Get()) / kTestBlock + 8) * kTestBlock;
        if (!PlayTwoVoices(system.Get(), start))
            return false;
        std::ofstream(startFile) << start;
        // The device's thread mixes on while the main thread waits.
        return WaitUntil([&] { return Clock(system.Get()) >= start + (kBlocks + 2) * kTestBlock; });
    });
    ASSERT_TRUE(ran);
    const uint64_t start = std::strtoull(TempFolder::ReadFile(startFile).c_str(), nullptr, 10);
    ASSERT_GT(start, 0u);
    const std::string written = TempFolder::ReadFile(file);
    // SDL writes silent buffers of its own while the device opens paused: the mixed blocks
    // begin after them. Nothing sounds before the start, so the first sound marks it.
    size_t firstSound = 0;
    while (firstSound + 8 <= written.size() && std::memcmp(written.data() + firstSound, std::string(8, '\0').data(), 8) == 0)
        firstSound += 8;
    ASSERT_GE(firstSound / 8, start);
    const size_t offset = firstSound;
    ASSERT_GE(written.size(), offset + kBlocks * kTestBlock * 2 * sizeof(float));
    std::vector<float> fromDevice(kBlocks * kTestBlock * 2);
    std::memcpy(fromDevice.data(), written.data() + offset, fromDevice.size() * sizeof(float));

    SoundSystemHolder pulled;
    ASSERT_TRUE(PlayTwoVoices(pulled.Get(), start));
    std::vector<float> expected = pulled.Pull(static_cast<uint32_t>(start / kTestBlock) + kBlocks);
    ASSERT_NE(expected[start * 2], 0.0f);
    expected.erase(expected.begin(), expected.begin() + static_cast<long>(start * 2));
    const long mismatch = FirstMismatch(fromDevice, expected, 0.0f);
    EXPECT_EQ(mismatch, -1) << fromDevice[mismatch > 0 ? mismatch : 0] << " against " << expected[mismatch > 0 ? mismatch : 0];
}

TEST_F(SoundOutputs, DummyDriverMixesOnItsThreadAndNullOutputStandsInSilently)
{
    struct Case
    {
        const char* driver;
        FMOD_OUTPUTTYPE asked;
        FMOD_RESULT result;
        FMOD_OUTPUTTYPE chosen;
    };
    const Case cases[] = {
        {"dummy", FMOD_OUTPUTTYPE_SDL, FMOD_OK, FMOD_OUTPUTTYPE_SDL},
        {"dummy", FMOD_OUTPUTTYPE_AUTODETECT, FMOD_OK, FMOD_OUTPUTTYPE_AUTODETECT},
        {"no-such-driver", FMOD_OUTPUTTYPE_AUTODETECT, FMOD_OK, FMOD_OUTPUTTYPE_NOSOUND},
        {"no-such-driver", FMOD_OUTPUTTYPE_SDL, FMOD_ERR_OUTPUT_INIT, FMOD_OUTPUTTYPE_SDL},
        {"no-such-driver", FMOD_OUTPUTTYPE_NOSOUND, FMOD_OK, FMOD_OUTPUTTYPE_NOSOUND},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << entry.driver << " " << entry.asked);
        ScopedEnvironment environment({{"SDL_AUDIODRIVER", std::string(entry.driver)}});
        LogCapture log;
        SoundSystemHolder system(entry.asked);
        ASSERT_EQ(system.InitResult(), entry.result);
        FMOD_OUTPUTTYPE chosen = FMOD_OUTPUTTYPE_PULL;
        ASSERT_EQ(system->getOutput(&chosen), FMOD_OK);
        EXPECT_EQ(chosen, entry.chosen);
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        if (entry.result != FMOD_OK)
            continue;
        ASSERT_TRUE(PlayTwoVoices(system.Get()));
        // Blocks go on being mixed, and ended channels still reach the main thread.
        EXPECT_TRUE(WaitUntil([&] {
            system->update();
            return Clock(system.Get()) >= 4 * kTestBlock;
        }));
        EXPECT_EQ(system->pullOutput(nullptr, 0), FMOD_ERR_INVALID_PARAM);
    }
}

TEST_F(SoundOutputs, LockedBytesAreWrittenWhileTheSoundPlays)
{
    SoundSystemHolder system(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system.InitResult(), FMOD_OK);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(ModelPath("pcm16_mono.wav").c_str(), FMOD_LOOP_NORMAL, nullptr, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const uint64_t start = Clock(system.Get());
    // Rounds until the timer has mixed eight blocks; the deadline only ends a hung mixer, as a
    // count of rounds ran out first on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; Clock(system.Get()) < start + 8 * kTestBlock && std::chrono::steady_clock::now() < deadline; ++round)
    {
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstLength = 0, secondLength = 0;
        ASSERT_EQ(sound->lock(39000, 2000, &first, &second, &firstLength, &secondLength), FMOD_OK);
        std::memset(first, round & 0xff, firstLength);
        std::memset(second, round & 0xff, secondLength);
        ASSERT_EQ(sound->unlock(first, second, firstLength, secondLength), FMOD_OK);
        // Locked twice is refused; the mixer goes on after every unlock.
        ASSERT_EQ(sound->lock(0, 2, &first, &second, &firstLength, &secondLength), FMOD_OK);
        void* again[2] = {};
        uint32_t againLength[2] = {};
        EXPECT_EQ(sound->lock(0, 2, &again[0], &again[1], &againLength[0], &againLength[1]), FMOD_ERR_ALREADYLOCKED);
        ASSERT_EQ(sound->unlock(first, second, firstLength, secondLength), FMOD_OK);
        std::this_thread::yield();
    }
    EXPECT_GE(Clock(system.Get()), start + 8 * kTestBlock);
}

TEST_F(SoundOutputs, StreamsRefillWhileTheMixerThreadPlaysThem)
{
    // The stream thread keeps the ring ahead of a mixer that runs through it many times over,
    // and a position set from the main thread lands in the next run.
    SoundSystemHolder system(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system.InitResult(), FMOD_OK);
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(system->createSound(ModelPath("pcm16_mono.wav").c_str(), FMOD_CREATESTREAM | FMOD_LOOP_NORMAL, nullptr, &stream), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, stream, false, &channel), FMOD_OK);
    ASSERT_EQ(channel->setFrequency(44100 * 4.0f), FMOD_OK);
    const uint64_t start = Clock(system.Get());
    EXPECT_TRUE(WaitUntil([&] { return Clock(system.Get()) > start + 80000; }));
    ASSERT_EQ(channel->setPosition(12345, FMOD_TIMEUNIT_PCM), FMOD_OK);
    uint32_t position = 0;
    ASSERT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(position, 12345u);
    const uint64_t moved = Clock(system.Get());
    EXPECT_TRUE(WaitUntil([&] { return Clock(system.Get()) > moved + 20000; }));
    bool playing = false;
    ASSERT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
    ASSERT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_LT(position, 20000u);
    EXPECT_EQ(stream->release(), FMOD_OK);
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
}

FMOD_RESULT CountBlock(FMOD_DSP_STATE* state, float* in, float* out, uint32_t length, int32_t, int32_t outchannels)
{
    FMOD::DSP* unit = reinterpret_cast<FMOD::DSP*>(state->instance);
    void* user = nullptr;
    unit->getUserData(&user);
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
    std::memcpy(out, in, sizeof(float) * length * static_cast<uint32_t>(outchannels));
    return FMOD_OK;
}

TEST_F(SoundOutputs, MainThreadChangesMeetTheMixerThreadOnlyAtBlockEdges)
{
    // Two threads open sounds while the main thread changes the graph and a mixer thread runs;
    // units and channels released meanwhile are never touched after they are freed.
    SoundSystemHolder system(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system.InitResult(), FMOD_OK);
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    auto opener = [&](const char* file, FMOD_MODE mode) {
        while (!stop.load())
        {
            FMOD::Sound* sound = nullptr;
            if (system->createSound(ModelPath(file).c_str(), mode, nullptr, &sound) == FMOD_OK)
            {
                opened.fetch_add(1);
                sound->release();
            }
        }
    };
    std::thread first(opener, "pcm16_mono.wav", FMOD_DEFAULT);
    std::thread second(opener, "pcm24_mono.wav", FMOD_CREATESTREAM);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(ModelPath("pcm8_stereo.wav").c_str(), FMOD_LOOP_NORMAL, nullptr, &sound), FMOD_OK);
    std::atomic<int> blocks{0};
    FMOD_DSP_DESCRIPTION description = {};
    description.read = &CountBlock;
    description.userdata = &blocks;
    for (int round = 0; round < 40; ++round)
    {
        FMOD::ChannelGroup* group = nullptr;
        FMOD::DSP* unit = nullptr;
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->createChannelGroup("round", &group), FMOD_OK);
        ASSERT_EQ(system->createDSP(&description, &unit), FMOD_OK);
        ASSERT_EQ(group->addDSP(unit, nullptr), FMOD_OK);
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
        const int before = blocks.load();
        EXPECT_TRUE(WaitUntil([&] { return blocks.load() > before; }));
        EXPECT_EQ(unit->release(), FMOD_OK);
        EXPECT_EQ(channel->stop(), FMOD_OK);
        EXPECT_EQ(group->release(), FMOD_OK);
        system->update();
    }
    stop.store(true);
    first.join();
    second.join();
    EXPECT_GT(opened.load(), 0);
}
} // namespace MORIX_TEST_LOCAL
