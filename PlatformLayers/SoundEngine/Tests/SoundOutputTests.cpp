// The outputs: SDL's device (the disk and dummy drivers), the null output that stands in when no
// device opens, and the threads that mix, load and stream beside the main thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "PlatformLayers/SoundEngine/Drivers/SoundOutput.h"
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

// Checks the engine's outputs from the outside: which one opens, when its blocks are mixed and on
// which thread, and whether they match those of an offline pull. Tests that depend on SDL's driver
// mostly run in a child process with its own environment and hand their findings back through
// files in the shared folder. Progress is mostly measured on the mixer's clock, polled until it
// passes a mark, since the blocks come from threads the test does not control. Further on, a
// caller's own output is registered, read by hand and swapped in while the system runs, and SDL's
// disk capture records into a sound.
TempFolder* g_Folder = nullptr;

std::string ModelPath(const std::string& file) { return g_Folder->Join(file); }

// The model's files are made once for the suite. The folder is a global and not a member because
// the free helpers below, such as PlayTwoVoices, build paths in it as well.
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

// Joins the two halves of the mixer's clock, counted in output frames. The high half is widened
// before the shift, since a 32-bit value cannot be shifted by 32: hi 1 and lo 5 give 4294967301.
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
    // Both voices start paused, so that pan, rate, volume and delay are set before either can
    // reach a block, even when a mixer thread is already running.
    if (system->playSound(FMOD_CHANNEL_FREE, mono, true, &a) != FMOD_OK ||
        system->playSound(FMOD_CHANNEL_FREE, stereo, true, &b) != FMOD_OK)
        return false;
    a->setPan(-0.5f);
    // 44100 * 0.75 = 33075 Hz, a rate unlike the output's, so the voice has to be resampled.
    a->setFrequency(44100 * 0.75f);
    b->setVolume(0.5f);
    // With a start of 0 the first voice gets no delay and sounds in the next block mixed. The
    // second is delayed in both cases and then enters at clock 700.
    if (start != 0)
        a->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(start >> 32), static_cast<uint32_t>(start));
    // The 700 is added before the value is split, so that a carry reaches the high half:
    // 4294967040 + 700 gives hi 1 and lo 444.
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
        // Set before the system opens its device, because SDL picks its driver and the disk file's
        // name when audio is opened.
        ScopedEnvironment environment({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}});
        SoundSystemHolder system(FMOD_OUTPUTTYPE_SDL);
        if (system.InitResult() != FMOD_OK)
            return false;
        // Rounds the clock down to a block's edge and goes eight blocks on: a clock two and a half
        // blocks in gives block 10. The start has to lie on an edge, as the comparison below pulls
        // start / kTestBlock whole blocks to reach it.
        const uint64_t start = (Clock(system.Get()) / kTestBlock + 8) * kTestBlock;
        if (!PlayTwoVoices(system.Get(), start))
            return false;
        // The stream is a temporary, so the number is flushed and the file closed at the end of
        // this statement, before the wait. The parent cannot see the child's variables.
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
    // Eight bytes are one stereo frame of floats. The scan goes frame by frame, so that it cannot
    // stop between the left and the right sample.
    while (firstSound + 8 <= written.size() && std::memcmp(written.data() + firstSound, std::string(8, '\0').data(), 8) == 0)
        firstSound += 8;
    // The clock runs from 0 with the first mixed block, so the file holds at least start silent
    // frames before the sound; SDL's own buffers can only add to them.
    ASSERT_GE(firstSound / 8, start);
    const size_t offset = firstSound;
    ASSERT_GE(written.size(), offset + kBlocks * kTestBlock * 2 * sizeof(float));
    std::vector<float> fromDevice(kBlocks * kTestBlock * 2);
    std::memcpy(fromDevice.data(), written.data() + offset, fromDevice.size() * sizeof(float));

    SoundSystemHolder pulled;
    ASSERT_TRUE(PlayTwoVoices(pulled.Get(), start));
    // Pulled from clock 0, silence included: a start at block 9 takes 9 + 12 = 21 blocks, of which
    // the first 9 are cut off again below.
    std::vector<float> expected = pulled.Pull(static_cast<uint32_t>(start / kTestBlock) + kBlocks);
    // The file was cut at its first frame that is not zero. Had the voice begun with a zero
    // sample, that cut would lie later than the start and the two sides would be shifted against
    // each other.
    ASSERT_NE(expected[start * 2], 0.0f);
    expected.erase(expected.begin(), expected.begin() + static_cast<long>(start * 2));
    // No tolerance: the device's thread has to give the very samples that the pull gives.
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
    // Asking for autodetection lets the null output step in when the driver cannot open. Asking
    // for SDL by name does not: init fails and the system goes on reporting the type that was
    // asked for.
    const Case cases[] = {
        // A running device output answers the SDL driver it opened.
        {"dummy", FMOD_OUTPUTTYPE_SDL, FMOD_OK, FMOD_OUTPUTTYPE_SDL_DUMMY},
        {"dummy", FMOD_OUTPUTTYPE_AUTODETECT, FMOD_OK, FMOD_OUTPUTTYPE_SDL_DUMMY},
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
        // Preset to a type that no case expects, so that a call which wrote nothing would show.
        FMOD_OUTPUTTYPE chosen = FMOD_OUTPUTTYPE_PULL;
        ASSERT_EQ(system->getOutput(&chosen), FMOD_OK);
        EXPECT_EQ(chosen, entry.chosen);
        // Holds for the failed init as well: neither the fallback nor the error may log anything.
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        if (entry.result != FMOD_OK)
            continue;
        ASSERT_TRUE(PlayTwoVoices(system.Get()));
        // Blocks go on being mixed, and ended channels still reach the main thread.
        EXPECT_TRUE(WaitUntil([&] {
            // The update runs on the main thread in each poll, while the clock it waits for is
            // moved by the output's thread.
            system->update();
            return Clock(system.Get()) >= 4 * kTestBlock;
        }));
        EXPECT_EQ(system->pullOutput(nullptr, 0), FMOD_ERR_INVALID_PARAM);
    }
}

