/*
 * Turns archive bytes that arrive in pieces into an archive that can be opened in place. FeedData
 * passes them to a converter, whose callbacks choose the output (a temporary cache folder, else a
 * memory folder) and check the archive's directory; FinishData then completes the conversion,
 * checks the CRC, commits a cache output and opens the result. The memory and file loads supply
 * bytes to this path, while the cache load first tries a copy that is already stored. Once a
 * failure code is set or an archive is open, FeedData and FinishData refuse further work.
 */
#include "Runtime/Assets/Bundles/AssetBundleLoadFromStreamOperation.h"

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/Caching/CachingManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Assets/Bundles/AssetBundleUnloading.h"

namespace morix
{
namespace
{
constexpr const char kMemoryFolderBase[] = "MorixAssetBundle";

String DataFileIn(const String& folder) { return JoinPaths(folder, String(CachingManager::kDataFileName)); }

// Unlocks and closes the output's lock file, then deletes it.
void RemoveLockFile(ScopedFile& lockFile, const String& folder)
{
    // The file is unlocked and closed before it is deleted, because some platforms refuse to
    // delete an open file.
    if (lockFile.IsOpen())
    {
        lockFile.Lock(kVfsUnlock);
        lockFile.Close();
    }
    DeletePathIfExists(JoinPaths(folder, String(CachingManager::kLockFileName)).c_str(), false);
}
} // namespace

AssetBundleLoadFromStreamOperation::AssetBundleLoadFromStreamOperation(MemoryLabel label)
    : AssetBundleLoadOperation(label)
    , m_Converter(nullptr)
    , m_Cache(nullptr)
    , m_ConversionProgress(0.0f)
    , m_CacheKey(kMemString)
    , m_OutputFolder(kMemString)
    , m_ThreadedConversion(false)
    , m_JoinedCommittedCopy(false)
{
}

AssetBundleLoadFromStreamOperation::~AssetBundleLoadFromStreamOperation()
{
    // The converter goes first: it was given this operation for its callbacks and writes into the
    // folder that may be deleted below.
    DestroyConverter();
    if (m_Cache != nullptr)
    {
        m_Cache->Release();
        m_Cache = nullptr;
    }
    if (m_LockFile.IsOpen())
    {
        m_LockFile.Lock(kVfsUnlock);
        m_LockFile.Close();
    }
    // A temporary cache folder that was never committed is this load's alone.
    if (!m_OutputFolder.empty())
    {
        // The base class must not keep the path of a folder that is about to be deleted.
        // m_OutputFolder is set only between SetUpCacheOutput and the commit, so a committed
        // folder or a memory folder does not come this way.
        if (m_OutputFolder == GetArchiveFolder())
            SetArchiveFolder(String(), false);
        DeletePathRecursive(m_OutputFolder);
    }
}

void AssetBundleLoadFromStreamOperation::DestroyConverter()
{
    ArchiveConverter* converter = nullptr;
    {
        // The pointer is taken out under the mutex and deleted outside it. GetArchiveSize and
        // SetPriority then see either a live converter or null, and do not wait for the deletion.
        MutexLock lock(m_ConverterMutex);
        converter = m_Converter;
        m_Converter = nullptr;
    }
    if (converter != nullptr)
        MORIX_DELETE(converter, kMemFile);
}

bool AssetBundleLoadFromStreamOperation::FeedData(const void* bytes, uint64_t length)
{
    if (GetResultCode() != kAssetBundleLoadSucceeded || GetArchive() != nullptr)
        return false;
    if (m_Converter == nullptr)
    {
        ArchiveConverter* converter = MORIX_NEW(ArchiveConverter, kMemFile, this, m_ThreadedConversion);
        converter->SetThreadPriority(static_cast<Thread::PriorityClass>(GetPriority()));
        // The converter is fully set up before it is published under the mutex that GetArchiveSize
        // and SetPriority take. It is made even for an empty feed, so FinishData then has a
        // converter to finish.
        MutexLock lock(m_ConverterMutex);
        m_Converter = converter;
    }
    if (bytes != nullptr && length != 0 && m_Converter->Feed(bytes, length) < 0)
    {
        SetResult(kAssetBundleLoadDecompressionFailure);
        return false;
    }
    m_ConversionProgress.store(m_Converter->GetProgress(), std::memory_order_release);
    m_BytesProcessed.fetch_add(bytes != nullptr ? length : 0, std::memory_order_relaxed);
    return true;
}

void AssetBundleLoadFromStreamOperation::Abandon()
{
    // The archive is dropped and the state set before the reference is given back, because Release
    // may destroy the operation. A caller without a reference of its own must not use it
    // afterwards.
    ReleaseArchive();
    SetState(kStateDone);
    Release();
}

bool AssetBundleLoadFromStreamOperation::FinishData()
{
    if (GetResultCode() != kAssetBundleLoadSucceeded || GetArchive() != nullptr)
        return false;
    if (FinishConversion())
    {
        m_ConversionProgress.store(1.0f, std::memory_order_release);
        return true;
    }
    DestroyConverter();
    SetResult(kAssetBundleLoadDecompressionFailure);
    return false;
}

uint64_t AssetBundleLoadFromStreamOperation::GetArchiveSize() const
{
    // Gives 0 before the first feed and again once the converter is destroyed, so 0 means unknown
    // as well as empty.
    MutexLock lock(m_ConverterMutex);
    return m_Converter != nullptr ? m_Converter->GetSourceTotalSize() : 0;
}

float AssetBundleLoadFromStreamOperation::GetProgress() const
{
    if (GetAssetBundleInstanceID() != 0)
        return 1.0f;
    // Conversion fills the first nine tenths: half converted with no base progress gives 0.45,
    // fully converted gives 0.9. The value 1 is otherwise reported as soon as the bundle has an
    // instance ID.
    return 0.9f * m_ConversionProgress.load(std::memory_order_acquire) + 0.1f * PreloadOperation::GetProgress();
}

void AssetBundleLoadFromStreamOperation::SetPriority(int32_t priority)
{
    AssetBundleLoadOperation::SetPriority(priority);
    MutexLock lock(m_ConverterMutex);
    if (m_Converter != nullptr)
        m_Converter->SetThreadPriority(static_cast<Thread::PriorityClass>(priority));
}

bool AssetBundleLoadFromStreamOperation::OnArchiveHeaderReady(ArchiveConverter& converter, ArchiveReader&)
{
    return PrepareConversionOutput(converter);
}

bool AssetBundleLoadFromStreamOperation::OnArchiveDirectoryReady(ArchiveConverter& converter, ArchiveReader& source)
{
    return ValidateArchive(converter, source.GetDirectory());
}

bool AssetBundleLoadFromStreamOperation::ValidateArchive(ArchiveConverter&, const ArchiveDirectory& directory)
{
    // An archive without a serialized file cannot hold a bundle object. Returning false from the
    // directory callback reports this to the converter.
    if (HasSerializedFileNode(directory))
        return true;
    SetResult(kAssetBundleLoadNotABundle);
    return false;
}

bool AssetBundleLoadFromStreamOperation::PrepareConversionOutput(ArchiveConverter& converter)
{
    // The cache is tried first and memory is the fallback, so a full or busy cache does not by
    // itself fail the load. Either one sets the archive folder used below.
    if (!SetUpCacheOutput(converter) && !SetUpMemoryOutput(converter))
    {
        SetResult(kAssetBundleLoadCacheFailure);
        return false;
    }
    const String folder = GetArchiveFolder();
    SetPathAttributeFlags(folder, 3, 3);
    if (!m_LockFile.Open(JoinPaths(folder, String(CachingManager::kLockFileName)), kVfsOpenWrite, ScopedFile::kOpenNoRetry))
    {
        SetResult(kAssetBundleLoadCacheFailure);
        return false;
    }
    // The lock is held while the output is written. LoadFromCache tests the lock file before it
    // removes an incomplete folder, so it leaves a folder alone while another load is writing it.
    m_LockFile.Lock(kVfsLockExclusive);
    const CompressionType compression = GetCachingManager().GetCompressionEnabled() ? kCompressionLz4 : kCompressionNone;
    if (!converter.BeginOutput(DataFileIn(folder).c_str(), compression, kOutputBlockSize))
    {
        SetResult(kAssetBundleLoadDecompressionFailure);
        return false;
    }
    return true;
}

String AssetBundleLoadFromStreamOperation::FinalCacheFolder() const
{
    return m_Cache != nullptr ? m_Cache->GetFullPath(m_CacheKey, false) : String();
}

bool AssetBundleLoadFromStreamOperation::SetUpCacheOutput(ArchiveConverter& converter)
{
    if (m_CacheKey.empty())
        return false;
    CachingManager& caching = GetCachingManager();
    // The reference is kept in m_Cache after this method returns, even when it returns false;
    // CommitToCache or the destructor gives it back.
    if (m_Cache == nullptr)
        m_Cache = caching.AcquireCacheForWriting();
    const String finalFolder = FinalCacheFolder();
    // A name that would reach outside the cache is not cached.
    if (finalFolder.empty())
        return false;
    if (DirectoryExists(finalFolder))
    {
        // A loaded bundle still reads the folder: it stays, and this load goes to memory.
        if (m_Cache->IsInUse(finalFolder))
            return false;
        if (!DeletePathRecursive(finalFolder))
        {
            MORIX_LOG_WARNING("Couldn't remove existing cached file '%s'.", finalFolder.c_str());
            return false;
        }
        m_Cache->RemoveEntry(finalFolder);
    }
    const uint64_t size = converter.GetOutputSize();
    // FreeSpace is asked only when room is short, and for the whole output size, not the
    // shortfall: with 4 MB free and a 10 MB output it is passed 10 MB.
    if (m_Cache->GetSpaceFree() < static_cast<int64_t>(size) && !m_Cache->FreeSpace(size))
    {
        MORIX_LOG_WARNING("Not enough space in cache to write file '%s'.", finalFolder.c_str());
        return false;
    }
    const String temporary = caching.CreateTemporaryFolder();
    if (temporary.empty() || !DirectoryExists(temporary))
    {
        MORIX_LOG_WARNING("Couldn't create temporary cache directory '%s'!", temporary.c_str());
        return false;
    }
    // Writing goes to a temporary folder, so half-written data does not appear under the final
    // path. Setting m_OutputFolder makes the destructor delete it unless the commit takes it over.
    m_OutputFolder.Assign(temporary);
    SetArchiveFolder(temporary, true);
    return true;
}

String AssetBundleLoadFromStreamOperation::MakeMemoryOutputName(ArchiveConverter& converter)
{
    const ArchiveDirectory* directory = converter.GetDirectory();
    String base(kMemoryFolderBase);
    if (directory != nullptr && !directory->empty() && !(*directory)[0].path.empty())
        base.Assign((*directory)[0].path);
    String prefix = JoinPaths(String("mem:/"), base);
    // Another load may take the same name between choosing and creating it, so each attempt asks
    // for a new unique path. An empty result tells the caller that no folder was made.
    for (int32_t attempt = 0; attempt < kMemoryFolderAttempts; ++attempt)
    {
        const String candidate = GetUniquePathWithPrefix(prefix);
        if (!DirectoryExists(candidate) && CreateDirectoryRecursive(candidate))
            return candidate;
    }
    return String();
}

bool AssetBundleLoadFromStreamOperation::SetUpMemoryOutput(ArchiveConverter& converter)
{
    // An empty key makes CommitToCache return at once, so a memory folder is neither moved nor
    // entered in the cache.
    m_CacheKey.clear();
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    if (fileSystem == nullptr || fileSystem->AcquireMemoryFileSystem() == nullptr)
        return false;
    const String folder = MakeMemoryOutputName(converter);
    if (folder.empty())
    {
        // No folder holds the use, so nothing else would give it back.
        fileSystem->ReleaseMemoryFileSystem();
        return false;
    }
    m_OutputFolder.clear();
    SetArchiveFolder(folder, false);
    return true;
}

bool AssetBundleLoadFromStreamOperation::FinishConversion()
{
    ArchiveConverter* converter = nullptr;
    {
        // Only the pointer is read under the mutex. Finish runs outside it, so progress and
        // priority calls from other threads are not held up by the rest of the conversion.
        MutexLock lock(m_ConverterMutex);
        converter = m_Converter;
    }
    if (converter == nullptr)
        return false;
    uint32_t crc = 0;
    const bool finished = converter->Finish(&crc);
    // The converter is destroyed on success and failure alike, before its output is opened, moved
    // or deleted.
    DestroyConverter();
    if (!finished || GetArchiveFolder().empty())
        return false;

    const uint32_t expected = GetExpectedCrc();
    if (expected != 0)
    {
        if (crc == 0)
        {
            // The converter computed nothing: the written archive itself is checked.
            if (OpenArchiveAtPath(DataFileIn(GetArchiveFolder()), 0) != kAssetBundleOpenedInPlace)
                return false;
            // The archive was opened only for the check. It is released because the commit may
            // move or delete the folder it was read from.
            ReleaseArchive();
        }
        else if (crc != expected)
        {
            const String text = FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", expected,
                                             crc, GetBundleName().c_str());
            SetResult(kAssetBundleLoadCrcMismatch, text.c_str());
            return false;
        }
        // Zero means no check. Data whose CRC was just confirmed is then opened without a second
        // pass, and the expected value is put back after the open.
        SetExpectedCrc(0);
    }
    if (!CommitToCache())
        return false;
    // A copy another load committed was not checked above.
    if (m_JoinedCommittedCopy)
        SetExpectedCrc(expected);
    const bool opened = OpenArchiveAtPath(DataFileIn(GetArchiveFolder()), 0) == kAssetBundleOpenedInPlace;
    SetExpectedCrc(expected);
    return opened;
}

