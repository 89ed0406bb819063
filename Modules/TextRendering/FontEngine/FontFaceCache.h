#pragma once
// FontFaceCache: a font's FreeType faces by family and style, one per FontRecord, created with
// the record and destroyed with it. Size is not part of the key: one face serves every size and
// whoever uses it sets the size first. A null face is a valid entry: it records that opening
// that face failed, and a lookup that meets it ends there. Entries are never removed or
// replaced; the cache owns its faces and closes them all in Destroy, which must run while the
// font engine's library is alive.
//
// A lookup goes through the font's own cache, then the caches of its fallback fonts (nothing
// is opened for them, and their own fallbacks and the installed fonts are not consulted), then
// the installed-font table, whose face is opened into this cache. The fallback fonts' caches
// come from the fonts above through the record they install (FontFaceCacheSource); without it
// the fallback fonts give no face.
//
// Main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Modules/TextRendering/FontEngine/FontFaceKey.h"
#include "Modules/TextRendering/FontEngine/FreeTypeLibrary.h"

namespace morix
{
class FontFaceCache;

// The face cache of a font by its instance ID, null for a font that is gone or has none.
struct FontFaceCacheSource
{
    const FontFaceCache* (*cacheOfFont)(InstanceID font) = nullptr;
};
void SetFontFaceCacheSource(const FontFaceCacheSource* source);
const FontFaceCacheSource* GetFontFaceCacheSource();

class FontFaceCache
{
public:
    using Faces = FontFaceKeyMap<FreeTypeFaceHandle>;

    static FontFaceCache* Create();
    // Closes every face, then frees the map and the cache; null is ignored.
    static void Destroy(FontFaceCache* cache);

    // The face of exactly this key (null when the entry is null or nothing has it).
    FreeTypeFaceHandle GetFace(const FontFaceKey& key, const dynamic_array<InstanceID>& fallbackFonts);
    // GetFace after this cache's own map.
    FreeTypeFaceHandle GetFaceFromFallbacks(const FontFaceKey& key, const dynamic_array<InstanceID>& fallbackFonts);
    // The installed face for the key, opened into this cache (a null entry when it fails to
    // open); null without adding anything when the table has no such key.
    FreeTypeFaceHandle LoadOSFace(const FontFaceKey& key);
    // A face of the key, or for a styled key of its family in style 0, that holds the code.
    FreeTypeFaceHandle GetFaceWithCharacter(const FontFaceKey& key, const dynamic_array<InstanceID>& fallbackFonts, uint32_t code);

    Faces& GetFaces() { return m_Faces; }
    const Faces& GetFaces() const { return m_Faces; }
    bool IsEmpty() const { return m_Faces.empty(); }
    // The entry of this key in the cache's own map, or null when there is none.
    const FreeTypeFaceHandle* FindOwn(const FontFaceKey& key) const;

    // Set while the cache holds faces that read the font's data in place: replacing those bytes
    // must replace the cache first.
    bool HoldsFontDataFaces() const { return m_HoldsFontDataFaces; }
    void SetHoldsFontDataFaces() { m_HoldsFontDataFaces = true; }

private:
    Faces m_Faces;
    bool m_HoldsFontDataFaces = false;
};
} // namespace morix
