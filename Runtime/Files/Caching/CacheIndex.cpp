// The cache's two "__info" files and the "ReadCacheIndex" thread that rebuilds its entries.
//
// Cache info file (in the cache folder): "%llu\n%d\n%llu\n", the expiration time, 1 and the
// oldest last-used time. Version info file (in a version folder): "-1", the last-used time,
// the file count and one file name a line. Readers split at newlines and skip empty pieces;
// numbers are read as 64-bit decimals so that times after 2038 survive.

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/Caching/Cache.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/ScopedFile.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix
{
namespace
{
constexpr const char kInfoFileName[] = "__info";
constexpr const char kInfoTemporaryName[] = "__info.new";
// Far above any real version (a bundle has one file); a larger count is a damaged file.
constexpr int64_t kLargestFileCount = 65536;
constexpr uint32_t kInfoAttributeFlags = 10;

int64_t IndexNow() { return static_cast<int64_t>(std::time(nullptr)); }

// The non-empty pieces between newlines.
void SplitLines(const String& text, dynamic_array<String>& lines)
{
    const char* characters = text.c_str();
    size_t start = 0;
    for (size_t i = 0; i <= text.length(); ++i)
    {
        if (i < text.length() && characters[i] != '\n')
            continue;
        if (i > start)
            lines.push_back(String(characters + start, i - start, kMemTempAlloc));
        start = i + 1;
    }
}

bool ReadInfoLines(const String& folder, dynamic_array<String>& lines)
{
    String text(kMemTempAlloc);
    if (!ReadTextFile(JoinPaths(folder, String(kInfoFileName)), text))
        return false;
    SplitLines(text, lines);
    return true;
}

int64_t ParseNumber(const String& line) { return ParseInt64(line.c_str()); }

// Whether a version folder is there as its own name is spelled (lower-case hex digits, as
// versions are written); the folders above it keep the file system's match ignoring case. On
// the local disk that is one or two status queries: matching the version's name ignoring case
// would list its bundle's folder, thousands of versions, for every cache a version is not in.
bool VersionFolderIsThere(const String& fullPath)
{
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    VfsHandler* handler = fileSystem != nullptr ? fileSystem->FindHandler(fullPath.c_str()) : nullptr;
    const String parent = ParentPath(fullPath);
    // Elsewhere than on the local disk the reading of the info file decides.
    if (handler == nullptr || std::strcmp(handler->Name(), "Local") != 0 || parent.empty())
        return true;
    struct stat status;
    if (stat(fullPath.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode);
    if (stat(parent.c_str(), &status) == 0)
        return false;
    // The bundle's folder spelled otherwise: found as the file system finds it.
    VfsEntry folder(parent.c_str());
    String exact(folder.GetPath(), kMemTempAlloc);
    folder.Detach();
    exact.push_back('/');
    exact.Append(LastPathComponent(fullPath));
    return stat(exact.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Written beside the file and renamed over it, so readers see the old file or the new one.
bool WriteInfoText(const String& folder, const String& text)
{
    const String temporary = JoinPaths(folder, String(kInfoTemporaryName));
    const String final = JoinPaths(folder, String(kInfoFileName));
    bool written = false;
    {
        ScopedFile file;
        if (!file.Open(temporary, kVfsOpenWrite, ScopedFile::kOpenNoRetry))
            return false;
        SetPathAttributeFlags(temporary, kInfoAttributeFlags, kInfoAttributeFlags);
        written = file.Write(text.c_str(), text.length());
        written = file.Close() && written;
    }
    if (written)
    {
        VfsEntry from(temporary.c_str());
        VfsEntry to(final.c_str());
        written = from.GetHandler() != nullptr && from.GetHandler() == to.GetHandler() && from.GetHandler()->MoveFile(from, to);
        from.Detach();
        to.Detach();
    }
    if (!written)
        DeletePathIfExists(temporary.c_str(), false);
    return written;
}
} // namespace

bool Cache::ReadCacheIndex(bool asynchronous)
{
    SetExpirationTime(IndexNow() + GetExpirationDelay());
    ReadInfoFile();
    if (!asynchronous)
    {
        m_Ready.store(true, std::memory_order_release);
        return true;
    }
    // A reader of an earlier call finishes before this one starts over.
    m_IndexReader.Join(true);
    m_Ready.store(false, std::memory_order_release);
    {
        MutexLock lock(m_Mutex);
        m_UsedBytes.store(0, std::memory_order_relaxed);
        m_Entries.clear();
    }
    m_IndexReader.Start(&Cache::ReadCacheIndexThread, this);
    return true;
}

void* Cache::ReadCacheIndexThread(void* data)
{
    Cache& cache = *static_cast<Cache*>(data);
    CacheFolderSizes* sizes = MORIX_NEW(CacheFolderSizes, kMemCachingManager);
    CollectFolderSizes(cache.m_Path, *sizes, true);
    for (const auto& folder : *sizes)
    {
        if (cache.IsReady())
            break;
        cache.AddEntry(folder.first, folder.second);
        if (cache.m_IndexReader.IsQuitRequested())
            break;
    }
    {
        MutexLock lock(cache.m_Mutex);
        cache.WriteInfoFile();
        cache.m_Ready.store(true, std::memory_order_release);
    }
    MORIX_DELETE(sizes, kMemCachingManager);
    return nullptr;
}

bool CollectFolderSizes(const String& folder, CacheFolderSizes& sizes, bool topLevel)
{
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    SortedPathSet items(kMemTempAlloc);
    if (fileSystem != nullptr && !folder.empty())
    {
        const VfsListingFilter filter = topLevel ? static_cast<VfsListingFilter>(kVfsSkipHiddenFiles | kVfsSkipVisibleFiles) : kVfsListAll;
        GetFolderContentsAtPathFiltered(folder, filter, items, kFolderContentsFullPath, String());
    }
    int64_t sum = 0;
    for (const String& item : items)
    {
        if (DirectoryExists(item))
            CollectFolderSizes(item, sizes, false);
        else
            sum += static_cast<int64_t>(GetFileLength(item));
    }
    if (sum != 0)
        sizes.emplace(String(folder.c_str(), folder.length(), kMemCachingManager), sum);
    return true;
}

void Cache::AddEntry(const String& folder, int64_t size)
{
    int64_t lastUsed = 0;
    dynamic_array<String> lines(kMemTempAlloc);
    if (ReadInfoLines(folder, lines) && lines.size() >= 2 && ParseNumber(lines[0]) < 0)
        lastUsed = ParseNumber(lines[1]);
    if (lastUsed > 0 && lastUsed < IndexNow() - GetExpirationDelay())
    {
        DeletePathRecursive(folder);
        return;
    }
    MutexLock lock(m_Mutex);
    m_UsedBytes.fetch_add(size, std::memory_order_relaxed);
    m_Entries.insert(CacheEntry{String(folder.c_str(), folder.length(), m_Label), size, lastUsed});
}

bool Cache::ReadInfoFile()
{
    dynamic_array<String> lines(kMemTempAlloc);
    if (!ReadInfoLines(m_Path, lines) || lines.empty())
        return false;
    SetExpirationTime(ParseNumber(lines[0]));
    if (lines.size() >= 2)
    {
        if (ParseNumber(lines[1]) <= 0 || lines.size() < 3)
            return false;
    }
    return true;
}

void Cache::WriteInfoFile()
{
    if (m_ReadOnly || !DirectoryExists(m_Path))
        return;
    WriteInfoFileText();
}

void Cache::WriteInfoFileText()
{
    MutexLock lock(m_Mutex);
    const int64_t oldest = m_Entries.empty() ? 0 : m_Entries.begin()->lastUsed;
    const String text =
        FormatString("%llu\n%d\n%llu\n", static_cast<unsigned long long>(GetExpirationTime()), 1, static_cast<unsigned long long>(oldest));
    WriteInfoText(m_Path, text);
}

void Cache::SetExpirationDelay(int32_t seconds)
{
    if (seconds > kMaximumExpirationDelay)
    {
        MORIX_LOG_ERROR("Cache expiration may not be higher then %d", kMaximumExpirationDelay);
        seconds = kMaximumExpirationDelay;
    }
    m_ExpirationDelay.store(seconds, std::memory_order_relaxed);
    if (m_ReadOnly || !DirectoryExists(m_Path))
        return;
    MutexLock lock(m_Mutex);
    SetExpirationTime(IndexNow() + seconds);
    WriteInfoFileText();
}

bool Cache::FindCachedVersion(const String& relative, String& fullPath, dynamic_array<String>& names) const
{
    names.clear();
    fullPath = GetFullPath(relative, false);
    return !fullPath.empty() && VersionFolderIsThere(fullPath) && ReadVersionInfo(fullPath, nullptr, &names);
}

int32_t WriteVersionInfo(const String& folder, const dynamic_array<String>& names, int64_t time)
{
    String text = FormatString("-1\n%" PRId64 "\n%zu\n", time, names.size());
    for (const String& name : names)
    {
        text.Append(name);
        text.Append("\n", 1);
    }
    if (text.length() > 0x7fffffff || !WriteInfoText(folder, text))
        return 0;
    return static_cast<int32_t>(text.length());
}

int32_t WriteVersionInfoNow(const String& folder, const dynamic_array<String>& names)
{
    return WriteVersionInfo(folder, names, IndexNow());
}

bool ReadVersionInfo(const String& folder, int64_t* time, dynamic_array<String>* names)
{
    dynamic_array<String> lines(kMemTempAlloc);
    if (!ReadInfoLines(folder, lines))
        return false;
    if (lines.size() < 2 || ParseNumber(lines[0]) >= 0)
        return false;
    if (time != nullptr)
        *time = ParseNumber(lines[1]);
    if (lines.size() < 3)
        return false;
    if (names == nullptr)
        return true;
    const int64_t count = ParseNumber(lines[2]);
    // A negative or huge count is a damaged file, never a size to allocate.
    if (count < 0 || count > kLargestFileCount)
        return false;
    names->clear();
    names->resize_initialized(static_cast<size_t>(count), String(kMemString));
    if (lines.size() < 4)
        return false;
    size_t copied = 0;
    for (size_t i = 3; i < lines.size() && copied < static_cast<size_t>(count); ++i, ++copied)
        (*names)[copied] = lines[i];
    return copied == static_cast<size_t>(count);
}
} // namespace morix
