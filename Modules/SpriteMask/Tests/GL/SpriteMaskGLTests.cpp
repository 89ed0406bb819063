// Sprite masks drawn for real on the OpenGL device (llvmpipe) through a camera's frame, into a
// test target with a depth-stencil attachment that the device takes as its back buffer (the
// device's window has no stencil): the scenes of Tests/Fixtures/SpriteMaskScene.h (a disc-shaped
// mask over a grid, masks with a 4 x 4 texel alpha pattern over strips, writing their shape into
// the stencil over their sorting range; renderers with interaction none, inside and outside)
// against the NumPy model of Tests/Fixtures/SpriteMaskImageReference.py, every pixel exactly.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/SpriteMask/SpriteMask.h"
#include "Modules/SpriteMask/SpriteMaskNodes.h"
#include "Modules/SpriteMask/Tests/Fixtures/SpriteMaskScene.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class SpriteMaskGLTest : public test::SpriteMaskScene<test::GLSceneTest>
{
protected:
    void SetUp() override
    {
        SpriteMaskScene::SetUp();
        if (HasFatalFailure())
            return;
        // The target is made in the device's context, current since the device started, and
        // becomes the framebuffer the device draws its back buffer into and reads it from.
        GLApi& api = m_Device->GetGLApi();
        ASSERT_EQ(uint64_t(reinterpret_cast<uintptr_t>(SDL_GL_GetCurrentContext())), api.GetCurrentContext());
        int stencilBits = -1;
        SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencilBits);
        EXPECT_EQ(stencilBits, 0) << "the window has a stencil of its own: the target's would go unproven";
        m_Target = std::make_unique<test::GLTestTarget>(gl(), Width(), Height(), test::GLTestTargetDepth::kDepthStencil);
        ASSERT_TRUE(m_Target->IsComplete());
        FramebufferManagerGLES& manager = *m_Device->GetFramebufferManager();
        manager.AdoptBackBufferSurfacesWithFramebuffer(*manager.BackBufferColor(), *manager.BackBufferDepth(),
                                                       GLObjectHandle{m_Target->GetFramebuffer(), api.GetCurrentContext()});
        // The target's making bound a texture and the framebuffer behind the device's caches:
        // the device starts its GL state afresh, over the target.
        m_Device->InvalidateState();
        manager.ResetBindingState();
    }
    void TearDown() override
    {
        if (m_Target != nullptr && m_Device != nullptr)
        {
            // The window's framebuffer is the back buffer again before the target goes.
            FramebufferManagerGLES& manager = *m_Device->GetFramebufferManager();
            manager.AdoptBackBufferSurfacesWithFramebuffer(*manager.BackBufferColor(), *manager.BackBufferDepth(), GLObjectHandle{});
            m_Target.reset();
            m_Device->InvalidateState();
            manager.ResetBindingState();
        }
        m_Target.reset();
        SpriteMaskScene::TearDown();
    }
    Shader* MakeStoredShader(ShaderAssetDesc& asset) override { return test::LoadStoredShader(asset); }
    testing::AssertionResult Reference(const std::string& description, test::GLTestImage& image) override
    {
        return RunSceneReference("SpriteMaskImageReference.py", description, image);
    }

    std::unique_ptr<test::GLTestTarget> m_Target;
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