bool AssetBundleLoadFromStreamOperation::CommitToCache()
{
    if (m_CacheKey.empty() || m_Cache == nullptr)
        return true;
    const String temporary = GetArchiveFolder();
    // This load's own lock file lies inside the temporary folder, so it must be closed and removed
    // before the folder is moved or deleted.
    RemoveLockFile(m_LockFile, temporary);

    if (m_Cache->GetFullPath(String(), true).empty())
    {
        const String text =
            FormatString("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", temporary.c_str(), GetBundleName().c_str());
        SetResult(kAssetBundleLoadCacheFailure, text.c_str());
        return false;
    }
    const String finalFolder = FinalCacheFolder();
    const String parent = ParentPath(finalFolder);
    if (!DirectoryExists(parent) && !CreateDirectoryRecursive(parent))
        return false;

    const int64_t now = CurrentTimeSeconds();
    // Checked again although SetUpCacheOutput found or made the path free, since the conversion in
    // between leaves time for another load to commit.
    if (DirectoryExists(finalFolder))
    {
        // Another load of the same key committed first: its copy serves this load too.
        DeletePathRecursive(temporary);
        m_OutputFolder.clear();
        m_JoinedCommittedCopy = true;
        m_Cache->MarkAsUsed(finalFolder, now);
    }
    else
    {
        if (!MoveCacheFile(temporary, finalFolder))
        {
            const String text = FormatString("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.",
                                             temporary.c_str(), finalFolder.c_str(), GetBundleName().c_str());
            SetResult(kAssetBundleLoadCacheFailure, text.c_str());
            return false;
        }
        // The folder now belongs to the cache, so the destructor must not delete it. A header
        // failure below therefore removes the final folder itself.
        m_OutputFolder.clear();
        dynamic_array<String> files(kMemTempAlloc);
        files.push_back(String(CachingManager::kDataFileName));
        const int32_t headerSize = WriteVersionInfo(finalFolder, files, now);
        if (headerSize == 0)
        {
            // The folder in place has no header, so no lookup would take it: it goes.
            DeletePathRecursive(finalFolder);
            const String text = FormatString("Couldn't write cache header file when caching AssetBundle '%s'.", GetBundleName().c_str());
            SetResult(kAssetBundleLoadCacheFailure, text.c_str());
            SetArchiveFolder(String(), true);
            return false;
        }
        // The recorded size covers data and header: 1000 data bytes with a 60-byte header are
        // entered as 1060.
        m_Cache->AddEntry(finalFolder, static_cast<int64_t>(GetFileLength(DataFileIn(finalFolder))) + headerSize);
    }
    // Marked before the cache reference is released, because both SetUpCacheOutput and
    // LoadFromCache refuse to delete a folder in use.
    m_Cache->MarkInUse(finalFolder);
    SetArchiveFolder(finalFolder, true);
    m_Cache->Release();
    m_Cache = nullptr;
    return true;
}

