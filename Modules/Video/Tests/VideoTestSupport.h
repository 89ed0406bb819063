#pragma once
// A time manager of the test's own, on a wall clock the test moves by hand, installed in the
// manager slot while it lives (the player's test program has none of its own).

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"

namespace morix::test
{
class ScopedTestTimeManager
{
public:
    ScopedTestTimeManager() : m_Previous(TimeManagerInstance())
    {
        m_Time = static_cast<TimeManager*>(ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0,
                                                         kMemBaseObject, CreationMode::kRegister));
        if (m_Time == nullptr)
            return;
        m_Time->SetClock({[](void* now) { return *static_cast<double*>(now); }, nullptr, &now});
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
    }
    ~ScopedTestTimeManager()
    {
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Previous);
        Object::Delete(m_Time);
    }
    ScopedTestTimeManager(const ScopedTestTimeManager&) = delete;
    ScopedTestTimeManager& operator=(const ScopedTestTimeManager&) = delete;

    TimeManager* Get() const { return m_Time; }
    // What the clocks read as now.
    double SecondsSinceStart() const { return m_Time->SecondsSinceStart(); }

    double now = 1000.0;

private:
    TimeManager* m_Previous;
    TimeManager* m_Time = nullptr;
};
} // namespace morix::test