// A mixer that counts its blocks and notes whether one was mixed on the caller's thread.
struct CountingMixer
{
    // Atomic, because the output's thread writes it while the test polls.
    std::atomic<int> blocks{0};
    std::atomic<bool> onCallersThread{false};
    // Taken when the object is built, so a counter must be made on the thread that then starts and
    // stops the output.
    std::thread::id caller = std::this_thread::get_id();

    static void Mix(void* user, float* block)
    {
        CountingMixer* self = static_cast<CountingMixer*>(user);
        block[0] = 0.0f;
        if (std::this_thread::get_id() == self->caller)
            self->onCallersThread.store(true);
        // Counted last: a test that has seen the number rise also sees the flag set by that same
        // block.
        self->blocks.fetch_add(1);
    }
};

TEST_F(SoundOutputs, TheNullAndDummyDriverOutputsMixAtOnceAtTheRatesPaceAndNotAfterTheirStop)
{
    // The null output and SDL's dummy driver (which plays nothing) mix on a thread of their own.
    // The first block comes at once, then one a block's length, never a burst (a busy machine
    // only makes fewer); once the stop returns no block is mixed, and a second start mixes
    // again. An output freed while it runs stops.
    ScopedEnvironment environment({{"SDL_AUDIODRIVER", std::string("dummy")}});
    bool sdlAudio = false;
    // The outputs are made directly here, without a system that would open SDL's audio for them.
    // The flag remembers the opening for the matching close at the end.
    ASSERT_TRUE(morix::sound::SdlAudioOpen(&sdlAudio));
    // Makes sure that the environment took effect; a real device would keep another pace.
    ASSERT_STREQ(morix::sound::SdlDriverName(), "dummy");
    struct Case
    {
        const char* name;
        morix::sound::SoundOutput* (*make)();
    };
    const Case cases[] = {{"SDL's dummy driver", &morix::sound::CreateSdlOutput}, {"the null output", &morix::sound::CreateNullOutput}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        morix::sound::SoundOutput* output = entry.make();
        CountingMixer counter;
        morix::sound::OutputFormat format;
        format.sampleRate = 48000;
        format.bufferLength = 480; // 10 ms
        for (int start = 0; start < 2; ++start)
        {
            SCOPED_TRACE(start);
            // The counter lives through both starts, so a run's blocks are counted from here.
            const int before = counter.blocks.load();
            const auto started = std::chrono::steady_clock::now();
            ASSERT_TRUE(output->Start(&format, {&CountingMixer::Mix, &counter}));
            ASSERT_TRUE(WaitUntil([&] { return counter.blocks.load() >= before + 1; }));
            // Five blocks take the pace beyond the first one, which comes at once: the other four
            // need about 40 ms.
            ASSERT_TRUE(WaitUntil([&] { return counter.blocks.load() >= before + 5; }));
            output->Stop();
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const int mixed = counter.blocks.load() - before;
            // One block at the start, one for each 10 ms gone by, and one to spare. A run of 0.043
            // s may hold 2 + 4 = 6 blocks. The time is taken after the stop, so a slow machine
            // only widens the limit.
            EXPECT_LE(mixed, 2 + static_cast<int>(elapsed / 0.010)) << "in " << elapsed << " s";
            // Four block lengths, time enough for a thread that was still running to give itself
            // away.
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            EXPECT_EQ(counter.blocks.load() - before, mixed) << "a block mixed after the stop";
        }
        // Freed while it runs, the output stops first.
        ASSERT_TRUE(output->Start(&format, {&CountingMixer::Mix, &counter}));
        // Read after the start, so the wait below needs a block mixed from here on, and the output
        // is surely running when it is freed.
        const int before = counter.blocks.load();
        ASSERT_TRUE(WaitUntil([&] { return counter.blocks.load() >= before + 1; }));
        morix::sound::DestroyOutput(output);
        const int freed = counter.blocks.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_EQ(counter.blocks.load(), freed) << "a block mixed after the output was freed";
        // The flag is not reset between runs, so this covers both starts and the one that ended in
        // the free.
        EXPECT_FALSE(counter.onCallersThread.load());
    }
    // Closed after the outputs made on it are gone.
    morix::sound::SdlAudioClose(&sdlAudio);
}

TEST_F(SoundOutputs, LockedBytesAreWrittenWhileTheSoundPlays)
{
    SoundSystemHolder system(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system.InitResult(), FMOD_OK);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(ModelPath("pcm16_mono.wav").c_str(), FMOD_LOOP_NORMAL, nullptr, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    // Not paused: the timer's thread reads the sound's samples while the loop below rewrites them.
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
        // A lock hands back two parts, so that a range running over the sound's end can go on at
        // its beginning; both are filled with a byte that changes from round to round.
        ASSERT_EQ(sound->lock(39000, 2000, &first, &second, &firstLength, &secondLength), FMOD_OK);
        std::memset(first, round & 0xff, firstLength);
        std::memset(second, round & 0xff, secondLength);
        ASSERT_EQ(sound->unlock(first, second, firstLength, secondLength), FMOD_OK);
        // Locked twice is refused; the mixer goes on after every unlock.
        ASSERT_EQ(sound->lock(0, 2, &first, &second, &firstLength, &secondLength), FMOD_OK);
        // The refused lock gets variables of its own, since the unlock after it still needs the
        // pointers and lengths of the lock that holds.
        void* again[2] = {};
        uint32_t againLength[2] = {};
        EXPECT_EQ(sound->lock(0, 2, &again[0], &again[1], &againLength[0], &againLength[1]), FMOD_ERR_ALREADYLOCKED);
        ASSERT_EQ(sound->unlock(first, second, firstLength, secondLength), FMOD_OK);
        // Gives the mixer's thread a chance to run between two rounds of locking.
        std::this_thread::yield();
    }
    // The loop also ends at its deadline; this tells a mixer that moved on from one that hung.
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
    // 176400 Hz against an output of 48000 eats 3.675 source frames for each frame mixed, so the
    // 80000 frames waited for below use up 294000, and the stream has to loop and refill on the
    // way.
    ASSERT_EQ(channel->setFrequency(44100 * 4.0f), FMOD_OK);
    const uint64_t start = Clock(system.Get());
    EXPECT_TRUE(WaitUntil([&] { return Clock(system.Get()) > start + 80000; }));
    // The new position has to read back at once and exactly, although the mixer's thread goes on
    // running.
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
    // Since the jump at least 20000 frames were mixed, some 73500 of the source. Counted on
    // without wrapping, the position would stand near 85800; a looped one stays within the file.
    EXPECT_LT(position, 20000u);
    EXPECT_EQ(stream->release(), FMOD_OK);
    // Releasing the stream takes its channel along, so the old channel handle must answer as
    // invalid and not as stopped.
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
}