void AssetBundleLoadFromStreamOperation::CopyThroughConverter(VfsFile& file, uint64_t offset)
{
    const uint64_t size = file.Size();
    // A small file gets a buffer of its own size. A 100-byte file read from offset 40 gives 60
    // bytes on the first read and none on the second, which ends the loop.
    const uint64_t chunk = size < kCopyChunkSize ? size : kCopyChunkSize;
    // Must be set before the first FeedData, which passes the flag to the converter's constructor.
    m_ThreadedConversion = false;
    if (chunk == 0 || !file.Seek(static_cast<int64_t>(offset), kVfsSeekStart))
    {
        // Nothing has been fed here, so without a converter FinishData ends the load with the
        // decompression failure code.
        FinishData();
        return;
    }
    uint8_t* buffer = static_cast<uint8_t*>(MORIX_MALLOC(kMemTempAlloc, chunk));
    if (buffer == nullptr)
    {
        SetResult(kAssetBundleLoadReadFailure);
        return;
    }
    for (;;)
    {
        uint64_t read = 0;
        if (!file.Read(chunk, buffer, &read) || read == 0)
        {
            FinishData();
            break;
        }
        // FeedData has refused or failed, so FinishData is skipped and the loop only has to free
        // the buffer.
        if (!FeedData(buffer, read))
            break;
    }
    MORIX_FREE(kMemTempAlloc, buffer);
}

