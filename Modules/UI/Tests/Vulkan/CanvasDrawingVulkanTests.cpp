// An overlay canvas drawn for real on the Vulkan device (lavapipe under the validation layer,
// 64 x 64) through the frame's canvas steps with the built-in "UI/Default" shader's Vulkan
// program: two overlapping quads, the upper one half transparent, and a third cut by its clip
// rectangle, held to the same NumPy rasterisation as the OpenGL picture
// (Tests/Fixtures/canvas_draw_model.py): every pixel further than one pixel from a quad's edge
// within 2 of 255 per channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/DevicePictureSupport.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Modules/UI/Rendering/CanvasRendering.h"
#include "Modules/UI/Tests/Fixtures/CanvasPictureCompare.h"
#include "Tools/BuiltinShaders/UIShaders.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;

// Matches the picture's size, so that the overlay canvas is laid out for the target it is drawn
// to.
struct PictureScreen : ScreenManager
{
    int GetWidth() const override { return test::kPictureSize; }
    int GetHeight() const override { return test::kPictureSize; }
};

// Sets up the shared state that canvas drawing needs on top of the device fixture. The two flags
// record which globals were absent beforehand, so teardown removes only what this fixture made.
class CanvasDrawingVulkanTest : public test::VulkanPictureTest
{
protected:
    void SetUp() override
    {
        VulkanPictureTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so the base's failure has to be
        // asked for here. TearDown still runs after this return, hence its null checks.
        if (HasFatalFailure())
            return;
        m_SavedScreen = ScreenManagerInstance();
        SetScreenManagerInstance(&m_Screen);
        m_OwnsContext = GetGlobalShaderPassContext() == nullptr;
        if (m_OwnsContext)
            CreateGlobalShaderPassContext();
        CreatePredefinedVertexLayouts();
        // Asked before the initialisation, since afterwards the answer would no longer tell who
        // made the textures.
        m_MadeBuiltins = !AreBuiltinTexturesInitialized();
        InitializeBuiltinTextures();
        // The shader as a stored asset is read and woken: its Vulkan program is the device's,
        // packed as the game builder packs it.
        EnableSPIRVFamily(MORIX_SPIRV_CACHE_FOLDER);
        ShaderAssetDesc asset = MakeUIDefaultShaderAsset();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        TypeTree tree;
        ShaderAssetWriter::WriteShaderObject(asset, bytes, tree);
        m_Shader = static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        test::ReadObjectBytes(bytes, *m_Shader);
        m_Shader->SetName(asset.name.c_str());
        // Waking follows the reading of the bytes, and the material is made only from the woken
        // shader.
        m_Shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
        m_Material = Material::CreateWithShader(m_Shader, kHideFlagNone);
    }
    void TearDown() override
    {
        // Ends the device's rendering before the objects it may still be using are destroyed.
        if (m_Gfx != nullptr)
            m_Gfx->FinishRendering();
        // Users go before what they use: the canvas, then the meshes, the material and at last its
        // shader.
        if (m_Canvas != nullptr)
            DestroyObjectImmediate(m_Canvas);
        for (Object* object : m_Assets)
            DestroyObjectImmediate(object);
        if (m_Material != nullptr)
            DestroyObjectImmediate(m_Material);
        if (m_Shader != nullptr)
            DestroyObjectImmediate(m_Shader);
        if (m_MadeBuiltins)
            CleanupBuiltinTextures();
        if (m_OwnsContext)
            DestroyGlobalShaderPassContext();
        SetScreenManagerInstance(m_SavedScreen);
        VulkanPictureTest::TearDown();
    }

    PictureScreen m_Screen;
    ScreenManager* m_SavedScreen = nullptr;
    bool m_OwnsContext = false;
    bool m_MadeBuiltins = false;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    GameObject* m_Canvas = nullptr;
    std::vector<Object*> m_Assets;
};

// Corners in canvas units, all within 32 of zero, which is half the picture's size. The clip
// rectangle holds a position and a size, and is read only when clipped is set.
struct Quad
{
    float x0, y0, x1, y1;
    ColorRGBA color;
    bool clipped;
    Rectf clip;
};