// Counts the mixed blocks into the atomic that the description's userdata points to, and passes
// the signal on unchanged. The counter has to outlive the unit, as the mixer's thread writes to it
// in each block.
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
    // Two threads open sounds and set the master volume (mostly to the value it has) while the
    // main thread changes the graph and the master volume and a mixer thread runs; units and
    // channels released meanwhile are never touched after they are freed.
    SoundSystemHolder system(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system.InitResult(), FMOD_OK);
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    // Captures the test's locals by reference, so both threads must be joined before the function
    // returns.
    auto opener = [&](const char* file, FMOD_MODE mode) {
        while (!stop.load())
        {
            float volume = 0.0f;
            // Other threads set the same volume between these calls, so no value is expected here,
            // only that the calls succeed.
            EXPECT_EQ(master->getVolume(&volume), FMOD_OK);
            EXPECT_EQ(master->setVolume(volume), FMOD_OK);
            EXPECT_EQ(master->setVolume(1.0f), FMOD_OK);
            FMOD::Sound* sound = nullptr;
            // An open that fails is simply tried again in the next turn; the count at the end asks
            // for at least one that worked.
            if (system->createSound(ModelPath(file).c_str(), mode, nullptr, &sound) == FMOD_OK)
            {
                opened.fetch_add(1);
                sound->release();
            }
        }
    };
    // One thread loads whole sounds and the other opens streams, so both ways of loading run
    // against the mixer.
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
        // Alternates between 1 and 0.75, so that the value the other threads read and write back
        // does change at times.
        ASSERT_EQ(master->setVolume(round % 2 == 0 ? 1.0f : 0.75f), FMOD_OK);
        ASSERT_EQ(group->setVolume(0.5f), FMOD_OK);
        // Waits for a block counted after the unit was joined in. Without it the round could
        // release a unit that the mixer had not yet run.
        const int before = blocks.load();
        EXPECT_TRUE(WaitUntil([&] { return blocks.load() > before; }));
        // The unit goes first, while the channel still plays through its group; then the channel
        // stops, and the emptied group is released last.
        EXPECT_EQ(unit->release(), FMOD_OK);
        EXPECT_EQ(channel->stop(), FMOD_OK);
        EXPECT_EQ(group->release(), FMOD_OK);
        system->update();
    }
    // Must come before the joins, because the threads leave their loops on this flag alone.
    stop.store(true);
    first.join();
    second.join();
    EXPECT_GT(opened.load(), 0);
}

