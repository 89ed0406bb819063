#pragma once
// The bundle loads whose archive arrives as bytes: AssetBundleLoadFromStreamOperation feeds
// the bytes through the archive converter into a readable archive (in the download cache
// when a cache key is set and the cache has room, else in the in-memory file system) and
// opens it. The sources derive from it:
//
//   AssetBundleLoadFromStreamOperation   a download (the handler feeds it)   name: the URL
//   AssetBundleLoadFromMemoryOperation   one byte array                      "Memory"
//   AssetBundleLoadFromCacheOperation    the cache, else a download          the URL
//   AssetBundleLoadFromFileOperation     a file at an offset                 the file name
//   (AssetBundleLoadFromManagedStreamOperation, over a script's stream, is the scripting
//   layer's: Runtime/Mono.)
//
// Files and streams are opened in place first and copied through the converter only when
// they cannot be read in place; memory and downloads are always converted.
//
//     auto* operation = MORIX_NEW(AssetBundleLoadFromFileOperation, kMemDefault, kMemDefault);
//     operation->SetPath(path);
//     operation->SetExpectedCrc(crc);
//     operation->LoadAsync();                   // a background job, then the loading queue
//     ...                                       // the creator's reference: Release when done
//
// A download feeds FeedData from its own thread for every chunk and ends with FinishData.
//
// Threads: FeedData and FinishData by one feeder at a time; the converter's callbacks
// (PrepareConversionOutput, ValidateArchive) on the converter's thread when threaded;
// GetProgress and SetPriority from any thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Jobs/JobTypes.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Files/Archive/ArchiveConverter.h"
#include "Runtime/Files/ScopedFile.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadOperation.h"

namespace morix
{
class Cache;
class VfsFile;

class AssetBundleLoadFromStreamOperation : public AssetBundleLoadOperation, public ArchiveConverterOwner
{
public:
    // The converter's output blocks, and the most a file or stream copy reads at a time.
    static constexpr uint32_t kOutputBlockSize = 131072;
    static constexpr uint64_t kCopyChunkSize = 131072;
    // Tries of random names for an in-memory output folder.
    static constexpr int32_t kMemoryFolderAttempts = 100;

    explicit AssetBundleLoadFromStreamOperation(MemoryLabel label);
    ~AssetBundleLoadFromStreamOperation() override;

    // Hands bytes to the converter (made on the first call). False once a result is set or
    // the archive is open, and when the converter refuses the bytes (code 9).
    bool FeedData(const void* bytes, uint64_t length);
    // Ends the data: the conversion completes, the CRC is checked, the bundle is committed to
    // the cache and the written archive opened. False (code 9 unless a code was set) on failure.
    bool FinishData();
    // The archive's total size once the converter has read its header, else 0.
    uint64_t GetArchiveSize() const;

    // The download handler's names for the steps above. TryLoadFromCache: LoadFromCache.
    // Finish: FinishData. Abandon gives up the completion hold without integrating (after a
    // cancel or a failure nothing is loaded): the archive is let go, the operation done.
    bool TryLoadFromCache() { return LoadFromCache(); }
    bool Finish() { return FinishData(); }
    String GetErrorMessage() const { return GetErrorText(); }
    // The bytes FeedData took.
    uint64_t GetBytesProcessed() const { return m_BytesProcessed.load(std::memory_order_relaxed); }
    void Abandon();

    // 1 once the bundle is recorded; else nine tenths conversion, one tenth the queue's.
    float GetProgress() const override;
    void SetPriority(int32_t priority) override;

    // Only the cached download source looks in the cache (true: the archive is open).
    virtual bool LoadFromCache() { return false; }
    // The converter has read the header: choose and open the output folder and "__data".
    virtual bool PrepareConversionOutput(ArchiveConverter& converter);
    // The converter knows the directory: it must list a serialized file (else code 4).
    virtual bool ValidateArchive(ArchiveConverter& converter, const ArchiveDirectory& directory);

