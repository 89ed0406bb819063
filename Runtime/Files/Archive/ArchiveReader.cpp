/*
 * Serves reads at any position of an archive's uncompressed data. Open parses the header and turns
 * the block sizes into two offset tables; Read finds the blocks through them, and ReadFromBlock
 * copies stored bytes directly or goes through a cache of decoded blocks. If the header brought no
 * directory, the bytes that pass through Read from position 0 are collected until it parses. The
 * file, the cache, the decompressors and the directory each have a lock, and the users and busy
 * counters protect a cache entry while it is used outside the cache lock.
 */
#include "Runtime/Files/Archive/ArchiveReader.h"

#include <cfloat>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Files/Archive/ArchiveByteReader.h"
#include "Runtime/Files/Archive/OlderArchiveFormat.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/Compression/LzmaDecompressor.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Files/MemoryFileStream.h"
#include "Runtime/Files/StreamVfsAdapter.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
// Stands for "no block" in both the block and the windowStart of an empty entry.
constexpr uint32_t kNoCachedBlock = 0xFFFFFFFFu;

// One cache slot: a whole decoded block or, for a streamed block, a window that moves forward over
// it along with the decoder state that makes the next one. A whole block can have many readers at
// once. A streamed entry has one, because moving the window replaces the bytes another reader
// would be copying.
struct ArchiveCachedBlock
{
    explicit ArchiveCachedBlock(MemoryLabel label)
        : block(kNoCachedBlock)
        , windowStart(kNoCachedBlock)
        , decodedLength(0)
        , decoded(label)
        , users(0)
        , busy(0)
        , stamp(0)
        , streamContext(nullptr)
        , streamKind(kCompressionNone)
        , stored(label)
        , inputLength(0)
        , inputConsumed(0)
        , storedFetched(0)
    {
    }

    uint32_t block;
    // Position within the uncompressed block of the first byte in decoded.
    uint32_t windowStart;
    // Bytes of the window decoded so far (the whole block for a block decoded at once).
    uint32_t decodedLength;
    dynamic_array<uint8_t> decoded;
    // Readers that copy from the entry or wait for it to load. While it is not 0,
    // AcquireCachedBlock leaves the entry alone.
    std::atomic<int32_t> users;
    // 1 while one thread owns the entry, either to load it or, for a streamed block, for the whole
    // read.
    std::atomic<int32_t> busy;
    // The reader's m_Stamp at the last use; the lowest one marks the entry to reuse first.
    int32_t stamp;
    // Decoder state between two windows. It only moves forward, so an earlier position needs a
    // decode from the start of the block.
    void* streamContext;
    // Kind whose decompressor made streamContext.
    CompressionType streamKind;
    // Compressed input: all of it for a block decoded at once, the current piece for a streamed
    // one. The bytes from inputConsumed to inputLength still wait to be decoded.
    dynamic_array<uint8_t> stored;
    uint32_t inputLength;
    uint32_t inputConsumed;
    // Stored bytes of the block read from the file so far, and so the place where the next piece
    // starts.
    uint32_t storedFetched;
};

namespace
{
// Enough for the header of every container; more is read only while the readers ask.
constexpr uint64_t kHeaderProbeSize = 4096;
// Block information below this size is decompressed from a buffer on the stack.
constexpr uint64_t kStackBlockInfoLimit = 2000;
// Pause between two looks at an entry that another thread is loading.
constexpr double kBusyWaitSeconds = 0.01;
constexpr uint64_t kMaxReadSize = 0xFFFFFFFFu;
// An LZ4 byte stands for at most 255 decoded ones.
constexpr uint64_t kLz4MaxExpansion = 255;
// LZMA codes at most 273 bytes per match, and a match costs at least fourteen binary
// decisions of no less than 0.022 bits each (11-bit probabilities that adapt by 1/32): no
// stream decodes to more than about 7,100 times its size. Twice that bounds what a damaged
// size may make us allocate.
constexpr uint64_t kLzmaMaxExpansion = 16384;
// Added to the ratio so that a very small stored size is not refused.
constexpr uint64_t kLzmaExpansionSlack = 65536;

// False when the decoded size claimed is more than the stored bytes can decode to.
bool DecodedSizeIsPossible(CompressionType kind, uint64_t storedSize, uint64_t decodedSize)
{
    // 100 stored bytes may claim up to 100 * 255 + 16 = 25,516 decoded ones. Callers pass 32-bit
    // sizes, so the products here fit 64 bits.
    if (kind == kCompressionLz4 || kind == kCompressionLz4Variant)
        return decodedSize <= storedSize * kLz4MaxExpansion + 16;
    if (kind == kCompressionLzma)
        return decodedSize <= storedSize * kLzmaMaxExpansion + kLzmaExpansionSlack;
    return true;
}

// Never blocks: true for the one thread that moves busy from 0 to 1. The acquire order pairs with
// the release in ReleaseBusy, so the new owner sees everything the last one wrote to the entry.
bool TryTakeBusy(ArchiveCachedBlock& entry)
{
    int32_t expected = 0;
    return entry.busy.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
}

void ReleaseBusy(ArchiveCachedBlock& entry) { entry.busy.store(0, std::memory_order_release); }

// Reads up to count bytes at the position, continuing short transfers until the file has
// no more; total receives the bytes read. False when the file cannot be read.
bool ReadAllAt(VfsFile& file, uint64_t position, uint64_t count, uint8_t* destination, uint64_t* total)
{
    *total = 0;
    while (*total < count)
    {
        uint64_t got = 0;
        // A failed transfer counts as the end of the file only when earlier ones delivered bytes,
        // this one gave none and the file really ends here. Otherwise it is an error.
        if (!file.ReadAt(position + *total, count - *total, destination + *total, &got))
            return *total != 0 && got == 0 && file.Size() <= position + *total;
        // No bytes means the end of what the file has, and a count above the request is not added.
        // Either way the caller gets true and sees the shortfall in total.
        if (got == 0 || got > count - *total)
            break;
        *total += got;
    }
    return true;
}

// The leading count bytes at the position into the array (fewer where the file ends).
bool ReadPrefix(VfsFile& file, uint64_t position, uint64_t count, dynamic_array<uint8_t>& bytes)
{
    // The size is compared afterwards because that is how a failed allocation shows, and also a
    // count that the cast to size_t cut short.
    bytes.resize_uninitialized(static_cast<size_t>(count));
    if (bytes.size() != count)
        return false;
    uint64_t total = 0;
    if (!ReadAllAt(file, position, count, bytes.data(), &total))
        return false;
    bytes.resize_uninitialized(static_cast<size_t>(total));
    return true;
}
} // namespace

