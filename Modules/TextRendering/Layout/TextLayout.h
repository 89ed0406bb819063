#pragma once
// TextLayout: one run that turns a UTF-16 string, a font and its settings into glyph quads,
// cursor positions, line records and per-material index lists. Build it with the settings and an
// output vertex array, call Prepare, then Layout, then read the results; it is not reused.
//
// y grows downward from the first line's top; lines are placed relative to x = 0 by their
// alignment (left from 0, centred on 0, right ending at 0). Every character, tags and white space
// included, owns four consecutive vertices and one cursor position, advance and size; one more
// slot after the last character is a line end, so a run over n characters fills n + 1 slots.
// Glyph and image quads get position, colour and first texture coordinate; degenerate quads
// only positions. At most 16382 characters are laid out.
//
// Main thread (the font's character requests may rebuild its texture).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Strings/UTF16String.h"
#include "Modules/TextRendering/FontEngine/FontStyle.h"
#include "Modules/TextRendering/Markup/TextTag.h"

namespace morix
{
class FontRecord;
struct CharacterInfo;

// The vertex scripts and the canvas UI read (76 bytes); the layout writes position, colour and
// the first texture coordinate and leaves the rest.
// Copied byte for byte into the managed record of the same name, so the fields stand in its
// order: position 0, normal 12, colour 24, uv0 28, uv1 36, uv2 44, uv3 52, tangent 60.
struct UIVertex
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f normal = Vector3f(0.0f, 0.0f, -1.0f);
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    Vector2f uv0 = Vector2f(0.0f, 0.0f);
    Vector2f uv1 = Vector2f(0.0f, 0.0f);
    Vector2f uv2 = Vector2f(0.0f, 0.0f);
    Vector2f uv3 = Vector2f(0.0f, 0.0f);
    Vector4f tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
};
static_assert(sizeof(UIVertex) == 76, "UIVertex is laid out without padding");
static_assert(offsetof(UIVertex, color) == 24 && offsetof(UIVertex, uv0) == 28 && offsetof(UIVertex, tangent) == 60,
              "UIVertex matches the managed record");

// One finished line: its first character, its height (the font's line spacing at the line's
// size, truncated), the y of its top and its leading.
struct TextLineInfo
{
    int32_t firstCharacter = 0;
    int32_t height = 0;
    float top = 0.0f;
    float leading = 0.0f;
};

inline constexpr int32_t kTextMaxMaterials = 8;
inline constexpr int32_t kTextMaxCharacters = 16382;

struct TextLayoutSettings
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    // 0: the font's own size.
    int32_t fontSize = 0;
    // Width and height limits; a width of 0 or less does not wrap.
    Vector2f extents = Vector2f(0.0f, 0.0f);
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    float pixelsPerUnit = 1.0f;
    float sizeRatio = 1.0f;
    bool richText = false;
    uint32_t style = 0;
    // 0 left, 1 centre, 2 right; other values leave lines where they are.
    int32_t alignment = 0;
    int32_t tabSize = 4;
    bool pixelCorrect = false;
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
};

class TextLayout
{
public:
    // The output must hold 4 × characters + 4 vertices for every character to be laid out; it
    // stays in place until the results are read.
    TextLayout(const UTF16String& text, FontRecord& font, const TextLayoutSettings& settings, UIVertex* output, size_t outputSize);

    // Tags, their sizes and materials, the font's glyphs, the character count; always true.
    bool Prepare();
    // errors (may be null) receives the font lookups' flags. Returns whether everything fitted.
    bool Layout(int32_t* errors);
    Rectf ComputeBounds() const;

