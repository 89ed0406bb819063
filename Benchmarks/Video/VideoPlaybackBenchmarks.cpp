// The playback engine's decode-ahead and its main-thread cost.
//
// - VideoPlaybackDecodeAhead: four looping 320 x 240 playbacks of a 90-frame VP8 clip made by
//   Debian's ffmpeg, decoding ahead on the four "MorixVideo" workers while the main thread takes
//   every full queue of decoded frames (360 frames a run), against the same four sources decoded
//   in four plain threads calling DecodeNext in a loop (90 frames each). Frames per second: the
//   rows' ratio is the scheduler's share of the plain threads' throughput.
// - VideoPlaybackMainThreadFrame: one playing playback's Update plus PresentCurrentFrame, the
//   main thread's cost per frame (reported).
// The test command's smoke run, whose figures are not read, makes and plays a clip of 9 frames:
// ffmpeg's encode of 90 took seconds of each row there.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Modules/Video/Media/WebM/VideoMediaWebM.h"
#include "Modules/Video/Playback/VideoMediaPlayback.h"
#include "Modules/Video/Playback/VideoPlaybackScheduler.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"
#include "Benchmarks/Support/BenchmarkJobs.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kPlaybacks = 4;
const int kFrames = bench::Size(90, 9);

double WallSeconds(void*) { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The clip, a time manager on the wall clock and the job system, for the row.
struct PlaybackWorld
{
    std::string folder;
    TimeManager* time = nullptr;
    Object* previousTime = nullptr;
    bool made = false;

    PlaybackWorld()
    {
        char pattern[] = "/tmp/video_playback_benchmark_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        folder = pattern;
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=30 -frames:v " +
                                    std::to_string(kFrames) +
                                    " -c:v libvpx -g 30 "
                                    "-b:v 500k '" +
                                    folder + "/clip.webm'";
        if (std::system(command.c_str()) != 0)
            return;
        previousTime = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        time = static_cast<TimeManager*>(ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
        if (time == nullptr)
            return;
        time->SetClock({WallSeconds, nullptr, nullptr});
        SetGameManagerByIndex(kManagerSlotTimeManager, time);
        made = true;
    }
    ~PlaybackWorld()
    {
        VideoPlaybackService::Shutdown();
        if (time != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotTimeManager, previousTime);
            Object::Delete(time);
        }
        if (!folder.empty())
            (void)!std::system(("rm -rf '" + folder + "'").c_str());
    }
    PlaybackWorld(const PlaybackWorld&) = delete;
    PlaybackWorld& operator=(const PlaybackWorld&) = delete;

    std::string Clip() const { return folder + "/clip.webm"; }
};

void Frame()
{
    if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
        queue->ProcessCallbacks();
    VideoPlaybackService::Update();
}

// Playing, looping playbacks, prepared; null when one fails.
std::vector<VideoMediaPlayback*> PreparedPlaybacks(const PlaybackWorld& world, int count)
{
    std::vector<VideoMediaPlayback*> playbacks;
    for (int i = 0; i < count; ++i)
    {
        const std::string clip = world.Clip();
        auto* playback = static_cast<VideoMediaPlayback*>(VideoPlaybackService::CreateForClip(
            clip.c_str(), clip.c_str(), 0, 0, kVideoMediaKindWebM, false, false, nullptr, nullptr, nullptr, nullptr));
        if (playback == nullptr)
            return {};
        playback->SetLooping(true);
        playback->Play();
        playbacks.push_back(playback);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (VideoMediaPlayback* playback : playbacks)
        while (!playback->IsPrepared())
        {
            if (std::chrono::steady_clock::now() > deadline || playback->GetError() != 0)
                return {};
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    return playbacks;
}

void ReleaseAtRowEnd(const std::vector<VideoMediaPlayback*>& playbacks)
{
    // The world's end shuts the scheduler down after every call's playbacks are released.
    bench::AtRowEnd([playbacks] {
        for (VideoMediaPlayback* playback : playbacks)
            VideoPlaybackService::ReleasePlayback(playback);
    });
}

void VideoPlaybackDecodeAheadMorix(benchmark::State& state)
{
    bench::UseJobSystemForRow();
    PlaybackWorld& world = bench::RowFixture<PlaybackWorld>();
    const std::vector<VideoMediaPlayback*> playbacks =
        world.made ? PreparedPlaybacks(world, kPlaybacks) : std::vector<VideoMediaPlayback*>{};
    if (playbacks.empty())
    {
        state.SkipWithError("no prepared playbacks (ffmpeg, the job system or the time manager missing)");
        return;
    }
    ReleaseAtRowEnd(playbacks);
    int64_t frames = 0;
    for (auto _ : state)
    {
        // Every full queue is taken at once; the workers refill it.
        int64_t taken = 0;
        while (taken < int64_t(kPlaybacks) * kFrames)
            for (VideoMediaPlayback* playback : playbacks)
            {
                VideoMediaOutput* output = playback->GetOutput();
                if (output->HasFreeFrame())
                    continue;
                taken += output->GetDecodedFrameCount();
                output->Flush();
            }
        frames += taken;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void VideoPlaybackDecodeAheadPeer(benchmark::State& state)
{
    PlaybackWorld& world = bench::RowFixture<PlaybackWorld>();
    std::vector<VideoMediaWebM> sources(kPlaybacks);
    std::vector<std::vector<uint8_t>> pixels(kPlaybacks, std::vector<uint8_t>(320 * 240 * 4));
    std::vector<ImageBuffer> images(kPlaybacks);
    for (int i = 0; i < kPlaybacks; ++i)
    {
        if (!world.made || !sources[size_t(i)].Open(world.Clip().c_str(), 'r', nullptr))
        {
            state.SkipWithError("ffmpeg made no clip");
            return;
        }
        images[size_t(i)].InitView(320, 240, 320 * 4, kTexFormatRGBA32, pixels[size_t(i)].data());
    }
    int64_t frames = 0;
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kPlaybacks; ++i)
            threads.emplace_back([&, i] {
                sources[size_t(i)].Rewind();
                for (int frame = 0; frame < kFrames; ++frame)
                    benchmark::DoNotOptimize(sources[size_t(i)].DecodeNext(images[size_t(i)]));
            });
        for (std::thread& thread : threads)
            thread.join();
        frames += int64_t(kPlaybacks) * kFrames;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void VideoPlaybackMainThreadFrameMorix(benchmark::State& state)
{
    bench::UseJobSystemForRow();
    PlaybackWorld& world = bench::RowFixture<PlaybackWorld>();
    const std::vector<VideoMediaPlayback*> playbacks = world.made ? PreparedPlaybacks(world, 1) : std::vector<VideoMediaPlayback*>{};
    if (playbacks.empty())
    {
        state.SkipWithError("no prepared playback");
        return;
    }
    ReleaseAtRowEnd(playbacks);
    std::vector<uint8_t> pixels(320 * 240 * 4);
    for (auto _ : state)
    {
        Frame();
        int64_t index = -1;
        benchmark::DoNotOptimize(playbacks[0]->PresentCurrentFrame(nullptr, &index));
    }
}

BENCHMARK(VideoPlaybackDecodeAheadMorix)->Name("VideoPlaybackDecodeAhead/Morix")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VideoPlaybackDecodeAheadPeer)->Name("VideoPlaybackDecodeAhead/Peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VideoPlaybackMainThreadFrameMorix)->Name("VideoPlaybackMainThreadFrame/Morix")->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