// The reference count starts at 1: the creator owns that reference and gives it back with Release.
ArchiveReader::ArchiveReader(MemoryLabel label)
    : m_Label(label)
    , m_RefCount(1)
    , m_Directory(label)
    , m_UncompressedOffsets(label)
    , m_StoredOffsets(label)
    , m_ReadAheadSize(0)
    , m_DirectoryBootstrap(nullptr)
    , m_DirectoryLoaded(false)
    , m_DirectoryUnrecoverable(false)
    , m_CloseWhenUnused(true)
    , m_DataBase(0)
    , m_FileUsers(0)
    , m_KnownFileSize(0)
    , m_MountPrefix(label)
    , m_ArchiveFolder(label)
    , m_WebSkip(false)
    , m_Cache(label)
    , m_Stamp(0)
    , m_DecodeCount(0)
{
    for (Decompressor*& decompressor : m_Decompressors)
        decompressor = nullptr;
}

ArchiveReader::~ArchiveReader()
{
    if (m_DirectoryBootstrap != nullptr)
        MORIX_DELETE(m_DirectoryBootstrap, m_Label);
    m_DirectoryBootstrap = nullptr;
    // Must come before the decompressors go, since each stream context is destroyed by the
    // decompressor of its kind.
    FreeCache();
    for (int32_t kind = 0; kind < kArchiveDecompressorSlots; ++kind)
    {
        DestroyDecompressor(m_Decompressors[kind], m_Label);
        m_Decompressors[kind] = nullptr;
    }
    m_File.Close();
    m_Entry.Detach();
}

void ArchiveReader::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first: the member ends with the destructor, but freeing the memory still needs
    // the label.
    const MemoryLabel label = m_Label;
    this->~ArchiveReader();
    MORIX_FREE(label, this);
}

ArchiveReader* CreateArchiveReader(MemoryLabel label) { return MORIX_NEW(ArchiveReader, label, label); }

int32_t ArchiveReader::OpenPath(const char* path, uint64_t startOffset)
{
    VfsEntry entry(path != nullptr ? path : "");
    // Passing true lets the file close as soon as its last use is given back.
    const int32_t result = Open(entry, startOffset, true);
    entry.Detach();
    return result;
}

// On success the file use taken by OpenFile stays with the caller, who ends it with CloseFile. A
// file that cannot be opened is answered like a bad format; 1 means that the data may still be
// incomplete.
int32_t ArchiveReader::Open(const VfsEntry& entry, uint64_t startOffset, bool closeWhenUnused)
{
    m_Entry.Detach();
    m_Entry = entry;
    m_CloseWhenUnused = closeWhenUnused;
    if (!OpenFile())
    {
        // OpenFile has counted a use although it failed, so it needs its CloseFile as well.
        CloseFile();
        return kArchiveReadBadFormat;
    }

    const int32_t result = ReadHeader(startOffset);
    // An incomplete archive is not logged, since it may still be arriving and can be opened again
    // later.
    if (result == kArchiveReadBadFormat)
        MORIX_LOG_ERROR("Unable to read header from archive file: %s", m_Entry.GetPath());
    if (result != kArchiveReadOk)
    {
        CloseFile();
        return result;
    }

    const dynamic_array<ArchiveBlock>& blocks = m_BlockInfo.blocks;
    // One entry more than there are blocks: entry i is where block i starts and the last entry is
    // the total. Uncompressed sizes of 100, 50 and 30 give 0, 100, 150, 180. Read checks this
    // count to tell whether the tables were built.
    m_UncompressedOffsets.resize_uninitialized(blocks.size() + 1);
    m_StoredOffsets.resize_uninitialized(blocks.size() + 1);
    if (m_UncompressedOffsets.size() != blocks.size() + 1 || m_StoredOffsets.size() != blocks.size() + 1)
    {
        MORIX_LOG_ERROR("Unable to read header from archive file: %s", m_Entry.GetPath());
        CloseFile();
        return kArchiveReadBadFormat;
    }
    m_UncompressedOffsets[0] = 0;
    m_StoredOffsets[0] = 0;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + blocks[i].uncompressedSize;
        m_StoredOffsets[i + 1] = m_StoredOffsets[i] + blocks[i].compressedSize;
    }

    // The converter's input buffer must hold the largest block read at once, scaled up by
    // the best compression ratio. Blocks with a size of 0 on either side have no ratio (a
    // stored size of 0 would divide by zero).
    uint64_t readAhead = kArchiveStreamWindowSize;
    float smallestRatio = FLT_MAX;
    for (const ArchiveBlock& block : blocks)
    {
        // Streamed blocks are left out because they are fetched in pieces of at most
        // kArchiveStreamWindowSize, which the starting value already covers.
        if (!block.IsStreamed() && block.compressedSize > readAhead)
            readAhead = block.compressedSize;
        if (block.compressedSize != 0 && block.uncompressedSize != 0)
        {
            const float ratio = float(block.compressedSize) / float(block.uncompressedSize);
            if (ratio < smallestRatio)
                smallestRatio = ratio;
        }
    }
    if (smallestRatio != FLT_MAX)
    {
        // A largest read of 400,000 bytes and a smallest ratio of 0.25 give 1,600,000. The limits
        // are applied before the conversion, because converting a double that the integer type
        // cannot hold is undefined.
        const double scaled = double(readAhead) / double(smallestRatio);
        readAhead = scaled >= double(UINT32_MAX) ? UINT32_MAX : (scaled < 1.0 ? 1 : static_cast<uint64_t>(scaled));
    }
    m_ReadAheadSize = static_cast<uint32_t>(readAhead > UINT32_MAX ? UINT32_MAX : readAhead);
    return kArchiveReadOk;
}

