// A camera's render setup on a recording null device: the clear (mask, colour in both colour
// spaces, scissor over the target rectangle), the built-in camera values the shaders read,
// the rendering path it draws with, and the warnings about its buffers.
#include "Runtime/Rendering/Camera/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/Skybox.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One entry for each Clear call, holding its arguments. The scissor is stored with them because
// the camera turns it off again before its own Clear returns, so reading it from the device
// afterwards would tell a test nothing.
struct RecordedClear
{
    uint32_t flags;
    ColorRGBA color;
    RectInt scissor;
    float depth;
    uint32_t stencil;
};

// Keeps the viewport and scissor and records the clears, with the scissor they saw.
class ClearRecordingDevice : public NullGfxDevice
{
public:
    // Kept so that a test can set an odd viewport before a clear and see whether the camera put it
    // back.
    void SetViewport(const RectInt& rect) override { viewport = rect; }
    RectInt GetViewport() override { return viewport; }
    void SetScissorRect(const RectInt& rect) override
    {
        scissor = rect;
        scissorOn = true;
    }
    void DisableScissor() override { scissorOn = false; }
    bool IsScissorEnabled() override { return scissorOn; }
    void Clear(GfxClearFlags flags, const ColorRGBA& color, float depth, uint32_t stencil) override
    {
        // A clear without a scissor is stored with a rectangle of -1s, which matches none of the
        // rectangles the tests expect and so fails the comparison. The flags are cast to plain
        // bits to compare with masks such as 7 or 6.
        clears.push_back({uint32_t(flags), color, scissorOn ? scissor : RectInt(-1, -1, -1, -1), depth, stencil});
    }

    RectInt viewport{0, 0, 100, 50};
    RectInt scissor;
    bool scissorOn = false;
    std::vector<RecordedClear> clears;
};

// Puts the recording device in place as the main device and keeps a copy of the capabilities, so
// that tests can change both freely. TearDown undoes the steps of SetUp in reverse order, with the
// base world first up and last down.
class CameraRenderSetupTest : public test::CameraTestWorld
{
protected:
    void SetUp() override
    {
        CameraTestWorld::SetUp();
        m_SavedDevice = GetMainGfxDevice();
        SetMainGfxDevice(&m_Device);
        // A copy by value: the tests write straight into the shared capabilities (reversed depth,
        // deferred support, formats), and TearDown assigns this copy back so that the next test
        // does not inherit them.
        m_SavedCaps = GraphicsCapabilitiesInstance();
    }
    void TearDown() override
    {
        GraphicsCapabilitiesInstance() = m_SavedCaps;
        // The main device must stop pointing at m_Device before the fixture, which owns it as a
        // member, is destroyed.
        SetMainGfxDevice(m_SavedDevice);
        CameraTestWorld::TearDown();
    }

    // Finds the parameter's slot by name and reads the value last written to the device. An
    // unknown name fails the expectation and gives a default vector, so the array is not indexed
    // with -1.
    static Vector4f BuiltinVector(GfxDevice& device, const char* name)
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return index >= 0 ? device.GetBuiltinParamValues().vectors[index] : Vector4f();
    }
    // The matrix counterpart of BuiltinVector, with the same fallback to a default value for an
    // unknown name.
    static Matrix4x4f BuiltinMatrix(GfxDevice& device, const char* name)
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinMatrixParam(name, &index)) << name;
        return index >= 0 ? device.GetBuiltinParamValues().matrices[index] : Matrix4x4f();
    }

    ClearRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCapabilities m_SavedCaps;
};

// The tolerance is absolute. Neighbouring floats near 400 are about 3e-5 apart, so for values of
// that size, such as those in _ZBufferParams, 1e-5 amounts to exact equality.
void ExpectNear(const Vector4f& actual, const Vector4f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
    EXPECT_NEAR(actual.w, expected.w, 1e-5f) << what;
}

