// Grab passes through the camera's hooks: the current camera of the camera manager, a pooled
// texture of the camera's rounded pixel size in the colour format its HDR setting selects (the
// render texture's own size and format when one is active), and the render loop's rectangle.
#include "Runtime/Rendering/Camera/CameraGrabPasses.h"

#include <gtest/gtest.h>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GraphicsAssets/Shaders/GrabPasses.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureDesc.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTargetTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each test runs with the camera's hooks installed as the global grab-pass hooks. Texture release,
// hooks, active render texture and current camera are all put back in TearDown, so no test sees
// the globals of the one before.
class CameraGrabPassesTest : public test::CameraTargetTestWorld
{
protected:
    void SetUp() override
    {
        CameraTargetTestWorld::SetUp();
        // The hooks in place are read before the camera's replace them, so that TearDown can
        // restore exactly what was there, null included.
        m_Previous = GetGrabPassHooks();
        SetGrabPassHooks(&GetCameraGrabPassHooks());
    }
    void TearDown() override
    {
        // The textures go while the camera's hooks are still installed. The active target and the
        // current camera may belong to the test that just ran, so both globals are cleared before
        // the base teardown.
        ReleaseGrabPassTextures();
        SetGrabPassHooks(m_Previous);
        RenderTexture::SetActive(nullptr);
        Manager().SetCurrentCamera(nullptr);
        CameraTargetTestWorld::TearDown();
    }

    // GoogleTest builds a new fixture for each test, so the property store starts out empty; a
    // test that grabs in a loop has to clear it itself.
    ShaderPassContext m_Context{kMemShader};
    const GrabPassHooks* m_Previous = nullptr;
};

TEST_F(CameraGrabPassesTest, AGrabOfTheBackBufferTakesThePixelSizeAndTheCamerasColourFormat)
{
    Camera& camera = MakeCamera("Grabbing");
    // Half the screen in each direction makes the camera's pixel size differ from the screen's, so
    // a grab that took the whole screen's size would fail.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    Manager().SetCurrentCamera(&camera);
    struct Case
    {
        bool allowHDR;
        bool tierHDR;
        bool wideColour;
        bool dynamic;
        // Passed through ResolveRenderTextureFormat before the comparison, so kRTFormatDefault
        // matches whatever format the device resolves it to.
        int32_t format;
        // Only the bits in 0x482 are compared: 0x86 gives 0x82 and 0x486 gives 0x482. Dynamic
        // resolution therefore has to add 0x400, and bit 0x4 is ignored.
        uint32_t flags;
    };
    // The formats cameras render to: 2 half-float HDR, 8 wide colour, 7 the device's default.
    for (const Case& c : {Case{false, false, false, false, kRTFormatDefault, 0x86}, Case{false, false, true, false, 8, 0x86},
                          Case{true, true, true, false, kRTFormatARGBHalf, 0x86}, Case{true, false, false, false, kRTFormatDefault, 0x86},
                          Case{false, false, false, true, kRTFormatDefault, 0x486}})
    {
        SCOPED_TRACE(testing::Message() << "HDR " << c.allowHDR << " tier " << c.tierHDR << " wide " << c.wideColour << " dynamic " << c.dynamic);
        // Written in every case, false included, so that the wide-colour case does not carry over
        // into the next. The third case has both HDR and wide colour and expects HDR to win; the
        // fourth shows that the camera's HDR setting does nothing without the tier's.
        GraphicsCapabilitiesInstance().supportsRenderTextureFormat[8] = c.wideColour;
        camera.SetAllowHDR(c.allowHDR);
        camera.SetAllowDynamicResolution(c.dynamic);
        SetTierHDR(c.tierHDR);
        GraphicsCapabilitiesInstance().hasDynamicResolution = c.dynamic;
        // Each case asks for the same name, so the texture of the previous case must go first, or
        // the grab could be answered with the old size and format.
        ReleaseGrabPassTextures();
        m_Context.properties.Clear(true);
        // Starts as true so that the false expected below proves the call wrote it.
        bool found = true;
        RenderTexture* grab = GetGrabPassTexture(&camera, FastPropertyName("_Behind").GetId(), false, true, found);
        ASSERT_NE(grab, nullptr);
        EXPECT_FALSE(found);
        const RectInt pixels = camera.GetRoundedPixelRect();
        EXPECT_EQ(grab->GetWidth(), pixels.width);
        EXPECT_EQ(grab->GetHeight(), pixels.height);
        // The default format stands for the device's; the sRGB bit stays only in linear projects.
        EXPECT_EQ(grab->GetColorFormat(), ResolveRenderTextureFormat(c.format));
        EXPECT_EQ(grab->GetDesc().flags & 0x482u, c.flags & 0x482u);
        EXPECT_STREQ(grab->GetName(), "GrabPass Temp");
        // The unnamed grab publishes its texture as "_GrabTexture".
        GrabPassOnCurrentCamera(-1, m_Context);
        // An entry's index may be 0, so presence is tested as not negative. The clear at the start
        // of the case rules out an entry left by the previous one.
        EXPECT_GE(m_Context.properties.FindEntry(FastPropertyName("_GrabTexture").GetId(), kShaderPropertyTexture), 0);
    }
}

TEST_F(CameraGrabPassesTest, AnActiveRenderTextureGivesItsOwnSizeAndFormat)
{
    Camera& camera = MakeCamera("Grabbing");
    Manager().SetCurrentCamera(&camera);
    RenderTexture* target = MakeRenderTexture(48, 24);
    // The format is set before Create, while the texture is not yet made, and differs from what a
    // camera without HDR would choose.
    target->SetColorFormat(kRTFormatARGBHalf);
    ASSERT_TRUE(target->Create());
    RenderTexture::SetActive(target);
    bool found = false;
    RenderTexture* grab = GetGrabPassTexture(&camera, FastPropertyName("_Behind").GetId(), false, true, found);
    ASSERT_NE(grab, nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(grab->GetWidth(), 48);
    EXPECT_EQ(grab->GetHeight(), 24);
    EXPECT_EQ(grab->GetColorFormat(), kRTFormatARGBHalf);
    // The render loop grabs the camera's target rectangle.
    RectInt rect;
    GetCameraGrabPassHooks().GetRenderLoopGrabRect(&camera, rect);
    // The expected rectangle comes from the camera, not from the 48 by 24 texture that is active.
    const RectInt expected = RectRoundToInt(camera.GetTargetRect());
    EXPECT_EQ(rect.width, expected.width);
    EXPECT_EQ(rect.height, expected.height);
}

TEST_F(CameraGrabPassesTest, WithoutACurrentCameraNothingIsGrabbed)
{
    Manager().SetCurrentCamera(nullptr);
    // The pool is compared with its own earlier count, not with zero, so textures already in use
    // elsewhere do not matter.
    const int32_t before = TempRenderTexturePool::Instance()->GetUsedCount();
    GrabPassOnCurrentCamera(-1, m_Context);
    // The named grab takes a different argument from the unnamed -1 above; both have to stop at
    // the missing camera without taking a texture or publishing a property.
    GrabPassOnCurrentCamera(FastPropertyName("_Behind").GetId(), m_Context);
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), before);
    EXPECT_EQ(m_Context.properties.GetEntryCount(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
