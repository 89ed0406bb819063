/*
 * Turns a style, a rect and a content into laid-out text, and puts such text on screen. The
 * colourless lookup works out a tint from the current GUI state and passes it, packed, to the full
 * lookup, which settles font, scale and wrap width before it asks the text service for a
 * generator. Drawing is a separate step: it takes a generator obtained earlier, finds its origin
 * from anchor and height, and moves the mesh there with the world matrix. The lookups return null
 * when a font or the service is lacking, so callers must test the result before they draw.
 */
#include "Modules/IMGUI/Styles/GUIStyleText.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"
#include "Modules/IMGUI/Drawing/GUIMaterials.h"
#include "Modules/IMGUI/Skin/GUISkinDefaults.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/Styles/GUIStyleDrawing.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace morix
{
namespace
{
// The lowest byte goes first and the highest, alpha, last: 0x80402010 gives 0x10, 0x20, 0x40,
// 0x80.
ColorRGBA32 UnpackColor(uint32_t packed)
{
    return ColorRGBA32(static_cast<uint8_t>(packed & 0xFFu), static_cast<uint8_t>((packed >> 8) & 0xFFu),
                       static_cast<uint8_t>((packed >> 16) & 0xFFu), static_cast<uint8_t>(packed >> 24));
}

// Id 0 stands for no image. Callers test the returned pointer and not the id, so an id that
// resolves to null counts as no image too.
Texture* ResolveImage(InstanceID image) { return image != 0 ? PPtr<Texture>::FromInstanceID(image).Get() : nullptr; }
} // namespace

// Takes no hover or press flags, so the caret code can ask for a layout without knowing which
// state the element is drawn in.
TextMeshGeneratorResult* GetGUIStyleTextGenerator(const GUIStyle& style, const Rectf& rect, const GUIContent& content)
{
    const GUIState& gui = GetCurrentGUIState();
    const ColorRGBA& text = style.m_States[kGUIStyleNormal].m_TextColor;
    ColorRGBA color(gui.color.r * gui.contentColor.r * text.r, gui.color.g * gui.contentColor.g * text.g,
                    gui.color.b * gui.contentColor.b * text.b, gui.color.a * gui.contentColor.a * text.a);
    // A disabled GUI fades the alpha alone: GUI alpha 0.8 with content and text alpha 1 gives 0.4.
    if (gui.enabled == 0)
        color.a *= 0.5f;
    return GetGUIStyleTextGenerator(style, rect, content, PackGUIColor(color));
}

TextMeshGeneratorResult* GetGUIStyleTextGenerator(const GUIStyle& style, const Rectf& rect, const GUIContent& content, uint32_t packedColor)
{
    Font* font = GetGUIStyleCurrentFont(style);
    if (font == nullptr)
        return nullptr;
    const Rectf contentRect = AlignRectToDevice(GetGUIStylePaddedRect(style, rect));
    const GUIState& gui = GetCurrentGUIState();
    const float scale = gui.clipState.GetScale() * gui.pixelsPerPoint;
    const TextRenderingModuleInterface* text = GetTextRenderingInterface();
    if (text == nullptr || text->GetTextMeshGenerator == nullptr)
        return nullptr;
    // Stays 0 without word wrap, so the rect's width then plays no part in the request.
    float wrapWidth = 0.0f;
    if (style.m_WordWrap)
    {
        if (style.m_ImagePosition == kGUIImageOnly)
            return nullptr;
        wrapWidth = contentRect.width;
        Texture* image = style.m_ImagePosition == kGUIImageLeft ? ResolveImage(content.image) : nullptr;
        if (image != nullptr)
        {
            const float iw = static_cast<float>(image->GetDataWidth());
            const float ih = static_cast<float>(image->GetDataHeight());
            // The image is shrunk to fit but never enlarged, and its rounded width is taken from
            // the wrap width. A 64x32 image in a 200x20 content rect gets s = min(0.625, 3.125) =
            // 0.625, so it takes 40 and leaves 160 for the text.
            const float s = std::clamp(std::min(contentRect.height / ih, contentRect.width / iw), 0.0f, 1.0f);
            wrapWidth -= std::floor(s * iw + 0.5f);
        }
    }
    return text->GetTextMeshGenerator(content.text, *font, style.m_Alignment, 3, style.m_RichText, true, wrapWidth, 16.0f, 1.0f, scale,
                                      UnpackColor(packedColor), style.m_FontSize, style.m_FontStyle);
}

// Anchors run row by row, left to right and top to bottom. For the rect (10, 20, 100, 40) and gh
// 16, anchor 4 gives (60, 32) and anchor 8 gives (110, 44). Text taller than the rect sticks out
// evenly in the middle row: gh 60 with anchor 4 starts at y = 10.
Vector2f GetGUITextOrigin(int32_t anchor, const Rectf& t, float gh)
{
    switch (anchor)
    {
        case 0: return Vector2f(t.x, t.y);
        case 1: return Vector2f(t.x + t.width * 0.5f, t.y);
        case 2: return Vector2f(t.x + t.width, t.y);
        case 3: return Vector2f(t.x, (2.0f * t.y + t.height - gh) * 0.5f);
        case 4: return Vector2f(t.x + t.width * 0.5f, (2.0f * t.y + t.height - gh) * 0.5f);
        case 5: return Vector2f(t.x + t.width, (2.0f * t.y + t.height - gh) * 0.5f);
        case 6: return Vector2f(t.x, t.y + t.height - gh);
        case 7: return Vector2f((2.0f * t.x + t.width) * 0.5f, t.y + t.height - gh);
        case 8: return Vector2f(t.x + t.width, t.y + t.height - gh);
        default: return Vector2f(0.0f, 0.0f);
    }
}

void DrawGUIStyleText(const GUIStyle& style, const Rectf& textRect, TextMeshGeneratorResult& generator)
{
    Material* material = GetGUITextureClipTextMaterial();
    GfxDevice* device = CurrentOrMainGfxDevice();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (material == nullptr || device == nullptr || context == nullptr || generator.mesh == nullptr)
        return;
    SharedMaterialData* shared = material->GetSharedData();
    if (shared == nullptr || !shared->HasFlag(kPropertiesValid))
        material->BuildProperties();
    // The shared data is fetched again after this call, so that the pass cache is invalidated on
    // the data the material holds from here on.
    material->UnshareData();
    shared = material->GetSharedData();
    if (shared == nullptr)
        return;
    shared->InvalidatePassCache();
    static const FastPropertyName kColor("_Color");
    static const FastPropertyName kMainTex("_MainTex");
    // The tint was already given to the generator at layout time; white keeps the material from
    // tinting the text a second time.
    material->SetColor(kColor, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    if (const Font* font = GetGUIStyleCurrentFont(style))
        material->SetTexture(kMainTex, PPtr<Texture>::FromInstanceID(font->GetTexture()).Get());

    // Snapped after the anchor is applied, because centring can yield a fractional position even
    // in an aligned rect.
    const Vector2f origin = AlignPointToDevice(GetGUITextOrigin(generator.anchor, textRect, generator.boundsHeight));

    // The GUI's view (its ortho and clip placement) stays: the text moves in world space, so
    // the clip shader sees GUI-space positions as it does for textures.
    GfxDeviceMatrixBackup matrices;
    matrices.Save(*device);
    Matrix4x4f place;
    place.SetTranslate(Vector3f(origin.x, origin.y, 0.0f));
    device->SetWorldMatrix(place);
    Mesh& mesh = *generator.mesh;
    const int32_t passCount = material->GetPassCount();
    for (int32_t pass = 0; pass < passCount; ++pass)
    {
        // A result of -1 means the pass can't be drawn with, so it is skipped and the remaining
        // passes still run.
        const int32_t channels = material->SetPassOfSubShader(pass, *context, 0, true);
        if (channels == -1)
            continue;
        for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
            DrawMeshSubsetWithStreams(static_cast<uint32_t>(channels), mesh, static_cast<int32_t>(subMesh), nullptr);
    }
    // Nothing returns between Save and here, so the text's translation doesn't reach whatever is
    // drawn next.
    matrices.Restore();
}
} // namespace morix
