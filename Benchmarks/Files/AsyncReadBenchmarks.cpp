// Reads from a file held in the page cache: the asynchronous read manager with eight
// commands queued at a time, for 4 KiB and 1 MiB blocks, against two peers over the same
// blocks. "/Peer" is a plain pread loop on the calling thread: the bytes without any
// hand-over. "OnAThread/Peer" is the same method as the manager's done plainly: one
// std::thread worker behind a std::mutex queue and a std::condition_variable, taking the
// whole queue per wake-up, preading each command and marking it done under the lock, while
// the issuer waits for its last command. A third benchmark reports the median time from the
// request of one 4 KiB read to the return of its wait.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// 64 MiB, or 67,108,864 bytes. It is a whole multiple of the 1 MiB chunk the file is written with
// and of both block sizes read from it, so no write runs past this size and no read comes up short
// at the end.
constexpr uint64_t kFileSize = 64ull << 20;
constexpr int kQueuedCommands = 8;

// The file, written once and read through so that every later read comes from memory.
class HotFile
{
public:
    HotFile()
    {
        // A writable array and not a pointer to a literal, because mkdtemp replaces the X
        // characters in place.
        char folder[] = "/tmp/morix_async_read_XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return;
        // Both paths are stored before the file is opened or filled, so the destructor can remove
        // whatever exists after an early return. m_Ready stays false on those returns.
        m_Folder = folder;
        m_Path = m_Folder + "/hot.bin";
        const int descriptor = open(m_Path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
        if (descriptor < 0)
            return;
        std::vector<uint8_t> chunk(1 << 20);
        for (uint64_t position = 0; position < kFileSize; position += chunk.size())
        {
            // The byte depends only on the file position modulo 256: position 2 gives 262, stored
            // as 6. The benchmarks never compare the contents, only whether the reads succeeded.
            for (size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<uint8_t>((position + i) * 131u);
            if (pwrite(descriptor, chunk.data(), chunk.size(), static_cast<off_t>(position)) != static_cast<ssize_t>(chunk.size()))
            {
                close(descriptor);
                return;
            }
        }
        for (uint64_t position = 0; position < kFileSize; position += chunk.size())
            if (pread(descriptor, chunk.data(), chunk.size(), static_cast<off_t>(position)) <= 0)
                break;
        close(descriptor);
        m_Ready = true;
    }
    ~HotFile()
    {
        // The file goes first because rmdir removes only an empty folder.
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
    // Built on the first call and shared by every benchmark after that. Being static, it also
    // keeps the string behind Path() alive, so commands may hold its c_str() for a whole run.
    static HotFile file;
    return file;
}

// The manager lives until the process ends: the worker stays parked on its semaphore
// rather than be torn down after the allocators.
morix::AsyncReadManager& GetManager()
{
    static morix::AsyncReadManager* manager = new morix::AsyncReadManager(morix::kMemFile);
    return *manager;
}

// Walks the file block by block and starts again at the front. With 4096-byte blocks the cursor
// runs from 0 to 16383, with 1 MiB blocks from 0 to 63, so eight reads per batch wrap after eight
// batches. blockSize must be neither zero nor larger than the file, or the modulo divides by zero.
uint64_t NextOffset(uint64_t& cursor, uint64_t blockSize)
{
    const uint64_t offset = cursor * blockSize;
    cursor = (cursor + 1) % (kFileSize / blockSize);
    return offset;
}

// Marks the benchmark skipped when the file to read could not be written.
bool HotFileIsReady(benchmark::State& state)
{
    // The first caller pays for writing the file here, ahead of its timed loop.
    if (GetHotFile().IsReady())
        return true;
    state.SkipWithError("the file could not be written");
    return false;
}

void BM_AsyncReadQueuedMorix(benchmark::State& state)
{
    const uint64_t blockSize = static_cast<uint64_t>(state.range(0));
    if (!HotFileIsReady(state))
        return;
    morix::AsyncReadManager& manager = GetManager();
    // One allocation split into eight slices, command i owning the bytes from i * blockSize, so
    // reads in flight together never share memory.
    std::vector<uint8_t> buffers(blockSize * kQueuedCommands);
    morix::ReadCommand commands[kQueuedCommands];
    for (int i = 0; i < kQueuedCommands; ++i)
    {
        commands[i].path = GetHotFile().Path().c_str();
        commands[i].buffer = buffers.data() + i * blockSize;
        commands[i].size = blockSize;
    }
    uint64_t cursor = 0;
    for (auto _ : state)
    {
        for (morix::ReadCommand& command : commands)
        {
            // Only the offset changes between batches. Rewriting it is possible because the
            // previous batch was waited for in full before the loop came round.
            command.offset = NextOffset(cursor, blockSize);
            manager.Request(command);
        }
        // Reads complete in request order: once the last is done the others are, so the
        // issuer sleeps once per batch and the worker posts once.
        for (int i = kQueuedCommands - 1; i >= 0; --i)
            manager.WaitForCompletion(commands[i]);
        // Statuses are looked at only after all eight waits, so the early return leaves no read in
        // flight into the local buffers and commands.
        for (const morix::ReadCommand& command : commands)
            if (command.status.load() != morix::ReadCommandStatus::Complete)
            {
                state.SkipWithError("a read failed");
                return;
            }
        benchmark::DoNotOptimize(buffers.data());
    }
    // Set after the loop, when the iteration count is final. At 4096 bytes each iteration counts 8
    // * 4096 = 32,768 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blockSize * kQueuedCommands));
}

void BM_AsyncReadQueuedPeer(benchmark::State& state)
{
    const uint64_t blockSize = static_cast<uint64_t>(state.range(0));
    if (!HotFileIsReady(state))
        return;
    // Opened once, outside the timed loop, so the figures hold the cost of pread alone.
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
            // pread may return fewer bytes than asked: if 1000 of 4096 arrive, the next call asks
            // for 3096 at offset + 1000. Zero means end of file and a negative count an error;
            // both leave done short of blockSize, which is the failure test below.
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blockSize * kQueuedCommands));
}

// The peer worker: the issuer's commands in a queue, the whole queue taken per wake-up.
class ThreadPeerReader
{
public:
    // The issuer owns the command and the queue holds only its address, so it must stay in place
    // and untouched from Request until Wait returns. The worker reads buffer, size and offset
    // without the lock, relying on the lock taken in Request to make them visible. ok has a
    // meaning only once done is true.
    struct Command
    {
        uint8_t* buffer = nullptr;
        uint64_t size = 0;
        uint64_t offset = 0;
        bool done = false;
        bool ok = false;
    };

