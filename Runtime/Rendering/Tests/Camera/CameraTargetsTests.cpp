// A camera's targets: the target texture and script-set buffers with their checks, their
// binding and viewport, the manager lists they move a camera between, and what happens when
// the render textures behind them are released or destroyed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Culling/CameraFlags.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTargetTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using NameList = std::vector<std::string>;

class CameraTargetsTest : public test::CameraTargetTestWorld
{
protected:
    // Creates the surfaces at once, which tests that pass surface handles around need.
    // MakeRenderTexture by itself leaves that step out, and the tests of creation on demand use it
    // for that reason.
    RenderTexture* MadeTexture(int32_t width, int32_t height)
    {
        RenderTexture* texture = MakeRenderTexture(width, height);
        EXPECT_TRUE(texture->Create());
        return texture;
    }
    // Other record types are left out, so that they do not upset the error counts. The records are
    // copied and stay usable after the capture is gone.
    std::vector<test::CapturedRecord> Errors(const test::LogCapture& log) const
    {
        std::vector<test::CapturedRecord> errors;
        for (const test::CapturedRecord& record : log.Records())
            if (record.type == kLogTypeError)
                errors.push_back(record);
        return errors;
    }
};

// Finds the index by name and reads the value the device holds at that moment, so a call belongs
// after SetupRender. An unknown name fails the test and yields a default vector in place of a read
// at index -1.
Vector4f BuiltinVector(GfxDevice& device, const char* name)
{
    int32_t index = -1;
    EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
    return index >= 0 ? device.GetBuiltinParamValues().vectors[index] : Vector4f();
}

// A point of the camera's view space through the device projection the camera set.
Vector4f DeviceClip(GfxDevice& device, float x, float y, float eyeDepth)
{
    // Multiplies by the point (x, y, -eyeDepth, 1): view space looks down negative z, while
    // eyeDepth is the positive distance in front of the camera. The result is still in clip space,
    // and the callers divide by w.
    const Matrix4x4f& p = device.GetDeviceProjectionMatrix();
    Vector4f clip;
    for (int row = 0; row < 4; ++row)
        clip[row] = p.Get(row, 0) * x + p.Get(row, 1) * y - p.Get(row, 2) * eyeDepth + p.Get(row, 3);
    return clip;
}

