/*
 * Drives RenderTexture's activation calls against a recording test device and compares what
 * reached the device: target bindings, resolves, viewport, mip level and projection flip. The
 * device writes text lines for bindings, resolves and viewports, which the tests pick out by their
 * first word, and it keeps its current state for direct checks. The log grows until it is cleared,
 * so a test clears it right before the calls whose lines it counts. A texture that was not created
 * explicitly is created by its first activation, which is why several tests never call Create.
 */
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include "Runtime/GraphicsAssets/Tests/Fixtures/RenderTextureTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RenderTextureTest;

// Joins the prefix for one colour target, the texture's current surface id and the caller's tail.
// It reads through the colour surface handle, so the texture must be created first.
std::string TargetsOf(const RenderTexture& texture, const char* rest)
{
    return "targets {colors 1: tex " + std::to_string(texture.GetColorSurfaceHandle()->textureID) + rest;
}

TEST_F(RenderTextureTest, ActivationTranslatesFlagsAndTakesStoredActionsOnce)
{
    RenderTexture* texture = MakeRenderTexture(32, 32);
    ASSERT_TRUE(texture->Create());
    RenderSurfaceHandle color = texture->GetColorSurfaceHandle();
    struct Case
    {
        RenderTextureActivationFlags flags;
        const char* expected; // after the colour id
    };
    // The order of the rows matters: only the first can see the stored actions 1 and 3, and the
    // later rows rely on them being 0 by then. A don't-care flag turns its own load action into 2
    // and leaves the other at 0.
    const Case cases[] = {
        {kActivateNone, " load 1 store 3; depth tex 0 load 0 store 0; mip 0 face -1 slice 0 flags 0}"},
        {kActivateDontCareColor, " load 2 store 0; depth tex 0 load 0 store 0; mip 0 face -1 slice 0 flags 1}"},
        {kActivateDontCareDepth, " load 0 store 0; depth tex 0 load 2 store 0; mip 0 face -1 slice 0 flags 2}"},
        {kActivateResolveStaying, " load 0 store 0; depth tex 0 load 0 store 0; mip 0 face -1 slice 0 flags 8}"},
        {kActivatePassToDevice | kActivateNoResolve | kActivateKeepViewport,
         " load 0 store 0; depth tex 0 load 0 store 0; mip 0 face -1 slice 0 flags 48}"},
    };
    // Stored actions are handed on once: the first activation takes them and resets them to 0.
    color->loadAction = 1;
    color->storeAction = 3;
    for (const Case& c : cases)
    {
        device.log.clear();
        RenderTexture::SetActive(texture, 0, -1, 0, c.flags);
        ASSERT_EQ(device.Lines("targets").size(), 1u);
        EXPECT_EQ(device.Lines("targets")[0], TargetsOf(*texture, c.expected)) << "flags " << c.flags;
    }
    // A memoryless surface keeps its actions.
    color->flags |= kSurfaceMemoryless;
    color->loadAction = 2;
    color->storeAction = 3;
    // This activation would use up the actions of an ordinary surface. The checked line comes from
    // the next one, so 2 and 3 appearing there shows that they were not reset. Face 3 and slice 2
    // go through to the device unchanged.
    RenderTexture::SetActive(texture);
    device.log.clear();
    RenderTexture::SetActive(texture, 0, 3, 2, kActivateNone);
    EXPECT_EQ(device.Lines("targets")[0], TargetsOf(*texture, " load 2 store 3; depth tex 0 load 0 store 0; mip 0 face 3 slice 2 flags 0}"));
}

TEST_F(RenderTextureTest, MipLevelIsUsedOnlyWithMipsAndClampedToTheChain)
{
    RenderTexture* withMips = MakeRenderTexture(16, 16);
    withMips->SetUseMipMap(true);
    RenderTexture* without = MakeRenderTexture(16, 16);
    struct Case
    {
        RenderTexture* texture;
        int32_t mip;
        int32_t expected;
    };
    // A 16x16 chain has levels 0 to 4 (16, 8, 4, 2, 1), so 5 is lowered to 4 and -3 raised to 0.
    // Without mips, level 3 becomes 0.
    const Case cases[] = {{withMips, 5, 4}, {withMips, 2, 2}, {withMips, -3, 0}, {without, 3, 0}};
    for (const Case& c : cases)
    {
        RenderTexture::SetActive(c.texture, c.mip);
        EXPECT_EQ(device.GetActiveMipLevel(), c.expected) << c.mip;
    }
    // The viewport is the target at that mip.
    RenderTexture::SetActive(withMips, 2);
    // 16 >> 2 gives 4 on each side.
    EXPECT_EQ(device.viewport, RectInt(0, 0, 4, 4));
}

