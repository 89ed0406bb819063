#include "Runtime/Files/Caching/CachingManager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Foundation/Containers/SortedArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Files/ScopedFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix
{
namespace
{
// The header's first line; then the time, the file count and one file name a line.
constexpr const char kHeaderMagic[] = "morix-cache 1";
// A header longer than this is not one of ours.
constexpr uint64_t kLargestHeader = 64 * 1024;
constexpr uint32_t kLargestHeaderFileCount = 256;
constexpr uint64_t kTemporaryFolderAttempts = 100;

// Every cache made in the process takes the next handle.
std::atomic<int32_t> s_NextHandle{0};

const VfsListingFilter kFoldersOnly = static_cast<VfsListingFilter>(kVfsSkipHiddenFiles | kVfsSkipVisibleFiles);

bool IsVersionFolderName(const String& name)
{
    if (name.length() != 32)
        return false;
    for (size_t i = 0; i < name.length(); ++i)
    {
        const char c = name.c_str()[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// A header file name is a plain name inside the folder.
bool IsPlainFileName(const char* name, size_t length)
{
    if (length == 0 || (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    for (size_t i = 0; i < length; ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == '\0')
            return false;
    return true;
}

uint64_t FolderSize(const String& folder)
{
    SortedPathSet files(kMemCachingManager);
    GetFolderContentsAtPathRecursive(folder, files, kFolderContentsFullPath, String());
    uint64_t total = 0;
    for (const String& file : files)
        if (!DirectoryExists(file))
            total += GetFileLength(file);
    return total;
}
// The bundle's folder inside a cache: the cache name when given, else the URL's last path
// component up to its query; without the extension of its last component; one folder name,
// whatever characters the name holds.
String BundleFolderBase(const String& url, const String& cacheName)
{
    String name(kMemString);
    if (!cacheName.empty())
        name.Assign(cacheName);
    else
    {
        const char* text = url.c_str();
        size_t end = url.length();
        if (const char* query = std::strchr(text, '?'))
            end = static_cast<size_t>(query - text);
        size_t start = end;
        while (start > 0 && text[start - 1] != '/' && text[start - 1] != '\\')
            --start;
        name.AssignChars(text + start, end - start);
    }
    name = PathWithoutExtension(name);
    // Separators and control characters would reach elsewhere.
    String safe(kMemString);
    for (size_t i = 0; i < name.length(); ++i)
    {
        const char c = name.c_str()[i];
        const bool bad = c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
        safe.Append(bad ? "_" : &name.c_str()[i], 1);
    }
    const bool reserved = safe.empty() || safe == "." || safe == ".." || safe == CachingManager::kTemporaryFolderName;
    return reserved ? FormatString("_%s", safe.c_str()) : safe;
}

// The first line of the folder's "__info" file when it holds a number, else the time a
// cache read now would give it.
int64_t ExpirationTimeOf(const String& folder)
{
    String text;
    if (ReadTextFile(JoinPaths(folder, String(CachingManager::kHeaderFileName)), text))
    {
        char* end = nullptr;
        const long long stored = std::strtoll(text.c_str(), &end, 10);
        if (end != text.c_str())
            return static_cast<int64_t>(stored);
    }
    return static_cast<int64_t>(std::time(nullptr)) + kDefaultCacheExpirationDelay;
}
} // namespace

DownloadCache::DownloadCache(int32_t handle, const String& path)
    : m_References(1)
    , m_Handle(handle)
    , m_Path(path.c_str(), kMemCachingManager)
    , m_MaximumBytes(kDefaultMaximumBytes)
    , m_BytesUsed(0)
    , m_Index(kMemCachingManager)
    , m_InUse(kMemCachingManager)
{
    ScanFolders();
}

DownloadCache::~DownloadCache()
{
    for (FolderInUse& entry : m_InUse)
        MORIX_DELETE(entry.lock, kMemCachingManager);
}

void DownloadCache::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        MORIX_DELETE(this, kMemCachingManager);
}

// Every "<name>/<version hex>" folder with a readable header, its size and header time.
void DownloadCache::ScanFolders()
{
    if (m_Path.empty() || !DirectoryExists(m_Path))
        return;
    SortedPathSet names(kMemCachingManager);
    GetFolderContentsAtPath(m_Path, names, kFolderContentsFullPath, String());
    for (const String& nameFolder : names)
    {
        if (LastPathComponent(nameFolder) == CachingManager::kTemporaryFolderName || !DirectoryExists(nameFolder))
            continue;
        SortedPathSet versions(kMemCachingManager);
        GetFolderContentsAtPath(nameFolder, versions, kFolderContentsFullPath, String());
        for (const String& folder : versions)
        {
            dynamic_array<String> files(kMemTempAlloc);
            int64_t time = 0;
            if (!IsVersionFolderName(LastPathComponent(folder)) || !CachingManager::ReadCacheHeader(folder, files, time))
                continue;
            const uint64_t size = FolderSize(folder);
            m_Index.push_back(IndexEntry{String(folder.c_str(), kMemCachingManager), size, time});
            m_BytesUsed += size;
        }
    }
}

String DownloadCache::GetFolderPath(const String& key, bool create) const
{
    const String folder = key.empty() ? m_Path : JoinPaths(m_Path, key);
    if (create && !DirectoryExists(folder) && !(CreateDirectoryRecursive(folder) && DirectoryExists(folder)))
        return String();
    return folder;
}

void DownloadCache::SetMaximumBytes(uint64_t bytes)
{
    MutexLock lock(m_Mutex);
    m_MaximumBytes = bytes;
}

uint64_t DownloadCache::GetMaximumBytes() const
{
    MutexLock lock(m_Mutex);
    return m_MaximumBytes;
}

uint64_t DownloadCache::GetBytesUsed() const
{
    MutexLock lock(m_Mutex);
    return m_BytesUsed;
}

uint64_t DownloadCache::GetFreeSpace() const
{
    uint64_t limitFree = 0;
    {
        MutexLock lock(m_Mutex);
        limitFree = m_MaximumBytes > m_BytesUsed ? m_MaximumBytes - m_BytesUsed : 0;
    }
    // The disk is asked at the nearest folder that exists.
    String probe = m_Path;
    while (!probe.empty() && !DirectoryExists(probe))
    {
        const String parent = ParentPath(probe);
        if (parent.length() >= probe.length())
            break;
        probe = parent;
    }
    uint64_t diskFree = 0;
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    if (fileSystem == nullptr || probe.empty() || !fileSystem->GetFreeSpace(probe.c_str(), diskFree))
        return limitFree;
    return limitFree < diskFree ? limitFree : diskFree;
}

bool DownloadCache::MakeRoom(uint64_t bytes)
{
    for (;;)
    {
        if (GetFreeSpace() >= bytes)
            return true;
        // The oldest access that may go: not in use here, and its lock file not held by
        // anyone (a folder being written, or in use by another process).
        String victim(kMemTempAlloc);
        {
            MutexLock lock(m_Mutex);
            const IndexEntry* oldest = nullptr;
            for (const IndexEntry& entry : m_Index)
            {
                if (FindInUse(entry.folder) != nullptr || IsFileLocked(JoinPaths(entry.folder, String(CachingManager::kLockFileName))))
                    continue;
                if (oldest == nullptr || entry.accessTime < oldest->accessTime)
                    oldest = &entry;
            }
            if (oldest == nullptr)
                return false;
            victim.Assign(oldest->folder);
        }
        DeletePathRecursive(victim);
        ForgetFolder(victim);
    }
}

DownloadCache::IndexEntry* DownloadCache::FindEntry(const String& folder)
{
    for (IndexEntry& entry : m_Index)
        if (entry.folder == folder)
            return &entry;
    return nullptr;
}

const DownloadCache::FolderInUse* DownloadCache::FindInUse(const String& folder) const
{
    for (const FolderInUse& entry : m_InUse)
        if (entry.folder == folder)
            return &entry;
    return nullptr;
}

void DownloadCache::RegisterFolderInUse(const String& folder)
{
    MutexLock lock(m_Mutex);
    for (FolderInUse& entry : m_InUse)
    {
        if (entry.folder == folder)
        {
            ++entry.uses;
            return;
        }
    }
    ScopedFile* lockFile = MORIX_NEW(ScopedFile, kMemCachingManager);
    const String lockPath = JoinPaths(folder, String(CachingManager::kLockFileName));
    if (!lockFile->Open(lockPath, kVfsOpenAppend, ScopedFile::kOpenNoRetry) || !lockFile->Lock(kVfsLockShared))
    {
        MORIX_LOG_WARNING("Couldn't lock cached folder '%s' while it is in use.", folder.c_str());
    }
    m_InUse.push_back(FolderInUse{String(folder.c_str(), kMemCachingManager), lockFile, 1});
}

bool DownloadCache::UnregisterFolderInUse(const String& folder)
{
    ScopedFile* lockFile = nullptr;
    {
        MutexLock lock(m_Mutex);
        size_t i = 0;
        while (i < m_InUse.size() && !(m_InUse[i].folder == folder))
            ++i;
        if (i == m_InUse.size())
            return false;
        if (--m_InUse[i].uses > 0)
            return true;
        lockFile = m_InUse[i].lock;
        m_InUse.erase(m_InUse.begin() + static_cast<ptrdiff_t>(i));
    }
    MORIX_DELETE(lockFile, kMemCachingManager);
    return true;
}

bool DownloadCache::IsFolderInUse(const String& folder) const
{
    MutexLock lock(m_Mutex);
    return FindInUse(folder) != nullptr;
}

void DownloadCache::AddSize(const String& folder, uint64_t bytes)
{
    MutexLock lock(m_Mutex);
    if (IndexEntry* entry = FindEntry(folder))
        entry->size += bytes;
    else
        m_Index.push_back(IndexEntry{String(folder.c_str(), kMemCachingManager), bytes, 0});
    m_BytesUsed += bytes;
}

void DownloadCache::RecordAccessTime(const String& folder, int64_t time)
{
    MutexLock lock(m_Mutex);
    if (IndexEntry* entry = FindEntry(folder))
        entry->accessTime = time;
    else
        m_Index.push_back(IndexEntry{String(folder.c_str(), kMemCachingManager), 0, time});
}

void DownloadCache::ForgetFolder(const String& folder)
{
    MutexLock lock(m_Mutex);
    for (size_t i = 0; i < m_Index.size(); ++i)
    {
        if (!(m_Index[i].folder == folder))
            continue;
        m_BytesUsed = m_BytesUsed > m_Index[i].size ? m_BytesUsed - m_Index[i].size : 0;
        m_Index.erase(m_Index.begin() + static_cast<ptrdiff_t>(i));
        return;
    }
}

bool DownloadCache::IsIndexed(const String& folder) const
{
    MutexLock lock(m_Mutex);
    for (const IndexEntry& entry : m_Index)
        if (entry.folder == folder)
            return true;
    return false;
}

CachingManager::CachingManager()
    : m_Caches(kMemCachingManager)
    , m_DefaultCache(nullptr)
    , m_Root(kMemCachingManager)
    , m_Compression(true)
{
}

CachingManager::~CachingManager()
{
    for (DownloadCache* cache : m_Caches)
        cache->Release();
}

DownloadCache* CachingManager::FindCacheByHandle(int32_t handle)
{
    MutexLock lock(m_Mutex);
    for (DownloadCache* cache : m_Caches)
        if (cache->GetHandle() == handle)
            return cache;
    return nullptr;
}

int32_t CachingManager::AddCache(const char* path)
{
    MutexLock lock(m_Mutex);
    const int32_t handle = s_NextHandle.fetch_add(1);
    m_Caches.push_back(MORIX_NEW(DownloadCache, kMemCachingManager, handle, String(path != nullptr ? path : "")));
    return handle;
}

bool CachingManager::RemoveCache(int32_t handle)
{
    DownloadCache* removed = nullptr;
    {
        MutexLock lock(m_Mutex);
        for (size_t i = 0; i < m_Caches.size() && removed == nullptr; ++i)
        {
            if (m_Caches[i]->GetHandle() != handle)
                continue;
            removed = m_Caches[i];
            m_Caches.erase(m_Caches.begin() + static_cast<ptrdiff_t>(i));
        }
        if (removed == m_DefaultCache)
            m_DefaultCache = nullptr;
    }
    if (removed == nullptr)
        return false;
    removed->Release();
    return true;
}

size_t CachingManager::GetCacheCount() const
{
    MutexLock lock(m_Mutex);
    return m_Caches.size();
}

void CachingManager::SetCachingRoot(const String& path)
{
    DownloadCache* previous = nullptr;
    {
        MutexLock lock(m_Mutex);
        m_Root.Assign(path);
        previous = m_DefaultCache;
        m_DefaultCache = nullptr;
        for (size_t i = 0; previous != nullptr && i < m_Caches.size(); ++i)
            if (m_Caches[i] == previous)
                m_Caches.erase(m_Caches.begin() + static_cast<ptrdiff_t>(i));
    }
    if (previous != nullptr)
        previous->Release();
}

const String& CachingManager::RootLocked()
{
    if (m_Root.empty())
        m_Root.Assign(GetCacheFolder());
    return m_Root;
}

String CachingManager::GetCachingRoot()
{
    MutexLock lock(m_Mutex);
    return String(RootLocked().c_str(), kMemString);
}

String CachingManager::GetCachingFolder(const String& name)
{
    const String root = GetCachingRoot();
    return name.empty() ? root : JoinPaths(root, name);
}

void CachingManager::Initialize(const String& cachingRoot)
{
    Reset();
    SetCachingRoot(cachingRoot);
    GetDefaultCache();
}

void CachingManager::Reset()
{
    dynamic_array<DownloadCache*> caches(kMemTempAlloc);
    {
        MutexLock lock(m_Mutex);
        caches.swap(m_Caches);
        m_DefaultCache = nullptr;
        m_Root.clear();
    }
    for (DownloadCache* cache : caches)
        cache->Release();
}

DownloadCache* CachingManager::GetDefaultCache()
{
    MutexLock lock(m_Mutex);
    return DefaultCacheLocked();
}

DownloadCache* CachingManager::DefaultCacheLocked()
{
    if (m_DefaultCache == nullptr)
    {
        const String& root = RootLocked();
        const String path = root.empty() ? String() : JoinPaths(root, GetDefaultCacheFolderName());
        m_DefaultCache = MORIX_NEW(DownloadCache, kMemCachingManager, s_NextHandle.fetch_add(1), path);
        m_Caches.insert(m_Caches.begin(), m_DefaultCache);
    }
    return m_DefaultCache;
}

DownloadCache* CachingManager::AcquireCacheForWriting()
{
    MutexLock lock(m_Mutex);
    DownloadCache* cache = DefaultCacheLocked();
    cache->Retain();
    return cache;
}

String CachingManager::GetBundleFolderKey(const String& url, const String& cacheName, const Hash128& version)
{
    return FormatString("%s/%s", BundleFolderBase(url, cacheName).c_str(), Hash128ToString(version).c_str());
}

String GetCachedVersionRelativePath(const String& bundleName, const Hash128& version)
{
    return CachingManager::GetBundleFolderKey(String(), bundleName, version);
}

String CachingManager::CreateTemporaryFolder()
{
    const String root = GetCachingRoot();
    if (root.empty())
        return String();
    const String temporary = JoinPaths(root, String(kTemporaryFolderName));
    if (!DirectoryExists(temporary) && !CreateDirectoryRecursive(temporary))
        return String();
    String prefix(temporary.c_str(), kMemString);
    prefix += "/";
    return CreateUniqueTemporaryCacheDirectory(prefix, kTemporaryFolderAttempts);
}

bool CachingManager::FindCachedBundle(const String& url, const String& cacheName, const Hash128& version, DownloadCache*& cache,
                                      String& folder, dynamic_array<String>& files)
{
    cache = nullptr;
    files.clear();
    const String key = GetBundleFolderKey(url, cacheName, version);
    dynamic_array<DownloadCache*> caches(kMemTempAlloc);
    {
        MutexLock lock(m_Mutex);
        DownloadCache* writing = DefaultCacheLocked();
        folder = writing->GetFolderPath(key, false);
        for (DownloadCache* candidate : m_Caches)
        {
            candidate->Retain();
            caches.push_back(candidate);
        }
    }
    for (DownloadCache* candidate : caches)
    {
        if (cache != nullptr)
        {
            candidate->Release();
            continue;
        }
        const String candidateFolder = candidate->GetFolderPath(key, false);
        dynamic_array<String> listed(kMemTempAlloc);
        int64_t time = 0;
        bool complete = DirectoryExists(candidateFolder) && ReadCacheHeader(candidateFolder, listed, time) && !listed.empty();
        for (size_t i = 0; complete && i < listed.size(); ++i)
            complete = FileExists(JoinPaths(candidateFolder, listed[i]));
        if (!complete)
        {
            candidate->Release();
            continue;
        }
        cache = candidate;
        folder = candidateFolder;
        for (const String& file : listed)
            files.push_back(file);
    }
    return cache != nullptr;
}

uint64_t CachingManager::WriteCacheHeader(const String& folder, const dynamic_array<String>& files, int64_t time)
{
    String text = FormatString("%s\n%" PRId64 "\n%zu\n", kHeaderMagic, time, files.size());
    for (const String& file : files)
    {
        if (!IsPlainFileName(file.c_str(), file.length()))
            return 0;
        text.Append(file);
        text.Append("\n", 1);
    }
    const String path = JoinPaths(folder, String(kHeaderFileName));
    if (!WriteBytesToFile(text.c_str(), text.length(), path))
        return 0;
    return text.length();
}

bool CachingManager::ReadCacheHeader(const String& folder, dynamic_array<String>& files, int64_t& time)
{
    files.clear();
    const String path = JoinPaths(folder, String(kHeaderFileName));
    if (!FileExists(path) || GetFileLength(path) > kLargestHeader)
        return false;
    String text(kMemTempAlloc);
    if (!ReadTextFile(path, text))
        return false;
    // Lines, each ended by '\n'.
    dynamic_array<String> lines(kMemTempAlloc);
    const char* characters = text.c_str();
    size_t start = 0;
    for (size_t i = 0; i < text.length(); ++i)
    {
        if (characters[i] != '\n')
            continue;
        lines.push_back(String(characters + start, i - start, kMemTempAlloc));
        start = i + 1;
    }
    if (start != text.length() || lines.size() < 3 || !(lines[0] == kHeaderMagic))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long parsedTime = std::strtoll(lines[1].c_str(), &end, 10);
    if (errno != 0 || end == lines[1].c_str() || *end != '\0')
        return false;
    const unsigned long count = std::strtoul(lines[2].c_str(), &end, 10);
    if (end == lines[2].c_str() || *end != '\0' || count > kLargestHeaderFileCount || count != lines.size() - 3)
        return false;
    for (size_t i = 3; i < lines.size(); ++i)
    {
        if (!IsPlainFileName(lines[i].c_str(), lines[i].length()))
        {
            files.clear();
            return false;
        }
        files.push_back(lines[i]);
    }
    time = parsedTime;
    return true;
}

bool CachingManager::ReleaseCacheFolder(const String& folder)
{
    dynamic_array<DownloadCache*> caches(kMemTempAlloc);
    {
        MutexLock lock(m_Mutex);
        for (DownloadCache* cache : m_Caches)
        {
            cache->Retain();
            caches.push_back(cache);
        }
    }
    bool released = false;
    for (DownloadCache* cache : caches)
    {
        if (!released)
            released = cache->UnregisterFolderInUse(folder);
        cache->Release();
    }
    return released;
}

void CachingManager::GetCachedVersions(const String& bundleName, dynamic_array<Hash128>& output)
{
    // An empty name would name the cache folder itself, whose folders are bundles.
    if (PathWithoutExtension(bundleName).empty())
        return;
    const String base = BundleFolderBase(String(), bundleName);
    dynamic_array<DownloadCache*> caches(kMemTempAlloc);
    {
        MutexLock lock(m_Mutex);
        DefaultCacheLocked();
        for (DownloadCache* cache : m_Caches)
        {
            cache->Retain();
            caches.push_back(cache);
        }
    }
    dynamic_array<Hash128> merged(kMemTempAlloc);
    for (DownloadCache* cache : caches)
    {
        SortedPathSet versions(kMemTempAlloc);
        GetFolderContentsAtPathFiltered(JoinPaths(cache->GetPath(), base), kFoldersOnly, versions, kFolderContentsFullPath, String());
        for (const String& version : versions)
            if (IsVersionFolderName(LastPathComponent(version)))
                InsertSortedUnique(merged, HexToHash128(LastPathComponent(version)));
        cache->Release();
    }
    for (const Hash128& hash : merged)
        output.push_back(hash);
}

void CachingManager::GetCacheFolders(dynamic_array<CacheFolderInfo>& output)
{
    const String root = GetCachingRoot();
    if (root.empty() || !DirectoryExists(root))
        return;
    SortedPathSet folders(kMemTempAlloc);
    GetFolderContentsAtPathFiltered(root, kFoldersOnly, folders, kFolderContentsFullPath, String());
    for (const String& folder : folders)
    {
        CacheFolderInfo info;
        info.name = LastPathComponent(folder);
        if (info.name == kTemporaryFolderName)
            continue;
        info.bytesUsed = static_cast<int64_t>(FolderSize(folder));
        info.expirationTime = ExpirationTimeOf(folder);
        output.push_back(info);
    }
}

CachingManager& GetCachingManager()
{
    static CachingManager* s_Manager = MORIX_NEW(CachingManager, kMemCachingManager);
    return *s_Manager;
}
} // namespace morix
