#pragma once
// GUITexture (class 131): a GUIElement that draws a texture as a nine-sliced quad: the four
// borders (pixels of the texture's edges) keep their size while the middle stretches. Its own
// property store (a copy of the GUI texture shader's defaults with "_MainTex" set) is rebuilt
// whenever the texture, its size, the mip shift or the colour changes; without a texture it
// draws nothing and keeps its previous store. Borders larger than the rectangle are not
// clamped: the quad folds over.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/Rendering/GUI/GUIElement.h"

namespace morix
{
class ShaderPropertyStore;
class Texture;

class GUITexture : public GUIElement
{
public:
    explicit GUITexture(MemoryLabel label);
    ~GUITexture() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    const ColorRGBA& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA& color);
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    void SetBorders(int32_t left, int32_t right, int32_t top, int32_t bottom);
    int32_t GetLeftBorder() const { return m_LeftBorder; }
    int32_t GetRightBorder() const { return m_RightBorder; }
    int32_t GetTopBorder() const { return m_TopBorder; }
    int32_t GetBottomBorder() const { return m_BottomBorder; }
    // Null until first built.
    const ShaderPropertyStore* GetPropertyStore() const { return m_Properties; }

private:
    void BuildPropertyStore();
    void DrawNineSlicedQuad(const Rectf& rect, int32_t textureWidth, int32_t textureHeight, ShaderPassContext& context);

    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;
    InstanceID m_Texture = 0;
    ColorRGBA m_Color = ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f);
    Rectf m_PixelInset;
    ShaderPropertyStore* m_Properties = nullptr;
    int32_t m_CachedWidth = 0;
    int32_t m_CachedHeight = 0;
    int32_t m_CachedMipShift = 0;
};

// The bytes R, G, B, A (R lowest) of a colour clamped to 0..1, each trunc(c x 255 + 0.5).
uint32_t PackGUIColor(const ColorRGBA& color);

void RegisterClass_GUITexture();
} // namespace morix
