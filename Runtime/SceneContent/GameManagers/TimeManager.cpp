/*
 * Turns readings of a replaceable clock into three time records. Update moves the frame record,
 * StepFixedTime lets the fixed record catch up with it in equal steps, and both copy their result
 * into the active record that the general getters read. m_ZeroTime links the clock to game time
 * and is set again whenever game time advances. ResetTime, a finished level load and a pause
 * notice set flags that make the next updates ignore the measured time. LimitFrameRate works apart
 * from this, on m_LastFrameStart alone.
 */
#include "Runtime/SceneContent/GameManagers/TimeManager.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/BlockCacheReader.h"
#include "Runtime/Serialization/BlockCacheWriter.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"

namespace morix
{
namespace
{
// The lower bound must stay above zero because the fixed delta is inverted by plain division; at
// 0.0001 the inverse is 10000.
constexpr float kMinimumFixedDeltaTime = 0.0001f;
constexpr float kMaximumFixedDeltaTime = 10.0f;
// The limiter checks a clock that may have stopped this often.
constexpr int kSpinsPerClockCheck = 1000;

double ReadLaunchClock(void*) { return SecondsSinceLaunch(); }
void SleepThread(double seconds, void*) { Thread::SleepSeconds(seconds); }

void PauseProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    // The x86 hint for spin loops; on other processors the function is empty and the limiter spins
    // without it.
    __builtin_ia32_pause();
#endif
}

// The callback belongs to the class, not to an instance, so the manager is looked up on each call
// and may be absent.
void NoticeLevelLoaded()
{
    if (TimeManager* time = TimeManagerInstance())
        time->DidFinishLoadingLevel();
}

// Fields go out one by one, which keeps struct padding out of the data: three doubles and five
// floats make 44 bytes. ReadRecord must take them in the same order.
void WriteRecord(BlockCacheWriter& writer, const TimeRecord& record)
{
    writer.WriteValue(record.currentTime);
    writer.WriteValue(record.lastTime);
    writer.WriteValue(record.unscaledTime);
    writer.WriteValue(record.deltaTime);
    writer.WriteValue(record.unscaledDeltaTime);
    writer.WriteValue(record.smoothDeltaTime);
    writer.WriteValue(record.smoothingWeight);
    writer.WriteValue(record.inverseDeltaTime);
}

void ReadRecord(BlockCacheReader& reader, TimeRecord& record)
{
    reader.ReadValue(record.currentTime);
    reader.ReadValue(record.lastTime);
    reader.ReadValue(record.unscaledTime);
    reader.ReadValue(record.deltaTime);
    reader.ReadValue(record.unscaledDeltaTime);
    reader.ReadValue(record.smoothDeltaTime);
    reader.ReadValue(record.smoothingWeight);
    reader.ReadValue(record.inverseDeltaTime);
}

// Bools travel as one byte; any non-zero byte reads as true.
void WriteFlag(BlockCacheWriter& writer, bool flag) { writer.WriteUInt8(flag ? 1 : 0); }
bool ReadFlag(BlockCacheReader& reader) { return reader.ReadUInt8() != 0; }
} // namespace

// Keeps the inverse finite: 0.02 gives 50, while the zero delta of a frame at time scale 0 gives
// 1.
float InverseDeltaTime(float delta) { return delta > 1e-5f ? 1.0f / delta : 1.0f; }

MORIX_IMPLEMENT_TYPE_RECORD(TimeManager);

TimeManager::TimeManager(MemoryLabel label) : GlobalGameManager(label)
{
    // The clock has to be in place before the Now() call below, which calls through this pointer
    // without a check.
    m_Clock.now = &ReadLaunchClock;
    m_Clock.sleep = &SleepThread;
    m_FixedTime.deltaTime = kDefaultFixedDeltaTime;
    m_FixedTime.unscaledDeltaTime = kDefaultFixedDeltaTime;
    m_FixedTime.inverseDeltaTime = 1.0f / kDefaultFixedDeltaTime;
    if (IsPlayModeActive())
    {
        m_DynamicTime.deltaTime = kDefaultFixedDeltaTime;
        m_DynamicTime.unscaledDeltaTime = kDefaultFixedDeltaTime;
        m_DynamicTime.inverseDeltaTime = 1.0f / kDefaultFixedDeltaTime;
    }
    m_ActiveTime = m_DynamicTime;
    m_ZeroTime = Now();
    m_RealTimeStart = m_ZeroTime;
}

