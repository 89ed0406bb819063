// A C# OnGUI drawn for real on the OpenGL device (llvmpipe, 320 x 240 back buffer) after the
// cameras' clear: a box, a label, a toggle and a window in the built-in skin's styles, loaded from
// the built-in resources as the player loads them, against the NumPy model of the skin's textures
// nine-sliced at the script's rects; then a recorded click and a drag of the window's title move
// the pixels with them (Tests/Fixtures/GUIScriptPictureChecks.h).
#include <gtest/gtest.h>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/IMGUI/Skin/GUISkinDefaults.h"
#include "Modules/IMGUI/Tests/Fixtures/GUIScriptPictureChecks.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;
using test::GUIScriptPictureScene;

class GUIScriptPictureGLTest : public test::GLSceneTest
{
protected:
    GUIScriptPictureGLTest() : GLSceneTest(GUIScriptPictureScene::kWidth, GUIScriptPictureScene::kHeight) {}
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        CreatePredefinedVertexLayouts();
        m_OwnsTextureIdMap = GetTextureIdMap() == nullptr;
        CreateTextureIdMap();
        scene.Prepare([this](ShaderAssetDesc& asset) { return &Keep(test::LoadStoredShader(asset)); }, m_Folder.Path());
        MakeCamera(Vector3f(0, 0, -10), Quaternionf(0, 0, 0, 1), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    }
    void TearDown() override
    {
        scene.Release();
        DestroyMadeGameObjects();
        if (m_OwnsTextureIdMap)
            DestroyTextureIdMap();
        GLSceneTest::TearDown();
    }
    GLTestImage DrawFrame()
    {
        RenderCameras(GetCameraManager(), 0, nullptr);
        GUIScriptPictureScene::Repaint();
        if (m_Device->IsInsideFrame())
            m_Device->EndFrame();
        GLTestImage image(Width(), Height());
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, Width(), Height(), image.Bytes().data()));
        return image;
    }

    test::TempFolder m_Folder;
    GUIScriptPictureScene scene;
    bool m_OwnsTextureIdMap = false;
};

TEST_F(GUIScriptPictureGLTest, TheSkinnedControlsMatchTheModelAndTheWindowFollowsADrag)
{
    test::CheckScriptedGUIPicture(scene, [this] { return DrawFrame(); }, "gl");
}
// Any index asks for entry 0 first: with the skin unloaded, index 1 loads it again from its row
// and answers null, as index 2 and indices outside 0 to 2 do; nothing is logged about a skin.
TEST_F(GUIScriptPictureGLTest, AnyIndexLoadsTheSkinsEntryZeroAndOnlyItAnswers)
{
    ASSERT_NE(scene.Skin(), nullptr);
    const InstanceID skinID = scene.Skin()->GetInstanceID();
    GUIScriptPictureScene::UnloadSkin();
    ASSERT_EQ(FindInInstanceIDMap(skinID, false), nullptr);
    test::LogCapture log;
    EXPECT_EQ(GetGUIBuiltinSkin(1), nullptr);
    Object* reloaded = FindInInstanceIDMap(skinID, false);
    ASSERT_NE(reloaded, nullptr) << "entry 0 was not loaded for index 1";
    EXPECT_STREQ(reloaded->GetName(), "GameSkin");
    for (int32_t index : {2, 3, -1})
        EXPECT_EQ(GetGUIBuiltinSkin(index), nullptr) << index;
    EXPECT_EQ(GetGUIBuiltinSkin(0), reloaded);
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("kin"), std::string::npos) << message;
}
// With the built-in skin loaded, a script that sets no skin reads that skin's own object, and
// nothing is logged about a skin.
TEST_F(GUIScriptPictureGLTest, GUISkinIsTheBuiltInSkinUntilAScriptSetsOne)
{
    ASSERT_NE(scene.Skin(), nullptr);
    test::LogCapture log;
    EXPECT_EQ(test::ResultText(test::CallScriptMethod(test::kIMGUITestScriptsSlot, "Morix.IMGUITests", "SkinnedGUI", "DefaultSkinIs",
                                                      {scene.Skin()->GetInstance()})),
              "True");
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("kin"), std::string::npos) << message;
}
// A style without a font takes the script default font while there is one, then the built-in
// "Arial.ttf" row's font: when the default is set to null and when a default font is destroyed.
TEST_F(GUIScriptPictureGLTest, AStyleWithoutAFontFallsBackToTheBuiltinFontRow)
{
    const GUIStyle style;
    Font* scriptDefault = GetGUIDefaultFont();
    ASSERT_NE(scriptDefault, nullptr);
    EXPECT_EQ(GetGUIStyleCurrentFont(style), scriptDefault);
    SetGUIDefaultFont(nullptr);
    Font* builtin = GetGUIStyleCurrentFont(style);
    ASSERT_NE(builtin, nullptr);
    EXPECT_STREQ(builtin->GetName(), "Arial");
    EXPECT_EQ(builtin->GetInstanceID(), GetBuiltinResourceTable()->FindInstanceID(Font::GetStaticTypeRecord(), String("Arial.ttf")));
    EXPECT_EQ(GetGUIBuiltinDefaultFont(), builtin);

    auto* chosen = static_cast<Font*>(
        ProduceObject(Font::GetStaticTypeRecord(), Font::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    chosen->Reset();
    SetGUIDefaultFont(chosen);
    EXPECT_EQ(GetGUIStyleCurrentFont(style), chosen);
    Object::Delete(chosen);
    EXPECT_EQ(GetGUIStyleCurrentFont(style), builtin) << "a destroyed default font is passed over";
    SetGUIDefaultFont(scriptDefault);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