// Works in two steps: the header is parsed from a prefix that grows as needed, then the block
// information of a "MorixFS" archive is read from its own position. The directory is published
// last. A file that cannot be read or is too short gives 1.
int32_t ArchiveReader::ReadHeader(uint64_t startOffset)
{
    if (!m_File.Seek(static_cast<int64_t>(startOffset), kVfsSeekStart))
        return kArchiveReadIncomplete;
    const uint64_t fileSize = m_File.Size();
    // The archive may start inside a larger file, so sizes are counted from its start; a start
    // past the end of the file leaves 0 bytes.
    const uint64_t available = fileSize > startOffset ? fileSize - startOffset : 0;

    // The leading bytes, read again larger while the readers find them too short and the
    // file has more.
    dynamic_array<uint8_t> prefix(kMemTempAlloc);
    uint64_t probe = kHeaderProbeSize;
    ArchiveDirectory directory(m_Label);
    bool directoryLoaded = false;
    int32_t result = kArchiveReadIncomplete;
    for (;;)
    {
        // Tries 4,096 bytes, then 8,192, 16,384 and so on, but never more than the file has after
        // the start.
        const uint64_t wanted = probe < available ? probe : available;
        if (!ReadPrefix(m_File, startOffset, wanted, prefix))
            return kArchiveReadIncomplete;
        ArchiveByteReader reader(prefix.data(), prefix.size());
        // Each try starts with a fresh header, so no field of a half-read one is carried over.
        m_Header = ArchiveHeader();
        result = ReadArchiveSignature(reader, m_Header);
        if (result == kArchiveReadOk)
        {
            if (m_Header.IsArchiveOrRaw())
            {
                result = ReadLegacyArchiveHeader(reader, m_Header, m_BlockInfo, directory);
                directoryLoaded = result == kArchiveReadOk;
            }
            else if (m_Header.IsWeb())
            {
                result = ReadLegacyWebHeader(reader, m_Header, m_BlockInfo);
                directoryLoaded = false;
            }
            else
            {
                result = ReadArchiveHeader(reader, m_Header);
            }
        }
        // Stops on a final answer, when the file delivered less than asked, or when the prefix
        // already covers all there is. The last two keep an incomplete archive from looping for
        // ever.
        if (result != kArchiveReadIncomplete || prefix.size() < wanted || wanted == available)
            break;
        probe *= 2;
    }
    if (result != kArchiveReadOk)
        return result;

    if (m_Header.IsArchive())
    {
        uint64_t offset = 0;
        // Block information at the end with an unknown total size has no position yet.
        if (!m_Header.GetBlockInfoOffset(offset))
            return kArchiveReadIncomplete;
        const uint64_t storedSize = m_Header.compressedBlockInfoSize;
        // The offset is compared first so that the subtraction cannot wrap. With 1,000 bytes
        // available and an offset of 900, a stored size of 200 exceeds the 100 left.
        if (offset > available || storedSize > available - offset)
            return kArchiveReadIncomplete;
        // Checked before anything is allocated for the claimed size. The answer is 1, as for block
        // information that does not decode to its size.
        if (!DecodedSizeIsPossible(m_Header.GetBlockInfoCompressionType(), storedSize, m_Header.uncompressedBlockInfoSize))
            return kArchiveReadIncomplete;
        uint8_t stackBuffer[kStackBlockInfoLimit];
        dynamic_array<uint8_t> heapBuffer(kMemTempAlloc);
        uint8_t* stored = stackBuffer;
        if (storedSize >= kStackBlockInfoLimit)
        {
            heapBuffer.resize_uninitialized(static_cast<size_t>(storedSize));
            if (heapBuffer.size() != storedSize)
                return kArchiveReadIncomplete;
            stored = heapBuffer.data();
        }
        uint64_t got = 0;
        if (!m_File.Seek(static_cast<int64_t>(startOffset + offset), kVfsSeekStart) ||
            !ReadAllAt(m_File, startOffset + offset, storedSize, stored, &got) || got != storedSize)
            return kArchiveReadIncomplete;
        result = ReadArchiveBlockInformation(m_Header, stored, storedSize, m_BlockInfo, directory, directoryLoaded);
        if (result != kArchiveReadOk)
            return result;
    }

    // Stored offsets count from here; ReadRaw adds this base to reach a position in the file.
    m_DataBase = startOffset + m_Header.GetDataOffset();
    // A sum below the start offset has wrapped around.
    if (m_DataBase < startOffset || !m_File.Seek(static_cast<int64_t>(m_DataBase), kVfsSeekStart))
        return kArchiveReadIncomplete;
    // Must run before Open builds the offset tables, because it changes the size of block 0.
    m_WebSkip = ApplyLegacyWebSkip(m_Header, m_BlockInfo);
    m_Directory = std::move(directory);
    // The flag is set after the directory with release order, so a thread that sees it true with
    // an acquire load also sees the finished directory.
    m_DirectoryLoaded.store(directoryLoaded, std::memory_order_release);
    return kArchiveReadOk;
}

bool ArchiveReader::OpenFile()
{
    MutexLock lock(m_FileLock);
    // Only the first use opens the file. The count goes up before the attempt, so every call needs
    // a matching CloseFile, including one that fails.
    if (m_FileUsers++ != 0)
        return true;
    m_KnownFileSize = 0;
    if (!m_File.Open(m_Entry, kVfsOpenRead, kVfsOpenFlagsNone))
    {
        MORIX_LOG_ERROR("Unable to open archive file: %s", m_Entry.GetPath());
        return false;
    }
    m_KnownFileSize = m_File.Size();
    return true;
}

// Asks the file for its size again only when the remembered one is too small, which notices a file
// that is still growing without a query per block. The caller must hold m_FileLock.
bool ArchiveReader::FileHolds(uint64_t end)
{
    if (end <= m_KnownFileSize)
        return true;
    m_KnownFileSize = m_File.Size();
    return end <= m_KnownFileSize;
}

void ArchiveReader::CloseFile()
{
    // In this mode uses are not counted down, and the file and cache stay until the destructor.
    if (!m_CloseWhenUnused)
        return;
    MutexLock lock(m_FileLock);
    // An extra call is ignored, since the count would otherwise go below 0.
    if (m_FileUsers == 0)
        return;
    if (--m_FileUsers != 0)
        return;
    m_File.Close();
    // Takes the cache lock while the file lock is held. Code that holds the cache lock must
    // therefore not take the file lock, or two threads could block each other.
    FreeCache();
}

bool ArchiveReader::HasStreamedCompressedBlocks() const
{
    for (const ArchiveBlock& block : m_BlockInfo.blocks)
        if (block.IsStreamed() && block.GetCompressionType() != kCompressionNone)
            return true;
    return false;
}

