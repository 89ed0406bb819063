// The render targets a script chooses: the checks of the buffers in their order, the pending
// actions taken from the surfaces, the refusal of memoryless surfaces that would be loaded or
// stored, and the set handed on (at most eight colour buffers), on a null device that keeps the
// last set of targets it was given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/Rendering/Scripting/ScriptRenderTargets.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Swaps in a recording device as the main graphics device, so the tests can see which targets
// reach it and whether a call gets that far. Buffers wrap surfaces owned by the fixture or the
// test, and the recorded set is compared with those surfaces by address. One test covers the
// validation function alone, while the others go through the call that takes the pending load and
// store actions, checks for memoryless surfaces and then hands the set to the device. That call
// resets the actions on the surfaces, so they have to be set anew before each use.
class TargetKeepingDevice : public NullGfxDevice
{
public:
    void SetRenderTargetsImpl(const RenderTargetsDesc& setup) override
    {
        // Recorded before the base class runs, so the copy holds the set just as it was handed
        // over. The count lets a test tell a refused call from one that set the same targets
        // again.
        last = setup;
        ++calls;
        NullGfxDevice::SetRenderTargetsImpl(setup);
    }
    RenderTargetsDesc last;
    int calls = 0;
};

class ScriptRenderTargetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The code under test reaches its device through this global, not through an argument.
        // TearDown clears it while the device member is still alive, so no pointer to a destroyed
        // device remains.
        SetMainGfxDevice(&device);
        for (int i = 0; i < 12; ++i)
            textureColors[i].textureID = TextureID(100 + i);
        // A nonzero backBuffer marks a surface as the screen's, and a colorSurface of 0 marks it
        // as depth. The texture colours keep their defaults apart from their IDs, 100 to 111.
        screenColor.backBuffer = 1;
        screenDepth.backBuffer = 1;
        screenDepth.colorSurface = 0;
        textureDepth.colorSurface = 0;
    }
    void TearDown() override { SetMainGfxDevice(nullptr); }

    // The surface may be null, which gives a buffer that is present but has nothing behind it; the
    // validation cases need that.
    ScriptRenderBuffer Buffer(RenderSurfaceBase* surface) { return ScriptRenderBuffer{0, surface}; }

    TargetKeepingDevice device;
    RenderSurfaceBase textureColors[12];
    RenderSurfaceBase textureDepth;
    RenderSurfaceBase screenColor;
    RenderSurfaceBase screenDepth;
};

