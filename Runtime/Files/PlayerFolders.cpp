#include "Runtime/Files/PlayerFolders.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <new>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Strings/PathNames.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VfsEntry.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const CompanyProductNames*> s_Names;

// isalnum and isspace of the C library for a byte above 0; bytes of 128 and above never
// qualify, whatever the locale.
bool IsNameCharacter(unsigned char byte) { return byte > 0 && byte < 128 && (std::isalnum(byte) != 0 || std::isspace(byte) != 0); }

bool IsInvalidPathCharacter(unsigned char byte) { return byte == '\0' || std::strchr("\"%*./:<>?\\|", byte) != nullptr; }

String CompanyName()
{
    const CompanyProductNames* names = s_Names.Get();
    return names != nullptr && names->GetCompanyName != nullptr ? names->GetCompanyName() : String();
}

String ProductName()
{
    const CompanyProductNames* names = s_Names.Get();
    return names != nullptr && names->GetProductName != nullptr ? names->GetProductName() : String();
}

void CleanParts(CompanyProductVariant variant, const String& company, const String& product, String& cleanCompany, String& cleanProduct)
{
    switch (variant)
    {
        case kCompanyProductAfterInvalid:
            cleanCompany = ReplaceAfterInvalidNameCharacters(company);
            cleanProduct = ReplaceAfterInvalidNameCharacters(product);
            return;
        case kCompanyProductInvalidName:
            cleanCompany = ReplaceInvalidNameCharacters(company);
            cleanProduct = ReplaceInvalidNameCharacters(product);
            return;
        case kCompanyProductProductKept:
            cleanCompany = ReplaceInvalidPathCharacters(company);
            cleanProduct = product;
            return;
        case kCompanyProductInvalidPath:
        default:
            cleanCompany = ReplaceInvalidPathCharacters(company);
            cleanProduct = ReplaceInvalidPathCharacters(product);
            return;
    }
}

// A product name kept as it is names a folder beside or above the company's folder, or
// outside the base, when it is ".." or holds a separator ('\\' becomes '/' when the path is
// bound).
bool LeavesTheBase(const String& product)
{
    const char* text = product.c_str();
    return std::strcmp(text, "..") == 0 || std::strchr(text, '/') != nullptr || std::strchr(text, '\\') != nullptr;
}

bool NamesArePresent()
{
    const CompanyProductNames* names = s_Names.Get();
    return names != nullptr && names->ArePresent != nullptr && names->ArePresent();
}

// The preferences folder once it was computed from the player settings' names. Never
// destroyed: the log and the preferences may ask for it during shutdown.
struct KeptPreferencesFolder
{
    Mutex mutex;
    String folder;
};

KeptPreferencesFolder& GetKeptPreferencesFolder()
{
    alignas(KeptPreferencesFolder) static unsigned char storage[sizeof(KeptPreferencesFolder)];
    static KeptPreferencesFolder* kept = new (storage) KeptPreferencesFolder();
    return *kept;
}

String DrawGUIDDigits(GUIDSource source)
{
    GUID guid;
    (source != nullptr ? source : &GenerateRandomGUIDBytes)(guid);
    return FormatGUIDHex(guid);
}
} // namespace

void SetCompanyProductNames(const CompanyProductNames* names) { s_Names.Set(names); }
const CompanyProductNames* GetCompanyProductNames() { return s_Names.Get(); }

String ReplaceAfterInvalidNameCharacters(const String& name)
{
    String result(name);
    for (size_t i = 1; i < name.size(); ++i)
    {
        if (!IsNameCharacter(static_cast<unsigned char>(name[i - 1])))
            result[i] = '_';
    }
    return result;
}

String ReplaceInvalidNameCharacters(const String& name)
{
    String result(name);
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (!IsNameCharacter(static_cast<unsigned char>(name[i])))
            result[i] = '_';
    }
    return result;
}

String ReplaceInvalidPathCharacters(const String& name)
{
    String result(name);
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (IsInvalidPathCharacter(static_cast<unsigned char>(name[i])))
            result[i] = '_';
    }
    return result;
}

String MakeCompanyProductPath(CompanyProductVariant variant, const String& company, const String& product)
{
    String cleanCompany;
    String cleanProduct;
    CleanParts(variant, company, product, cleanCompany, cleanProduct);
    return JoinPaths(cleanCompany, cleanProduct);
}

String MakeCompanyProductName(CompanyProductVariant variant, const String& company, const String& product)
{
    String cleanCompany;
    String cleanProduct;
    CleanParts(variant, company, product, cleanCompany, cleanProduct);
    cleanCompany.push_back('_');
    cleanCompany += cleanProduct;
    return cleanCompany;
}

String MakeCompanyProductPath(CompanyProductVariant variant) { return MakeCompanyProductPath(variant, CompanyName(), ProductName()); }

String MakeCompanyProductName(CompanyProductVariant variant) { return MakeCompanyProductName(variant, CompanyName(), ProductName()); }

