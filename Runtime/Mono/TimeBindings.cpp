// The internal calls of MorixEngine.Time. Each reads or writes the time manager of slot 7;
// without one every getter answers 0 and every setter does nothing. Times the manager keeps
// in double precision reach scripts as 32-bit floats.

#include "Runtime/Mono/BindingRegistration.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"

namespace morix
{
namespace
{
// The reader is a template argument, so each instantiation is a separate plain function without
// parameters. Its address can stand in the function table, and no state has to be passed at the
// call. Result() is 0 for the numbers and false for the bool.
template<class Result, Result (*Read)(const TimeManager&)>
Result Get()
{
    // Fetched anew on each call, so a manager that appears or disappears between two calls is
    // noticed.
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? Read(*time) : Result();
}

// The counterpart of Get for one value. The value is handed on unchanged, so any limit on it is up
// to the manager's own setter.
template<class Value, void (*Write)(TimeManager&, Value)>
void Set(Value value)
{
    if (TimeManager* time = TimeManagerInstance())
        Write(*time, value);
}

// clang-format off
float Time(const TimeManager& t) { return static_cast<float>(t.GetActiveTime().currentTime); }
float TimeSinceLevelLoad(const TimeManager& t) { return static_cast<float>(t.GetTimeSinceLevelLoad()); }
float DeltaTime(const TimeManager& t) { return t.GetActiveTime().deltaTime; }
// The getters with "Fixed" in their name read the fixed time record, the others the active one,
// whether or not a fixed step is running.
float FixedTime(const TimeManager& t) { return static_cast<float>(t.GetFixedTime().currentTime); }
float UnscaledTime(const TimeManager& t) { return static_cast<float>(t.GetActiveTime().unscaledTime); }
float FixedUnscaledTime(const TimeManager& t) { return static_cast<float>(t.GetFixedTime().unscaledTime); }
float UnscaledDeltaTime(const TimeManager& t) { return t.GetActiveTime().unscaledDeltaTime; }
float FixedUnscaledDeltaTime(const TimeManager& t) { return t.GetFixedTime().unscaledDeltaTime; }
// A setting held by the manager itself, unlike the measured delta times, which come from a time
// record.
float FixedDeltaTime(const TimeManager& t) { return t.GetFixedDeltaTime(); }
float MaximumDeltaTime(const TimeManager& t) { return t.GetMaximumDeltaTime(); }
float SmoothDeltaTime(const TimeManager& t) { return t.GetActiveTime().smoothDeltaTime; }
float MaximumParticleDeltaTime(const TimeManager& t) { return t.GetMaximumParticleDeltaTime(); }
float TimeScale(const TimeManager& t) { return t.GetTimeScale(); }
int32_t FrameCount(const TimeManager& t) { return t.GetFrameCount(); }
int32_t RenderedFrameCount(const TimeManager& t) { return t.GetRenderedFrameCount(); }
// The narrowing costs precision as the value grows. From 131072 seconds on, about 36 hours,
// neighbouring floats are 1/64 second apart, so differences shorter than a frame are lost.
float RealtimeSinceStartup(const TimeManager& t) { return static_cast<float>(t.SecondsSinceStart()); }
int32_t CaptureFramerate(const TimeManager& t) { return t.GetCaptureFrameRate(); }
bool InFixedTimeStep(const TimeManager& t) { return t.IsInFixedStep(); }

void SetFixedDeltaTime(TimeManager& t, float v) { t.SetFixedDeltaTime(v); }
void SetMaximumDeltaTime(TimeManager& t, float v) { t.SetMaximumDeltaTime(v); }
void SetMaximumParticleDeltaTime(TimeManager& t, float v) { t.SetMaximumParticleDeltaTime(v); }
void SetTimeScale(TimeManager& t, float v) { t.SetTimeScale(v); }
void SetCaptureFramerate(TimeManager& t, int32_t v) { t.SetCaptureFrameRate(v); }

// Matched with kFunctions by position: entry 9, set_fixedDeltaTime, belongs to entry 9 there, the
// Set of SetFixedDeltaTime. The assertion below compares only the lengths, 23 names and the
// closing null against 23 functions, so two swapped entries would still compile and bind the wrong
// function. Add or move entries in both tables together.
const char* const kNames[] = {
    "MorixEngine.Time::get_time",
    "MorixEngine.Time::get_timeSinceLevelLoad",
    "MorixEngine.Time::get_deltaTime",
    "MorixEngine.Time::get_fixedTime",
    "MorixEngine.Time::get_unscaledTime",
    "MorixEngine.Time::get_fixedUnscaledTime",
    "MorixEngine.Time::get_unscaledDeltaTime",
    "MorixEngine.Time::get_fixedUnscaledDeltaTime",
    "MorixEngine.Time::get_fixedDeltaTime",
    "MorixEngine.Time::set_fixedDeltaTime",
    "MorixEngine.Time::get_maximumDeltaTime",
    "MorixEngine.Time::set_maximumDeltaTime",
    "MorixEngine.Time::get_smoothDeltaTime",
    "MorixEngine.Time::get_maximumParticleDeltaTime",
    "MorixEngine.Time::set_maximumParticleDeltaTime",
    "MorixEngine.Time::get_timeScale",
    "MorixEngine.Time::set_timeScale",
    "MorixEngine.Time::get_frameCount",
    "MorixEngine.Time::get_renderedFrameCount",
    "MorixEngine.Time::get_realtimeSinceStartup",
    "MorixEngine.Time::get_captureFramerate",
    "MorixEngine.Time::set_captureFramerate",
    "MorixEngine.Time::get_inFixedTimeStep",
    nullptr,
};

// The casts erase the signatures, so the compiler cannot compare them with the managed
// declarations. The Result or Value type given here has to agree with the script's property, for
// example int32_t for the frame counts and float for the times.
const void* const kFunctions[] = {
    reinterpret_cast<const void*>(&Get<float, &Time>),
    reinterpret_cast<const void*>(&Get<float, &TimeSinceLevelLoad>),
    reinterpret_cast<const void*>(&Get<float, &DeltaTime>),
    reinterpret_cast<const void*>(&Get<float, &FixedTime>),
    reinterpret_cast<const void*>(&Get<float, &UnscaledTime>),
    reinterpret_cast<const void*>(&Get<float, &FixedUnscaledTime>),
    reinterpret_cast<const void*>(&Get<float, &UnscaledDeltaTime>),
    reinterpret_cast<const void*>(&Get<float, &FixedUnscaledDeltaTime>),
    reinterpret_cast<const void*>(&Get<float, &FixedDeltaTime>),
    reinterpret_cast<const void*>(&Set<float, &SetFixedDeltaTime>),
    reinterpret_cast<const void*>(&Get<float, &MaximumDeltaTime>),
    reinterpret_cast<const void*>(&Set<float, &SetMaximumDeltaTime>),
    reinterpret_cast<const void*>(&Get<float, &SmoothDeltaTime>),
    reinterpret_cast<const void*>(&Get<float, &MaximumParticleDeltaTime>),
    reinterpret_cast<const void*>(&Set<float, &SetMaximumParticleDeltaTime>),
    reinterpret_cast<const void*>(&Get<float, &TimeScale>),
    reinterpret_cast<const void*>(&Set<float, &SetTimeScale>),
    reinterpret_cast<const void*>(&Get<int32_t, &FrameCount>),
    reinterpret_cast<const void*>(&Get<int32_t, &RenderedFrameCount>),
    reinterpret_cast<const void*>(&Get<float, &RealtimeSinceStartup>),
    reinterpret_cast<const void*>(&Get<int32_t, &CaptureFramerate>),
    reinterpret_cast<const void*>(&Set<int32_t, &SetCaptureFramerate>),
    reinterpret_cast<const void*>(&Get<bool, &InFixedTimeStep>),
};
// clang-format on
static_assert(sizeof(kNames) / sizeof(kNames[0]) == sizeof(kFunctions) / sizeof(kFunctions[0]) + 1, "one function per name");
} // namespace

// No count is passed, so the null at the end of the names is what marks the end of both tables.
void RegisterTimeBindings() { RegisterInternalCallTable(kNames, kFunctions); }
} // namespace morix