TEST_F(CameraRenderSetupTest, TheClearFollowsTheClearFlagsAndTheColourSpace)
{
    const ColorRGBA background(0.5f, 0.02f, 0.9f, 0.3f);
    // The three colour channels are converted but alpha is not: it stays 0.3 in both colour
    // spaces.
    const ColorRGBA linear(GammaToLinearSpace(0.5f), GammaToLinearSpace(0.02f), GammaToLinearSpace(0.9f), 0.3f);
    struct Case
    {
        const char* what;
        CameraClearFlags clearFlags;
        // Passed to Clear. It narrows a solid colour clear from mask 7 to mask 1 and leaves depth
        // and stencil alone.
        bool colourOnly;
        int32_t colorSpace;
        // False means that no Clear call at all may reach the device, not a call with an empty
        // mask.
        bool clears;
        // Bit 1 is colour, and 6 is depth and stencil together, so 7 clears everything.
        uint32_t mask;
        ColorRGBA color;
    };
    const Case cases[] = {
        {"solid colour", kCameraClearSolidColor, false, kColorSpaceGamma, true, 7, background},
        {"solid colour, linear space", kCameraClearSolidColor, false, kColorSpaceLinear, true, 7, linear},
        {"skybox without a skybox material", kCameraClearSkybox, false, kColorSpaceGamma, true, 7, background},
        {"depth only", kCameraClearDepth, false, kColorSpaceGamma, true, 6, background},
        {"colour only", kCameraClearSolidColor, true, kColorSpaceGamma, true, 1, background},
        {"nothing", kCameraClearNothing, false, kColorSpaceGamma, false, 0, background},
    };
    Camera& camera = MakeCamera("Camera");
    camera.SetBackgroundColor(background);
    // On the 100 by 50 target this gives x 0.1 * 100 = 10, y 0.2 * 50 = 10, width 0.5 * 100 = 50
    // and height 0.5 * 50 = 25, the scissor expected below.
    camera.SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.5f, 0.5f));
    for (const Case& c : cases)
    {
        // Both depth directions share one set of expectations: the depth handed to the device has
        // to be 1 in either case.
        for (bool reversed : {false, true})
        {
            // A reversed-depth device takes the engine's far depth 1 and turns it itself.
            GraphicsCapabilitiesInstance().usesReverseZ = reversed;
            test::MadeManagers managers;
            // The clear takes its colour space from the installed player settings, so they must be
            // in place before camera.Clear runs.
            managers.InstallPlayerSettings()->SetColorSpace(c.colorSpace);
            m_Device.clears.clear();
            // A rectangle unlike the target's, so that a clear which changed the viewport without
            // restoring it would show.
            m_Device.viewport = RectInt(1, 2, 3, 4);
            camera.SetClearFlags(c.clearFlags);
            camera.Clear(c.colourOnly);
            // Checked before the branch on c.clears, so the scissor has to be off after a camera
            // that clears nothing as well.
            EXPECT_FALSE(m_Device.scissorOn) << c.what;
            EXPECT_EQ(m_Device.viewport, RectInt(1, 2, 3, 4)) << c.what << ": the clear leaves the viewport";
            if (!c.clears)
            {
                EXPECT_TRUE(m_Device.clears.empty()) << c.what;
                continue;
            }
            // An assertion rather than an expectation, because the next line indexes the first
            // entry and must not run on an empty list.
            ASSERT_EQ(m_Device.clears.size(), 1u) << c.what;
            const RecordedClear& clear = m_Device.clears[0];
            EXPECT_EQ(clear.flags, c.mask) << c.what;
            EXPECT_EQ(clear.scissor, RectInt(10, 10, 50, 25)) << c.what << ": the rounded target rectangle";
            EXPECT_EQ(clear.depth, 1.0f) << c.what;
            EXPECT_EQ(clear.stencil, 0u) << c.what;
            // Without the colour bit the colour argument has no effect on the target, so the
            // depth-only case leaves it unchecked.
            if ((c.mask & 1) != 0)
                ExpectNear(Vector4f(clear.color.r, clear.color.g, clear.color.b, clear.color.a),
                           Vector4f(c.color.r, c.color.g, c.color.b, c.color.a), c.what);
        }
    }
}

