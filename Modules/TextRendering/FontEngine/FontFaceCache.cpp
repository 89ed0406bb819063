/*
 * Looks up faces by family and style and keeps those opened for one font. A request goes from the
 * own map to the fallback fonts' maps and last to the installed-font table, and only that last
 * step adds an entry here. The character lookup sits on top and checks the found face for the
 * glyph, with one more try in the regular style.
 */
#include "Modules/TextRendering/FontEngine/FontFaceCache.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/TextRendering/FontEngine/FontEngine.h"
#include "Modules/TextRendering/FontEngine/OSFontTable.h"

namespace morix
{
namespace
{
UpCallSlot<const FontFaceCacheSource*> s_CacheSource;
} // namespace

void SetFontFaceCacheSource(const FontFaceCacheSource* source) { s_CacheSource.Set(source); }
const FontFaceCacheSource* GetFontFaceCacheSource() { return s_CacheSource.Get(); }

FontFaceCache* FontFaceCache::Create() { return MORIX_NEW(FontFaceCache, kMemFont); }

void FontFaceCache::Destroy(FontFaceCache* cache)
{
    if (cache == nullptr)
        return;
    // Closing comes first because the map holds the only handles to these faces; null entries pass
    // through harmlessly.
    for (auto& [key, face] : cache->m_Faces)
        DoneFreeTypeFace(face);
    MORIX_DELETE(cache, kMemFont);
}

const FreeTypeFaceHandle* FontFaceCache::FindOwn(const FontFaceKey& key) const
{
    const Faces::const_iterator found = m_Faces.find(key);
    // The pointer separates two cases: null means no entry, while a pointer to a null face means
    // an entry whose face failed to open.
    return found != m_Faces.end() ? &found->second : nullptr;
}

FreeTypeFaceHandle FontFaceCache::GetFace(const FontFaceKey& key, const dynamic_array<InstanceID>& fallbackFonts)
{
    if (const FreeTypeFaceHandle* own = FindOwn(key))
        return *own;
    return GetFaceFromFallbacks(key, fallbackFonts);
}

FreeTypeFaceHandle FontFaceCache::GetFaceFromFallbacks(const FontFaceKey& key, const dynamic_array<InstanceID>& fallbackFonts)
{
    const FontFaceCacheSource* source = s_CacheSource.Get();
    for (const InstanceID id : fallbackFonts)
    {
        if (id == 0 || source == nullptr || source->cacheOfFont == nullptr)
            continue;
        const FontFaceCache* fallback = source->cacheOfFont(id);
        if (fallback == nullptr)
            continue;
        // Only the fallback's own map is read, so two fonts naming each other as fallbacks cannot
        // loop. The face is not stored here: it stays with its owner, and a second entry would
        // close it twice.
        if (const FreeTypeFaceHandle* borrowed = fallback->FindOwn(key))
            return *borrowed;
    }
    return LoadOSFace(key);
}

FreeTypeFaceHandle FontFaceCache::LoadOSFace(const FontFaceKey& key)
{
    const OSFontFile* file = FontEngine::GetOSFontTable().Find(key);
    if (file == nullptr || file->path.empty())
        return nullptr;
    // The cache keeps a key of its own: the caller's may refer to characters it does not own.
    FreeTypeFaceHandle& entry = m_Faces[FontFaceKey(key.family, key.style)];
    // The entry exists before the open, so a failure stays recorded as null and the file is not
    // tried again.
    entry = OpenFreeTypeFace(GetFontEngineState().library, file->path.c_str(), file->faceIndex);
    return entry;
}

FreeTypeFaceHandle FontFaceCache::GetFaceWithCharacter(const FontFaceKey& key, const dynamic_array<InstanceID>& fallbackFonts,
                                                       uint32_t code)
{
    FreeTypeFaceHandle face = GetFace(key, fallbackFonts);
    if (face != nullptr && FreeTypeFaceHasGlyph(face, code))
        return face;
    if (key.style == kFontStyleNormal)
        return nullptr;
    // A styled key drops straight to style 0: bold italic (3) does not try bold (1) or italic (2)
    // in between.
    face = GetFace(FontFaceKey::Borrowing(key.family, kFontStyleNormal), fallbackFonts);
    return face != nullptr && FreeTypeFaceHasGlyph(face, code) ? face : nullptr;
}
} // namespace morix
