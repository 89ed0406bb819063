#pragma once
// A time manager of the test's own, on a wall clock the test moves by hand, installed in the
// manager slot while it lives (the player's test program has none of its own); the frames of the
// player's loop as far as video goes, and frames run until a condition holds.

#include <chrono>
#include <thread>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Modules/Video/Manager/VideoManager.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"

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

// One frame as far as the playbacks go: the background callbacks, then the playbacks' update.
inline void PlaybackServiceFrame()
{
    if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
        queue->ProcessCallbacks();
    VideoPlaybackService::Update();
}

// One frame as far as the players go: the background callbacks, then the video manager's update.
inline void VideoManagerFrame()
{
    if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
        queue->ProcessCallbacks();
    GetVideoManager()->Update();
}

// Runs frames (with a short real wait between) until the condition holds; false after the limit.
template<typename Frame, typename Condition>
bool RunFramesUntil(Frame frame, Condition condition, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace morix::test
