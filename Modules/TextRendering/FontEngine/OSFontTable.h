#pragma once
// OSFontTable: the installed fonts of the machine by family and style. Each entry names the
// file and the face index inside it that provide a (family, style); one table per process,
// reached through the font engine's state. It is created and filled the first time anything
// needs it in a run (an installed-face lookup or the installed-name list) by one walk of the
// system font folder, and never rebuilt: fonts installed later are not seen. The font engine's
// shutdown frees it.
//
// Filling it: every folder under the system font folder (the walk reports the folder itself
// first), each folder's entries in unsigned byte order, every file whose extension is "ttf",
// "ttc", "otf" or "dfont" in any case, every face of the file that has a family name and
// scalable outlines. Among the faces offering a family and style the plainest wins: the weight
// nearest the style's own (400, or 700 for the bold styles; a face without a weight counts as
// that), then a plain style name ("Regular", "Book", "Normal", "Roman"; "Bold"; "Italic",
// "Oblique"; "Bold Italic", "Bold Oblique") before any other ("ExtraLight", "Condensed"). Of
// equally plain faces the first file keeps it, unless a later face names its style exactly by
// the style's canonical name ("Regular", "Bold", "Italic", "Bold Italic").
//
// Main thread only; nothing logs.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Modules/TextRendering/FontEngine/FontFaceKey.h"

namespace morix
{
struct OSFontFile
{
    // The full path of the file as the folder listing gave it.
    String path{kMemFont};
    // The face inside the file (0 for single-face files; collections hold several).
    int32_t faceIndex = 0;
    // How far the face is from its style's plain face (smaller is plainer; 0 is plain).
    uint32_t plainness = 0;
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

namespace FontEngine
{
// The paths of the font files under the system font folder, in the order described above;
// the list is cleared first. The font folder list is refilled on the way.
void ScanOSFontFiles(dynamic_array<String>& paths);
// Enters the file's scalable faces with a family name into the table.
void AddOSFontFile(const String& path);
// Scans and adds every file found.
void BuildOSFontTable();
// Allocates the empty table into the engine's state.
void CreateOSFontTable();
// The table, created and built on the first call of a run.
OSFontTable& GetOSFontTable();
// Appends (the array is not cleared) the family name of every entry with " Bold", " Italic" or
// " Bold Italic" for its style, in key order; the table is built first when there is none.
void GetOSInstalledFontNames(dynamic_array<String>& names);
// The 23 built-in fallback family names, filled on the first call.
const dynamic_array<String>& GetFallbackFamilyNames();

// The system font folder: "/usr/share/fonts".
const char* GetOSFontFolder();
// For tests: another folder (null for the system's) and no table, so that the next need scans
// it; and how many scans the process made.
void SetOSFontFolderForTesting(const char* folder);
int32_t GetOSFontScanCountForTesting();
} // namespace FontEngine
} // namespace morix