TEST_F(RenderTextureTest, MultisampledTargetIsResolvedOnceWhenAnotherBecomesActive)
{
    RenderTexture* msaa = MakeRenderTexture(32, 32);
    msaa->SetAntiAliasing(4);
    RenderTexture* other = MakeRenderTexture(32, 32);
    ASSERT_TRUE(other->Create());
    RenderTexture::SetActive(msaa);
    ASSERT_NE(msaa->GetResolvedColorSurfaceHandle(), nullptr);
    // Built only after the activation, since that is what created both surfaces: the 4-sample one
    // and the one that receives the resolved result.
    const std::string resolve = "resolve " + test::SurfaceWatchDevice::Tex(msaa->GetColorSurfaceHandle()) + " -> " +
                                test::SurfaceWatchDevice::Tex(msaa->GetResolvedColorSurfaceHandle());

    device.log.clear();
    RenderTexture::SetActive(msaa);
    EXPECT_TRUE(device.Lines("resolve").empty()) << "a target that stays is not resolved";
    RenderTexture::SetActive(msaa, 0, -1, 0, kActivateResolveStaying);
    EXPECT_EQ(device.Lines("resolve"), std::vector<std::string>{resolve}) << "unless asked to";

    device.log.clear();
    RenderTexture::SetActive(other);
    EXPECT_EQ(device.Lines("resolve"), std::vector<std::string>{resolve});
    EXPECT_EQ(device.log.front(), resolve) << "resolved before the new targets are bound";
    // The log still holds the line from the switch to other, so a count of 1 means that leaving
    // other added none.
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(device.Lines("resolve").size(), 1u) << "the other texture is not multisampled";

    RenderTexture::SetActive(msaa);
    device.log.clear();
    // The flag belongs to the call that leaves the multisampled target, not to the one that bound
    // it.
    RenderTexture::SetActive(other, 0, -1, 0, kActivateNoResolve);
    EXPECT_TRUE(device.Lines("resolve").empty());
}

TEST_F(RenderTextureTest, ViewportIsTheTargetTheScreenOrTheCameraRectangle)
{
    RenderTexture* texture = MakeRenderTexture(48, 24);
    RenderTexture::SetActive(texture);
    EXPECT_EQ(device.viewport, RectInt(0, 0, 48, 24));
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(device.viewport, RectInt(0, 0, 640, 480)) << "no camera: the whole screen";

    // A rectangle that no target here would produce, so finding it afterwards proves that the
    // activation left the viewport alone.
    device.SetViewport(RectInt(1, 2, 3, 4));
    device.log.clear();
    RenderTexture::SetActive(texture, 0, -1, 0, kActivateKeepViewport);
    EXPECT_TRUE(device.Lines("viewport").empty());
    EXPECT_EQ(device.viewport, RectInt(1, 2, 3, 4));

    // With hooks installed, the back buffer takes its viewport from the camera instead of the
    // 640x480 screen.
    SetRenderTextureCameraHooks(&test::TestCamera::kHooks);
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(device.viewport, test::TestCamera::pixelRect);
    RenderTexture::SetActive(texture);
    EXPECT_EQ(device.viewport, RectInt(0, 0, 48, 24)) << "a texture without VR usage ignores the camera";
}

TEST_F(RenderTextureTest, ProjectionFlipsForFlippableTexturesOnTopOriginDevices)
{
    RenderTexture* flippable = MakeRenderTexture(16, 16);
    RenderTexture* fixed = MakeRenderTexture(16, 16);
    RenderTextureDesc desc = fixed->GetDesc();
    desc.flags &= ~kRTFlagVerticalFlipAllowed;
    // This is accepted only because the texture has not been created yet; a created one refuses a
    // new descriptor.
    fixed->SetRenderTextureDesc(desc);

    // Texture rows start at the top (Vulkan's conventions).
    GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = false;
    EXPECT_TRUE(flippable->NeedsVerticalFlip());
    EXPECT_FALSE(fixed->NeedsVerticalFlip());
    RenderTexture::SetActive(flippable);
    EXPECT_TRUE(device.flipped);
    RenderTexture::SetActive(nullptr);
    EXPECT_FALSE(device.flipped) << "the back buffer is never flipped";
    // The flippable texture goes first so that the flip is on and activating the fixed one has to
    // turn it off.
    RenderTexture::SetActive(flippable);
    RenderTexture::SetActive(fixed);
    EXPECT_FALSE(device.flipped) << "a texture that does not allow it keeps the back buffer's rows";

    // OpenGL's rows start at the bottom: nothing is ever flipped.
    GraphicsCapabilitiesInstance().usesOpenGLTextureCoords = true;
    // The answer follows the current capability, so the same texture now answers differently
    // without being created again.
    EXPECT_FALSE(flippable->NeedsVerticalFlip());
    RenderTexture::SetActive(flippable);
    EXPECT_FALSE(device.flipped);
}

