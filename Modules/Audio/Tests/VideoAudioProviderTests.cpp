// The video audio provider: its ring size, its fills (silence, the fade-in after the silent
// block, skips, underruns) held to a NumPy model, a producer thread feeding it through a source
// on the pull output, and a source destroyed before the video side lets go.
#include "Modules/Audio/Public/VideoAudioProvider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioSourceTestSupport.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint32_t kBlockFrames = 1024;

std::vector<float> RingData(uint32_t frames)
{
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < 2; ++c)
            out[i * 2 + c] = 0.5f * std::sin(static_cast<float>(0.01 * i + c));
    return out;
}

const std::vector<float>& ModelCase(const char* name)
{
    static test::TempFolder folder;
    static const bool made = [] {
        const std::string output = test::CommandOutput("/usr/bin/python3 " + std::string(MORIX_AUDIO_FIXTURES) + "/video_provider_model.py " +
                                                       folder.Path() + " 2>&1");
        EXPECT_EQ(output, "");
        return true;
    }();
    (void)made;
    static std::vector<std::pair<std::string, std::vector<float>>> cases;
    for (const auto& entry : cases)
        if (entry.first == name)
            return entry.second;
    cases.emplace_back(name, test::ReadFloats(folder.Join(std::string(name) + ".f32")));
    return cases.back().second;
}

TEST(VideoAudioProvider, TheRingHoldsBetweenOneAndTwoSecondsInAPowerOfTwo)
{
    // Largest power of two not above 8 × rate × channels − 1.
    EXPECT_EQ(VideoAudioProvider::RingCapacityFor(2, 48000), 524288u);
    EXPECT_EQ(VideoAudioProvider::RingCapacityFor(1, 44100), 262144u);
    EXPECT_EQ(VideoAudioProvider::RingCapacityFor(6, 48000), 2097152u);
    EXPECT_EQ(VideoAudioProvider::RingCapacityFor(0, 48000), 0u);
    EXPECT_EQ(VideoAudioProvider::RingCapacityFor(2, 0), 0u);
    const float* table = VideoAudioProvider::FadeTable();
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_NEAR(table[32], 0.5f, 1e-6f);
    EXPECT_EQ(VideoAudioProvider::FadeTable(), table);
}