    int32_t GetCharacterCount() const { return m_CharacterCount; }
    int32_t GetMaterialCount() const { return m_MaterialCount; }
    // Vertices written (four per kept slot).
    size_t GetVertexCount() const { return m_Write; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const dynamic_array<float>& GetAdvances() const { return m_Advances; }
    const dynamic_array<float>& GetSizes() const { return m_Sizes; }
    const dynamic_array<TextLineInfo>& GetLines() const { return m_Lines; }
    const dynamic_array<uint16_t>& GetIndices(int32_t material) const { return m_Indices[material]; }
    // Gives material 0's list storage of its own before the layout (a caller's preallocation).
    dynamic_array<uint16_t>& GetMutableIndices(int32_t material) { return m_Indices[material]; }
    const TextTagList& GetTags() const { return m_Tags; }
    bool Fitted() const { return m_Fitted; }

private:
    float Snap(float v) const;
    float AtSize(float v, int32_t size) const;
    const TextFormat& Top() const { return m_Formats[m_Formats.size() - 1]; }
    void ApplyTag(const TextTag& tag);
    UIVertex* Slot(int32_t k) { return m_Output + 4 * static_cast<size_t>(k); }
    void PlaceDegenerate(int32_t k, float x0, float x1);
    void AppendQuadIndices(int32_t k, int32_t material);
    bool EmitImageQuad(const TextTag& tag);
    bool EmitGlyph(uint16_t c, int32_t* errors);
    void EmitSpace();
    const CharacterInfo* LookUpGlyph(uint16_t c, int32_t size, FontStyle style, int32_t* errors);
    bool EmitTab();
    bool EmitNewLine();
    bool WrapLine();
    void AlignLine(int32_t first, int32_t lastMeasured, int32_t lastMoved);
    bool FinishLine(int32_t first, int32_t end, float& offset);
    void MoveSlots(int32_t first, int32_t last, float dx, float dy);

    UTF16String m_Text;
    FontRecord* m_Font;
    TextLayoutSettings m_Settings;
    UIVertex* m_Output;
    size_t m_OutputSize;
    // The pixel grid, 1 when the setting is not a positive number.
    float m_Grid = 1.0f;
    int32_t m_LayoutSize = 0;
    int32_t m_FontSize = 0;

    TextTagList m_Tags;
    dynamic_array<TextFormat> m_Formats;
    size_t m_NextTag = 0;
    int32_t m_K = 0;
    int32_t m_PreviousCharacter = -1;
    int32_t m_LineStart = 0;
    int32_t m_WordStart = 0;
    int32_t m_LineContentEnd = 0;
    int32_t m_WordPending = 0;
    Vector3f m_Pen = Vector3f(0.0f, 0.0f, 0.0f);
    float m_LineWidth = 0.0f;
    float m_WordWidth = 0.0f;
    float m_WordStartX = 0.0f;
    float m_WidestLine = 0.0f;
    float m_SmallestY = 0.0f;
    float m_LargestY = 0.0f;
    float m_PreviousDescent = 0.0f;
    float m_SpaceAdvance = 0.0f;
    int32_t m_TabWidth = 0;
    int32_t m_CharacterCount = 0;
    int32_t m_MaterialCount = 1;
    size_t m_Write = 0;
    bool m_Fitted = true;

    // The run's glyphs, each found in the font's cache once: a paragraph asks for the same few
    // characters again and again, and the cache cannot change between Prepare's requests and
    // the end of the run. Slots by the code's low bits; a slot holds the last key it answered.
    struct GlyphMemo
    {
        const CharacterInfo* info = nullptr;
        int32_t flags = 0;
        int32_t size = 0;
        uint16_t code = 0;
        FontStyle style = kFontStyleNormal;
        bool filled = false;
    };
    static constexpr size_t kGlyphMemoSlots = 128;
    GlyphMemo m_GlyphMemo[kGlyphMemoSlots];
    // The font texture's size for half-texel padding, read at its first use in the run.
    int32_t m_AtlasWidth = -1;
    int32_t m_AtlasHeight = -1;
    // The cursor's offset from the pen, the ascent at the size it was last computed for.
    int32_t m_AscentSize = -1;
    float m_AscentAtSize = 0.0f;

    dynamic_array<Vector2f> m_CursorPositions;
    dynamic_array<float> m_Advances;
    dynamic_array<float> m_Sizes;
    dynamic_array<TextLineInfo> m_Lines;
    dynamic_array<uint16_t> m_Indices[kTextMaxMaterials];
};
} // namespace morix
