#pragma once
// FontRecord: everything a Font keeps beyond the few fields the rest of the engine reads on the
// Font itself: the character table and its sorted cache, the kerning pairs, the font file bytes,
// the family names and fallback fonts the font engine searches for faces, the metrics, the
// dynamic atlas's state and the font's face cache. Every Font owns one, made with the font
// under the font's own label and destroyed with it (the face cache first).
//
// The other parts of the text module read and write the fields directly: the font engine
// (font data, names, fallback fonts, rendering mode, ascent, face cache), the dynamic atlas
// (the atlas state and the character table) and the text layout (metrics, padding, kerning).
//
// Character lookups (the character cache's key rules) answer by character code, size, style
// and render scale: size 0 means the font's own size and every size is limited to 500; a static
// font answers only for its own size and the normal style; a dynamic font for what was placed
// in its atlas. Lookups never allocate and never log.
//
// Main thread only.

#include <cstdint>
#include <set>
#include <utility>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/BaseObject/AwakeFromLoadMode.h"
#include "Modules/TextRendering/FontEngine/FontStyle.h"
#include "Modules/TextRendering/FontEngine/FreeTypeLibrary.h"
#include "Modules/TextRendering/Fonts/CharacterCache.h"
#include "Modules/TextRendering/Fonts/CharacterInfo.h"
#include "Modules/TextRendering/Markup/TextTag.h"

namespace morix
{
class Font;
class FontFaceCache;

// m_ConvertCase: -2 makes a font dynamic; 1 maps letters to upper case and 2 to lower case in
// character lookups. Any other stored value converts nothing.
enum FontConvertCase : int32_t
{
    kFontConvertCaseDynamic = -2,
    kFontConvertCaseNone = 0,
    kFontConvertCaseUpper = 1,
    kFontConvertCaseLower = 2,
};

// m_FontRenderingMode: how FreeType loads the glyphs of a dynamic font.
enum FontRenderingMode : int32_t
{
    kFontRenderingSmooth = 0,
    kFontRenderingHinted = 1,
    kFontRenderingHintedRaster = 2,
    kFontRenderingOSDefault = 3,
};

// Bits a lookup adds to a caller's flag word when a static font cannot answer as asked.
enum FontLookupFlags : int32_t
{
    kFontLookupSizeDropped = 1,
    kFontLookupStyleDropped = 2,
};

// The largest size any lookup or request asks of a font.
inline constexpr int32_t kMaxFontSize = 500;

// One stored kerning pair: the pen moves by value between the characters left and right.
struct KerningPair
{
    uint16_t left = 0;
    uint16_t right = 0;
    float value = 0.0f;
};

// A free corner of the atlas page, page-relative.
struct AtlasPosition
{
    int32_t x = 0;
    int32_t y = 0;
};

// Positions by x + y ascending, then by x ascending.
struct AtlasPositionLess
{
    bool operator()(const AtlasPosition& a, const AtlasPosition& b) const
    {
        const int64_t sumA = int64_t(a.x) + a.y;
        const int64_t sumB = int64_t(b.x) + b.y;
        if (sumA != sumB)
            return sumA < sumB;
        return a.x < b.x;
    }
};

using AtlasPositionSet = std::set<AtlasPosition, AtlasPositionLess, LabelledAllocator<AtlasPosition, kMemFont>>;

class FontRecord
{
public:
    FontRecord(Font& font, MemoryLabel label);
    ~FontRecord();
    FontRecord(const FontRecord&) = delete;
    FontRecord& operator=(const FontRecord&) = delete;

    Font& GetFont() const { return *m_Font; }
    bool IsDynamic() const { return m_ConvertCase == kFontConvertCaseDynamic; }

    // ---- Life cycle.

    // A converted legacy grid font finishes its conversion; the cache is rebuilt; a dynamic
    // font gets its names ("Font does not contain font names!" and "Arial" when it has none),
    // its faces and a fresh texture, and tells scripts and text meshes as the mode says.
    void AwakeFromLoad(AwakeFromLoadMode mode);
    // Replaces the names of a dynamic font and resets its texture; the same list byte for byte
    // changes nothing. A static font logs "Font.names can only be set for dynamic fonts.".
    void SetFontNames(const dynamic_array<String>& names);

    // ---- The font engine's part: the faces of the font's own data and the default metrics.
    void LoadFontData();

    // ---- Glyph rendering (GlyphRendering.cpp): the code's glyph at size (0: the font's) times
    // scale pixels per EM in the style, bold and italic the face lacks synthesised. The bitmap
    // (8-bit coverage, rows top first, pitch bytes a row) lives until the next render; null when
    // there is nothing to copy. The outputs are in units of the size (divided by the scale),
    // written whenever a glyph was loaded, also for an empty bitmap.
    const uint8_t* RenderGlyph(float scale, uint32_t code, int32_t size, FontStyle style, uint32_t& width, uint32_t& height, int32_t& pitch,
                               Rectf& rect, float& advance);

    // ---- The dynamic atlas (FontAtlas.cpp).

