#pragma once
// FontFaceCache: a font's FreeType faces by family and style, one per FontRecord, created with
// the record and destroyed with it. Size is not part of the key: one face serves every size
// and whoever uses it sets the size first. A null face is a valid entry: it records that
// opening that face failed, and a lookup that meets it ends there. Entries are never removed;
// the cache owns its faces and closes them all in Destroy, which must run while the font
// engine's library is alive.
//
// Main thread only.

#include "Modules/TextRendering/FontEngine/FontFaceKey.h"
#include "Modules/TextRendering/FontEngine/FreeTypeLibrary.h"

namespace morix
{
class FontFaceCache
{
public:
    using Faces = FontFaceKeyMap<FreeTypeFaceHandle>;

    static FontFaceCache* Create();
    // Closes every face, then frees the map and the cache.
    static void Destroy(FontFaceCache* cache);

    Faces& GetFaces() { return m_Faces; }
    const Faces& GetFaces() const { return m_Faces; }
    bool IsEmpty() const { return m_Faces.empty(); }

private:
    Faces m_Faces;
};
} // namespace morix