TimeManager::~TimeManager() = default;

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    // The fixed step has no field of its own as a setting; it is stored straight from the fixed
    // record. The strings and their order are the stored form, so changing them changes what
    // existing data means.
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumDeltaTime, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleDeltaTime, "Maximum Particle Timestep");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(TimeManager);

void TimeManager::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    GlobalGameManager::AwakeFromLoad(awakeMode);
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
    // Derived values are not stored, so they are rebuilt here after loading. The division relies
    // on the non-zero range that CheckConsistency enforces.
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;
}

void TimeManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Written so that NaN also ends at the lower bound.
    m_FixedTime.deltaTime = m_FixedTime.deltaTime >= kMinimumFixedDeltaTime ? std::min(m_FixedTime.deltaTime, kMaximumFixedDeltaTime)
                                                                            : kMinimumFixedDeltaTime;
    // Must follow the clamp above, since both maxima are compared with the corrected fixed delta.
    // A stored maximum of 0.01 with a fixed delta of 0.02 becomes 0.02.
    m_MaximumDeltaTime = std::max(m_MaximumDeltaTime, m_FixedTime.deltaTime);
    m_MaximumParticleDeltaTime = std::max(m_MaximumParticleDeltaTime, m_FixedTime.deltaTime);
}

// Touches the stored settings only; the running times and counters are restarted by ResetTime.
void TimeManager::Reset()
{
    GlobalGameManager::Reset();
    m_FixedTime.deltaTime = kDefaultFixedDeltaTime;
    m_MaximumDeltaTime = kDefaultMaximumDeltaTime;
    m_TimeScale = 1.0f;
    m_MaximumParticleDeltaTime = kDefaultMaximumParticleDeltaTime;
}

void TimeManager::InitializeClass()
{
    GetEngineCallbacks().sceneIntegrated.RegisterUnique(&NoticeLevelLoaded);
}

void TimeManager::CleanupClass()
{
    GetEngineCallbacks().sceneIntegrated.Unregister(&NoticeLevelLoaded);
}

void TimeManager::SetClock(const TimeManagerClock& clock)
{
    // Each null function falls back to its default separately. m_ZeroTime and m_RealTimeStart keep
    // readings of the previous clock, so a clock with another origin needs a ResetTime afterwards.
    m_Clock.now = clock.now != nullptr ? clock.now : &ReadLaunchClock;
    m_Clock.sleep = clock.sleep != nullptr ? clock.sleep : &SleepThread;
    m_Clock.userData = clock.userData;
}

