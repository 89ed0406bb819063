// The video module's byte readers and clock.
//
// - VideoFileReaderReadAt: VideoMediaFileReader::ReadAt in 64 KiB steps over a 64 MiB file
//   (through the engine's file system), against pread of the same ranges on the same file.
// - VideoRealtimeClockGetTime: a playing VideoRealtimeClock's GetTime, against a bare
//   TimeManager::SecondsSinceStart call (reported, no target).
// The rows make their file and clock for themselves and remove them when they end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Modules/Video/Media/VideoMediaByteReaders.h"
#include "Modules/Video/Playback/VideoClock.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Must stay a whole multiple of kStep: 67108864 / 65536 gives 1024 reads per iteration, and the
// byte totals reported below count on those reads covering exactly this size.
constexpr uint64_t kFileSize = 64ull << 20;
constexpr uint64_t kStep = 64ull << 10;

// The chunk is first the pattern written to the file, then the destination that the row's reads
// overwrite.
struct BigFile
{
    std::string path;
    std::vector<uint8_t> chunk = std::vector<uint8_t>(kStep);

    BigFile()
    {
        // mkstemp fills in the X's in place, so this has to be a writable array, and the path is
        // copied from it only after the call.
        char pattern[] = "/tmp/video_reader_benchmark_XXXXXX";
        const int descriptor = mkstemp(pattern);
        path = pattern;
        // The cast keeps the low byte: i = 9 gives 279, stored as 23. As 31 is odd, the pattern
        // repeats every 256 bytes.
        for (uint64_t i = 0; i < kStep; ++i)
            chunk[i] = static_cast<uint8_t>(i * 31u);
        for (uint64_t written = 0; descriptor >= 0 && written < kFileSize; written += kStep)
            if (write(descriptor, chunk.data(), kStep) != static_cast<ssize_t>(kStep))
                break;
        if (descriptor >= 0)
            close(descriptor);
    }
    ~BigFile() { unlink(path.c_str()); }
    // A copy would hold the same path, and whichever object ended first would unlink the file
    // under the other.
    BigFile(const BigFile&) = delete;
    BigFile& operator=(const BigFile&) = delete;
};

void VideoFileReaderReadAtMorix(benchmark::State& state)
{
    BigFile& file = bench::RowFixture<BigFile>();
    VideoMediaFileReader reader;
    if (!reader.Open(file.path.c_str(), 0, 0))
    {
        state.SkipWithError("the file did not open");
        return;
    }
    for (auto _ : state)
    {
        // Opening stays outside the timed loop, so an iteration measures one pass over the file
        // from offset 0.
        for (uint64_t position = 0; position < kFileSize; position += kStep)
            benchmark::DoNotOptimize(reader.ReadAt(position, kStep, file.chunk.data()));
        // Makes the compiler treat the bytes read into the chunk as observed.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void VideoFileReaderReadAtPeer(benchmark::State& state)
{
    BigFile& file = bench::RowFixture<BigFile>();
    const int descriptor = open(file.path.c_str(), O_RDONLY);
    for (auto _ : state)
    {
        // pread takes its offset explicitly and leaves the descriptor's position alone, so the
        // next iteration starts again at 0 without a seek.
        for (uint64_t position = 0; position < kFileSize; position += kStep)
            benchmark::DoNotOptimize(pread(descriptor, file.chunk.data(), kStep, static_cast<off_t>(position)));
        benchmark::ClobberMemory();
    }
    close(descriptor);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// The program has no time manager of its own: the rows install one for their time.
struct RowTimeManager
{
    // Member initialisers run before the constructor's body, so this holds the manager that was
    // installed before the row's own.
    TimeManager* previous = TimeManagerInstance();
    TimeManager* time = static_cast<TimeManager*>(
        ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));

    RowTimeManager() { SetGameManagerByIndex(kManagerSlotTimeManager, time); }
    ~RowTimeManager()
    {
        // The slot is restored before the delete, so it never points at a destroyed manager.
        SetGameManagerByIndex(kManagerSlotTimeManager, previous);
        Object::Delete(time);
    }
    RowTimeManager(const RowTimeManager&) = delete;
    RowTimeManager& operator=(const RowTimeManager&) = delete;
};

void VideoRealtimeClockGetTimeMorix(benchmark::State& state)
{
    // Called for its effect alone: the manager has to be installed before the clock starts.
    bench::RowFixture<RowTimeManager>();
    VideoRealtimeClock clock;
    clock.Start();
    for (auto _ : state)
        benchmark::DoNotOptimize(clock.GetTime());
}

void VideoRealtimeClockGetTimePeer(benchmark::State& state)
{
    // Taking the pointer once keeps the manager's lookup out of the timed loop.
    const TimeManager* time = bench::RowFixture<RowTimeManager>().time;
    for (auto _ : state)
        benchmark::DoNotOptimize(time->SecondsSinceStart());
}

BENCHMARK(VideoFileReaderReadAtMorix)->Name("VideoFileReaderReadAt/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(VideoFileReaderReadAtPeer)->Name("VideoFileReaderReadAt/Peer")->Unit(benchmark::kMillisecond);
// An iteration here is a single call, hence nanoseconds, where a reader iteration covers the whole
// file.
BENCHMARK(VideoRealtimeClockGetTimeMorix)->Name("VideoRealtimeClockGetTime/Morix")->Unit(benchmark::kNanosecond);
BENCHMARK(VideoRealtimeClockGetTimePeer)->Name("VideoRealtimeClockGetTime/Peer")->Unit(benchmark::kNanosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
