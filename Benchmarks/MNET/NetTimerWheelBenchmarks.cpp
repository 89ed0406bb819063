// The transport's timer wheel beside a binary heap keeping the same due times: 1,000,000 timers
// added and fired (timeouts of 1 to 5,000 ms, ticked each millisecond); and the acknowledgement
// window's shift on 128 bits beside a plain unsigned __int128 shift.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "Modules/MNET/Protocol/AckBitWindow.h"
#include "Modules/MNET/Time/NetTimerWheel.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix::mnet;

// Both timer rows add this many; at 200 per tick the adding lasts 5,000 ticks.
constexpr int kTimers = 1000000;
constexpr uint32_t kSpan = 5000;

// Built once from a fixed seed, so both rows get the same list, and fetched before the timed loop.
// A remainder of 0 gives 1 ms and 4,999 gives 5,000 ms, so no timeout is zero.
const std::vector<uint32_t>& Timeouts()
{
    static const std::vector<uint32_t> timeouts = [] {
        std::mt19937 random(58131);
        std::vector<uint32_t> out(kTimers);
        for (uint32_t& t : out)
            t = 1 + uint32_t(random() % kSpan);
        return out;
    }();
    return timeouts;
}

// 200 timers added each millisecond for 5,000 ms, then ticked until all fired.
void BM_NetTimerWheelMorix(benchmark::State& state)
{
    const std::vector<uint32_t>& timeouts = Timeouts();
    std::unique_ptr<NetTimerMessage[]> messages(new NetTimerMessage[kTimers]);
    // Static so that the captureless handler can reach it. It outlives an iteration and is
    // therefore reset in each one.
    static int64_t s_Fired;
    NetTimerHandlers handlers;
    handlers.activeProtocolOf = [](void* context, int32_t) -> void* { return context; };
    handlers.resendMessage = [](void*, NetTimerWheel&, NetTimerMessage&, uint32_t) { ++s_Fired; };
    handlers.context = &handlers;
    for (auto _ : state)
    {
        NetTimerWheel wheel;
        // The range matches the longest timeout, and time starts at 0, so the first tick is 1.
        wheel.Init(1, kSpan, 0);
        s_Fired = 0;
        uint32_t now = 0;
        for (int i = 0; i < kTimers; ++i)
        {
            if (i % 200 == 0)
                wheel.TickTimers(handlers, ++now);
            wheel.AddResend(messages[size_t(i)], timeouts[size_t(i)]);
        }
        // Running until every timer has fired also leaves the messages free for the next
        // iteration.
        while (s_Fired < kTimers)
            wheel.TickTimers(handlers, ++now);
        benchmark::DoNotOptimize(s_Fired);
    }
}

void BM_NetTimerWheelPeer(benchmark::State& state)
{
    const std::vector<uint32_t>& timeouts = Timeouts();
    using Entry = std::pair<uint32_t, int>; // due time, timer
    for (auto _ : state)
    {
        // std::greater puts the earliest due time on top; equal times are ordered by timer index.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
        int64_t fired = 0;
        uint32_t now = 0;
        auto tick = [&] {
            ++now;
            // Fires on the first tick past the due time: added at 1 with a timeout of 1, a timer
            // is due at 2 and leaves at 3.
            while (!heap.empty() && heap.top().first < now)
            {
                heap.pop();
                ++fired;
            }
        };
        for (int i = 0; i < kTimers; ++i)
        {
            if (i % 200 == 0)
                tick();
            heap.push({now + timeouts[size_t(i)], i});
        }
        while (fired < kTimers)
            tick();
        benchmark::DoNotOptimize(fired);
    }
}

void BM_AckBitWindowShiftMorix(benchmark::State& state)
{
    AckBitWindow* window = CreateAckBitWindow(4);
    uint16_t n = 1;
    for (auto _ : state)
    {
        window->Shift(n);
        window->Set(uint16_t(n & 63));
        // Steps through 1 to 97 and back to 1, so shifts vary but stay below 128. The bit set is n
        // & 63: for 97 that is 33.
        n = uint16_t(n % 97 + 1);
        benchmark::DoNotOptimize(window);
    }
    benchmark::DoNotOptimize(window->Test(5));
    DestroyAckBitWindow(window);
}

void BM_AckBitWindowShiftPeer(benchmark::State& state)
{
    unsigned __int128 bits = ~(unsigned __int128)0;
    uint16_t n = 1;
    for (auto _ : state)
    {
        // Shifting a 128-bit value by 128 or more is undefined, so this relies on n never passing
        // 97. Bit 0 is set again after each shift.
        bits = (bits << n) | 1;
        bits |= (unsigned __int128)1 << (n & 63);
        n = uint16_t(n % 97 + 1);
        benchmark::DoNotOptimize(bits);
    }
}
} // namespace

BENCHMARK(BM_NetTimerWheelMorix)->Name("BM_NetTimerWheel/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetTimerWheelPeer)->Name("BM_NetTimerWheel/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AckBitWindowShiftMorix)->Name("BM_AckBitWindowShift/Morix");
BENCHMARK(BM_AckBitWindowShiftPeer)->Name("BM_AckBitWindowShift/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