void AssetBundleLoadFromStreamOperation::ScheduleBackgroundJob(JobFunction function, void* userData)
{
    LowPriorityJobQueue* queue = LowPriorityJobQueueInstance();
    if (queue != nullptr && queue->Submit(function, userData).IsSet())
        return;
    // With no queue, or when the queue refuses the job, the function runs here and now. The job
    // still runs once and gives back its reference, so callers must not touch the operation after
    // scheduling it.
    function(userData);
}

// Memory.

AssetBundleLoadFromMemoryOperation::AssetBundleLoadFromMemoryOperation(MemoryLabel label) : AssetBundleLoadFromStreamOperation(label)
{
    SetBundleName(String("Memory"));
    SetThreadedConversion(true);
}

void AssetBundleLoadFromMemoryOperation::FinishJob(void* data)
{
    auto* operation = static_cast<AssetBundleLoadFromMemoryOperation*>(data);
    // Cancelling skips the remaining work but not the queueing below, which gives back the load's
    // reference.
    if (!operation->IsCancelled())
        operation->FinishData();
    operation->QueueAndRelease();
}

void AssetBundleLoadFromMemoryOperation::LoadAsync(const void* bytes, uint64_t length)
{
    if (FeedData(bytes, length))
        ScheduleBackgroundJob(&FinishJob, this);
    else
        QueueAndRelease();
}

