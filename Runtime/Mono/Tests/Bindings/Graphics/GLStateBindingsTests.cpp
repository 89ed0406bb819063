// GL's device state, dynamic resolution and frame timing from C# scripts (GLStateScripts.cs) on
// real Mono over a null device that keeps what it is told: inverted culling shared with
// SetRevertBackfacing, the world matrix set by MultMatrix, the viewport's edges rounded half up,
// the sky clear doing nothing without a camera, plug-in events bracketed per plug-in, scales
// that never change and timings that answer 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Frames/FrameTimingManager.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The device and the two plug-in callbacks all append here, so the order of their calls can be
// compared as one list. It outlives each fixture, so SetUp empties it.
std::vector<std::string> s_Events;

// Holds wireframe, sRGB write and the viewport for reading back, and logs flushes, barriers and
// plug-in brackets in s_Events. Inverted culling and the matrices are left to NullGfxDevice.
class StateKeepingDevice : public NullGfxDevice
{
public:
    void SetWireframe(bool value) override { wireframe = value; }
    bool GetWireframe() override { return wireframe; }
    void SetSRGBWrite(bool value) override { srgb = value; }
    bool GetSRGBWrite() override { return srgb; }
    void SetViewport(const RectInt& rect) override { viewport = rect; }
    void Flush() override { s_Events.push_back("flush"); }
    void RenderTargetBarrier() override { s_Events.push_back("barrier"); }
    void BeforePluginEvent() override { s_Events.push_back("begin"); }
    void AfterPluginEvent() override { s_Events.push_back("end"); }

    bool wireframe = false;
    bool srgb = false;
    // No row in the viewport test expects a width or height of -1, so a script call that never
    // reached SetViewport would fail at the first row.
    RectInt viewport{-1, -1, -1, -1};
};

class GLStateBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Events.clear();
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
    }
    // The globals point at a member of this fixture, so they are cleared before it is destroyed.
    void TearDown() override
    {
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    // Each argument is a pointer: the address of a local for a value type, the object itself for a
    // reference. The trailing nullptr keeps the array from having zero length when there are no
    // arguments, and it is not counted in the number passed on.
    template<class... Arguments>
    static std::string GL(const char* method, Arguments... arguments)
    {
        void* list[] = {static_cast<void*>(arguments)..., nullptr};
        return test::CallForString("GLStateScripts", method, list, static_cast<int>(sizeof...(Arguments)));
    }

    StateKeepingDevice device;
};

TEST_F(GLStateBindings, InvertedCullingIsOneFlagForBothCalls)
{
    EXPECT_EQ(GL("Culling"), "True False True");
    EXPECT_TRUE(device.GetInvertCulling());
    bool on = true;
    // The same value is expected twice because both calls work on one flag; two separate flags
    // could disagree after one of the writes.
    EXPECT_EQ(GL("Flags", &on), "True True");
    bool off = false;
    EXPECT_EQ(GL("Flags", &off), "False False");
}

TEST_F(GLStateBindings, MultMatrixSetsTheWorldMatrixAndModelviewReadsWorldTimesView)
{
    device.SetViewMatrix(Matrix4x4f::Identity());
    float x = 2.0f, y = 3.0f, z = 4.0f;
    GL("MultMatrix", &x, &y, &z);
    EXPECT_EQ(device.GetWorldMatrix().Get(0, 3), 2.0f);
    // The repeat tells setting from multiplying: two translations by 2 multiplied together would
    // put 4 in this element.
    GL("MultMatrix", &x, &y, &z);
    EXPECT_EQ(device.GetWorldMatrix().Get(0, 3), 2.0f) << "set, not multiplied";
    float view = 5.0f;
    GL("SetView", &view);
    EXPECT_EQ(device.GetViewMatrix().Get(0, 3), 5.0f);
    // The world matrix still held a translation of 2 before SetView, so a world that survived
    // would give 2 + 5 = 7 here.
    EXPECT_EQ(test::Unboxed<float>(test::CallTestMethod("GLStateScripts", "ModelviewX")), 5.0f) << "the view resets the world";
}

