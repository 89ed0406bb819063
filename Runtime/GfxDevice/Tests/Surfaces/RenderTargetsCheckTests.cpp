/*
 * Checks what the device does around its platform calls when render targets are set and when a
 * surface is destroyed. SetRenderTargets must validate the whole setup before it changes any
 * state, and DestroyRenderSurface must run its steps in a fixed order. Most records are plain
 * stack objects handed to a spy, and the tests judge by the recorded call names, the device's
 * state and the captured log messages.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Only the kind is set, as that is what the checks on a slot look at; the other fields keep their
// defaults.
RenderSurfaceBase ColorSurface()
{
    RenderSurfaceBase surface;
    surface.colorSurface = 1;
    return surface;
}

RenderSurfaceBase DepthSurface()
{
    RenderSurfaceBase surface;
    surface.colorSurface = 0;
    return surface;
}

// SetRenderTargetsImpl is the step behind the checks, so 1 means that the setup was accepted and 0
// that it was refused.
int CountImplCalls(test::SpyGfxDevice& spy)
{
    int count = 0;
    for (const std::string& name : spy.Names())
        count += name == "SetRenderTargetsImpl" ? 1 : 0;
    return count;
}

TEST(SetRenderTargets, ValidSetupBindsAndStoresTheSelectors)
{
    test::SpyGfxDevice spy;
    RenderSurfaceBase color = ColorSurface();
    RenderSurfaceBase depth = DepthSurface();
    RenderTargetsDesc setup;
    setup.colors[0] = &color;
    setup.depth = &depth;
    setup.cubeFace = 3;
    setup.mipLevel = 2;
    setup.depthSlice = 5;
    // Cleared first, so that a dirty state afterwards can only come from the binding.
    spy.SetBuiltinStateDirty(false);
    spy.SetRenderTargets(setup);
    EXPECT_EQ(CountImplCalls(spy), 1);
    EXPECT_TRUE(spy.IsBuiltinStateDirty());
    EXPECT_EQ(spy.GetActiveCubeFace(), 3);
    EXPECT_EQ(spy.GetActiveMipLevel(), 2);
    EXPECT_EQ(spy.GetActiveDepthSlice(), 5);
}

TEST(SetRenderTargets, WrongSurfaceKindsAndCountsBindNothing)
{
    RenderSurfaceBase color = ColorSurface();
    RenderSurfaceBase depth = DepthSurface();
    struct Case
    {
        const char* label;
        int colorCount;
        RenderSurfaceBase* slot1;
        RenderSurfaceBase* depthSlot;
        const char* message;
    };
    // The two count cases fill slots 0 and 1 with proper colour surfaces, so the count alone is
    // wrong; 9 is the first value above the limit.
    const Case cases[] = {
        {"depth in a colour slot", 2, &depth, nullptr, "SetRenderTargets: Cannot set a depth surface as a color render target"},
        {"colour in the depth slot", 1, nullptr, &color, "SetRenderTargets: Cannot set a color surface as a depth render target"},
        {"count above eight", 9, &color, nullptr, "SetRenderTargets: Color target count 9 is outside 0 to 8"},
        {"negative count", -1, &color, nullptr, "SetRenderTargets: Color target count -1 is outside 0 to 8"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A new spy for each case, so that the active cube face still has its starting value of -1
        // and no calls are left over from the case before.
        test::SpyGfxDevice spy;
        test::LogCapture log;
        RenderTargetsDesc setup;
        setup.colorCount = c.colorCount;
        setup.colors[0] = &color;
        setup.colors[1] = c.slot1;
        setup.depth = c.depthSlot;
        // Differs from -1, so the check below would show a selector stored before the setup was
        // refused.
        setup.cubeFace = 4;
        spy.SetBuiltinStateDirty(false);
        spy.SetRenderTargets(setup);
        EXPECT_EQ(CountImplCalls(spy), 0);
        EXPECT_FALSE(spy.IsBuiltinStateDirty());
        EXPECT_EQ(spy.GetActiveCubeFace(), -1);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
    }
}

TEST(SetRenderTargets, ADepthSurfaceBeyondTheCountIsNotLookedAt)
{
    test::SpyGfxDevice spy;
    RenderSurfaceBase color = ColorSurface();
    RenderSurfaceBase depth = DepthSurface();
    RenderTargetsDesc setup;
    // With a count of 1 only slot 0 is checked. Slot 1 may hold a leftover, even of the wrong
    // kind, and the setup is still bound.
    setup.colorCount = 1;
    setup.colors[0] = &color;
    setup.colors[1] = &depth;
    spy.SetRenderTargets(setup);
    EXPECT_EQ(CountImplCalls(spy), 1);
}
TEST(DestroyRenderSurface, SyncsTheJobsFirstAndLeavesBackBuffersAlone)
{
    test::SpyGfxDevice spy;
    SetCurrentGfxDevice(&spy);
    RenderSurfaceHandle surface = spy.AllocRenderSurface(true);
    ASSERT_NE(surface, nullptr);
    // Drops the allocation's own entry, so that names[0] is the destruction.
    spy.ClearCalls();
    spy.DestroyRenderSurface(surface);
    const std::vector<std::string> names = spy.Names();
    // Guards the indexing below. Only the first two and the last two calls are fixed; others may
    // come between them. The jobs are synced before anything is torn down, and the record goes
    // last because the platform step still needs it.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "DestroyRenderSurface");
    EXPECT_EQ(names[1], "SyncAsyncJobs");
    EXPECT_EQ(names[names.size() - 2], "DestroyRenderSurfacePlatform");
    EXPECT_EQ(names.back(), "DeallocRenderSurface");

    // This record lives on the stack, so it must not reach DeallocRenderSurface. The entry call is
    // the only one expected: not even the jobs are synced.
    RenderSurfaceBase backBuffer = ColorSurface();
    backBuffer.backBuffer = 1;
    spy.ClearCalls();
    spy.DestroyRenderSurface(&backBuffer);
    EXPECT_EQ(spy.Names(), std::vector<std::string>{"DestroyRenderSurface"});
    SetCurrentGfxDevice(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
