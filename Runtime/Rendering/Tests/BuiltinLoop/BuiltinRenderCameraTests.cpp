// The order of one camera render: lists, sRGB write, the opaque pass with its clear, callbacks
// and events, the skybox, the opaque image filters with the render-state set-up and the
// stereo usage, the transparent pass with its matrices, and the restored matrices and
// wireframe state.
#include "Runtime/Rendering/BuiltinLoop/BuiltinRenderCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/Culling/CullResults.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string>* g_Steps = nullptr;
void Step(const std::string& step) { g_Steps->push_back(step); }

// The temporary pool's stereo usage at the camera's command buffers of events 12 and 13.
std::string PoolStereo() { return " stereo " + std::to_string(TempRenderTexturePool::Instance()->GetActiveVRUsage()); }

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
    // The transparent pass's matrices, the sky's own projection and its restore, and the
    // matrices put back after the render.
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        Step("projection");
        NullGfxDevice::SetProjectionMatrix(matrix);
    }

private:
    bool m_Wireframe = false;
};

BuiltinLoopCamera MakeRecordingCamera(Camera* camera, BuiltinRenderLoop* loop, Material* skybox)
{
    BuiltinLoopCamera value;
    value.camera = camera;
    value.loop = loop;
    value.skybox = skybox;
    value.filterStereoUsage = 1;
    value.steps.setupRender = [](Camera&, CameraRenderFlags flags) { Step("setup " + std::to_string(flags)); };
    value.steps.clear = [](Camera&) { Step("clear"); };
    value.steps.runRenderCallbacks = [](Camera&, int32_t stage) { Step("callbacks " + std::to_string(stage)); };
    value.steps.runCommandBuffers = [](Camera&, BuiltinCameraEvent event) {
        const bool filterEvent = event == kCameraEventBeforeImageEffectsOpaque || event == kCameraEventAfterImageEffectsOpaque;
        Step("event " + std::to_string(event) + (filterEvent ? PoolStereo() : ""));
    };
    value.steps.runOpaqueImageFilters = [](Camera&) { Step("filters"); };
    return value;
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
        sky = Material::CreateWithShader(nullptr, kHideFlagNone);
        // The stereo usage is the temporary pool's: make one when the program has none.
        if (TempRenderTexturePool::Instance() == nullptr)
        {
            TempRenderTexturePool::CreateInstance();
            madePool = true;
        }
    }
    void TearDown() override
    {
        if (madePool)
            TempRenderTexturePool::Destroy();
        Object::Delete(sky);
        // The sky meshes were made on this test's device.
        ReleaseSkyboxBuffers();
        BuiltinRenderLoop::Destroy(loop);
        cullData->Release();
        SetMainGfxDevice(nullptr);
        g_Steps = nullptr;
    }
    Camera* StandInCamera() { return reinterpret_cast<Camera*>(m_Camera); }

    std::vector<std::string> steps;
    StepDevice device;
    BuiltinRenderLoop* loop = nullptr;
    CullRenderData* cullData = nullptr;
    Material* sky = nullptr;
    bool madePool = false;
    alignas(16) unsigned char m_Camera[16] = {};
};

TEST_F(BuiltinRenderCameraTest, StepsRunInTheirFixedOrder)
{
    const std::vector<std::string> forwardOpaque = {"clear", "callbacks 1", "event 10", "event 11"};
    const std::vector<std::string> imageFilters = {"event 12 stereo 1", "filters", "setup 4", "event 13 stereo 1"};
    const std::vector<std::string> forwardTransparent = {"projection", "callbacks 0", "event 16", "callbacks 2",
                                                         "event 17",   "projection",  "wireframe on"};
    for (bool skybox : {false, true})
    {
        const BuiltinLoopCamera camera = MakeRecordingCamera(StandInCamera(), loop, skybox ? sky : nullptr);
        steps.clear();
        CreateBuiltinLoopState(StandInCamera(), cullData, *loop);
        RenderBuiltinLoopCamera(camera, {});
        ReleaseBuiltinLoopState(loop->state);

        std::vector<std::string> expected = {"srgb off"};
        expected.insert(expected.end(), forwardOpaque.begin(), forwardOpaque.end());
        // The sky sets its own projection and puts the camera's back.
        if (skybox)
            expected.insert(expected.end(), {"event 14", "projection", "projection", "event 15"});
        expected.insert(expected.end(), imageFilters.begin(), imageFilters.end());
        expected.insert(expected.end(), forwardTransparent.begin(), forwardTransparent.end());
        EXPECT_EQ(steps, expected) << "skybox " << skybox;
        EXPECT_EQ(TempRenderTexturePool::Instance()->GetActiveVRUsage(), 0) << "the stereo usage is reset after the filters";
    }
}

TEST_F(BuiltinRenderCameraTest, WithoutCameraStepsOnlyTheDeviceStateIsTouched)
{
    BuiltinLoopCamera camera;
    camera.loop = loop;
    CreateBuiltinLoopState(StandInCamera(), cullData, *loop);
    RenderBuiltinLoopCamera(camera, {});
    ReleaseBuiltinLoopState(loop->state);
    EXPECT_EQ(steps, (std::vector<std::string>{"srgb off", "projection", "projection", "wireframe on"}));
}

// The loop-function entry: the camera's loop object from its value, a state over the results'
// render data for both passes, and the state gone afterwards.
CullRenderData* g_ExpectedData = nullptr;
BuiltinRenderLoop* g_CameraLoop = nullptr;

TEST_F(BuiltinRenderCameraTest, CameraLoopFunctionRendersOverTheResultsAndReleasesTheState)
{
    BuiltinLoopCamera camera = MakeRecordingCamera(StandInCamera(), loop, nullptr);
    camera.steps.runRenderCallbacks = [](Camera&, int32_t stage) {
        if (stage != 2)
            Step(std::string("pass over ") + (g_CameraLoop->state->cullData == g_ExpectedData ? "results data" : "other data"));
    };
    g_CameraLoop = loop;
    for (CameraRenderingPath path : {kCameraRenderingPathForward, kCameraRenderingPathVertexLit})
    {
        camera.renderingPath = path;
        steps.clear();
        CullResults results;
        g_ExpectedData = results.PrepareRenderData();
        RenderCameraThroughBuiltinLoop(camera, results);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "pass over results data"), 2) << "path " << path;
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "clear"), 1) << "path " << path;
        EXPECT_EQ(loop->state, nullptr);
        // Only the results hold their render data again.
        EXPECT_EQ(g_ExpectedData->refCount.load(), 1);
    }
    g_CameraLoop = nullptr;
}

TEST_F(BuiltinRenderCameraTest, CameraWithoutALoopObjectDrawsNothing)
{
    const BuiltinLoopCamera camera = MakeRecordingCamera(StandInCamera(), nullptr, nullptr);
    CullResults results;
    RenderCameraThroughBuiltinLoop(camera, results);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(results.renderData, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
