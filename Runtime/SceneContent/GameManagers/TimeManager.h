#pragma once
// TimeManager: the player's clock (class 5, manager slot 7). It keeps the frame time, the
// fixed-step time the frame table's fixed-step loop runs on, unscaled (real) time, the time
// scale, the frame counters, the capture frame rate and the frame limiter. Everything else
// reads time here, through the "active" record: the fixed-step record inside a fixed step
// (between a StepFixedTime that answered true and the next one), the frame record otherwise.
//
// One frame of the player:
//
//     time.Update();                   // frame position 0: the frame time advances
//     while (time.StepFixedTime())     // the fixed-step loop
//         ... fixed-step callbacks ...;
//     ... the rest of the frame ...
//
// Game time follows the wall clock (SecondsSinceLaunch) scaled by the time scale, but one
// frame never advances it by more than the maximum delta time x time scale; fixed steps
// follow game time, so a stall simulates at most that much fixed time in the next frame. The
// clock and the limiter's sleep can be replaced (tests drive time by hand).
//
// Four settings are stored: "Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale",
// "Maximum Particle Timestep". The cluster snapshot (WriteStateSnapshot) is a 197-byte record
// in host byte order, exchanged only between nodes of one build.
//
// Threads: main thread. Jobs may read the plain fields the main thread writes between frames.

#include <cstdint>

#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

namespace morix
{
class BlockCacheReader;
class BlockCacheWriter;

// 1 / delta when delta is above 1e-5, else 1.
float InverseDeltaTime(float delta);

// One of the three time records: the frame's, the fixed step's and the active one.
struct TimeRecord
{
    double currentTime = 0.0;
    double lastTime = 0.0;
    double unscaledTime = 0.0;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float smoothingWeight = 0.0f;
    float inverseDeltaTime = 0.0f;
};

// What the manager reads the time from and sleeps with; the default is the launch clock and
// the thread's sleep.
struct TimeManagerClock
{
    double (*now)(void* userData) = nullptr;
    void (*sleep)(double seconds, void* userData) = nullptr;
    void* userData = nullptr;
};

class TimeManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = 5;
    static constexpr size_t kStateSnapshotSize = 197;
    static constexpr float kDefaultFixedDeltaTime = 0.02f;
    static constexpr float kDefaultMaximumDeltaTime = 1.0f / 3.0f;
    static constexpr float kDefaultMaximumParticleDeltaTime = 0.03f;

    explicit TimeManager(MemoryLabel label);
    ~TimeManager() override;

    MORIX_DECLARE_TYPE_RECORD();

    // The fixed record's smoothed and inverse delta from the fixed delta time.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // The fixed delta time clamped to 0.0001..10; the two maximum deltas at least the fixed one.
    void CheckConsistency() override;
    // The four stored defaults: 0.02, 1/3, 1, 0.03.
    void Reset() override;

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The class hooks: the delayed-call clock and the level-loaded notice are installed while
    // the class is registered.
    static void InitializeClass();
    static void CleanupClass();

    // The frame update (frame position 0).
    void Update();
    // The fixed-step test of the frame table: true while another fixed step is due, with the
    // fixed-step values active; false (and the frame values active) when none is.
    bool StepFixedTime();
    // The same test, changing nothing.
    bool IsFixedStepDue() const;
    // Waits until 1 / rate - 0.0001 s have passed since the last frame start. A rate of 0 or
    // less only records the start.
    void LimitFrameRate(float rate);
    // Full reset, when the first scene is set up.
    void ResetTime(bool worldIsPlaying);
    // Time since level load starts again from the current frame time.
    void DidFinishLoadingLevel();
    // The next frame advances by 0.02 x time scale, whatever the argument.
    void NotifyPauseChanged(bool paused);
    // Launch clock minus the real-time start.
    double SecondsSinceStart() const;
    // The launch clock's reading when the times were last reset.
    double GetRealTimeStart() const { return m_RealTimeStart; }

    void SetFixedDeltaTime(float seconds);
    void SetMaximumDeltaTime(float seconds);
    void SetMaximumParticleDeltaTime(float seconds);
    // 0 to 100; anything else (NaN too) logs "Time.timeScale is out of range. Needs to be
    // between 0 and 100." and keeps the scale.
    void SetTimeScale(float scale);
    // Unchecked: 0 or less turns capture off.
    void SetCaptureFrameRate(int32_t rate) { m_CaptureFrameRate = rate; }

    const TimeRecord& GetActiveTime() const { return m_ActiveTime; }
    const TimeRecord& GetDynamicTime() const { return m_DynamicTime; }
    const TimeRecord& GetFixedTime() const { return m_FixedTime; }
    double GetCurrentTime() const { return m_ActiveTime.currentTime; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.currentTime + m_LevelLoadOffset; }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumDeltaTime; }
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleDeltaTime; }
    float GetTimeScale() const { return m_TimeScale; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    int32_t GetCaptureFrameRate() const { return m_CaptureFrameRate; }
    bool IsInFixedStep() const { return m_InFixedStep; }
    bool IsTimeFrozen() const { return m_TimeFrozen; }
    void SetTimeFrozen(bool frozen) { m_TimeFrozen = frozen; }
    double GetLastFrameStart() const { return m_LastFrameStart; }

    void SetClock(const TimeManagerClock& clock);

    void WriteStateSnapshot(BlockCacheWriter& writer) const;
    void ReadStateSnapshot(BlockCacheReader& reader);

private:
    double Now() const;

    TimeRecord m_FixedTime;
    TimeRecord m_DynamicTime;
    TimeRecord m_ActiveTime;
    bool m_FirstFrame = true;
    bool m_FirstFrameAfterPause = true;
    bool m_FirstFixedStep = true;
    int32_t m_FrameCount = 0;
    int32_t m_RenderedFrameCount = 0;
    int32_t m_Reserved = 0;
    int32_t m_CaptureFrameRate = 0;
    double m_ZeroTime = 0.0;
    double m_RealTimeStart = 0.0;
    double m_LevelLoadOffset = 0.0;
    bool m_TimeFrozen = false;
    bool m_InFixedStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumDeltaTime = kDefaultMaximumDeltaTime;
    float m_MaximumParticleDeltaTime = kDefaultMaximumParticleDeltaTime;
    double m_LastFrameStart = 0.0;
    TimeManagerClock m_Clock;
};

// The manager in slot 7, or null when none is loaded.
TimeManager* TimeManagerInstance();

// The frame rate the game asks for (Application.targetFrameRate): -1 at start, any value
// below 1 meaning no target; stored unchecked. The player's frame pacing reads it. Main thread.
int32_t GetTargetFrameRate();
void SetTargetFrameRate(int32_t framesPerSecond);

// Class 5, registered in the Core module's order.
void RegisterClass_TimeManager();
} // namespace morix
