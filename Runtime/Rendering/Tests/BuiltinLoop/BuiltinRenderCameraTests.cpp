// The order of one camera render: lists, sRGB write, the opaque pass with its clear, globals,
// callbacks and events, the skybox, the opaque image filters with the render-state set-up, the
// transparent pass with its matrices, and the restored matrices and wireframe state.
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Rendering/Culling/CullResults.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string>* g_Steps = nullptr;
void Step(const std::string& step) { g_Steps->push_back(step); }

class StepDevice : public NullGfxDevice
{
public:
    void SetSRGBWrite(bool enabled) override
    {
        Step(std::string("srgb ") + (enabled ? "on" : "off"));
        NullGfxDevice::SetSRGBWrite(enabled);
    }
    void SetWireframe(bool wireframe) override
    {
        Step(std::string("wireframe ") + (wireframe ? "on" : "off"));
        m_Wireframe = wireframe;
    }
    bool GetWireframe() override { return m_Wireframe; }

private:
    bool m_Wireframe = false;
};

BuiltinLoopHooks MakeRecordingHooks(bool skybox)
{
    BuiltinLoopHooks hooks;
    hooks.setupRender = [](Camera&, int32_t flags) { Step("setup " + std::to_string(flags)); };
    hooks.clear = [](Camera&) { Step("clear"); };
    hooks.runRenderCallbacks = [](Camera&, int32_t stage) { Step("callbacks " + std::to_string(stage)); };
    hooks.executeCommandBuffers = [](Camera&, int32_t event) { Step("event " + std::to_string(event)); };
    hooks.hasSkybox = skybox ? [](Camera&) { return true; } : [](Camera&) { return false; };
    hooks.drawSkybox = [](Camera&) { Step("skybox"); };
    hooks.runOpaqueImageFilters = [](Camera&) { Step("filters"); };
    hooks.setTemporaryStereoMode = [](Camera&, bool reset) { Step(reset ? "stereo reset" : "stereo"); };
    hooks.setTransparentMatrices = [](Camera&) { Step("transparent matrices"); };
    hooks.restoreMatrices = [](Camera&) { Step("restore matrices"); };
    hooks.setLightmapGlobals = [] { Step("lightmap globals"); };
    hooks.setRenderSettingsGlobals = [] { Step("render settings globals"); };
    return hooks;
}

class BuiltinRenderCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Steps = &steps;
        SetMainGfxDevice(&device);
        device.SetWireframe(true);
        steps.clear();
        loop = BuiltinRenderLoop::Create();
        cullData = MORIX_NEW(CullRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
        // Each test starts without hooks, whichever test ran before it: the rendering layer's
        // start-up installs the camera's, which would read the stand-in camera below.
        layerHooks = &GetBuiltinLoopHooks();
        SetBuiltinLoopHooks(nullptr);
    }
    void TearDown() override
    {
        SetBuiltinLoopHooks(layerHooks);
        BuiltinRenderLoop::Destroy(loop);
        cullData->Release();
        SetMainGfxDevice(nullptr);
        g_Steps = nullptr;
    }

    std::vector<std::string> steps;
    StepDevice device;
    BuiltinRenderLoop* loop = nullptr;
    CullRenderData* cullData = nullptr;
    const BuiltinLoopHooks* layerHooks = nullptr;
    alignas(16) unsigned char m_Camera[16] = {};
};

TEST_F(BuiltinRenderCameraTest, StepsRunInTheirFixedOrder)
{
    const std::vector<std::string> forwardOpaque = {"lightmap globals", "clear",    "render settings globals",
                                                    "callbacks 1",      "event 10", "event 11"};
    const std::vector<std::string> imageFilters = {"stereo", "event 12", "filters", "setup 4", "event 13", "stereo reset"};
    const std::vector<std::string> forwardTransparent = {
        "transparent matrices", "lightmap globals", "render settings globals", "callbacks 0", "event 16",
        "callbacks 2",          "event 17",         "restore matrices",        "wireframe on"};
    for (bool skybox : {false, true})
    {
        const BuiltinLoopHooks hooks = MakeRecordingHooks(skybox);
        SetBuiltinLoopHooks(&hooks);
        steps.clear();
        CreateBuiltinLoopState(reinterpret_cast<Camera*>(m_Camera), cullData, *loop);
        RenderBuiltinLoopCamera(*loop, 1, {});
        ReleaseBuiltinLoopState(loop->state);

        std::vector<std::string> expected = {"srgb off"};
        expected.insert(expected.end(), forwardOpaque.begin(), forwardOpaque.end());
        if (skybox)
            expected.insert(expected.end(), {"event 14", "skybox", "event 15"});
        expected.insert(expected.end(), imageFilters.begin(), imageFilters.end());
        expected.insert(expected.end(), forwardTransparent.begin(), forwardTransparent.end());
        EXPECT_EQ(steps, expected) << "skybox " << skybox;
    }
}

TEST_F(BuiltinRenderCameraTest, WithoutHooksOnlyTheDeviceStateIsTouched)
{
    CreateBuiltinLoopState(reinterpret_cast<Camera*>(m_Camera), cullData, *loop);
    RenderBuiltinLoopCamera(*loop, 1, {});
    ReleaseBuiltinLoopState(loop->state);
    EXPECT_EQ(steps, (std::vector<std::string>{"srgb off", "wireframe on"}));
}
// The loop-function entry: the camera's loop object from the hooks, a state over the results'
// render data, the path reaching the forward inputs, and the state gone afterwards.
BuiltinRenderLoop* g_CameraLoop = nullptr;
int32_t g_Path = 1;
CullRenderData* g_ExpectedData = nullptr;

TEST_F(BuiltinRenderCameraTest, CameraLoopFunctionRendersOverTheResultsAndReleasesTheState)
{
    BuiltinLoopHooks hooks = MakeRecordingHooks(false);
    hooks.getCameraLoop = [](Camera&) { return g_CameraLoop; };
    hooks.getRenderingPath = [](Camera&) { return g_Path; };
    hooks.fillForwardInputs = [](const BuiltinLoopState& state, ForwardBuildInputs& build, ForwardDrawJobInputs&) {
        Step(std::string("inputs ") + (state.cullData == g_ExpectedData ? "results data" : "other data") + " vertex-lit " +
             (build.vertexLitPath ? "1" : "0"));
    };
    SetBuiltinLoopHooks(&hooks);
    g_CameraLoop = loop;
    for (int32_t path : {1, 0})
    {
        g_Path = path;
        steps.clear();
        CullResults results;
        g_ExpectedData = results.PrepareRenderData();
        RenderCameraThroughBuiltinLoop(*reinterpret_cast<Camera*>(m_Camera), 0, results);
        const std::string inputs = std::string("inputs results data vertex-lit ") + (path == 0 ? "1" : "0");
        EXPECT_EQ(std::count(steps.begin(), steps.end(), inputs), 2) << "path " << path;
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "clear"), 1) << "path " << path;
        EXPECT_EQ(loop->state, nullptr);
        // Only the results hold their render data again.
        EXPECT_EQ(g_ExpectedData->refCount.load(), 1);
    }
    g_CameraLoop = nullptr;
}

TEST_F(BuiltinRenderCameraTest, CameraWithoutALoopObjectDrawsNothing)
{
    const BuiltinLoopHooks hooks = MakeRecordingHooks(false);
    SetBuiltinLoopHooks(&hooks);
    CullResults results;
    RenderCameraThroughBuiltinLoop(*reinterpret_cast<Camera*>(m_Camera), 0, results);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(results.renderData, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
