// The video clip playable in a real playable graph: the commands its time stepping queues for
// start and pause delays, the warning for a command it does not know, seeks only across whole
// frames and looped times wrapped by the clip's length, and the clip's frames presented through
// a texture output evaluated by the graph, compared with ffmpeg's decode of the same movie.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Director/TexturePlayableOutput.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/Video/Output/VideoMediaMemoryOutput.h"
#include "Modules/Video/Playables/VideoClipPlayable.h"
#include "Modules/Video/Playback/VideoMediaPlayback.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/Tests/WebMFixtureFiles.h"
#include "Modules/Video/VideoClip.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr size_t kFrameBytes = 320 * 240 * 3 / 2;

// ffmpeg's movie (320 x 240, 90 frames at 30 per second) and its own decode of every frame.
struct Movie
{
    test::TempFolder folder;
    std::vector<uint8_t> frames;
    bool made = false;
    Movie()
    {
        test::CopyWebMFixtures(folder.Path());
        test::CommandOutput("ffmpeg -nostdin -v error -c:v vp8 -i '" + Path() + "' -map 0:v -f rawvideo -pix_fmt yuv420p -y '" +
                            folder.Join("frames.yuv") + "' 2>&1");
        std::ifstream stream(folder.Join("frames.yuv"), std::ios::binary);
        frames.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        made = frames.size() == 90 * kFrameBytes;
    }
    std::string Path() const { return folder.Join("clip.webm"); }
    const uint8_t* Luma(int64_t frame) const { return frames.data() + kFrameBytes * size_t(frame); }
};

Movie& SharedMovie()
{
    static Movie movie;
    return movie;
}

// One frame of the player's loop as far as video goes.
void Frame() { test::PlaybackServiceFrame(); }

template<typename Condition>
bool FramesUntil(Condition condition)
{
    return test::RunFramesUntil(&Frame, condition);
}

// The presented Y plane (bottom-up in its texture) against ffmpeg's frame.
bool PresentedLumaEquals(VideoPlayback* playback, int64_t frame)
{
    auto* media = static_cast<VideoMediaPlayback*>(playback);
    auto* output = media != nullptr ? static_cast<VideoMediaMemoryOutput*>(media->GetOutput()) : nullptr;
    ImageBuffer view;
    if (output == nullptr || output->GetPlaneTexture(0) == nullptr || !output->GetPlaneTexture(0)->GetWritableImage(view, 0, 0))
        return false;
    for (int32_t r = 0; r < 240; ++r)
        if (std::memcmp(view.GetRow(r), SharedMovie().Luma(frame) + size_t(239 - r) * 320, 320) != 0)
            return false;
    return true;
}

class VideoClipPlayableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_WasPlaying = IsPlayModeActive();
        SetPlayModeActive(true);
        m_MadePool = TempRenderTexturePool::Instance() == nullptr;
        if (m_MadePool)
            TempRenderTexturePool::CreateInstance();
        graph = GetDirectorManager()->CreateGraph();
        clip = static_cast<VideoClip*>(
            ProduceObject(&VideoClip::s_TypeRecord, &VideoClip::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        clip->m_ExternalResources.m_Source = SharedMovie().Path().c_str();
        clip->m_OriginalPath = SharedMovie().Path().c_str();
        clip->m_Format = kVideoMediaKindWebM;
        clip->m_ProxyWidth = 320;
        clip->m_ProxyHeight = 240;
        clip->m_Width = 320;
        clip->m_Height = 240;
        clip->m_FrameRate = 30.0;
        clip->m_FrameCount = 90;
    }
    void TearDown() override
    {
        test::DestroyGraphNow(graph);
        for (int i = 0; i < 200 && VideoPlaybackService::GetScheduler() != nullptr; ++i)
        {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Object::Delete(clip);
        if (m_MadePool)
            TempRenderTexturePool::Destroy();
        SetPlayModeActive(m_WasPlaying);
    }

    std::vector<int32_t> Queued(const VideoClipPlayable& playable) const
    {
        std::vector<int32_t> codes;
        for (int32_t i = 0; i < playable.GetQueuedCommandCount(); ++i)
            codes.push_back(playable.GetQueuedCommand(i));
        return codes;
    }

    // A texture output of the graph showing the playable, its target a render texture of the clip's size.
    void ShowThroughAnOutput(VideoClipPlayable& playable)
    {
        const TexturePlayableServices* services = GetTexturePlayableServices();
        ASSERT_NE(services, nullptr) << "the rendering layer installs the texture playables' services";
        output = MORIX_NEW(TexturePlayableOutput, kMemDirector, 1u, graph);
        graph->AddOutput(*output);
        ASSERT_TRUE(output->SetSourcePlayable(&playable));
        m_Target = services->takeTemporaryTexture(160, 120);
        ASSERT_NE(m_Target, 0);
        output->SetTarget(m_Target);
    }

    test::ScopedTestTimeManager time;
    PlayableGraph* graph = nullptr;
    VideoClip* clip = nullptr;
    TexturePlayableOutput* output = nullptr;

private:
    bool m_WasPlaying = false;
    bool m_MadePool = false;
    InstanceID m_Target = 0;
};

// A start delay of 1 s in steps of 0.4 s: prepare at the first two steps, play at the third,
// where the time moves by the 0.2 s left after the delay. Out of play mode nothing is queued.
TEST_F(VideoClipPlayableTest, AStartDelayQueuesPrepareUntilItRunsOutThenPlay)
{
    VideoClipPlayable* playable = VideoClipPlayable::Create(*graph, clip, false, nullptr);
    ASSERT_NE(playable, nullptr);
    EXPECT_FALSE(graph->IsNativeOnly()) << "the playable is evaluated on the main thread";
    playable->SetStartDelay(1.0);
    playable->AdvanceTime(0.4);
    EXPECT_EQ(Queued(*playable), (std::vector<int32_t>{1}));
    EXPECT_EQ(playable->GetTime(), 0.0);
    playable->AdvanceTime(0.4);
    EXPECT_EQ(Queued(*playable), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(playable->GetTime(), 0.0);
    playable->AdvanceTime(0.4);
    EXPECT_EQ(Queued(*playable), (std::vector<int32_t>{1, 1, 2}));
    EXPECT_NEAR(playable->GetTime(), 0.2, 1e-12);
    EXPECT_EQ(playable->GetStartDelay(), 0.0);
    // Then every step asks for a playback and its play.
    playable->AdvanceTime(0.1);
    EXPECT_EQ(Queued(*playable), (std::vector<int32_t>{1, 1, 2, 1, 2}));

    VideoClipPlayable* idle = VideoClipPlayable::Create(*graph, clip, false, nullptr);
    SetPlayModeActive(false);
    idle->SetStartDelay(1.0);
    idle->AdvanceTime(0.4);
    idle->AdvanceTime(0.8);
    EXPECT_TRUE(Queued(*idle).empty());
    EXPECT_NEAR(idle->GetTime(), 0.2, 1e-12);
}

// A pause delay of 0.5 s with a step of 0.8 s: the time moves by the 0.5 s, stop is queued and
// the playable pauses. A time set in the frame skips the step.
TEST_F(VideoClipPlayableTest, APauseDelayRunningOutMovesByWhatWasLeftAndStops)
{
    VideoClipPlayable* playable = VideoClipPlayable::Create(*graph, clip, false, nullptr);
    playable->SetPauseDelay(0.5);
    playable->AdvanceTime(0.8);
    EXPECT_NEAR(playable->GetTime(), 0.5, 1e-12);
    EXPECT_EQ(Queued(*playable), (std::vector<int32_t>{3}));
    EXPECT_EQ(playable->GetPlayState(), int32_t(PlayState::Paused));
    EXPECT_EQ(playable->GetPauseDelay(), 0.0);

    VideoClipPlayable* set = VideoClipPlayable::Create(*graph, clip, false, nullptr);
    set->SetTime(1.0);
    set->AdvanceTime(0.8);
    EXPECT_EQ(set->GetTime(), 1.0);
    EXPECT_TRUE(Queued(*set).empty());
    set->AdvanceTime(0.5);
    EXPECT_NEAR(set->GetTime(), 1.5, 1e-12);
}

// An unknown code logs its number and the commands after it still run.
TEST_F(VideoClipPlayableTest, AnUnknownCommandWarnsWithItsCodeAndTheNextRuns)
{
    ASSERT_TRUE(SharedMovie().made) << "ffmpeg made no movie";
    VideoClipPlayable* playable = VideoClipPlayable::Create(*graph, clip, false, nullptr);
    test::LogCapture log;
    playable->QueueCommand(7);
    playable->QueueCommand(kVideoClipPlayablePrepare);
    playable->ProcessFrame(0, FrameData{}, nullptr);
    EXPECT_TRUE(log.Contains("VideoClipPlayable::ProcessCommands : Command not implemented : 7"));
    EXPECT_NE(playable->GetPlayback(), nullptr);
    EXPECT_NE(playable->GetOutputTextureID(), 0) << "an output texture of the clip's size";
    EXPECT_EQ(playable->GetQueuedCommandCount(), 0);
    playable->QueueCommand(kVideoClipPlayableStop);
    playable->ProcessFrame(0, FrameData{}, nullptr);
    EXPECT_EQ(playable->GetPlayback(), nullptr);
    EXPECT_EQ(playable->GetOutputTextureID(), 0);
}

// A clip changed under a running playback stops that playback at the next evaluation (the same
// clip again changes nothing); a looped time on a clip of no length is used as it is.
TEST_F(VideoClipPlayableTest, AChangedClipStopsItsPlaybackAndNoLengthWrapsNothing)
{
    ASSERT_TRUE(SharedMovie().made) << "ffmpeg made no movie";
    VideoClipPlayable* playable = VideoClipPlayable::Create(*graph, clip, true, nullptr);
    playable->QueueCommand(kVideoClipPlayablePrepare);
    playable->ProcessFrame(0, FrameData{}, nullptr);
    ASSERT_NE(playable->GetPlayback(), nullptr);
    playable->SetClip(clip);
    EXPECT_TRUE(Queued(*playable).empty());
    auto* still = static_cast<VideoClip*>(
        ProduceObject(&VideoClip::s_TypeRecord, &VideoClip::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    playable->SetClip(still);
    EXPECT_EQ(Queued(*playable), (std::vector<int32_t>{3}));
    EXPECT_EQ(playable->GetClipDuration(), 0.0) << "a rate of 0 has no length";
    playable->ProcessFrame(0, FrameData{}, nullptr);
    EXPECT_EQ(playable->GetPlayback(), nullptr);
    playable->SetTime(2.0);
    EXPECT_EQ(playable->GetTime(), 2.0);
    Object::Delete(still);
}

// Through the graph: the first evaluation makes and starts the playback; a time inside the
// current frame seeks nothing; a looped 7.5 s on the 3 s clip seeks to 1.5 s, whose frame (45)
// the next evaluation presents as ffmpeg decodes it.
TEST_F(VideoClipPlayableTest, LoopedTimesWrapAndSeeksCrossWholeFrames)
{
    ASSERT_TRUE(SharedMovie().made) << "ffmpeg made no movie";
    PlayableHandle handle;
    VideoClipPlayable* playable = VideoClipPlayable::Create(*graph, clip, true, &handle);
    ASSERT_NE(playable, nullptr);
    EXPECT_EQ(Playable::FromHandle(handle), playable);
    EXPECT_EQ(playable->GetClipDuration(), 3.0);
    ShowThroughAnOutput(*playable);
    graph->Evaluate(0.0);
    VideoPlayback* playback = playable->GetPlayback();
    ASSERT_NE(playback, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return playback->IsPrepared() || playback->GetError() != 0; }));
    ASSERT_EQ(playback->GetError(), 0);
    EXPECT_TRUE(playable->IsPlaying());

    const double before = playback->GetTime();
    playable->SetTime(before + 0.2 / 30.0);
    EXPECT_EQ(playback->GetTime(), before) << "no seek within a frame";
    EXPECT_EQ(graph->GetFlags() & kGraphEvaluationRequested, 0);

    playable->SetTime(7.5);
    EXPECT_EQ(playable->GetTime(), 1.5);
    ASSERT_TRUE(FramesUntil([&] { return (graph->GetFlags() & kGraphEvaluationRequested) != 0; })) << "the seek completes";
    EXPECT_NEAR(playback->GetTime(), 1.5, 1.0 / 30.0);
    graph->Evaluate(0.0);
    EXPECT_TRUE(PresentedLumaEquals(playback, 45));
}
// A graph with the playable as the source of a texture output, evaluated for 90 frames of 1/30 s
// at mid-frame times, the engine's wall clock moving with the graph as in the player: each
// evaluation presents ffmpeg's frame for the graph's time (or the next, which the output may
// already hold within its early margin), in order, never one behind.
TEST_F(VideoClipPlayableTest, NinetyEvaluationsPresentTheFramesOfTheGraphsTime)
{
    ASSERT_TRUE(SharedMovie().made) << "ffmpeg made no movie";
    VideoClipPlayable* playable = VideoClipPlayable::Create(*graph, clip, false, nullptr);
    ShowThroughAnOutput(*playable);
    time.now += 0.5 / 30.0;
    graph->Evaluate(0.5 / 30.0);
    VideoPlayback* playback = playable->GetPlayback();
    ASSERT_NE(playback, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return playback->IsPrepared() || playback->GetError() != 0; }));
    ASSERT_EQ(playback->GetError(), 0);
    int64_t last = -1;
    int exact = 0;
    for (int64_t k = 0; k < 90; ++k)
    {
        if (k > 0)
        {
            time.now += 1.0 / 30.0;
            graph->Evaluate(1.0 / 30.0);
        }
        EXPECT_NEAR(playable->GetTime(), (double(k) + 0.5) / 30.0, 1e-9);
        int64_t shown = -1;
        const bool presented = FramesUntil([&] {
            for (int64_t candidate : {k, k + 1})
                if (candidate < 90 && candidate >= last && PresentedLumaEquals(playback, candidate))
                {
                    shown = candidate;
                    return true;
                }
            graph->Evaluate(0.0);
            return false;
        });
        ASSERT_TRUE(presented) << "frame " << k;
        exact += shown == k ? 1 : 0;
        last = shown;
    }
    EXPECT_GE(exact, 45) << "most evaluations show their own frame";
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