void AssetBundleLoadFromMemoryOperation::LoadSync(const void* bytes, uint64_t length)
{
    if (FeedData(bytes, length))
        FinishData();
    FinishAndRelease();
}

// File.

AssetBundleLoadFromFileOperation::AssetBundleLoadFromFileOperation(MemoryLabel label)
    : AssetBundleLoadInPlaceOrCopyOperation(label)
    , m_Path(kMemString)
    , m_Offset(0)
{
}

void AssetBundleLoadFromFileOperation::SetPath(const String& path)
{
    m_Path.Assign(path);
    SetBundleName(LastPathComponent(path));
}

void AssetBundleLoadFromFileOperation::CopySource()
{
    VfsFile file;
    if (!file.OpenPath(m_Path.c_str(), kVfsOpenRead, kVfsOpenFlagsNone))
    {
        // As with an empty file, finishing without fed data records the failure for the caller to
        // pass on.
        FinishData();
        return;
    }
    CopyThroughConverter(file, m_Offset);
    file.Close();
}

// In place or copied.

void AssetBundleLoadInPlaceOrCopyOperation::OpenJob(void* data)
{
    auto* operation = static_cast<AssetBundleLoadInPlaceOrCopyOperation*>(data);
    if (!operation->IsCancelled() && operation->OpenSourceInPlace() == kAssetBundleOpenNeedsConversion)
    {
        // The load's reference goes on to the copy.
        ScheduleBackgroundJob(&CopyJob, operation);
        return;
    }
    // Reached when the source needs no copy, whether it opened, failed or was cancelled. When a
    // copy is needed, CopyJob queues the operation instead, so it is queued once.
    operation->QueueAndRelease();
}

