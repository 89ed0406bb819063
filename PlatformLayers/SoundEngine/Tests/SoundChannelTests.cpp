// Channels: end callbacks, delays at exact clock samples, voices, positions and handles; the
// graph's structure; the result table.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Foundation/Threads/MainThread.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "PlatformLayers/SoundEngine/SoundSystemObject.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Tools/TestSupport/TempFolder.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix::test;

// Drives channels, groups and units through the public calls and compares what comes out with
// exact frames. Pull(n) mixes n blocks of kTestBlock stereo frames on the calling thread, so the
// channel tests decide when the clock moves; update then runs the end callbacks of channels the
// mixer found ended and frees them. The callbacks are plain functions, so they reach the running
// test through globals that it sets and clears. The later tests balance the engine's memory, by a
// count of live allocations and by the caller's own allocator, and check the table of result
// texts.
struct EndRecord
{
    // The three vectors grow together, one entry for each end callback, so index i means the same
    // ending in all of them.
    std::vector<FMOD::Channel*> channels;
    std::vector<bool> onMainThread;
    std::vector<bool> stillReadable;
};
// The record of the running test, null between tests. Its address is also the user data Play gives
// a channel, which lets the callback tell a readable channel from a stale one.
EndRecord* g_Ends = nullptr;

FMOD_RESULT RecordEnd(FMOD_CHANNEL* raw, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    // Other callback types are not counted, and an ending that arrives after TearDown is ignored.
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END || g_Ends == nullptr)
        return FMOD_OK;
    FMOD::Channel* channel = reinterpret_cast<FMOD::Channel*>(raw);
    void* user = nullptr;
    g_Ends->channels.push_back(channel);
    g_Ends->onMainThread.push_back(morix::CurrentThreadIsMainThread());
    // True only if the call succeeds and gives back the pointer Play stored, so a channel already
    // freed or reset would record false.
    g_Ends->stillReadable.push_back(channel->getUserData(&user) == FMOD_OK && user == g_Ends);
    return FMOD_OK;
}

class SoundChannels : public testing::Test
{
protected:
    void SetUp() override { g_Ends = &m_Ends; }
    // m_Ends is destroyed before m_System, since members go in reverse order. Clearing the pointer
    // here keeps an end callback during the system's release from writing to a dead record.
    void TearDown() override { g_Ends = nullptr; }

    // Starts the channel paused and applies the wanted pause state last, so that no frame is mixed
    // before the user data and the callback are in place.
    FMOD::Channel* Play(FMOD::Sound* sound, bool paused = false)
    {
        FMOD::Channel* channel = nullptr;
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function
        // returning a channel cannot do.
        EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        EXPECT_EQ(channel->setUserData(&m_Ends), FMOD_OK);
        EXPECT_EQ(channel->setCallback(&RecordEnd), FMOD_OK);
        EXPECT_EQ(channel->setPaused(paused), FMOD_OK);
        return channel;
    }

    // The first and one past the last frame of the left channel that are not silent.
    static std::pair<size_t, size_t> SoundingSpan(const std::vector<float>& mixed)
    {
        // Starting from the frame count and 0 makes a silent mix answer {frames, 0}, which the
        // case that never starts expects. Silence up to frame 1500 and sound to the end of four
        // blocks gives {1500, 4 * kTestBlock}. A gap inside the span is not seen.
        size_t first = mixed.size() / 2, last = 0;
        for (size_t i = 0; i < mixed.size() / 2; ++i)
            if (mixed[2 * i] != 0.0f)
            {
                first = std::min(first, i);
                last = i + 1;
            }
        return {first, last};
    }

    SoundSystemHolder m_System;
    EndRecord m_Ends;
};

