// Voices ranked by what is heard of them, and 3D channels placed around the listener through
// the engine's rolloff answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix::test;

// The level each side gets from MakeConstantSound's 0.5 signal at full volume in the middle. An
// equal-power pan gives each side sqrt(1/2) of the signal, not one half.
constexpr float kCentre = 0.35355339f; // 0.5 * sqrt(1 / 2)

// A query that fails is reported as a test failure and reads as false, so the comparison at the
// call may still pass.
bool IsVirtual(FMOD::Channel* channel)
{
    bool isVirtual = false;
    EXPECT_EQ(channel->isVirtual(&isVirtual), FMOD_OK);
    return isVirtual;
}

// The expected states below are ranks against a cut-off: with N channels playing and 32 real
// voices, the N - 32 lowest ranks must be virtual.
TEST(SoundVoices, TheQuietestChannelsBeyondTheRealVoicesAreVirtualAndComeBackAsLouderOnesStop)
{
    // The second argument caps the voices that are mixed. The holder's init still allows 256
    // channels, so all forty can play at once.
    SoundSystemHolder system(FMOD_OUTPUTTYPE_PULL, 32);
    FMOD::Sound* sound = MakeConstantSound(system.Get(), 200000);
    // Forty volumes, played in a shuffled order so that age and loudness disagree.
    std::vector<int> order(40);
    // 17 and 40 share no factor, so the products visit each rank exactly once: 0, 17, 34, 11, 28
    // and so on. Channels are then indexed by rank, whatever their age.
    for (int i = 0; i < 40; ++i)
        order[i] = (i * 17) % 40;
    std::vector<FMOD::Channel*> byVolume(40, nullptr);
    for (const int rank : order)
    {
        FMOD::Channel* channel = nullptr;
        // Started paused, so that the channel has its own volume before it begins to play.
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        // The + 1 keeps rank 0 at 0.01, quiet but not silent. Rank 39 plays at 0.40.
        ASSERT_EQ(channel->setVolume(0.01f * static_cast<float>(rank + 1)), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        byVolume[rank] = channel;
    }
    // 40 channels less 32 voices leaves 8, so ranks 0 to 7, at 0.01 to 0.08, are virtual. No block
    // has been pulled yet, so the ranking can't depend on mixing.
    for (int rank = 0; rank < 40; ++rank)
        EXPECT_EQ(IsVirtual(byVolume[rank]), rank < 8) << rank;
    // Only the 32 loudest are heard: 0.5 sqrt(1/2) x (0.09 + ... + 0.40).
    const std::vector<float> mixed = system.Pull(1);
    // The volumes add up to 0.01 x 49 x 32 / 2 = 7.84, which makes a sample of about 2.77. The
    // float output must therefore pass values above 1 unclipped. The tolerance is wider than
    // elsewhere because 32 voices are summed.
    EXPECT_NEAR(mixed[0], kCentre * 0.01f * (9 + 40) * 32 / 2, 1e-5f);
    uint32_t position = 0;
    ASSERT_EQ(byVolume[0]->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // Sound and mix both run at 48 kHz, so one pulled block moves the channel by 1024 frames even
    // though rank 0 is not heard.
    EXPECT_EQ(position, kTestBlock) << "a virtual channel still advances";
    // The three loudest stop: the three loudest of the virtual ones take their voices.
    for (int rank = 37; rank < 40; ++rank)
        ASSERT_EQ(byVolume[rank]->stop(), FMOD_OK);
    // 37 channels remain for 32 voices, so 5 are virtual: ranks 5, 6 and 7 have come back. This is
    // asked without another Pull, so the states must already be right when queried.
    for (int rank = 0; rank < 37; ++rank)
        EXPECT_EQ(IsVirtual(byVolume[rank]), rank < 5) << rank;
    // A muted channel is the least audible of all.
    ASSERT_EQ(byVolume[36]->setMute(true), FMOD_OK);
    // Rank 36 had a voice at 0.37. Muting it frees that voice for rank 4, the loudest of those
    // still virtual at 0.05.
    EXPECT_TRUE(IsVirtual(byVolume[36]));
    EXPECT_FALSE(IsVirtual(byVolume[4]));
    // Past the virtual count no channel is left: result 10, for sounds and units alike.
    SoundSystemHolder small;
    // 256 is the channel count the holder passes to init. The channels stay paused, which shows
    // that a paused channel still occupies its place.
    for (int i = 0; i < 256; ++i)
    {
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(small->playSound(FMOD_CHANNEL_FREE, MakeConstantSound(small.Get(), 100), true, &channel), FMOD_OK);
    }
    FMOD::Channel* refused = nullptr;
    FMOD::DSP* unit = nullptr;
    ASSERT_EQ(small->createDSPByType(FMOD_DSP_TYPE_MIXER, &unit), FMOD_OK);
    // FMOD_CHANNEL_FREE must not take over a channel already in use, not even a paused one.
    EXPECT_EQ(small->playSound(FMOD_CHANNEL_FREE, MakeConstantSound(small.Get(), 100), true, &refused), FMOD_ERR_CHANNEL_ALLOC);
    EXPECT_EQ(small->playDSP(FMOD_CHANNEL_FREE, unit, true, &refused), FMOD_ERR_CHANNEL_ALLOC);
    EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, 10);
}

// Each case ranks channel 0 by volume x group volume x audibility factor, while the pulled sample
// must contain volume x group volume alone.
TEST(SoundVoices, GroupVolumesAndAudibilityRankVoicesButTheFactorNeverScalesSound)
{
    // Two voices for three channels: exactly one channel is virtual in each case.
    SoundSystemHolder system(FMOD_OUTPUTTYPE_PULL, 2);
    FMOD::Sound* sound = MakeConstantSound(system.Get(), 200000);
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("weighted", &group), FMOD_OK);
    FMOD::Channel* channels[3] = {};
    const float volumes[3] = {1.0f, 0.5f, 0.3f};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channels[i]), FMOD_OK);
        ASSERT_EQ(channels[i]->setVolume(volumes[i]), FMOD_OK);
        ASSERT_EQ(channels[i]->setPaused(false), FMOD_OK);
    }
    // Only channel 0 joins the group, so the cases move its rank against the fixed 0.5 and 0.3 of
    // the other two.
    ASSERT_EQ(channels[0]->setChannelGroup(group), FMOD_OK);
    struct Case
    {
        float factor;
        float groupVolume;
        // The expected virtual state of channels 0, 1 and 2, in that order.
        bool virtuals[3];
        float left;
    };
    // In the first case channel 0 ranks at 1.0 x 0.1 = 0.1, below 0.3, and loses its voice, so the
    // left side is kCentre x 0.8. With a group volume of 0.4 it ranks above 0.3 and is heard at
    // 0.4; with 0.2 it drops out again.
    const Case cases[] = {
        {0.1f, 1.0f, {true, false, false}, kCentre * (0.5f + 0.3f)},
        {1.0f, 1.0f, {false, false, true}, kCentre * (1.0f + 0.5f)},
        {0.9f, 1.0f, {false, false, true}, kCentre * (1.0f + 0.5f)},
        {1.0f, 0.4f, {false, false, true}, kCentre * (0.4f + 0.5f)},
        {1.0f, 0.2f, {true, false, false}, kCentre * (0.5f + 0.3f)},
        // Ranked at 0.4 by the factor, heard at the group's 0.1.
        {4.0f, 0.1f, {false, false, true}, kCentre * (0.1f + 0.5f)},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << "factor " << entry.factor << " volume " << entry.groupVolume);
        // The cases share one system and group, so both values are set each time; otherwise one
        // would carry over from the case before.
        ASSERT_EQ(group->setAudibilityFactor(entry.factor), FMOD_OK);
        ASSERT_EQ(group->setVolume(entry.groupVolume), FMOD_OK);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(IsVirtual(channels[i]), entry.virtuals[i]) << i;
        // The first sample of the block is compared, so a new volume must hold from the block's
        // start and not fade in.
        EXPECT_NEAR(system.Pull(1)[0], entry.left, 1e-6f);
    }
}

