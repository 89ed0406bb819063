/*
 * Keeps one cache folder within its space budget and age limit, and turns bundle names, URLs and
 * hashes into folder paths below it. The entries, ordered by last use, say what eviction tries
 * first; the in-use map and file locks say what it must leave alone. Deletions by name work from
 * the folders on disk and then bring the entries into line. Waiting for the index reader has to
 * happen before the mutex is taken, because that thread needs the mutex to finish.
 */
#include "Runtime/Files/Caching/Cache.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/Caching/Sha1Library.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix
{
namespace
{
// Only the constructor advances this, and no handle is given back when a cache is destroyed, so a
// later cache doesn't inherit the handle of a dead one.
std::atomic<int32_t> s_NextHandle{0};

constexpr const char kLockFileName[] = "__lock";
constexpr const char kInUseWarning[] = "AssetBundle '%s' with hash '%s' is still in use. ";
// Skipping both hidden and visible files leaves just the directories in a listing.
const VfsListingFilter kSubFoldersOnly = static_cast<VfsListingFilter>(kVfsSkipHiddenFiles | kVfsSkipVisibleFiles);

constinit FirstUseLibrary<Sha1Functions> s_Sha1 = Sha1LibraryNamed("libcrypto.so.3");

int64_t CacheNow() { return static_cast<int64_t>(std::time(nullptr)); }

String WithoutLastExtension(const String& path) { return PathWithoutExtension(path); }

// The sub-folders of a folder in the order the file system lists them.
void ListSubFolders(const String& folder, dynamic_array<String>& folders)
{
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    if (fileSystem == nullptr || folder.empty())
        return;
    VfsDirectoryList list(kMemTempAlloc);
    if (!fileSystem->EnumerateDirectory(folder.c_str(), list, false, kSubFoldersOnly))
        return;
    for (uint64_t i = 0; i < list.GetCount(); ++i)
        folders.push_back(String(list[i].path, kMemTempAlloc));
}

bool DeleteEntryRecursive(const String& path)
{
    VfsEntry entry(path.c_str());
    const bool deleted = entry.Delete(true);
    entry.Detach();
    return deleted;
}

// Undoes MarkInUse: the lock is dropped and the lock file removed while the entry still refers to
// it, then the entry is detached and freed. The label must be the one the entry was allocated
// with, which is the cache's own.
void ReleaseLockEntry(VfsEntry* lock, MemoryLabel label)
{
    lock->Lock(kVfsUnlock, nullptr);
    lock->Delete(false);
    lock->Detach();
    MORIX_DELETE(lock, label);
}
} // namespace

bool CachePathLess::operator()(const String& a, const String& b) const
{
    // Only the shared length is compared first. For "a/b" and "a/b/c" those 3 bytes are equal, so
    // the lengths 3 and 5 decide and the parent folder sorts before its child.
    const size_t common = std::min(a.length(), b.length());
    const int order = std::memcmp(a.c_str(), b.c_str(), common);
    return order != 0 ? order < 0 : a.length() < b.length();
}

int32_t PeekNextCacheHandle() { return s_NextHandle.load(); }

// The creator owns the first reference and gives it up through Release. The cache isn't ready
// until ReadCacheIndex has run.
Cache::Cache(MemoryLabel label)
    : m_Label(label)
    , m_References(1)
    , m_Handle(s_NextHandle.fetch_add(1))
    , m_ReadOnly(false)
    , m_Name(label)
    , m_Path(label)
    , m_ExpirationTime(kInitialExpirationTime)
    , m_UsedBytes(0)
    , m_MaximumSpace(kUnlimitedSpace)
    , m_ExpirationDelay(kMaximumExpirationDelay)
    , m_Ready(false)
{
    m_IndexReader.SetName("ReadCacheIndex");
}

Cache::~Cache()
{
    // The index reader checks this flag before each folder, so setting it ends the loop early. The
    // join must come before the lock below: the reader takes the same mutex to add entries and to
    // write the info file, and waiting for it with the mutex held would deadlock.
    m_Ready.store(true, std::memory_order_release);
    m_IndexReader.Join(true);
    MutexLock lock(m_Mutex);
    for (auto& record : m_InUse)
        ReleaseLockEntry(record.second, m_Label);
    m_InUse.clear();
    m_Entries.clear();
}

void Cache::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out because m_Label is destroyed along with the object being deleted.
        const MemoryLabel label = m_Label;
        MORIX_DELETE(this, label);
    }
}

void Cache::SetPath(const String& path)
{
    String converted(path.c_str(), path.length(), m_Label);
    for (size_t i = 0; i < converted.length(); ++i)
        if (converted.c_str()[i] == '\\')
            converted.GetMutableData()[i] = '/';
    m_Path.Assign(converted);
}

