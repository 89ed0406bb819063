// A pixel-exact GUIText drawn for real on the Vulkan device (lavapipe under the validation layer)
// in a camera's GUI layer on the shared Vulkan scene fixture (64 x 64): "Hg" in DejaVu Sans,
// loaded as the built-in default font is, through the built-in text shader's Vulkan program, held
// to the coverage FreeType itself renders (Tests/Support/DejaVuTextScene.h, shared with the
// OpenGL picture); the same text one pixel to the right must not match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/TextRendering/Components/GUIText.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Modules/TextRendering/Tests/Support/DejaVuTextScene.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/BuiltinShaders/TextShaders.h"
#include "Tools/TestSupport/Vulkan/VulkanSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;

class GUITextVulkanTest : public test::VulkanSceneTest
{
protected:
    void SetUp() override
    {
        VulkanSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        TextMeshGenerator::ClearCache();
    }
    void TearDown() override
    {
        DestroyMadeGameObjects();
        TextMeshGenerator::ClearCache();
        VulkanSceneTest::TearDown();
    }

    test::ScopedRenderedFrames m_Frames;
};

TEST_F(GUITextVulkanTest, AGUITextInDejaVuSansShowsTheCoverageFreeTypeRenders)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    AddComponentByName(camera.GetGameObject(), "GUILayer");
    ShaderAssetDesc asset = MakeTextShaderAsset();
    Shader* shader = LoadStoredShader(asset);
    ASSERT_NE(shader, nullptr);
    // Made as the built-in default font is stored and loaded.
    const std::string bytes = test::ReadDejaVuSans();
    ASSERT_FALSE(bytes.empty()) << test::kDejaVuSansFile;
    Texture2D* texture = test::MakeDejaVuAtlasTexture();
    ASSERT_NE(texture, nullptr);
    KeepAsset(texture);
    Material& fontMaterial = KeepAsset(Material::CreateWithShader(shader, kHideFlagNone));
    fontMaterial.SetColor(FastPropertyName("_Color"), ColorRGBA(1, 1, 1, 1));
    Font* dejaVu = &KeepAsset(test::MakeDejaVuFont(bytes, *texture, fontMaterial));

    GameObject& element = Keep(CreateGameObject("Text", "Transform", "GUIText", nullptr));
    element.QueryTransform()->SetPosition(Vector3f(0.25f, 0.75f, 0.0f));
    GUIText& text = *element.QueryComponent<GUIText>();
    text.SetFont(dejaVu->GetInstanceID());
    text.m_Text.AssignChars("Hg", 2);

    const GLTestImage image = RenderAndReadBack();
    // floor(0.25 * 64 + 0.5) = 16, floor(0.75 * 64 + 0.5) = 48.
    const std::vector<int> expected = test::DejaVuCoverage("Hg", 16, 16, 48, Width(), Height());
    ASSERT_FALSE(expected.empty());
    ASSERT_GE(test::FullInkPixels(expected), 30) << "the model predicts too little ink to tell placements apart";
    EXPECT_EQ(test::CoverageMisses(image, expected, Width(), Height(), 0), 0);
    EXPECT_GT(test::CoverageMisses(image, expected, Width(), Height(), 1), 0) << "the control one pixel off matches too";
    if (HasFailure())
    {
        EXPECT_TRUE(Matches(image, test::CoverageImage(expected, Width(), Height()), 3)) << "both pictures written as PNG";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