double TimeManager::Now() const { return m_Clock.now(m_Clock.userData); }

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderedFrameCount;
    // Frozen time still counts frames. The first update after thawing sees the whole frozen
    // stretch as unscaled delta, while game time is still held to the maximum delta.
    if (m_TimeFrozen)
        return;

    const double now = Now();
    const double real = now - m_RealTimeStart;
    m_DynamicTime.unscaledDeltaTime = static_cast<float>(real - m_DynamicTime.unscaledTime);
    m_DynamicTime.unscaledTime = real;

    const double current = m_DynamicTime.currentTime;
    double next;
    // Capture ignores the clock: a rate of 25 at scale 1 advances every frame by 0.04 s, however
    // long it took to render. It is tested first, so m_FirstFrame stays set while capturing.
    if (m_CaptureFrameRate > 0)
        next = current + static_cast<double>((1.0f / static_cast<float>(m_CaptureFrameRate)) * m_TimeScale);
    else if (m_FirstFrame)
    {
        // Game time stands still on this frame and the active record is not refreshed.
        // m_FirstFrameAfterPause is left as it is, so after a reset or level load the next update
        // takes the nominal 0.02 step.
        m_FirstFrame = false;
        return;
    }
    else if (m_FirstFrameAfterPause)
        next = current + static_cast<double>(0.02f * m_TimeScale);
    else
    {
        // Because m_ZeroTime was set to now - next, advance is the real time since the last update
        // that moved game time. With next = 4.0 at clock 10.0 it is 6.0, so a reading of 10.016
        // gives 0.016. The limits apply before scaling: a 5 s stall at scale 2 with a maximum of
        // 1/3 advances about 0.667. A clock that runs backwards ends in the smallest step.
        const double wallTime = now - m_ZeroTime;
        const double advance = wallTime - current;
        if (advance > m_MaximumDeltaTime)
            next = current + static_cast<double>(m_MaximumDeltaTime * m_TimeScale);
        else if (advance < 1e-5)
            next = current + static_cast<double>(1e-5f * m_TimeScale);
        else if (std::fabs(m_TimeScale - 1.0f) <= 1e-6f)
            next = wallTime;
        else
            next = current + static_cast<double>(static_cast<float>(advance) * m_TimeScale);
    }

    m_DynamicTime.lastTime = current;
    m_DynamicTime.currentTime = next;
    m_DynamicTime.deltaTime = static_cast<float>(next - current);
    m_DynamicTime.inverseDeltaTime = InverseDeltaTime(m_DynamicTime.deltaTime);
    // At time scale 1 game time follows the wall clock from here on.
    m_ZeroTime = now - next;

    // A running average that corrects for its short history. From weight 0 the first frame gets
    // weight 0.2 and share 1, the second 0.36 and about 0.56; later the share settles towards 0.2.
    m_DynamicTime.smoothingWeight = 0.8f * m_DynamicTime.smoothingWeight + 0.2f;
    const float share = 0.2f / m_DynamicTime.smoothingWeight;
    m_DynamicTime.smoothDeltaTime = m_DynamicTime.deltaTime * share + m_DynamicTime.smoothDeltaTime * (1.0f - share);

    m_ActiveTime = m_DynamicTime;
    // The nominal step should not colour the average, so the weight returns to 0 and the next
    // frame's delta replaces it entirely. The active record was copied before this and keeps the
    // old weight.
    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        m_DynamicTime.smoothingWeight = 0.0f;
    }
}

bool TimeManager::StepFixedTime()
{
    // With a step of 0.02, fixed time 0 and frame time 0.05, the calls step to 0.02 and 0.04, then
    // answer false because 0.06 is past the frame. The remainder waits for later frames.
    const double next = m_FixedTime.currentTime + m_FixedTime.deltaTime;
    if (next > m_DynamicTime.currentTime && !m_FirstFixedStep)
    {
        m_InFixedStep = false;
        m_ActiveTime = m_DynamicTime;
        return false;
    }
    m_FixedTime.lastTime = m_FixedTime.currentTime;
    // The first step after a reset runs at the unchanged fixed time.
    if (!m_FirstFixedStep)
        m_FixedTime.currentTime = next;
    if (m_TimeScale != 0.0f)
    {
        // Places the step on the unscaled axis by its distance from the frame: fixed 1.00, frame
        // 1.01, scale 0.5 and unscaled 2.5 give 2.48. Scale 0 would divide by zero, so the old
        // values stay.
        const double unscaled = (m_FixedTime.currentTime - m_DynamicTime.currentTime) / m_TimeScale + m_DynamicTime.unscaledTime;
        m_FixedTime.unscaledDeltaTime = static_cast<float>(unscaled - m_FixedTime.unscaledTime);
        m_FixedTime.unscaledTime = unscaled;
    }
    // Callers should loop until the answer is false: that branch clears this flag and makes the
    // frame record active again.
    m_InFixedStep = true;
    m_FirstFixedStep = false;
    m_ActiveTime = m_FixedTime;
    return true;
}

bool TimeManager::IsFixedStepDue() const
{
    // Has to match the condition in StepFixedTime, including the first step that is due regardless
    // of time.
    return m_FixedTime.currentTime + m_FixedTime.deltaTime <= m_DynamicTime.currentTime || m_FirstFixedStep;
}

