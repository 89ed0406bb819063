// The internal calls of MorixEngine.Time. Each reads or writes the time manager of slot 7;
// without one every getter answers 0 and every setter does nothing. Times the manager keeps
// in double precision reach scripts as 32-bit floats.

#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"

namespace morix
{
namespace
{
// Read is a template argument, not a parameter, so each reader yields its own plain function
// without parameters, whose address can stand in a table of bare pointers. Result() is
// value-initialized, which makes the answer without a manager 0, 0.0f or false.
template<class Result, Result (*Read)(const TimeManager&)>
Result Get()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? Read(*time) : Result();
}

// Value stands first because the type of Write depends on it; both are spelled out wherever a
// setter is named.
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
// Reads the fixed clock directly, where Time above goes through GetActiveTime().
float FixedTime(const TimeManager& t) { return static_cast<float>(t.GetFixedTime().currentTime); }
float UnscaledTime(const TimeManager& t) { return static_cast<float>(t.GetActiveTime().unscaledTime); }
float FixedUnscaledTime(const TimeManager& t) { return static_cast<float>(t.GetFixedTime().unscaledTime); }
float UnscaledDeltaTime(const TimeManager& t) { return t.GetActiveTime().unscaledDeltaTime; }
float FixedUnscaledDeltaTime(const TimeManager& t) { return t.GetFixedTime().unscaledDeltaTime; }
// The step length a script can set, from its own getter; FixedUnscaledDeltaTime above reads the
// delta held in the fixed clock instead.
float FixedDeltaTime(const TimeManager& t) { return t.GetFixedDeltaTime(); }
float MaximumDeltaTime(const TimeManager& t) { return t.GetMaximumDeltaTime(); }
float SmoothDeltaTime(const TimeManager& t) { return t.GetActiveTime().smoothDeltaTime; }
float MaximumParticleDeltaTime(const TimeManager& t) { return t.GetMaximumParticleDeltaTime(); }
float TimeScale(const TimeManager& t) { return t.GetTimeScale(); }
int32_t FrameCount(const TimeManager& t) { return t.GetFrameCount(); }
int32_t RenderedFrameCount(const TimeManager& t) { return t.GetRenderedFrameCount(); }
// A float keeps 24 significant bits, so the cast coarsens as the count grows: from 131072 seconds
// (about 36 hours) neighbouring values lie 1/64 second apart.
float RealtimeSinceStartup(const TimeManager& t) { return static_cast<float>(t.SecondsSinceStart()); }
int32_t CaptureFramerate(const TimeManager& t) { return t.GetCaptureFrameRate(); }
bool InFixedTimeStep(const TimeManager& t) { return t.IsInFixedStep(); }

// The setters pass the value on as it came; any limit on it is the manager's to apply.
void SetFixedDeltaTime(TimeManager& t, float v) { t.SetFixedDeltaTime(v); }
void SetMaximumDeltaTime(TimeManager& t, float v) { t.SetMaximumDeltaTime(v); }
void SetMaximumParticleDeltaTime(TimeManager& t, float v) { t.SetMaximumParticleDeltaTime(v); }
void SetTimeScale(TimeManager& t, float v) { t.SetTimeScale(v); }
void SetCaptureFramerate(TimeManager& t, int32_t v) { t.SetCaptureFrameRate(v); }

// Both tables expand the same .inc, so entry i here belongs to entry i of kTimeFunctions, and a
// binding is added there for both at once.
const char* const kTimeNames[] = {
#define MORIX_TIME_BINDING(method, function) "MorixEngine.Time::" #method,
#include "Runtime/Mono/Bindings/Application/TimeBindings.inc"
#undef MORIX_TIME_BINDING
    nullptr,
};

// Carries no closing nullptr, hence the + 1 in the assertion below.
const void* const kTimeFunctions[] = {
#define MORIX_TIME_BINDING(method, function) reinterpret_cast<const void*>(function),
#include "Runtime/Mono/Bindings/Application/TimeBindings.inc"
#undef MORIX_TIME_BINDING
};
// clang-format on
static_assert(sizeof(kTimeNames) / sizeof(kTimeNames[0]) == sizeof(kTimeFunctions) / sizeof(kTimeFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterTimeBindings() { RegisterInternalCallTable(kTimeNames, kTimeFunctions); }
} // namespace morix