// What a child process with the given SDL driver saw: "<drivers> <output> <name> <guid> <caps>
// <mode> <guid again>", the output after an automatic init.
std::string DriverReport(const std::optional<std::string>& driver)
{
    // All calls share this one file, so it is removed first and its text is read back before the
    // function returns.
    const std::string file = g_Folder->Join("drivers.txt");
    std::remove(file.c_str());
    const bool ran = InChildProcess([&] {
        ScopedEnvironment environment({{"SDL_AUDIODRIVER", driver}, {"SDL_DISKAUDIOFILE", g_Folder->Join("drivers.raw")}});
        FMOD::System* system = nullptr;
        // Created bare and not through the holder, because the drivers are asked about before the
        // system is initialised.
        FMOD::System_Create(&system);
        int32_t drivers = -1;
        if (system->getNumDrivers(&drivers) != FMOD_OK)
            return false;
        std::ofstream out(file);
        out << drivers;
        if (drivers > 0)
        {
            char name[256] = {};
            FMOD_GUID guid = {};
            FMOD_GUID again = {};
            FMOD_CAPS caps = 0;
            FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_MAX;
            int32_t rate = 0;
            // The second getDriverInfo passes no name and a length of 0, and must still fill in
            // the identity; the two are then compared byte for byte.
            if (system->getDriverInfo(0, name, sizeof(name), &guid) != FMOD_OK ||
                system->getDriverCaps(0, &caps, &rate, &mode) != FMOD_OK || system->getDriverInfo(0, nullptr, 0, &again) != FMOD_OK)
                return false;
            // Driver numbers run from 0, so the count itself is the first number that must be
            // refused.
            if (system->getDriverInfo(drivers, name, sizeof(name), &guid) != FMOD_ERR_INVALID_PARAM)
                return false;
            // The name is quoted because it may hold spaces. The stream goes back to decimal after
            // the identity, or the caps and the mode would be printed in hex.
            out << " \"" << name << "\" " << std::hex << guid.Data1 << guid.Data2 << guid.Data3 << std::dec << " " << caps << " " << mode << " "
                << (std::memcmp(&guid, &again, sizeof(guid)) == 0);
        }
        // No output type was set before, so this is the automatic choice.
        if (system->init(32, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
            return false;
        FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
        system->getOutput(&output);
        char named[64] = {};
        if (system->getOutputName(named, sizeof(named)) != FMOD_OK)
            return false;
        out << " output " << output << " " << named;
        system->release();
        return true;
    });
    // A failed child gives a text that matches no expected report, so the caller's comparison
    // fails and shows it.
    return ran ? TempFolder::ReadFile(file) : std::string("child failed");
}

TEST_F(SoundOutputs, DriversAreSdlsDevicesAndTheOutputNamesSdlsDriver)
{
    // Without a sound card SDL's default drivers find no device: no driver, and the automatic
    // init stands the null output in.
    EXPECT_EQ(DriverReport(std::nullopt), "0 output 1 nosound");
    // SDL's own drivers have one device each, of the format the system asks for.
    for (const auto& [driver, output] : {std::pair<const char*, int>{"dummy", 64}, {"disk", 65}})
    {
        SCOPED_TRACE(driver);
        const std::string report = DriverReport(std::string(driver));
        std::istringstream fields(report);
        int32_t drivers = 0;
        std::string name, guid, outputWord, named;
        unsigned caps = 0;
        // Starting values that fail the checks below, should the report end before its fields are
        // read.
        int mode = -1, same = 0, type = 0;
        fields >> drivers;
        ASSERT_EQ(drivers, 1) << report;
        // The identity is read as text, being hex digits run together, and the literal word
        // "output" is taken up by a field of its own.
        fields >> std::quoted(name) >> guid >> caps >> mode >> same >> outputWord >> type >> named;
        EXPECT_EQ(named, driver) << "the output is named by SDL's driver: " << report;
        EXPECT_FALSE(name.empty()) << report;
        EXPECT_EQ(caps, 0xf8u);
        EXPECT_EQ(mode, FMOD_SPEAKERMODE_STEREO) << "SDL's own devices take the system's stereo";
        EXPECT_EQ(same, 1) << "the identity is the same on every call";
        // The type is printed as the enum's number, 64 for the dummy driver and 65 for the disk.
        EXPECT_EQ(type, output) << report;
        // The same device name gives the same identity in another run.
        EXPECT_EQ(DriverReport(std::string(driver)), report);
    }
}

// SDL's disk driver, chosen by name, opens without SDL's two critical lines that it is in use;
// the engine says once in its own log where the sound goes.
TEST_F(SoundOutputs, TheDiskDriverOpensQuietlyAndTheLogSaysWhereTheSoundGoes)
{
    const std::string printed = g_Folder->Join("printed.txt");
    const std::string raw = g_Folder->Join("quiet.raw");
    const bool ran = InChildProcess([&] {
        // Points the child's stdout and stderr at a file before the system opens, so that lines
        // from SDL and from the engine both land there. Done in the child, it leaves the test
        // runner's own streams alone.
        const int into = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (into < 0 || ::dup2(into, 1) < 0 || ::dup2(into, 2) < 0)
            return false;
        ScopedEnvironment environment({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", raw}});
        SoundSystemHolder system(FMOD_OUTPUTTYPE_SDL);
        // Output that goes to a file is held in stdio's buffers, so it is pushed out before the
        // child ends.
        std::fflush(stdout);
        std::fflush(stderr);
        return system.InitResult() == FMOD_OK;
    });
    ASSERT_TRUE(ran);
    const std::string text = TempFolder::ReadFile(printed);
    EXPECT_EQ(text.find("disk i/o"), std::string::npos) << text;
    EXPECT_EQ(text.find("CRITICAL"), std::string::npos) << text;
    // The whole path and the line's end are part of the match, so a shortened or altered file name
    // fails.
    EXPECT_NE(text.find("Sound: SDL's disk driver writes the sound to " + raw + "\n"), std::string::npos) << text;
}

// SDL's dummy and disk drivers open with a buffer of a whole number of milliseconds, two at
// least, the mix block at most; SDL's other drivers take the mix block.
TEST(SoundDeviceFrames, PlayNothingDriversTakeTheShortestWholeMillisecondsBuffer)
{
    // At 48000 Hz, 2 ms are 96 frames. At 44100 Hz they would be 88.2, and the first whole number
    // of frames comes at 10 ms with 441; 22050 Hz needs 20 ms. Where the result is larger than the
    // block, the block wins: 11025 Hz would take 40 ms, 441 frames, and gets 256.
    const struct
    {
        const char* driver;
        int32_t rate;
        uint32_t block;
        uint32_t frames;
    } cases[] = {
        {"dummy", 48000, 1024, 96}, {"disk", 48000, 1024, 96},         {"dummy", 44100, 1024, 441}, {"disk", 22050, 1024, 441},
        {"dummy", 8000, 1024, 16},  {"dummy", 96000, 1024, 192},       {"dummy", 32000, 1024, 64},  {"dummy", 11025, 256, 256},
        {"dummy", 192000, 64, 64},  {"pulseaudio", 48000, 1024, 1024}, {"alsa", 44100, 512, 512},   {"", 48000, 1024, 1024},
    };
    for (const auto& c : cases)
        EXPECT_EQ(morix::sound::SdlDeviceFrames(c.driver, c.rate, c.block), c.frames) << c.driver << " " << c.rate << " " << c.block;
}

// Writes a sine of 1000 Hz with a peak of 0.5, the same in all channels. The frame number lives in
// the userdata and runs on from block to block, so the phase has no jump at a block's edge; at
// 48000 Hz a period is 48 frames.
FMOD_RESULT WriteTone(FMOD_DSP_STATE* state, float*, float* out, uint32_t length, int32_t, int32_t outchannels)
{
    void* userdata = nullptr;
    reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userdata);
    uint64_t& frame = *static_cast<uint64_t*>(userdata);
    for (uint32_t i = 0; i < length; ++i, ++frame)
        for (int32_t c = 0; c < outchannels; ++c)
            out[i * outchannels + c] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(frame) / kTestRate));
    return FMOD_OK;
}

TEST_F(SoundOutputs, DiskDriverCarriesAUnitsToneAtItsLevelAndPitch)
{
    const std::string file = g_Folder->Join("tone.raw");
    const bool ran = InChildProcess([&] {
        ScopedEnvironment environment({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}});
        SoundSystemHolder system(FMOD_OUTPUTTYPE_SDL);
        if (system.InitResult() != FMOD_OK)
            return false;
        uint64_t frame = 0;
        FMOD_DSP_DESCRIPTION description = {};
        description.read = &WriteTone;
        description.userdata = &frame;
        FMOD::DSP* tone = nullptr;
        FMOD::Channel* channel = nullptr;
        if (system->createDSP(&description, &tone) != FMOD_OK || system->playDSP(FMOD_CHANNEL_FREE, tone, true, &channel) != FMOD_OK ||
            channel->setPaused(false) != FMOD_OK)
            return false;
        // The wait has to leave a full second of tone in the file, as the script below cuts out
        // 48000 frames and the test checks that it got them.
        const uint64_t start = Clock(system.Get());
        return WaitUntil([&] { return Clock(system.Get()) >= start + 60 * kTestBlock; });
    });
    ASSERT_TRUE(ran);
    // NumPy reads the file: the left channel's RMS and spectral peak over one second of sound.
    const std::string script = "import numpy as np; x = np.fromfile('" + file +
                               "', dtype='<f4').reshape(-1, 2)[:, 0]; x = x[np.argmax(x != 0):][:48000]; "
                               "f = np.abs(np.fft.rfft(x)); print(len(x), np.sqrt(np.mean(x * x)), np.argmax(f) * 48000 / len(x))";
    // Python's errors are sent into the same pipe, so a failed import shows up in the message when
    // the three numbers cannot be read. The script starts at the first sample that is not zero,
    // which skips the leading silence and the sine's own zero at frame 0.
    std::istringstream result(CommandOutput("/usr/bin/python3 -c \"" + script + "\" 2>&1"));
    size_t frames = 0;
    double rms = 0.0, peak = 0.0;
    ASSERT_TRUE(result >> frames >> rms >> peak) << result.str();
    EXPECT_EQ(frames, 48000u);
    // A sine's RMS is its peak over the square root of two: 0.5 / 1.41421 = 0.35355.
    EXPECT_NEAR(rms, 0.35355, 1e-4);
    // Over 48000 samples at 48000 Hz the bins lie 1 Hz apart and the tone fills 1000 whole
    // periods, so the peak falls exactly on a bin and can be compared without a tolerance.
    EXPECT_EQ(peak, 1000.0);
}