void TimeManager::LimitFrameRate(float rate)
{
    const double now = Now();
    if (rate <= 0.0f)
    {
        m_LastFrameStart = now;
        return;
    }
    // At rate 50 this is 0.0199 s. A frame that already took longer restarts the cadence from now,
    // so lost time is not made up by shorter frames.
    const double frameTime = 1.0 / static_cast<double>(rate) - 0.0001;
    const double elapsed = now - m_LastFrameStart;
    if (std::fabs(elapsed) <= 1e-6 && !IsBatchMode() && !IsAutomated())
    {
        m_LastFrameStart = Now();
        return;
    }
    if (frameTime <= elapsed)
    {
        m_LastFrameStart = Now();
        return;
    }
    // Never longer than one frame, whatever the recorded start says.
    m_Clock.sleep(std::min(frameTime - elapsed, frameTime), m_Clock.userData);
    // The sleep may end early, so the rest is spun away against the clock.
    double checked = Now();
    for (int spins = 1;; ++spins)
    {
        const double clock = Now();
        if (clock - m_LastFrameStart >= frameTime)
            break;
        PauseProcessor();
        if (spins % kSpinsPerClockCheck == 0)
        {
            // A clock that stands still must not hang the player.
            if (clock == checked)
            {
                m_LastFrameStart = clock;
                return;
            }
            checked = clock;
        }
    }
    // The cadence is kept, not the moment of waking.
    m_LastFrameStart += frameTime;
}

void TimeManager::ResetTime(bool worldIsPlaying)
{
    m_DynamicTime.currentTime = 0.0;
    m_DynamicTime.lastTime = 0.0;
    m_DynamicTime.unscaledTime = 0.0;
    if (worldIsPlaying)
    {
        m_DynamicTime.deltaTime = 0.02f;
        m_DynamicTime.inverseDeltaTime = 50.0f;
        m_DynamicTime.unscaledDeltaTime = 0.02f;
    }
    else
    {
        m_DynamicTime.deltaTime = 0.0f;
        m_DynamicTime.inverseDeltaTime = 0.0f;
    }
    m_DynamicTime.smoothDeltaTime = 0.0f;
    m_DynamicTime.smoothingWeight = 0.0f;

    // The fixed delta is a setting and survives the reset, so the values that depend on it are
    // taken from it.
    m_FixedTime.unscaledDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.currentTime = 0.0;
    m_FixedTime.lastTime = 0.0;
    m_FixedTime.unscaledTime = 0.0;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;

    m_ActiveTime = m_DynamicTime;
    m_FirstFrame = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedStep = true;
    m_FrameCount = 0;
    m_RenderedFrameCount = 0;

    const double now = Now();
    m_LevelLoadOffset = 0.0;
    m_ZeroTime = now;
    m_CaptureFrameRate = 0;
    m_RealTimeStart = now;
}

void TimeManager::DidFinishLoadingLevel()
{
    // GetTimeSinceLevelLoad adds this offset: loading at game time 12.5 stores -12.5, and at 14.0
    // it reports 1.5. The two flags keep the loading time out of game time.
    m_LevelLoadOffset = -m_DynamicTime.currentTime;
    m_FirstFrame = true;
    m_FirstFrameAfterPause = true;
}

// The next moving frame also sets m_ZeroTime again, so the wall time spent paused never enters
// game time.
void TimeManager::NotifyPauseChanged(bool) { m_FirstFrameAfterPause = true; }

double TimeManager::SecondsSinceStart() const { return Now() - m_RealTimeStart; }

void TimeManager::SetFixedDeltaTime(float seconds)
{
    // The comparison sends NaN to the lower bound. The maximum delta is raised along with the
    // step, so 0.5 lifts a maximum of 1/3 to 0.5.
    const float clamped = seconds >= kMinimumFixedDeltaTime ? std::min(seconds, kMaximumFixedDeltaTime) : kMinimumFixedDeltaTime;
    m_FixedTime.deltaTime = clamped;
    m_FixedTime.smoothDeltaTime = clamped;
    m_MaximumDeltaTime = std::max(m_MaximumDeltaTime, clamped);
    m_FixedTime.inverseDeltaTime = 1.0f / clamped;
}

void TimeManager::SetMaximumDeltaTime(float seconds) { m_MaximumDeltaTime = std::max(seconds, m_FixedTime.deltaTime); }

