// Text drawn for real on the OpenGL device (llvmpipe, 64 x 64) through a camera's frame: a
// pixel-exact GUIText in the camera's GUI layer, and a TextMesh's mesh drawn by its MeshRenderer
// under an orthographic camera of one world unit per pixel, both with the static fixture font and
// a material that shows the vertex colour. The fixture's glyph quads are whole pixels (3 wide, 9 high, 1 in
// from the left of each 5-unit cell and 1 below the line's top), so the covered pixels follow
// from the anchor point by hand; the same text one pixel to the right must not match. A GUIText
// in DejaVu Sans through the built-in text shader is held to the coverage FreeType itself renders
// (Tests/Support/DejaVuTextScene.h, shared with the Vulkan picture).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/TextRendering/Components/GUIText.h"
#include "Modules/TextRendering/Components/TextMesh.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Modules/TextRendering/Tests/Support/DejaVuTextScene.h"
#include "Modules/TextRendering/Tests/Support/TextFixtureFont.h"
#include "Tools/BuiltinShaders/TextShaders.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;

// The vertex colour at the clip position from the matrices.
std::string VertexColorProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) +
           "#ifdef VERTEX\n"
           "uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\n"
           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
           "in vec4 in_POSITION0;\n"
           "in vec4 in_COLOR0;\n"
           "out vec4 vs_COLOR0;\n"
           "void main()\n{\n"
           "    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * in_POSITION0.y +\n"
           "                 hlslcc_mtx4x4morix_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4morix_ObjectToWorld[3];\n"
           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
           "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
           "    vs_COLOR0 = in_COLOR0;\n"
           "}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = vs_COLOR0;\n}\n#endif\n";
}

class TextDrawingGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        CreatePredefinedVertexLayouts();
        TextMeshGenerator::ClearCache();
    }
    void TearDown() override
    {
        DestroyMadeGameObjects();
        TextMeshGenerator::ClearCache();
        GLSceneTest::TearDown();
    }

    test::ScopedRenderedFrames frames;
    test::FixtureFont font;
};

// Whether pixel (x, y), y upward, lies in a glyph quad of "AB" whose anchor point (the block's
// top-left corner) is (px, py).
bool InGlyph(int x, int y, int px, int py)
{
    const bool rows = y >= py - 10 && y <= py - 2;
    const bool a = x >= px + 1 && x <= px + 3;
    const bool b = x >= px + 6 && x <= px + 8;
    return rows && (a || b);
}

// Pixels that differ from "AB" at the anchor point, white on black.
int Mismatches(const GLTestImage& image, int px, int py, int width, int height)
{
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int expected = InGlyph(x, y, px, py) ? 255 : 0;
            const test::GLTestColor c = image.At(x, y);
            if (std::abs(c.r - expected) > 3 || std::abs(c.g - expected) > 3 || std::abs(c.b - expected) > 3)
                ++wrong;
        }
    return wrong;
}

