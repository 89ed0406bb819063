#pragma once
// One opened archive ("MorixFS" or one of the older containers) inside a file, possibly at a
// start offset: its header, block list and directory, and reads of any byte range of the
// uncompressed data from several threads at once. Compressed blocks are decoded on demand
// into a shared cache of decoded blocks (users and busy counts, least recently used entry
// recycled, grown only when every entry is in use); streamed blocks are decoded in windows
// of at most 64 KiB in constant memory. The underlying file is open only while somebody
// uses it (OpenFile / CloseFile).
//
// Calling order: construct, Open (or OpenPath), then Read from any threads, each user
// bracketed by OpenFile and CloseFile, then Release.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"

namespace morix
{
class Decompressor;
class MemoryFileStream;
struct ArchiveCachedBlock;

constexpr uint32_t kArchiveStreamWindowSize = 65536;
constexpr int32_t kArchiveDecompressorSlots = 5;

class ArchiveReader
{
public:
    explicit ArchiveReader(MemoryLabel label);
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // 0 success (the file stays open with one user counted); -1 the file could not be opened
    // or the archive is not valid; 1 the file ends before the header, block information or
    // directory is complete; other codes of the header readers pass through.
    int32_t Open(const VfsEntry& entry, uint64_t startOffset, bool closeWhenUnused);
    // Binds a VfsEntry to the path, then Open with close-when-unused true.
    int32_t OpenPath(const char* path, uint64_t startOffset);

    // Uncompressed bytes [position, position + size). Fails at or past the end of the data;
    // a read that ends early (short stored data) succeeds with the bytes before. bytesRead is
    // not set on failure.
    bool Read(uint64_t position, uint64_t size, void* destination, uint64_t* bytesRead);

    // Every OpenFile is paired with one CloseFile, whatever OpenFile answered.
    bool OpenFile();
    void CloseFile();

    bool HasStreamedCompressedBlocks() const;
    // Whether the open file holds every stored byte the block list names. Reads of bytes the
    // file does not hold yet come up short, as for a file still being written; a bundle read
    // in place needs them all.
    bool FileHoldsAllBlocks();

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const ArchiveBlockInfo& GetBlockInfo() const { return m_BlockInfo; }
    // Valid when IsDirectoryLoaded.
    const ArchiveDirectory& GetDirectory() const { return m_Directory; }
    bool IsDirectoryLoaded() const { return m_DirectoryLoaded; }
    // Containers whose directory lives inside their compressed data ("MorixWeb") know it only
    // once its bytes were read: reads the data from the start until it is recovered. True when
    // the directory is loaded (at once for every other container); logs when it cannot be.
    // Opens the file for the reads (as one user), so the caller must not hold a lock that
    // opening the archive's file may take.
    bool LoadDirectory();
    uint32_t GetReadAheadSize() const { return m_ReadAheadSize; }
    const VfsEntry& GetEntry() const { return m_Entry; }

    const String& GetMountPrefix() const { return m_MountPrefix; }
    void SetMountPrefix(const char* prefix) { m_MountPrefix = prefix; }
    const String& GetArchiveFolder() const { return m_ArchiveFolder; }
    void SetArchiveFolder(const char* folder) { m_ArchiveFolder = folder; }

    MemoryLabel GetMemoryLabel() const { return m_Label; }

    // Statistics, any thread: blocks decoded whole plus windows of streamed blocks decoded
    // since the open (blocks read in place are not counted), and the entries the block
    // cache holds now.
    uint64_t GetDecodeCount() const { return m_DecodeCount.load(std::memory_order_relaxed); }
    uint32_t GetCachedBlockCount();

    void Acquire() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the reader (freed under its label) when the count reaches 0.
    void Release();

protected:
    virtual ~ArchiveReader();

private:
    int32_t ReadHeader(uint64_t startOffset);
    bool ReadRaw(uint64_t position, uint64_t size, void* destination, uint64_t* bytesRead);
    bool ReadFromBlock(uint32_t block, uint64_t offset, uint64_t size, void* destination, uint64_t* bytesRead);
    ArchiveCachedBlock* FindCachedBlock(uint32_t block, uint64_t offset);
    ArchiveCachedBlock* AcquireCachedBlock(uint32_t block, int32_t* status);
    void ResetCachedBlock(ArchiveCachedBlock& entry, uint32_t block);
    int32_t DecodeBlock(ArchiveCachedBlock& entry);
    int32_t DecodeNextWindow(ArchiveCachedBlock& entry);
    void FeedDirectoryBootstrap(uint64_t position, const void* bytes, uint64_t size);
    bool ParseArchiveDirectoryFromStream(MemoryFileStream& stream);
    void EmptyCachedBlock(ArchiveCachedBlock& entry);
    void FreeCachedBlock(ArchiveCachedBlock* entry);
    void FreeCache();
    Decompressor* GetDecompressor(CompressionType kind);
    // Under the file lock.
    bool FileHolds(uint64_t end);

    MemoryLabel m_Label;
    std::atomic<int32_t> m_RefCount;
    ArchiveHeader m_Header;
    ArchiveBlockInfo m_BlockInfo;
    ArchiveDirectory m_Directory;
    dynamic_array<uint64_t> m_UncompressedOffsets;
    dynamic_array<uint64_t> m_StoredOffsets;
    uint32_t m_ReadAheadSize;
    MemoryFileStream* m_DirectoryBootstrap;
    // Set once, after the directory is complete: readers that see it may use the directory.
    std::atomic<bool> m_DirectoryLoaded;
    // Guards the bootstrap stream and the directory while it is being recovered.
    Mutex m_DirectoryLock;
    // The directory's count asks for more bytes than the data holds: collecting stopped.
    bool m_DirectoryUnrecoverable;
    VfsEntry m_Entry;
    VfsFile m_File;
    bool m_CloseWhenUnused;
    uint64_t m_DataBase;
    uint32_t m_FileUsers;
    // Size of the open file as last asked, so that a block's range check needs no query of
    // the handler unless the block seems to lie past it (the file may still be growing).
    uint64_t m_KnownFileSize;
    Mutex m_FileLock;
    String m_MountPrefix;
    String m_ArchiveFolder;
    bool m_WebSkip;
    dynamic_array<ArchiveCachedBlock*> m_Cache;
    Mutex m_CacheLock;
    int32_t m_Stamp;
    Decompressor* m_Decompressors[kArchiveDecompressorSlots];
    Mutex m_DecompressorLock;
    std::atomic<uint64_t> m_DecodeCount;
};

// Acquires on construction from a raw pointer it takes over (no extra reference) and
// releases on destruction.
class ArchiveReaderRef
{
public:
    ArchiveReaderRef() : m_Reader(nullptr) {}
    explicit ArchiveReaderRef(ArchiveReader* adopted) : m_Reader(adopted) {}
    ~ArchiveReaderRef() { Reset(); }
    ArchiveReaderRef(const ArchiveReaderRef&) = delete;
    ArchiveReaderRef& operator=(const ArchiveReaderRef&) = delete;
    ArchiveReader* Get() const { return m_Reader; }
    ArchiveReader* operator->() const { return m_Reader; }
    void Reset()
    {
        if (m_Reader != nullptr)
            m_Reader->Release();
        m_Reader = nullptr;
    }

private:
    ArchiveReader* m_Reader;
};

// Creates a reader under the label (reference count 1).
ArchiveReader* CreateArchiveReader(MemoryLabel label);
} // namespace morix