TEST_F(ScriptRenderTargetsTest, BuffersAreCheckedInOrderAndTheFirstFaultNamed)
{
    struct Case
    {
        const char* name;
        std::vector<RenderSurfaceBase*> colors;
        RenderSurfaceBase* depth;
        // Passes no depth pointer at all, as opposed to a buffer whose surface is null. Both must
        // give the same message.
        bool noDepth;
        // Null means that the buffers are accepted.
        const char* message;
    };
    RenderSurfaceBase* rt0 = &textureColors[0];
    RenderSurfaceBase* rt1 = &textureColors[1];
    // Some cases hold two faults to fix the order of the checks. With no colours and no depth the
    // empty array is named, and a colour without a surface beside a screen depth is reported as a
    // bad colour, not as a mix of screen and texture.
    const Case cases[] = {
        {"no colour buffers", {}, &textureDepth, false, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {"empty before depth", {}, nullptr, true, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {"no depth buffer", {rt0}, nullptr, true, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {"depth without surface", {rt0}, nullptr, false, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {"second colour without surface", {rt0, nullptr}, &textureDepth, false,
         "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {"mixed colour buffers", {rt0, &screenColor}, &textureDepth, false,
         "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers."},
        {"first colour without surface, screen depth", {nullptr}, &screenDepth, false,
         "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {"screen colour, texture depth", {&screenColor}, &textureDepth, false,
         "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture"},
        {"texture colour, screen depth", {rt0}, &screenDepth, false,
         "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture"},
        {"screen with screen", {&screenColor}, &screenDepth, false, nullptr},
        {"two textures with texture depth", {rt0, rt1}, &textureDepth, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<ScriptRenderBuffer> colors;
        for (RenderSurfaceBase* surface : c.colors)
            colors.push_back(Buffer(surface));
        const ScriptRenderBuffer depth = Buffer(c.depth);
        const char* fault =
            ValidateRenderTargetBuffers(int32_t(colors.size()), colors.empty() ? nullptr : colors.data(), c.noDepth ? nullptr : &depth);
        // Compared as strings, because comparing the pointers would test addresses and not text.
        // Null on either side becomes "none", so accepted cases use the same line.
        EXPECT_EQ(fault != nullptr ? std::string(fault) : std::string("none"), c.message != nullptr ? c.message : "none");
    }
}

TEST_F(ScriptRenderTargetsTest, OnlyTheFirstEightColourBuffersAreCheckedConsumedAndBound)
{
    std::vector<ScriptRenderBuffer> colors;
    for (int i = 0; i < 12; ++i)
    {
        // Load actions alternate between 1 and 2, so an action bound to the wrong slot shows up.
        textureColors[i].loadAction = uint8_t(1 + i % 2);
        textureColors[i].storeAction = 3;
        colors.push_back(Buffer(&textureColors[i]));
    }
    // A ninth buffer from the screen would be a fault if it took part.
    colors[8] = Buffer(&screenColor);
    const ScriptRenderBuffer depth = Buffer(&textureDepth);
    // Accepted although slot 8 mixes a screen buffer in with textures, which would be refused
    // within the first eight.
    EXPECT_EQ(ValidateRenderTargetBuffers(12, colors.data(), &depth), nullptr);

    SetRenderTargetsFromScriptWithPendingActions(12, colors.data(), depth, 2, 3, 1);
    // An assertion that stops the test, since the recorded set below means nothing unless exactly
    // one call arrived.
    ASSERT_EQ(device.calls, 1);
    EXPECT_EQ(device.last.colorCount, 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(device.last.colors[i], &textureColors[i]) << i;
        EXPECT_EQ(device.last.colorLoadActions[i], 1 + i % 2) << i;
        EXPECT_EQ(device.last.colorStoreActions[i], 3) << i;
        // Taking an action resets it to 0 on the surface, so it applies to one binding only.
        EXPECT_EQ(textureColors[i].loadAction, 0) << "consumed " << i;
        EXPECT_EQ(textureColors[i].storeAction, 0) << "consumed " << i;
    }
    // Starts at 9 because slot 8 was given the screen surface, so texture 8 was never passed in.
    // The actions of 9 to 11 must still hold 1 + i % 2.
    for (int i = 9; i < 12; ++i)
        EXPECT_EQ(textureColors[i].loadAction, 1 + i % 2) << "left alone " << i;
    EXPECT_EQ(device.last.depth, &textureDepth);
    // The mip level, cube face and slice were passed as 2, 3 and 1, three different values, so a
    // swapped pair would be noticed.
    EXPECT_EQ(device.last.mipLevel, 2);
    EXPECT_EQ(device.last.cubeFace, 3);
    EXPECT_EQ(device.last.depthSlice, 1);
    EXPECT_EQ(device.last.flags, 0u);
}

TEST_F(ScriptRenderTargetsTest, MemorylessSurfacesRefuseLoadOrStoreAndChangeNoTarget)
{
    struct Case
    {
        const char* name;
        int memorylessColor; // -1 none
        bool memorylessDepth;
        uint8_t load;
        uint8_t store;
        const char* warning;
    };
    // The cases show that load 2 with store 3 is accepted on a memoryless surface, while a 0 in
    // either place is refused. The first case fails through its load, the second through its
    // store.
    const Case cases[] = {
        {"colour 1 kept", 1, false, 0, 3, "Memoryless color RenderBuffer with index 1 can't be used with load/store action."},
        {"colour 0 stored", 0, false, 2, 0, "Memoryless color RenderBuffer with index 0 can't be used with load/store action."},
        {"depth loaded", -1, true, 0, 3, "Memoryless depth RenderBuffer can't be used with load/store action."},
        {"colour neither loaded nor stored", 1, false, 2, 3, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // New surfaces for each case, so neither the memoryless flag nor a consumed action carries
        // over from the case before.
        RenderSurfaceBase colors[2];
        RenderSurfaceBase depthSurface;
        depthSurface.colorSurface = 0;
        if (c.memorylessColor >= 0)
            colors[c.memorylessColor].flags = kSurfaceMemoryless;
        if (c.memorylessDepth)
            depthSurface.flags = kSurfaceMemoryless;
        // All surfaces get the same actions, yet the one warning must name the memoryless one. An
        // ordinary surface with a load of 0 raises nothing.
        for (RenderSurfaceBase& surface : colors)
        {
            surface.loadAction = c.load;
            surface.storeAction = c.store;
        }
        depthSurface.loadAction = c.load;
        depthSurface.storeAction = c.store;
        const ScriptRenderBuffer buffers[2] = {Buffer(&colors[0]), Buffer(&colors[1])};
        // The device lives through all cases, so its count keeps growing and only the difference
        // tells whether this call reached it.
        const int callsBefore = device.calls;
        test::LogCapture log;
        SetRenderTargetsFromScriptWithPendingActions(2, buffers, Buffer(&depthSurface), 0, -1, 0);
        if (c.warning != nullptr)
        {
            ASSERT_EQ(log.Records().size(), 1u);
            EXPECT_EQ(log.Records()[0].message, c.warning);
            // Tests the warning bits alone, since the mode may carry others.
            EXPECT_EQ(log.Records()[0].mode & kLogModeWarning, kLogModeWarning);
            EXPECT_EQ(device.calls, callsBefore) << "no target changed";
        }
        else
        {
            EXPECT_TRUE(log.Records().empty());
            EXPECT_EQ(device.calls, callsBefore + 1);
        }
        // The actions were taken before the refusal.
        EXPECT_EQ(colors[1].loadAction, 0);
        // Holds for refused and accepted calls alike. In the first case the store of 3 on the
        // depth surface is back to 0 although colour 1 was refused; in the second the load of 2 on
        // colour 1 is gone although the fault lay with colour 0.
        EXPECT_EQ(depthSurface.storeAction, 0);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
