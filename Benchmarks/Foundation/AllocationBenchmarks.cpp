// Allocation throughput of the engine's routing (MORIX_MALLOC / MORIX_FREE with kMemDefault)
// beside glibc, mimalloc and jemalloc: small and large blocks on the main thread, the same
// from one other thread and from eight threads at once, and blocks freed by another thread
// than the one that took them. Other threads share one locked heap for blocks above 128
// bytes and one lock-free stack per size class below, so one thread against eight shows
// what sharing costs apart from the heap's own work.
// mimalloc and jemalloc are opened at run time with local symbols, so neither replaces the
// C heap of this process; a peer that cannot be opened is skipped with a message.

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Benchmarks/Support/BenchmarkFreshProcess.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using AllocateFunction = void* (*)(size_t size);
using FreeFunction = void (*)(void* block);

struct Heap
{
    const char* name;
    AllocateFunction allocate;
    FreeFunction free;
};

void* MorixAllocate(size_t size) { return MORIX_MALLOC(morix::kMemDefault, size); }

void MorixFree(void* block) { MORIX_FREE(morix::kMemDefault, block); }

void* GlibcAllocate(size_t size) { return std::malloc(size); }

void GlibcFree(void* block) { std::free(block); }

using MiMallocFunction = void* (*)(size_t);
using MiFreeFunction = void (*)(void*);
using MallocxFunction = void* (*)(size_t, int);
using DallocxFunction = void (*)(void*, int);

MiMallocFunction g_MiMalloc = nullptr;
MiFreeFunction g_MiFree = nullptr;
MallocxFunction g_Mallocx = nullptr;
DallocxFunction g_Dallocx = nullptr;

void* MimallocAllocate(size_t size) { return g_MiMalloc(size); }

void MimallocFree(void* block) { g_MiFree(block); }

void* JemallocAllocate(size_t size) { return g_Mallocx(size, 0); }

void JemallocFree(void* block) { g_Dallocx(block, 0); }

void* OpenLibrary(const char* file)
{
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        // jemalloc uses initial-exec TLS, which a late dlopen can only place in the loader's
        // small reserve unless the process was started with a larger one.
        std::printf("Allocation benchmarks: %s could not be loaded (%s); its pairs are skipped. "
                    "A static TLS failure goes away when the program runs with "
                    "GLIBC_TUNABLES=glibc.rtld.optional_static_tls=16384.\n",
                    file, dlerror());
        std::fflush(stdout);
    }
    return library;
}

// Opened once, on first use; the libraries stay loaded until the process ends.
bool LoadMimalloc()
{
    static const bool loaded = [] {
        void* library = OpenLibrary("libmimalloc.so.2");
        if (library == nullptr)
            return false;
        g_MiMalloc = reinterpret_cast<MiMallocFunction>(dlsym(library, "mi_malloc"));
        g_MiFree = reinterpret_cast<MiFreeFunction>(dlsym(library, "mi_free"));
        if (g_MiMalloc == nullptr || g_MiFree == nullptr)
        {
            std::printf("Allocation benchmarks: mi_malloc / mi_free not found in libmimalloc.so.2; its pairs are skipped.\n");
            return false;
        }
        return true;
    }();
    return loaded;
}

bool LoadJemalloc()
{
    static const bool loaded = [] {
        void* library = OpenLibrary("libjemalloc.so.2");
        if (library == nullptr)
            return false;
        g_Mallocx = reinterpret_cast<MallocxFunction>(dlsym(library, "mallocx"));
        g_Dallocx = reinterpret_cast<DallocxFunction>(dlsym(library, "dallocx"));
        if (g_Mallocx == nullptr)
            g_Mallocx = reinterpret_cast<MallocxFunction>(dlsym(library, "je_mallocx"));
        if (g_Dallocx == nullptr)
            g_Dallocx = reinterpret_cast<DallocxFunction>(dlsym(library, "je_dallocx"));
        if (g_Mallocx == nullptr || g_Dallocx == nullptr)
        {
            std::printf("Allocation benchmarks: mallocx / dallocx not found in libjemalloc.so.2; its pairs are skipped.\n");
            return false;
        }
        return true;
    }();
    return loaded;
}

enum class Peer
{
    kGlibc,
    kMimalloc,
    kJemalloc,
};

const char* PeerName(Peer peer)
{
    switch (peer)
    {
        case Peer::kGlibc: return "Glibc";
        case Peer::kMimalloc: return "Mimalloc";
        case Peer::kJemalloc: return "Jemalloc";
    }
    return "";
}

// Null when the peer's library is missing.
const Heap* GetPeerHeap(Peer peer)
{
    static const Heap glibc{"glibc", GlibcAllocate, GlibcFree};
    static const Heap mimalloc{"mimalloc", MimallocAllocate, MimallocFree};
    static const Heap jemalloc{"jemalloc", JemallocAllocate, JemallocFree};
    switch (peer)
    {
        case Peer::kGlibc: return &glibc;
        case Peer::kMimalloc: return LoadMimalloc() ? &mimalloc : nullptr;
        case Peer::kJemalloc: return LoadJemalloc() ? &jemalloc : nullptr;
    }
    return nullptr;
}

