// FontRecord::RenderGlyph: one character of a dynamic font rasterised by FreeType at the wanted
// size and render scale, with the bold and italic the face lacks synthesised by its transform.

#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Modules/TextRendering/FontEngine/FaceResolution.h"
#include "Modules/TextRendering/FontEngine/FontFaceCache.h"
#include "Modules/TextRendering/FontEngine/FreeTypeLibrary.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace morix
{
namespace
{
// 16.16 fixed point.
constexpr int32_t kFixedOne = 0x10000;
// As 16.16 values these are 1.25 and 0.25: synthetic bold widens the glyph by a quarter, and
// synthetic italic slants it by a quarter of its height.
constexpr int32_t kFixedBold = 0x14000;
constexpr int32_t kFixedItalic = 0x4000;
// The largest 26.6 character size FreeType sets (65535 pixels per EM).
constexpr double kMaxCharSize = 65535.0 * 64.0;
} // namespace

// Stored modes are cast to the enum without a range check, so the default case can be reached by
// data; it logs and renders unhinted.
FreeTypeLoadFlags RenderingModeToLoadFlags(FontRenderingMode mode)
{
    switch (mode)
    {
        case kFontRenderingSmooth:
        case kFontRenderingOSDefault: return kFreeTypeLoadNoHinting;
        case kFontRenderingHinted: return kFreeTypeLoadDefault;
        case kFontRenderingHintedRaster: return kFreeTypeLoadTargetMono;
        default: MORIX_LOG_ERROR("Unknown font rendering mode."); return kFreeTypeLoadNoHinting;
    }
}

// Null does not always mean failure. The early returns leave the outputs untouched, but an empty
// glyph such as a space also returns null after its metrics, including the advance, were filled
// in.
const uint8_t* FontRecord::RenderGlyph(float scale, uint32_t code, int32_t size, FontStyle style, uint32_t& width, uint32_t& height,
                                       int32_t& pitch, Rectf& rect, float& advance)
{
    if (size == 0)
        size = m_Font->m_FontSize;
    // A scale that is not a positive number, or a size FreeType cannot set, renders nothing.
    if (!std::isfinite(scale) || !(scale > 0.0f))
        return nullptr;
    // Size 16 at scale 2 gives 2048 in 26.6 units. The limit also keeps the later cast to an
    // integer in range, and a negative size is refused here.
    const double charSize = static_cast<double>(size) * static_cast<double>(scale) * 64.0;
    if (!(charSize >= 0.0) || charSize > kMaxCharSize)
        return nullptr;
    FreeTypeFaceHandle face =
        m_FaceCache != nullptr ? FontEngine::FindFaceForCharacter(*m_FaceCache, m_FontNames, m_FallbackFonts, style, code) : nullptr;
    if (face == nullptr)
    {
        BuiltinResourceTable* table = GetBuiltinResourceTable();
        Object* builtin = table != nullptr ? table->GetResource(Font::GetStaticTypeRecord(), String("Arial.ttf")) : nullptr;
        if (builtin == nullptr)
            return nullptr;
        FontRecord& arial = static_cast<Font*>(builtin)->GetRecord();
        if (arial.m_FaceCache == nullptr)
            return nullptr;
        // The built-in font is searched with its own cache, names and fallbacks; the requested
        // style and this record's rendering mode still apply.
        face = FontEngine::FindFaceForCharacter(*arial.m_FaceCache, arial.m_FontNames, arial.m_FallbackFonts, style, code);
        if (face == nullptr)
            return nullptr;
    }
    const FontStyle faceStyle = GetFreeTypeFaceStyle(face);
    // Only what the face lacks is added: bold italic asked of a bold face gives 1.0 and 0.25.
    const int32_t xx = (style & kFontStyleBold) != 0 && (faceStyle & kFontStyleBold) == 0 ? kFixedBold : kFixedOne;
    const int32_t xy = (style & kFontStyleItalic) != 0 && (faceStyle & kFontStyleItalic) == 0 ? kFixedItalic : 0;
    const FreeTypeLoadFlags loadFlags = RenderingModeToLoadFlags(m_FontRenderingMode);
    RenderedGlyph glyph;
    if (!RenderFreeTypeGlyph(face, xx, xy, static_cast<int64_t>(charSize), code, loadFlags, glyph))
        return nullptr;
    // Width, height and pitch stay in bitmap pixels, while the rectangle returns to unscaled
    // units: at scale 2, a 20 by 24 bitmap gives 10 by -12.
    const float inverse = 1.0f / scale;
    width = glyph.bitmap.width;
    height = glyph.bitmap.rows;
    pitch = glyph.bitmap.pitch;
    rect = Rectf(static_cast<float>(glyph.left) * inverse, static_cast<float>(glyph.top) * inverse, static_cast<float>(width) * inverse,
                 -static_cast<float>(height) * inverse);
    // The 26.6 advance is unscaled, then rounded to a whole unit: 1184 at scale 2 is 9.25, giving
    // 9.
    advance = std::floor(static_cast<float>(glyph.advance) / 64.0f * inverse + 0.5f);
    if (static_cast<uint64_t>(width) * height == 0)
        return nullptr;
    return glyph.bitmap.buffer;
}
} // namespace morix