// The callback has no parameter for the test's own data, so its answer and what it was asked pass
// through these globals. Each test sets the answer and distance it relies on.
float g_RolloffAnswer = 1.0f;
// -1 means the callback has not been asked, as a real distance is never negative.
float g_RolloffDistance = -1.0f;
FMOD::Channel* g_RolloffChannel = nullptr;

float AnswerRolloff(FMOD_CHANNEL* channel, float distance)
{
    g_RolloffDistance = distance;
    // The callback receives the C handle type. The cast makes it comparable with the pointer that
    // playSound returned.
    g_RolloffChannel = reinterpret_cast<FMOD::Channel*>(channel);
    return g_RolloffAnswer;
}

// The expected values follow one law. With p running from -1 (left) to 1 (right), left is 0.5 x
// sqrt((1 - p) / 2) and right is 0.5 x sqrt((1 + p) / 2), both scaled by the rolloff gain.
TEST(Sound3D, ThePanLawAndTheRolloffAnswerPlaceAMonoSourceAroundTheListener)
{
    struct Case
    {
        const char* name;
        FMOD_VECTOR position;
        float panLevel;
        float pan;
        float spread;
        // Since 0 stands for no callback, this table can't hold an answer of 0; the next test
        // covers that one.
        float rolloff; // 0: no callback
        FMOD_VECTOR forward;
        float left;
        float right;
    };
    const FMOD_VECTOR z = {0.0f, 0.0f, 1.0f};
    // At 45 degrees p is sin 45 = 0.7071, so right is 0.5 x sqrt(0.85355) = 0.46194. Pan level 1/2
    // mixes p = 1 with the 2D pan 0, and spread 90 scales p by 1 - 90 / 180; both give p = 0.5,
    // hence 0.25 and 0.433. Pan level also blends the rolloff towards 1: 1 + 0.5 x (0.25 - 1) =
    // 0.625.
    const Case cases[] = {
        {"right", {2, 0, 0}, 1, 0, 0, 0, z, 0.0f, 0.5f},
        {"left", {-2, 0, 0}, 1, 0, 0, 0, z, 0.5f, 0.0f},
        {"ahead", {0, 0, 2}, 1, 0, 0, 0, z, kCentre, kCentre},
        {"behind", {0, 0, -2}, 1, 0, 0, 0, z, kCentre, kCentre},
        {"at the listener", {0, 0, 0}, 1, 0, 0, 0, z, kCentre, kCentre},
        {"45 degrees right", {3, 0, 3}, 1, 0, 0, 0, z, 0.19134172f, 0.46193977f},
        {"pan level 0 is the 2D pan", {2, 0, 0}, 0, -1, 0, 0, z, 0.5f, 0.0f},
        {"pan level 1/2 blends", {2, 0, 0}, 0.5f, 0, 0, 0, z, 0.25f, 0.4330127f},
        {"spread 90 narrows", {2, 0, 0}, 1, 0, 90, 0, z, 0.25f, 0.4330127f},
        {"spread 180 centres", {2, 0, 0}, 1, 0, 180, 0, z, kCentre, kCentre},
        {"rolloff quarter", {0, 0, 2}, 1, 0, 0, 0.25f, z, 0.25f * kCentre, 0.25f * kCentre},
        {"rolloff quarter at pan level 1/2", {0, 0, 2}, 0.5f, 0, 0, 0.25f, z, 0.625f * kCentre, 0.625f * kCentre},
        {"rolloff at pan level 0 is unheard", {0, 0, 2}, 0, 0, 0, 0.25f, z, kCentre, kCentre},
        {"listener facing +X hears -Z on the right", {0, 0, -2}, 1, 0, 0, 0, {1, 0, 0}, 0.0f, 0.5f},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // A new system for each case, so that no earlier channel adds to the mix.
        SoundSystemHolder system;
        g_RolloffAnswer = entry.rolloff;
        g_RolloffDistance = -1.0f;
        ASSERT_EQ(system->set3DRolloffCallback(entry.rolloff != 0.0f ? &AnswerRolloff : nullptr), FMOD_OK);
        const FMOD_VECTOR origin = {0, 0, 0};
        const FMOD_VECTOR up = {0, 1, 0};
        // Right is up x forward. With up +Y and forward +X that is -Z, which is why the last case
        // is heard on the right.
        ASSERT_EQ(system->set3DListenerAttributes(0, &origin, &origin, &entry.forward, &up), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, MakeConstantSound(system.Get(), 10000, kTestRate, FMOD_3D), true, &channel),
                  FMOD_OK);
        ASSERT_EQ(channel->set3DAttributes(&entry.position, &origin), FMOD_OK);
        ASSERT_EQ(channel->set3DPanLevel(entry.panLevel), FMOD_OK);
        ASSERT_EQ(channel->setPan(entry.pan), FMOD_OK);
        ASSERT_EQ(channel->set3DSpread(entry.spread), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        // Runs after all the 3D settings and before the mix is pulled, the order in which FMOD
        // applies them.
        ASSERT_EQ(system->update(), FMOD_OK);
        const std::vector<float> mixed = system.Pull(1);
        EXPECT_NEAR(mixed[0], entry.left, 1e-6f);
        EXPECT_NEAR(mixed[1], entry.right, 1e-6f);
        if (entry.rolloff != 0.0f)
        {
            // Y is left out because each position in the table has y = 0.
            const float distance = std::sqrt(entry.position.x * entry.position.x + entry.position.z * entry.position.z);
            EXPECT_FLOAT_EQ(g_RolloffDistance, distance);
            EXPECT_EQ(g_RolloffChannel, channel);
        }
    }
}