const Heap* GetMorixHeap()
{
    static const Heap morixHeap{"morix", MorixAllocate, MorixFree};
    return &morixHeap;
}

// Block sizes drawn once from a fixed sequence so every heap sees the very same requests.
constexpr int kSizeCount = 4096;

std::vector<size_t> MakeSizes(size_t smallest, size_t largest, uint32_t seed)
{
    std::vector<size_t> sizes(kSizeCount);
    uint32_t state = seed;
    for (size_t& size : sizes)
    {
        state = state * 1664525u + 1013904223u;
        size = smallest + (state >> 8) % (largest - smallest + 1);
    }
    return sizes;
}

const std::vector<size_t>& SmallSizes()
{
    static const std::vector<size_t> sizes = MakeSizes(16, 128, 12345u);
    return sizes;
}

const std::vector<size_t>& LargeSizes()
{
    static const std::vector<size_t> sizes = MakeSizes(1024, 64 * 1024, 67890u);
    return sizes;
}

enum class Scenario
{
    kSmallMain,
    kLargeMain,
    kSmallThreads,
    kLargeThreads,
    kSmallCrossThread,
    kSmallOneThread,
    kLargeOneThread,
};

const char* ScenarioName(Scenario scenario)
{
    switch (scenario)
    {
        case Scenario::kSmallMain: return "Alloc16to128_Main";
        case Scenario::kLargeMain: return "Alloc1to64K_Main";
        case Scenario::kSmallThreads: return "Alloc16to128_8Threads";
        case Scenario::kLargeThreads: return "Alloc1to64K_8Threads";
        case Scenario::kSmallCrossThread: return "Alloc16to128_CrossThreadFree";
        case Scenario::kSmallOneThread: return "Alloc16to128_1Thread";
        case Scenario::kLargeOneThread: return "Alloc1to64K_1Thread";
    }
    return "";
}

// Blocks held live at once: a batch is taken, touched, then given back in the order taken.
constexpr int kSmallBatch = 512;
constexpr int kLargeBatch = 64;

// One batch round over `rounds` batches; returns a checksum so the blocks count as used.
uintptr_t RunBatches(const Heap& heap, const std::vector<size_t>& sizes, int batch, int rounds, int offset, void** blocks)
{
    uintptr_t checksum = 0;
    int next = offset % kSizeCount;
    for (int round = 0; round < rounds; ++round)
    {
        for (int i = 0; i < batch; ++i)
        {
            void* block = heap.allocate(sizes[next]);
            next = (next + 1) % kSizeCount;
            static_cast<unsigned char*>(block)[0] = static_cast<unsigned char>(i);
            blocks[i] = block;
        }
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < batch; ++i)
        {
            checksum += static_cast<unsigned char*>(blocks[i])[0];
            heap.free(blocks[i]);
        }
    }
    return checksum;
}

void RunOnMainThread(benchmark::State& state, const Heap& heap, const std::vector<size_t>& sizes, int batch)
{
    std::vector<void*> blocks(batch);
    uintptr_t checksum = 0;
    int offset = 0;
    for (auto _ : state)
    {
        checksum += RunBatches(heap, sizes, batch, 1, offset, blocks.data());
        offset += batch;
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * batch);
}

constexpr int kThreads = 8;

void StartTogether(const std::atomic<bool>& go)
{
    while (!go.load(std::memory_order_acquire))
        std::this_thread::yield();
}

// Each iteration starts plain threads (eight, or one to show the same work without
// contention) that all allocate and free at once; enough rounds per thread that starting
// them weighs little beside the work.
void RunOnThreads(benchmark::State& state, const Heap& heap, const std::vector<size_t>& sizes, int batch, int rounds,
                  int threadCount = kThreads)
{
    std::atomic<uintptr_t> checksum{0};
    for (auto _ : state)
    {
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        threads.reserve(threadCount);
        for (int t = 0; t < threadCount; ++t)
        {
            threads.emplace_back([&, t] {
                std::vector<void*> blocks(batch);
                StartTogether(go);
                const uintptr_t sum = RunBatches(heap, sizes, batch, rounds, t * 509, blocks.data());
                checksum.fetch_add(sum, std::memory_order_relaxed);
            });
        }
        go.store(true, std::memory_order_release);
        for (std::thread& thread : threads)
            thread.join();
    }
    benchmark::DoNotOptimize(checksum.load());
    state.SetItemsProcessed(state.iterations() * threadCount * batch * rounds);
}

// Single-producer single-consumer ring of block addresses between an allocating thread
// and the thread that frees.
class BlockRing
{
public:
    static constexpr uint32_t kCapacity = 1024;