namespace
{
// How many folders below the cache folder the relative path ends once "." and ".." are
// applied; -1 when it leaves the cache folder on the way or is absolute.
int32_t DepthInsideCache(const String& relative)
{
    const char* text = relative.c_str();
    if (!relative.empty() && (text[0] == '/' || text[0] == '\\'))
        return -1;
    int32_t depth = 0;
    size_t start = 0;
    // Running one step past the last character closes the final component too. "a/../b" goes 1, 0,
    // 1 and is accepted; "a/../../b" goes 1, 0, -1 and is refused at once, even though the later
    // "b" would bring the depth back to 0. Empty components and "." leave the depth alone, so an
    // empty path has depth 0.
    for (size_t i = 0; i <= relative.length(); ++i)
    {
        if (i < relative.length() && text[i] != '/' && text[i] != '\\')
            continue;
        const size_t length = i - start;
        if (length == 2 && text[start] == '.' && text[start + 1] == '.')
        {
            if (--depth < 0)
                return -1;
        }
        else if (length > 0 && !(length == 1 && text[start] == '.'))
            ++depth;
        start = i + 1;
    }
    return depth;
}
} // namespace

bool Cache::StaysInside(const String& relative) const { return DepthInsideCache(relative) >= 0; }

String Cache::GetFullPath(const String& relative, bool create) const
{
    if (!StaysInside(relative))
    {
        MORIX_LOG_WARNING("Cache path '%s' leaves the cache folder '%s'; refused.", relative.c_str(), m_Path.c_str());
        return String();
    }
    String full = JoinPaths(m_Path, relative);
    if (create && !EnsureDirectoryExists(full.c_str(), true))
        return String();
    return full;
}

// A linear search, since the set is ordered by last-used time and not by folder. The caller holds
// the mutex and must keep it for as long as it uses the iterator.
Cache::EntrySet::iterator Cache::FindEntry(const String& folder)
{
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
        if (it->folder == folder)
            return it;
    return m_Entries.end();
}

void Cache::MarkAsUsed(const String& folder, int64_t time)
{
    MutexLock lock(m_Mutex);
    auto it = FindEntry(folder);
    if (it == m_Entries.end())
        return;
    // The time is the sort key and set elements can't be changed in place, so the entry is copied,
    // erased and inserted again at its new position. The used bytes stay the same.
    CacheEntry moved = *it;
    m_Entries.erase(it);
    moved.lastUsed = time;
    m_Entries.insert(moved);
}

void Cache::RemoveEntry(const String& folder)
{
    MutexLock lock(m_Mutex);
    auto it = FindEntry(folder);
    if (it == m_Entries.end())
        return;
    // The size has to be read before the erase invalidates the iterator. Changes to the used bytes
    // are made under the mutex; the atomic lets GetUsedBytes read them without it.
    m_UsedBytes.fetch_sub(it->size, std::memory_order_relaxed);
    m_Entries.erase(it);
}

void Cache::MarkInUse(const String& folder)
{
    MutexLock lock(m_Mutex);
    // Marks aren't counted: a second one for the same folder changes nothing, and a single
    // ReleaseInUse ends them all.
    if (m_InUse.find(folder) != m_InUse.end())
        return;
    const String lockPath = JoinPaths(folder, String(kLockFileName));
    VfsEntry* entry = MORIX_NEW(VfsEntry, m_Label, lockPath.c_str());
    entry->CreateFile();
    // Failures leave the record without a held lock: the folder is still in use here.
    entry->Lock(kVfsLockExclusive, nullptr);
    m_InUse.emplace(String(folder.c_str(), folder.length(), m_Label), entry);
}

bool Cache::ReleaseInUse(const String& folder)
{
    // The record is taken out under the mutex, which makes this caller the entry's only owner; the
    // file work then runs without holding up other threads.
    VfsEntry* entry = nullptr;
    {
        MutexLock lock(m_Mutex);
        auto it = m_InUse.find(folder);
        if (it == m_InUse.end())
            return false;
        entry = it->second;
        m_InUse.erase(it);
    }
    ReleaseLockEntry(entry, m_Label);
    return true;
}

bool Cache::IsInUse(const String& folder) const
{
    MutexLock lock(m_Mutex);
    return m_InUse.find(folder) != m_InUse.end();
}