TEST(Sound3D, TwoDChannelsIgnoreTheListenerAndSettingsRefuseBadValues)
{
    SoundSystemHolder system;
    // An answer of 0 makes a wrong call audible: if the rolloff were applied to the 2D channel,
    // the left side would be 0 and not kCentre.
    g_RolloffAnswer = 0.0f;
    g_RolloffDistance = -1.0f;
    ASSERT_EQ(system->set3DRolloffCallback(&AnswerRolloff), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, MakeConstantSound(system.Get(), 10000), false, &channel), FMOD_OK);
    const FMOD_VECTOR right = {5, 0, 0};
    ASSERT_EQ(channel->set3DAttributes(&right, nullptr), FMOD_OK);
    ASSERT_EQ(system->update(), FMOD_OK);
    std::vector<float> mixed = system.Pull(1);
    EXPECT_NEAR(mixed[0], kCentre, 1e-6f);
    EXPECT_EQ(g_RolloffDistance, -1.0f) << "no rolloff is asked for a 2D channel";
    // Switched to 3D, the same channel goes right and takes the rolloff's silence.
    ASSERT_EQ(channel->setMode(FMOD_3D), FMOD_OK);
    FMOD_MODE mode = 0;
    ASSERT_EQ(channel->getMode(&mode), FMOD_OK);
    EXPECT_TRUE(mode & FMOD_3D);
    ASSERT_EQ(system->update(), FMOD_OK);
    mixed = system.Pull(1);
    // The gain of 0 silences both sides, so the samples can't show the direction. That the new
    // position is in use shows in the distance of 5 below.
    EXPECT_EQ(mixed[0], 0.0f);
    EXPECT_EQ(mixed[1], 0.0f);
    EXPECT_FLOAT_EQ(g_RolloffDistance, 5.0f);
    // The two modes exclude each other, so asking for both is refused.
    EXPECT_EQ(channel->setMode(FMOD_2D | FMOD_3D), FMOD_ERR_INVALID_PARAM);

    const FMOD_VECTOR zero = {0, 0, 0};
    const FMOD_VECTOR nan = {std::nanf(""), 0, 0};
    // Refused in turn: a listener index other than 0, a forward vector without a direction, and a
    // NaN, which has its own result code.
    EXPECT_EQ(system->set3DListenerAttributes(1, &zero, nullptr, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->set3DListenerAttributes(0, nullptr, nullptr, &zero, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->set3DListenerAttributes(0, &nan, nullptr, nullptr, nullptr), FMOD_ERR_INVALID_FLOAT);
    EXPECT_EQ(system->set3DSettings(0.0f, 1.0f, 1.0f), FMOD_OK);
    // Zero is accepted for the first setting but not for the second.
    EXPECT_EQ(system->set3DSettings(0.0f, 0.0f, 1.0f), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->set3DSettings(std::nanf(""), 1.0f, 1.0f), FMOD_ERR_INVALID_FLOAT);
    // Starting from -1 proves that the getter wrote the value. Reading 0 also shows that the
    // refused NaN did not replace the accepted setting.
    float doppler = -1.0f;
    ASSERT_EQ(system->get3DSettings(&doppler, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(doppler, 0.0f);
}
} // namespace MORIX_TEST_LOCAL