    // Every character of the text (tags applied when given: their characters are skipped, sizes
    // and styles taken from them) in the atlas at scale; grows and rebuilds the texture when they
    // do not fit. True when all are there, or for a static font.
    bool RequestCharacters(const uint16_t* text, int32_t count, int32_t size, FontStyle style, const TextTagList* tags, float scale);
    // How many leading characters fit into width at the size and style (their glyphs requested
    // first at the font's own size and style 0); -1 at a character without an advance.
    int32_t CountCharactersThatFit(const uint16_t* text, int32_t count, int32_t size, FontStyle style, float width);
    // Clears the texture at its current size (re-created when needed) and starts packing anew;
    // false without a texture or past the device's size limit (logged, size clamped).
    bool ResetTexture();
    void ResetPacking();
    // Doubles the narrower side (the height when square); pages grow to fit the glyph size.
    void GrowTexture(int32_t glyphPixelSize);
    bool CanPlaceRect(const RectInt& rect) const;
    bool AddCharacterToTexture(uint32_t code, int32_t size, FontStyle style, float scale);
    // The placement of a rendered glyph (null pixels: nothing written, the block still placed):
    // rotated when wider than high, packed, written into the texture and added to the table.
    // False when no page has room.
    bool PlaceGlyphBitmap(uint32_t code, int32_t size, FontStyle style, float scale, const uint8_t* pixels, uint32_t width, uint32_t height,
                          int32_t pitch, Rectf vert, float advance);
    void AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t code, bool flipped, int32_t size, float advance, float scale,
                          FontStyle style);
    // Tells scripts, through the managed Font class, that the texture was rebuilt.
    void NotifyTextureRebuilt();

    // ---- Character lookups.

    // The code after the font's case conversion, minus m_AsciiStartOffset.
    int32_t GetCharacterIndex(uint32_t code) const;
    // The entry's advance times m_Tracking; 0 when absent. No stamp.
    float GetCharacterAdvance(uint32_t code, int32_t size, FontStyle style) const;
    float GetCharacterAdvance(uint32_t code, int32_t size, FontStyle style, int32_t* flags, float scale) const;
    // Present: stamps the entry with the current rendered-frame count.
    bool HasCachedCharacter(uint32_t code, int32_t size, FontStyle style, float scale);
    bool FindCachedCharacter(uint32_t code, int32_t size, FontStyle style, int32_t* flags, float scale);
    // The entry a request finds (null when absent), for callers that need several of its
    // fields: one search instead of one per field. No stamp; valid until the cache changes.
    const CharacterInfo* FindCharacter(uint32_t code, int32_t size, FontStyle style, int32_t* flags, float scale) const;
    // The entry's rectangles and flipped flag; all zeros and false when absent. No stamp.
    void GetCharacterRects(uint32_t code, int32_t size, FontStyle style, float scale, Rectf& vert, Rectf& uv, bool& flipped,
                           int32_t* flags) const;
    // A dynamic font: every code of 32 or more. A static font: its cached entry at its own size.
    bool HasCharacter(uint32_t code);
    // Rebuilds the cache from m_CharacterRects (indices of -1 and sizes of 0 are filled in
    // there first; the first of equal keys wins).
    void RebuildCharacterCache();
    // Inserts a copy into the cache unless an equal key is there.
    void InsertCachedCharacter(const CharacterInfo& info) { m_CharacterCache.Insert(info); }
    // The key a request makes, by the key rules above.
    CharacterKey MakeCharacterKey(uint32_t code, int32_t size, FontStyle style, int32_t* flags, float scale) const;
    const CharacterCache& GetCharacterCache() const { return m_CharacterCache; }

    // ---- Stored and shared fields.
    dynamic_array<KerningPair> m_KerningValues;
    float m_Tracking = 0.0f;
    int32_t m_CharacterSpacing = 0;
    int32_t m_CharacterPadding = 1;
    int32_t m_AsciiStartOffset = 0;
    bool m_UseLegacyBoundsCalculation = false;
    FontConvertCase m_ConvertCase = kFontConvertCaseNone;
    float m_PixelScale = 0.1f;
    dynamic_array<CharacterInfo> m_CharacterRects;
    dynamic_array<char> m_FontData;
    dynamic_array<String> m_FontNames;
    dynamic_array<InstanceID> m_FallbackFonts;

    // The dynamic atlas: glyphs placed in the current page (page-relative), the free corners,
    // where the next search starts, the texture size, page size and page.
    dynamic_array<RectInt> m_PlacedRects;
    AtlasPositionSet m_FreePositions;
    AtlasPositionSet::iterator m_SearchPosition;
    uint32_t m_TextureWidth = 256;
    uint32_t m_TextureHeight = 256;
    int32_t m_PageSize = 1;
    int32_t m_PageIndex = 0;

    FontStyle m_DefaultStyle = kFontStyleNormal;
    float m_Ascent = 0.0f;
    float m_Descent = 0.0f;
    FontRenderingMode m_FontRenderingMode = kFontRenderingSmooth;
    FontFaceCache* m_FaceCache = nullptr;

private:
    // The request with the scale growth steps multiply the largest size by.
    bool RequestCharactersWithGrowth(const uint16_t* text, int32_t count, int32_t size, FontStyle style, const TextTagList* tags,
                                     float scale, float growthScale);

    CharacterCache m_CharacterCache;
    Font* m_Font;
};

// What the text above the fonts does when a font's glyphs change, installed by the module's
// initialisation: the scripts' texture-rebuilt event of the font, and the rebuild of every text
// mesh with the text generator cache emptied. Without the record (or a member) nothing runs.
struct FontChangeHooks
{
    void (*textureRebuilt)(Font& font) = nullptr;
    void (*refreshTextMeshes)() = nullptr;
};
void SetFontChangeHooks(const FontChangeHooks* hooks);
const FontChangeHooks* GetFontChangeHooks();

// Every text mesh is rebuilt and the text generator cache emptied: the glyphs of a font moved.
void RefreshAllTextMeshes();

// The rendered-frame count glyph lookups stamp entries with; 0 without a time manager.
int32_t GetCharacterStampFrame();

// FreeType's load flags for a rendering mode: 0, 3 and unknown modes (logged "Unknown font
// rendering mode.") no hinting, 1 the default, 2 the monochrome target.
FreeTypeLoadFlags RenderingModeToLoadFlags(FontRenderingMode mode);
} // namespace morix