TEST_F(TextDrawingGLTest, APixelExactGUITextCoversTheQuadsItsAnchorPointGives)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    AddComponentByName(camera.GetGameObject(), "GUILayer");
    test::ScenePassDesc pass;
    pass.program = VertexColorProgram(Level());
    pass.culling = 0;
    pass.zTest = 8; // always
    pass.zWrite = false;
    Shader& shader = MakeShader("Test/Text", {pass});
    Material& material = MakeMaterial(shader, ColorRGBA(1, 1, 1, 1));

    GameObject& element = Keep(CreateGameObject("Text", "Transform", "GUIText", nullptr));
    element.QueryTransform()->SetPosition(Vector3f(0.25f, 0.5f, 0.0f));
    GUIText& text = *element.QueryComponent<GUIText>();
    text.SetFont(font.GetFont().GetInstanceID());
    text.SetMaterial(&material);
    text.m_Text.AssignChars("AB", 2);
    text.m_PixelOffset = Vector2f(0.4f, -0.6f);

    const GLTestImage image = RenderAndReadBack();
    // floor(0.25 * 64 + 0.4 + 0.5) = 16, floor(0.5 * 64 - 0.6 + 0.5) = 31.
    const int px = 16;
    const int py = 31;
    EXPECT_EQ(Mismatches(image, px, py, Width(), Height()), 0);
    EXPECT_GT(Mismatches(image, px + 1, py, Width(), Height()), 0) << "the control one pixel off matches too";
}
// The anisotropic filtering modes a quality level sets (1 per texture, 2 forced on as the top
// levels have it): the glyph atlas is sampled texel for texel either way, and a forced minimum
// level must not reach it (llvmpipe's anisotropic filter spreads a texel over its neighbours).
TEST_F(TextDrawingGLTest, AGUITextInDejaVuSansShowsTheCoverageFreeTypeRendersThroughTheTextShader)
{
    struct ModeRestore
    {
        int32_t mode = Texture::GetAnisotropicFilteringMode();
        ~ModeRestore() { Texture::SetAnisotropicFilteringMode(mode, true); }
    } restore;
    Camera& camera = MakeCamera(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    AddComponentByName(camera.GetGameObject(), "GUILayer");
    ShaderAssetDesc asset = MakeTextShaderAsset();
    Shader* shader = test::LoadStoredShader(asset);
    ASSERT_NE(shader, nullptr);
    Keep(shader);
    const std::string bytes = test::ReadDejaVuSans();
    ASSERT_FALSE(bytes.empty()) << test::kDejaVuSansFile;
    // floor(0.25 * 64 + 0.5) = 16, floor(0.75 * 64 + 0.5) = 48.
    const std::vector<int> expected = test::DejaVuCoverage("Hg", 16, 16, 48, Width(), Height());
    ASSERT_FALSE(expected.empty());
    ASSERT_GE(test::FullInkPixels(expected), 30) << "the model predicts too little ink to tell placements apart";

    for (const int32_t mode : {1, 2})
    {
        SCOPED_TRACE("anisotropic filtering mode " + std::to_string(mode));
        Texture::SetAnisotropicFilteringMode(mode, true);
        TextMeshGenerator::ClearCache();
        // Made as the built-in default font is stored and loaded: a dynamic font named "Arial"
        // over the DejaVu Sans file's bytes (the installed "DejaVu Sans" may be served from
        // another file of the family), its alpha texture and its material on the text shader.
        Texture2D* texture = test::MakeDejaVuAtlasTexture();
        ASSERT_NE(texture, nullptr);
        Font* dejaVu = test::MakeDejaVuFont(bytes, *texture, MakeMaterial(*shader, ColorRGBA(1, 1, 1, 1)));

        GameObject& element = Keep(CreateGameObject("Text", "Transform", "GUIText", nullptr));
        element.QueryTransform()->SetPosition(Vector3f(0.25f, 0.75f, 0.0f));
        GUIText& text = *element.QueryComponent<GUIText>();
        text.SetFont(dejaVu->GetInstanceID());
        text.m_Text.AssignChars("Hg", 2);

        const GLTestImage image = RenderAndReadBack();
        EXPECT_EQ(test::CoverageMisses(image, expected, Width(), Height(), 0), 0);
        EXPECT_GT(test::CoverageMisses(image, expected, Width(), Height(), 1), 0) << "the control one pixel off matches too";

        text.m_Text.AssignChars("", 0);
        TextMeshGenerator::ClearCache();
        Object::Delete(dejaVu);
        Object::Delete(texture);
    }
}

// Character size 10 over the pixel scale 0.1 makes one layout unit one world unit, so the block's
// top-left corner at the origin lands on pixel (32, 32) and the glyphs below it, read upright.
TEST_F(TextDrawingGLTest, ATextMeshIsDrawnByItsRendererUprightFromItsAnchorPoint)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -10), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(32.0f);
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(30.0f);
    test::ScenePassDesc pass;
    pass.program = VertexColorProgram(Level());
    pass.culling = 0;
    Shader& shader = MakeShader("Test/Text", {pass});
    Material& material = MakeMaterial(shader, ColorRGBA(1, 1, 1, 1));
    font.GetFont().m_DefaultMaterial = material.GetInstanceID();

    GameObject& object = Keep(CreateGameObject("Text", "Transform", "MeshRenderer", "TextMesh", nullptr));
    TextMesh& text = *object.QueryComponent<TextMesh>();
    text.SetFont(font.GetFont().GetInstanceID());
    text.SetCharacterSize(10.0f);
    text.SetText("AB", 2);
    // The empty first slot takes the font's material.
    text.SetupMeshRenderer();
    ASSERT_EQ(object.QueryComponent<MeshRenderer>()->GetMaterialID(0), material.GetInstanceID());

    const GLTestImage image = RenderAndReadBack();
    EXPECT_EQ(Mismatches(image, 32, 32, Width(), Height()), 0);
    EXPECT_GT(Mismatches(image, 32, 33, Width(), Height()), 0) << "the control one pixel off matches too";
    font.GetFont().m_DefaultMaterial = 0;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