// List order is drawing order. The red and blue quads overlap for x -4 to 8 and y -8 to 12, where
// red shows through the half transparent blue. The green quad's clip covers x -16 to -2 and y 10
// to 40, so it loses both sides but keeps its full height of 14 to 30.
TEST_F(CanvasDrawingVulkanTest, AnOverlayCanvasDrawsItsQuadsBlendedAndClippedAsTheModelDoes)
{
    const std::vector<Quad> quads = {
        {-24.0f, -20.0f, 8.0f, 12.0f, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), false, Rectf(0.0f, 0.0f, 0.0f, 0.0f)},
        {-4.0f, -8.0f, 22.0f, 26.0f, ColorRGBA(0.0f, 0.0f, 1.0f, 0.5f), false, Rectf(0.0f, 0.0f, 0.0f, 0.0f)},
        {-28.0f, 14.0f, 6.0f, 30.0f, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), true, Rectf(-16.0f, 10.0f, 14.0f, 30.0f)},
    };
    m_Canvas = CreateGameObject("overlay", "RectTransform", "Canvas", static_cast<const char*>(nullptr));
    Canvas& canvas = *m_Canvas->QueryComponent<Canvas>();
    canvas.SetRenderMode(kRenderModeOverlay);
    std::ostringstream description;
    // The model's input is written from the same quad list as the meshes, so the two pictures
    // cannot drift apart when a quad is changed.
    description << "size 64 64\nbackground 0 0 0\noverlay\n";
    for (const Quad& quad : quads)
    {
        Mesh* mesh = static_cast<Mesh*>(ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        // Stored at once, so that teardown frees the mesh even if a later step ends the test.
        m_Assets.push_back(mesh);
        test::AddCanvasQuad(canvas, *mesh, *m_Material, quad.x0, quad.y0, quad.x1, quad.y1, quad.color, quad.clipped ? &quad.clip : nullptr);
        ASSERT_FALSE(HasFatalFailure());
        description << "quad " << quad.x0 << " " << quad.y0 << " " << quad.x1 << " " << quad.y1 << " " << quad.color.r << " " << quad.color.g
                    << " " << quad.color.b << " " << quad.color.a;
        // The model takes the clip as two corners, not as a size: the green quad adds -16 10 -2
        // 40.
        if (quad.clipped)
            description << " " << quad.clip.x << " " << quad.clip.y << " " << quad.clip.x + quad.clip.width << " "
                        << quad.clip.y + quad.clip.height;
        description << "\n";
    }

    GfxDepthState depth;
    // This state rejects nothing by depth, so quads lying in one plane do not hide each other.
    depth.depthFunction = kGfxCompareAlways;
    BeginPicture(depth, ColorRGBA(0, 0, 0, 1));
    // Root rectangles are fitted to the screen first, then the canvases prepare their content, and
    // only then are they drawn. The read-back must come last.
    UpdateRootCanvasRects();
    WillRenderCanvases();
    RenderOverlayCanvases(0);
    const GLTestImage image = ReadBack();

    const std::string hex = test::RunPythonFixture(MORIX_UI_TEST_MODELS "/Fixtures/canvas_draw_model.py", {}, description.str());
    std::string digits;
    // The fixture's output may be broken into lines, so newlines are dropped before the digits are
    // decoded.
    for (char c : hex)
        if (c != '\n')
            digits += c;
    GLTestImage reference(test::kPictureSize, test::kPictureSize);
    reference.Bytes() = test::BytesFromHex(digits);
    // Four bytes a pixel make 16384 in all. Output that is empty or cut short stops the test here,
    // before the comparison indexes into it.
    ASSERT_EQ(reference.Bytes().size(), size_t(test::kPictureSize) * test::kPictureSize * 4);
    int compared = 0;
    const int wrong = test::CanvasPictureMismatches(image, reference, compared);
    EXPECT_EQ(wrong, 0);
    // Pixels near an edge are not judged, so zero mismatches mean little alone. More than 2048 of
    // the 4096 pixels must really have been compared.
    EXPECT_GT(compared, test::kPictureSize * test::kPictureSize / 2);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