bool ArchiveReader::FileHoldsAllBlocks()
{
    const size_t count = m_BlockInfo.blocks.size();
    // Also the answer before a successful Open, when the tables are still empty.
    if (m_StoredOffsets.size() != count + 1)
        return false;
    MutexLock lock(m_FileLock);
    // The skipped bytes of a "MorixWeb" archive are in the file but not in the stored offsets, so
    // they are added back.
    return FileHolds(m_DataBase + m_StoredOffsets[count] + (m_WebSkip ? kLegacyWebSkipSize : 0));
}

uint32_t ArchiveReader::GetCachedBlockCount()
{
    MutexLock lock(m_CacheLock);
    return static_cast<uint32_t>(m_Cache.size());
}

// Reads stored bytes at a position counted from the first block. A short count with true means
// that the file has no more; bytesRead is set only on success.
bool ArchiveReader::ReadRaw(uint64_t position, uint64_t size, void* destination, uint64_t* bytesRead)
{
    ArchiveStoredRange ranges[2];
    uint32_t count = 1;
    // The skipped bytes can split one range into two pieces of the file, which are placed one
    // after the other in the destination.
    if (m_WebSkip)
        count = MapLegacyWebStoredRange(position, size, ranges);
    else
        ranges[0] = {position, size};

    MutexLock lock(m_FileLock);
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t filePosition = m_DataBase + ranges[i].position;
        if (filePosition < m_DataBase)
            return false;
        uint64_t got = 0;
        if (!ReadAllAt(m_File, filePosition, ranges[i].size, static_cast<uint8_t*>(destination) + total, &got))
            return false;
        total += got;
        // The next range is not read after a short one, since its bytes would follow a gap.
        if (got < ranges[i].size)
            break;
    }
    *bytesRead = total;
    return true;
}

// False means an error or a position at or past the end. Data that is not in the file yet gives
// true with a short count, so callers must look at bytesRead.
bool ArchiveReader::Read(uint64_t position, uint64_t size, void* destination, uint64_t* bytesRead)
{
    const dynamic_array<ArchiveBlock>& blocks = m_BlockInfo.blocks;
    if (blocks.empty() || m_UncompressedOffsets.size() != blocks.size() + 1)
    {
        MORIX_LOG_ERROR("Cannot read from archive file %s: it holds no data", m_Entry.GetPath());
        return false;
    }
    const uint64_t dataSize = m_UncompressedOffsets[blocks.size()];
    if (position >= dataSize)
    {
        // A read exactly at the end is what every read-to-the-end loop over the last node
        // ends with: it fails, quietly.
        if (position == dataSize)
            return false;
        MORIX_LOG_ERROR("Cannot read from archive file %s at %llu: its data ends at %llu", m_Entry.GetPath(), (unsigned long long)position,
                        (unsigned long long)dataSize);
        return false;
    }
    if (destination == nullptr && size != 0)
        return false;
    // A larger request becomes a short read.
    if (size > kMaxReadSize)
        size = kMaxReadSize;

    // The last block whose start is at most the position.
    size_t low = 0;
    size_t high = blocks.size();
    // Keeps the start of low at or below the position and the start of high above it. With starts
    // 0, 100, 150, 180 and position 120, low goes to 1, then high to 2, which leaves block 1 and
    // an offset of 20. Among empty blocks with the same start, the search passes on to the one
    // that holds data.
    while (high - low > 1)
    {
        const size_t middle = low + (high - low) / 2;
        if (m_UncompressedOffsets[middle] <= position)
            low = middle;
        else
            high = middle;
    }

    uint64_t total = 0;
    uint64_t offset = position - m_UncompressedOffsets[low];
    for (size_t block = low; block < blocks.size() && total < size; ++block)
    {
        const uint64_t inBlock = blocks[block].uncompressedSize - offset;
        const uint64_t wanted = inBlock < size - total ? inBlock : size - total;
        if (wanted == 0)
        {
            offset = 0;
            continue;
        }
        uint64_t got = 0;
        if (!ReadFromBlock(static_cast<uint32_t>(block), offset, wanted, static_cast<uint8_t*>(destination) + total, &got))
            return false;
        total += got;
        // Bytes after a short block would land in the wrong place: the read ends there.
        if (got < wanted)
            break;
        // Only the first block can begin in its middle.
        offset = 0;
    }

    // Offered after the bytes were delivered, so the recovery costs no extra file access. Once the
    // directory is known, this test spares later reads the directory lock.
    if (total != 0 && !m_DirectoryLoaded.load(std::memory_order_acquire))
        FeedDirectoryBootstrap(position, destination, total);
    if (bytesRead != nullptr)
        *bytesRead = total;
    return true;
}

