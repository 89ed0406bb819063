#include "Modules/TextRendering/FontEngine/OSFontTable.h"

#include <ftw.h>

#include <cstring>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Strings/PathUtilities.h"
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

const char* s_FolderForTesting = nullptr;
int32_t s_ScanCount = 0;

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
    engine.osFontTable = nullptr;
}

namespace FontEngine
{
const char* GetOSFontFolder() { return s_FolderForTesting != nullptr ? s_FolderForTesting : kSystemFontFolder; }

void SetOSFontFolderForTesting(const char* folder)
{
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
    folders->ReleaseStorage();
    ftw(GetOSFontFolder(), &CollectFontFolder, kMaxOpenFolders);
    for (const String& folder : *folders)
    {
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
            key.family = info.familyName;
            key.style = info.style;
            styleName = info.styleName != nullptr ? info.styleName : "";
        }
        DoneFreeTypeFace(face);
        if (!entered)
            continue;
        const auto [at, inserted] = entries.try_emplace(key);
        OSFontFile& file = at->second;
        if (inserted)
        {
            file.path = path;
            file.faceIndex = faceIndex;
            continue;
        }
        if (file.path == path && file.faceIndex == faceIndex)
            continue;
        if (styleName == kCanonicalStyleNames[static_cast<uint32_t>(key.style) & 3])
        {
            file.path = path;
            file.faceIndex = faceIndex;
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
    if (engine.fallbackFamilies->empty())
    {
        for (const char* family : kFallbackFamilies)
            engine.fallbackFamilies->push_back(String(family, kMemFont));
    }
    return *engine.fallbackFamilies;
}
} // namespace FontEngine
} // namespace morix
