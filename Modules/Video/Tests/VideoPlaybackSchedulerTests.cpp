// The decode scheduler and the service: the classification of paths and URLs, the fair-share
// pick against a NumPy model of its steps, picks between two equal playbacks, a pending seek
// picked with a full queue, the "MorixVideo" workers' start, end and restart, the double pause's
// step, and playbacks released in every state (preparing, seeking, being serviced, failed) and
// left at shutdown.
#include "Modules/Video/Playback/VideoPlaybackScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/Tests/WebMFixtureFiles.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Clips
{
    test::TempFolder folder;
    bool made = false;
    Clips()
    {
        test::CopyWebMFixtures(folder.Path());
        made = std::filesystem::exists(Path("long.webm")) && std::filesystem::exists(Path("clip.webm"));
    }
    std::string Path(const std::string& name) const { return folder.Join(name); }
};

Clips& SharedClips()
{
    static Clips clips;
    return clips;
}

void Frame() { test::PlaybackServiceFrame(); }

template<typename Condition>
bool FramesUntil(Condition condition)
{
    return test::RunFramesUntil(&Frame, condition);
}

// Threads of this process whose name is the workers'.
int CountWorkerThreads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "MorixVideo" ? 1 : 0;
    }
    return count;
}

// Nothing left with the service's scheduler: no playback active, waiting or being released.
bool SchedulerEmpty()
{
    const VideoPlaybackScheduler* scheduler = VideoPlaybackService::GetScheduler();
    return scheduler == nullptr ||
           (scheduler->GetActiveCount() == 0 && scheduler->GetAwaitingReleaseCount() == 0 && scheduler->GetReleasingCount() == 0);
}

VideoPlayback* Create(const std::string& path)
{
    return VideoPlaybackService::CreateForClip(path.c_str(), path.c_str(), 0, 0, kVideoMediaKindWebM, false, false, nullptr, nullptr,
                                               nullptr, nullptr);
}

TEST(VideoPlaybackService, ClassifiesPathsAndUrls)
{
    struct Row
    {
        const char* path;
        int32_t kind;
    };
    const Row rows[] = {
        {"A.MP4", 0},
        {"b.OGV", 3},
        {"c.webm?x=1", 4},
        // The query's own '.' is not the extension's (it would give "2" and 0).
        {"c.webm?v=1.2", 4},
        {"/d/e.avi", 6},
        {"file:///d/e.avi", 6},
        {"FILE:///d/e.avi", 6},
        {"http://h/e.avi", 0},
        {"x.resource", 4},
        {"clip.VP8", 4},
        {"movie.mov", 0},
        {"a.dv", 0},
        {"a.m4v", 0},
        {"a.mpg", 0},
        {"a.MPEG", 0},
        {"https://h/a.webm", 4},
        {"https://h/a.ogv?t=3", 3},
        {"/d.webm/noextension", 6},
        {"http://h/noextension", 0},
        {"", 6},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(int32_t(VideoPlaybackService::GetMediaKind(row.path)), row.kind) << row.path;
        EXPECT_EQ(VideoPlaybackService::IsWebMSource(row.path), row.kind == 4) << row.path;
    }
}

TEST(VideoPlaybackScheduler, TheFairSharePickMatchesTheModel)
{
    std::mt19937 random(121u);
    std::vector<std::vector<PickEntry>> picks;
    std::ostringstream input;
    for (int pick = 0; pick < 400; ++pick)
    {
        std::vector<PickEntry> entries(1 + random() % 6);
        for (PickEntry& entry : entries)
        {
            entry.score = 1.0f;
            // Some buffers equal, some empty, some past a second (M above 1).
            const uint32_t kind = random() % 4;
            entry.buffered = kind == 0 ? 0.0f : kind == 1 ? 0.5f : float(random() % 1000) / 250.0f;
            entry.history = float(random() % (pick % 3 == 0 ? 1 : 61));
            input << entry.score << " " << entry.buffered << " " << entry.history << " ";
        }
        input << "\n";
        picks.push_back(entries);
    }
    const std::string output = test::RunPythonFixture(MORIX_VIDEO_FIXTURES "/fair_share_model.py", {}, input.str());
    std::istringstream lines(output);
    for (size_t i = 0; i < picks.size(); ++i)
    {
        int expected = -2;
        ASSERT_TRUE(static_cast<bool>(lines >> expected)) << "model output ended at " << i;
        std::vector<PickEntry> entries = picks[i];
        EXPECT_EQ(PickFairShare(entries.data(), entries.size()), expected) << "pick " << i;
    }
    EXPECT_EQ(PickFairShare(nullptr, 0), -1);
}