TEST_F(CameraRenderSetupTest, ASkyboxMaterialClearsDepthAndStencilUnderTransparentBlack)
{
    Camera& camera = MakeCamera("Sky camera");
    camera.SetBackgroundColor(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
    camera.SetClearFlags(kCameraClearSkybox);
    test::MadeManagers managers;
    // The component sits on the camera's own game object. With a material set on it, the clear no
    // longer falls back to the solid background, as it does for a skybox camera without one.
    Skybox* skybox = static_cast<Skybox*>(AddComponent(camera.GetGameObject(), Skybox::GetStaticTypeRecord()));
    ASSERT_NE(skybox, nullptr);
    skybox->SetMaterial(managers.Make<Material>());
    // The capability decides whether colour joins the depth and stencil clear: mask 6 without it,
    // 7 with it. The colour passed is zero in both passes, not the grey background set above.
    for (const bool colourUnderSkybox : {false, true})
    {
        GraphicsCapabilitiesInstance().clearColorWithDepth = colourUnderSkybox;
        m_Device.clears.clear();
        camera.Clear(false);
        ASSERT_EQ(m_Device.clears.size(), 1u);
        EXPECT_EQ(m_Device.clears[0].flags, colourUnderSkybox ? 7u : 6u);
        ExpectNear(Vector4f(m_Device.clears[0].color.r, m_Device.clears[0].color.g, m_Device.clears[0].color.b, m_Device.clears[0].color.a),
                   Vector4f(0.0f, 0.0f, 0.0f, 0.0f), "the colour under a skybox");
    }
}

TEST_F(CameraRenderSetupTest, TheBuiltinCameraValuesDescribeTheCameraAndItsTarget)
{
    Camera& camera = MakeCamera("Camera");
    camera.GetGameObject().QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    camera.SetNearClipPlane(0.5f);
    camera.SetFarClipPlane(200.0f);
    // Far over near, here 400, from which the expected _ZBufferParams are built.
    const float ratio = 200.0f / 0.5f;
    ShaderPassContext state(kMemTempAlloc);
    CameraRenderState cameraState;
    // FillRenderState takes a snapshot of the camera, and SetupRender hands that snapshot to the
    // device. A later change to the camera therefore needs another FillRenderState before
    // SetupRender can show it.
    camera.FillRenderState(cameraState);
    EXPECT_EQ(cameraState.position, Vector3f(1.0f, 2.0f, 3.0f)) << "from the inverse of the world-to-camera matrix";

    for (bool reversed : {false, true})
    {
        GraphicsCapabilitiesInstance().usesReverseZ = reversed;
        camera.SetupRender(state, cameraState, kRenderFlagNone);
        ExpectNear(BuiltinVector(m_Device, "_WorldSpaceCameraPos"), Vector4f(1.0f, 2.0f, 3.0f, 0.0f), "_WorldSpaceCameraPos");
        ExpectNear(BuiltinVector(m_Device, "_ProjectionParams"), Vector4f(1.0f, 0.5f, 200.0f, 1.0f / 200.0f), "_ProjectionParams");
        // The last two components are 1 + 1/width and 1 + 1/height: 1.01 for 100 pixels and 1.02
        // for 50.
        ExpectNear(BuiltinVector(m_Device, "_ScreenParams"), Vector4f(100.0f, 50.0f, 1.01f, 1.02f), "_ScreenParams");
        // With these values 1 / (x * depth + y) gives the distance as a fraction of the far plane.
        // Normally x = -399 and y = 400, so depth 0 gives 1/400, which is 0.5 / 200, and depth 1
        // gives 1. Reversed, x = 399 and y = 1, so depth 1 gives 1/400 and depth 0 gives 1. The
        // last two components are the first two divided by the far distance.
        const Vector4f zBuffer = reversed ? Vector4f(ratio - 1.0f, 1.0f, (ratio - 1.0f) / 200.0f, 1.0f / 200.0f)
                                          : Vector4f(1.0f - ratio, ratio, (1.0f - ratio) / 200.0f, ratio / 200.0f);
        ExpectNear(BuiltinVector(m_Device, "_ZBufferParams"), zBuffer, reversed ? "_ZBufferParams reversed" : "_ZBufferParams");
    }
    // The orthographic size is filled in for a perspective camera too: 5, times the target's
    // aspect of 100 / 50 = 2 for the first component. The last component, 0 here, is what tells
    // the two projections apart.
    ExpectNear(BuiltinVector(m_Device, "morix_OrthoParams"), Vector4f(2.0f * 5.0f, 5.0f, 0.0f, 0.0f), "perspective");

    // The camera looks along +z: a point one unit in front lies at z = +1 in camera space.
    const Matrix4x4f worldToCamera = BuiltinMatrix(m_Device, "morix_WorldToCamera");
    // The camera stands at (1, 2, 3) without rotation, so (1, 2, 4) is one unit ahead of it. A
    // matrix with z flipped would give -1 instead.
    const Vector3f inCamera = worldToCamera.MultiplyPoint3(Vector3f(1.0f, 2.0f, 4.0f));
    ExpectNear(Vector4f(inCamera.x, inCamera.y, inCamera.z, 0.0f), Vector4f(0.0f, 0.0f, 1.0f, 0.0f), "morix_WorldToCamera");
    const Vector3f back = BuiltinMatrix(m_Device, "morix_CameraToWorld").MultiplyPoint3(Vector3f(0.0f, 0.0f, 1.0f));
    ExpectNear(Vector4f(back.x, back.y, back.z, 0.0f), Vector4f(1.0f, 2.0f, 4.0f, 0.0f), "morix_CameraToWorld");
    Matrix4x4f product;
    // The uploaded inverse times the uploaded projection must be the identity. The tolerance is
    // wider than in ExpectNear because rounding from the inversion and the product adds up.
    MultiplyMatrices4x4(BuiltinMatrix(m_Device, "morix_CameraInvProjection"), BuiltinMatrix(m_Device, "morix_CameraProjection"), product);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(product.Get(row, column), row == column ? 1.0f : 0.0f, 1e-4f);
    // Compared exactly, since the device should hold the snapshot's own matrices and not
    // recomputed ones.
    EXPECT_EQ(m_Device.GetProjectionMatrix(), cameraState.projection);
    EXPECT_EQ(m_Device.GetViewMatrix(), cameraState.worldToCamera);

    camera.SetOrthographic(true);
    camera.SetOrthographicSize(3.0f);
    // The snapshot is taken again because cameraState still describes the perspective camera. The
    // size of 3 then gives (6, 3, 0, 1).
    camera.FillRenderState(cameraState);
    camera.SetupRender(state, cameraState, kRenderFlagNone);
    ExpectNear(BuiltinVector(m_Device, "morix_OrthoParams"), Vector4f(2.0f * 3.0f, 3.0f, 0.0f, 1.0f), "orthographic");
}

TEST_F(CameraRenderSetupTest, DeferredPathsNeedTheDeviceAPlainPerspectiveAndNoObliqueNearPlane)
{
    Camera& camera = MakeCamera("Camera");
    struct Case
    {
        const char* what;
        // -1 follows the settings, 0 is vertex lit, 1 forward, 2 deferred lighting and 3 deferred
        // shading.
        int32_t path;
        bool shading;
        bool lighting;
        bool orthographic;
        bool oblique;
        int32_t expected;
    };
    // A deferred path that cannot be used turns into forward, 1, and not into the other deferred
    // path: path 3 without deferred shading gives 1 although deferred lighting is supported, and
    // the reverse holds for path 2.
    const Case cases[] = {
        {"the tier's forward path", -1, true, true, false, false, kCameraRenderingPathForward},
        {"the tier's deferred shading path", -1, true, true, false, false, kCameraRenderingPathDeferredShading},
        {"vertex lit", 0, true, true, false, false, 0},
        {"forward", 1, true, true, false, false, 1},
        {"deferred shading", 3, true, false, false, false, 3},
        {"deferred shading unsupported", 3, false, true, false, false, 1},
        {"deferred lighting", 2, false, true, false, false, 2},
        {"deferred lighting unsupported", 2, true, false, false, false, 1},
        {"orthographic", 3, true, true, true, false, 1},
        {"oblique near plane", 3, true, true, false, true, 1},
    };
    // Cameras that follow the settings take the active tier's path.
    TierGraphicsSettings& tier = GetGraphicsSettings().GetTierSettings(GraphicsCapabilitiesInstance().activeTier);
    // The tier settings are changed in place, and the fixture restores just the device and the
    // capabilities, so this test saves the path and puts it back itself. The loop uses
    // expectations, which do not return early, so the restoring line is reached.
    const int32_t savedTierPath = tier.renderingPath;
    for (const Case& c : cases)
    {
        // The row's label selects the tier's path, so the text here must stay equal to the label
        // of the second row. The other rows run with a forward tier.
        tier.renderingPath = std::string(c.what) == "the tier's deferred shading path" ? kCameraRenderingPathDeferredShading : kCameraRenderingPathForward;
        GraphicsCapabilitiesInstance().hasDeferredShading = c.shading;
        GraphicsCapabilitiesInstance().hasDeferredLighting = c.lighting;
        camera.SetRenderingPath(static_cast<CameraRenderingPath>(c.path));
        camera.SetOrthographic(c.orthographic);
        // Drops a custom matrix set for an earlier row, so that GetProjectionMatrix below starts
        // from the plain projection of the current settings.
        camera.ResetProjectionMatrix();
        if (c.oblique)
        {
            Matrix4x4f projection = camera.GetProjectionMatrix();
            // Row 2 produces clip-space z. An ordinary perspective has 0 in its x column, so a
            // non-zero value there tilts the near plane and makes the projection oblique.
            projection.Get(2, 0) = 0.25f;
            camera.SetProjectionMatrix(projection);
        }
        EXPECT_EQ(camera.GetRenderingPath(), c.expected) << c.what;
    }
    tier.renderingPath = savedTierPath;
}

TEST_F(CameraRenderSetupTest, BufferWarningsFollowQualityPathAndDeviceInOrder)
{
    const std::string deferredMSAA =
        "Deferred and MultisampleAntiAliasing is not supported. This camera will render without MSAA buffers. Disable Deferred if you want to use MSAA.";
    const std::string msaaOff = "MSAA is requested by the camera but not enabled in quality settings. This camera will render without MSAA "
                                "buffers. If you want MSAA enable it in the quality settings.";
    const std::string noHDR = "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.";
    struct Case
    {
        const char* what;
        // The sample count of the quality level: 0 means MSAA is off there, whatever the camera
        // allows.
        int32_t antiAliasing;
        bool allowMSAA;
        int32_t path;
        bool hdrSupported;
        std::vector<std::string> expected;
    };
    // The expected lists fix the order as well as the texts: quality settings first, then
    // deferred, then HDR. The deferred warning depends on the camera allowing MSAA, not on the
    // quality level: with quality at 0 both MSAA warnings appear, and a camera that does not allow
    // MSAA gets neither.
    const Case cases[] = {
        {"msaa on, forward", 4, true, 1, true, {}},
        {"msaa on, deferred", 4, true, 3, true, {deferredMSAA}},
        {"msaa off in quality", 0, true, 1, true, {msaaOff}},
        {"msaa off in quality, deferred", 0, true, 3, true, {msaaOff, deferredMSAA}},
        {"camera without msaa", 0, false, 3, true, {}},
        {"no hdr format", 4, false, 1, false, {noHDR}},
        {"all at once", 0, true, 3, false, {msaaOff, deferredMSAA, noHDR}},
    };
    Camera& camera = MakeCamera("Camera");
    // Needed for the rows with path 3. Without the support the camera would fall back to forward
    // and the deferred warning would not appear.
    GraphicsCapabilitiesInstance().hasDeferredShading = true;
    test::MadeManagers managers;
    QualitySettings* quality = managers.Make<QualitySettings>();
    quality->Reset();
    SetGameManagerByIndex(kManagerSlotQualitySettings, quality);
    dynamic_array<String> warnings(kMemTempAlloc);
    // A stale entry that the first case, which expects an empty list, would reveal: the call has
    // to replace the contents of the array, not append to them. Reusing the array for the later
    // cases relies on the same rule.
    warnings.push_back(String("left over"));
    for (const Case& c : cases)
    {
        // Written to the level currently in force, since that is the one the warnings are judged
        // by.
        quality->GetLevelsForWriting()[size_t(quality->GetQualityLevel())].antiAliasing = c.antiAliasing;
        camera.SetAllowMSAA(c.allowMSAA);
        camera.SetRenderingPath(static_cast<CameraRenderingPath>(c.path));
        // Support is looked up by the device's default HDR format, so that entry is the one to
        // switch.
        GraphicsCapabilitiesInstance().supportsRenderTextureFormat[m_Device.GetDefaultHDRRTFormat()] = c.hdrSupported;
        camera.GetCameraBufferWarnings(warnings);
        std::vector<std::string> actual;
        for (const String& warning : warnings)
            actual.emplace_back(warning.c_str());
        EXPECT_EQ(actual, c.expected) << c.what;
    }
    // Empties the slot while managers is still alive, so that it does not keep pointing at
    // settings made for this test.
    SetGameManagerByIndex(kManagerSlotQualitySettings, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