// Vulkan's conventions: texture rows from the top, depth from 1 at the near plane to 0 at the
// far one. Drawn into a texture that allows it, the camera's picture is flipped and says so in
// "_ProjectionParams".x; the depth it writes reads back as eye depth through "_ZBufferParams"
// (LinearEyeDepth and Linear01Depth as the shaders compute them). The back buffer is upright.
TEST_F(CameraTargetsTest, OnAReversedDepthDeviceTheCameraConstantsReadItsDepthAndFlip)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    caps.usesOpenGLTextureCoords = false;
    caps.usesReverseZ = true;
    const float nearPlane = 0.5f;
    const float farPlane = 200.0f;
    Camera& camera = MakeCamera("Camera");
    camera.SetNearClipPlane(nearPlane);
    camera.SetFarClipPlane(farPlane);
    RenderTexture* texture = MadeTexture(64, 32);
    ShaderPassContext state(kMemTempAlloc);
    // The texture comes first, so the second pass also shows that going back to the back buffer
    // undoes the flip.
    for (bool intoTexture : {true, false})
    {
        SCOPED_TRACE(intoTexture ? "into a texture" : "into the back buffer");
        camera.SetTargetTexture(intoTexture ? texture : nullptr);
        CameraRenderState cameraState;
        // The order matters: the target is chosen first, the state is then filled from the camera,
        // and SetupRender puts it on the device, from which the projection and the constants below
        // are read.
        camera.FillRenderState(cameraState);
        camera.SetupRender(state, cameraState, kRenderFlagSetRenderTarget);
        EXPECT_EQ(device.flipped, intoTexture);
        const Vector4f projectionParams = BuiltinVector(device, "_ProjectionParams");
        EXPECT_EQ(projectionParams.x, intoTexture ? -1.0f : 1.0f);

        // A point a quarter of the half height above the axis.
        const float halfHeight = std::tan(0.5f * camera.GetFieldOfView() * 3.14159265f / 180.0f);
        // At eye depth 10 the upper edge of the view lies at halfHeight * 10, so a quarter of that
        // comes out as 0.25 after the division by w, whatever the field of view. A flipped
        // projection turns it into -0.25.
        const Vector4f above = DeviceClip(device, 0.0f, 0.25f * halfHeight * 10.0f, 10.0f);
        EXPECT_NEAR(above.y / above.w, intoTexture ? -0.25f : 0.25f, 1e-5f);

        const Vector4f zBuffer = BuiltinVector(device, "_ZBufferParams");
        // Both clip planes are included to pin the ends of the range: depth 1 at nearPlane and 0
        // at farPlane.
        for (float eyeDepth : {nearPlane, 1.0f, 10.0f, 150.0f, farPlane})
        {
            const Vector4f clip = DeviceClip(device, 0.0f, 0.0f, eyeDepth);
            const float depth = clip.z / clip.w;
            // With planes at 0.5 and 200, an eye depth of 10 gives 0.5 * 190 / (10 * 199.5), about
            // 0.0476: most of the view lies near depth 0.
            EXPECT_NEAR(depth, nearPlane * (farPlane - eyeDepth) / (eyeDepth * (farPlane - nearPlane)), 1e-5f) << eyeDepth;
            // To undo that depth, z has to be 199.5 / (0.5 * 200) = 1.995 and w has to be 1 / 200
            // = 0.005. At eye depth 10 the sum is 1.995 * 0.0476 + 0.005 = 0.1, whose reciprocal
            // is 10. The tolerance is relative, because far depths are tiny and a small error in
            // them moves the distance a long way.
            EXPECT_NEAR(1.0f / (zBuffer.z * depth + zBuffer.w), eyeDepth, 2e-3f * eyeDepth) << "LinearEyeDepth at " << eyeDepth;
            // The same relation times the far plane, x = 399 and y = 1: at eye depth 10 the sum is
            // 399 * 0.0476 + 1 = 20, and 1 / 20 = 0.05 is 10 / 200.
            EXPECT_NEAR(1.0f / (zBuffer.x * depth + zBuffer.y), eyeDepth / farPlane, 2e-3f) << "Linear01Depth at " << eyeDepth;
        }
    }
}

// SetTargetTexture moves the camera between the manager's two lists by itself; the test makes no
// other call for it.
TEST_F(CameraTargetsTest, ATargetTextureMovesTheCameraOffscreenAtItsDepthAndBack)
{
    Camera& a = MakeCamera("A", 0.0f);
    Camera& b = MakeCamera("B", 1.0f);
    MakeCamera("C", 2.0f);
    Camera& d = MakeCamera("D", 3.0f);
    RenderTexture* texture = MadeTexture(64, 32);
    a.SetTargetTexture(texture);
    d.SetTargetTexture(texture);
    EXPECT_EQ(Names(Manager().GetOffscreenCameras()), (NameList{"A", "D"}));
    // B gets the texture last although its depth lies between those of A and D, so a camera
    // appended rather than inserted would show up as A, D, B.
    b.SetTargetTexture(texture);
    EXPECT_EQ(Names(Manager().GetOffscreenCameras()), (NameList{"A", "B", "D"})) << "in depth order";
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (NameList{"C"}));
    // The way back obeys the depth too: B at 1 returns ahead of C at 2, which never left the list.
    b.SetTargetTexture(nullptr);
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (NameList{"B", "C"}));
    EXPECT_EQ(b.GetTargetTexture(), nullptr);
    EXPECT_EQ(b.GetCurrentTargetTexture(), nullptr);
}

