// Producer cost of the native input buffer: four threads each queue 24-byte key events while
// the main thread hands them over continuously, against four threads appending the same
// bytes to a mutex-guarded std::vector that the main thread swaps out continuously. The
// producers go in rounds of 30 events each (3,360 bytes of ring records together), starting
// a round once the last one was handed over, so that the 4,096-byte ring is never full and
// no producer waits for room: what is timed is the queueing itself.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/UserInput/NativeInputBuffer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kProducers = 4;
constexpr int kEventsPerRound = 30;
// Rounds of a measurement; the smoke run's few show the row runs whole.
int Rounds() { return morix::bench::Size(2000, 50); }
int64_t Events() { return int64_t(kProducers) * kEventsPerRound * Rounds(); }

// The rounds' gate: producers wait for the main thread to open round r.
void WaitForRound(const std::atomic<int>& round, int wanted)
{
    while (round.load(std::memory_order_acquire) < wanted)
        std::this_thread::yield();
}

std::atomic<int64_t> s_Delivered{0};

morix::NativeInputMethodState FindMethod(morix::NativeInputMethod) { return morix::NativeInputMethodState::kPresent; }
void CountEvents(int32_t count, const void*) { s_Delivered.fetch_add(count, std::memory_order_relaxed); }
void IgnoreDevice(int32_t, const char*, uint32_t) {}
void IgnoreUpdate(int32_t) {}
const morix::NativeInputManagedCalls kCounting = {&FindMethod, &IgnoreDevice, &CountEvents, &IgnoreUpdate};

void BM_NativeInputProducersMorix(benchmark::State& state)
{
    using namespace morix;
    RecreateNativeInputBufferForTesting();
    const NativeInputManagedCalls* previous = GetNativeInputManagedCalls();
    SetNativeInputManagedCalls(&kCounting);
    for (auto _ : state)
    {
        s_Delivered = 0;
        std::atomic<int> round{0};
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
        {
            producers.emplace_back([&round, p] {
                for (int r = 1; r <= Rounds(); ++r)
                {
                    WaitForRound(round, r);
                    for (int i = 0; i < kEventsPerRound; ++i)
                        QueueNativeKeyEvent(kNativeInputKeyDown, p + 1, i, 0.0);
                }
            });
        }
        for (int r = 1; r <= Rounds(); ++r)
        {
            round.store(r, std::memory_order_release);
            while (s_Delivered.load(std::memory_order_relaxed) < int64_t(r) * kProducers * kEventsPerRound)
                DeliverNativeInputEvents();
        }
        for (std::thread& producer : producers)
            producer.join();
    }
    state.SetItemsProcessed(state.iterations() * Events());
    SetNativeInputManagedCalls(previous);
    RecreateNativeInputBufferForTesting();
}

void BM_NativeInputProducersPeer(benchmark::State& state)
{
    std::vector<uint8_t> events;
    std::vector<uint8_t> handed;
    std::mutex mutex;
    int64_t delivered = 0;
    for (auto _ : state)
    {
        delivered = 0;
        std::atomic<int> round{0};
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
        {
            producers.emplace_back([&, p] {
                uint8_t event[24] = {};
                for (int r = 1; r <= Rounds(); ++r)
                {
                    WaitForRound(round, r);
                    for (int i = 0; i < kEventsPerRound; ++i)
                    {
                        const uint32_t header[3] = {morix::kNativeInputKeyDown, 24, static_cast<uint32_t>(p + 1)};
                        std::memcpy(event, header, sizeof(header));
                        std::memcpy(event + 20, &i, 4);
                        std::lock_guard<std::mutex> lock(mutex);
                        events.insert(events.end(), event, event + sizeof(event));
                    }
                }
            });
        }
        for (int r = 1; r <= Rounds(); ++r)
        {
            round.store(r, std::memory_order_release);
            while (delivered < int64_t(r) * kProducers * kEventsPerRound)
            {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    handed.swap(events);
                }
                delivered += static_cast<int64_t>(handed.size() / 24);
                benchmark::DoNotOptimize(handed.data());
                handed.clear();
            }
        }
        for (std::thread& producer : producers)
            producer.join();
    }
    state.SetItemsProcessed(state.iterations() * Events());
}
} // namespace

BENCHMARK(BM_NativeInputProducersMorix)->Name("BM_NativeInputProducers/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeInputProducersPeer)->Name("BM_NativeInputProducers/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
