/*
 * Measures how a fixed amount of work, part arithmetic and part memory streaming, fares when split
 * over several threads instead of run on one. The constructor sizes the work and starts the helper
 * threads, which sleep on a generation counter. Each run times the whole work on the calling
 * thread, then bumps the counter so that caller and helpers do their shares together. The report
 * turns the medians of those runs into counters.
 */
#include "Benchmarks/Support/BenchmarkThreadControl.h"

#include <algorithm>
#include <chrono>

#include "Benchmarks/Support/BenchmarkMachine.h"

namespace morix::bench
{
namespace
{
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A dependent chain the compiler cannot shorten: one multiply-add a step.
uint64_t Chain(uint64_t value, uint64_t steps)
{
    for (uint64_t i = 0; i < steps; ++i)
        value = value * 6364136223846793005ull + 1442695040888963407ull;
    return value;
}

// The buffers start at 2.0, which this step maps to itself (2 * 0.5 + 1), so values neither grow
// nor decay however many runs pass.
void Stream(float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        values[i] = values[i] * 0.5f + 1.0f;
    benchmark::ClobberMemory();
}

std::unique_ptr<float[]> MakeBuffer(size_t floats)
{
    if (floats == 0)
        return nullptr;
    std::unique_ptr<float[]> buffer(new float[floats]);
    std::fill(buffer.get(), buffer.get() + floats, 2.0f);
    return buffer;
}
} // namespace

ThreadControl::ThreadControl(int threads, double workSeconds, size_t streamBytes) : m_Slots(size_t(std::max(threads, 1)))
{
    // The chain's speed on this thread now, so that the work lasts about workSeconds alone.
    constexpr uint64_t kProbe = 200000;
    const double probeStart = Now();
    benchmark::DoNotOptimize(Chain(1, kProbe));
    // The floor keeps the division below finite. A probe of 0.0002 s with 0.001 s asked gives
    // 1,000,000 iterations.
    const double probe = std::max(Now() - probeStart, 1e-6);
    m_TotalIterations = uint64_t(double(kProbe) * workSeconds / probe);
    m_TotalFloats = streamBytes / sizeof(float);
    const size_t count = m_Slots.size();
    for (size_t t = 0; t < count; ++t)
    {
        // Differences of rounded-down running totals lose no remainder: 10 iterations over 3 slots
        // give 3, 3 and 4.
        m_Slots[t].iterations = m_TotalIterations * (t + 1) / count - m_TotalIterations * t / count;
        m_Slots[t].floats = m_TotalFloats * (t + 1) / count - m_TotalFloats * t / count;
    }
    m_AloneBuffer = MakeBuffer(m_TotalFloats);
    // Sized before any helper starts, since each helper stores into its own element and growth
    // would move them.
    m_Buffers.resize(count);
    m_Buffers[0] = MakeBuffer(m_Slots[0].floats);
    m_Slots[0].buffer = m_Buffers[0].get();
    for (size_t t = 1; t < count; ++t)
        m_Threads.emplace_back([this, t] { Serve(t); });
    while (m_Ready.load(std::memory_order_acquire) != int(count) - 1)
        std::this_thread::yield();
}

ThreadControl::~ThreadControl()
{
    // The release increment after it publishes this flag to the helpers that wake.
    m_Stop.store(true, std::memory_order_relaxed);
    m_Generation.fetch_add(1, std::memory_order_release);
    m_Generation.notify_all();
    for (std::thread& thread : m_Threads)
        thread.join();
}

void ThreadControl::Work(Slot& slot)
{
    slot.start = Now();
    slot.result = Chain(slot.result + 1, slot.iterations);
    if (slot.buffer != nullptr)
        Stream(slot.buffer, slot.floats);
    slot.end = Now();
}

void ThreadControl::Serve(size_t index)
{
    Slot& slot = m_Slots[index];
    // Allocated and filled on the helper itself, so the thread that streams the memory is the
    // first to touch it.
    m_Buffers[index] = MakeBuffer(slot.floats);
    slot.buffer = m_Buffers[index].get();
    // Read before reporting ready: the constructor waits for that, so no later bump can be missed.
    uint32_t seen = m_Generation.load(std::memory_order_acquire);
    m_Ready.fetch_add(1, std::memory_order_release);
    for (;;)
    {
        m_Generation.wait(seen, std::memory_order_acquire);
        seen = m_Generation.load(std::memory_order_acquire);
        if (m_Stop.load(std::memory_order_relaxed))
            return;
        Work(slot);
        m_Done.fetch_add(1, std::memory_order_release);
    }
}

void ThreadControl::RunOnce()
{
    Slot alone;
    alone.iterations = m_TotalIterations;
    alone.floats = m_TotalFloats;
    alone.buffer = m_AloneBuffer.get();
    Work(alone);
    benchmark::DoNotOptimize(alone.result);
    m_Alone.push_back(alone.end - alone.start);

    // Reset before the bump, or an early helper's count could be wiped and the wait below would
    // never end.
    m_Done.store(0, std::memory_order_relaxed);
    const double wake = Now();
    m_Generation.fetch_add(1, std::memory_order_release);
    m_Generation.notify_all();
    Work(m_Slots[0]);
    while (m_Done.load(std::memory_order_acquire) != int(m_Threads.size()))
        __builtin_ia32_pause();
    double first = m_Slots[0].start;
    double lastStart = m_Slots[0].start;
    double last = m_Slots[0].end;
    for (size_t t = 1; t < m_Slots.size(); ++t)
    {
        first = std::min(first, m_Slots[t].start);
        lastStart = std::max(lastStart, m_Slots[t].start);
        last = std::max(last, m_Slots[t].end);
    }
    // With the wake at 0, starts at 0.01 and 0.05 and the last end at 1.05 ms, these record 1.05,
    // 1.04 and 0.05 ms.
    m_Together.push_back(last - wake);
    m_Awake.push_back(last - first);
    m_Wake.push_back(lastStart - wake);
}

void ThreadControl::Report(benchmark::State& state, const char* prefix) const
{
    const double alone = Median(m_Alone);
    if (alone <= 0)
        return;
    const std::string name(prefix);
    state.counters[name + "_vs_one_thread"] = Median(m_Together) / alone;
    state.counters[name + "_awake_vs_one_thread"] = Median(m_Awake) / alone;
    state.counters[name + "_wake_us"] = Median(m_Wake) * 1e6;
}
} // namespace morix::bench
