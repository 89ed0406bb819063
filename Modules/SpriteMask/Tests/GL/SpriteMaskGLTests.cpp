// Sprite masks drawn for real on the OpenGL device (llvmpipe) through a camera's frame, into a
// window that has a stencil buffer: the scenes of Tests/Fixtures/SpriteMaskScene.h (masks with a
// 4 x 4 texel alpha pattern writing their shape into the stencil over their sorting range, sprite
// renderers with interaction none, inside and outside) against the NumPy model of
// Tests/Fixtures/SpriteMaskImageReference.py, every pixel exactly.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "Modules/SpriteMask/SpriteMask.h"
#include "Modules/SpriteMask/SpriteMaskNodes.h"
#include "Modules/SpriteMask/Tests/Fixtures/SpriteMaskScene.h"
#include "Runtime/Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class SpriteMaskGLTest : public test::SpriteMaskScene<test::GLSceneTest>
{
protected:
    void SetUp() override
    {
        // The device's window gets a stencil buffer; the attribute is put back afterwards. The
        // program's context comes first: starting SDL's video resets the attributes.
        ASSERT_NE(test::GLTestContext::Get(), nullptr) << test::GLTestContext::GetFailure();
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SpriteMaskScene::SetUp();
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        if (HasFatalFailure())
            return;
        int stencilBits = 0;
        SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencilBits);
        ASSERT_GE(stencilBits, 8) << "the device's window has no stencil buffer";
    }
    Shader* MakeStoredShader(ShaderAssetDesc& asset) override { return test::LoadStoredShader(asset); }
    testing::AssertionResult Reference(const std::string& description, test::GLTestImage& image) override
    {
        return RunSceneReference("SpriteMaskImageReference.py", description, image);
    }
};

TEST_F(SpriteMaskGLTest, RenderersShowInsideOrOutsideTheMasksOverTheirSortingRange) { ExpectMaskScenes(); }
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A command buffer's draw of one mask whose sprite was never drawn: the single node uploads the
// sprite's mesh first, so that its draw has device buffers to draw from.
TEST_F(SpriteMaskGLTest, ASingleMaskNodeUploadsItsSpritesMesh)
{
    SpriteMask& mask = Place(test::PlacedMask{Vector2f(-1.0f, -1.0f), Vector2f(2.0f, 2.0f)});
    RenderNodeQueue queue(kMemRenderer);
    queue.AddRenderer(mask);
    ASSERT_EQ(queue.GetNodeCount(), 1);
    const auto* record = static_cast<const SpriteMaskNodeData*>(queue.GetNode(0).customData);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->buffers, nullptr);
    EXPECT_NE(record->buffers->GetVertexLayout(), nullptr);
    EXPECT_NE(record->buffers->GetIndexBuffer(), nullptr);
    queue.Clear();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The class's material and lifetime: the material is made of the shader the shaders know as
// "Sprites/Mask", hidden with flags 61, and a mask's second reset puts it into slot 0. The class
// clean-up withdraws the device entries and the node builders and forgets the material; a second
// class start puts them back without adding another graphics-start entry.
TEST_F(SpriteMaskGLTest, TheMaskMaterialIsOfTheMaskShaderAndTheClassCleanupForgetsIt)
{
    Object* previousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
    auto* mapper = static_cast<ScriptMapper*>(
        ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    SetGameManagerByIndex(kManagerSlotScriptMapper, mapper);
    Shader* shader = m_MaskMaterial->GetShader();
    ASSERT_NE(shader, nullptr);
    mapper->AddShader(shader);
    ASSERT_EQ(mapper->LookUpShaderByName(String("Sprites/Mask")), shader);

    EngineCallbacks& callbacks = GetEngineCallbacks();
    const uint32_t graphicsStart = callbacks.engineInitializedGraphics.GetCount();
    const uint32_t created = callbacks.graphicsDeviceCreated.GetCount();
    const uint32_t cleanups = GetGfxDeviceCleanupCallbacks().GetCount();
    SpriteMask::LoadMaskMaterial();
    Material* material = PPtr<Material>::FromInstanceID(SpriteMask::GetMaskMaterial()).Get();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(int(material->GetHideFlags()), 61);
    EXPECT_EQ(material->GetShader(), shader);
    SpriteMask& mask = Place(test::PlacedMask{Vector2f(-1.0f, -1.0f), Vector2f(2.0f, 2.0f)});
    mask.ResetDefaults();
    EXPECT_EQ(mask.GetMaterialID(0), material->GetInstanceID());

    SpriteMask::CleanupClass();
    EXPECT_EQ(SpriteMask::GetMaskMaterial(), 0);
    EXPECT_FALSE(callbacks.graphicsDeviceCreated.Contains(&SpriteMask::CreateStencilStates));
    EXPECT_FALSE(GetGfxDeviceCleanupCallbacks().Contains(&SpriteMask::ForgetStencilStates));
    EXPECT_EQ(callbacks.graphicsDeviceCreated.GetCount(), created - 1);
    EXPECT_EQ(GetGfxDeviceCleanupCallbacks().GetCount(), cleanups - 1);
    EXPECT_EQ(GetRenderNodeCallbacks(kRendererSpriteMask).mainThreadBuilder, nullptr);
    SpriteMask::InitializeClass();
    EXPECT_EQ(callbacks.engineInitializedGraphics.GetCount(), graphicsStart) << "the graphics-start entry is there already";
    EXPECT_EQ(callbacks.graphicsDeviceCreated.GetCount(), created);
    EXPECT_EQ(GetGfxDeviceCleanupCallbacks().GetCount(), cleanups);
    EXPECT_NE(GetRenderNodeCallbacks(kRendererSpriteMask).mainThreadBuilder, nullptr);
    EXPECT_NE(GetRenderNodeCallbacks(kRendererSpriteMask).jobBuilder, nullptr);

    DestroyMadeGameObjects();
    DestroyObjectImmediate(material);
    SetGameManagerByIndex(kManagerSlotScriptMapper, previousMapper);
    Object::Delete(mapper);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
