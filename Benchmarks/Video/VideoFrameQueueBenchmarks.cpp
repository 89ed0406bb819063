// The video frame queue's decode step.
//
// - VideoFrameQueueDecodeNext: VideoMediaMemoryOutput::DecodeNext over a 1280 x 720, 30-frame
//   VP8 clip made by ffmpeg (each frame freed again after its decode), against the WebM source's
//   DecodeNextFramePlanes into the same planes alone; target 1.05x or less. One iteration is the
//   whole clip with its rewind. The test command's smoke run makes and decodes a clip of 3
//   frames: ffmpeg's encode of 30 took seconds of each row there.
// The rows make their clip for themselves and remove it when they end.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Modules/Video/Media/WebM/VideoMediaWebM.h"
#include "Modules/Video/Output/VideoMediaMemoryOutput.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

const int64_t kFrames = bench::Size(30, 3);

struct Clip
{
    std::string folder, path;
    bool made = false;
    Clip()
    {
        char pattern[] = "/tmp/video_queue_benchmark_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        folder = pattern;
        path = folder + "/clip.webm";
        const std::string command = "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=1280x720:rate=30 -frames:v " +
                                    std::to_string(kFrames) + " -c:v libvpx -g 30 -y '" + path + "' >/dev/null 2>&1";
        made = std::system(command.c_str()) == 0;
    }
    ~Clip()
    {
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;
};

class SilentPlayback : public VideoOutputPlayback
{
public:
    double GetDuration() const override { return 1.0; }
    double GetFrameRate() const override { return 30.0; }
    float GetPlaybackSpeed() const override { return 1.0f; }
    int64_t GetFrameCount() const override { return kFrames; }
    bool IsLooping() const override { return true; }
    bool IsPlaying() const override { return true; }
    uint16_t GetAudioTrackCount() const override { return 0; }
    bool IsAudioTrackEnabled(uint16_t) const override { return false; }
    void SeekToTimeKeepClock(double) override {}
};

void VideoFrameQueueDecodeNextMorix(benchmark::State& state)
{
    Clip& clip = bench::RowFixture<Clip>();
    VideoMediaWebM media;
    if (!clip.made || !media.Open(clip.path.c_str(), 'r', nullptr))
    {
        state.SkipWithError("ffmpeg made no clip");
        return;
    }
    VideoMediaMemoryOutput output(media, true, 4);
    SilentPlayback playback;
    for (auto _ : state)
    {
        for (int64_t frame = 0; frame < kFrames; ++frame)
        {
            int64_t index = -1;
            benchmark::DoNotOptimize(output.DecodeNext(playback, index));
            output.Flush();
            if (index != frame)
            {
                state.SkipWithError("a frame did not decode");
                return;
            }
        }
        media.Rewind();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void VideoFrameQueueDecodeNextPeer(benchmark::State& state)
{
    Clip& clip = bench::RowFixture<Clip>();
    VideoMediaWebM media;
    if (!clip.made || !media.Open(clip.path.c_str(), 'r', nullptr))
    {
        state.SkipWithError("ffmpeg made no clip");
        return;
    }
    ImageBuffer y, u, v;
    y.Allocate(1280, 720, kTexFormatAlpha8);
    u.Allocate(640, 360, kTexFormatAlpha8);
    v.Allocate(640, 360, kTexFormatAlpha8);
    for (auto _ : state)
    {
        for (int64_t frame = 0; frame < kFrames; ++frame)
        {
            VideoFrameInfo info;
            if (!media.DecodeNextFramePlanes(&y, &u, &v, &info) || info.index != frame)
            {
                state.SkipWithError("a frame did not decode");
                return;
            }
        }
        media.Rewind();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(VideoFrameQueueDecodeNextMorix)->Name("VideoFrameQueueDecodeNext/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(VideoFrameQueueDecodeNextPeer)->Name("VideoFrameQueueDecodeNext/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