void AssetBundleLoadInPlaceOrCopyOperation::CopyJob(void* data)
{
    auto* operation = static_cast<AssetBundleLoadInPlaceOrCopyOperation*>(data);
    // Tested again because the load may have been cancelled between the two jobs.
    if (!operation->IsCancelled())
        operation->CopySource();
    operation->QueueAndRelease();
}

void AssetBundleLoadInPlaceOrCopyOperation::LoadInPlaceOrCopySync()
{
    if (!IsCancelled() && OpenSourceInPlace() == kAssetBundleOpenNeedsConversion)
        CopySource();
    FinishAndRelease();
}

// Cache.

AssetBundleLoadFromCacheOperation::AssetBundleLoadFromCacheOperation(MemoryLabel label, const String& url, const String& cacheName,
                                                                     const Hash128& version, uint32_t crc)
    : AssetBundleLoadFromStreamOperation(label)
    , m_CacheName(cacheName.c_str(), kMemString)
    , m_Version(version)
    , m_Url(url.c_str(), kMemString)
{
    SetBundleName(url);
    SetThreadedConversion(true);
    SetExpectedCrc(crc);
    // The key is the version's path relative to a cache. When it is empty, LoadFromCache finds
    // nothing and SetUpCacheOutput declines, so the converted data goes to memory.
    SetCacheKey(GetCachedVersionRelativePath(url, cacheName, version));
}

bool AssetBundleLoadFromCacheOperation::LoadFromCache()
{
    if (GetCacheKey().empty())
        return false;
    CachingManager& caching = GetCachingManager();
    Cache* cache = nullptr;
    String folder(kMemString);
    dynamic_array<String> files(kMemTempAlloc);
    if (!caching.FindCachedBundle(m_Url, m_CacheName, m_Version, cache, folder, files))
    {
        // An incomplete copy goes, unless a load still reads it or writes it: the last folder
        // looked at, and the version's folder in the cache for writing.
        Cache* writing = caching.AcquireCacheForWriting();
        const String writingFolder = writing->GetFullPath(GetCacheKey(), false);
        // The two paths may be the same folder; the second pass then finds it gone and skips it.
        for (const String* leftover : {static_cast<const String*>(&folder), &writingFolder})
        {
            if (!leftover->empty() && DirectoryExists(*leftover) && !writing->IsInUse(*leftover) &&
                !IsFileLocked(JoinPaths(*leftover, String(CachingManager::kLockFileName))))
            {
                DeletePathRecursive(*leftover);
                writing->RemoveEntry(*leftover);
            }
        }
        writing->Release();
        return false;
    }
    const int64_t now = CurrentTimeSeconds();
    // The header is rewritten with the current time and the cache entry updated to match, so both
    // record this use.
    WriteVersionInfo(folder, files, now);
    cache->MarkAsUsed(folder, now);
    if (OpenArchiveAtPath(DataFileIn(folder), 0) != kAssetBundleOpenedInPlace)
    {
        // A copy that does not open is removed so later lookups do not find it again, unless
        // another load is using the folder.
        if (!cache->IsInUse(folder))
        {
            DeletePathRecursive(folder);
            cache->RemoveEntry(folder);
        }
        cache->Release();
        return false;
    }
    // The folder is marked only after the archive has opened, and before the cache reference is
    // given back, so a failed open leaves no mark to undo.
    cache->MarkInUse(folder);
    SetArchiveFolder(folder, true);
    cache->Release();
    return true;
}
} // namespace morix
