/*
 * Checks the life of the global shader pass context, the copying of one context into another, and
 * the way render pass inputs reach the global context as textures. A context combines a property
 * store, a keyword set and two state fields. The global one is shared by the whole process, so the
 * tests that create it destroy it again, and the first test relies on finding none.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(ShaderPassContext, TheGlobalInstanceLivesBetweenCreateAndDestroy)
{
    // The test program starts without the engine's graphics initialisation.
    ASSERT_EQ(GetGlobalShaderPassContext(), nullptr);
    CreateGlobalShaderPassContext();
    ShaderPassContext* global = GetGlobalShaderPassContext();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->stateWord, 0);
    EXPECT_TRUE(global->keywords.IsEmpty());
    EXPECT_EQ(global->properties.GetEntryCount(), 0);
    EXPECT_EQ(global->properties.GetLabel(), kMemShader);
    EXPECT_TRUE(global->properties.IsOwnedByHeap());
    EXPECT_EQ(global->stateFlag, 1);
    // A second creation keeps what the first made, and what was set in it.
    global->properties.SetFloat(test::PropertyId("_GlobalValue"), kShaderPropertyFlagsNone, 2.0f);
    CreateGlobalShaderPassContext();
    EXPECT_EQ(GetGlobalShaderPassContext(), global);
    EXPECT_EQ(global->properties.GetEntryCount(), 1);
    DestroyGlobalShaderPassContext();
    EXPECT_EQ(GetGlobalShaderPassContext(), nullptr);
    // Destroying when there is no instance is allowed and leaves the pointer null.
    DestroyGlobalShaderPassContext();
    EXPECT_EQ(GetGlobalShaderPassContext(), nullptr);
}

TEST(ShaderPassContext, CopyFromTakesEveryField)
{
    ShaderPassContext source(kMemShader, true);
    source.stateWord = 7;
    source.keywords.Enable(3);
    source.keywords.Enable(200);
    source.stateFlag = 1;
    source.properties.SetVector(test::PropertyId("_GlobalColor"), Vector4f(1, 2, 3, 4), kShaderPropertyFlagsNone);
    // Brings the source hash up to date before the copy, as the two content hashes are compared
    // afterwards.
    source.properties.ComputeHash();

    // The target starts with its own memory label and a property the source lacks. CopyFrom must
    // discard that property with the other old contents but keep the target's label,
    // kMemTempAlloc.
    ShaderPassContext copy(kMemTempAlloc);
    copy.properties.SetFloat(test::PropertyId("_Old"), kShaderPropertyFlagsNone, 1.0f);
    copy.CopyFrom(source);
    EXPECT_EQ(copy.stateWord, 7);
    EXPECT_EQ(copy.keywords, source.keywords);
    EXPECT_EQ(copy.stateFlag, 1);
    EXPECT_EQ(copy.properties.GetLabel(), kMemTempAlloc);
    EXPECT_TRUE(copy.properties.IsOwnedByHeap());
    EXPECT_EQ(copy.properties.GetContentHash(), source.properties.GetContentHash());
    EXPECT_FALSE(copy.properties.HasProperty(test::PropertyId("_Old")));
    EXPECT_EQ(test::VectorOf(copy.properties, "_GlobalColor"), Vector4f(1, 2, 3, 4));
}

// A device without native passes reads input attachments as the global textures
// "_MorixFBInput0" onwards, which land in the global instance while it exists.
TEST(ShaderPassContext, RenderPassInputsBecomeGlobalTextures)
{
    NullGfxDevice device;
    RenderSurfaceBase drawn;
    drawn.textureID = 41;
    RenderSurfaceBase read;
    read.textureID = 42;
    RenderPassSetup pass;
    pass.attachments.push_back(RenderPassAttachmentSetup::Color(&drawn, kLoadActionKeep, kStoreActionKeep));
    pass.attachments.push_back(RenderPassAttachmentSetup::Color(&read, kLoadActionKeep, kStoreActionKeep));
    RenderSubPass& subPass = pass.subPasses.emplace_back();
    // The subpass draws to attachment 0 and reads attachment 1. Its first input is therefore the
    // surface with texture 42, and "_MorixFBInput0" is numbered by position in the input list, not
    // by attachment index.
    subPass.colors.push_back(0);
    subPass.inputs.push_back(1);

    // Has to come before BeginRenderPass, which sets the input textures and needs the instance to
    // receive them.
    CreateGlobalShaderPassContext();
    device.BeginRenderPass(pass);
    const TextureBinding& binding = test::TextureValueOf(GetGlobalShaderPassContext()->properties, "_MorixFBInput0").binding;
    EXPECT_EQ(binding.textureId, 42);
    EXPECT_EQ(binding.dimension, kTexDim2D);
    device.EndRenderPass();
    DestroyGlobalShaderPassContext();
    // Destroying the instance must also leave no texture hooks behind.
    EXPECT_EQ(GetGlobalShaderTextureHooks(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