TEST_F(SoundOutputs, SpeakerModesAndTheSoftwareFormatSetTheOutputChannels)
{
    struct Case
    {
        FMOD_SPEAKERMODE mode;
        int32_t requested;
        int32_t channels;
    };
    // A request of 0 leaves the number of channels to the speaker mode; any other number wins over
    // it, as in the last case, where 5.1 is cut from 6 channels to 3.
    const Case cases[] = {
        {FMOD_SPEAKERMODE_RAW, 0, 2},     {FMOD_SPEAKERMODE_MONO, 0, 1},          {FMOD_SPEAKERMODE_STEREO, 0, 2},
        {FMOD_SPEAKERMODE_QUAD, 0, 4},    {FMOD_SPEAKERMODE_SURROUND, 0, 5},      {FMOD_SPEAKERMODE_5POINT1, 0, 6},
        {FMOD_SPEAKERMODE_7POINT1, 0, 8}, {FMOD_SPEAKERMODE_STEREO_MATRIX, 0, 2}, {FMOD_SPEAKERMODE_5POINT1, 3, 3},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << entry.mode << " " << entry.requested);
        FMOD::System* system = nullptr;
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        // The pull output lets the test fetch a block by hand and see how much of the buffer it
        // fills.
        ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_PULL), FMOD_OK);
        ASSERT_EQ(system->setSpeakerMode(entry.mode), FMOD_OK);
        ASSERT_EQ(system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, entry.requested, 8), FMOD_OK);
        ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        int32_t channels = 0;
        ASSERT_EQ(system->getSoftwareFormat(nullptr, nullptr, &channels, nullptr), FMOD_OK);
        EXPECT_EQ(channels, entry.channels);
        FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_MAX;
        ASSERT_EQ(system->getSpeakerMode(&mode), FMOD_OK);
        EXPECT_EQ(mode, entry.mode);
        // The speaker mode is fixed once the system is initialised.
        EXPECT_EQ(system->setSpeakerMode(FMOD_SPEAKERMODE_STEREO), FMOD_ERR_INITIALIZED);
        // A block holds the mode's channels.
        std::vector<float> block(kTestBlock * static_cast<size_t>(channels) + 1, 7.0f);
        ASSERT_EQ(system->pullOutput(block.data(), 1), FMOD_OK);
        // The buffer is one float longer than a block and filled with 7. The block's last sample
        // must have been overwritten with silence, and the float behind it must be untouched, so a
        // wrong channel count shows either way.
        EXPECT_EQ(block[block.size() - 2], 0.0f);
        EXPECT_EQ(block.back(), 7.0f);
        system->release();
    }
    // This system is not initialised, so the settings below can still be changed.
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    EXPECT_EQ(system->setSpeakerMode(FMOD_SPEAKERMODE_MAX), FMOD_ERR_INVALID_PARAM);
    // The values just outside the range are refused; its two ends, 8000 and 192000, are accepted
    // below.
    for (const int32_t rate : {0, 7999, 192001, -48000})
        EXPECT_EQ(system->setSoftwareFormat(rate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8), FMOD_ERR_INVALID_PARAM) << rate;
    EXPECT_EQ(system->setSoftwareFormat(8000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8), FMOD_OK);
    EXPECT_EQ(system->setSoftwareFormat(192000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8), FMOD_OK);
    uint32_t version = 0;
    EXPECT_EQ(system->getVersion(&version), FMOD_OK);
    EXPECT_EQ(version, FMOD_VERSION);
    FMOD_DEBUGLEVEL level = 0;
    EXPECT_EQ(FMOD::Debug_GetLevel(&level), 80);
    EXPECT_EQ(FMOD::Debug_SetLevel(level), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(system->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES), FMOD_OK);
    // The refused 0 must not disturb the size set before it, which is read back below.
    EXPECT_EQ(system->setStreamBufferSize(0, FMOD_TIMEUNIT_RAWBYTES), FMOD_ERR_INVALID_PARAM);
    uint32_t size = 0;
    FMOD_TIMEUNIT unit = FMOD_TIMEUNIT_MS;
    EXPECT_EQ(system->getStreamBufferSize(&size, &unit), FMOD_OK);
    EXPECT_EQ(size, 64000u);
    EXPECT_EQ(unit, FMOD_TIMEUNIT_RAWBYTES);
    // The null and pull outputs have no drivers; driver 0 is always there to choose.
    EXPECT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    int32_t drivers = -1;
    EXPECT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    EXPECT_EQ(drivers, 0);
    // Driver 0 can be chosen even though the count is 0, but asking for its description is still
    // refused.
    EXPECT_EQ(system->setDriver(0), FMOD_OK);
    EXPECT_EQ(system->setDriver(1), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->getDriverInfo(0, nullptr, 0, nullptr), FMOD_ERR_INVALID_PARAM);
    system->release();
}

