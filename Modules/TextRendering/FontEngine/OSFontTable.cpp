/*
 * Picks, for each family and style installed on the machine, the font file and face index that
 * serve it best. GetOSFontTable creates the table on first need. ScanOSFontFiles then walks the
 * folders into an ordered path list, and AddOSFontFile opens the faces of each file and lets them
 * compete for their key by Plainness. The table, the folder list and the fallback names are all
 * reached through the font engine's state, so the functions check for a null pointer there before
 * using them.
 */
#include "Modules/TextRendering/FontEngine/OSFontTable.h"

#include <ftw.h>

#include <cstdlib>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Modules/TextRendering/FontEngine/FontEngine.h"
#include "Modules/TextRendering/FontEngine/FreeTypeLibrary.h"

namespace morix
{
namespace
{
constexpr const char* kSystemFontFolder = "/usr/share/fonts";
// The walk keeps at most this many folders open at once.
constexpr int kMaxOpenFolders = 16;

constexpr const char* kFontExtensions[] = {"ttf", "ttc", "otf", "dfont"};

constexpr const char* kFallbackFamilies[] = {
    "Arial",          "Arial Unicode MS",    "Helvetica Neue",   "Microsoft Sans Serif", "Microsoft YaHei",  "Gulim",
    "Malgun Gothic",  "MS Gothic",           "Nirmala UI",       "FreeSans",             "Droid Sans",       "DejaVu Sans",
    "Liberation Sans", "WenQuanYi Micro Hei", "HYSong",          "NanumGothic",          "TakaoGothic",      "Noto Sans CJK JP",
    "Noto Sans CJK KR", "Noto Sans CJK SC",   "Noto Sans CJK TC", "Droid Sans Fallback",  "LastResort",
};
static_assert(sizeof(kFallbackFamilies) / sizeof(kFallbackFamilies[0]) == 23, "the fallback list has 23 families");

// By style: the name a face calls its style by when it is that style's own file, and what the
// installed-name list adds to the family.
constexpr const char* kCanonicalStyleNames[] = {"Regular", "Bold", "Italic", "Bold Italic"};
constexpr const char* kInstalledNameSuffixes[] = {"", " Bold", " Italic", " Bold Italic"};

// By style: the names a family's plain face of that style goes by.
constexpr const char* kPlainStyleNames[][4] = {
    {"Regular", "Book", "Normal", "Roman"},
    {"Bold", nullptr, nullptr, nullptr},
    {"Italic", "Oblique", nullptr, nullptr},
    {"Bold Italic", "Bold Oblique", nullptr, nullptr},
};
constexpr int32_t kRegularWeight = 400;
constexpr int32_t kBoldWeight = 700;

// Twice the distance of the face's weight from its style's, plus one for a style name that is
// not plain: the weight decides first, the name between faces of one weight.
uint32_t Plainness(FontStyle style, int32_t weight, const String& styleName)
{
    // Bold is bit 0 and italic bit 1, so the mask yields 0 to 3 and stays inside the four-row
    // style tables; 3 picks the "Bold Italic" row.
    const uint32_t styleIndex = static_cast<uint32_t>(style) & 3;
    const int32_t styleWeight = (styleIndex & kFontStyleBold) != 0 ? kBoldWeight : kRegularWeight;
    // A weight of 0 means the face has no OS/2 table. It counts as distance 0, so such a face
    // competes by its style name alone.
    const int32_t distance = weight > 0 ? std::abs(weight - styleWeight) : 0;
    bool plainName = false;
    for (const char* name : kPlainStyleNames[styleIndex])
        plainName = plainName || (name != nullptr && styleName == name);
    // Doubling keeps the lowest bit free for the name. For the regular style, "Book" at 400 gives
    // 0, "Condensed" at 400 gives 1 and "ExtraLight" at 200 gives 2 * 200 + 1 = 401.
    return 2 * static_cast<uint32_t>(distance) + (plainName ? 0 : 1);
}

const char* s_FolderForTesting = nullptr;
int32_t s_ScanCount = 0;

// ftw passes no user pointer to its callback, so the folders are collected through the engine's
// state. Returning 0 keeps the walk going; any other value would end it.
int CollectFontFolder(const char* path, const struct stat*, int typeFlag)
{
    if (typeFlag == FTW_D)
    {
        if (dynamic_array<String>* folders = GetFontEngineState().fontFolders)
            folders->push_back(String(path, kMemFont));
    }
    return 0;
}

bool HasFontExtension(const String& path)
{
    String extension = GetPathExtension(path);
    for (char& c : extension)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    for (const char* candidate : kFontExtensions)
    {
        if (extension == candidate)
            return true;
    }
    return false;
}
} // namespace

const OSFontFile* OSFontTable::Find(const FontFaceKey& key) const
{
    const Entries::const_iterator found = m_Entries.find(key);
    return found != m_Entries.end() ? &found->second : nullptr;
}

void DestroyOSFontTable()
{
    FontEngineState& engine = GetFontEngineState();
    if (engine.osFontTable == nullptr)
        return;
    MORIX_DELETE(engine.osFontTable, kMemFont);
    // The null pointer is what makes the next GetOSFontTable call create and scan again; left set,
    // it would hand out freed memory.
    engine.osFontTable = nullptr;
}

namespace FontEngine
{
const char* GetOSFontFolder() { return s_FolderForTesting != nullptr ? s_FolderForTesting : kSystemFontFolder; }

void SetOSFontFolderForTesting(const char* folder)
{
    // Only the pointer is kept, so the string must stay alive until another folder or null is set.
    s_FolderForTesting = folder;
    DestroyOSFontTable();
}

int32_t GetOSFontScanCountForTesting() { return s_ScanCount; }

void ScanOSFontFiles(dynamic_array<String>& paths)
{
    ++s_ScanCount;
    paths.clear();
    dynamic_array<String>* folders = GetFontEngineState().fontFolders;
    if (folders == nullptr)
        return;
    // CollectFontFolder only appends, so folders left from an earlier scan would have their files
    // listed twice.
    folders->ReleaseStorage();
    // A missing font folder reports no directory to the callback, which leaves the folder list and
    // therefore the paths empty.
    ftw(GetOSFontFolder(), &CollectFontFolder, kMaxOpenFolders);
    for (const String& folder : *folders)
    {
        // The order inside a folder matters: of equally plain faces the earlier one normally keeps
        // the entry, so sorted entries make that choice repeatable.
        SortedPathSet entries(kMemTempAlloc);
        GetFolderContentsAtPath(folder, entries, kFolderContentsRelativeToCurrentDirectory, String(kMemTempAlloc));
        for (const String& path : entries)
        {
            if (HasFontExtension(path))
                paths.push_back(path);
        }
    }
}

void AddOSFontFile(const String& path)
{
    FontEngineState& engine = GetFontEngineState();
    if (engine.osFontTable == nullptr)
        return;
    OSFontTable::Entries& entries = engine.osFontTable->GetEntries();
    // The real count is known only once a face is open. Starting at 1 lets face 0 be tried; a
    // collection that then reports 3 extends the loop to faces 1 and 2, while a file whose face 0
    // does not open is left after that one attempt.
    int32_t faceCount = 1;
    for (int32_t faceIndex = 0; faceIndex < faceCount; ++faceIndex)
    {
        FreeTypeFaceHandle face = OpenFreeTypeFace(engine.library, path.c_str(), faceIndex);
        if (face == nullptr)
            continue;
        const FreeTypeFaceInfo info = GetFreeTypeFaceInfo(face);
        faceCount = info.faceCount;
        const bool entered = info.familyName != nullptr && info.scalable;
        FontFaceKey key;
        String styleName(kMemTempAlloc);
        if (entered)
        {
            // The names belong to the open face, so they are copied before DoneFreeTypeFace ends
            // their life.
            key.family = info.familyName;
            key.style = info.style;
            styleName = info.styleName != nullptr ? info.styleName : "";
        }
        DoneFreeTypeFace(face);
        if (!entered)
            continue;
        const uint32_t plainness = Plainness(key.style, info.weight, styleName);
        const auto [at, inserted] = entries.try_emplace(key);
        OSFontFile& file = at->second;
        if (!inserted && file.path == path && file.faceIndex == faceIndex)
            continue;
        // "DejaVu Sans" is its Book face, not the ExtraLight one that sorts first.
        const bool plainer = plainness < file.plainness;
        // With equal plainness the canonical name takes the entry over: a later "Regular" replaces
        // "Book", both at 0, but a later "Roman" does not. Among several canonical faces the last
        // one added stays.
        const bool asPlainAndCanonical =
            plainness == file.plainness && styleName == kCanonicalStyleNames[static_cast<uint32_t>(key.style) & 3];
        // A new entry starts with plainness 0, which no face can undercut, so inserted has to be
        // tested on its own or a first face scoring 401 would leave its entry without a path.
        if (inserted || plainer || asPlainAndCanonical)
        {
            file.path = path;
            file.faceIndex = faceIndex;
            file.plainness = plainness;
        }
    }
}

void CreateOSFontTable()
{
    FontEngineState& engine = GetFontEngineState();
    if (engine.osFontTable == nullptr)
        engine.osFontTable = MORIX_NEW(OSFontTable, kMemFont);
}

void BuildOSFontTable()
{
    dynamic_array<String> paths(kMemTempAlloc);
    ScanOSFontFiles(paths);
    for (const String& path : paths)
        AddOSFontFile(path);
}

OSFontTable& GetOSFontTable()
{
    FontEngineState& engine = GetFontEngineState();
    if (engine.osFontTable == nullptr)
    {
        // The table must exist before the build, because AddOSFontFile drops every path while
        // there is none.
        CreateOSFontTable();
        BuildOSFontTable();
    }
    return *engine.osFontTable;
}

void GetOSInstalledFontNames(dynamic_array<String>& names)
{
    for (const auto& [key, file] : GetOSFontTable().GetEntries())
    {
        String name(key.family.c_str(), key.family.length(), kMemFont);
        name += kInstalledNameSuffixes[static_cast<uint32_t>(key.style) & 3];
        names.push_back(name);
    }
}

const dynamic_array<String>& GetFallbackFamilyNames()
{
    FontEngineState& engine = GetFontEngineState();
    // A stopped engine has no list: nothing to fall back to.
    static const dynamic_array<String> s_None(kMemFont);
    if (engine.fallbackFamilies == nullptr)
        return s_None;
    // Empty means not filled yet, so later calls return the same list without adding the families
    // again.
    if (engine.fallbackFamilies->empty())
    {
        for (const char* family : kFallbackFamilies)
            engine.fallbackFamilies->push_back(String(family, kMemFont));
    }
    return *engine.fallbackFamilies;
}
} // namespace FontEngine
} // namespace morix