    explicit ThreadPeerReader(int descriptor) : m_Descriptor(descriptor), m_Worker([this] { Run(); }) {}
    // Sets the flag under the lock, so the worker cannot miss it between testing its condition and
    // going to sleep. Commands already queued are still read before the thread ends, and the join
    // keeps the members alive until then.
    ~ThreadPeerReader()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_Wake.notify_one();
        m_Worker.join();
    }

    void Request(Command& command)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Cleared so that a reused command does not satisfy Wait with the result of its
            // previous read.
            command.done = false;
            m_Queue.push_back(&command);
        }
        // Notified after the lock is released, so the woken worker need not block on it at once.
        // One worker waits on m_Wake, hence notify_one.
        m_Wake.notify_one();
    }
    // Returns at once if the command is already done, since the condition is tested before
    // sleeping. A command that was never requested would wait for ever.
    void Wait(Command& command)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [&] { return command.done; });
    }

private:
    void Run()
    {
        std::vector<Command*> batch;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Wake.wait(lock, [&] { return m_Quit || !m_Queue.empty(); });
                // Waking with an empty queue can only mean m_Quit. If commands remain as well,
                // they are handled first and the next pass returns here.
                if (m_Queue.empty())
                    return;
                // Exchanges the two vectors, so the lock is held briefly whatever the queue's
                // length, and both keep their capacity for later batches. batch has to be empty at
                // this point, or old commands would go back into the queue; the clear at the end
                // of the pass sees to that.
                batch.swap(m_Queue);
            }
            for (Command* command : batch)
            {
                uint64_t done = 0;
                while (done < command->size)
                {
                    const ssize_t count =
                        pread(m_Descriptor, command->buffer + done, command->size - done, static_cast<off_t>(command->offset + done));
                    if (count <= 0)
                        break;
                    done += static_cast<uint64_t>(count);
                }
                {
                    // Reading happens outside the lock, publishing inside it. Setting done without
                    // the lock could let the issuer test it, miss the notification and sleep on.
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    command->ok = done == command->size;
                    command->done = true;
                }
                // From here the command is no longer touched, as its issuer may already be reusing
                // it. An issuer waiting for a later command wakes, finds its own not done and
                // sleeps again.
                m_Done.notify_all();
            }
            batch.clear();
        }
    }

    int m_Descriptor;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::vector<Command*> m_Queue;
    bool m_Quit = false;
    // Declared last because members are initialised in declaration order: the thread starts
    // running at once and uses the mutex, the conditions, the queue and m_Quit.
    std::thread m_Worker;
};

