// Sounds of the caller's made as streams with a PCM reader: pulled from the reader as they play
// (16-bit widened to floats), told of each new place through the set-position callback, and
// ending at their length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
} // namespace MORIX_TEST_LOCAL
} // namespace morix
