#pragma once
// A time manager in its slot for a test's length, on a clock of the test's: frames of 0.02 s
// with one fixed step each, so delta, inverse delta and fixed time read as a frame of the
// player's would.

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"

namespace morix::test
{
class PhysicsTestTime
{
public:
    PhysicsTestTime()
    {
        m_Previous = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        Object* object = ProduceObject(&TimeManager::s_TypeRecord, &TimeManager::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
        m_Time = static_cast<TimeManager*>(object);
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kAwakeModeDefault);
        TimeManagerClock clock;
        clock.now = &Now;
        clock.userData = &m_Seconds;
        m_Time->SetClock(clock);
        m_Time->ResetTime(true);
    }
    ~PhysicsTestTime()
    {
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Previous);
        Object::Delete(m_Time);
    }
    PhysicsTestTime(const PhysicsTestTime&) = delete;
    PhysicsTestTime& operator=(const PhysicsTestTime&) = delete;

    // One frame of 0.02 s, ending inside its fixed step (the fixed values active).
    void Frame()
    {
        m_Seconds += 0.02;
        m_Time->Update();
        m_Time->StepFixedTime();
    }
    TimeManager& Get() { return *m_Time; }

private:
    static double Now(void* seconds) { return *static_cast<double*>(seconds); }

    TimeManager* m_Time = nullptr;
    Object* m_Previous = nullptr;
    double m_Seconds = 0.0;
};
} // namespace morix::test