// Returns false for errors only. When stored data is missing the result is true with fewer bytes,
// which makes Read stop after this block.
bool ArchiveReader::ReadFromBlock(uint32_t block, uint64_t offset, uint64_t size, void* destination, uint64_t* bytesRead)
{
    const ArchiveBlock& record = m_BlockInfo.blocks[block];
    // Without compression an offset in the block is also an offset in its stored bytes, so neither
    // the cache nor a decoder is needed.
    if (record.GetCompressionType() == kCompressionNone)
    {
        if (ReadRaw(m_StoredOffsets[block] + offset, size, destination, bytesRead))
            return true;
        MORIX_LOG_ERROR("Unable to read block %u of archive file %s", block, m_Entry.GetPath());
        return false;
    }

    int32_t status = 0;
    // Either call returns an entry with this read counted in users, and a streamed entry is also
    // held busy. Both are given back at the end of the method.
    ArchiveCachedBlock* entry = FindCachedBlock(block, offset);
    if (entry == nullptr)
        entry = AcquireCachedBlock(block, &status);
    if (entry == nullptr)
    {
        *bytesRead = 0;
        if (status < 0)
            MORIX_LOG_ERROR("Unable to decode block %u of archive file %s", block, m_Entry.GetPath());
        // A positive status says the stored bytes are not there yet, which is an empty read and no
        // error.
        return status >= 0;
    }

    const bool streamed = record.IsStreamed();
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t copied = 0;
    status = 0;
    bool lastWindow = false;
    // Copies what the window covers and decodes the next one when more is needed. If windows were
    // 100 bytes long, a new entry asked for 100 bytes at offset 250 would pass over two windows,
    // copy 50 bytes from the third and 50 from the fourth.
    while (copied < size)
    {
        const uint64_t wantedAt = offset + copied;
        const uint64_t windowEnd = uint64_t(entry->windowStart) + entry->decodedLength;
        if (wantedAt >= entry->windowStart && wantedAt < windowEnd)
        {
            const uint64_t available = windowEnd - wantedAt;
            const uint64_t count = available < size - copied ? available : size - copied;
            std::memcpy(out + copied, entry->decoded.data() + (wantedAt - entry->windowStart), static_cast<size_t>(count));
            copied += count;
            continue;
        }
        // Only a streamed window can move on; a whole block that does not hold the range
        // decoded short.
        if (!streamed || lastWindow || wantedAt < entry->windowStart || windowEnd >= record.uncompressedSize)
            break;
        status = DecodeNextWindow(*entry);
        if (status < 0)
            break;
        // The stored data ended inside this window: what it holds is copied, then the read
        // ends early.
        lastWindow = status != 0;
    }

    if (status < 0)
    {
        MORIX_LOG_ERROR("Unable to decode block %u of archive file %s", block, m_Entry.GetPath());
        MutexLock lock(m_CacheLock);
        // The decoder cannot continue after an error, so the entry is emptied while it is still
        // held; the next read starts the block again.
        EmptyCachedBlock(*entry);
    }
    entry->users.fetch_sub(1, std::memory_order_acq_rel);
    // A whole block lost its busy mark as soon as it was loaded; only a streamed entry still has
    // it here.
    if (streamed)
        ReleaseBusy(*entry);
    *bytesRead = copied;
    return status >= 0;
}

// Returns an entry that can serve the offset, already counted as used and, if streamed, held busy.
// Null sends the caller to AcquireCachedBlock.
ArchiveCachedBlock* ArchiveReader::FindCachedBlock(uint32_t block, uint64_t offset)
{
    const bool streamed = m_BlockInfo.blocks[block].IsStreamed();
    MutexLock lock(m_CacheLock);
    for (ArchiveCachedBlock* entry : m_Cache)
    {
        if (entry->block != block)
            continue;
        if (!streamed)
        {
            // Counted before the lock is dropped, so the entry cannot be given to another block
            // during the wait. Both ways out below return, because the cache may have grown and
            // the loop must not go on over it.
            entry->users.fetch_add(1, std::memory_order_acq_rel);
            // Another thread may still be loading it: wait without the lock.
            m_CacheLock.Unlock();
            while (entry->busy.load(std::memory_order_acquire) != 0)
                Thread::SleepSeconds(kBusyWaitSeconds);
            m_CacheLock.Lock();
            // The thread that was loading it failed and emptied the entry, so the caller makes its
            // own attempt.
            if (entry->block == kNoCachedBlock)
            {
                entry->users.fetch_sub(1, std::memory_order_acq_rel);
                return nullptr;
            }
            // Counted as unsigned because overflow of a signed integer is undefined.
            entry->stamp = m_Stamp = static_cast<int32_t>(static_cast<uint32_t>(m_Stamp) + 1);
            return entry;
        }
        // An entry that another thread is reading is passed over, so one streamed block can have
        // several entries, each at its own position.
        if (!TryTakeBusy(*entry))
            continue;
        const uint64_t windowEnd = uint64_t(entry->windowStart) + entry->decodedLength;
        // The decoder only goes forward. A window over 200 to 299 serves offsets 200 to 300, as
        // the next window starts at 300. Offset 350 is left to another entry that starts from the
        // beginning of the block.
        if (entry->windowStart <= offset && offset <= windowEnd)
        {
            entry->users.fetch_add(1, std::memory_order_acq_rel);
            entry->stamp = m_Stamp = static_cast<int32_t>(static_cast<uint32_t>(m_Stamp) + 1);
            return entry;
        }
        ReleaseBusy(*entry);
    }
    return nullptr;
}

// Reuses the idle entry that was used longest ago, or adds one, and decodes the block or its first
// window into it. On null, a positive status means missing stored data and a negative one a
// failure.
ArchiveCachedBlock* ArchiveReader::AcquireCachedBlock(uint32_t block, int32_t* status)
{
    ArchiveCachedBlock* entry = nullptr;
    {
        MutexLock lock(m_CacheLock);
        for (ArchiveCachedBlock* candidate : m_Cache)
        {
            if (!TryTakeBusy(*candidate))
                continue;
            // The best candidate so far stays busy during the search. With idle entries stamped 7,
            // 3 and 5, the first is taken, then given back for the second, and the third is
            // refused.
            if (candidate->users.load(std::memory_order_acquire) != 0 || (entry != nullptr && candidate->stamp >= entry->stamp))
            {
                ReleaseBusy(*candidate);
                continue;
            }
            if (entry != nullptr)
                ReleaseBusy(*entry);
            entry = candidate;
        }
        if (entry == nullptr)
        {
            // Every entry is in use: the cache grows by one.
            entry = MORIX_NEW(ArchiveCachedBlock, m_Label, m_Label);
            if (entry == nullptr)
            {
                *status = -1;
                return nullptr;
            }
            // A new entry starts out owned, just like a reused one. Relaxed order is enough since
            // other threads find it only through the cache lock.
            entry->busy.store(1, std::memory_order_relaxed);
            entry->stamp = m_Stamp;
            const size_t before = m_Cache.size();
            m_Cache.push_back(entry);
            if (m_Cache.size() == before)
            {
                MORIX_DELETE(entry, m_Label);
                *status = -1;
                return nullptr;
            }
        }
        // The block number is set under the cache lock, so a second thread that wants the same
        // whole block finds this entry and waits instead of decoding it again.
        ResetCachedBlock(*entry, block);
        entry->users.store(1, std::memory_order_release);
    }

    // Runs without the cache lock, so reads of other entries continue during a slow decode.
    const bool streamed = m_BlockInfo.blocks[block].IsStreamed();
    *status = streamed ? DecodeNextWindow(*entry) : DecodeBlock(*entry);
    // A streamed window that ended early still holds usable bytes, while a whole block is either
    // complete or of no use.
    if (*status == 0 || (streamed && *status == 1))
    {
        // From here on the bytes are only read, so others may share them; users alone keeps the
        // entry from being reused.
        if (!streamed)
            ReleaseBusy(*entry);
        return entry;
    }
    MutexLock lock(m_CacheLock);
    // Emptied before busy is released, because a thread waiting in FindCachedBlock looks at the
    // block number to learn that loading failed.
    EmptyCachedBlock(*entry);
    entry->users.fetch_sub(1, std::memory_order_acq_rel);
    ReleaseBusy(*entry);
    return nullptr;
}