void TimeManager::SetMaximumParticleDeltaTime(float seconds) { m_MaximumParticleDeltaTime = std::max(seconds, m_FixedTime.deltaTime); }

void TimeManager::SetTimeScale(float scale)
{
    // NaN fails both comparisons and reaches the error. A new scale causes no jump, because it
    // applies only to time measured since the last update.
    if (scale >= 0.0f && scale <= 100.0f)
    {
        m_TimeScale = scale;
        return;
    }
    MORIX_LOG_ERROR("Time.timeScale is out of range. Needs to be between 0 and 100.");
}

void TimeManager::WriteStateSnapshot(BlockCacheWriter& writer) const
{
    // The order and widths here are the format: 65 bytes of flags, counters and settings plus
    // three records of 44 make the 197 of kStateSnapshotSize. Any change must be made in
    // ReadStateSnapshot too. The clock functions are not part of it.
    WriteFlag(writer, m_FirstFrame);
    WriteFlag(writer, m_FirstFrameAfterPause);
    WriteFlag(writer, m_FirstFixedStep);
    writer.WriteValue(m_FrameCount);
    writer.WriteValue(m_RenderedFrameCount);
    writer.WriteValue(m_Reserved);
    writer.WriteValue(m_CaptureFrameRate);
    writer.WriteValue(m_ZeroTime);
    writer.WriteValue(m_RealTimeStart);
    writer.WriteValue(m_LevelLoadOffset);
    WriteFlag(writer, m_TimeFrozen);
    WriteFlag(writer, m_InFixedStep);
    writer.WriteValue(m_TimeScale);
    writer.WriteValue(m_MaximumDeltaTime);
    writer.WriteValue(m_MaximumParticleDeltaTime);
    writer.WriteValue(m_LastFrameStart);
    WriteRecord(writer, m_DynamicTime);
    WriteRecord(writer, m_FixedTime);
    WriteRecord(writer, m_ActiveTime);
}

void TimeManager::ReadStateSnapshot(BlockCacheReader& reader)
{
    // Values are taken over without clamping or recomputing, derived ones included.
    m_FirstFrame = ReadFlag(reader);
    m_FirstFrameAfterPause = ReadFlag(reader);
    m_FirstFixedStep = ReadFlag(reader);
    reader.ReadValue(m_FrameCount);
    reader.ReadValue(m_RenderedFrameCount);
    reader.ReadValue(m_Reserved);
    reader.ReadValue(m_CaptureFrameRate);
    reader.ReadValue(m_ZeroTime);
    reader.ReadValue(m_RealTimeStart);
    reader.ReadValue(m_LevelLoadOffset);
    m_TimeFrozen = ReadFlag(reader);
    m_InFixedStep = ReadFlag(reader);
    reader.ReadValue(m_TimeScale);
    reader.ReadValue(m_MaximumDeltaTime);
    reader.ReadValue(m_MaximumParticleDeltaTime);
    reader.ReadValue(m_LastFrameStart);
    ReadRecord(reader, m_DynamicTime);
    ReadRecord(reader, m_FixedTime);
    ReadRecord(reader, m_ActiveTime);
}

namespace
{
// Lives outside the manager, so neither ResetTime nor a snapshot changes it.
constinit int32_t s_TargetFrameRate = -1;
} // namespace

int32_t GetTargetFrameRate() { return s_TargetFrameRate; }
void SetTargetFrameRate(int32_t framesPerSecond) { s_TargetFrameRate = framesPerSecond; }

TimeManager* TimeManagerInstance()
{
    // The slot lookup does not vouch for the class, so the type is tested before the static_cast.
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
    if (manager == nullptr || !manager->IsDerivedFrom(TimeManager::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<TimeManager*>(manager);
}

void RegisterClass_TimeManager()
{
    RegisterClass<TimeManager>({.className = "TimeManager",
                                .classID = TimeManager::kClassID,
                                .base = &GlobalGameManager::s_TypeRecord,
                                .initializeClass = &TimeManager::InitializeClass,
                                .cleanupClass = &TimeManager::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(TimeManager);
} // namespace morix
