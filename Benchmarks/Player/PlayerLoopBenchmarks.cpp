// The frame table and the frame limiter.
//
// "PlayerLoopEmptyPass": one PlayerLoop pass over an all-null table with no fixed step due (the
// recursion guard, the playing flag, 113 null tests and the time manager's step test) beside
// a raw loop over 113 function pointers with null tests.
// "FrameLimiter60": the time manager's limiter at 60 frames per second for 600 frames (30 in the
// test command's smoke run, whose figures are not read: 600 are ten seconds), each frame doing
// 1 ms of work, beside a plain sleep to the same deadlines (clock_nanosleep on the
// absolute time of each frame). The counters give the mean frame interval against the target
// 1/60 - 0.0001 s and the time spun per frame.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>

#include "Foundation/Threads/Thread.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Player/PlayerLoop.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr double kTargetFrameTime = 1.0 / 60.0 - 0.0001;
int LimitedFrames() { return bench::Size(600, 30); }
// Each limited frame first does this much work (a frame of no work at all, under a
// microsecond, is not limited: the limiter only records it).
constexpr double kFrameWork = 0.001;

void DoFrameWork()
{
    const double end = SecondsSinceLaunch() + kFrameWork;
    while (SecondsSinceLaunch() < end)
    {
    }
}

// A time manager in slot 7 whose game time never advances, so that no fixed step is due.
struct StillTime
{
    StillTime()
    {
        previous = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        time = static_cast<TimeManager*>(ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
        time->ResetTime(true);
        time->StepFixedTime(); // the step granted after the reset
        SetGameManagerByIndex(kManagerSlotTimeManager, time);
    }
    ~StillTime()
    {
        SetGameManagerByIndex(kManagerSlotTimeManager, previous);
        Object::Delete(time);
    }
    Object* previous;
    TimeManager* time;
};

void PlayerLoopEmptyPass_Morix(benchmark::State& state)
{
    StillTime still;
    const PlayerLoopTable saved = GetPlayerLoopTable();
    GetPlayerLoopTable() = PlayerLoopTable{};
    for (auto _ : state)
        PlayerLoop();
    GetPlayerLoopTable() = saved;
}
BENCHMARK(PlayerLoopEmptyPass_Morix)->Name("PlayerLoopEmptyPass/Morix");

void PlayerLoopEmptyPass_Peer(benchmark::State& state)
{
    static PlayerLoopCallback table[kPlayerLoopPositionCount] = {};
    PlayerLoopCallback* positions = table;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(positions);
        for (int i = 0; i < kPlayerLoopPositionCount; ++i)
        {
            if (PlayerLoopCallback callback = positions[i])
                callback();
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlayerLoopEmptyPass_Peer)->Name("PlayerLoopEmptyPass/Peer");

// The limiter's own clock and sleep, with the time each sleep really took added up: a frame's
// time inside the limiter minus its sleep is the time it spun.
struct SleepMeasure
{
    double slept = 0.0;
    static double Now(void*) { return SecondsSinceLaunch(); }
    static void Sleep(double seconds, void* userData)
    {
        const double before = SecondsSinceLaunch();
        Thread::SleepSeconds(seconds);
        static_cast<SleepMeasure*>(userData)->slept += SecondsSinceLaunch() - before;
    }
};

void FrameLimiter60_Morix(benchmark::State& state)
{
    TimeManager* time = static_cast<TimeManager*>(
        ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    SleepMeasure measure;
    TimeManagerClock clock;
    clock.now = &SleepMeasure::Now;
    clock.sleep = &SleepMeasure::Sleep;
    clock.userData = &measure;
    time->SetClock(clock);
    double intervals = 0.0;
    double inside = 0.0;
    measure.slept = 0.0;
    const int frames = LimitedFrames();
    for (auto _ : state)
    {
        time->LimitFrameRate(0.0f);
        const double start = SecondsSinceLaunch();
        double previous = start;
        for (int frame = 0; frame < frames; ++frame)
        {
            DoFrameWork();
            const double enter = SecondsSinceLaunch();
            time->LimitFrameRate(60.0f);
            const double leave = SecondsSinceLaunch();
            inside += leave - enter;
            previous = leave;
        }
        intervals += (previous - start) / frames;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["mean_interval_ms"] = intervals / runs * 1e3;
    state.counters["target_ms"] = kTargetFrameTime * 1e3;
    state.counters["spin_per_frame_ms"] = (inside - measure.slept) / (runs * frames) * 1e3;
    Object::Delete(time);
}
BENCHMARK(FrameLimiter60_Morix)->Name("FrameLimiter60/Morix")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrameLimiter60_Peer(benchmark::State& state)
{
    double intervals = 0.0;
    const int frames = LimitedFrames();
    for (auto _ : state)
    {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        const double start = SecondsSinceLaunch();
        for (int frame = 0; frame < frames; ++frame)
        {
            DoFrameWork();
            deadline.tv_nsec += static_cast<long>(kTargetFrameTime * 1e9);
            while (deadline.tv_nsec >= 1000000000L)
            {
                deadline.tv_nsec -= 1000000000L;
                ++deadline.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        }
        intervals += (SecondsSinceLaunch() - start) / frames;
    }
    state.counters["mean_interval_ms"] = intervals / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(FrameLimiter60_Peer)->Name("FrameLimiter60/Peer")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
