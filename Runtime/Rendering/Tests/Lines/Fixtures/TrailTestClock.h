#pragma once
// A game clock for trail tests: a TimeManager in its manager slot that advances by exactly
// 1/32 s a frame (its capture frame rate), and a delayed-call manager beside it for delayed
// destruction. Both slots are given back as they were. Main thread only.

#include <gtest/gtest.h>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"

namespace morix::test
{
class TrailTestClock
{
public:
    static constexpr int kFramesPerSecond = 32;
    static constexpr double kFrame = 1.0 / kFramesPerSecond;

    TrailTestClock()
    {
        m_SavedTime = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_SavedCalls = GetGameManagerByIndexUnchecked(kManagerSlotDelayedCallManager);
        time = Make<TimeManager>(kManagerSlotTimeManager);
        time->AwakeFromLoad(kAwakeModeDefault);
        time->SetClock(TimeManagerClock{&Now, &Sleep, this});
        time->ResetTime(true);
        time->SetCaptureFrameRate(kFramesPerSecond);
        calls = Make<DelayedCallManager>(kManagerSlotDelayedCallManager);
    }
    ~TrailTestClock()
    {
        // Calls still due are dropped unmade: their objects belong to the test's world.
        while (!calls->GetCalls().empty())
            calls->CancelAllCallDelayed(calls->GetCalls().begin()->second.instanceID);
        SetGameManagerByIndex(kManagerSlotDelayedCallManager, m_SavedCalls);
        SetGameManagerByIndex(kManagerSlotTimeManager, m_SavedTime);
        Object::Delete(calls);
        Object::Delete(time);
    }
    TrailTestClock(const TrailTestClock&) = delete;
    TrailTestClock& operator=(const TrailTestClock&) = delete;

    // Frames until the game time is the given multiple of 1/32 s.
    void AdvanceTo(double seconds)
    {
        while (time->GetCurrentTime() < seconds)
            time->Update();
        ASSERT_EQ(time->GetCurrentTime(), seconds) << "the clock moves in steps of 1/32 s";
    }
    double Now() const { return time->GetCurrentTime(); }

    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;

private:
    template<class T>
    static T* Make(int slot)
    {
        T* object =
            static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        object->Reset();
        SetGameManagerByIndex(slot, object);
        return object;
    }
    static double Now(void*) { return 0.0; }
    static void Sleep(double, void*) {}

    Object* m_SavedTime = nullptr;
    Object* m_SavedCalls = nullptr;
};
} // namespace morix::test
