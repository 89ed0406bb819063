// A pixel-exact GUIText drawn for real on the Vulkan device (lavapipe under the validation layer)
// in a camera's GUI layer on the shared Vulkan scene fixture (64 x 64): "Hg" in DejaVu Sans,
// loaded as the built-in default font is, through the built-in text shader's Vulkan program, held
// to the coverage FreeType itself renders (Tests/Fixtures/glyph_coverage_model.py places the
// glyphs by the text rules), as the OpenGL picture is; the same text one pixel to the right must
// not match.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/TextRendering/Components/GUIText.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/BuiltinShaders/TextShaders.h"
#include "Tools/TestSupport/Vulkan/VulkanSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;

constexpr const char* kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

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

// FreeType's coverage of the text with the block's top-left corner at (px, py), bottom row first;
// empty when the model failed.
std::vector<int> FreeTypeCoverage(const char* text, int size, int px, int py, int width, int height)
{
    const test::ChildResult model = test::RunTextFixture(
        "glyph_coverage_model.py",
        {kDejaVuSansFile, std::to_string(size), text, std::to_string(px), std::to_string(py), std::to_string(width), std::to_string(height)});
    EXPECT_EQ(model.exitCode, 0) << model.output;
    std::vector<int> values;
    std::istringstream in(model.output);
    int value = 0;
    while (in >> value)
        values.push_back(value);
    if (values.size() != static_cast<size_t>(width) * height)
        values.clear();
    return values;
}

// Pixels whose grey differs from white text of the coverage (moved shiftX to the right) over
// black by more than 3 of 255.
int CoverageMisses(const GLTestImage& image, const std::vector<int>& coverage, int width, int height, int shiftX)
{
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int from = x - shiftX;
            const int want = from >= 0 && from < width ? coverage[static_cast<size_t>(y) * width + from] : 0;
            const test::GLTestColor c = image.At(x, y);
            if (std::abs(c.r - want) > 3 || std::abs(c.g - want) > 3 || std::abs(c.b - want) > 3)
                ++wrong;
        }
    return wrong;
}

TEST_F(GUITextVulkanTest, AGUITextInDejaVuSansShowsTheCoverageFreeTypeRenders)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    AddComponentByName(camera.GetGameObject(), "GUILayer");
    ShaderAssetDesc asset = MakeTextShaderAsset();
    Shader* shader = LoadStoredShader(asset);
    ASSERT_NE(shader, nullptr);
    // Made as the built-in default font is stored and loaded: a dynamic font named "Arial" over
    // the DejaVu Sans file's bytes, its alpha texture and its material on the text shader.
    std::ifstream file(kDejaVuSansFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << kDejaVuSansFile;
    Texture2D* texture = &KeepAsset(test::ProduceForTest<Texture2D>());
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatAlpha8, kTexture2DCreateNone, 1, 1, 0));
    Material& fontMaterial = KeepAsset(Material::CreateWithShader(shader, kHideFlagNone));
    fontMaterial.SetColor(FastPropertyName("_Color"), ColorRGBA(1, 1, 1, 1));
    fontMaterial.SetTexture(FastPropertyName("_MainTex"), texture);
    Font* dejaVu = &KeepAsset(test::ProduceForTest<Font>());
    dejaVu->Reset();
    dejaVu->SetName("Arial");
    dejaVu->m_FontSize = 16;
    dejaVu->m_Texture = texture->GetInstanceID();
    dejaVu->m_DefaultMaterial = fontMaterial.GetInstanceID();
    FontRecord& record = dejaVu->GetRecord();
    record.m_ConvertCase = kFontConvertCaseDynamic;
    record.m_FontNames.push_back(String("Arial"));
    record.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    dejaVu->AwakeFromLoad(kAwakeModeLoadedFromFile);

    GameObject& element = Keep(CreateGameObject("Text", "Transform", "GUIText", nullptr));
    element.QueryTransform()->SetPosition(Vector3f(0.25f, 0.75f, 0.0f));
    GUIText& text = *element.QueryComponent<GUIText>();
    text.SetFont(dejaVu->GetInstanceID());
    text.m_Text.AssignChars("Hg", 2);

    const GLTestImage image = RenderAndReadBack();
    // floor(0.25 * 64 + 0.5) = 16, floor(0.75 * 64 + 0.5) = 48.
    const std::vector<int> expected = FreeTypeCoverage("Hg", 16, 16, 48, Width(), Height());
    ASSERT_FALSE(expected.empty());
    int ink = 0;
    for (int value : expected)
        ink += value >= 230 ? 1 : 0;
    ASSERT_GE(ink, 30) << "the model predicts too little ink to tell placements apart";
    EXPECT_EQ(CoverageMisses(image, expected, Width(), Height(), 0), 0);
    EXPECT_GT(CoverageMisses(image, expected, Width(), Height(), 1), 0) << "the control one pixel off matches too";
    if (HasFailure())
    {
        GLTestImage model(Width(), Height());
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
            {
                const uint8_t v = uint8_t(expected[static_cast<size_t>(y) * Width() + x]);
                model.Set(x, y, test::GLTestColor{v, v, v, 255});
            }
        EXPECT_TRUE(Matches(image, model, 3)) << "both pictures written as PNG";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