TEST_F(RenderTextureTest, ActiveQueryAnswersTheOwnerAndNullForTheBackBuffer)
{
    RenderTexture* texture = MakeRenderTexture(16, 16);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    RenderTexture::SetActive(texture);
    EXPECT_TRUE(texture->IsCreated()) << "activation creates lazily";
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

TEST_F(RenderTextureTest, TextureThatCannotBeCreatedActivatesTheBackBuffer)
{
    RenderTexture* broken = MakeRenderTexture(0, 16);
    RenderTexture* texture = MakeRenderTexture(16, 16);
    // A working texture is active first, so the back buffer found below is the result of the
    // failed activation and not the starting state.
    RenderTexture::SetActive(texture);
    test::LogCapture log;
    RenderTexture::SetActive(broken);
    EXPECT_TRUE(log.Contains("RenderTexture.Create failed: width & height must be larger than 0"));
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), device.GetBackBufferColorSurface());
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

TEST_F(RenderTextureTest, ClearContentsOfAnInactiveTextureRestoresTheTargets)
{
    RenderTexture* active = MakeRenderTexture(32, 32);
    RenderTexture* cleared = MakeRenderTexture(16, 16);
    RenderTexture::SetActive(active);
    // Differs from the 32x32 viewport that plainly activating the texture again would give, so the
    // check below shows that the viewport is put back too.
    device.SetViewport(RectInt(3, 4, 5, 6));
    device.log.clear();
    RenderTexture::ClearContents(cleared);
    EXPECT_TRUE(cleared->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(0), active);
    EXPECT_EQ(device.viewport, RectInt(3, 4, 5, 6));
    const std::vector<std::string> targets = device.Lines("targets");
    // One binding for the cleared texture and one that brings the earlier target back.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_NE(targets[0].find("tex " + std::to_string(cleared->GetMainTextureID())), std::string::npos);
}

TEST_F(RenderTextureTest, SeveralSurfacesBecomeTargetsWithTheBackBufferForEmptyEntries)
{
    RenderTexture* first = MakeRenderTexture(32, 32);
    RenderTexture* second = MakeRenderTexture(32, 32);
    ASSERT_TRUE(first->Create() && second->Create());
    // Both arrays are indexed by target slot: colors says what is bound, textures says which
    // texture GetActive answers. The null in slot 1 selects the back buffer.
    const RenderSurfaceHandle colors[3] = {first->GetColorSurfaceHandle(), nullptr, second->GetColorSurfaceHandle()};
    RenderTexture* const textures[3] = {first, nullptr, second};
    device.log.clear();
    // The flag applies to all three colours, the back buffer included, giving each load 2 and
    // store 0. No depth surface is passed, so the back buffer's depth is bound, which the log
    // shows as texture 0.
    RenderTexture::SetActiveMultiple(3, colors, nullptr, 0, -1, 0, kActivateDontCareColor, textures);
    const std::string back = std::to_string(device.GetBackBufferColorSurface()->textureID);
    EXPECT_EQ(device.Lines("targets"),
              std::vector<std::string>{"targets {colors 3: tex " + std::to_string(first->GetMainTextureID()) + " load 2 store 0, tex " + back +
                                       " load 2 store 0, tex " + std::to_string(second->GetMainTextureID()) +
                                       " load 2 store 0; depth tex 0 load 0 store 0; mip 0 face -1 slice 0 flags 1}"});
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), device.GetBackBufferDepthSurface());
    EXPECT_EQ(RenderTexture::GetActive(0), first);
    EXPECT_EQ(RenderTexture::GetActive(2), second);
    EXPECT_EQ(device.viewport, RectInt(0, 0, 32, 32));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
