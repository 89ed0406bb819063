#include "Modules/TextRendering/FontEngine/FontFaceCache.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Modules/TextRendering/FontEngine/FontEngine.h"
#include "Modules/TextRendering/FontEngine/OSFontTable.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace morix
{
FontFaceCache* FontFaceCache::Create() { return MORIX_NEW(FontFaceCache, kMemFont); }

void FontFaceCache::Destroy(FontFaceCache* cache)
{
    if (cache == nullptr)
        return;
    for (auto& [key, face] : cache->m_Faces)
        DoneFreeTypeFace(face);
    MORIX_DELETE(cache, kMemFont);
}

const FreeTypeFaceHandle* FontFaceCache::FindOwn(const FontFaceKey& key) const
{
    const Faces::const_iterator found = m_Faces.find(key);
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
    for (const InstanceID id : fallbackFonts)
    {
        if (id == 0)
            continue;
        const Font* fallback = PPtr<Font>::FromInstanceID(id).Get();
        if (fallback == nullptr || fallback->GetRecord().m_FaceCache == nullptr)
            continue;
        if (const FreeTypeFaceHandle* borrowed = fallback->GetRecord().m_FaceCache->FindOwn(key))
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
    face = GetFace(FontFaceKey::Borrowing(key.family, kFontStyleNormal), fallbackFonts);
    return face != nullptr && FreeTypeFaceHasGlyph(face, code) ? face : nullptr;
}
} // namespace morix