// Answers the smaller of the remaining budget and the free disk space. With a maximum of 100, 30
// used and 50 free on disk, the budget leaves 70 and the answer is 50. A cache over its budget has
// 0 left, and when the disk can't be queried the budget alone counts.
int64_t Cache::GetSpaceFree() const
{
    const int64_t maximum = GetMaximumAvailableDiskSpace();
    const int64_t used = GetUsedBytes();
    int64_t free = maximum > used ? maximum - used : 0;
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    // A cache folder not made yet is measured on the nearest folder that exists.
    String probe(m_Path.c_str(), kMemTempAlloc);
    while (!probe.empty() && !DirectoryExists(probe))
    {
        const String parent = ParentPath(probe);
        // A parent that is no shorter means the top of the path was reached; without this test the
        // loop would never end there.
        if (parent.length() >= probe.length())
            break;
        probe = parent;
    }
    uint64_t disk = 0;
    if (fileSystem != nullptr && !probe.empty() && fileSystem->GetAvailableDiskSpace(probe.c_str(), disk))
    {
        // The budget is never negative here, so the unsigned comparison holds, and a disk figure
        // below it fits the signed type.
        if (disk < static_cast<uint64_t>(free))
            free = static_cast<int64_t>(disk);
    }
    return free;
}

// The caller holds the mutex, as the in-use map is read here. Deletion stands last so that it runs
// only once the other tests have passed. The entry itself and the used bytes are left for the
// caller to update.
bool Cache::TryDeleteEntryFolder(const CacheEntry& entry)
{
    return DirectoryExists(entry.folder) && m_InUse.find(entry.folder) == m_InUse.end() && !IsFileLocked(entry.folder) &&
           DeletePathRecursive(entry.folder);
}

bool Cache::FreeSpace(uint64_t needed)
{
    MutexLock lock(m_Mutex);
    uint64_t free = static_cast<uint64_t>(GetSpaceFree());
    if (needed <= free)
        return true;
    // Walks from the least recently used entry; one whose info file gave no time has 0 and goes
    // first. With 10 free and 50 needed, deleting entries of 30 and 20 gives 40, then 60, and the
    // walk stops. Entries that can't be deleted are passed over and stay listed.
    for (auto it = m_Entries.begin(); it != m_Entries.end() && free < needed;)
    {
        // Taken before a possible erase, which invalidates only the erased element's iterator.
        auto next = std::next(it);
        if (TryDeleteEntryFolder(*it))
        {
            m_UsedBytes.fetch_sub(it->size, std::memory_order_relaxed);
            free += static_cast<uint64_t>(it->size);
            m_Entries.erase(it);
        }
        it = next;
    }
    return free >= needed;
}

bool Cache::ClearExpired(int32_t seconds)
{
    MutexLock lock(m_Mutex);
    const int64_t threshold = CacheNow() - seconds;
    // The ascending order lets the loop stop at the first entry that is recent enough. At time
    // 1000 with 100 seconds the threshold is 900: an entry last used at 899 goes, one at 900
    // stays.
    for (auto it = m_Entries.begin(); it != m_Entries.end() && it->lastUsed < threshold;)
    {
        auto next = std::next(it);
        if (TryDeleteEntryFolder(*it))
        {
            m_UsedBytes.fetch_sub(it->size, std::memory_order_relaxed);
            m_Entries.erase(it);
        }
        it = next;
    }
    return true;
}

bool Cache::ClearCache()
{
    if (m_ReadOnly)
        return true;
    // Done before taking the mutex, for the same reason as in the destructor. Afterwards no reader
    // can add entries behind the reset below.
    if (!IsReady())
        m_IndexReader.Join(true);
    MutexLock lock(m_Mutex);
    if (!m_InUse.empty())
        return false;
    VfsEntry folder(m_Path.c_str());
    bool reset = false;
    // A folder that doesn't exist counts as cleared, so the entries are still reset and the folder
    // is made below.
    if (!folder.Exists())
        reset = true;
    else if (!folder.IsLocked())
        reset = folder.Delete(true);
    folder.Detach();
    if (!reset)
        return false;
    m_UsedBytes.store(0, std::memory_order_relaxed);
    m_Entries.clear();
    EnsureDirectoryExists(m_Path.c_str(), true);
    return true;
}

bool Cache::ClearCachedVersion(const String& name, const Hash128& hash)
{
    if (m_ReadOnly)
        return true;
    const String relative = GetCachedVersionRelativePath(String(), name, hash);
    if (!StaysInside(relative))
    {
        MORIX_LOG_WARNING("AssetBundle name '%s' leaves the cache folder; nothing cleared.", name.c_str());
        return false;
    }
    const String folder = JoinPaths(m_Path, relative);
    MutexLock lock(m_Mutex);
    VfsEntry entry(folder.c_str());
    bool result = true;
    // A version that isn't on disk counts as cleared and answers true.
    if (entry.Exists())
    {
        if (entry.IsLocked())
        {
            MORIX_LOG_WARNING(kInUseWarning, name.c_str(), Hash128ToString(hash).c_str());
            result = false;
        }
        else
        {
            // Takes the mutex a second time, which works only because it is recursive.
            RemoveEntry(folder);
            entry.Delete(true);
        }
    }
    entry.Detach();
    return result;
}

