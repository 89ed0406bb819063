#include "Modules/TextRendering/FontEngine/FontFaceCache.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"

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
} // namespace morix