// Follows one channel that plays out and one that stays paused until stopped. The first is called
// back from update, the second from inside stop, and each exactly once.
TEST_F(SoundChannels, EndCallbackRunsInUpdateOnTheMainThreadAndInsideStop)
{
    FMOD::Sound* sound = MakeConstantSound(m_System.Get(), 1500);
    FMOD::Channel* ending = Play(sound);
    FMOD::Channel* waiting = Play(sound, true);
    // Two blocks are enough to run past the sound's 1500 frames.
    m_System.Pull(2);
    // The mixer found the end, but the callback waits for the main thread's update.
    bool playing = true;
    // Between the mixer's end and the next update the handle is still valid: isPlaying succeeds
    // and answers false. Only after update does it become an invalid handle.
    EXPECT_EQ(ending->isPlaying(&playing), FMOD_OK);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(m_Ends.channels.empty());
    // Mixing on another thread must not run the callback there. The join comes before the record
    // is read, so the vectors are never used by two threads at once.
    std::thread([&] { m_System.Pull(1); }).join();
    EXPECT_TRUE(m_Ends.channels.empty());
    ASSERT_EQ(m_System->update(), FMOD_OK);
    ASSERT_EQ(m_Ends.channels.size(), 1u);
    EXPECT_EQ(m_Ends.channels[0], ending);
    // An ended channel is gone; a paused one plays on until it is stopped.
    EXPECT_EQ(ending->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(waiting->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
    EXPECT_EQ(waiting->stop(), FMOD_OK);
    ASSERT_EQ(m_Ends.channels.size(), 2u);
    EXPECT_EQ(m_Ends.channels[1], waiting);
    EXPECT_EQ(m_Ends.onMainThread, std::vector<bool>({true, true}));
    // The callback may still read its channel: it is freed after the callback returns.
    EXPECT_EQ(m_Ends.stillReadable, std::vector<bool>({true, true}));
    // The handle died with the first stop, so a second one is refused and adds no callback. The
    // update below shows that a stopped channel was not also queued as ended.
    EXPECT_EQ(waiting->stop(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(m_Ends.channels.size(), 2u);
    m_System->update();
    EXPECT_EQ(m_Ends.channels.size(), 2u);
}

// Set back to 0 for each round of the test below.
int g_StopsFromCallback = 0;

// Counts calls of every type, not only ends, so the count of 1 expected below also shows that no
// other callback came.
FMOD_RESULT StopFromCallback(FMOD_CHANNEL* raw, FMOD_CHANNEL_CALLBACKTYPE, void*, void*)
{
    ++g_StopsFromCallback;
    // The channel is ending already: stopping it again neither recurses nor fails.
    return reinterpret_cast<FMOD::Channel*>(raw)->stop();
}

TEST_F(SoundChannels, StopInsideTheEndCallbackEndsTheChannelOnce)
{
    FMOD::Sound* sound = MakeConstantSound(m_System.Get(), 1500);
    // The false round ends the channel by a direct stop, the true round by playing it out and
    // calling update. Both paths run the callback, which stops the same channel again.
    for (bool viaUpdate : {false, true})
    {
        SCOPED_TRACE(viaUpdate);
        g_StopsFromCallback = 0;
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        ASSERT_EQ(channel->setCallback(&StopFromCallback), FMOD_OK);
        if (viaUpdate)
        {
            // The 1500 frames run out within two blocks, but the callback waits for the update.
            m_System.Pull(2);
            ASSERT_EQ(m_System->update(), FMOD_OK);
        }
        else
        {
            ASSERT_EQ(channel->stop(), FMOD_OK);
        }
        EXPECT_EQ(g_StopsFromCallback, 1);
        bool playing = false;
        // The nested stop must not leave the channel half ended: after either path the handle is
        // gone.
        EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    }
}

// Sets one delay for each row, pulls four blocks and looks for the exact frames where sound begins
// and stops. The rows cover a start, an end and a pause, inside a block and on its edge.
TEST_F(SoundChannels, DelaysStartEndAndPauseAtExactClockSamples)
{
    struct Case
    {
        const char* name;
        FMOD_DELAYTYPE type;
        uint64_t clock;
        // What SoundingSpan should answer: the first sounding frame and one past the last.
        size_t first, last;
        // Whether the update frees the channel. A reached end delay does; a pause or a start still
        // to come leaves the handle valid.
        bool ends;
    };
    const Case cases[] = {
        {"start inside a block", FMOD_DELAYTYPE_DSPCLOCK_START, 1500, 1500, 4 * kTestBlock, false},
        {"start on a block edge", FMOD_DELAYTYPE_DSPCLOCK_START, 2048, 2048, 4 * kTestBlock, false},
        {"end inside a block", FMOD_DELAYTYPE_DSPCLOCK_END, 2500, 0, 2500, true},
        {"pause inside a block", FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 3333, 0, 3333, false},
        {"start past the 32-bit clock", FMOD_DELAYTYPE_DSPCLOCK_START, uint64_t(1) << 32, 4 * kTestBlock, 0, false},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // A fresh system for each row starts its clock at 0, so a clock value in the table is also
        // a frame index into the pulled mix.
        SoundSystemHolder system;
        // Long enough to outlast the four blocks, so a sound that stops early was stopped by its
        // delay and not by its own length.
        FMOD::Sound* sound = MakeConstantSound(system.Get(), 20000);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        // The 64-bit clock travels as two words. 2^32 becomes high 1 and low 0; if the high word
        // were dropped, that row would start at frame 0 instead of staying silent.
        ASSERT_EQ(channel->setDelay(entry.type, static_cast<uint32_t>(entry.clock >> 32), static_cast<uint32_t>(entry.clock)), FMOD_OK);
        uint32_t hi = 0, lo = 0;
        ASSERT_EQ(channel->getDelay(entry.type, &hi, &lo), FMOD_OK);
        EXPECT_EQ((uint64_t(hi) << 32) | lo, entry.clock);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        const std::vector<float> mixed = system.Pull(4);
        const auto [first, last] = SoundingSpan(mixed);
        EXPECT_EQ(first, entry.first);
        EXPECT_EQ(last, entry.last);
        bool playing = false;
        system->update();
        EXPECT_EQ(channel->isPlaying(&playing) == FMOD_ERR_INVALID_HANDLE, entry.ends);
        // The pause delay sets the channel's own paused flag, and the position stops on the very
        // frame: 3333 frames were heard from clock 0, so the position is 3333.
        if (entry.type == FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        {
            bool paused = false;
            ASSERT_EQ(channel->getPaused(&paused), FMOD_OK);
            EXPECT_TRUE(paused);
            uint32_t position = 0;
            ASSERT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
            EXPECT_EQ(position, 3333u);
        }
        uint32_t clockHi = 0, clockLo = 0;
        ASSERT_EQ(system->getDSPClock(&clockHi, &clockLo), FMOD_OK);
        // The clock counts mixed frames whether or not a channel sounded.
        EXPECT_EQ(clockLo, 4 * kTestBlock);
    }
}

// Delays must be compared as whole 64-bit values. The low word of 2^32 + 7 is 7, far below the low
// word of the starting clock, so a compare of low words alone would take that start as long past
// and play at once.
TEST_F(SoundChannels, DelaysLandOnTheirFrameWhereTheClocksLowWordWraps)
{
    // The mixer's clock is set two blocks short of 2^32 (it takes a day of mixing to get there),
    // so that the blocks pulled cross the wrap of its low word.
    const uint64_t start = (uint64_t(1) << 32) - 2 * kTestBlock;
    struct Case
    {
        FMOD_DELAYTYPE type;
        uint64_t clock;
        // The expected frames are the delay minus the starting clock: 2^32 + 7 less (2^32 - 2 *
        // kTestBlock) is 2 * kTestBlock + 7. The row at 2^32 - 1 lands on the last frame before
        // the wrap.
        size_t first, last;
    };
    const Case cases[] = {
        {FMOD_DELAYTYPE_DSPCLOCK_START, (uint64_t(1) << 32) + 7, 2 * kTestBlock + 7, 4 * kTestBlock},
        {FMOD_DELAYTYPE_DSPCLOCK_START, (uint64_t(1) << 32) - 1, 2 * kTestBlock - 1, 4 * kTestBlock},
        {FMOD_DELAYTYPE_DSPCLOCK_START, start + 1000, 1000, 4 * kTestBlock},
        {FMOD_DELAYTYPE_DSPCLOCK_END, (uint64_t(1) << 32) + 100, 0, 2 * kTestBlock + 100},
        {FMOD_DELAYTYPE_DSPCLOCK_END, start + 1023, 0, 1023},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << entry.type << " at " << entry.clock);
        SoundSystemHolder system;
        // The clock is set through the state beneath the handle, before any channel exists or any
        // block is mixed, so nothing has yet been timed against the old value.
        morix::sound::Impl(system.Get())->clock.store(start);
        FMOD::Sound* sound = MakeConstantSound(system.Get(), 20000);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        ASSERT_EQ(channel->setDelay(entry.type, static_cast<uint32_t>(entry.clock >> 32), static_cast<uint32_t>(entry.clock)), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        const std::vector<float> mixed = system.Pull(4);
        const auto [first, last] = SoundingSpan(mixed);
        EXPECT_EQ(first, entry.first);
        EXPECT_EQ(last, entry.last);
        uint32_t hi = 0, lo = 0;
        ASSERT_EQ(system->getDSPClock(&hi, &lo), FMOD_OK);
        // Four blocks from two blocks short of 2^32 end two blocks past it: the high word has
        // carried to 1 and the low word holds 2 * kTestBlock.
        EXPECT_EQ(hi, 1u);
        EXPECT_EQ(lo, 2 * kTestBlock);
    }
}

// Channels of equal priority keep their voices in the order they were started; the one left over
// goes on without being heard. A change of priority or a stop ranks them anew.
TEST_F(SoundChannels, ChannelsBeyondTheRealVoicesAreVirtualUntilAVoiceIsFreed)
{
    // The second argument limits the system to two real voices, one fewer than the channels
    // played.
    SoundSystemHolder system(FMOD_OUTPUTTYPE_PULL, 2);
    FMOD::Sound* sound = MakeConstantSound(system.Get(), 40000);
    FMOD::Channel* channels[3] = {};
    for (FMOD::Channel*& channel : channels)
    {
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    }
    bool isVirtual[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(channels[i]->isVirtual(&isVirtual[i]), FMOD_OK);
    }
    EXPECT_FALSE(isVirtual[0]);
    EXPECT_FALSE(isVirtual[1]);
    EXPECT_TRUE(isVirtual[2]);
    // Two voices are heard (0.5 each, panned centre), the third goes on unheard.
    std::vector<float> mixed = system.Pull(1);
    // The centre pan gives each side a gain of sqrt(0.5), so two voices add up to 2 * 0.5 * 0.7071
    // = 0.7071. A third voice let through would make it about 1.06.
    EXPECT_NEAR(mixed[0], 2 * 0.5f * std::sqrt(0.5f), 1e-6f);
    uint32_t position = 0;
    ASSERT_EQ(channels[2]->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // A virtual channel's position moves with the clock, so it would come back at the right place
    // once it gets a voice.
    EXPECT_EQ(position, kTestBlock);
    // A more important channel takes a voice; a freed voice goes to the virtual one.
    ASSERT_EQ(channels[2]->setPriority(0), FMOD_OK);
    // Priority 0 is the most important. Channel 2 takes a voice and the later of the two equal
    // ones, channel 1, loses it. No block is pulled in between: isVirtual itself sees the new
    // ranking.
    ASSERT_EQ(channels[1]->isVirtual(&isVirtual[1]), FMOD_OK);
    EXPECT_TRUE(isVirtual[1]);
    ASSERT_EQ(channels[0]->stop(), FMOD_OK);
    // Stopping channel 0 leaves two channels for two voices, so channel 1 is real again, once more
    // without mixing.
    ASSERT_EQ(channels[1]->isVirtual(&isVirtual[1]), FMOD_OK);
    EXPECT_FALSE(isVirtual[1]);
}

TEST_F(SoundChannels, PositionsVolumesAndParametersAnswerWhatWasSet)
{
    // One second of sound, which keeps the conversions easy to follow: 22050 frames are 500 ms and
    // 250 ms are 11025 frames.
    FMOD::Sound* sound = MakeConstantSound(m_System.Get(), 44100, 44100);
    FMOD::Channel* channel = Play(sound, true);
    float frequency = 0.0f;
    ASSERT_EQ(channel->getFrequency(&frequency), FMOD_OK);
    EXPECT_EQ(frequency, 44100.0f);
    EXPECT_EQ(channel->setPosition(22050, FMOD_TIMEUNIT_PCM), FMOD_OK);
    uint32_t ms = 0;
    ASSERT_EQ(channel->getPosition(&ms, FMOD_TIMEUNIT_MS), FMOD_OK);
    EXPECT_EQ(ms, 500u);
    EXPECT_EQ(channel->setPosition(250, FMOD_TIMEUNIT_MS), FMOD_OK);
    uint32_t frames = 0;
    ASSERT_EQ(channel->getPosition(&frames, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(frames, 11025u);
    // The length itself lies one past the last frame, so it is refused as a position.
    EXPECT_EQ(channel->setPosition(44100, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_POSITION);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values that are not finite are refused, while the pan of 3 below is finite but out of range
    // and is clamped to 1.
    EXPECT_EQ(channel->setVolume(nan), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(channel->setFrequency(std::numeric_limits<float>::infinity()), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(channel->setPan(3.0f), FMOD_OK);
    float pan = 0.0f;
    ASSERT_EQ(channel->getPan(&pan), FMOD_OK);
    EXPECT_EQ(pan, 1.0f);
    FMOD_VECTOR orientation = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(channel->set3DConeOrientation(&orientation), FMOD_OK);
    FMOD_VECTOR read = {};
    ASSERT_EQ(channel->get3DConeOrientation(&read), FMOD_OK);
    EXPECT_EQ(read.y, 2.0f);
    FMOD_REVERB_CHANNELPROPERTIES reverb = {};
    reverb.Room = -300;
    EXPECT_EQ(channel->setReverbProperties(&reverb), FMOD_OK);
    FMOD_REVERB_CHANNELPROPERTIES readReverb = {};
    ASSERT_EQ(channel->getReverbProperties(&readReverb), FMOD_OK);
    EXPECT_EQ(readReverb.Room, -300);
    EXPECT_EQ(channel->setDelay(static_cast<FMOD_DELAYTYPE>(7), 0, 1), FMOD_ERR_INVALID_PARAM);
    // A group's pitch speeds up every channel below it.
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("fast", &group), FMOD_OK);
    // The group's pitch multiplies the channel's own frequency. With blocks of 1024 frames at
    // 48000 Hz, one block advances 1024 * 2 * 44100 / 48000 = 1881.6 frames, and the position
    // reads the whole part, 1881.
    ASSERT_EQ(group->setPitch(2.0f), FMOD_OK);
    ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
    ASSERT_EQ(channel->setPosition(0, FMOD_TIMEUNIT_PCM), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    m_System.Pull(1);
    ASSERT_EQ(channel->getPosition(&frames, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(frames, static_cast<uint32_t>(kTestBlock * 2 * 44100.0 / kTestRate));
    // Recording takes a driver that exists.
    EXPECT_EQ(m_System->recordStart(-1, sound, false), FMOD_ERR_INVALID_PARAM);
}

// Asks groups at different heights of a small tree with different depths, then plays the channel
// out to see that an ended channel no longer counts, even before it is freed.
TEST_F(SoundChannels, PlayingBelowSeesChannelsDownTheTreeToTheDepthAsked)
{
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(m_System->getMasterChannelGroup(&master), FMOD_OK);
    // master <- g1 <- g2 <- g3, one sibling g4 under master; the channel sits in g3 (depth 3).
    FMOD::ChannelGroup* groups[5] = {master, nullptr, nullptr, nullptr, nullptr};
    // A new group starts directly under the master group. The next loop moves g2 into g1 and g3
    // into g2, and g4 stays where it was made.
    for (int i = 1; i < 5; ++i)
        ASSERT_EQ(m_System->createChannelGroup("g", &groups[i]), FMOD_OK);
    for (int i = 1; i < 3; ++i)
        ASSERT_EQ(groups[i]->addGroup(groups[i + 1]), FMOD_OK);
    // Preset to the wrong answer, so a call that leaves its output untouched fails the check.
    bool playing = true;
    ASSERT_EQ(master->isPlayingBelow(64, &playing), FMOD_OK);
    EXPECT_FALSE(playing);

    FMOD::Sound* sound = MakeConstantSound(m_System.Get(), 64);
    FMOD::Channel* channel = Play(sound, true);
    ASSERT_EQ(channel->setChannelGroup(groups[3]), FMOD_OK);
    // A paused channel plays; the depth counts the levels below the group asked.
    const struct
    {
        int group;
        int32_t depth;
        // From the master group the channel is three levels down, so depth 3 finds it and depth 2
        // does not. From g1 it is two down. Depth 0 looks only at the group's own channels, and g4
        // has nothing below it at any depth.
        bool playing;
    } cases[] = {{0, 64, true}, {0, 3, true}, {0, 2, false}, {1, 2, true}, {1, 1, false}, {3, 0, true}, {4, 64, false}, {2, 64, true}};
    for (const auto& c : cases)
    {
        // Preset to the opposite of the expected answer, so that an output never written shows up.
        playing = !c.playing;
        ASSERT_EQ(groups[c.group]->isPlayingBelow(c.depth, &playing), FMOD_OK);
        EXPECT_EQ(playing, c.playing) << "group " << c.group << " depth " << c.depth;
    }
    EXPECT_EQ(master->isPlayingBelow(64, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(master->isPlayingBelow(-1, &playing), FMOD_ERR_INVALID_PARAM);

    // Played to its end: ended before the update frees it, and then gone from the group.
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    // The 64 frames end within the first block. The channel then reports that it is not playing
    // though its handle is still valid, and the groups must agree with it before the update.
    m_System.Pull(2);
    bool channelPlaying = true;
    ASSERT_EQ(channel->isPlaying(&channelPlaying), FMOD_OK);
    ASSERT_FALSE(channelPlaying);
    ASSERT_EQ(master->isPlayingBelow(64, &playing), FMOD_OK);
    EXPECT_FALSE(playing);
    ASSERT_EQ(m_System->update(), FMOD_OK);
    ASSERT_EQ(master->isPlayingBelow(64, &playing), FMOD_OK);
    EXPECT_FALSE(playing);

    ASSERT_EQ(sound->release(), FMOD_OK);
}

// The answer comes without the walk while nothing plays anywhere: each way a channel starts,
// stops, ends or is freed must keep that knowledge exact.
TEST_F(SoundChannels, PlayingBelowFollowsChannelsStartedStoppedEndedAndFreed)
{
    FMOD::ChannelGroup* groups[2] = {};
    ASSERT_EQ(m_System->getMasterChannelGroup(&groups[0]), FMOD_OK);
    ASSERT_EQ(m_System->createChannelGroup("g", &groups[1]), FMOD_OK);
    FMOD::Sound* sound = MakeConstantSound(m_System.Get(), 64);
    // The depth of 64 goes well beyond this tree, so a false answer means that nothing plays below
    // and not that the search stopped early.
    const auto playingIn = [&](int group) {
        bool answer = false;
        EXPECT_EQ(groups[group]->isPlayingBelow(64, &answer), FMOD_OK);
        return answer;
    };
    EXPECT_FALSE(playingIn(0));
    FMOD::Channel* first = Play(sound, true);
    FMOD::Channel* second = Play(sound, true);
    ASSERT_EQ(second->setChannelGroup(groups[1]), FMOD_OK);
    EXPECT_TRUE(playingIn(0));
    EXPECT_TRUE(playingIn(1));
    // One of two channels is stopped. The other still plays in the child group, so both groups
    // must go on answering true.
    ASSERT_EQ(first->stop(), FMOD_OK);
    EXPECT_TRUE(playingIn(0));
    EXPECT_TRUE(playingIn(1));
    // Played to its end, then freed by the update; a channel started afterwards counts again.
    FMOD::Channel* third = Play(sound, true);
    ASSERT_EQ(second->setPaused(false), FMOD_OK);
    m_System.Pull(2);
    // The second channel has ended, but the third is paused in the master group and a paused
    // channel counts as playing. Only the child group turns silent.
    EXPECT_TRUE(playingIn(0));
    EXPECT_FALSE(playingIn(1));
    // The update frees the channel that ended above. If it were counted out once at its end and
    // again when freed, the count would reach 0 and the master group would wrongly answer false
    // while the third channel lives.
    ASSERT_EQ(m_System->update(), FMOD_OK);
    EXPECT_TRUE(playingIn(0));
    ASSERT_EQ(third->stop(), FMOD_OK);
    EXPECT_FALSE(playingIn(0));
    // After the count has come back to 0 a new channel must raise it again.
    FMOD::Channel* fourth = Play(sound, true);
    EXPECT_TRUE(playingIn(0));
    ASSERT_EQ(fourth->stop(), FMOD_OK);
    EXPECT_FALSE(playingIn(0));
    ASSERT_EQ(sound->release(), FMOD_OK);
}

// Builds a small tree of groups and a chain of units, then takes them apart piece by piece,
// checking after each release that the neighbours are joined and that nothing is left without a
// parent.
TEST_F(SoundChannels, GroupsAndUnitsKeepTheirStructure)
{
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(m_System->getMasterChannelGroup(&master), FMOD_OK);
    FMOD::ChannelGroup* a = nullptr;
    FMOD::ChannelGroup* b = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("A", &a), FMOD_OK);
    ASSERT_EQ(m_System->createChannelGroup("B", &b), FMOD_OK);
    int32_t count = 0;
    // Counts direct children only: the two new groups here, and one once B has been moved into A.
    ASSERT_EQ(master->getNumGroups(&count), FMOD_OK);
    EXPECT_EQ(count, 2);
    // A group has one parent: adding it elsewhere moves it; a loop is refused.
    ASSERT_EQ(a->addGroup(b), FMOD_OK);
    ASSERT_EQ(master->getNumGroups(&count), FMOD_OK);
    EXPECT_EQ(count, 1);
    FMOD::ChannelGroup* parent = nullptr;
    ASSERT_EQ(b->getParentGroup(&parent), FMOD_OK);
    EXPECT_EQ(parent, a);
    // B already sits below A, so taking A in would close a loop. A group cannot be its own parent
    // either.
    EXPECT_EQ(b->addGroup(a), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(a->addGroup(a), FMOD_ERR_INVALID_PARAM);

    // Units chain in the order they are added: input 0 is the one before, output 0 the one after.
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(a->getDSPHead(&head), FMOD_OK);
    FMOD::DSP* first = nullptr;
    FMOD::DSP* second = nullptr;
    ASSERT_EQ(m_System->createDSPByType(FMOD_DSP_TYPE_MIXER, &first), FMOD_OK);
    ASSERT_EQ(m_System->createDSPByType(static_cast<FMOD_DSP_TYPE>(2), &second), FMOD_OK);
    // Each new unit goes in just before the head, so the signal runs from the group's mixing unit
    // through first and second to the head.
    ASSERT_EQ(a->addDSP(first, nullptr), FMOD_OK);
    ASSERT_EQ(a->addDSP(second, nullptr), FMOD_OK);
    FMOD::DSP* seen = nullptr;
    ASSERT_EQ(first->getOutput(0, &seen, nullptr), FMOD_OK);
    EXPECT_EQ(seen, second);
    ASSERT_EQ(second->getOutput(0, &seen, nullptr), FMOD_OK);
    EXPECT_EQ(seen, head);
    ASSERT_EQ(second->getInput(0, &seen, nullptr), FMOD_OK);
    EXPECT_EQ(seen, first);
    FMOD::DSP* mix = nullptr;
    // The unit before the first added one is the group's own mixing unit, which the test did not
    // make. It is kept to check the chain again after the release.
    ASSERT_EQ(first->getInput(0, &mix, nullptr), FMOD_OK);
    ASSERT_NE(mix, nullptr);
    // A unit cannot feed itself. Second already gets its signal from mix by way of first, so
    // connecting it back into mix would be a loop as well.
    EXPECT_EQ(head->addInput(head, nullptr), FMOD_ERR_DSP_CONNECTION);
    EXPECT_EQ(mix->addInput(second, nullptr), FMOD_ERR_DSP_CONNECTION);
    // Releasing a unit joins the units around it.
    ASSERT_EQ(first->release(), FMOD_OK);
    ASSERT_EQ(second->getInput(0, &seen, nullptr), FMOD_OK);
    // With first gone, second takes its input directly from mix, and the group's sound still
    // reaches the head.
    EXPECT_EQ(seen, mix);
    // A bad value is refused, and so is an index past the unit's parameters, while index 3 is one
    // this unit has.
    EXPECT_EQ(second->setParameter(0, std::numeric_limits<float>::quiet_NaN()), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(second->setParameter(3, 0.5f), FMOD_OK);
    EXPECT_EQ(second->setParameter(99, 0.5f), FMOD_ERR_INVALID_PARAM);
    FMOD::System* owner = nullptr;
    ASSERT_EQ(second->getSystemObject(&owner), FMOD_OK);
    // The unit answers with the very handle the caller holds, not with the address of the state
    // behind it.
    EXPECT_EQ(owner, m_System.Get());

    // Channels enumerate in their group; a released group hands them to the master group.
    FMOD::Sound* sound = MakeConstantSound(m_System.Get(), 4000);
    FMOD::Channel* channel = Play(sound, true);
    ASSERT_EQ(channel->setChannelGroup(b), FMOD_OK);
    ASSERT_EQ(b->getNumChannels(&count), FMOD_OK);
    EXPECT_EQ(count, 1);
    FMOD::Channel* listed = nullptr;
    ASSERT_EQ(b->getChannel(0, &listed), FMOD_OK);
    EXPECT_EQ(listed, channel);
    // Releasing A passes its child group B up to the master group. Releasing B then hands over its
    // channel in the same way, and the channel lives on.
    ASSERT_EQ(a->release(), FMOD_OK);
    ASSERT_EQ(b->getParentGroup(&parent), FMOD_OK);
    EXPECT_EQ(parent, master);
    ASSERT_EQ(b->release(), FMOD_OK);
    FMOD::ChannelGroup* now = nullptr;
    ASSERT_EQ(channel->getChannelGroup(&now), FMOD_OK);
    EXPECT_EQ(now, master);
    // The master group belongs to the system, so callers cannot release it.
    EXPECT_EQ(master->release(), FMOD_ERR_INVALID_HANDLE);
}

// A generator: it ignores its input and writes 0.5 to every sample. The buffer is interleaved, so
// it holds length * outchannels values.
FMOD_RESULT WriteHalf(FMOD_DSP_STATE*, float*, float* out, uint32_t length, int32_t, int32_t outchannels)
{
    std::fill(out, out + static_cast<size_t>(length) * outchannels, 0.5f);
    return FMOD_OK;
}

// Discards its input, so whatever comes before it in a chain can no longer be heard.
FMOD_RESULT WriteSilence(FMOD_DSP_STATE*, float*, float* out, uint32_t length, int32_t, int32_t outchannels)
{
    std::fill(out, out + static_cast<size_t>(length) * outchannels, 0.0f);
    return FMOD_OK;
}

// Compares with exact zero and takes in both channels. An empty mix would count as silent.
bool Silent(const std::vector<float>& mixed)
{
    return std::all_of(mixed.begin(), mixed.end(), [](float value) { return value == 0.0f; });
}

// The graph forgets a released unit in the channels too: one a channel plays as its sound and one
// in a channel's own chain.
TEST_F(SoundChannels, AReleasedUnitLeavesTheChannelThatPlaysItAndTheChainThatHoldsIt)
{
    // Only the read callback is set; the rest of the description stays zero.
    FMOD_DSP_DESCRIPTION source = {};
    source.read = &WriteHalf;
    FMOD::DSP* generator = nullptr;
    ASSERT_EQ(m_System->createDSP(&source, &generator), FMOD_OK);
    FMOD::Channel* played = nullptr;
    ASSERT_EQ(m_System->playDSP(FMOD_CHANNEL_FREE, generator, false, &played), FMOD_OK);
    EXPECT_FALSE(Silent(m_System.Pull(1)));
    ASSERT_EQ(generator->release(), FMOD_OK);
    EXPECT_TRUE(Silent(m_System.Pull(2))) << "a released unit is no channel's sound";
    bool playing = false;
    // Losing its unit silences the channel but does not end it. It still plays, with nothing to
    // read, until it is stopped.
    EXPECT_EQ(played->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
    EXPECT_EQ(played->stop(), FMOD_OK);

    FMOD_DSP_DESCRIPTION muting = {};
    muting.read = &WriteSilence;
    FMOD::DSP* silencer = nullptr;
    ASSERT_EQ(m_System->createDSP(&muting, &silencer), FMOD_OK);
    // A second of sound at 48000 Hz outlasts the blocks pulled here, so the silence below comes
    // from the unit and not from the sound's end.
    FMOD::Channel* channel = Play(MakeConstantSound(m_System.Get(), 48000));
    ASSERT_EQ(channel->addDSP(silencer, nullptr), FMOD_OK);
    EXPECT_TRUE(Silent(m_System.Pull(1)));
    ASSERT_EQ(silencer->release(), FMOD_OK);
    const std::vector<float> heard = m_System.Pull(1);
    // 0.5 times the centre gain of sqrt(0.5) is about 0.354, the level of the sound with no unit
    // in its way.
    EXPECT_NEAR(heard[0], 0.5f * std::sqrt(0.5f), 1e-4f) << "the channel's chain lost the released unit";
}

// A stereo ramp: frame k of the unit's output is (k, -k / 2) / 65536, counted across reads of
// any length.
FMOD_RESULT WriteRamp(FMOD_DSP_STATE* state, float*, float* out, uint32_t length, int32_t, int32_t outchannels)
{
    // The counter belongs to the test and arrives as the unit's user data. Because it lives
    // outside the unit, each read goes on where the last one stopped, and the test can see how
    // many frames were asked for.
    void* data = nullptr;
    reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&data);
    uint64_t& next = *static_cast<uint64_t*>(data);
    for (uint32_t i = 0; i < length; ++i, ++next)
    {
        // Dividing by 65536, a power of two, is exact in a float for the small counts reached
        // here, so the ramp itself adds no rounding error.
        out[i * outchannels] = static_cast<float>(next) / 65536.0f;
        // The right side has the opposite sign and half the slope, so swapped or merged channels
        // would be noticed.
        out[i * outchannels + 1] = -0.5f * static_cast<float>(next) / 65536.0f;
    }
    return FMOD_OK;
}

// A unit's channel plays at its frequency (times its group's pitch) as a sound does: a ramp read
// at step f / 48000 stays a ramp of that slope, linear interpolation being exact on it, and the
// unit is read for as many frames as the output took of it.
TEST_F(SoundChannels, AUnitPlaysAtItsChannelsFrequency)
{
    struct Case
    {
        float frequency;
        float groupPitch;
    };
    // The steps run from 0.5 to 2. 44100 Hz gives 0.91875, and 32000 Hz at pitch 1.5 gives exactly
    // 1, which reaches the plain rate through the group instead of the channel.
    for (const Case& c : {Case{48000.0f, 1.0f}, Case{44100.0f, 1.0f}, Case{24000.0f, 1.0f}, Case{96000.0f, 1.0f}, Case{30000.0f, 1.0f},
                          Case{48000.0f, 0.5f}, Case{32000.0f, 1.5f}})
    {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz, pitch " << c.groupPitch);
        uint64_t next = 0;
        FMOD_DSP_DESCRIPTION source = {};
        source.read = &WriteRamp;
        source.userdata = &next;
        FMOD::DSP* ramp = nullptr;
        ASSERT_EQ(m_System->createDSP(&source, &ramp), FMOD_OK);
        FMOD::ChannelGroup* group = nullptr;
        ASSERT_EQ(m_System->createChannelGroup("pitched", &group), FMOD_OK);
        ASSERT_EQ(group->setPitch(c.groupPitch), FMOD_OK);
        FMOD::Channel* played = nullptr;
        // Started paused, so the group and the frequency apply from the first frame; a block read
        // at another step would shift the whole ramp.
        ASSERT_EQ(m_System->playDSP(FMOD_CHANNEL_FREE, ramp, true, &played), FMOD_OK);
        ASSERT_EQ(played->setChannelGroup(group), FMOD_OK);
        ASSERT_EQ(played->setFrequency(c.frequency), FMOD_OK);
        ASSERT_EQ(played->setPaused(false), FMOD_OK);
        const uint32_t blocks = 4;
        const std::vector<float> heard = m_System.Pull(blocks);
        const double step = static_cast<double>(c.frequency) * c.groupPitch / kTestRate;
        for (uint32_t i = 0; i < blocks * kTestBlock; ++i)
        {
            // Output frame i falls at source position i * step. At step 0.5, frame 3 lies halfway
            // between source frames 1 and 2 and must read 1.5 / 65536.
            const double expected = static_cast<double>(i) * step / 65536.0;
            ASSERT_NEAR(heard[2 * i], expected, 1e-6) << "frame " << i;
            ASSERT_NEAR(heard[2 * i + 1], -0.5 * expected, 1e-6) << "frame " << i;
        }
        // Read a block at a time, the unit ran at most one block ahead of the last frame used.
        const double used = (blocks * kTestBlock - 1) * step + 1.0;
        EXPECT_GE(static_cast<double>(next), used);
        EXPECT_LT(static_cast<double>(next), used + kTestBlock + 1.0);
        // All rows share one system, so each takes down its channel, unit and group before the
        // next is built.
        EXPECT_EQ(played->stop(), FMOD_OK);
        EXPECT_EQ(ramp->release(), FMOD_OK);
        EXPECT_EQ(group->release(), FMOD_OK);
    }
}

// Counts live allocations before a system is made and again after it is gone. The sound, group,
// unit and last channel are left for the system's release to free.
TEST(SoundLifetime, ReleasingTheSystemLeavesNoBlockBehind)
{
    for (FMOD_OUTPUTTYPE output : {FMOD_OUTPUTTYPE_PULL, FMOD_OUTPUTTYPE_NOSOUND})
    {
        SCOPED_TRACE(output);
        // Taken before the inner block opens. The holder is destroyed at that block's end, so the
        // second count comes after the release.
        const int64_t before = LiveAllocationCount();
        {
            SoundSystemHolder system(output);
            FMOD::Sound* sound = MakeConstantSound(system.Get(), 3000);
            FMOD::ChannelGroup* group = nullptr;
            ASSERT_EQ(system->createChannelGroup("kept", &group), FMOD_OK);
            FMOD::DSP* unit = nullptr;
            ASSERT_EQ(system->createDSPByType(FMOD_DSP_TYPE_MIXER, &unit), FMOD_OK);
            ASSERT_EQ(group->addDSP(unit, nullptr), FMOD_OK);
            // Slots are used again and again; channels, units and groups left to the system's
            // release are freed by it.
            for (int round = 0; round < 3; ++round)
            {
                FMOD::Channel* channel = nullptr;
                ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
                ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
                FMOD::DSP* own = nullptr;
                ASSERT_EQ(system->createDSPByType(FMOD_DSP_TYPE_MIXER, &own), FMOD_OK);
                ASSERT_EQ(channel->addDSP(own, nullptr), FMOD_OK);
                // Only the pull output is mixed by hand; with the other one the round goes
                // straight on to the stop.
                if (output == FMOD_OUTPUTTYPE_PULL)
                    system.Pull(1);
                // The channel is stopped while its own unit is still in its chain. The unit
                // outlives it and has to be released by itself.
                ASSERT_EQ(channel->stop(), FMOD_OK);
                ASSERT_EQ(own->release(), FMOD_OK);
            }
            // Still playing when the system goes, so the release has to free a channel in use.
            FMOD::Channel* left = nullptr;
            ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &left), FMOD_OK);
        }
        EXPECT_EQ(LiveAllocationCount(), before);
    }
}

// The caller's memory: every block with its type, counted while it lives.
struct CallerMemory
{
    // Guards the maps and the counters, since the engine may allocate from more threads than the
    // test's own.
    std::mutex lock;
    // Each block with the type it was made with, which its free or resize has to name again.
    std::map<void*, FMOD_MEMORY_TYPE> live;
    // Allocations of each type so far. It never falls, and resizes are counted apart in
    // reallocations.
    std::map<FMOD_MEMORY_TYPE, int> made;
    int wrongType = 0;
    // Frees and resizes of a block that is not live, or that name another type than it was made
    // with.
    int unknownFree = 0;
    int reallocations = 0;
};
// The memory callbacks get no context pointer, so they find the tallies here. It must be set
// before they are installed and stay valid until they are taken out.
CallerMemory* g_Memory = nullptr;

// Compares for equality and not by mask, so a combination of types counts as wrong.
bool KnownType(FMOD_MEMORY_TYPE type)
{
    return type == FMOD_MEMORY_NORMAL || type == FMOD_MEMORY_STREAM_FILE || type == FMOD_MEMORY_STREAM_DECODE ||
           type == FMOD_MEMORY_SAMPLEDATA || type == FMOD_MEMORY_DSP_OUTPUTBUFFER;
}

void* CallerAllocate(uint32_t size, FMOD_MEMORY_TYPE type, const char*)
{
    void* block = nullptr;
    // Memory from posix_memalign may be passed to realloc and free, which the two callbacks below
    // do. A failed request returns null before anything is tallied.
    if (posix_memalign(&block, 16, size) != 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_Memory->lock);
    g_Memory->wrongType += KnownType(type) ? 0 : 1;
    g_Memory->live[block] = type;
    ++g_Memory->made[type];
    return block;
}

void* CallerReallocate(void* old, uint32_t size, FMOD_MEMORY_TYPE type, const char*)
{
    std::lock_guard<std::mutex> lock(g_Memory->lock);
    const auto found = g_Memory->live.find(old);
    if (found == g_Memory->live.end() || found->second != type)
        ++g_Memory->unknownFree;
    else
        g_Memory->live.erase(found);
    void* block = std::realloc(old, size);
    g_Memory->live[block] = type;
    ++g_Memory->reallocations;
    return block;
}

void CallerFree(void* block, FMOD_MEMORY_TYPE type, const char*)
{
    std::lock_guard<std::mutex> lock(g_Memory->lock);
    const auto found = g_Memory->live.find(block);
    // The entry goes before the memory does, with the lock held. Otherwise another thread could be
    // given the same address and record it, only to have its new entry erased here.
    if (found == g_Memory->live.end() || found->second != type)
        ++g_Memory->unknownFree;
    else
        g_Memory->live.erase(found);
    std::free(block);
}

TEST(SoundLifetime, EveryBlockOfTheEngineGoesThroughTheCallersMemoryWithItsType)
{
    CallerMemory memory;
    g_Memory = &memory;
    // The callbacks have to be in place before the first system is made, as they cannot be changed
    // while one lives.
    ASSERT_EQ(FMOD::Memory_Initialize(nullptr, 0, &CallerAllocate, &CallerReallocate, &CallerFree, FMOD_MEMORY_ALL), FMOD_OK);
    {
        SoundSystemHolder system;
        ASSERT_EQ(system.InitResult(), FMOD_OK);
        EXPECT_EQ(FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL), FMOD_ERR_INITIALIZED)
            << "not while a system lives";
        // A sample and a stream of a file and of a tracker module, a sound of the caller's,
        // effects, a group with its spectrum, all mixed for a while.
        TempFolder folder;
        const std::string wav = folder.Join("tone.wav");
        // Writes 30000 mono 16-bit frames at 48000 Hz. The values run from -10000 to 9999, inside
        // the 16-bit range. The printed word shows that the script reached its end.
        ASSERT_EQ(CommandOutput("/usr/bin/python3 -c \"import wave, struct; w = wave.open('" + wav +
                                "', 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000); "
                                "w.writeframes(b''.join(struct.pack('<h', (i * 37) % 20000 - 10000) for i in range(30000))); "
                                "w.close(); print('done')\""),
                  "done\n");
        FMOD::Sound* sample = nullptr;
        FMOD::Sound* stream = nullptr;
        // The same file is opened whole and as a stream, since the two ways use different types of
        // memory. The tracker module below is opened both ways too.
        ASSERT_EQ(system->createSound(wav.c_str(), FMOD_DEFAULT, nullptr, &sample), FMOD_OK);
        ASSERT_EQ(system->createSound(wav.c_str(), FMOD_CREATESTREAM | FMOD_LOOP_NORMAL, nullptr, &stream), FMOD_OK);
        const std::string module = folder.Join("music.mod");
        ASSERT_EQ(CommandOutput(std::string("/usr/bin/python3 ") + MORIX_SOUND_FIXTURES + "/tracker_model.py " + module + " && echo done"),
                  "done\n");
        FMOD::Sound* music = nullptr;
        FMOD::Sound* musicStream = nullptr;
        ASSERT_EQ(system->createSound(module.c_str(), FMOD_DEFAULT, nullptr, &music), FMOD_OK);
        ASSERT_EQ(system->createSound(module.c_str(), FMOD_CREATESTREAM, nullptr, &musicStream), FMOD_OK);
        FMOD::Sound* user = MakeConstantSound(system.Get(), 5000);
        FMOD::ChannelGroup* group = nullptr;
        ASSERT_EQ(system->createChannelGroup("analysed", &group), FMOD_OK);
        FMOD::DSP* echo = nullptr;
        ASSERT_EQ(system->createDSPByType(FMOD_DSP_TYPE_ECHO, &echo), FMOD_OK);
        ASSERT_EQ(echo->setParameter(FMOD_DSP_ECHO_DELAY, 50.0f), FMOD_OK);
        ASSERT_EQ(group->addDSP(echo, nullptr), FMOD_OK);
        for (FMOD::Sound* sound : {sample, stream, user, music, musicStream})
        {
            FMOD::Channel* channel = nullptr;
            ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
            ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
        }
        std::vector<float> spectrum(512);
        // Asked once before anything is mixed and again after eight blocks, so that the memory of
        // the analysis is covered in both states.
        ASSERT_EQ(group->getSpectrum(spectrum.data(), 512, 0, FMOD_DSP_FFT_WINDOW_HANNING), FMOD_OK);
        system.Pull(8);
        ASSERT_EQ(group->getSpectrum(spectrum.data(), 512, 0, FMOD_DSP_FFT_WINDOW_HANNING), FMOD_OK);
        // Released by hand after being played, while the other sounds are left to the system. Both
        // ways must return their blocks.
        ASSERT_EQ(sample->release(), FMOD_OK);
    }
    EXPECT_EQ(memory.wrongType, 0);
    EXPECT_EQ(memory.unknownFree, 0) << "every block is freed with the type it was made with";
    // Checked after the inner block has closed, when the system and all it owned are gone.
    EXPECT_TRUE(memory.live.empty()) << memory.live.size() << " blocks left after release";
    for (const FMOD_MEMORY_TYPE type :
         {FMOD_MEMORY_NORMAL, FMOD_MEMORY_STREAM_FILE, FMOD_MEMORY_STREAM_DECODE, FMOD_MEMORY_SAMPLEDATA, FMOD_MEMORY_DSP_OUTPUTBUFFER})
        EXPECT_GT(memory.made[type], 0) << "type " << type;
    EXPECT_GT(memory.reallocations, 0) << "a growing sample's block is resized by the callback";
    // Given back, the engine's heap serves again: nothing more reaches the callbacks.
    ASSERT_EQ(FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL), FMOD_OK);
    // The count so far. It must not move while the next system is made, used and released on the
    // engine's own heap.
    const size_t made = memory.made[FMOD_MEMORY_NORMAL];
    {
        SoundSystemHolder system;
        MakeConstantSound(system.Get(), 100);
    }
    EXPECT_EQ(static_cast<size_t>(memory.made[FMOD_MEMORY_NORMAL]), made);
    // A fixed pool of memory is not supported, and a set of callbacks without the one for resizing
    // is refused.
    EXPECT_EQ(FMOD::Memory_Initialize(&memory, 64, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(FMOD::Memory_Initialize(nullptr, 0, &CallerAllocate, nullptr, &CallerFree, FMOD_MEMORY_ALL), FMOD_ERR_INVALID_PARAM);
    // The tallies are about to go out of scope. The callbacks were already taken out above, so
    // nothing reads this pointer any more.
    g_Memory = nullptr;
}

// Checks some texts letter by letter, then the form of all the others. Most error texts end in a
// space after the full stop, and that space is part of the text callers get.
TEST(SoundResults, OneTableOfTextsWithTheKnownOnesInPlace)
{
    struct Case
    {
        int32_t value;
        const char* text;
    };
    // The last two rows lie outside the table, one above it and one below zero, and both must fall
    // back to the same text.
    const Case cases[] = {
        {0, "No errors."},
        {10, "Error trying to allocate a channel. "},
        {25, "Unsupported file or audio format. "},
        {35, "Value passed in was a NaN, Inf or denormalized float. "},
        {37, "An invalid parameter was passed to this function. "},
        {54, "Operation could not be performed because specified sound/DSP connection is not ready. "},
        {96, "Unknown error."},
        {-1, "Unknown error."},
    };
    for (const Case& entry : cases)
    {
        EXPECT_STREQ(FMOD_ErrorString(static_cast<FMOD_RESULT>(entry.value)), entry.text) << entry.value;
    }
    // Starts at 1 because the text for success has no trailing space. The fallback text has none
    // either, so a known value without a text of its own would fail here.
    for (int32_t value = 1; value < kSoundEngineResultCount; ++value)
    {
        const std::string text = FMOD_ErrorString(static_cast<FMOD_RESULT>(value));
        EXPECT_TRUE(text.size() > 2 && text.substr(text.size() - 2) == ". ") << value;
    }
}
} // namespace MORIX_TEST_LOCAL