// A scheduler with no workers of its own: the test picks and services.
class ManualScheduler
{
public:
    ManualScheduler() : scheduler(0) {}
    VideoMediaPlayback* Prepared(const std::string& path)
    {
        VideoPlaybackCreateInfo info;
        info.path = path.c_str();
        info.secondPath = path.c_str();
        info.kind = kVideoMediaKindWebM;
        auto* playback = static_cast<VideoMediaPlayback*>(scheduler.Create(info));
        if (playback == nullptr || !FramesUntil([&] { return playback->IsPrepareDone(); }) || !playback->IsPreparedFlag())
            return nullptr;
        return playback;
    }
    VideoPlaybackScheduler scheduler;
};

TEST(VideoPlaybackScheduler, TwoEqualPlaybacksShareThePicksAndASeekIsPickedWithAFullQueue)
{
    Clips& clips = SharedClips();
    ASSERT_TRUE(clips.made);
    test::ScopedTestTimeManager time;
    ManualScheduler manual;
    VideoMediaPlayback* a = manual.Prepared(clips.Path("long.webm"));
    VideoMediaPlayback* b = manual.Prepared(clips.Path("long.webm"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(manual.scheduler.GetRunningWorkerCount(), 0u);
    a->Play();
    b->Play();
    // Nothing decoded: both buffer 0 s, so only the history decides; the model plays the same
    // 10,000 picks with its own history.
    const std::string model = test::RunPythonFixture(MORIX_VIDEO_FIXTURES "/fair_share_model.py", {"simulate", "2", "10000"}, "");
    std::istringstream expected(model);
    auto* worker = reinterpret_cast<VideoDecodeWorker*>(&manual);
    int counts[2] = {0, 0};
    for (int i = 0; i < 10000; ++i)
    {
        VideoMediaPlayback* picked = manual.scheduler.PickNext(worker);
        ASSERT_TRUE(picked == a || picked == b);
        EXPECT_EQ(picked->servicingWorker.load(), worker);
        int index = -1;
        ASSERT_TRUE(static_cast<bool>(expected >> index)) << i;
        ASSERT_EQ(picked == a ? 0 : 1, index) << "pick " << i;
        ++counts[index];
        picked->servicingWorker.store(nullptr);
        // Ties go to the earlier playback and the history drops its oldest pick: right after a
        // drop the two counts can stand two apart, never more.
        ASSERT_LE(std::abs(a->pickCount - b->pickCount), 2) << "pick " << i;
        ASSERT_LE(manual.scheduler.GetHistorySize(), 120u);
    }
    EXPECT_EQ(a->pickCount + b->pickCount, 120);
    // Each tie's win adds up: the earlier playback gains one pick per 120 (the model's totals).
    EXPECT_EQ(counts[0], 5041);
    EXPECT_EQ(counts[1], 4959);
    // Fill a's queue: it is no longer a candidate, the other is.
    while (a->GetOutput()->HasFreeFrame())
        ASSERT_TRUE(a->Service());
    for (int i = 0; i < 4; ++i)
    {
        VideoMediaPlayback* picked = manual.scheduler.PickNext(worker);
        EXPECT_EQ(picked, b);
        picked->servicingWorker.store(nullptr);
    }
    // A seek needs work even with a full queue, and counts as nothing buffered.
    a->SetFrame(150, nullptr, nullptr);
    VideoMediaPlayback* picked = manual.scheduler.PickNext(worker);
    EXPECT_EQ(picked, a);
    ASSERT_NE(picked, nullptr);
    picked->Service();
    EXPECT_FALSE(a->IsSeekPending());
}

TEST(VideoPlaybackScheduler, WorkersEndAfterTheLastReleaseAndStartAfresh)
{
    Clips& clips = SharedClips();
    ASSERT_TRUE(clips.made);
    test::ScopedTestTimeManager time;
    // Earlier tests' workers are reaped first.
    ASSERT_TRUE(FramesUntil([] { return SchedulerEmpty() && CountWorkerThreads() == 0; }));
    VideoPlayback* first = Create(clips.Path("long.webm"));
    ASSERT_NE(first, nullptr);
    // Each thread names itself as it starts.
    EXPECT_TRUE(FramesUntil([] { return CountWorkerThreads() == 4; }));
    EXPECT_EQ(VideoPlaybackService::GetScheduler()->GetRunningWorkerCount(), 4u);
    ASSERT_TRUE(FramesUntil([&] { return first->IsPrepared(); }));
    VideoPlaybackService::ReleasePlayback(first);
    EXPECT_TRUE(VideoPlaybackService::GetScheduler()->AreWorkersStopping());
    ASSERT_TRUE(FramesUntil([] { return VideoPlaybackService::GetScheduler()->GetRunningWorkerCount() == 0; }));
    EXPECT_EQ(CountWorkerThreads(), 0);
    EXPECT_FALSE(VideoPlaybackService::GetScheduler()->AreWorkersStopping());
    ASSERT_TRUE(FramesUntil(SchedulerEmpty));
    // A new creation, also one while the old workers are still stopping.
    VideoPlayback* second = Create(clips.Path("long.webm"));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(FramesUntil([] { return CountWorkerThreads() == 4; }));
    ASSERT_TRUE(FramesUntil([&] { return second->IsPrepared(); }));
    VideoPlaybackService::ReleasePlayback(second);
    VideoPlayback* third = Create(clips.Path("long.webm"));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(VideoPlaybackService::GetScheduler()->GetRunningWorkerCount(), 4u);
    EXPECT_FALSE(VideoPlaybackService::GetScheduler()->AreWorkersStopping());
    ASSERT_TRUE(FramesUntil([&] { return third->IsPrepared(); }));
    // The old four joined, the new four named: never more than four at once.
    EXPECT_TRUE(FramesUntil([] { return CountWorkerThreads() == 4; }));
    EXPECT_EQ(CountWorkerThreads(), 4);
    VideoPlaybackService::ReleasePlayback(third);
    ASSERT_TRUE(FramesUntil([] { return SchedulerEmpty() && CountWorkerThreads() == 0; }));
}

TEST(VideoPlaybackScheduler, TwoPausesStepEveryPlaybackOnceAndAResumeInBetweenDoesNot)
{
    Clips& clips = SharedClips();
    ASSERT_TRUE(clips.made);
    test::ScopedTestTimeManager time;
    VideoPlayback* playbacks[2] = {Create(clips.Path("long.webm")), Create(clips.Path("long.webm"))};
    for (VideoPlayback* playback : playbacks)
    {
        ASSERT_NE(playback, nullptr);
        ASSERT_TRUE(FramesUntil([&] { return playback->IsPrepared(); }));
        playback->Play();
        playback->Pause();
    }
    auto times = [&] { return std::vector<double>{playbacks[0]->GetTime(), playbacks[1]->GetTime()}; };
    const std::vector<double> before = times();
    VideoPlaybackService::Pause();
    VideoPlaybackService::Resume();
    VideoPlaybackService::Pause();
    Frame();
    EXPECT_EQ(times(), before) << "a resume between the pauses";
    VideoPlaybackService::Pause();
    Frame();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(times()[size_t(i)], before[size_t(i)] + 1.0 / 30.0, 1e-9) << i;
    }
    Frame();
    EXPECT_NEAR(times()[0], before[0] + 1.0 / 30.0, 1e-9) << "once";
    VideoPlaybackService::Resume();
    for (VideoPlayback* playback : playbacks)
        VideoPlaybackService::ReleasePlayback(playback);
    ASSERT_TRUE(FramesUntil(SchedulerEmpty));
}

void CountCall(void* data) { ++*static_cast<int*>(data); }

TEST(VideoPlaybackScheduler, PlaybacksReleasedInEveryStateAreDestroyed)
{
    Clips& clips = SharedClips();
    ASSERT_TRUE(clips.made);
    test::ScopedTestTimeManager time;
    const std::string path = clips.Path("long.webm");
    {
        // During preparation: only flagged, then completed by the preparation.
        VideoPlayback* playback = Create(path);
        ASSERT_NE(playback, nullptr);
        VideoPlaybackService::ReleasePlayback(playback);
        ASSERT_TRUE(FramesUntil(SchedulerEmpty));
    }
    {
        // During a pending seek; the seek's completion never comes.
        int completions = 0;
        VideoPlayback* playback = Create(path);
        ASSERT_TRUE(FramesUntil([&] { return playback->IsPrepared(); }));
        playback->SetFrame(200, CountCall, &completions);
        VideoPlaybackService::ReleasePlayback(playback);
        ASSERT_TRUE(FramesUntil(SchedulerEmpty));
        EXPECT_EQ(completions, 0);
    }
    {
        // While the workers decode it.
        VideoPlayback* playback = Create(path);
        ASSERT_TRUE(FramesUntil([&] { return playback->IsPrepared(); }));
        playback->Play();
        time.now += 0.5;
        Frame();
        VideoPlaybackService::ReleasePlayback(playback);
        ASSERT_TRUE(FramesUntil(SchedulerEmpty));
    }
    {
        // A preparation that failed (no such file): error 2, never prepared, still destroyed.
        VideoPlayback* playback = Create(clips.Path("missing.webm"));
        ASSERT_NE(playback, nullptr);
        ASSERT_TRUE(FramesUntil([&] { return playback->IsPrepareDone(); }));
        EXPECT_EQ(playback->GetError(), 2);
        EXPECT_FALSE(playback->IsPrepared());
        VideoPlaybackService::ReleasePlayback(playback);
        ASSERT_TRUE(FramesUntil(SchedulerEmpty));
    }
}

TEST(VideoPlaybackScheduler, CreateAndReleaseCyclesBesideFourPlayingPlaybacks)
{
    Clips& clips = SharedClips();
    ASSERT_TRUE(clips.made);
    test::ScopedTestTimeManager time;
    const std::string path = clips.Path("long.webm");
    std::vector<VideoPlayback*> playing;
    for (int i = 0; i < 4; ++i)
    {
        VideoPlayback* playback = Create(path);
        ASSERT_NE(playback, nullptr);
        playback->SetLooping(true);
        playback->Play();
        playing.push_back(playback);
    }
    std::mt19937 random(200u);
    for (int cycle = 0; cycle < 200; ++cycle)
    {
        VideoPlayback* playback = Create(path);
        ASSERT_NE(playback, nullptr);
        playback->Play();
        // Released after 0 to 3 frames: during preparation, or while decoding.
        for (uint32_t frames = random() % 4; frames > 0; --frames)
        {
            time.now += 1.0 / 30.0;
            Frame();
            for (VideoPlayback* other : playing)
                other->PresentCurrentFrame(nullptr, nullptr);
        }
        VideoPlaybackService::ReleasePlayback(playback);
    }
    for (VideoPlayback* playback : playing)
    {
        EXPECT_EQ(playback->GetError(), 0);
        VideoPlaybackService::ReleasePlayback(playback);
    }
    ASSERT_TRUE(FramesUntil(SchedulerEmpty));
}

TEST(VideoPlaybackScheduler, ShutdownDestroysPlaybacksStillAwaitingRelease)
{
    Clips& clips = SharedClips();
    ASSERT_TRUE(clips.made);
    test::ScopedTestTimeManager time;
    VideoPlayback* prepared = Create(clips.Path("clip.webm"));
    ASSERT_NE(prepared, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return prepared->IsPrepared(); }));
    prepared->Play();
    VideoPlayback* preparing = Create(clips.Path("clip.webm"));
    VideoPlayback* active = Create(clips.Path("long.webm"));
    ASSERT_NE(preparing, nullptr);
    ASSERT_NE(active, nullptr);
    VideoPlaybackService::ReleasePlayback(prepared);
    VideoPlaybackService::ReleasePlayback(preparing);
    EXPECT_EQ(VideoPlaybackService::GetScheduler()->GetAwaitingReleaseCount(), 1u);
    // Leak detection at the program's end checks what the shutdown freed.
    VideoPlaybackService::Shutdown();
    EXPECT_EQ(VideoPlaybackService::GetScheduler(), nullptr);
    EXPECT_EQ(CountWorkerThreads(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
