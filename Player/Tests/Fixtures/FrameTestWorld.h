/*
 * Tests derive from the fixture, set up the device or managers, run frames at chosen clock times
 * and compare the log they take with the lines they expect. SetUp swaps its own objects into the
 * program's globals before it registers the frame callbacks, and TearDown puts back the saved
 * table, managers and batch mode. The device, the limiter and the fixture share one log, so the
 * order of its lines is the order of the calls across them.
 */
#pragma once
// Whole frames of the player inside the test program: the core's frame callbacks in a table of
// their own, a time manager on a clock the test moves, a delayed-call manager, build settings
// (pause and focus are ignored without them) and a recording graphics device; the frame-rate
// limiter and every device call write into one log. Everything goes back as it was at the end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Player/FrameRender.h"
#include "Player/PlayerCoreFrameCallbacks.h"
#include "Player/PlayerLoop.h"
#include "Tools/TestSupport/KeptDeviceStates.h"

namespace morix::test
{
// The log outlives a test because it is a static shared by all includers, which is why SetUp
// empties it.
inline std::vector<std::string>& FrameLog()
{
    static std::vector<std::string> log;
    return log;
}
inline void LogFrameEvent(const std::string& event) { FrameLog().push_back(event); }

// A device that answers as configured and logs what it is asked to do.
class FrameRecordingDevice : public NullGfxDevice
{
public:
    // Depth, stencil and alpha are left out of the line: flags 7 with colour (0.5, 0.25, 1) gives
    // "clear 7 0.500 0.250 1.000".
    void Clear(GfxClearFlags flags, const ColorRGBA& color, float, uint32_t) override
    {
        LogFrameEvent(FormatString("clear %u %.3f %.3f %.3f", flags, color.r, color.g, color.b).c_str());
    }
    // The overlay's sRGB switch reads back what was set.
    void SetSRGBWrite(bool enabled) override { m_SRGBWrite = enabled; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override { return m_States.Keep(state); }
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override { return m_States.Keep(state); }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override { return m_States.Keep(state); }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override { return m_States.Keep(state); }

    bool IsValidState() override { return valid; }
    // With valid false and recovers true, one call logs its line, returns true and makes
    // IsValidState true from then on. With recovers false the device stays invalid, so a further
    // call logs again.
    bool HandleInvalidState() override
    {
        LogFrameEvent("handle invalid state");
        valid = recovers;
        return recovers;
    }
    void BeginFrame() override
    {
        LogFrameEvent("begin frame");
        NullGfxDevice::BeginFrame();
    }
    void EndFrame() override
    {
        LogFrameEvent("end frame");
        NullGfxDevice::EndFrame();
    }
    void PresentFrame(int blitArgument) override { LogFrameEvent(FormatString("present %d", blitArgument).c_str()); }

    bool valid = true;
    bool recovers = true;

private:
    KeptDeviceStates m_States;
    bool m_SRGBWrite = false;
};

class FrameTestWorld : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedTable = GetPlayerLoopTable();
        // Emptied after the copy is saved, so that callbacks registered earlier in the program
        // stay out of the test's frames.
        GetPlayerLoopTable() = PlayerLoopTable();
        // TearDown pairs these saved managers with its own slot list by index, so both lists need
        // the same slots in the same order.
        for (int slot : {kManagerSlotTimeManager, kManagerSlotDelayedCallManager, kManagerSlotBuildSettings})
            m_SavedManagers.push_back(GetGameManagerByIndexUnchecked(slot));
        time = Make<TimeManager>(kManagerSlotTimeManager);
        time->AwakeFromLoad(kAwakeModeDefault);
        // The clock keeps a raw pointer to this fixture. It is set before ResetTime so that the
        // reset works from the test's time, 0 here.
        time->SetClock(TimeManagerClock{&Now, &Sleep, this});
        time->ResetTime(true);
        delayedCalls = Make<DelayedCallManager>(kManagerSlotDelayedCallManager);
        Make<BuildSettings>(kManagerSlotBuildSettings);
        m_SavedBatchMode = IsBatchMode();
        SetMainGfxDevice(&device);
        SetFrameRateLimiter(&RecordLimiter);
        SetPresentPending(true);
        SetPresentImmediately(true);
        SetPlayerPauseState(kPlayerRunning);
        FrameLog().clear();
        RegisterPlayerCoreFrameCallbacks();
    }
    void TearDown() override
    {
        SetFrameRateLimiter(nullptr);
        SetMainGfxDevice(nullptr);
        SetBatchMode(m_SavedBatchMode);
        SetPlayerPauseState(kPlayerRunning);
        const int slots[] = {kManagerSlotTimeManager, kManagerSlotDelayedCallManager, kManagerSlotBuildSettings};
        // The old managers return to their slots before the test's objects are deleted, so no slot
        // is left pointing at a deleted object.
        for (size_t i = 0; i < 3; ++i)
            SetGameManagerByIndex(slots[i], m_SavedManagers[i]);
        for (Object* object : m_Made)
            Object::Delete(object);
        GetPlayerLoopTable() = m_SavedTable;
    }

    // The fixture owns the result and deletes it in TearDown. Use it with the slots SetUp saves,
    // since no others are restored.
    template<class T>
    T* Make(int slot)
    {
        T* object =
            static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        object->Reset();
        m_Made.push_back(object);
        SetGameManagerByIndex(slot, object);
        return object;
    }

    // One frame at the clock's time.
    void RunFrameAt(double seconds)
    {
        // The time is absolute, not a step: 0.25 and then 0.5 moves the clock by 0.25 s. It stands
        // still within the frame.
        now = seconds;
        PlayerLoop();
    }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        // The swap leaves the shared log empty, so the next call returns just the events logged
        // since this one.
        log.swap(FrameLog());
        return log;
    }

    double now = 0.0;
    TimeManager* time = nullptr;
    DelayedCallManager* delayedCalls = nullptr;
    FrameRecordingDevice device;

private:
    static double Now(void* world) { return static_cast<FrameTestWorld*>(world)->now; }
    // Returns at once and leaves `now` alone, so a requested wait costs no real time.
    static void Sleep(double, void*) {}
    static void RecordLimiter(float rate) { LogFrameEvent(FormatString("limit %g", rate).c_str()); }

    PlayerLoopTable m_SavedTable{};
    std::vector<Object*> m_SavedManagers;
    std::vector<Object*> m_Made;
    bool m_SavedBatchMode = false;
};
} // namespace morix::test