TEST_F(GLStateBindings, TheViewportsEdgesAreRoundedHalfUp)
{
    struct Row
    {
        float x, y, width, height;
        RectInt expected;
    };
    // Both edges are rounded and the size is their difference. In the first row x runs from 0.5 to
    // 10.9, giving edges 1 and 11 and width 10; y runs from 1.49 to 12.09, giving 1 and 12 and
    // height 11. In the last row 0.4 to 0.6 gives 0 to 1, so the size is 1 although 0.2 rounded
    // alone would be 0.
    const Row rows[] = {
        {0.5f, 1.49f, 10.4f, 10.6f, RectInt(1, 1, 10, 11)},
        {2.0f, 3.0f, 64.0f, 32.0f, RectInt(2, 3, 64, 32)},
        {-0.5f, -1.5f, 1.0f, 1.0f, RectInt(0, -1, 1, 1)},
        {0.4f, 0.4f, 0.2f, 0.2f, RectInt(0, 0, 1, 1)},
    };
    for (const Row& row : rows)
    {
        // The row is const and GL casts to a plain void pointer, so the call needs copies it can
        // point at.
        float x = row.x, y = row.y, width = row.width, height = row.height;
        GL("Viewport", &x, &y, &width, &height);
        EXPECT_EQ(device.viewport.x, row.expected.x) << row.x;
        EXPECT_EQ(device.viewport.y, row.expected.y) << row.y;
        EXPECT_EQ(device.viewport.width, row.expected.width) << row.x << " + " << row.width;
        EXPECT_EQ(device.viewport.height, row.expected.height) << row.y << " + " << row.height;
    }
}

TEST_F(GLStateBindings, FlushBarrierAndTheSkyClearWithoutACamera)
{
    GL("FlushAndBarrier");
    EXPECT_EQ(s_Events, (std::vector<std::string>{"flush", "barrier"}));
    s_Events.clear();
    EXPECT_EQ(GL("ClearWithSkybox", static_cast<MonoObject*>(nullptr)), "returned");
    EXPECT_TRUE(s_Events.empty());
}

void FirstPlugin(int eventId) { s_Events.push_back("first " + std::to_string(eventId)); }
void SecondPlugin(int eventId) { s_Events.push_back("second " + std::to_string(eventId)); }

// Passes the context through untouched and fixes the visiting order, on which the expected event
// list depends.
void VisitTwoPlugins(void (*visit)(PluginEventFunction entry, void* context), void* context)
{
    visit(&FirstPlugin, context);
    visit(&SecondPlugin, context);
}

TEST_F(GLStateBindings, PluginEventsReachEveryPluginBetweenBeginAndEnd)
{
    NativePluginEvents record;
    record.forEachRenderEventEntry = &VisitTwoPlugins;
    const NativePluginEvents* previous = GetNativePluginEvents();
    SetNativePluginEvents(&record);
    int32_t id = 7;
    GL("PluginEvent", &id);
    // The record is a local, so the earlier table is put back before it can go out of scope.
    SetNativePluginEvents(previous);
    // Each plug-in gets its own begin and end; one pair around both would leave out the middle
    // "end" and "begin".
    EXPECT_EQ(s_Events, (std::vector<std::string>{"begin", "first 7", "end", "begin", "second 7", "end"}));

    // Without a main device nothing is called.
    s_Events.clear();
    SetNativePluginEvents(&record);
    // The current device stays set, so it is the missing main device alone that stops the event.
    SetMainGfxDevice(nullptr);
    GL("PluginEvent", &id);
    SetNativePluginEvents(previous);
    EXPECT_TRUE(s_Events.empty());
}

TEST_F(GLStateBindings, ScalesNeverChangeAndTimingsAnswerZero)
{
    EXPECT_EQ(GL("Scales"), "1 1");
    // The manager is shared by the whole process, so the test destroys it only if it made it, and
    // the check without a manager runs only in that case.
    const bool made = GetFrameTimingManager() == nullptr;
    if (made)
        CreateFrameTimingManager();
    EXPECT_EQ(GL("Timings"), "0 0 0 0 0");
    if (made)
    {
        DestroyFrameTimingManager();
        EXPECT_EQ(GL("Timings"), "0 0 0 0 0") << "also without the manager";
    }
}

TEST(GLStateBindingsRegistration, EveryDeclaredCallIsRegisteredOnce)
{
    for (const char* className : {"GL", "ScalableBufferManager", "FrameTimingManager"})
    {
        SCOPED_TRACE(className);
        test::ExpectDeclaredCallsRegisteredOnce(className);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