TEST_F(CameraTargetsTest, TheSameTargetTextureTwiceChangesNothing)
{
    // Equal depths keep their enable order; a re-entry into the manager would put A last.
    Camera& a = MakeCamera("A", 0.0f);
    Camera& b = MakeCamera("B", 0.0f);
    RenderTexture* texture = MadeTexture(64, 32);
    a.SetTargetTexture(texture);
    b.SetTargetTexture(texture);
    ASSERT_EQ(Names(Manager().GetOffscreenCameras()), (NameList{"A", "B"}));
    // The texture's own aspect is 64 / 32 = 2, so a 3 that survives the next call shows that the
    // aspect was not derived again.
    a.SetAspect(3.0f);
    a.SetTargetTexture(texture);
    EXPECT_EQ(Names(Manager().GetOffscreenCameras()), (NameList{"A", "B"}));
    EXPECT_FLOAT_EQ(a.GetAspect(), 3.0f) << "nothing re-derived";

    // The back buffer twice likewise.
    Camera& c = MakeCamera("C", 0.0f);
    MakeCamera("E", 0.0f);
    // A new camera's first null still counts as a change: C was made before E at the same depth,
    // and this call re-enters it behind E.
    c.SetTargetTexture(nullptr);
    ASSERT_EQ(Names(Manager().GetOnscreenCameras()), (NameList{"E", "C"}));
    c.SetTargetTexture(nullptr);
    c.ResetTargetBuffers();
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (NameList{"E", "C"}));
}

TEST_F(CameraTargetsTest, ATargetTextureSetsTheTargetSizeAspectAndBuffers)
{
    Camera& camera = MakeCamera("A");
    RenderTexture* texture = MakeRenderTexture(200, 100);
    // The texture has no surfaces yet. Setting it as the target creates them, and the camera takes
    // their handles over, as the checks below show.
    camera.SetTargetTexture(texture);
    EXPECT_TRUE(texture->IsCreated()) << "made on the device when set";
    EXPECT_EQ(camera.GetTargetTexture(), texture);
    EXPECT_EQ(camera.GetCurrentTargetTexture(), texture);
    EXPECT_EQ(camera.GetTargetColorBuffer(0), texture->GetColorSurfaceHandle());
    EXPECT_EQ(camera.GetTargetDepthBuffer(), texture->GetDepthSurfaceHandle());
    EXPECT_EQ(camera.GetTargetColorTexture(0), texture);
    EXPECT_FALSE(camera.GetTargetBuffersSetExplicitly());
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);
    // The right half of 200 x 100: x = 0.5 * 200 = 100, width 100 and the full height of 100.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    const Rectf pixels = camera.GetPixelRect();
    EXPECT_EQ(pixels, Rectf(100.0f, 0.0f, 100.0f, 100.0f)) << "the texture's size, not the screen's";
}