// The caller must hold m_CacheLock. Buffers and decoder state stay with the entry for its next
// block.
void ArchiveReader::EmptyCachedBlock(ArchiveCachedBlock& entry)
{
    entry.block = kNoCachedBlock;
    entry.windowStart = kNoCachedBlock;
    entry.decodedLength = 0;
}

void ArchiveReader::ResetCachedBlock(ArchiveCachedBlock& entry, uint32_t block)
{
    const ArchiveBlock& record = m_BlockInfo.blocks[block];
    const CompressionType kind = record.GetCompressionType();
    const bool streamed = record.IsStreamed() && kind != kCompressionNone;
    // A context fits only the kind that made it, so it is destroyed by that decompressor before
    // the entry changes kind or turns to a block decoded at once.
    if (entry.streamContext != nullptr && (!streamed || kind != entry.streamKind))
    {
        if (Decompressor* previous = GetDecompressor(entry.streamKind))
            previous->DestroyStreamContext(entry.streamContext);
        entry.streamContext = nullptr;
    }
    entry.block = block;
    entry.windowStart = 0;
    entry.decodedLength = 0;
    if (streamed)
    {
        Decompressor* decompressor = GetDecompressor(kind);
        // Without a context the first window fails to decode, which empties the entry.
        if (decompressor != nullptr && decompressor->CreateStreamContext(&entry.streamContext))
        {
            entry.streamKind = kind;
            // An LZMA match can reach back no further than the bytes already decoded, so a
            // dictionary larger than the block would be of no use.
            if (decompressor->GetCompressionType() == kCompressionLzma)
                static_cast<LzmaDecompressor*>(decompressor)->LimitStreamDictionary(entry.streamContext, record.uncompressedSize);
        }
        else if (entry.streamContext != nullptr && decompressor != nullptr)
        {
            decompressor->DestroyStreamContext(entry.streamContext);
            entry.streamContext = nullptr;
        }
    }
    // The next window starts again with the first stored byte of the block.
    entry.inputLength = 0;
    entry.inputConsumed = 0;
    entry.storedFetched = 0;
    entry.stamp = m_Stamp = static_cast<int32_t>(static_cast<uint32_t>(m_Stamp) + 1);
}

// Answers 0 when the whole block is decoded, 1 when the file does not hold its stored bytes yet,
// -1 for bad data or failed memory and -2 when the file cannot be read. The caller owns the entry
// through busy.
int32_t ArchiveReader::DecodeBlock(ArchiveCachedBlock& entry)
{
    const ArchiveBlock& record = m_BlockInfo.blocks[entry.block];
    const CompressionType kind = record.GetCompressionType();
    Decompressor* decompressor = GetDecompressor(kind);
    if (decompressor == nullptr && kind != kCompressionNone)
        return -1;
    const uint64_t storedOffset = m_StoredOffsets[entry.block];
    // Equal sizes mark a block whose bytes are stored unchanged although its flags name a
    // compression kind.
    const bool compressed = decompressor != nullptr && record.compressedSize != record.uncompressedSize;
    // Damaged sizes are not allocated for: a decoded size the stored bytes cannot reach is
    // bad data, and stored bytes the file does not hold yet make a short read.
    if (compressed && !DecodedSizeIsPossible(kind, record.compressedSize, record.uncompressedSize))
        return -1;
    {
        MutexLock lock(m_FileLock);
        const uint64_t storedEnd = m_DataBase + storedOffset + (compressed ? record.compressedSize : record.uncompressedSize) +
                                   (m_WebSkip ? kLegacyWebSkipSize : 0);
        if (!FileHolds(storedEnd))
            return 1;
    }

    uint64_t got = 0;
    if (compressed)
    {
        entry.stored.resize_uninitialized(record.compressedSize);
        if (entry.stored.size() != record.compressedSize)
            return -1;
        if (!ReadRaw(storedOffset, record.compressedSize, entry.stored.data(), &got))
            return -2;
        if (got < record.compressedSize)
            return 1;
        entry.decoded.resize_uninitialized(record.uncompressedSize);
        if (entry.decoded.size() != record.uncompressedSize)
            return -1;
        // Both sizes go in as limits and come back as the amounts used, so a block that decodes to
        // fewer bytes than recorded is caught below.
        uint64_t sourceSize = record.compressedSize;
        uint64_t decodedSize = record.uncompressedSize;
        m_DecodeCount.fetch_add(1, std::memory_order_relaxed);
        if (!decompressor->Decompress(entry.stored.data(), &sourceSize, entry.decoded.data(), &decodedSize) ||
            decodedSize != record.uncompressedSize)
            return -1;
    }
    else
    {
        entry.decoded.resize_uninitialized(record.uncompressedSize);
        if (entry.decoded.size() != record.uncompressedSize)
            return -1;
        if (!ReadRaw(storedOffset, record.uncompressedSize, entry.decoded.data(), &got))
            return -2;
        if (got < record.uncompressedSize)
            return 1;
        m_DecodeCount.fetch_add(1, std::memory_order_relaxed);
    }
    // The window spans the whole block, so ReadFromBlock can serve any offset in it without
    // moving.
    entry.windowStart = 0;
    entry.decodedLength = record.uncompressedSize;
    return 0;
}

