// Sounds of the caller's made as streams with a PCM reader: pulled from the reader as they play
// (16-bit widened to floats), told of each new place through the set-position callback, and
// ending at their length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace test;

// The reader writes the frame index (mod 1000, 16-bit) from its own position.
struct Ramp
{
    uint32_t position = 0;
    uint64_t bytesRead = 0;
    std::vector<uint32_t> places;
};
Ramp g_Ramp;

FMOD_RESULT RampRead(FMOD_SOUND*, void* data, uint32_t length)
{
    int16_t* out = static_cast<int16_t*>(data);
    for (uint32_t i = 0; i < length / 2; ++i)
        out[i] = static_cast<int16_t>((g_Ramp.position++ % 1000) * 16);
    g_Ramp.bytesRead += length;
    return FMOD_OK;
}

FMOD_RESULT RampPlace(FMOD_SOUND*, int32_t, uint32_t position, FMOD_TIMEUNIT)
{
    g_Ramp.places.push_back(position);
    g_Ramp.position = position;
    return FMOD_OK;
}

TEST(SoundUserStream, AStreamIsReadFromItsReaderAsItPlays)
{
    SoundSystemHolder system;
    ASSERT_EQ(system.InitResult(), FMOD_OK);
    g_Ramp = Ramp();
    const uint32_t frames = 40000; // past the ring of 32768 frames
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = kTestRate;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    info.length = frames * 2;
    info.pcmreadcallback = &RampRead;
    info.pcmsetposcallback = &RampPlace;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_LOOP_OFF, &info, &sound), FMOD_OK);
    EXPECT_EQ(g_Ramp.bytesRead, 0u);
    uint32_t length = 0;
    ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(length, frames);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    ASSERT_EQ(g_Ramp.places, std::vector<uint32_t>{0});
    const uint32_t blocks = 40;
    const std::vector<float> out = system.Pull(blocks);
    // Mono at pan 0 reaches each side times sqrt(1/2); the sound ends at its length.
    const float pan = static_cast<float>(std::sqrt(0.5));
    for (uint32_t i = 0; i < blocks * kTestBlock; ++i)
    {
        const float expected = i < frames ? static_cast<float>((i % 1000) * 16) / 32768.0f * pan : 0.0f;
        ASSERT_NEAR(out[2 * i], expected, 1e-6f) << "frame " << i;
    }
    EXPECT_EQ(g_Ramp.bytesRead, frames * 2u);
    // A new place goes to the reader as a frame.
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    ASSERT_EQ(channel->setPosition(30000, FMOD_TIMEUNIT_PCM), FMOD_OK);
    const std::vector<float> moved = system.Pull(1);
    ASSERT_EQ(g_Ramp.places.back(), 30000u);
    EXPECT_NEAR(moved[0], static_cast<float>((30000 % 1000) * 16) / 32768.0f * pan, 1e-6f);
    EXPECT_NEAR(moved[2 * 5], static_cast<float>((30005 % 1000) * 16) / 32768.0f * pan, 1e-6f);
    sound->release();
}

// A reader fed as the sound plays (a movie's queue): it answers FMOD_ERR_NOTREADY, taking
// nothing, while it holds fewer bytes than asked for.
std::deque<int16_t> g_Fed;
uint32_t g_FedCount = 0;

void Feed(uint32_t frames)
{
    for (uint32_t i = 0; i < frames; ++i, ++g_FedCount)
        g_Fed.push_back(static_cast<int16_t>((g_FedCount % 1000 + 1) * 16));
}

FMOD_RESULT FedRead(FMOD_SOUND*, void* data, uint32_t length)
{
    if (g_Fed.size() < length / 2)
        return FMOD_ERR_NOTREADY;
    int16_t* out = static_cast<int16_t*>(data);
    for (uint32_t i = 0; i < length / 2; ++i)
    {
        out[i] = g_Fed.front();
        g_Fed.pop_front();
    }
    return FMOD_OK;
}

// A reader short of a read is asked again later: the stream plays on from what its ring holds,
// so that sound fed before the ring runs out follows on without a gap, and once the ring runs
// dry the channel waits, silent, and goes on with the next frame fed.
TEST(SoundUserStream, AReaderWithNothingYetIsAskedAgainAndItsStreamLosesNoFrame)
{
    SoundSystemHolder system;
    ASSERT_EQ(system.InitResult(), FMOD_OK);
    g_Fed.clear();
    g_FedCount = 0;
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = kTestRate;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    info.length = 0xFFFFFFFFu;
    info.decodebuffersize = 2048; // a ring of 4096 frames, read 4096 at most at once
    info.pcmreadcallback = &FedRead;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_LOOP_OFF, &info, &sound), FMOD_OK);
    Feed(6000);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // Two blocks leave the reader 880 frames, short of the next read of 1024, while the ring
    // still holds three blocks; what is fed then comes in time.
    std::vector<float> out = system.Pull(2);
    for (uint32_t block = 0; block < 4; ++block)
    {
        const std::vector<float> more = system.Pull(1);
        out.insert(out.end(), more.begin(), more.end());
        Feed(1500);
    }
    // Then nothing for a while: the ring runs dry and the channel waits.
    for (uint32_t block = 0; block < 10; ++block)
    {
        const std::vector<float> more = system.Pull(1);
        out.insert(out.end(), more.begin(), more.end());
    }
    const uint32_t fedBeforeWait = g_FedCount;
    Feed(8192);
    for (uint32_t block = 0; block < 4; ++block)
    {
        const std::vector<float> more = system.Pull(1);
        out.insert(out.end(), more.begin(), more.end());
    }
    const float pan = static_cast<float>(std::sqrt(0.5));
    auto fed = [&](uint32_t k) { return static_cast<float>((k % 1000 + 1) * 16) / 32768.0f * pan; };
    const uint32_t frames = static_cast<uint32_t>(out.size() / 2);
    uint32_t k = 0;
    uint32_t i = 0;
    // Whatever was fed before the wait plays at once, frame after frame, as far as whole reads
    // (a block's worth each, once the ring is full) took it.
    const uint32_t firstRun = fedBeforeWait - fedBeforeWait % kTestBlock;
    for (; k < firstRun && i < frames; ++i, ++k)
        ASSERT_NEAR(out[2 * i], fed(k), 1e-6f) << "frame " << i << " of the stream's first run";
    EXPECT_EQ(k, firstRun);
    // The rest of it is read once the reader holds a whole read again; until then silence.
    uint32_t silent = 0;
    while (i < frames && out[2 * i] == 0.0f)
        ++i, ++silent;
    EXPECT_GT(silent, 0u) << "the channel waited for the reader";
    for (; i < frames; ++i, ++k)
        ASSERT_NEAR(out[2 * i], fed(k), 1e-6f) << "frame " << i << " after the wait: no frame was lost";
    EXPECT_EQ(k, firstRun + 4 * kTestBlock);
    sound->release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
