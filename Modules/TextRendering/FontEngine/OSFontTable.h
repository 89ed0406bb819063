#pragma once
// OSFontTable: the installed fonts of the machine by family and style. Each entry names the
// file and the face index inside it that provide a (family, style); one table per process,
// reached through the font engine's state, created empty and filled the first time anything
// needs it in a run, and never rebuilt afterwards. The font engine's shutdown frees it.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Foundation/Strings/String.h"
#include "Modules/TextRendering/FontEngine/FontFaceKey.h"

namespace morix
{
struct OSFontFile
{
    // The full path of the file as the folder listing gave it.
    String path{kMemFont};
    // The face inside the file (0 for single-face files; collections hold several).
    int32_t faceIndex = 0;
};

class OSFontTable
{
public:
    using Entries = FontFaceKeyMap<OSFontFile>;

    Entries& GetEntries() { return m_Entries; }
    const Entries& GetEntries() const { return m_Entries; }
    // The entry of exactly this key, or null.
    const OSFontFile* Find(const FontFaceKey& key) const;

private:
    Entries m_Entries;
};

// Frees the process's table and its entries and clears the engine's pointer; nothing when
// there is none.
void DestroyOSFontTable();
} // namespace morix
