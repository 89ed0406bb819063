#pragma once
// The scene the GUI style picture tests draw on OpenGL and on Vulkan (a 64 x 64 target, one
// GUI unit a pixel): a style with a 16 x 16 background of 4-texel borders over an element rect
// of 120 x 40 grown by an overflow of 2, padded by 8 across and 4 down, holding an 8 x 8 image
// left of its text, anchored middle left. Both textures give every texel its own colour and are
// sampled by nearest texel, so that the picture is predicted exactly away from texel edges
// (Tests/Fixtures/GUIStylePictureReference.py). The element is wider than the target: a frame
// shows it moved by a shift, the left part at shift 0 and the right part at kRightShift.
//
// Threads: main thread only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"
#include "Modules/IMGUI/Drawing/GUIMaterials.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/Styles/GUIStyleDrawing.h"
#include "Modules/IMGUI/Tests/Fixtures/GUIPictureComparison.h"
#include "Modules/IMGUI/Tests/Fixtures/GUITestFont.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix::test
{
class GUIStylePictureScene
{
public:
    static constexpr int kSize = 64;
    static constexpr float kRightShift = -66.0f;
    static constexpr int kBackgroundBlue = 120;
    static constexpr int kImageBlue = 40;

    // The GUI's shaders listed by name (a mapper made when the slot is empty), the two textures
    // and the DejaVu Sans font of size 16.
    void Prepare(Shader& textureClip, Shader& textClip)
    {
        // Materials cached by an earlier program run hold no shader of this test's.
        ForgetGUIMaterials();
        if (GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper) == nullptr)
        {
            m_Mapper = static_cast<ScriptMapper*>(
                ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
            SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        }
        ScriptMapperInstance()->AddShader(&textureClip);
        ScriptMapperInstance()->AddShader(&textClip);
        m_Prepared = true;
        m_Background = Pattern(16, 16, kBackgroundBlue);
        m_Image = Pattern(8, 8, kImageBlue);
        MakeFont();
        SetGUIMatrix(Matrix4x4f::Identity(), Matrix4x4f::Identity());

        style = GUIStyle();
        style.m_States[kGUIStyleNormal].m_Background = m_Background->GetInstanceID();
        style.m_States[kGUIStyleNormal].m_TextColor = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
        style.m_Offsets[kGUIStyleBorder] = RectOffset{4, 4, 4, 4};
        style.m_Offsets[kGUIStyleOverflow] = RectOffset{2, 2, 2, 2};
        style.m_Offsets[kGUIStylePadding] = RectOffset{8, 8, 4, 4};
        style.m_ImagePosition = kGUIImageLeft;
        style.m_Alignment = 3;
        style.m_Font = m_Font != nullptr ? m_Font->GetInstanceID() : 0;
        style.m_FontSize = 16;
    }

    // Everything Prepare made, and the GUI's materials and clip texture (made again by the next
    // test on its own device and shader context).
    void Release()
    {
        if (m_Prepared)
            ForgetDrawingObjects();
        m_Prepared = false;
        for (Object* object : {static_cast<Object*>(m_Font), static_cast<Object*>(m_FontTexture), static_cast<Object*>(m_Image),
                               static_cast<Object*>(m_Background)})
            if (object != nullptr)
                Object::Delete(object);
        m_Font = nullptr;
        m_FontTexture = m_Image = m_Background = nullptr;
        if (m_Mapper != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotScriptMapper, nullptr);
            Object::Delete(m_Mapper);
            m_Mapper = nullptr;
        }
    }

    static Rectf ElementRect(float shift) { return Rectf(6.0f + shift, 12.0f, 120.0f, 40.0f); }

    GUIContent Content(const char* text) const
    {
        GUIContent content;
        content.text.AssignUTF8(text);
        content.image = m_Image->GetInstanceID();
        return content;
    }

    // One repaint of display 0 (white GUI colours) making the draws, the GUI enabled or not.
    static void Repaint(const std::function<void(GUIState& gui, InputEvent& event)>& draws, bool enabled = true)
    {
        InputEvent event;
        event.type = InputEvent::kRepaint;
        event.displayIndex = 0;
        event.mousePosition = Vector2f(-1000.0f, -1000.0f);
        GUIState& gui = GetCurrentGUIState();
        gui.color = gui.backgroundColor = gui.contentColor = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
        gui.enabled = enabled ? 1 : 0;
        gui.clipState.BeginOnGUI(event);
        draws(gui, event);
        gui.clipState.EndOnGUI(event);
        gui.enabled = 1;
    }
    // The element moved by the shift.
    void Draw(const GUIContent& content, float shift, bool enabled = true)
    {
        Repaint([&](GUIState& gui, InputEvent&) { DrawGUIStyle(gui, &style, ElementRect(shift), content, false, false, false, false); }, enabled);
    }

    // The reference's lines: the background over the whole target's clip, then the image of an
    // image-only content (placed by hand: middle left of the padded rect), or, for a text, the
    // clip area text may cover (the image of a content wider than its rect shrinks to nothing).
    // A disabled GUI halves the alphas: 0.5 packs to 128.
    static std::string Describe(float shift, bool withText, bool clipped, bool enabled = true)
    {
        const int alpha = enabled ? 255 : 128;
        const Rectf element = ElementRect(shift);
        std::ostringstream lines;
        lines << "nine " << element.x - 2 << " " << element.y - 2 << " " << element.width + 4 << " " << element.height + 4
              << " 4 4 4 4 16 16 " << kBackgroundBlue << " 0 0 64 64 " << alpha << "\n";
        const Rectf padded(element.x + 8, element.y + 4, element.width - 16, element.height - 8);
        if (!withText)
        {
            lines << "image " << padded.x << " " << padded.y + (padded.height - 8) * 0.5f << " 8 8 8 8 " << kImageBlue << " 0 0 64 64 "
                  << alpha << "\n";
        }
        else
        {
            const Rectf free = clipped ? IntersectGUIRects(padded, Rectf(0, 0, 64, 64)) : Rectf(0, 0, 64, 64);
            lines << "free " << free.x << " " << free.y << " " << free.width << " " << free.height << "\n";
        }
        return lines.str();
    }

    using Comparison = GUIPictureComparison;
    static Comparison Compare(const GLTestImage& image, const std::string& reference)
    {
        return CompareGUIPicture(image, reference, kSize, kSize);
    }

    static std::string Reference(const std::string& description)
    {
        std::string script = MORIX_IMGUI_FIXTURES;
        script += "/GUIStylePictureReference.py";
        return RunPythonFixture(script, {}, description);
    }

    using Frame = std::function<GLTestImage(const GUIContent& content, float shift, bool enabled)>;

    // Both halves of the element with an image-only content match the reference exactly, and
    // the left half again, half transparent, with the GUI disabled.
    void ExpectBackgroundAndImage(const Frame& frame)
    {
        for (const auto& [shift, enabled] : {std::pair(0.0f, true), std::pair(kRightShift, true), std::pair(0.0f, false)})
        {
            SCOPED_TRACE(std::to_string(shift) + (enabled ? " enabled" : " disabled"));
            const GLTestImage image = frame(Content(""), shift, enabled);
            const Comparison result = Compare(image, Reference(Describe(shift, false, false, enabled)));
            EXPECT_EQ(result.wrong, 0) << result.first;
            EXPECT_GT(result.exact, kSize * kSize * 3 / 4);
        }
    }

    // The right half with a long text: clipped, nothing of it past the padded rect (and some of
    // it inside); not clipped, it runs past.
    void ExpectTextClippedToThePaddedRect(const Frame& frame)
    {
        constexpr const char* kLongText = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";
        const std::string reference = Reference(Describe(kRightShift, true, true));
        style.m_TextClipping = 1;
        const Comparison inside = Compare(frame(Content(kLongText), kRightShift, true), reference);
        EXPECT_EQ(inside.wrong, 0) << inside.first;
        EXPECT_GT(inside.inked, 40) << "the text is drawn inside the padded rect";
        style.m_TextClipping = 0;
        const Comparison outside = Compare(frame(Content(kLongText), kRightShift, true), reference);
        EXPECT_GT(outside.wrong, 20) << "without clipping the text runs past the padded rect";
    }

    GUIStyle style;

private:
    // Texel (x, y) of row y from the first (bottom) row: (16 x + 8, 16 y + 8, blue).
    static Texture2D* Pattern(int width, int height, int blue)
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        std::vector<ColorRGBA32> texels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                texels.emplace_back(uint8_t(16 * x + 8), uint8_t(16 * y + 8), uint8_t(blue), uint8_t(255));
        texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
        texture->SetFilterMode(kTexFilterNearest);
        texture->SetWrapMode(kTexWrapClamp);
        texture->Apply(false, false);
        return texture;
    }

    // A dynamic font over DejaVu Sans's bytes with an alpha texture its glyphs go into.
    void MakeFont() { MakeDejaVuGUIFont(m_Font, m_FontTexture); }

    static void ForgetDrawingObjects()
    {
        Object::Delete(GetGUITextureClipMaterial());
        Object::Delete(GetGUITextureClipTextMaterial());
        Object::Delete(EnsureGUIClipTexture());
        ForgetGUIMaterials();
    }

    bool m_Prepared = false;
    ScriptMapper* m_Mapper = nullptr;
    Texture2D* m_Background = nullptr;
    Texture2D* m_Image = nullptr;
    Texture2D* m_FontTexture = nullptr;
    Font* m_Font = nullptr;
};
} // namespace morix::test