// Moves a streamed entry to its next window. 0 means a full window and 1 that the data ended
// early, with decodedLength telling what can be used; a negative result is an error. The entry
// must be held busy, since the buffers and the decoder state all change.
int32_t ArchiveReader::DecodeNextWindow(ArchiveCachedBlock& entry)
{
    const ArchiveBlock& record = m_BlockInfo.blocks[entry.block];
    // A window at 200 with 100 bytes is followed by one at 300. On a fresh entry both values are
    // 0, so the first window starts at 0.
    entry.windowStart += entry.decodedLength;
    entry.decodedLength = 0;
    const uint32_t left = record.uncompressedSize - entry.windowStart;
    const uint32_t windowSize = left < kArchiveStreamWindowSize ? left : kArchiveStreamWindowSize;
    if (windowSize == 0)
        return 0;
    Decompressor* decompressor = GetDecompressor(entry.streamKind);
    if (entry.streamContext == nullptr || decompressor == nullptr)
        return -1;
    if (entry.decoded.size() < windowSize)
    {
        entry.decoded.resize_uninitialized(windowSize);
        if (entry.decoded.size() < windowSize)
            return -1;
    }
    m_DecodeCount.fetch_add(1, std::memory_order_relaxed);

    const uint64_t storedOffset = m_StoredOffsets[entry.block];
    const bool windowEndsBlock = uint64_t(entry.windowStart) + windowSize == record.uncompressedSize;
    uint32_t produced = 0;
    bool drained = false;
    while (produced < windowSize)
    {
        // A new piece is written over the start of stored, so it is fetched only when the last one
        // is used up.
        if (entry.inputConsumed == entry.inputLength && entry.storedFetched < record.compressedSize)
        {
            const uint32_t remaining = record.compressedSize - entry.storedFetched;
            const uint32_t fetch = remaining < kArchiveStreamWindowSize ? remaining : kArchiveStreamWindowSize;
            if (entry.stored.size() < fetch)
            {
                entry.stored.resize_uninitialized(fetch);
                if (entry.stored.size() < fetch)
                    return -1;
            }
            uint64_t got = 0;
            if (!ReadRaw(storedOffset + entry.storedFetched, fetch, entry.stored.data(), &got))
                return -2;
            // The file has no more bytes for now. What was decoded so far stays usable as a short
            // window.
            if (got == 0)
            {
                entry.decodedLength = produced;
                return 1;
            }
            entry.inputLength = static_cast<uint32_t>(got);
            entry.inputConsumed = 0;
            entry.storedFetched += static_cast<uint32_t>(got);
        }
        // All stored bytes are at hand and this window closes the block: the stream must
        // end here.
        const bool finish = entry.storedFetched == record.compressedSize && windowEndsBlock;
        const uint32_t unconsumed = entry.inputLength - entry.inputConsumed;
        if (unconsumed == 0)
        {
            // Out of input: only a finishing stream gets one last call to flush.
            if (!finish || drained)
                break;
            // Allows a single flush call, so a decoder that has nothing left to give cannot keep
            // the loop going.
            drained = true;
        }
        uint64_t sourceSize = unconsumed;
        uint64_t destinationSize = windowSize - produced;
        // The last call of a finishing stream has no input, but still a valid pointer: the
        // decoder copies from it even when the count is 0.
        static const uint8_t kNoInput = 0;
        const void* source = unconsumed != 0 ? entry.stored.data() + entry.inputConsumed : &kNoInput;
        if (!decompressor->DecompressStream(entry.streamContext, source, &sourceSize, entry.decoded.data() + produced, &destinationSize,
                                            finish))
        {
            entry.decodedLength = produced;
            return -1;
        }
        // Checked before the counters move, so they cannot pass the ends of their buffers.
        if (sourceSize > unconsumed || destinationSize > windowSize - produced)
            return -1;
        entry.inputConsumed += static_cast<uint32_t>(sourceSize);
        produced += static_cast<uint32_t>(destinationSize);
        // Input was offered but nothing was used or produced: another round would change nothing,
        // so the window ends short.
        if (sourceSize == 0 && destinationSize == 0 && unconsumed != 0)
            break;
    }
    entry.decodedLength = produced;
    return produced == windowSize ? 0 : 1;
}

// Reads the whole stream and parses it as a directory. m_Directory is replaced only by a complete
// result, so a failed try leaves it as it was. The caller holds m_DirectoryLock and sets
// m_DirectoryLoaded itself.
bool ArchiveReader::ParseArchiveDirectoryFromStream(MemoryFileStream& stream)
{
    VfsEntry entry;
    AttachStreamToEntry(entry, m_Label, &stream, false);
    VfsFile file;
    bool parsed = false;
    if (file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone) && file.Seek(0, kVfsSeekStart))
    {
        const uint64_t size = file.Size();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_uninitialized(static_cast<size_t>(size));
        uint64_t got = 0;
        if (bytes.size() == size && (size == 0 || file.Read(size, bytes.data(), &got)))
        {
            ArchiveByteReader reader(bytes.data(), got);
            ArchiveDirectory directory(m_Label);
            if (ReadArchiveDirectory(reader, m_Header, directory) == kArchiveReadOk)
            {
                m_Directory = std::move(directory);
                parsed = true;
            }
        }
    }
    // The file and entry let go of the stream before returning, as the caller closes or deletes it
    // next.
    file.Close();
    entry.Detach();
    return parsed;
}