    bool TryPush(void* block)
    {
        const uint32_t tail = m_Tail.load(std::memory_order_relaxed);
        if (tail - m_Head.load(std::memory_order_acquire) == kCapacity)
            return false;
        m_Slots[tail % kCapacity] = block;
        m_Tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    void* TryPop()
    {
        const uint32_t head = m_Head.load(std::memory_order_relaxed);
        if (head == m_Tail.load(std::memory_order_acquire))
            return nullptr;
        void* block = m_Slots[head % kCapacity];
        m_Head.store(head + 1, std::memory_order_release);
        return block;
    }

private:
    alignas(64) std::atomic<uint32_t> m_Head{0};
    alignas(64) std::atomic<uint32_t> m_Tail{0};
    alignas(64) void* m_Slots[kCapacity] = {};
};

constexpr int kCrossPairs = kThreads / 2;
constexpr int kCrossBlocksPerPair = 50000;

// Four pairs: in each, one thread allocates and writes, the other reads and frees, so every
// block goes back to a heap of another thread.
void RunCrossThread(benchmark::State& state, const Heap& heap, const std::vector<size_t>& sizes)
{
    std::atomic<uintptr_t> checksum{0};
    std::vector<BlockRing> rings(kCrossPairs);
    for (auto _ : state)
    {
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int p = 0; p < kCrossPairs; ++p)
        {
            BlockRing& ring = rings[p];
            threads.emplace_back([&, p] {
                StartTogether(go);
                int next = (p * 733) % kSizeCount;
                for (int i = 0; i < kCrossBlocksPerPair; ++i)
                {
                    void* block = heap.allocate(sizes[next]);
                    next = (next + 1) % kSizeCount;
                    static_cast<unsigned char*>(block)[0] = 1;
                    while (!ring.TryPush(block))
                        std::this_thread::yield();
                }
            });
            threads.emplace_back([&] {
                StartTogether(go);
                uintptr_t sum = 0;
                for (int i = 0; i < kCrossBlocksPerPair;)
                {
                    void* block = ring.TryPop();
                    if (block == nullptr)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    sum += static_cast<unsigned char*>(block)[0];
                    heap.free(block);
                    ++i;
                }
                checksum.fetch_add(sum, std::memory_order_relaxed);
            });
        }
        go.store(true, std::memory_order_release);
        for (std::thread& thread : threads)
            thread.join();
    }
    benchmark::DoNotOptimize(checksum.load());
    state.SetItemsProcessed(state.iterations() * kCrossPairs * kCrossBlocksPerPair);
}

void RunScenario(benchmark::State& state, Scenario scenario, const Heap* heap)
{
    // The heap's history is the subject: every block the rows before took and gave back moves
    // the figure, so the pair runs from a fresh process's heap.
    if (morix::bench::SkipUnlessFreshProcess(state))
        return;
    if (heap == nullptr)
    {
        state.SkipWithError("peer library could not be loaded");
        for (auto _ : state)
        {
        }
        return;
    }
    switch (scenario)
    {
        // clang-format off
        case Scenario::kSmallMain: RunOnMainThread(state, *heap, SmallSizes(), kSmallBatch); break;
        case Scenario::kLargeMain: RunOnMainThread(state, *heap, LargeSizes(), kLargeBatch); break;
        case Scenario::kSmallThreads: RunOnThreads(state, *heap, SmallSizes(), kSmallBatch, 100); break;
        case Scenario::kLargeThreads: RunOnThreads(state, *heap, LargeSizes(), kLargeBatch, 200); break;
        case Scenario::kSmallCrossThread: RunCrossThread(state, *heap, SmallSizes()); break;
        case Scenario::kSmallOneThread: RunOnThreads(state, *heap, SmallSizes(), kSmallBatch, 100, 1); break;
        case Scenario::kLargeOneThread: RunOnThreads(state, *heap, LargeSizes(), kLargeBatch, 200, 1); break;
            // clang-format on
    }
}

// Every scenario is a pair per peer: "BM_<Scenario>_vs<Peer>/Morix" and ".../Peer", so the
// closing table shows the engine against each peer in turn.
const bool g_Registered = [] {
    const Scenario scenarios[] = {Scenario::kSmallMain,    Scenario::kLargeMain,    Scenario::kSmallOneThread,  Scenario::kLargeOneThread,
                                  Scenario::kSmallThreads, Scenario::kLargeThreads, Scenario::kSmallCrossThread};
    const Peer peers[] = {Peer::kGlibc, Peer::kMimalloc, Peer::kJemalloc};
    for (Scenario scenario : scenarios)
    {
        const bool threaded = scenario != Scenario::kSmallMain && scenario != Scenario::kLargeMain;
        for (Peer peer : peers)
        {
            const std::string base = std::string("BM_") + ScenarioName(scenario) + "_vs" + PeerName(peer);
            benchmark::internal::Benchmark* morixRun = benchmark::RegisterBenchmark(
                (base + "/Morix").c_str(), [scenario](benchmark::State& state) { RunScenario(state, scenario, GetMorixHeap()); });
            benchmark::internal::Benchmark* peerRun = benchmark::RegisterBenchmark(
                (base + "/Peer").c_str(), [scenario, peer](benchmark::State& state) { RunScenario(state, scenario, GetPeerHeap(peer)); });
            for (benchmark::internal::Benchmark* run : {morixRun, peerRun})
            {
                run->Unit(threaded ? benchmark::kMillisecond : benchmark::kMicrosecond);
                if (threaded)
                    run->UseRealTime();
            }
        }
    }
    return true;
}();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