TEST_F(CameraTargetsTest, SetTargetBuffersRefusesMixedOrUnequalBuffers)
{
    RenderTexture* big = MadeTexture(64, 32);
    RenderTexture* other = MadeTexture(64, 32);
    RenderTexture* small = MadeTexture(32, 32);
    // A buffer with neither surface nor owner stands for the screen. A set must lie wholly on the
    // screen or wholly in textures, and in textures all sizes must agree.
    const CameraTargetBuffer screen{};
    const CameraTargetBuffer bigColor{big->GetColorSurfaceHandle(), big};
    const CameraTargetBuffer otherColor{other->GetColorSurfaceHandle(), nullptr}; // owner looked up
    const CameraTargetBuffer smallColor{small->GetColorSurfaceHandle(), small};
    const CameraTargetBuffer bigDepth{big->GetDepthSurfaceHandle(), big};
    const CameraTargetBuffer smallDepth{small->GetDepthSurfaceHandle(), small};
    const std::string mixColors = "You're trying to mix color buffers from RenderTexture and from screen.";
    const std::string mixDepth = "You're trying to mix color and depth buffers from RenderTexture and from screen.";
    const std::string sizes = "Camera.SetTargetBuffers can only accept RenderBuffers with same size.";
    struct Case
    {
        const char* name;
        std::vector<CameraTargetBuffer> colors;
        CameraTargetBuffer depth;
        std::string error; // empty: accepted
    };
    // The first two rows break the depth rule as well, since one of their colours is on the other
    // side from the depth buffer. The expected message shows that the colours are compared with
    // each other first.
    const Case cases[] = {
        {"texture then screen colour", {bigColor, screen}, bigDepth, mixColors},
        {"screen then texture colour", {screen, bigColor}, screen, mixColors},
        {"texture colour, screen depth", {bigColor}, screen, mixDepth},
        {"screen colour, texture depth", {screen}, bigDepth, mixDepth},
        {"colours of two sizes", {bigColor, smallColor}, bigDepth, sizes},
        {"depth of another size", {bigColor}, smallDepth, sizes},
        {"two equal colours and depth", {bigColor, otherColor}, bigDepth, ""},
        {"screen only", {screen, screen}, screen, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every row gets a new camera, so a refusal can be checked against untouched defaults and
        // an accepted row leaves nothing behind for the next one.
        Camera& camera = MakeCamera(c.name);
        test::LogCapture log;
        const bool accepted = camera.SetTargetBuffers(static_cast<int32_t>(c.colors.size()), c.colors.data(), c.depth);
        const std::vector<test::CapturedRecord> errors = Errors(log);
        if (c.error.empty())
        {
            EXPECT_TRUE(accepted);
            EXPECT_TRUE(errors.empty());
            EXPECT_TRUE(camera.GetTargetBuffersSetExplicitly());
            EXPECT_EQ(camera.GetTargetColorBufferCount(), static_cast<int32_t>(c.colors.size()));
            continue;
        }
        EXPECT_FALSE(accepted);
        // One error for each refused call, so the first broken rule ends the checking. Fatal on a
        // mismatch, because errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message, c.error);
        EXPECT_EQ(errors[0].instanceID, 0) << "no camera named";
        EXPECT_FALSE(camera.GetTargetBuffersSetExplicitly()) << "nothing changed";
        // No surface and a count of 1 are what a new camera has. A refused call must leave them
        // so, which means that all buffers are checked before any of them is stored.
        EXPECT_EQ(camera.GetTargetColorBuffer(0), nullptr);
        EXPECT_EQ(camera.GetTargetColorBufferCount(), 1);
    }
}

TEST_F(CameraTargetsTest, ScriptSetBuffersResolveTheirOwnersAndSizeTheCamera)
{
    RenderTexture* first = MadeTexture(64, 32);
    RenderTexture* second = MadeTexture(64, 32);
    Camera& camera = MakeCamera("A");
    // The owners are left null on purpose: the camera has to find the texture behind each surface,
    // and GetTargetColorTexture below returns what it found.
    const CameraTargetBuffer colors[] = {{first->GetColorSurfaceHandle(), nullptr}, {second->GetColorSurfaceHandle(), nullptr}};
    ASSERT_TRUE(camera.SetTargetBuffers(2, colors, {first->GetDepthSurfaceHandle(), nullptr}));
    EXPECT_EQ(camera.GetTargetColorTexture(0), first);
    EXPECT_EQ(camera.GetTargetColorTexture(1), second);
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    // The size comes from the buffers, although the camera has no target texture to take it from.
    EXPECT_EQ(camera.GetRenderTargetSize(false, false), Vector2f(64.0f, 32.0f));
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (NameList{"A"})) << "buffers are no target texture";

    // Binding: both colour surfaces and the depth surface; the first owner becomes current.
    EXPECT_FALSE(camera.ActivateTargets());
    EXPECT_EQ(device.GetActiveRenderTargetCount(), 2);
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), first->GetColorSurfaceHandle());
    EXPECT_EQ(device.GetActiveRenderColorSurface(1), second->GetColorSurfaceHandle());
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), first->GetDepthSurfaceHandle());
    EXPECT_EQ(camera.GetCurrentTargetTexture(), nullptr) << "explicit buffers keep no current texture";

    // The array has one element, so a count of 9 has to be refused before anything is read from
    // it. Zero is refused too: even a camera on the screen counts one colour buffer.
    const CameraTargetBuffer none[1] = {};
    EXPECT_FALSE(camera.SetTargetBuffers(0, none, {}));
    EXPECT_FALSE(camera.SetTargetBuffers(9, none, {}));
    EXPECT_EQ(camera.GetTargetColorBufferCount(), 2) << "bad counts change nothing";
}

