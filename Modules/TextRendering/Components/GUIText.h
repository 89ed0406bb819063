#pragma once
// GUIText (class 132): a text element of the screen-space GUI that every camera's GUI layer
// draws over its image and hit-tests. Its transform's x and y are viewport coordinates; it
// draws pixel-exact (one layout unit per pixel, snapped, plus a pixel offset) or scaled by the
// font's pixel scale and the transform's scale. It keeps no geometry: each draw and rectangle
// query takes the cached generator of its current settings. Stored as version 3.
//
// Main thread only.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Rendering/GUI/GUIElement.h"

namespace morix
{
class Font;
class Material;
class TextMeshGenerator;

class GUIText final : public GUIElement
{
public:
    static constexpr int32_t kClassID = 132;
    static constexpr int kVersion = 3;

    explicit GUIText(MemoryLabel label);
    ~GUIText() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Pixel correct on, anchor and alignment 0, line spacing 1, tab size 4, no pixel offset.
    void Reset() override;

    void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context) override;
    // In screen pixels from the screen size (the camera rectangle is not read), y upward.
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    struct FontAndMaterial
    {
        Font* font = nullptr;
        Material* material = nullptr;
    };
    // The assigned font and material, falling back on the font's material and then on the
    // default font and its material; either may be null.
    FontAndMaterial GetFontAndMaterial() const;
    Font* GetFont() const;
    Material* GetMaterial() const { return GetFontAndMaterial().material; }
    void SetMaterial(Material* material);
    void SetFont(InstanceID font) { m_Font.SetInstanceID(font); }
    InstanceID GetFontID() const { return m_Font.GetInstanceID(); }
    InstanceID GetMaterialID() const { return m_Material.GetInstanceID(); }

    // The generator of the current settings with the given font; null without one.
    TextMeshGenerator* GetGenerator(Font& font) const;

    String m_Text;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    bool m_RichText = true;
    Vector2f m_PixelOffset = Vector2f(0.0f, 0.0f);
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);

private:
    PPtr<Font> m_Font;
    PPtr<Material> m_Material;
};

void RegisterClass_GUIText();
} // namespace morix