bool FindCompanyProductFolder(const String& base, String& result)
{
    const String company = CompanyName();
    const String product = ProductName();
    for (CompanyProductVariant variant : {kCompanyProductAfterInvalid, kCompanyProductInvalidName, kCompanyProductProductKept})
    {
        if (variant == kCompanyProductProductKept && LeavesTheBase(product))
        {
            MORIX_LOG_WARNING("The product name \"%s\" names a folder outside the company's folder in \"%s\"; that folder "
                              "layout is not looked for.",
                              product.c_str(), base.c_str());
            continue;
        }
        String candidate = JoinPaths(base, MakeCompanyProductPath(variant, company, product));
        if (DirectoryExists(candidate))
        {
            result = candidate;
            return true;
        }
    }
    result = JoinPaths(base, MakeCompanyProductPath(kCompanyProductInvalidPath, company, product));
    return false;
}

String FindOrCreateCompanyProductFolder(const String& base)
{
    if (base.empty())
        return String();
    String folder;
    if (FindCompanyProductFolder(base, folder))
        return folder;
    return CreateDirectoryRecursive(folder) ? folder : String();
}

String GetDataPath() { return GetDataFolder(); }

String GetStreamingAssetsPath() { return JoinPaths(GetDataFolder(), String("StreamingAssets")); }

String GetPersistentDataPath() { return FindOrCreateCompanyProductFolder(GetUserConfigFolder()); }

String GetTemporaryCachePath() { return FindOrCreateCompanyProductFolder(GetCacheFolder()); }

String GetDefaultCacheFolderName() { return GetDefaultCacheFolderName(String()); }

String GetDefaultCacheFolderName(const String& cachingRoot)
{
    const String company = CompanyName();
    const String product = ProductName();
    for (CompanyProductVariant variant : {kCompanyProductAfterInvalid, kCompanyProductInvalidName})
    {
        String name = MakeCompanyProductName(variant, company, product);
        if (DirectoryExists(cachingRoot.empty() ? name : JoinPaths(cachingRoot, name)))
            return name;
    }
    return MakeCompanyProductName(kCompanyProductInvalidPath, company, product);
}

String GetPreferencesFolder()
{
    KeptPreferencesFolder& kept = GetKeptPreferencesFolder();
    MutexLock lock(kept.mutex);
    if (!kept.folder.empty())
        return kept.folder;
    String folder = GetUserConfigFolder();
    if (folder.empty())
        return folder;
    const bool present = NamesArePresent();
    const String unknown("unknown");
    for (const String& name : {present ? CompanyName() : unknown, present ? ProductName() : unknown})
    {
        folder = JoinPaths(folder, MakeValidFileName(name));
        if (!DirectoryExists(folder))
        {
            LogPrintf("PlayerPrefs - Creating folder: %s\n", folder.c_str());
            CreateDirectoryRecursive(folder);
        }
    }
    if (present)
        kept.folder = folder;
    return folder;
}

String GetUniquePathWithPrefix(const String& prefix, GUIDSource source)
{
    for (;;)
    {
        String candidate(prefix);
        candidate += DrawGUIDDigits(source);
        if (!FileExists(candidate))
            return candidate;
    }
}

String GetUniquePathInFolder(const String& folder, GUIDSource source)
{
    for (;;)
    {
        String candidate = JoinPaths(folder, DrawGUIDDigits(source));
        if (!FileExists(candidate))
            return candidate;
    }
}

String GetUniqueTempPath() { return GetUniquePathWithPrefix(String("Temp/MorixTempFile-")); }

bool IsFolderWritable(const String& folder)
{
    const String candidate = ResolveFileSystemPath(GetUniquePathWithPrefix(JoinPaths(folder, String("MorixTempFile-"))));
    // An entry cuts a path it cannot hold, and the cut path could name another file.
    if (candidate.empty() || !VfsEntry::FitsPath(candidate.c_str()))
        return false;
    VfsEntry probe(candidate.c_str());
    const bool created = probe.CreateFile();
    probe.Delete(false);
    probe.Detach();
    return created;
}

String CreateUniqueTemporaryCacheDirectory(const String& prefix, uint64_t attempts, GUIDSource source)
{
    for (uint64_t attempt = 0; attempt < attempts; ++attempt)
    {
        String candidate(prefix);
        candidate += DrawGUIDDigits(source);
        // An entry cuts a path it cannot hold, and the cut path could name another folder.
        if (!VfsEntry::FitsPath(candidate.c_str()))
        {
            MORIX_LOG_WARNING("Failed to create temporary cache directory '%s'", candidate.c_str());
            continue;
        }
        VfsEntry entry(candidate.c_str());
        if (entry.Exists())
        {
            MORIX_LOG_WARNING("Temporary cache directory '%s' exists", candidate.c_str());
            entry.Detach();
            continue;
        }
        const bool created = entry.CreateDirectory();
        entry.Detach();
        if (created)
            return candidate;
        MORIX_LOG_WARNING("Failed to create temporary cache directory '%s'", candidate.c_str());
    }
    return String();
}
} // namespace morix
