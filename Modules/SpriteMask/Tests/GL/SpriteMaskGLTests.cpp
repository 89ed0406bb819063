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
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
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