// With keep, the version matching the hash survives and the others go; without it the hash plays
// no part and every version goes.
bool Cache::ClearCachedVersions(const String& name, const Hash128& hash, bool keep)
{
    if (m_ReadOnly)
        return true;
    const String base = WithoutLastExtension(name);
    // A name that is the cache folder itself would clear every bundle as versions of one.
    if (DepthInsideCache(base) < 1)
    {
        MORIX_LOG_WARNING("AssetBundle name '%s' leaves the cache folder; nothing cleared.", name.c_str());
        return false;
    }
    const String bundleFolder = JoinPaths(m_Path, base);
    MutexLock lock(m_Mutex);
    dynamic_array<String> versions(kMemTempAlloc);
    ListSubFolders(bundleFolder, versions);
    for (const String& version : versions)
    {
        const String versionName = LastPathComponent(version);
        if (keep && HexToHash128(versionName) == hash)
            continue;
        VfsEntry entry(version.c_str());
        if (entry.IsLocked())
        {
            entry.Detach();
            MORIX_LOG_WARNING(kInUseWarning, name.c_str(), versionName.c_str());
            // The first locked version ends the call; versions deleted before it stay deleted.
            return false;
        }
        RemoveEntry(version);
        entry.Detach();
        DeleteEntryRecursive(version);
    }
    return true;
}

// Reads the disk and not the entries, so it needs neither the mutex nor a finished index. The
// array must already be sorted when passed in, since the binary search relies on it for finding
// both duplicates and the insertion point.
void Cache::GetCachedVersions(const String& name, dynamic_array<Hash128>& hashes) const
{
    const String base = WithoutLastExtension(name);
    if (!StaysInside(base))
        return;
    dynamic_array<String> versions(kMemTempAlloc);
    ListSubFolders(JoinPaths(m_Path, base), versions);
    for (const String& version : versions)
    {
        const Hash128 hash = HexToHash128(LastPathComponent(version));
        auto at = std::lower_bound(hashes.begin(), hashes.end(), hash);
        if (at == hashes.end() || !(*at == hash))
            hashes.insert(at, hash);
    }
}

// Appends to the array without clearing it first.
void Cache::GetEntries(dynamic_array<CacheEntry>& entries) const
{
    MutexLock lock(m_Mutex);
    for (const CacheEntry& entry : m_Entries)
        entries.push_back(entry);
}

String GetCachedVersionRelativePath(const String& url, const String& name, const Hash128& hash)
{
    String base(kMemString);
    if (!name.empty())
        base = PathWithoutExtension(name);
    else
    {
        String converted(url.c_str(), url.length(), kMemTempAlloc);
        for (size_t i = 0; i < converted.length(); ++i)
            if (converted.c_str()[i] == '\\')
                converted.GetMutableData()[i] = '/';
        String last = LastPathComponent(converted);
        // The query is cut before the extension is removed, otherwise a dot inside it would be
        // taken for the extension. "files/level.bundle?v=1.2" becomes "level.bundle" and then
        // "level".
        if (const char* query = std::strchr(last.c_str(), '?'))
            last.AssignChars(last.c_str(), static_cast<size_t>(query - last.c_str()));
        base = PathWithoutExtension(last);
    }
    return JoinPaths(base, Hash128ToString(hash));
}

// Unlike GetCachedVersionRelativePath, this keeps the extension and splits at '/' only, and the
// result is a single folder name of 40 hex digits. An empty string means the digest failed.
String GetLegacyCacheFolderName(const String& url, const Hash128& hash)
{
    const char* text = url.c_str();
    const char* slash = std::strrchr(text, '/');
    const char* start = slash != nullptr ? slash + 1 : text;
    const char* query = std::strchr(start, '?');
    String bytes(start, query != nullptr ? static_cast<size_t>(query - start) : std::strlen(start), kMemTempAlloc);
    if (hash.hash1 != 0 || hash.hash2 != 0)
        bytes.Append(Hash128ToString(hash));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const Sha1Functions* sha1 = s_Sha1.Get();
    // The null test must come first, as the later ones call through the pointer. A SHA-1 digest
    // has 20 bytes, so another length counts as failure.
    if (sha1 == nullptr || sha1->EVP_Digest(bytes.c_str(), bytes.length(), digest, &length, sha1->EVP_sha1(), nullptr) != 1 || length != 20)
    {
        MORIX_LOG_ERROR("GetLegacyCacheFolderName: SHA-1 is not available");
        return String();
    }
    String hex(kMemString);
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i)
    {
        // High half first: the byte 0x3f gives '3' and then 'f'.
        const char pair[2] = {kDigits[digest[i] >> 4], kDigits[digest[i] & 15]};
        hex.Append(pair, 2);
    }
    return hex;
}
} // namespace morix