void BM_AsyncReadQueuedThreadPeer(benchmark::State& state)
{
    const uint64_t blockSize = static_cast<uint64_t>(state.range(0));
    if (!HotFileIsReady(state))
        return;
    const int descriptor = open(GetHotFile().Path().c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> buffers(blockSize * kQueuedCommands);
    ThreadPeerReader::Command commands[kQueuedCommands];
    for (int i = 0; i < kQueuedCommands; ++i)
    {
        commands[i].buffer = buffers.data() + i * blockSize;
        commands[i].size = blockSize;
    }
    uint64_t cursor = 0;
    // Carries any failure, from opening the file or from a read, out of the loop to the single
    // report at the end.
    bool ok = descriptor >= 0;
    {
        // Scoped so that the worker is joined before the descriptor it reads from is closed.
        ThreadPeerReader reader(descriptor);
        for (auto _ : state)
        {
            if (!ok)
                break;
            for (ThreadPeerReader::Command& command : commands)
            {
                command.offset = NextOffset(cursor, blockSize);
                reader.Request(command);
            }
            // A single worker takes commands in request order, so when the last is done the other
            // seven are too. The waits that follow return without sleeping, and their locking
            // makes each ok visible to this thread.
            reader.Wait(commands[kQueuedCommands - 1]);
            for (ThreadPeerReader::Command& command : commands)
            {
                reader.Wait(command);
                ok = ok && command.ok;
            }
            benchmark::DoNotOptimize(buffers.data());
        }
    }
    if (descriptor >= 0)
        close(descriptor);
    if (!ok)
    {
        state.SkipWithError("a read failed");
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blockSize * kQueuedCommands));
}

// Keeps one read in flight at a time, so each sample covers the hand-over to the manager, the read
// and the wake-up of this thread, with no queueing behind other reads.
void BM_AsyncReadRequestToCompletion(benchmark::State& state)
{
    constexpr uint64_t kBlockSize = 4096;
    if (!HotFileIsReady(state))
        return;
    morix::AsyncReadManager& manager = GetManager();
    std::vector<uint8_t> buffer(kBlockSize);
    morix::ReadCommand command;
    command.path = GetHotFile().Path().c_str();
    command.buffer = buffer.data();
    command.size = kBlockSize;
    std::vector<double> microseconds;
    // Room for 65,536 samples up front, so that growing the vector rarely disturbs the loop. The
    // push itself falls outside the start and end of a sample.
    microseconds.reserve(1 << 16);
    uint64_t cursor = 0;
    for (auto _ : state)
    {
        command.offset = NextOffset(cursor, kBlockSize);
        const auto start = std::chrono::steady_clock::now();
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
    if (microseconds.empty())
        return;
    std::sort(microseconds.begin(), microseconds.end());
    // With an even count this takes the upper of the two middle samples: index 2 of 4.
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    // Multiplies before dividing, so small counts keep their precision: 10 samples give index 9,
    // 100 give index 90, and a single one index 0. The index stays below the size for any
    // non-empty set.
    state.counters["p90_us"] = microseconds[microseconds.size() * 9 / 10];
}
} // namespace

// Real time is used because the reading happens on another thread, whose work the calling thread's
// CPU time would leave out. Arg is the block size the functions fetch with range(0).
BENCHMARK(BM_AsyncReadQueuedMorix)->Name("AsyncRead4KiBx8/Morix")->Arg(4096)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsyncReadQueuedPeer)->Name("AsyncRead4KiBx8/Peer")->Arg(4096)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsyncReadQueuedMorix)->Name("AsyncRead1MiBx8/Morix")->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsyncReadQueuedPeer)->Name("AsyncRead1MiBx8/Peer")->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMicrosecond);
// The same function and block size as the first entry, registered under a second name so that the
// threaded peer has a partner with a matching prefix.
BENCHMARK(BM_AsyncReadQueuedMorix)->Name("AsyncRead4KiBx8OnAThread/Morix")->Arg(4096)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsyncReadQueuedThreadPeer)->Name("AsyncRead4KiBx8OnAThread/Peer")->Arg(4096)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsyncReadQueuedMorix)->Name("AsyncRead1MiBx8OnAThread/Morix")->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsyncReadQueuedThreadPeer)->Name("AsyncRead1MiBx8OnAThread/Peer")->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsyncReadRequestToCompletion)->Name("AsyncRead4KiBRequestToCompletion")->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
