/*
 * Finds the face that draws a character and the face that supplies a font's ascent and line
 * height. Both searches walk the names in order through the font's face cache, which may open
 * installed faces into itself on the way, so the cache is passed as mutable. The character search
 * turns to the built-in families once every name has failed; the metrics search has no such last
 * resort.
 */
#include "Modules/TextRendering/FontEngine/FaceResolution.h"

#include <cstring>

#include "Modules/TextRendering/FontEngine/FontFaceCache.h"
#include "Modules/TextRendering/FontEngine/OSFontTable.h"

namespace morix
{
namespace
{
// Removes the first occurrence of word (compared byte by byte) from the name; false when there
// is none.
bool RemoveFirst(String& name, const char* word)
{
    const size_t length = std::strlen(word);
    if (name.length() < length)
        return false;
    const char* text = name.c_str();
    for (size_t at = 0; at + length <= name.length(); ++at)
    {
        if (std::memcmp(text + at, word, length) == 0)
        {
            // The shortened name is built apart because text points into the name being replaced.
            // "Noto Bold Sans" becomes "Noto Sans".
            String folded(text, at, kMemTempAlloc);
            folded.Append(text + at + length, name.length() - at - length);
            name = folded;
            return true;
        }
    }
    return false;
}
} // namespace

namespace FontEngine
{
void FoldStyleWords(String& name, FontStyle& style)
{
    // Bits are only added, so a style the caller asked for stays. "Noto Bold Italic" in style 0
    // becomes "Noto Italic" with 1, then "Noto" with 3.
    if (name.length() >= 5 && RemoveFirst(name, " Bold"))
        style |= kFontStyleBold;
    if (name.length() >= 7 && RemoveFirst(name, " Italic"))
        style |= kFontStyleItalic;
}

FreeTypeFaceHandle FindFaceForCharacter(FontFaceCache& cache, const dynamic_array<String>& names, const dynamic_array<InstanceID>& fallbackFonts,
                                        FontStyle style, uint32_t code)
{
    for (const String& name : names)
    {
        if (FreeTypeFaceHandle face = cache.GetFaceWithCharacter(FontFaceKey::Borrowing(name, style), fallbackFonts, code))
            return face;
        // This key copies the name: folding edits it, and the font's own list must stay as it is.
        FontFaceKey folded(name, style);
        FoldStyleWords(folded.family, folded.style);
        if (FreeTypeFaceHandle face = cache.GetFaceWithCharacter(folded, fallbackFonts, code))
            return face;
    }
    for (const String& family : GetFallbackFamilyNames())
    {
        if (FreeTypeFaceHandle face = cache.GetFaceWithCharacter(FontFaceKey::Borrowing(family, style), fallbackFonts, code))
            return face;
    }
    return nullptr;
}

bool GetFontMetrics(FontFaceCache& cache, const dynamic_array<String>& names, int32_t pixelSize, const dynamic_array<InstanceID>& fallbackFonts,
                    float& ascent, float& lineHeight)
{
    for (const String& name : names)
    {
        const FontFaceKey key = FontFaceKey::Borrowing(name, kFontStyleNormal);
        FreeTypeFaceHandle face = nullptr;
        if (const FreeTypeFaceHandle* own = cache.FindOwn(key))
            face = *own;
        else
            face = cache.GetFaceFromFallbacks(key, fallbackFonts);
        if (face == nullptr)
            continue;
        // A face that scales nothing (no units per EM) counts as none.
        if (GetFreeTypeFaceMetrics(face, pixelSize, ascent, lineHeight))
            return true;
    }
    return false;
}
} // namespace FontEngine
} // namespace morix