TEST(VideoAudioProvider, FillsFollowTheModel)
{
    struct Case
    {
        const char* name;
        uint32_t buffered;
        bool skip;
        bool fadedOutAfter;
    };
    const Case cases[] = {{"first", 2000, false, false}, {"skip", 1000, true, true}, {"underrun", 100, false, true}, {"exact", 960, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VideoAudioProvider provider(2, 48000);
        // Nothing buffered: silence, still faded out.
        std::vector<float> out(kBlockFrames * 2, 9.0f);
        provider.Fill(out.data(), static_cast<uint32_t>(out.size()));
        EXPECT_EQ(out, std::vector<float>(out.size(), 0.0f));
        EXPECT_TRUE(provider.IsFadedOut());
        const std::vector<float> data = RingData(c.buffered);
        ASSERT_EQ(provider.Write(data.data(), c.buffered), c.buffered);
        if (c.skip)
        {
            EXPECT_EQ(provider.SkipBufferedAudio(), static_cast<int64_t>(c.buffered));
        }
        provider.Fill(out.data(), static_cast<uint32_t>(out.size()));
        const std::vector<float>& expected = ModelCase(c.name);
        ASSERT_EQ(expected.size(), out.size());
        const long mismatch = test::FirstMismatch(out, expected, 1e-6f);
        EXPECT_EQ(mismatch, -1) << "at sample " << mismatch << ": " << out[mismatch > 0 ? mismatch : 0] << " against "
                                << expected[mismatch > 0 ? mismatch : 0];
        EXPECT_EQ(provider.IsFadedOut(), c.fadedOutAfter);
    }
}

TEST(VideoAudioProvider, TheProducerNeverOverrunsTheReader)
{
    VideoAudioProvider provider(2, 48000);
    const uint32_t ringFrames = provider.GetRingCapacity() / 8;
    const std::vector<float> data = RingData(ringFrames + 10);
    EXPECT_EQ(provider.Write(data.data(), ringFrames + 10), ringFrames);
    EXPECT_EQ(provider.Write(data.data(), 1), 0u);
    // Across the storage's end: the frames come back in order.
    std::vector<float> out((ringFrames - 100) * 2);
    provider.Fill(out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_EQ(provider.Write(data.data() + 2 * 50, 200), 200u);
    std::vector<float> rest(300 * 2);
    provider.Fill(rest.data(), static_cast<uint32_t>(rest.size()));
    // The 164 frames left, then the new ones (no fade: more stays buffered after the block).
    EXPECT_EQ(rest[0], data[2 * (ringFrames - 164)]);
    EXPECT_EQ(rest[2 * 163 + 1], data[2 * (ringFrames - 1) + 1]);
    EXPECT_EQ(rest[2 * 164], data[2 * 50]);
    EXPECT_EQ(rest[2 * 299 + 1], data[2 * 185 + 1]);
}

class VideoAudioProviderSourceTest : public test::AudioSourceTest
{
};

TEST_F(VideoAudioProviderSourceTest, AProducerThreadIsHeardThroughTheSourceAndADestroyedSourceDetaches)
{
    // Not among the fixture's objects: the test destroys it itself.
    GameObject* gameObject = test::MakeHierarchyNode("Video", nullptr, false);
    AudioSource& source = Add<AudioSource>(*gameObject);
    source.SetPlayOnAwake(false);
    gameObject->SetActive(true);
    EXPECT_EQ(source.CreateVideoAudioProvider(0, 48000), nullptr);
    VideoAudioProvider* provider = source.CreateVideoAudioProvider(2, test::kAudioTestRate);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(source.GetVideoAudioProviderCount(), 1u);
    ASSERT_NE(provider->GetDSP(), nullptr);
    ASSERT_TRUE(provider->GetChannel().IsValid());
    EXPECT_FALSE(provider->GetChannel()->m_Paused);
    // Silence until the producer writes.
    EXPECT_EQ(PullLeft(1), std::vector<float>(kBlockFrames, 0.0f));
    const std::vector<float> data = RingData(8 * kBlockFrames);
    std::thread producer([&] {
        uint32_t written = 0;
        while (written < 8 * kBlockFrames)
            written += provider->Write(data.data() + 2 * written, std::min<uint32_t>(256, 8 * kBlockFrames - written));
    });
    producer.join();
    const std::vector<float> heard = PullLeft(4);
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(heard[i], 0.0f) << i;
    // After the fade the left output follows the ring's left channel by one gain.
    const float gain = heard[200] / data[2 * (200 - 64)];
    EXPECT_GT(gain, 0.1f);
    for (uint32_t i = 128; i < heard.size(); ++i)
        ASSERT_NEAR(heard[i], data[2 * (i - 64)] * gain, 1e-5f) << i;
    // The source's per-frame update reaches the provider's channel: half the volume, half the
    // gain on the frames that follow.
    source.SetVolume(0.5f);
    audio.Frames(1);
    const std::vector<float> quieter = PullLeft(1);
    const uint32_t next = 4 * kBlockFrames - 64;
    for (uint32_t i = 0; i < kBlockFrames; ++i)
        ASSERT_NEAR(quieter[i], data[2 * (next + i)] * gain * 0.5f, 1e-5f) << i;
    // Disabled, the source's providers are silent though the video side still feeds them;
    // enabled again, they are heard through its new groups.
    gameObject->SetActive(false);
    EXPECT_EQ(PullLeft(1), std::vector<float>(kBlockFrames, 0.0f));
    gameObject->SetActive(true);
    audio.Frames(1);
    const std::vector<float> back = PullLeft(1);
    EXPECT_NE(back, std::vector<float>(kBlockFrames, 0.0f));
    EXPECT_NE(provider->GetChannel().GetInstance(), nullptr);
    // The source goes first: the provider is detached, its channel and unit gone; the video
    // side frees it.
    DestroyGameObjectHierarchy(*gameObject);
    EXPECT_TRUE(provider->IsDetached());
    EXPECT_FALSE(provider->GetChannel().IsValid());
    EXPECT_EQ(provider->GetDSP(), nullptr);
    MORIX_DELETE(provider, kMemVideo);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