TEST_F(CameraTargetsTest, ActivationBindsTheCurrentTextureOrTheBackBufferAndSetsTheViewport)
{
    Camera& camera = MakeCamera("A");
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    // The result tells where the camera ended up: true for the back buffer, false when textures
    // were bound.
    EXPECT_TRUE(camera.ActivateTargets()) << "no target: the back buffer";
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), device.GetBackBufferColorSurface());
    camera.ApplyTargetAndViewport();
    // x = 0.5 * 100 = 50, width 50 and the full height of 50.
    EXPECT_EQ(device.viewport, RectInt(50, 0, 50, 50)) << "the camera's rectangle on the 100 x 50 screen";

    RenderTexture* texture = MakeRenderTexture(128, 64);
    camera.SetTargetTexture(texture);
    // Releasing also clears the camera's current texture, which is why it is set again on the next
    // line; the target texture itself stays set.
    texture->Release();
    camera.SetCurrentTargetTexture(texture);
    camera.ApplyTargetAndViewport();
    EXPECT_TRUE(texture->IsCreated()) << "a released texture is made again";
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), texture->GetColorSurfaceHandle());
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), texture->GetDepthSurfaceHandle());
    // The same normalized rectangle, now taken over 128 x 64: x = 0.5 * 128 = 64, width 64, height
    // 64.
    EXPECT_EQ(device.viewport, RectInt(64, 0, 64, 64)) << "the camera's rectangle on the texture";

    // An intermediate (neither the target nor the first colour texture) is drawn whole.
    RenderTexture* intermediate = MakeRenderTexture(40, 20);
    // The camera's normalized rectangle does not apply to this texture. It would give (20, 0, 20,
    // 20), while the expected viewport is the full 40 x 20.
    camera.SetCurrentTargetTexture(intermediate);
    EXPECT_EQ(camera.GetTargetRect(), Rectf(0.0f, 0.0f, 40.0f, 20.0f));
    camera.ApplyTargetAndViewport();
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), intermediate->GetColorSurfaceHandle());
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), intermediate->GetDepthSurfaceHandle());
    EXPECT_EQ(device.viewport, RectInt(0, 0, 40, 20));
}

TEST_F(CameraTargetsTest, DestroyingATargetTextureResetsItsCamerasAndNamesTheEnabledOnes)
{
    Camera& enabled = MakeCamera("Enabled");
    Camera& disabled = MakeCamera("Disabled");
    Camera& unrelated = MakeCamera("Unrelated");
    RenderTexture* texture = MadeTexture(64, 32);
    // A control: its camera must keep its target, which shows that the destruction reaches just
    // the cameras using the destroyed texture.
    RenderTexture* kept = MadeTexture(64, 32);
    enabled.SetTargetTexture(texture);
    disabled.SetTargetTexture(texture);
    unrelated.SetTargetTexture(kept);
    // Disabled after it was given the texture: the camera is then in neither of the manager's
    // lists but still refers to the texture, so a walk over those lists alone would not reach it.
    disabled.SetEnabled(false);
    test::LogCapture log;
    DestroyTexture(texture);
    const std::vector<test::CapturedRecord> errors = Errors(log);
    ASSERT_EQ(errors.size(), 1u) << "only the enabled camera is reported";
    EXPECT_EQ(errors[0].message, "Releasing render texture that is set as Camera.targetTexture!");
    EXPECT_EQ(errors[0].instanceID, enabled.GetInstanceID());
    for (Camera* camera : {&enabled, &disabled})
    {
        // Cleared whether the camera is enabled or not. The stored instance ID goes as well, so no
        // later lookup starts from the ID of a destroyed object.
        EXPECT_EQ(camera->GetTargetTextureInstanceID(), 0);
        EXPECT_EQ(camera->GetCurrentTargetTexture(), nullptr);
        EXPECT_EQ(camera->GetTargetColorTexture(0), nullptr);
    }
    EXPECT_EQ(unrelated.GetTargetTexture(), kept);
    // Losing the target moves the enabled camera back on screen; the disabled one stays out of
    // both lists.
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (NameList{"Enabled"}));
    EXPECT_EQ(Names(Manager().GetOffscreenCameras()), (NameList{"Unrelated"}));
}

