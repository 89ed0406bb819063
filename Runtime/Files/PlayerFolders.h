#pragma once
// The four folders a game finds through the scripting API (its data folder, the
// "StreamingAssets" folder in it, a persistent per-game folder and a per-game temporary
// cache folder) and the ways of making unique temporary names and folders.
//
// The per-game folders lie under the user's configuration and cache folders
// (LocalFileSystem's user-folder rule) and are named Company/Product after the player
// settings. Earlier layouts of the engine cleaned those names in different ways, so four
// name variants are tried: the first of variants 0, 1 and 2 that exists is used, and
// variant 3 is made when none does. Every answer is computed again on each call: nothing is
// cached, so a folder made or removed meanwhile is seen at once.
//
// The names come from the settings layer through CompanyProductNames; without that record
// both are empty.
//
// Beside them the per-product preferences folder (the player preferences, the log file and
// the single-instance lock live there). It follows its own naming and is kept once the
// player settings exist; see GetPreferencesFolder.
//
// Threads: any thread (the names record is read atomically; the file-system calls are
// those of FileUtilities).

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
struct GUID;

// The settings layer's company and product names ("companyName", "productName").
struct CompanyProductNames
{
    String (*GetCompanyName)() = nullptr;
    String (*GetProductName)() = nullptr;
    // Whether the player settings exist (a null member: they do not).
    bool (*ArePresent)() = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
void SetCompanyProductNames(const CompanyProductNames* names);
const CompanyProductNames* GetCompanyProductNames();

// The name-cleaning rules, byte by byte on a copy. A letter, digit or white space is a byte
// above 0 for which isalnum or isspace holds, so bytes of 128 and above never are one.
// Every byte that directly follows a byte that is no letter, digit or white space becomes
// '_' (tested on the bytes as they were; the first byte never changes).
String ReplaceAfterInvalidNameCharacters(const String& name);
// Every byte that is no letter, digit or white space becomes '_'.
String ReplaceInvalidNameCharacters(const String& name);
// Every NUL, '"', '%', '*', '.', '/', ':', '<', '>', '?', '\\' and '|' becomes '_'.
String ReplaceInvalidPathCharacters(const String& name);

// How the company and product parts of a folder name are cleaned.
enum CompanyProductVariant : int32_t
{
    kCompanyProductAfterInvalid = 0, // both by ReplaceAfterInvalidNameCharacters
    kCompanyProductInvalidName = 1,  // both by ReplaceInvalidNameCharacters
    kCompanyProductProductKept = 2,  // the company by ReplaceInvalidPathCharacters, the product unchanged
    kCompanyProductInvalidPath = 3,  // both by ReplaceInvalidPathCharacters
};

// Company/Product and Company_Product, the parts cleaned as the variant says.
String MakeCompanyProductPath(CompanyProductVariant variant, const String& company, const String& product);
String MakeCompanyProductName(CompanyProductVariant variant, const String& company, const String& product);
// The same with the names of the installed record.
String MakeCompanyProductPath(CompanyProductVariant variant);
String MakeCompanyProductName(CompanyProductVariant variant);

// The first existing folder of variants 0, 1 and 2 under base (true), else the variant-3
// path (false). Variant 2 keeps the product name as it is; a product name that is ".." or
// holds a '/' or '\\' would name a folder outside the company's folder (or outside base), so
// that variant is then skipped with a warning.
bool FindCompanyProductFolder(const String& base, String& result);
// The found folder, else the variant-3 folder made with its missing parents; empty for an
// empty base or when the folder cannot be made.
String FindOrCreateCompanyProductFolder(const String& base);

// The data folder.
String GetDataPath();
// The data folder joined with "StreamingAssets"; nothing is tested or made.
String GetStreamingAssetsPath();
// The per-game folders under the user configuration and the user cache folder.
String GetPersistentDataPath();
String GetTemporaryCachePath();
// The Company_Product name the download caches use: variant 0 or 1 when a folder of that
// name exists in the current directory, else variant 3.
String GetDefaultCacheFolderName();
// The same with the earlier rules' folders looked for in the caching root, where a default
// cache of an earlier naming lives: the manager names its default cache by this one.
String GetDefaultCacheFolderName(const String& cachingRoot);

// The user configuration folder joined with the company and then the product name, each made
// a valid file name (MakeValidFileName); "unknown" for both while the player settings do
// not exist. A missing folder on the way is made with its parents, after the line
// "PlayerPrefs - Creating folder: %s\n" through LogPrintf (whether making it worked is not
// checked). Empty without a user configuration folder. The first answer computed from the
// player settings' names is kept and answered from then on without looking at the disk.
String GetPreferencesFolder();

// Where the random GUIDs of the unique names come from (tests give a fixed sequence).
using GUIDSource = void (*)(GUID& guid);

// The prefix followed by 32 lower-case hex digits of a random GUID, drawn again while a file
// of that name exists (a folder does not count).
String GetUniquePathWithPrefix(const String& prefix, GUIDSource source = nullptr);
// The folder joined with 32 hex digits, drawn the same way.
String GetUniquePathInFolder(const String& folder, GUIDSource source = nullptr);
// GetUniquePathWithPrefix of "Temp/MorixTempFile-", relative to the current directory.
String GetUniqueTempPath();
// Whether an empty file can be made in the folder; the probe file is deleted again. A probe
// path longer than a path entry holds answers false (cut short it would name another file).
bool IsFolderWritable(const String& folder);
// Makes the folder named prefix + 32 hex digits (no separator is added), trying at most
// attempts fresh names: a name that exists logs "Temporary cache directory '%s' exists", a
// folder that cannot be made "Failed to create temporary cache directory '%s'" (warnings).
// A name longer than a path entry holds counts as a failed attempt. The folder made, or
// empty after the last attempt.
String CreateUniqueTemporaryCacheDirectory(const String& prefix, uint64_t attempts, GUIDSource source = nullptr);
} // namespace morix
