#pragma once
// TextMeshGenerator: one laid-out text with one set of settings, kept as a mesh (position,
// colour and first texture coordinate; one sub-mesh per material) with the block's bounds and
// every character's cursor position. Generators live in one process-wide cache in creation
// order: a request for the same text and settings hands the cached one out again; one nobody
// asked for during the last six frames goes at the frame collection; the whole cache empties at
// scene loads, when a font texture is rebuilt and at the module's clean-up.
//
// The mesh is in layout coordinates: y grows downward from the first line's top and the lines
// are aligned around x = 0; the text components flip and place it.
//
// Main thread only; the cache has no lock.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Strings/UTF16String.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"

namespace morix
{
class FontRecord;

// The generator's keys besides the font and the text.
struct TextMeshSettings
{
    int32_t anchor = 0;
    bool pixelCorrect = false;
    float wrapWidth = 0.0f;
    int32_t alignment = 0;
    float lineSpacing = 1.0f;
    float tabSize = 4.0f;
    bool richText = false;
    int32_t fontSize = 0;
    float pixelsPerUnit = 1.0f;
    int32_t fontStyle = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
};

class TextMeshGenerator : public TextMeshGeneratorResult
{
public:
    // The cached generator of the text with these settings, made and laid out on a miss. No font:
    // the default font; with none at all an empty generator (no mesh, one cursor position at 0).
    static TextMeshGenerator* Get(const UTF16String& text, FontRecord* font, int32_t anchor, int32_t alignment, bool richText,
                                  bool pixelCorrect, float wrapWidth, float tabSize, float lineSpacing, float pixelsPerUnit,
                                  ColorRGBA32 color, int32_t fontSize, int32_t fontStyle);
    // The cursor before character index inside rect (y downward), from the generator's anchor.
    static Vector2f GetCursorPosition(const TextMeshGenerator& generator, const Rectf& rect, int32_t index);
    // The slot nearest to point inside rect.
    static int32_t GetCursorIndex(const TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point);
    // Deletes generators unused for six frames or more.
    static void CollectUnused();
    // Deletes every generator.
    static void ClearCache();
    // The cache's generators in creation order (for tests and the frame collection).
    static size_t GetCacheSize();
    static TextMeshGenerator* GetCachedGenerator(size_t index);

    const TextMeshSettings& GetSettings() const { return m_Settings; }
    const UTF16String& GetText() const { return m_Text; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    Rectf GetBounds() const { return Rectf(boundsX, boundsY, boundsWidth, boundsHeight); }
    int32_t GetLastUsedFrame() const { return m_LastUsedFrame; }

    TextMeshGenerator(const UTF16String& text, InstanceID font, const TextMeshSettings& settings);
    ~TextMeshGenerator();
    TextMeshGenerator(const TextMeshGenerator&) = delete;
    TextMeshGenerator& operator=(const TextMeshGenerator&) = delete;

private:
    void Generate();
    bool Matches(InstanceID font, const UTF16String& text, const TextMeshSettings& settings) const;
    Vector2f AnchorOrigin(const Rectf& rect) const;

    TextMeshSettings m_Settings;
    UTF16String m_Text;
    dynamic_array<Vector2f> m_CursorPositions;
    int32_t m_LastUsedFrame = 0;
};

// The channels text meshes carry: position, colour and the first texture coordinate.
uint32_t GetTextVertexChannels();

// The start-up list and its clean-up (the list itself lives for the run between them).
void InitializeTextMeshGeneratorCache();
void CleanupTextMeshGeneratorCache();
} // namespace morix
