#pragma once
// TextGenerator: the native object behind the scripting TextGenerator. Populate lays a text out
// through TextLayout (with an optional best-fit search over the font size), places the block in
// a rectangle by anchor and pivot, turns y upward and keeps three result arrays: ready-made
// vertices, one record per character slot and one per line, with the rectangle's extents and the
// size the search settled on. The arrays keep their capacity between populates.
//
// Main thread (internal calls from scripts).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Strings/String.h"
#include "Modules/TextRendering/Layout/TextLayout.h"

namespace morix
{
class FontRecord;

// A character slot's cursor position and advance (12 bytes, as scripts read it).
struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo is laid out without padding");

// A line as scripts read it (16 bytes).
struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
    float topY;
    float leading;
};
static_assert(sizeof(UILineInfo) == 16, "UILineInfo is laid out without padding");

// Populate's error word: bits 1 and 2 as the font lookups report them, 4 without a font.
inline constexpr int32_t kTextGeneratorNoFont = 4;

struct TextGeneratorSettings
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t fontSize = 0;
    uint32_t style = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    bool richText = false;
    bool bestFit = false;
    int32_t minSize = 0;
    int32_t maxSize = 0;
    // 1 lets the text overflow that side; anything else keeps the limit.
    int32_t verticalOverflow = 0;
    int32_t horizontalOverflow = 0;
    bool updateBounds = false;
    int32_t anchor = 0;
    Vector2f extents = Vector2f(0.0f, 0.0f);
    Vector2f pivot = Vector2f(0.0f, 0.0f);
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
};

class TextGenerator
{
public:
    // No font: the error word gets 4 and nothing else changes.
    void Populate(const String& text, FontRecord* font, const TextGeneratorSettings& settings, int32_t* errors);

    bool IsValid() const { return m_Valid; }
    float GetRectWidth() const { return m_RectWidth; }
    float GetRectHeight() const { return m_RectHeight; }
    int32_t GetVertexCount() const { return m_VertexCount; }
    int32_t GetFontSizeUsedForBestFit() const { return m_FontSizeUsedForBestFit; }
    const dynamic_array<UIVertex>& GetVertices() const { return m_Vertices; }
    const dynamic_array<UICharInfo>& GetCharacters() const { return m_Characters; }
    const dynamic_array<UILineInfo>& GetLines() const { return m_Lines; }
    // The sizes the last populate laid out at, in order (for tests of the search).
    const dynamic_array<int32_t>& GetTrialSizes() const { return m_TrialSizes; }

private:
    dynamic_array<UIVertex> m_Vertices{kMemFont};
    dynamic_array<UICharInfo> m_Characters{kMemFont};
    dynamic_array<UILineInfo> m_Lines{kMemFont};
    dynamic_array<int32_t> m_TrialSizes{kMemFont};
    bool m_Valid = false;
    float m_RectWidth = 0.0f;
    float m_RectHeight = 0.0f;
    int32_t m_VertexCount = 0;
    int32_t m_FontSizeUsedForBestFit = 0;
};

// Where a laid-out block (bounds b, lines aligned around x = 0, y downward) goes in a rectangle
// of the size whose pivot is the origin, by anchor; whole units with rounding.
Vector3f ComputeAnchoredTextOffset(const Vector2f& size, const Rectf& bounds, int32_t anchor, const Vector2f& pivot, bool round);
} // namespace morix
