#pragma once
// TextMesh (class 102): a string shown as geometry in the scene. It owns one mesh, filled from
// the cached generator of its text and settings and placed in the game object's local space by
// anchor, alignment, character size and z offset, and hands it to the game object's
// MeshRenderer, filling the renderer's first material slot with the font's material while that
// slot is empty. Setters rebuild only on a change; a font texture rebuild rebuilds every text
// mesh. Stored as version 3; no font at all leaves the mesh empty.
//
// Main thread only.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/Component.h"

namespace morix
{
class Font;
class Mesh;

class TextMesh final : public Component
{
public:
    static constexpr int32_t kClassID = 102;
    static constexpr int kVersion = 3;

    explicit TextMesh(MemoryLabel label);
    ~TextMesh() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // z offset 0, character size 1, anchor 0, alignment 0, line spacing 1, tab size 4.
    void Reset() override;

    // The assigned font when it resolves, else the default font (null without either).
    Font* GetFont() const;
    // The own mesh, made on first use (hide flags 61, never saved).
    Mesh* GetMesh();
    // Null until the first GetMesh.
    Mesh* GetMeshIfMade() const { return m_Mesh; }

    void SetupMeshRenderer();
    void RebuildMesh();

    const String& GetText() const { return m_Text; }
    InstanceID GetFontID() const { return m_Font.GetInstanceID(); }
    int32_t GetFontSize() const { return m_FontSize; }
    int32_t GetFontStyle() const { return m_FontStyle; }
    int16_t GetAlignment() const { return m_Alignment; }
    int16_t GetAnchor() const { return m_Anchor; }
    float GetOffsetZ() const { return m_OffsetZ; }
    float GetCharacterSize() const { return m_CharacterSize; }
    float GetLineSpacing() const { return m_LineSpacing; }
    float GetTabSize() const { return m_TabSize; }
    bool GetRichText() const { return m_RichText; }
    ColorRGBA32 GetColor() const { return m_Color; }

    void SetText(const char* utf8, size_t byteCount);
    void SetFont(InstanceID font);
    void SetFontSize(int32_t size);
    void SetFontStyle(int32_t style);
    void SetAlignment(int32_t alignment);
    void SetAnchor(int32_t anchor);
    void SetOffsetZ(float value);
    void SetCharacterSize(float value);
    void SetLineSpacing(float value);
    void SetTabSize(float value);
    void SetRichText(bool value);
    void SetColor(ColorRGBA32 color);

    // Rebuilds run so far, for the tests of the compare-first setters.
    uint32_t GetRebuildCount() const { return m_RebuildCount; }

    static void InitializeClass();

private:
    // Loaded values that name nothing (a negative font size, a style, anchor or alignment
    // outside its list) are said once each: the text then draws otherwise than its data asks.
    void WarnOfLoadedValuesThatNameNothing() const;
    String m_Text;
    PPtr<Font> m_Font;
    float m_OffsetZ = 0.0f;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    bool m_RichText = true;
    Mesh* m_Mesh = nullptr;
    uint32_t m_RebuildCount = 0;
};

// Rebuilds every loaded text mesh (a font's glyph texture changed). Main thread.
void RebuildAllTextMeshes();

void RegisterClass_TextMesh();
} // namespace morix
