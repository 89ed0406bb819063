#pragma once
// Font: the asset every text drawer takes its glyphs from (class 128, a NamedObject). A static
// font is a texture with a fixed table of character rectangles (fonts stored in the legacy grid
// form are converted into it when read); a dynamic font (m_ConvertCase -2) renders its glyphs on
// demand from font file bytes or installed families into its own alpha texture. The Font holds
// the fields the rest of the engine reads; everything else is in the FontRecord it owns.
//
// Stored as version 5. Reading is all or nothing: a stream that is cut short or damaged is
// logged as an error for the font, which keeps every value it had before the read.
//
// Main thread, or the loading thread while the font is being read.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Modules/TextRendering/Fonts/FontRecord.h"

namespace morix
{
class Font final : public NamedObject
{
public:
    static constexpr int32_t kClassID = 128;
    static constexpr int kVersion = 5;

    explicit Font(MemoryLabel label);
    ~Font() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // m_LineSpacing 0.1, and on the record m_Tracking 1, m_AsciiStartOffset 0, m_ConvertCase 0;
    // the construction defaults of everything else stay.
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The texture the font draws from: m_Texture when it resolves, else the "_MainTex" of the
    // default material, else 0.
    InstanceID GetTexture() const;
    InstanceID GetMaterial() const { return m_DefaultMaterial; }
    float GetAscent() const { return m_Record->m_Ascent; }
    FontRecord& GetRecord() { return *m_Record; }
    const FontRecord& GetRecord() const { return *m_Record; }

    // Distance between baselines in layout units.
    float m_LineSpacing = 0.0f;
    // The nominal size; stored as a float.
    int32_t m_FontSize = 0;
    InstanceID m_DefaultMaterial = 0;
    InstanceID m_Texture = 0;

private:
    FontRecord* m_Record;
};

// A new dynamic font with its own texture and material ("Font.shader", its "_MainTex" the
// texture), named after names[0], of min(size, 500). An empty name list stays empty and logs
// nothing.
Font* CreateDynamicFont(const dynamic_array<String>& names, int32_t size);

// Class 128 with the font engine's start-up and shutdown as its class callbacks. Main thread,
// before type indices are assigned.
void RegisterClass_Font();
} // namespace morix