    void SetThreadedConversion(bool threaded) { m_ThreadedConversion = threaded; }
    bool GetThreadedConversion() const { return m_ThreadedConversion; }
    void SetCacheKey(const String& key) { m_CacheKey.Assign(key); }
    const String& GetCacheKey() const { return m_CacheKey; }

protected:
    // Reads the open file from the offset in pieces of min(kCopyChunkSize, the whole file's
    // size) into the converter on this thread, then finishes the data (a failed or empty read
    // ends the data; a refused piece ends the copy).
    void CopyThroughConverter(VfsFile& file, uint64_t offset);
    // The job on the low-priority background queue; on the calling thread when there is none.
    static void ScheduleBackgroundJob(JobFunction function, void* userData);
    bool IsCancelled() const { return GetResultCode() == kAssetBundleLoadCancelled; }

private:
    bool OnArchiveHeaderReady(ArchiveConverter& converter, ArchiveReader& source) override;
    bool OnArchiveDirectoryReady(ArchiveConverter& converter, ArchiveReader& source) override;

    bool SetUpCacheOutput(ArchiveConverter& converter);
    bool SetUpMemoryOutput(ArchiveConverter& converter);
    String MakeMemoryOutputName(ArchiveConverter& converter);
    bool FinishConversion();
    bool CommitToCache();
    String FinalCacheFolder() const;
    void DestroyConverter();

    ArchiveConverter* m_Converter;
    mutable Mutex m_ConverterMutex;
    std::atomic<uint64_t> m_BytesProcessed{0};
    Cache* m_Cache;
    std::atomic<float> m_ConversionProgress;
    ScopedFile m_LockFile;
    String m_CacheKey;
    String m_OutputFolder;
    bool m_ThreadedConversion;
    // The commit found the folder another load of the same key had committed.
    bool m_JoinedCommittedCopy;
};

class AssetBundleLoadFromMemoryOperation : public AssetBundleLoadFromStreamOperation
{
public:
    explicit AssetBundleLoadFromMemoryOperation(MemoryLabel label);
    // Feeds the bytes here (they may be freed on return), finishes on a background job,
    // then queues the operation.
    void LoadAsync(const void* bytes, uint64_t length);
    // Feeds, finishes and integrates on the calling thread.
    void LoadSync(const void* bytes, uint64_t length);

private:
    static void FinishJob(void* operation);
};

// A source opened in place when its archive can be read there, else copied through the
// converter: asynchronously the opening and the copy are two background jobs (the load's
// reference goes from one to the other), synchronously both run on the calling thread.
class AssetBundleLoadInPlaceOrCopyOperation : public AssetBundleLoadFromStreamOperation
{
public:
    using AssetBundleLoadFromStreamOperation::AssetBundleLoadFromStreamOperation;

protected:
    void LoadInPlaceOrCopyAsync() { ScheduleBackgroundJob(&OpenJob, this); }
    void LoadInPlaceOrCopySync();
    // An OpenArchive result; kAssetBundleOpenNeedsConversion leads to the copy.
    virtual int32_t OpenSourceInPlace() = 0;
    // Reads the whole source into the converter, then finishes the data.
    virtual void CopySource() = 0;

private:
    static void OpenJob(void* operation);
    static void CopyJob(void* operation);
};

class AssetBundleLoadFromFileOperation : public AssetBundleLoadInPlaceOrCopyOperation
{
public:
    explicit AssetBundleLoadFromFileOperation(MemoryLabel label);
    // The bundle name becomes the text after the path's last '/'.
    void SetPath(const String& path);
    void SetOffset(uint64_t offset) { m_Offset = offset; }
    const String& GetPath() const { return m_Path; }
    void LoadAsync() { LoadInPlaceOrCopyAsync(); }
    void LoadSync() { LoadInPlaceOrCopySync(); }

private:
    int32_t OpenSourceInPlace() override { return OpenArchiveAtPath(m_Path, m_Offset); }
    void CopySource() override;

    String m_Path;
    uint64_t m_Offset;
};

class AssetBundleLoadFromCacheOperation : public AssetBundleLoadFromStreamOperation
{
public:
    // The cache key comes from the download cache.
    AssetBundleLoadFromCacheOperation(MemoryLabel label, const String& url, const String& cacheName, const Hash128& version, uint32_t crc);
    // True when the cache held a copy, now open; false to download (the folder of a copy
    // that is missing its files or cannot be opened is deleted).
    bool LoadFromCache() override;

private:
    String m_CacheName;
    Hash128 m_Version;
    String m_Url;
};
} // namespace morix
