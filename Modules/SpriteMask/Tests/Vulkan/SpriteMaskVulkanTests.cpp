// Sprite masks drawn for real on the Vulkan device (lavapipe under the validation layer) through
// a camera's frame, into the scene fixture's depth-stencil target: the scenes of
// Tests/Fixtures/SpriteMaskScene.h (masks writing their sprite's shape into the stencil over
// their sorting range, renderers with interaction none, inside and outside) against the same
// NumPy model as the OpenGL pictures, every pixel exactly.
#include <gtest/gtest.h>

#include <string>

#include "Modules/SpriteMask/Tests/Fixtures/SpriteMaskScene.h"
#include "Tools/TestSupport/Vulkan/VulkanSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class SpriteMaskVulkanTest : public test::SpriteMaskScene<test::VulkanSceneTest>
{
protected:
    Shader* MakeStoredShader(ShaderAssetDesc& asset) override
    {
        // The scene deletes its shaders itself.
        Shader* shader = LoadStoredShader(asset);
        ForgetAsset(shader);
        return shader;
    }
    testing::AssertionResult Reference(const std::string& description, test::GLTestImage& image) override
    {
        return RunSceneReference(MORIX_SPRITEMASK_TEST_FIXTURES "/SpriteMaskImageReference.py", description, image);
    }
};

TEST_F(SpriteMaskVulkanTest, RenderersShowInsideOrOutsideTheMasksOverTheirSortingRange) { ExpectMaskScenes(); }
} // namespace MORIX_TEST_LOCAL
} // namespace morix
