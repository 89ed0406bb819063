#pragma once
// Flare (class 121): the sprites of a lens flare. Its texture is split into images by a fixed
// layout (textureLayout, see FlareRendering.cpp) and each element places one image on the line
// from the source (position 0) through the screen centre (1), sized in hundredths of the view
// depth.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"

namespace morix
{
class Texture;

struct FlareElement
{
    static constexpr const char* kTypeName = "FlareElement";

    uint32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBA m_Color = ColorRGBA(1.0f, 1.0f, 1.0f, 0.0f);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ImageIndex, "m_ImageIndex");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Size, "m_Size");
        transfer.Transfer(m_Color, "m_Color");
        transfer.Transfer(m_UseLightColor, "m_UseLightColor");
        transfer.Transfer(m_Rotate, "m_Rotate");
        transfer.Transfer(m_Zoom, "m_Zoom");
        transfer.Transfer(m_Fade, "m_Fade");
    }
};

class Flare : public NamedObject
{
public:
    explicit Flare(MemoryLabel label);
    ~Flare() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Exactly one element of the defaults, fog on, layout 0; the texture stays.
    void Reset() override;

    const dynamic_array<FlareElement>& GetElements() const { return m_Elements; }
    dynamic_array<FlareElement>& GetElements() { return m_Elements; }
    InstanceID GetTextureID() const { return m_FlareTexture; }
    // Loaded when needed; null for none.
    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    int32_t GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int32_t layout) { m_TextureLayout = layout; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool useFog) { m_UseFog = useFog; }

private:
    dynamic_array<FlareElement> m_Elements;
    InstanceID m_FlareTexture = 0;
    int32_t m_TextureLayout = 0;
    bool m_UseFog = true;
};

// Main thread, before type indices are assigned.
void RegisterClass_Flare();
} // namespace morix
