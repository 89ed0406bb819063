// The playback engine over the WebM source on ffmpeg's fixtures, with the decode workers
// running and a wall clock the test moves by hand: preparation off the main thread, each frame
// presented by the clock against ffmpeg's own VP8 decode, the end and the loop, seeks and their
// completions, speed and stepping, and the neutral values without a media.
#include "Modules/Video/Playback/VideoMediaPlayback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/Video/Media/WebM/VideoMediaWebM.h"
#include "Modules/Video/Output/VideoMediaMemoryOutput.h"
#include "Modules/Video/Playback/VideoPlaybackScheduler.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/Tests/WebMFixtureFiles.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The clip and ffmpeg's native decode of its 90 frames, made once for the program; a copy of
// the clip whose cues are blanked out (a Void element in their place), where seeks fail.
struct Clip
{
    test::TempFolder folder;
    std::vector<uint8_t> frames;
    bool made = false;

    Clip()
    {
        test::CopyWebMFixtures(folder.Path());
        test::CommandOutput("ffmpeg -nostdin -v error -c:v vp8 -i '" + Path("clip.webm") + "' -map 0:v -f rawvideo -pix_fmt yuv420p -y '" +
                            Path("frames.yuv") + "' 2>&1");
        frames = ReadAll(Path("frames.yuv"));
        made = frames.size() == size_t(90) * kFrameBytes && MakeClipWithoutCues();
    }
    std::string Path(const std::string& name) const { return folder.Join(name); }
    const uint8_t* Luma(int64_t frame) const { return frames.data() + kFrameBytes * size_t(frame); }