TEST_F(SoundOutputs, ChannelFrequenciesStayWithinTwoHundredFiftySixTimesTheOutputRate)
{
    SoundSystemHolder system;
    FMOD::Channel* channel = nullptr;
    // The channel stays paused: the test looks at the stored frequency and needs no block.
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, MakeConstantSound(system.Get(), 1000), true, &channel), FMOD_OK);
    // The output runs at 48000 Hz, so the limits are 48000 * 256 = 12288000 and 48000 / 256 =
    // 187.5. A rate of 1 is raised to the lower limit, while 0 is let through as it is.
    const std::pair<float, float> cases[] = {{1e9f, 48000.0f * 256}, {1.0f, 187.5f}, {96000.0f, 96000.0f}, {0.0f, 0.0f}};
    for (const auto& [set, expected] : cases)
    {
        ASSERT_EQ(channel->setFrequency(set), FMOD_OK);
        float frequency = -1.0f;
        ASSERT_EQ(channel->getFrequency(&frequency), FMOD_OK);
        EXPECT_EQ(frequency, expected) << set;
    }
    // NaN has no nearest limit, so it is refused and not clamped.
    EXPECT_EQ(channel->setFrequency(std::nanf("")), FMOD_ERR_INVALID_FLOAT);
}

// True while the mixer's thread is inside SlowRead; the release callback looks at it to tell
// whether it ran in the middle of a block.
std::atomic<bool> g_ReadInside{false};
std::atomic<int> g_Reads{0};
std::atomic<bool> g_ReleasedDuringRead{false};

// Copies its input through, but sleeps 5 ms between raising and lowering the flag, which gives the
// main thread time to call release during the read.
FMOD_RESULT SlowRead(FMOD_DSP_STATE*, float* in, float* out, uint32_t length, int32_t, int32_t outchannels)
{
    g_ReadInside.store(true);
    ++g_Reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::memcpy(out, in, sizeof(float) * length * static_cast<uint32_t>(outchannels));
    g_ReadInside.store(false);
    return FMOD_OK;
}

FMOD_RESULT NoteRelease(FMOD_DSP_STATE*)
{
    // Keeps what the flag said at the moment of release, since the test can look only afterwards,
    // when the read is over.
    g_ReleasedDuringRead.store(g_ReadInside.load());
    return FMOD_OK;
}

TEST_F(SoundOutputs, AUnitReleasedWhileTheMixerThreadRunsItWaitsForTheBlockToEnd)
{
    for (int round = 0; round < 5; ++round)
    {
        SoundSystemHolder system(FMOD_OUTPUTTYPE_NOSOUND);
        FMOD_DSP_DESCRIPTION description = {};
        description.read = &SlowRead;
        description.release = &NoteRelease;
        FMOD::DSP* unit = nullptr;
        ASSERT_EQ(system->createDSP(&description, &unit), FMOD_OK);
        FMOD::ChannelGroup* master = nullptr;
        ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
        // The counter is global and rounds share it, so it is reset before the unit joins the mix.
        g_Reads.store(0);
        ASSERT_EQ(master->addDSP(unit, nullptr), FMOD_OK);
        // Released from the main thread while the timer's thread is inside its read.
        ASSERT_TRUE(WaitUntil([] { return g_ReadInside.load(); }));
        // Called while the read is known to have begun. The release has to wait for that block,
        // and so the callback must have found the flag lowered.
        ASSERT_EQ(unit->release(), FMOD_OK);
        EXPECT_FALSE(g_ReleasedDuringRead.load());
        const int reads = g_Reads.load();
        // Three more blocks on the clock show that the mixer is still running, so a count that
        // stands still means the unit is gone and not that the thread hangs.
        const uint64_t clock = Clock(system.Get());
        ASSERT_TRUE(WaitUntil([&] { return Clock(system.Get()) >= clock + 3 * kTestBlock; }));
        EXPECT_EQ(g_Reads.load(), reads) << "a released unit is read no more";
    }
}

// An output of the test's: what its init saw, and the state it is handed.
struct RecorderRecord
{
    // Kept from the init callback, because the test reads mixed blocks through this state's
    // readfrommixer.
    FMOD_OUTPUT_STATE* state = nullptr;
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t bufferLength = 0;
    int32_t buffers = 0;
    int closes = 0;
};
// A global, as the callbacks are plain functions; the tests that use it clear it first.
RecorderRecord g_Recorder;

FMOD_RESULT RecorderDrivers(FMOD_OUTPUT_STATE*, int32_t* count)
{
    *count = 1;
    return FMOD_OK;
}

// The copy writes at most length bytes, and needs 9 of them for the name to end in a zero.
FMOD_RESULT RecorderDriverName(FMOD_OUTPUT_STATE*, int32_t, char* name, int32_t length)
{
    std::strncpy(name, "Recorder", static_cast<size_t>(length));
    return FMOD_OK;
}

