#pragma once
// The GUI clip pictures both devices' tests draw: the GUI's four hidden shaders (as the game
// builder stores them) reached through the shader name map, a full-screen GUI quad drawn in a
// repaint pass through one of the GUI materials with a clip rect, and the expected picture: the
// quad's colour where the NumPy model (Tests/Fixtures/GUIClipMask.py) keeps a pixel, the
// background elsewhere. Rows from the bottom, as both fixtures read back.
//
// Threads: main thread only.

#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Bindings/StylePainterBindings.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"
#include "Modules/IMGUI/Drawing/GUIMaterials.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/Tests/Fixtures/GUITestFixtures.h"
#include "Tools/BuiltinShaders/GUIShaders.h"
#include "Tools/BuiltinShaders/OverlayShaders.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix::test
{
class GUIClipPictureScene
{
public:
    // Loads the four shaders with the fixture's loader (which keeps them) into a name map of
    // the scene's own; the built-in textures are made unless there.
    void Install(const std::function<Shader*(ShaderAssetDesc&)>& load)
    {
        m_Previous = ScriptMapperInstance();
        m_Mapper = static_cast<ScriptMapper*>(
            ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        for (int kind = 0; kind < kGUIShaderCount; ++kind)
        {
            ShaderAssetDesc asset = MakeGUIShaderAsset(GUIShaderKind(kind));
            Shader* shader = load(asset);
            ASSERT_NE(shader, nullptr) << asset.name;
            m_Mapper->AddShaderWithName(String(asset.name.c_str()), shader->GetInstanceID());
        }
        ShaderAssetDesc rounded = MakeOverlayShaderAsset(kOverlayShaderGUIRoundedRect);
        Shader* shader = load(rounded);
        ASSERT_NE(shader, nullptr);
        m_Mapper->AddShaderWithName(String(rounded.name.c_str()), shader->GetInstanceID());
        ForgetGUIMaterials();
        m_MadeBuiltins = !AreBuiltinTexturesInitialized();
        InitializeBuiltinTextures();
    }
    void Remove()
    {
        ForgetGUIMaterials();
        CleanupGUITextureDrawing();
        if (m_MadeBuiltins)
            CleanupBuiltinTextures();
        m_MadeBuiltins = false;
        if (m_Mapper == nullptr)
            return;
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Previous);
        Object::Delete(m_Mapper);
        m_Mapper = nullptr;
    }

private:
    ScriptMapper* m_Mapper = nullptr;
    ScriptMapper* m_Previous = nullptr;
    bool m_MadeBuiltins = false;
};

// A repaint pass of display 0 over the whole screen: the quad of the colour over the screen's
// rect through the material (null: the style painter's rect, which picks its own), clipped to
// clip (a rect of GUI points). With infinite set, the
// device's clip matrix then takes a horizontal scale of +inf itself, as a driver that passes
// infinities would see an empty rect's.
inline void DrawClippedGUIQuad(int width, int height, const Rectf& clip, Material* material, const ColorRGBA& color, bool infinite = false)
{
    InputEvent event;
    event.type = InputEvent::kRepaint;
    event.displayIndex = 0;
    GUIClipState& state = GetGUIState(0).clipState;
    state.BeginOnGUI(event);
    SetGUIClipTextureRect(clip);
    if (infinite)
    {
        Matrix4x4f& matrix = CurrentGfxDevice()->GetBuiltinParamValues().GetWritableMatrix(kShaderMatGUIClipTexture);
        matrix.Get(0, 0) = std::numeric_limits<float>::infinity();
        matrix.Get(0, 3) = 0.0625f - clip.x * matrix.Get(0, 0);
    }
    const Rectf screen(0.0f, 0.0f, float(width), float(height));
    if (material != nullptr)
        DrawGUITexture(screen, BuiltinWhiteTexture(), Rectf(0, 0, 1, 1), 0, 0, 0, 0, 1.0f, PackGUIColor(color), material, -1);
    else
        StylePainterDrawRect(screen, color, Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0));
    state.EndOnGUI(event);
}

inline std::string GUIClipNumber(float value)
{
    std::ostringstream text;
    text.precision(9);
    text << value;
    return text.str();
}

// The picture the model predicts; an empty image when the model failed.
inline GLTestImage ExpectedClippedGUIQuad(int width, int height, const Rectf& clip, GLTestColor inside, GLTestColor background)
{
    std::istringstream mask(RunPythonReference(ReadGUIFixture("GUIClipMask.py"),
                                               std::to_string(width) + " " + std::to_string(height) + " " + GUIClipNumber(clip.x) + " " +
                                                   GUIClipNumber(clip.y) + " " + GUIClipNumber(clip.width) + " " +
                                                   GUIClipNumber(clip.height)));
    GLTestImage expected(width, height);
    for (int y = 0; y < height; ++y)
    {
        std::string row;
        mask >> row;
        if (row.size() != size_t(width))
            return GLTestImage(0, 0);
        for (int x = 0; x < width; ++x)
            expected.Set(x, y, row[size_t(x)] == '1' ? inside : background);
    }
    return expected;
}
// The pictures both devices check: the clip material, the rounded-rect material and the style
// painter's rect, each over a rect inside the screen, one past its left and bottom edges, an
// empty rect and (last) an empty rect with an infinite scale. frame clears the target through
// the scene's camera and leaves it bound; read finishes the frame and reads it back; match
// compares (tolerance 1).
inline void CheckClippedGUIQuads(int width, int height, const std::function<void()>& frame, const std::function<GLTestImage()>& read,
                                 const std::function<testing::AssertionResult(const GLTestImage&, const GLTestImage&)>& match)
{
    const GLTestColor inside{255, 128, 64, 255}, background{0, 0, 0, 255};
    ASSERT_NE(GetGUITextureClipMaterial(), nullptr);
    ASSERT_NE(GetGUIRoundedRectMaterial(), nullptr);
    for (Material* material : {GetGUITextureClipMaterial(), GetGUIRoundedRectMaterial(), static_cast<Material*>(nullptr)})
    {
        SCOPED_TRACE(material != nullptr ? material->GetShaderOrError()->GetName() : "the style painter's rect");
        const Rectf cases[] = {Rectf(10.25f, 20.75f, 30.5f, 17.25f), Rectf(-4.5f, 40.25f, 30.0f, 50.0f), Rectf(12.0f, 8.0f, 0.0f, 20.0f),
                               Rectf(12.0f, 8.0f, 0.0f, 20.0f)};
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            const Rectf& clip = cases[i];
            const bool infinite = i + 1 == std::size(cases);
            SCOPED_TRACE(GUIClipNumber(clip.x) + " " + GUIClipNumber(clip.y) + " " + GUIClipNumber(clip.width) + " " + GUIClipNumber(clip.height) +
                         (infinite ? " infinite" : ""));
            frame();
            DrawClippedGUIQuad(width, height, clip, material, ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f), infinite);
            const GLTestImage expected = ExpectedClippedGUIQuad(width, height, clip, inside, background);
            ASSERT_EQ(expected.GetWidth(), width);
            EXPECT_TRUE(match(read(), expected));
        }
    }
}
} // namespace morix::test
