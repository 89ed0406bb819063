// Reads from a file held in the page cache: the asynchronous read manager with eight
// commands queued at a time against a plain pread loop over the same blocks on the calling
// thread, for 4 KiB and 1 MiB blocks. A third benchmark reports the median time from the
// request of one 4 KiB read to the return of its wait.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Foundation/Memory/MemoryLabel.h"

namespace
{
// Both block sizes divide this evenly: 64 MiB holds 16,384 blocks of 4 KiB or 64 blocks of 1 MiB.
// NextOffset relies on that, and on a block size no larger than the file, since it takes a
// remainder by the block count.
constexpr uint64_t kFileSize = 64ull << 20;
// Commands in flight per iteration. Each has its own slice of the buffer, so the 1 MiB rows
// allocate 8 MiB.
constexpr int kQueuedCommands = 8;

// The file, written once and read through so that every later read comes from memory.
class HotFile
{
public:
    // Each early return leaves m_Ready false, which the benchmarks turn into a skip. The path
    // strings are filled in step by step, so the destructor can tell what there is to remove.
    HotFile()
    {
        char folder[] = "/tmp/morix_async_read_XXXXXX";
        // mkdtemp writes the real name over the six X characters, so this must be a writable array
        // and not a pointer to a literal. m_Folder is set only after it succeeds, so a failure
        // leaves nothing to remove.
        if (mkdtemp(folder) == nullptr)
            return;
        m_Folder = folder;
        m_Path = m_Folder + "/hot.bin";
        const int descriptor = open(m_Path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
        if (descriptor < 0)
            return;
        std::vector<uint8_t> chunk(1 << 20);
        for (uint64_t position = 0; position < kFileSize; position += chunk.size())
        {
            // The unsigned product is cut to its low byte, so bytes 0, 1 and 2 become 0, 131 and
            // 6. The pattern repeats every 256 bytes.
            for (size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<uint8_t>((position + i) * 131u);
            // A short write counts as a failure, just as an error does. The partial file is still
            // removed on exit because m_Path is already set.
            if (pwrite(descriptor, chunk.data(), chunk.size(), static_cast<off_t>(position)) != static_cast<ssize_t>(chunk.size()))
            {
                close(descriptor);
                return;
            }
        }
        // This pass only brings the pages into the cache. It overwrites the chunk and compares
        // nothing with what was written.
        for (uint64_t position = 0; position < kFileSize; position += chunk.size())
            if (pread(descriptor, chunk.data(), chunk.size(), static_cast<off_t>(position)) <= 0)
                break;
        close(descriptor);
        m_Ready = true;
    }
    ~HotFile()
    {
        // The file goes first, because rmdir refuses a folder that is not empty.
        if (!m_Path.empty())
            unlink(m_Path.c_str());
        if (!m_Folder.empty())
            rmdir(m_Folder.c_str());
    }

    bool IsReady() const { return m_Ready; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Folder;
    std::string m_Path;
    bool m_Ready = false;
};

HotFile& GetHotFile()
{
    // Built on the first call, which each benchmark makes before its timed loop, so the writing is
    // not measured. It lives until normal exit, so the c_str() pointers stored in the read
    // commands stay valid for every run.
    static HotFile file;
    return file;
}

// The manager and the file system it reads through live until the process ends: the
// worker stays parked on its semaphore rather than be torn down after the allocators.
morix::AsyncReadManager& GetManager()
{
    // The file system has to exist before the manager is made. One that is already there is kept.
    if (!morix::HasVirtualFileSystem())
        morix::VirtualFileSystem::Create();
    static morix::AsyncReadManager* manager = new morix::AsyncReadManager(morix::kMemFile);
    return *manager;
}

uint64_t NextOffset(uint64_t& cursor, uint64_t blockSize)
{
    // The cursor counts blocks, not bytes. With 1 MiB blocks, cursor 63 gives offset 63 MiB and
    // then wraps to 0, so reads run through the file in order and never pass its end.
    const uint64_t offset = cursor * blockSize;
    cursor = (cursor + 1) % (kFileSize / blockSize);
    return offset;
}

void BM_AsyncReadQueuedMorix(benchmark::State& state)
{
    const uint64_t blockSize = static_cast<uint64_t>(state.range(0));
    if (!GetHotFile().IsReady())
    {
        state.SkipWithError("the file could not be written");
        return;
    }
    morix::AsyncReadManager& manager = GetManager();
    std::vector<uint8_t> buffers(blockSize * kQueuedCommands);
    morix::ReadCommand commands[kQueuedCommands];
    for (int i = 0; i < kQueuedCommands; ++i)
    {
        // Path, buffer and size are set once and reused by every batch; only the offset changes.
        // The command borrows both pointers.
        commands[i].path = GetHotFile().Path().c_str();
        commands[i].buffer = buffers.data() + i * blockSize;
        commands[i].size = blockSize;
    }
    uint64_t cursor = 0;
    for (auto _ : state)
    {
        for (morix::ReadCommand& command : commands)
        {
            // Changing a command here is allowed only because the previous batch was waited for in
            // full before this one starts.
            command.offset = NextOffset(cursor, blockSize);
            manager.Request(command);
        }
        // Reads complete in request order: once the last is done the others are, so the
        // issuer sleeps once per batch and the worker posts once.
        for (int i = kQueuedCommands - 1; i >= 0; --i)
            manager.WaitForCompletion(commands[i]);
        // The wait says that a read has ended, not how, so each status is checked. A failure
        // returns before the byte count is set.
        for (const morix::ReadCommand& command : commands)
            if (command.status.load() != morix::ReadCommandStatus::Complete)
            {
                state.SkipWithError("a read failed");
                return;
            }
        benchmark::DoNotOptimize(buffers.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blockSize * kQueuedCommands));
}

void BM_AsyncReadQueuedPeer(benchmark::State& state)
{
    const uint64_t blockSize = static_cast<uint64_t>(state.range(0));
    if (!GetHotFile().IsReady())
    {
        state.SkipWithError("the file could not be written");
        return;
    }
    // Opened once outside the loop, so the peer's time holds the preads and not the open.
    const int descriptor = open(GetHotFile().Path().c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> buffers(blockSize * kQueuedCommands);
    uint64_t cursor = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kQueuedCommands; ++i)
        {
            uint8_t* destination = buffers.data() + i * blockSize;
            const uint64_t offset = NextOffset(cursor, blockSize);
            uint64_t done = 0;
            // pread may return fewer bytes than asked, so the loop goes on from where it stopped.
            // Zero or a negative count ends it with done short of blockSize, which the check below
            // catches.
            while (done < blockSize)
            {
                const ssize_t count = pread(descriptor, destination + done, blockSize - done, static_cast<off_t>(offset + done));
                if (count <= 0)
                    break;
                done += static_cast<uint64_t>(count);
            }
            if (done != blockSize)
            {
                state.SkipWithError("a read failed");
                break;
            }
        }
        benchmark::DoNotOptimize(buffers.data());
    }
    close(descriptor);
    // With 4 KiB blocks one iteration counts 4096 * 8 = 32,768 bytes, the same as in the queued
    // row.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blockSize * kQueuedCommands));
}

void BM_AsyncReadRequestToCompletion(benchmark::State& state)
{
    constexpr uint64_t kBlockSize = 4096;
    if (!GetHotFile().IsReady())
    {
        state.SkipWithError("the file could not be written");
        return;
    }
    morix::AsyncReadManager& manager = GetManager();
    std::vector<uint8_t> buffer(kBlockSize);
    morix::ReadCommand command;
    command.path = GetHotFile().Path().c_str();
    command.buffer = buffer.data();
    command.size = kBlockSize;
    std::vector<double> microseconds;
    // Room for 65,536 samples keeps early iterations from reallocating. Each push comes after the
    // end time is taken, so growth would not enter a sample anyway, only the benchmark's own time.
    microseconds.reserve(1 << 16);
    uint64_t cursor = 0;
    for (auto _ : state)
    {
        command.offset = NextOffset(cursor, kBlockSize);
        const auto start = std::chrono::steady_clock::now();
        // Only one command is ever in flight here, so a sample includes handing the read to the
        // worker and waking up again, with no batch to share that cost.
        manager.Request(command);
        manager.WaitForCompletion(command);
        const auto end = std::chrono::steady_clock::now();
        microseconds.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        if (command.status.load() != morix::ReadCommandStatus::Complete)
        {
            state.SkipWithError("a read failed");
            return;
        }
    }
    // Without a sample the indexing below would read past the end of an empty vector.
    if (microseconds.empty())
        return;
    std::sort(microseconds.begin(), microseconds.end());
    // Indexes into the sorted samples: 1,000 of them give entries 500 and 900, and a single one
    // gives entry 0 for both. An even count takes the upper of the two middle values, without
    // averaging.
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    state.counters["p90_us"] = microseconds[microseconds.size() * 9 / 10];
}
} // namespace

// Arg is the block size the function reads through state.range(0). Wall time is used because the
// reads happen on the worker, where the calling thread's CPU time would miss them; the peer rows
// use it too so that the rates compare.
BENCHMARK(BM_AsyncReadQueuedMorix)->Name("AsyncRead4KiBx8/Morix")->Arg(4096)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsyncReadQueuedPeer)->Name("AsyncRead4KiBx8/Peer")->Arg(4096)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsyncReadQueuedMorix)->Name("AsyncRead1MiBx8/Morix")->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsyncReadQueuedPeer)->Name("AsyncRead1MiBx8/Peer")->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsyncReadRequestToCompletion)->Name("AsyncRead4KiBRequestToCompletion")->UseRealTime()->Unit(benchmark::kMicrosecond);