TEST_F(CameraTargetsTest, ReleasingAScriptSetBufferFallsBackToTheScreenAndNamesEnabledCameras)
{
    RenderTexture* texture = MadeTexture(64, 32);
    Camera& enabled = MakeCamera("Enabled");
    Camera& disabled = MakeCamera("Disabled");
    const CameraTargetBuffer color{texture->GetColorSurfaceHandle(), texture};
    const CameraTargetBuffer depth{texture->GetDepthSurfaceHandle(), texture};
    ASSERT_TRUE(enabled.SetTargetBuffers(1, &color, depth));
    ASSERT_TRUE(disabled.SetTargetBuffers(1, &color, depth));
    disabled.SetEnabled(false);
    test::LogCapture log;
    texture->Release();
    const std::vector<test::CapturedRecord> errors = Errors(log);
    // The number of messages is left open, because the colour and the depth surface both belong to
    // the released texture. There must be at least one, or the loop below would check nothing.
    ASSERT_FALSE(errors.empty());
    for (const test::CapturedRecord& record : errors)
    {
        EXPECT_EQ(record.message,
                  "Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!");
        EXPECT_EQ(record.instanceID, enabled.GetInstanceID());
    }
    for (Camera* camera : {&enabled, &disabled})
    {
        // The camera returns to the state of one that never had buffers: no surfaces, no owner and
        // a count of 1. A surface pointer kept here would refer to something the release has taken
        // away.
        EXPECT_EQ(camera->GetTargetColorBuffer(0), nullptr);
        EXPECT_EQ(camera->GetTargetDepthBuffer(), nullptr);
        EXPECT_EQ(camera->GetTargetColorTexture(0), nullptr);
        EXPECT_EQ(camera->GetTargetColorBufferCount(), 1);
    }
    EXPECT_TRUE(enabled.ActivateTargets()) << "the screen again";
}

TEST_F(CameraTargetsTest, ReleasingATargetTextureKeepsItAsTargetButDropsItsSurfacesSilently)
{
    RenderTexture* texture = MadeTexture(64, 32);
    Camera& camera = MakeCamera("A");
    camera.SetTargetTexture(texture);
    test::LogCapture log;
    // The texture object survives its release, so it remains the target. The camera's current
    // texture and surface handles are dropped, since the surfaces behind them are gone; the
    // activation test shows a released texture being made again.
    texture->Release();
    EXPECT_TRUE(Errors(log).empty()) << "a target texture's own surfaces are no script-set buffers";
    EXPECT_EQ(camera.GetTargetTexture(), texture);
    EXPECT_EQ(camera.GetCurrentTargetTexture(), nullptr);
    EXPECT_EQ(camera.GetTargetColorBuffer(0), nullptr);
}

TEST_F(CameraTargetsTest, CopyFromTakesTheTargetBuffersButNotTheExplicitFlag)
{
    RenderTexture* texture = MadeTexture(64, 32);
    Camera& source = MakeCamera("Source");
    Camera& copy = MakeCamera("Copy");
    const CameraTargetBuffer color{texture->GetColorSurfaceHandle(), texture};
    ASSERT_TRUE(source.SetTargetBuffers(1, &color, {texture->GetDepthSurfaceHandle(), texture}));
    // Both cameras now refer to surfaces of one texture; the copy needs no SetTargetBuffers call
    // of its own.
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetTargetColorBuffer(0), texture->GetColorSurfaceHandle());
    EXPECT_EQ(copy.GetTargetDepthBuffer(), texture->GetDepthSurfaceHandle());
    // The accepted call above set this flag on the source, so false here means that CopyFrom left
    // it behind, not that there was none to copy.
    EXPECT_FALSE(copy.GetTargetBuffersSetExplicitly());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