    bool MakeClipWithoutCues()
    {
        std::vector<uint8_t> bytes = ReadAll(Path("clip.webm"));
        static const uint8_t kCues[4] = {0x1C, 0x53, 0xBB, 0x6B};
        // The last occurrence is the element (the first is the seek head's entry naming it).
        size_t at = std::string::npos;
        for (size_t i = 0; i + 4 <= bytes.size(); ++i)
            if (std::memcmp(bytes.data() + i, kCues, 4) == 0)
                at = i;
        if (at == std::string::npos || at + 16 > bytes.size())
            return false;
        // Void (0xEC) with an 8-byte size covering the rest of the old element.
        const uint64_t rest = bytes.size() - at - 9;
        bytes[at] = 0xEC;
        bytes[at + 1] = 0x01;
        for (int i = 0; i < 7; ++i)
            bytes[at + 2 + size_t(i)] = uint8_t(rest >> (8 * (6 - i)));
        std::ofstream(Path("cutcues.webm"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return true;
    }
    static constexpr size_t kFrameBytes = 320 * 240 * 3 / 2;
};

Clip& SharedClip()
{
    static Clip clip;
    return clip;
}

// One frame of the player's loop as far as video goes: the background callbacks, then the
// playbacks' update.
void Frame() { test::PlaybackServiceFrame(); }

// Runs frames (with a short real wait between) until the condition holds; false after 20 s.
template<typename Condition>
bool FramesUntil(Condition condition)
{
    return test::RunFramesUntil(&Frame, condition);
}

struct Counters
{
    int ends = 0;
    int firstServices = 0;
    int seeks = 0;
};

void CountEnd(void* data) { ++static_cast<Counters*>(data)->ends; }
void CountFirstService(void* data) { ++static_cast<Counters*>(data)->firstServices; }
void CountSeek(void* data) { ++static_cast<Counters*>(data)->seeks; }

// A prepared playback of the clip through the service, planar (the Y plane in its own texture).
VideoMediaPlayback* PreparedPlayback(const std::string& path, Counters& counters)
{
    VideoPlayback* playback = VideoPlaybackService::CreateForClip(path.c_str(), path.c_str(), 0, 0, kVideoMediaKindWebM, true, false,
                                                                  nullptr, CountFirstService, CountEnd, &counters);
    if (playback == nullptr || !FramesUntil([&] { return playback->IsPrepared() || playback->GetError() != 0; }))
        return nullptr;
    return static_cast<VideoMediaPlayback*>(playback);
}

// The presented Y plane (bottom-up in the texture) against ffmpeg's frame.
bool PresentedLumaEquals(VideoMediaPlayback& playback, const Clip& clip, int64_t frame)
{
    auto* output = static_cast<VideoMediaMemoryOutput*>(playback.GetOutput());
    ImageBuffer view;
    if (output == nullptr || output->GetPlaneTexture(0) == nullptr || !output->GetPlaneTexture(0)->GetWritableImage(view, 0, 0))
        return false;
    for (int32_t r = 0; r < 240; ++r)
        if (std::memcmp(view.GetRow(r), clip.Luma(frame) + size_t(239 - r) * 320, 320) != 0)
            return false;
    return true;
}

// Presents at the clock's time, frames running until a frame comes out.
bool PresentNow(VideoMediaPlayback& playback, int64_t& index)
{
    return FramesUntil([&] { return playback.PresentCurrentFrame(nullptr, &index); });
}

// Releases the playback when the test ends, passed or not.
class ReleasedAtEnd
{
public:
    explicit ReleasedAtEnd(VideoMediaPlayback* playback) : m_Playback(playback) {}
    ~ReleasedAtEnd() { VideoPlaybackService::ReleasePlayback(m_Playback); }
    ReleasedAtEnd(const ReleasedAtEnd&) = delete;
    ReleasedAtEnd& operator=(const ReleasedAtEnd&) = delete;
    VideoMediaPlayback* get() const { return m_Playback; }
    VideoMediaPlayback* operator->() const { return m_Playback; }
    VideoMediaPlayback& operator*() const { return *m_Playback; }

private:
    VideoMediaPlayback* m_Playback;
};

TEST(VideoPlayback, PreparesOffTheMainThreadAndPresentsEveryFrameByTheClock)
{
    Clip& clip = SharedClip();
    ASSERT_TRUE(clip.made) << "ffmpeg made no fixtures";
    test::ScopedTestTimeManager time;
    Counters counters;
    ReleasedAtEnd playback(PreparedPlayback(clip.Path("clip.webm"), counters));
    ASSERT_NE(playback.get(), nullptr);
    ASSERT_EQ(playback->GetError(), 0);
    // Ready once half the queue of 16 is decoded.
    EXPECT_GE(playback->GetOutput()->GetDecodedFrameCount(), 8);
    EXPECT_EQ(counters.firstServices, 1);
    EXPECT_EQ(playback->GetWidth(), 320u);
    EXPECT_EQ(playback->GetHeight(), 240u);
    EXPECT_EQ(playback->GetFrameRate(), 30.0f);
    EXPECT_EQ(playback->GetDuration(), 3.0f);
    EXPECT_EQ(playback->GetFrameCount(), 90);
    EXPECT_EQ(playback->GetAudioTrackCount(), 2);
    EXPECT_EQ(playback->GetAudioChannelCount(1), 2);
    EXPECT_EQ(playback->GetAudioLanguageCode(1), String("fra"));
    const double start = time.now;
    playback->Play();
    for (int64_t k = 0; k < 90; ++k)
    {
        // Mid-frame: frame k is due, k + 1 lies within the output's early margin.
        time.now = start + (double(k) + 0.5) / 30.0;
        int64_t index = -1;
        ASSERT_TRUE(PresentNow(*playback, index)) << k;
        ASSERT_TRUE(index == k || index == k + 1) << "time " << k << " presented " << index;
        EXPECT_TRUE(PresentedLumaEquals(*playback, clip, index)) << index;
        if (index == k + 1)
            ++k;
    }
    // Past the end: paused at 2^-52 below the duration, the end callback once.
    time.now = start + 3.5;
    Frame();
    EXPECT_EQ(counters.ends, 1);
    EXPECT_FALSE(playback->IsPlaying());
    EXPECT_EQ(playback->GetTime(), 3.0 - 2.220446049250313e-16);
    time.now = start + 4.0;
    Frame();
    Frame();
    EXPECT_EQ(counters.ends, 1);
}

TEST(VideoPlayback, ALoopingClipWrapsAndCallsTheEndEachTime)
{
    Clip& clip = SharedClip();
    ASSERT_TRUE(clip.made);
    test::ScopedTestTimeManager time;
    Counters counters;
    ReleasedAtEnd playback(PreparedPlayback(clip.Path("clip.webm"), counters));
    ASSERT_NE(playback.get(), nullptr);
    playback->SetLooping(true);
    const double start = time.now;
    playback->Play();
    // Four frames a step, mid-frame, presenting at each as a player does.
    for (int64_t step = 0; step < 52; ++step)
    {
        const double t = (double(step * 4) + 0.5) / 30.0;
        time.now = start + t;
        Frame();
        EXPECT_NEAR(playback->GetTime(), std::fmod(t, 3.0), 1e-9) << t;
        // Decoding keeps up: half the queue ready again before presenting.
        ASSERT_TRUE(FramesUntil([&] { return playback->IsPrepared(); })) << t;
        int64_t index = -1;
        ASSERT_TRUE(PresentNow(*playback, index)) << t;
        const int64_t due = (step * 4) % 90;
        EXPECT_TRUE(index == due || index == due + 1) << "time " << t << " presented " << index;
        EXPECT_TRUE(PresentedLumaEquals(*playback, clip, index)) << index;
    }
    // Wrapped at 3 s and 6 s.
    EXPECT_EQ(counters.ends, 2);
    EXPECT_TRUE(playback->IsPlaying());
}

TEST(VideoPlayback, SeeksCompleteOnTheMainThreadAndMoveTheClock)
{
    Clip& clip = SharedClip();
    ASSERT_TRUE(clip.made);
    test::ScopedTestTimeManager time;
    Counters counters;
    ReleasedAtEnd playback(PreparedPlayback(clip.Path("clip.webm"), counters));
    ASSERT_NE(playback.get(), nullptr);
    struct Row
    {
        int64_t frame;
        int64_t reached;
    };
    // A stopped clock reads 0: seeks move a paused one.
    playback->Play();
    playback->Pause();
    // Beyond the last gives the last; negative and 0 give 0.
    for (const Row& row : {Row{40, 40}, Row{500, 89}, Row{-7, 0}, Row{0, 0}, Row{61, 61}})
    {
        const int before = counters.seeks;
        playback->SetFrame(row.frame, CountSeek, &counters);
        EXPECT_FALSE(playback->PresentFrameAt(nullptr, nullptr, 0.0)) << "pending " << row.frame;
        ASSERT_TRUE(FramesUntil([&] { return counters.seeks == before + 1; })) << row.frame;
        EXPECT_NEAR(playback->GetTime(), double(row.reached) / 30.0, 1e-9) << row.frame;
        int64_t index = -1;
        ASSERT_TRUE(PresentNow(*playback, index));
        EXPECT_EQ(index, row.reached);
        EXPECT_TRUE(PresentedLumaEquals(*playback, clip, row.reached)) << row.frame;
    }
    // A seek keeping the clock completes without moving it.
    const double kept = playback->GetTime();
    const int before = counters.seeks;
    playback->SeekToTimeKeepClock(2.0, CountSeek, &counters);
    ASSERT_TRUE(FramesUntil([&] { return counters.seeks == before + 1; }));
    EXPECT_NEAR(playback->GetTime(), kept, 1e-9);
    // Speed changes keep the time; a step presents the next frame.
    const double startPlay = time.now;
    playback->Play();
    time.now = startPlay + 0.2;
    const double atChange = playback->GetTime();
    playback->SetPlaybackSpeed(2.0f);
    EXPECT_NEAR(playback->GetTime(), atChange, 1e-9);
    time.now += 0.1;
    EXPECT_NEAR(playback->GetTime(), atChange + 0.2, 1e-9);
    playback->Pause();
    playback->SetPlaybackSpeed(1.0f);
    // From a frame's own time, a step presents the next frame.
    const int seeks = counters.seeks;
    playback->SetFrame(40, CountSeek, &counters);
    ASSERT_TRUE(FramesUntil([&] { return counters.seeks == seeks + 1; }));
    int64_t index = -1;
    ASSERT_TRUE(PresentNow(*playback, index));
    ASSERT_EQ(index, 40);
    playback->StepForward();
    EXPECT_NEAR(playback->GetTime(), 41.0 / 30.0, 1e-9);
    ASSERT_TRUE(PresentNow(*playback, index));
    EXPECT_EQ(index, 41);
    EXPECT_TRUE(PresentedLumaEquals(*playback, clip, 41));
}

TEST(VideoPlayback, AnEarlierSeekCompletingAfterALaterRequestReportsNothing)
{
    Clip& clip = SharedClip();
    ASSERT_TRUE(clip.made);
    test::ScopedTestTimeManager time;
    Counters counters;
    ReleasedAtEnd playback(PreparedPlayback(clip.Path("clip.webm"), counters));
    ASSERT_NE(playback.get(), nullptr);
    playback->Play();
    playback->Pause();
    // The first seek is done (here, by this thread's service pass) but its completion is not yet
    // dispatched when the second is asked for: the completion that comes is the second's.
    Counters first, second;
    playback->SetFrame(40, CountSeek, &first);
    playback->Service();
    ASSERT_FALSE(playback->IsSeekPending());
    playback->SetFrame(61, CountSeek, &second);
    ASSERT_TRUE(FramesUntil([&] { return second.seeks == 1; }));
    EXPECT_NEAR(playback->GetTime(), 61.0 / 30.0, 1e-9) << "reported at the first seek's frame";
    EXPECT_EQ(first.seeks, 0) << "the second request replaced the first's callback";
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(second.seeks, 1);
}

TEST(VideoPlayback, ASeekTheMediaCannotDoCompletesWithoutMovingTheClock)
{
    Clip& clip = SharedClip();
    ASSERT_TRUE(clip.made);
    test::ScopedTestTimeManager time;
    Counters counters;
    ReleasedAtEnd playback(PreparedPlayback(clip.Path("cutcues.webm"), counters));
    ASSERT_NE(playback.get(), nullptr);
    ASSERT_EQ(playback->GetError(), 0);
    {
        // The file itself plays but cannot seek.
        VideoMediaWebM media;
        ASSERT_TRUE(media.Open(clip.Path("cutcues.webm").c_str(), 'r', nullptr));
        EXPECT_EQ(media.GetFrameCount(), 90);
        EXPECT_FALSE(media.SeekToFrame(45));
    }
    const double start = time.now;
    playback->Play();
    time.now = start + 1.0;
    playback->Pause();
    ASSERT_NEAR(playback->GetTime(), 1.0, 1e-9);
    // The queue full: the source stands at frame 16.
    ASSERT_TRUE(FramesUntil([&] { return !playback->GetOutput()->HasFreeFrame(); }));
    playback->SetFrame(45, CountSeek, &counters);
    ASSERT_TRUE(FramesUntil([&] { return counters.seeks == 1; }));
    // Not moved to 1.5 s: the completion carried no time.
    EXPECT_NEAR(playback->GetTime(), 1.0, 1e-9);
    // The queue was emptied and the stream goes on from where it stood: frames 16 to 31.
    ASSERT_TRUE(FramesUntil([&] { return !playback->GetOutput()->HasFreeFrame(); }));
    int64_t index = -1;
    ASSERT_TRUE(PresentNow(*playback, index));
    EXPECT_TRUE(index == 30 || index == 31) << index;
}

TEST(VideoPlayback, WithoutAMediaTheValuesAreNeutral)
{
    for (VideoMediaKind kind : {kVideoMediaKindPlatform, kVideoMediaKindOgg, kVideoMediaKindGeneral})
    {
        EXPECT_EQ(VideoPlaybackService::CreateForClip("a.avi", "a.avi", 0, 0, kind, false, false, nullptr, nullptr, nullptr, nullptr),
                  nullptr)
            << kind;
        VideoPlaybackCreateInfo info;
        info.path = "a.avi";
        info.kind = kind;
        VideoMediaPlayback playback(info);
        EXPECT_EQ(playback.GetError(), 2);
        EXPECT_FALSE(playback.HasMedia());
        EXPECT_EQ(playback.GetFrameRate(), 30.0f);
        EXPECT_EQ(playback.GetDuration(), 0.0f);
        EXPECT_EQ(playback.GetFrameCount(), 0);
        EXPECT_EQ(playback.GetPixelAspectRatioNumerator(), 1u);
        EXPECT_EQ(playback.GetPixelAspectRatioDenominator(), 1u);
        EXPECT_EQ(playback.GetAudioTrackCount(), 0);
        EXPECT_TRUE(playback.GetAudioLanguageCode(0).empty());
        EXPECT_FALSE(playback.IsPrepared());
    }
    EXPECT_EQ(VideoPlaybackService::CreateForClip("", "", 0, 0, kVideoMediaKindWebM, false, false, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