// Notes what the system asked for. The rate comes as a pointer and is left as it is, which accepts
// it; the format is set to float, the type of the buffers the tests read into.
FMOD_RESULT RecorderInit(FMOD_OUTPUT_STATE* state, int32_t, FMOD_INITFLAGS, int32_t* rate, int32_t channels, FMOD_SOUND_FORMAT* format,
                         int32_t bufferLength, int32_t buffers, void*)
{
    g_Recorder.state = state;
    g_Recorder.rate = *rate;
    g_Recorder.channels = channels;
    g_Recorder.bufferLength = bufferLength;
    g_Recorder.buffers = buffers;
    *format = FMOD_SOUND_FORMAT_PCMFLOAT;
    return FMOD_OK;
}

FMOD_RESULT RecorderClose(FMOD_OUTPUT_STATE*)
{
    ++g_Recorder.closes;
    return FMOD_OK;
}

TEST_F(SoundOutputs, AnOutputOfTheCallersTakesMixedBlocksWhenItReadsFromTheMixer)
{
    g_Recorder = {};
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    // A writable array, so that it can be changed after the registration.
    char name[] = "MorixAudioRenderer";
    FMOD_OUTPUT_DESCRIPTION description = {};
    description.name = name;
    description.version = 0x10000;
    description.getnumdrivers = &RecorderDrivers;
    description.getdrivername = &RecorderDriverName;
    description.init = &RecorderInit;
    description.close = &RecorderClose;
    uint32_t handle = 0;
    ASSERT_EQ(system->registerOutput(&description, &handle), FMOD_OK);
    EXPECT_EQ(handle, 1u);
    name[0] = 'X'; // the system keeps its own copy
    description.polling = 1;
    // Preset to 7, so that the check below shows the refused registration writing 0.
    uint32_t refused = 7;
    EXPECT_EQ(system->registerOutput(&description, &refused), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(system->setOutputByPlugin(2), FMOD_ERR_INVALID_PARAM);
    // The output, its format and its buffers are chosen before init, which hands them on to the
    // output's own init callback.
    ASSERT_EQ(system->setOutputByPlugin(handle), FMOD_OK);
    ASSERT_EQ(system->setSoftwareFormat(kTestRate, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 6), FMOD_OK);
    ASSERT_EQ(system->setDSPBufferSize(kTestBlock, 4), FMOD_OK);
    int32_t drivers = 0;
    // Asked before init: the count and the name come from the registered callbacks.
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    EXPECT_EQ(drivers, 1);
    char driver[64] = {};
    ASSERT_EQ(system->getDriverInfo(0, driver, sizeof(driver), nullptr), FMOD_OK);
    EXPECT_STREQ(driver, "Recorder");
    ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    // Once the system runs, this way of choosing is closed; switchOutput, used in the next test,
    // is the one that works then.
    EXPECT_EQ(system->setOutputByPlugin(handle), FMOD_ERR_INITIALIZED);
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    ASSERT_EQ(system->getOutput(&output), FMOD_OK);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_PLUGIN);
    uint32_t chosen = 0;
    ASSERT_EQ(system->getOutputByPlugin(&chosen), FMOD_OK);
    EXPECT_EQ(chosen, handle);
    ASSERT_NE(g_Recorder.state, nullptr);
    EXPECT_EQ(g_Recorder.rate, kTestRate);
    EXPECT_EQ(g_Recorder.channels, 2);
    EXPECT_EQ(g_Recorder.bufferLength, static_cast<int32_t>(kTestBlock));
    EXPECT_EQ(g_Recorder.buffers, 4);
    // Nothing mixes until the output reads; then it gets what the pull output gives.
    ASSERT_TRUE(PlayTwoVoices(system, 0));
    EXPECT_EQ(Clock(system), 0u);
    std::vector<float> read(3 * kTestBlock * 2);
    ASSERT_EQ(g_Recorder.state->readfrommixer(g_Recorder.state, read.data(), 3 * kTestBlock), FMOD_OK);
    // The refused read must mix nothing, which the clock below confirms by standing at exactly
    // three blocks.
    EXPECT_EQ(g_Recorder.state->readfrommixer(g_Recorder.state, read.data(), 1000), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(Clock(system), 3u * kTestBlock);
    SoundSystemHolder pulled;
    ASSERT_TRUE(PlayTwoVoices(pulled.Get(), 0));
    EXPECT_EQ(FirstMismatch(read, pulled.Pull(3), 0.0f), -1);
    system->release();
    // Releasing the system closes the caller's output, and does so once.
    EXPECT_EQ(g_Recorder.closes, 1);
}
// A running system switched from the null output's timer to the caller's output: the timer has
// stopped when the switch returns, the mix moves only in the output's reads (as the offline pull
// of the same voices), and the switch back starts the timer again.
TEST_F(SoundOutputs, ARunningSystemSwitchesToTheCallersOutputAndBack)
{
    g_Recorder = {};
    SoundSystemHolder system(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system.InitResult(), FMOD_OK);
    FMOD_OUTPUT_DESCRIPTION description = {};
    description.name = "Recorder";
    description.version = 0x10000;
    description.getnumdrivers = &RecorderDrivers;
    description.getdrivername = &RecorderDriverName;
    description.init = &RecorderInit;
    description.close = &RecorderClose;
    uint32_t handle = 0;
    ASSERT_EQ(system->registerOutput(&description, &handle), FMOD_OK);
    // No output is registered under this handle. The refusal leaves the running one in place, as
    // the next checks show.
    EXPECT_EQ(system->switchOutput(FMOD_OUTPUTTYPE_PLUGIN, handle + 1), FMOD_ERR_INVALID_PARAM);
    FMOD_OUTPUTTYPE saved = FMOD_OUTPUTTYPE_AUTODETECT;
    // Preset to 7, since an output that is not a plugin must report 0.
    uint32_t savedPlugin = 7;
    ASSERT_EQ(system->getCurrentOutput(&saved, &savedPlugin), FMOD_OK);
    EXPECT_EQ(saved, FMOD_OUTPUTTYPE_NOSOUND);
    EXPECT_EQ(savedPlugin, 0u);
    // Lets the clock leave 0, so that the switch meets a mix already under way. PlayTwoVoices also
    // reads a start of 0 as no delay at all.
    ASSERT_TRUE(WaitUntil([&] { return Clock(system.Get()) > 0; }));

    ASSERT_EQ(system->switchOutput(FMOD_OUTPUTTYPE_PLUGIN, handle), FMOD_OK);
    ASSERT_NE(g_Recorder.state, nullptr);
    EXPECT_EQ(g_Recorder.rate, kTestRate);
    FMOD_OUTPUTTYPE current = FMOD_OUTPUTTYPE_AUTODETECT;
    uint32_t plugin = 0;
    ASSERT_EQ(system->getCurrentOutput(&current, &plugin), FMOD_OK);
    EXPECT_EQ(current, FMOD_OUTPUTTYPE_PLUGIN);
    EXPECT_EQ(plugin, handle);
    // Read after the switch has returned; from here on the clock may move only through the test's
    // reads.
    const uint64_t stopped = Clock(system.Get());
    ASSERT_EQ(stopped % kTestBlock, 0u);
    ASSERT_TRUE(PlayTwoVoices(system.Get(), stopped));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Clock(system.Get()), stopped) << "the timer mixes no more";
    std::vector<float> read(3 * kTestBlock * 2);
    ASSERT_EQ(g_Recorder.state->readfrommixer(g_Recorder.state, read.data(), 3 * kTestBlock), FMOD_OK);
    EXPECT_EQ(Clock(system.Get()), stopped + 3 * kTestBlock);
    SoundSystemHolder pulled;
    // Brings the offline system to the same clock with silent blocks before its voices are
    // started. Both sides then mix the same three blocks from the same position.
    pulled.Pull(static_cast<uint32_t>(stopped / kTestBlock));
    ASSERT_TRUE(PlayTwoVoices(pulled.Get(), stopped));
    EXPECT_EQ(FirstMismatch(read, pulled.Pull(3), 0.0f), -1);

    // Goes back by the type and the plugin number saved before the switch, and the caller's output
    // is closed on the way.
    ASSERT_EQ(system->switchOutput(saved, savedPlugin), FMOD_OK);
    EXPECT_EQ(g_Recorder.closes, 1);
    const uint64_t back = Clock(system.Get());
    EXPECT_TRUE(WaitUntil([&] { return Clock(system.Get()) > back; })) << "the timer mixes again";
}
// SDL's disk capture recorded into a 16-bit user sound: a recording that does not loop holds
// the file's first samples and ends at the sound's length; a looping one wraps to the start and
// records on until its sound goes.
TEST_F(SoundOutputs, TheDiskCaptureRecordsIntoAUserSound)
{
    const std::string input = g_Folder->Join("capture.raw");
    {
        std::vector<int16_t> ramp(48000);
        // The ramp starts again at 20000, which keeps it inside 16 bits. The recorded sound is
        // shorter than that, so sample i must simply hold i.
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<int16_t>(i % 20000);
        std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(ramp.data()), static_cast<std::streamsize>(ramp.size() * 2));
    }
    const bool ran = InChildProcess([&] {
        // A delay of 0 keeps SDL's disk driver from pausing between the buffers it reads.
        ScopedEnvironment environment({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILEIN", input}, {"SDL_DISKAUDIODELAY", "0"}});
        SoundSystemHolder system(FMOD_OUTPUTTYPE_PULL);
        int32_t drivers = 0;
        if (system.InitResult() != FMOD_OK || system->getRecordNumDrivers(&drivers) != FMOD_OK || drivers != 1)
            return false;
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = FMOD_SOUND_FORMAT_PCM16;
        // A length in bytes: 4800 samples of two bytes, a tenth of a second at 48000 Hz.
        info.length = 4800 * 2;
        FMOD::Sound* once = nullptr;
        if (system->createSound(nullptr, FMOD_OPENUSER, &info, &once) != FMOD_OK || system->recordStart(0, once, false) != FMOD_OK)
            return false;
        bool recording = true;
        // Nothing stops this recording from outside; it has to end by itself when the sound is
        // full.
        if (!WaitUntil([&] { return system->isRecording(0, &recording) == FMOD_OK && !recording; }))
            return false;
        uint32_t position = 0;
        system->getRecordPosition(0, &position);
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstLength = 0, secondLength = 0;
        // At the end the position stands at the sound's length and has not gone back to 0.
        if (position != 4800 || once->lock(0, 4800 * 2, &first, &second, &firstLength, &secondLength) != FMOD_OK)
            return false;
        // The range begins at the sound's start and does not wrap, so the first part must hold all
        // of it.
        bool matches = firstLength == 4800 * 2;
        for (int i = 0; matches && i < 4800; ++i)
            matches = static_cast<const int16_t*>(first)[i] == i;
        // Unlocked whether or not the samples matched.
        once->unlock(first, second, firstLength, secondLength);

        FMOD::Sound* looping = nullptr;
        if (!matches || system->createSound(nullptr, FMOD_OPENUSER, &info, &looping) != FMOD_OK || system->recordStart(0, looping, true) != FMOD_OK)
            return false;
        const bool wrapped = WaitUntil([&] {
            system->getRecordPosition(0, &position);
            system->isRecording(0, &recording);
            return recording && position > 0 && position < 2400;
        });
        // The sound released while it records ends the recording first.
        looping->release();
        // Asked after the release, and it must now say that nothing is recording. Stopping the
        // idle driver below still has to succeed.
        system->isRecording(0, &recording);
        once->release();
        return wrapped && !recording && system->recordStop(0) == FMOD_OK;
    });
    EXPECT_TRUE(ran);
}
} // namespace MORIX_TEST_LOCAL