// Tries to recover the directory from the start of the uncompressed data, using bytes that a read
// has just delivered. It tries the first read on its own, then collects consecutive bytes across
// reads until they parse.
void ArchiveReader::FeedDirectoryBootstrap(uint64_t position, const void* bytes, uint64_t size)
{
    MutexLock lock(m_DirectoryLock);
    // Tested again under the lock, because another thread may have finished since Read looked.
    if (m_DirectoryLoaded.load(std::memory_order_acquire) || m_DirectoryUnrecoverable)
        return;

    // A first read from position 0 may already hold the whole directory, so the caller's buffer is
    // parsed in place before anything is copied. The stream over it is closed before returning,
    // since the buffer belongs to the caller.
    if (m_DirectoryBootstrap == nullptr && position == 0)
    {
        BufferFileData* borrowed = MORIX_NEW(BufferFileData, m_Label, m_Label, const_cast<void*>(bytes), size, false);
        if (borrowed != nullptr)
        {
            MemoryFileStream stream(m_Label, borrowed, kMemoryFileRead);
            borrowed->Release();
            const bool parsed = ParseArchiveDirectoryFromStream(stream);
            stream.Close();
            if (parsed)
            {
                m_DirectoryLoaded.store(true, std::memory_order_release);
                return;
            }
        }
    }

    if (m_DirectoryBootstrap == nullptr)
    {
        ChunkedFileData* chunks = MORIX_NEW(ChunkedFileData, m_Label, m_Label, ChunkedFileData::kDefaultChunkSize);
        if (chunks == nullptr)
            return;
        m_DirectoryBootstrap = MORIX_NEW(MemoryFileStream, m_Label, m_Label, chunks, kMemoryFileReadWrite);
        chunks->Release();
        if (m_DirectoryBootstrap == nullptr)
            return;
    }
    // Only bytes that continue what is collected are taken: a gap would read as zeros and
    // could parse as a wrong (empty) directory.
    const uint64_t end = m_DirectoryBootstrap->Size();
    if (position > end || position + size <= end)
        return;
    // Drops the part that is already collected: with 300 bytes at hand, a read of 150 bytes at 200
    // skips 100 and adds 50.
    const uint64_t skip = end - position;
    uint64_t written = 0;
    if (!m_DirectoryBootstrap->WriteAt(end, size - skip, static_cast<const uint8_t*>(bytes) + skip, &written))
        return;

    // Parsing reads everything collected, so it is tried only once the bytes can hold the
    // entries counted (each at least a NUL and two 32-bit words); a count the whole data
    // cannot hold ends the collecting.
    const uint64_t collected = m_DirectoryBootstrap->Size();
    uint8_t countBytes[4];
    uint64_t got = 0;
    if (collected < sizeof(countBytes) || !m_DirectoryBootstrap->ReadAt(0, sizeof(countBytes), countBytes, &got) ||
        got != sizeof(countBytes))
        return;
    const uint64_t count =
        (uint64_t(countBytes[0]) << 24) | (uint64_t(countBytes[1]) << 16) | (uint64_t(countBytes[2]) << 8) | countBytes[3];
    // Bytes 00 00 01 02 count 258 entries, which need at least 4 + 258 * 9 = 2,326 bytes. In 64
    // bits no count can overflow this.
    const uint64_t smallest = sizeof(countBytes) + count * 9;
    if (smallest > m_UncompressedOffsets[m_UncompressedOffsets.size() - 1])
    {
        MORIX_LOG_ERROR("Unable to read the directory of archive file %s: it counts %llu entries", m_Entry.GetPath(),
                        (unsigned long long)count);
        // Ends the collecting for good and also stops the loop in LoadDirectory.
        m_DirectoryUnrecoverable = true;
        MORIX_DELETE(m_DirectoryBootstrap, m_Label);
        m_DirectoryBootstrap = nullptr;
        return;
    }
    if (collected < smallest)
        return;
    // Can still fail, as real paths make entries longer than the minimum; the bytes are then kept
    // and the next read adds to them.
    if (ParseArchiveDirectoryFromStream(*m_DirectoryBootstrap))
    {
        m_DirectoryLoaded.store(true, std::memory_order_release);
        MORIX_DELETE(m_DirectoryBootstrap, m_Label);
        m_DirectoryBootstrap = nullptr;
    }
}

bool ArchiveReader::LoadDirectory()
{
    if (m_DirectoryLoaded.load(std::memory_order_acquire))
        return true;
    // Holds a file use of its own, so the file and the cache stay open across all the reads.
    // CloseFile below matches it even if opening failed.
    const bool opened = OpenFile();
    if (opened && !m_UncompressedOffsets.empty())
    {
        // Reads from the start feed the directory's recovery. Each read is twice the last,
        // so a directory that never completes costs a few parses, not one per window.
        const uint64_t dataSize = m_UncompressedOffsets[m_UncompressedOffsets.size() - 1];
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        uint64_t position = 0;
        uint64_t chunk = kArchiveStreamWindowSize;
        // Nothing here parses: Read passes its bytes to FeedDirectoryBootstrap, which sets the
        // flag that ends the loop. The first reads reach 1, 3, 7 and 15 windows into the data.
        while (position < dataSize && !m_DirectoryLoaded.load(std::memory_order_acquire))
        {
            {
                MutexLock lock(m_DirectoryLock);
                if (m_DirectoryUnrecoverable)
                    break;
            }
            const uint64_t wanted = chunk < dataSize - position ? chunk : dataSize - position;
            buffer.resize_uninitialized(static_cast<size_t>(wanted));
            if (buffer.size() != wanted)
                break;
            uint64_t got = 0;
            // A read without bytes means that the stored data is not there yet; trying again at
            // once would only spin.
            if (!Read(position, wanted, buffer.data(), &got) || got == 0)
                break;
            position += got;
            // Doubling stops before a chunk would pass the largest size Read accepts.
            if (chunk < kMaxReadSize / 2)
                chunk *= 2;
        }
    }
    CloseFile();
    const bool loaded = m_DirectoryLoaded.load(std::memory_order_acquire);
    if (!loaded)
        MORIX_LOG_ERROR("Unable to load the directory of archive file %s", m_Entry.GetPath());
    return loaded;
}

void ArchiveReader::FreeCachedBlock(ArchiveCachedBlock* entry)
{
    if (entry == nullptr)
        return;
    if (entry->streamContext != nullptr)
    {
        if (Decompressor* decompressor = GetDecompressor(entry->streamKind))
            decompressor->DestroyStreamContext(entry->streamContext);
        entry->streamContext = nullptr;
    }
    MORIX_DELETE(entry, m_Label);
}

// Deletes entries whatever their users and busy say, so no read may be running. A read must
// therefore happen while a file use is held.
void ArchiveReader::FreeCache()
{
    MutexLock lock(m_CacheLock);
    for (ArchiveCachedBlock* entry : m_Cache)
        FreeCachedBlock(entry);
    m_Cache.clear();
}

// Keeps one decompressor per kind, made on first use and shared by all threads. Null stands for no
// compression, a kind without a slot or a failed creation, which the next call tries again.
Decompressor* ArchiveReader::GetDecompressor(CompressionType kind)
{
    if (kind == kCompressionNone)
        return nullptr;
    if (kind < 0 || kind >= kArchiveDecompressorSlots)
    {
        // Logs that the kind cannot be decoded; such kinds are not kept.
        DestroyDecompressor(CreateDecompressor(kind, m_Label), m_Label);
        return nullptr;
    }
    // Covers only the lookup and creation, not the decoding. The pointer stays valid after the
    // lock is released, since a filled slot is not replaced before the destructor.
    MutexLock lock(m_DecompressorLock);
    if (m_Decompressors[kind] == nullptr)
        m_Decompressors[kind] = CreateDecompressor(kind, m_Label);
    return m_Decompressors[kind];
}
} // namespace morix
