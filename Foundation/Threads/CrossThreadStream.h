#pragma once
// CrossThreadStream carries typed items from exactly one writing thread to exactly one
// reading thread without locks (the graphics commands of the main thread to the render
// thread). Each side keeps its own position and publishes a running byte total; the other
// side reads that total to know how far it may go. A side that must wait spins up to 10,000
// checks, then raises its waiting flag and sleeps on its own semaphore; the other side
// clears the flag and posts when it next publishes, and the sleeper cancels its own wait
// when the total moved while it was raising the flag, so no wake-up is lost. How long a side
// spins follows what its last waits found: each wait that had to sleep halves its checks
// (down to kMinimumSpinsBeforeSleeping), each that the other side ended while it spun doubles
// them again (up to kSpinsBeforeSleeping), so a side that waits out an idle frame sleeps
// almost at once instead of burning a core, and one that the other side keeps up with spins.
//
//     writer thread                          reader thread
//     stream.WriteValue(command);            uint32_t command = stream.ReadValue<uint32_t>();
//     stream.WriteValue(argument);           Argument argument = stream.ReadValue<Argument>();
//     stream.WriteSubmitData();              stream.ReadReleaseData();
//
// Items start at positions aligned to max(4, alignment) and take their size padded to a
// multiple of that; an item never straddles the buffer's end: when it does not fit before
// the end, both sides place it at offset 0 and skip the rest. Written items become visible
// to the reader at WriteSubmitData; read items stay reserved (pointers into the buffer stay
// valid) until ReadReleaseData. A side about to sleep first publishes what it has finished,
// so that the two sides never sleep on each other: the writer its write position (the reader
// may then see the first items of a group the writer is still filling, and waits for the
// rest), the reader the start of the group it marked last with ReadMarkGroupStart (the items
// of that group may still be in use; a reader that marks none releases nothing). A group of
// items read in place must still fit in the ring with the writer's next item.
//
// Modes: a ring (fixed buffer, both sides wait on each other); read-only (a stream over
// finished bytes, reading past their end is an error); growable (a recording buffer that
// the writer grows, read back later through a read-only stream over its bytes); chained
// (ChainedCrossThreadStream, whose writer never waits but takes further blocks).
//
// Threads: set-up, Create, resizing and destruction belong to the owner while neither side
// is active; the Write* functions to the writer thread, the Read* functions and
// HasDataToRead to the reader thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Threads/Semaphore.h"

namespace morix
{

class CrossThreadStream
{
public:
    enum Mode : uint32_t
    {
        kModeRing = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
        kModeChained = 3,
    };

    static constexpr uint32_t kSpinsBeforeSleeping = 10000;
    static constexpr uint32_t kMinimumSpinsBeforeSleeping = 64;
    static constexpr uint32_t kMinimumGrowableSize = 4096;
    static constexpr size_t kCacheLineSize = 64;

    // Called with true before a side sleeps and with false after it wakes.
    using WaitHook = void (*)(bool sleeping);
    // Called while the reader waits for data; true means it did some work and the reader
    // keeps spinning instead of sleeping.
    using PumpHook = bool (*)();
    // Fills at most capacity bytes at destination, stores the count used and returns
    // whether more pieces follow.
    using StreamingWriteCallback = bool (*)(void* destination, uint32_t capacity, uint32_t* bytesUsed, void* userData);
    using StreamingReadCallback = void (*)(const void* data, uint32_t byteCount, void* userData);

    // Read-only mode over nothing.
    explicit CrossThreadStream(MemoryLabel label);
    CrossThreadStream(Mode mode, uint32_t size, MemoryLabel label);
    // A read-only stream over the caller's bytes, which must outlive it.
    CrossThreadStream(const void* data, uint32_t size);
    virtual ~CrossThreadStream();
    CrossThreadStream(const CrossThreadStream&) = delete;
    CrossThreadStream& operator=(const CrossThreadStream&) = delete;

    // Read-only mode with every pointer, position and hook zero; nothing is freed.
    virtual void ResetToDefaults();
    // Moves an item that does not fit (pos and end are its placement) and waits until it
    // is available; false when it never can be (the error is logged).
    virtual bool HandleReadOverflow(uint32_t& pos, uint32_t& end);
    virtual bool HandleWriteOverflow(uint32_t& pos, uint32_t& end);

    // Zeroes both sides and totals and, when size is not 0, (re)allocates the owned
    // buffer; a ring gets its two wake semaphores.
    void Create(Mode mode, uint32_t size);
    void CreateReadOnly(const void* data, uint32_t size);
    void CreateSemaphores();
    void DestroySemaphores();
    // Reallocates the owned buffer only; on failure (logged) the old buffer stays.
    bool ResizeBuffer(uint32_t size);
    // Rewinds a growable stream for a new recording.
    void ResetGrowable();
    // Tests: starts both sides (and both published totals) at the given lap base of an empty
    // ring, to run the totals across 2^32.
    void SetBasesForTesting(uint32_t base);

    Mode GetMode() const { return m_Mode; }
    // Growable: the bytes written so far; other modes: the writer's buffer size.
    uint32_t GetCurrentSize() const;
    const uint8_t* GetReadBuffer() const { return m_Reader.buffer; }
    // Half the writer's buffer: the piece size for streaming data through a ring.
    uint32_t GetChunkSize() const { return m_Writer.bufferSize / 2; }
    // Half the reader's current buffer (its block, in a chained stream).
    uint32_t GetReaderChunkSize() const { return m_Reader.bufferSize / 2; }

    void SetReaderWaitHook(WaitHook hook) { m_ReaderWaitHook = hook; }
    void SetWriterWaitHook(WaitHook hook) { m_WriterWaitHook = hook; }
    void SetReaderPumpHook(PumpHook hook) { m_ReaderPumpHook = hook; }

    // Writer thread. Reserves room for an item; null (logged) when it can never fit.
    void* WriteAllocate(uint32_t size, uint32_t alignment)
    {
        const uint32_t step = alignment > 4 ? alignment : 4;
        uint32_t pos = m_Writer.position;
        if (alignment > 4)
            pos = (pos + alignment - 1) & ~(alignment - 1);
        uint32_t end = pos + ((size + step - 1) & ~(step - 1));
        if (end > m_Writer.end || end < pos)
        {
            if (!HandleWriteOverflow(pos, end))
                return nullptr;
        }
        m_Writer.position = end;
        return m_Writer.buffer + pos;
    }
    // Writer thread. The current position's address when size more bytes fit before the
    // write limit, so that a caller can place several items at offsets it has worked out
    // itself and then WriteCommitDirect(size); null when some item on the way would need the
    // overflow handling (wrap, wait, grow), and the caller reserves item by item instead. The
    // two lay items out alike: overflow handling never runs for items that fit.
    uint8_t* WriteDirect(uint32_t size)
    {
        const uint32_t pos = m_Writer.position;
        if (pos > m_Writer.end || size > m_Writer.end - pos)
            return nullptr;
        return m_Writer.buffer + pos;
    }
    void WriteCommitDirect(uint32_t size) { m_Writer.position += size; }
    uint32_t GetWritePosition() const { return m_Writer.position; }
    template<class T>
    void WriteValue(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "stream items are copied as bytes");
        if (void* destination = WriteAllocate(sizeof(T), alignof(T)))
            std::memcpy(destination, &value, sizeof(T));
    }
    // Publishes everything written so far and wakes a sleeping reader.
    void WriteSubmitData();
    // A 32-bit size item, then the data in pieces of at most chunkSize bytes, each
    // submitted at once, so that blocks larger than the ring pass while the reader reads.
    void WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    void WriteStreamingDataWithCallback(StreamingWriteCallback callback, void* userData, uint32_t alignment, uint32_t chunkSize);

    // Reader thread. The item's bytes, valid until ReadReleaseData; null (logged) when it
    // can never be read.
    const void* ReadBytes(uint32_t size, uint32_t alignment)
    {
        const uint32_t step = alignment > 4 ? alignment : 4;
        uint32_t pos = m_Reader.position;
        if (alignment > 4)
            pos = (pos + alignment - 1) & ~(alignment - 1);
        uint32_t end = pos + ((size + step - 1) & ~(step - 1));
        if (end > m_Reader.end || end < pos)
        {
            if (!HandleReadOverflow(pos, end))
                return nullptr;
        }
        m_Reader.position = end;
        return m_Reader.buffer + pos;
    }
    // A copy of the next item; a value-initialised T when it cannot be read.
    template<class T>
    T ReadValue()
    {
        static_assert(std::is_trivially_copyable_v<T>, "stream items are copied as bytes");
        T value{};
        if (const void* source = ReadBytes(sizeof(T), alignof(T)))
            std::memcpy(&value, source, sizeof(T));
        return value;
    }
    // Gives the bytes read so far back to the writer and wakes it when it sleeps.
    void ReadReleaseData();
    // Marks the reader's position as the start of the group of items it reads next (a
    // command and its arguments): everything before it is finished with, and a reader that
    // has to sleep for data releases up to there first.
    void ReadMarkGroupStart()
    {
        m_Reader.groupStart = m_Reader.position + m_Reader.base;
        m_Reader.groupMarked = 1;
    }
    // Destination may be null to skip the data.
    void ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    // Returns the sum of the byte counts handed to the callback.
    uint32_t ReadStreamingDataWithCallback(StreamingReadCallback callback, void* userData, uint32_t alignment, uint32_t chunkSize);
    // Whether published data lies beyond what the reader has consumed; the reader's total
    // (position + base) is stored in readerTotal when given.
    bool HasDataToRead(uint32_t* readerTotal = nullptr) const;
    // The checks each side's next wait spins before it sleeps; each side's own thread only.
    uint32_t GetReaderSpinLimit() const { return m_Reader.spinLimit; }
    // Sets the checks the reader's next wait spins (kept within kMinimumSpinsBeforeSleeping
    // and kSpinsBeforeSleeping), for a reader that knows it starts idle; its waits then earn
    // longer spins as usual. The reader's thread, or the owner before the reader starts.
    void SetReaderSpinLimit(uint32_t checks);
    uint32_t GetWriterSpinLimit() const { return m_Writer.spinLimit; }

    // Each side's state fills its own cache line, as does each published total, so that
    // the two threads do not invalidate each other's lines on every item.
    struct alignas(kCacheLineSize) ReaderState
    {
        uint8_t* buffer = nullptr;
        uint32_t position = 0;
        uint32_t end = 0;
        uint32_t bufferSize = 0;
        uint32_t base = 0;
        // Raised by a sleeping writer; the reader clears it when it releases.
        std::atomic<int32_t> writerWaiting{0};
        // The reader's total at its last ReadMarkGroupStart, valid when groupMarked is 1.
        uint32_t groupStart = 0;
        uint32_t groupMarked = 0;
        // The checks the reader's next wait spins before it sleeps (see the top of this file).
        uint32_t spinLimit = kSpinsBeforeSleeping;
    };
    struct alignas(kCacheLineSize) WriterState
    {
        uint8_t* buffer = nullptr;
        uint32_t position = 0;
        uint32_t end = 0;
        uint32_t bufferSize = 0;
        uint32_t base = 0;
        std::atomic<int32_t> readerWaiting{0};
        // The checks the writer's next wait spins before it sleeps.
        uint32_t spinLimit = kSpinsBeforeSleeping;
    };
    struct alignas(kCacheLineSize) PublishedTotal
    {
        std::atomic<uint32_t> value{0};
    };

protected:
    void ZeroSidesAndTotals();
    void SignalReader();
    void SignalWriter();
    // The publishes a side makes before it sleeps (see the top of this file).
    void PublishFinishedWrites(uint32_t writeTotal);
    void PublishFinishedGroups();
    // Waits until the reader's view holds `end` bytes: re-reads the writer's published total,
    // pumps and spins a short while, then sleeps until the writer signals. Shared with the
    // chained stream.
    bool WaitForReadableData(uint32_t end);
    void AssignBufferToBothSides(uint8_t* buffer, uint32_t size);

    Mode m_Mode = kModeReadOnly;
    uint8_t* m_OwnedBuffer = nullptr;
    MemoryLabel m_Label;
    Semaphore* m_WriterSemaphore = nullptr;
    Semaphore* m_ReaderSemaphore = nullptr;
    WaitHook m_ReaderWaitHook = nullptr;
    WaitHook m_WriterWaitHook = nullptr;
    PumpHook m_ReaderPumpHook = nullptr;

    PublishedTotal m_PublishedReadTotal;
    PublishedTotal m_PublishedWriteTotal;
    ReaderState m_Reader;
    WriterState m_Writer;
};

// The chained variant: the writer never waits. An item that does not fit in the current
// block goes into a new block of at least the minimum block size (or the item's size),
// taken from the caller's allocate function and appended to a list that the reader walks
// in order. Blocks stay allocated until ResetBlocks, InitChained or destruction.
// The object is created under the label "Utility" by its owners.
class ChainedCrossThreadStream : public CrossThreadStream
{
public:
    using BlockAllocateFunction = void* (*)(uint32_t size);
    using BlockFreeFunction = void (*)(void* block, uint32_t size);

    ChainedCrossThreadStream();
    ~ChainedCrossThreadStream() override;

    // Owner, while neither side is active: frees the blocks through the current free
    // function, clears both sides and stores the new parameters.
    void InitChained(uint32_t minimumBlockSize, BlockAllocateFunction allocate, BlockFreeFunction free);
    // The same, keeping the parameters.
    void ResetBlocks();
    // Frees every block and empties the list (its storage freed too).
    void FreeBlocks();

    bool HandleReadOverflow(uint32_t& pos, uint32_t& end) override;
    bool HandleWriteOverflow(uint32_t& pos, uint32_t& end) override;

    // Owner or writer thread.
    uint32_t GetBlockCount() const { return static_cast<uint32_t>(m_Blocks.size()); }
    uint32_t GetBlockSize(uint32_t index) const { return index < m_Blocks.size() ? m_Blocks[index].size : 0; }

private:
    struct Block
    {
        void* pointer;
        uint32_t size;
    };

    void LockBlocks();
    void UnlockBlocks();
    // Takes back the block-available signals that the reader never consumed.
    void DrainBlockSignals();

    Semaphore m_BlockAvailable;
    std::atomic<int32_t> m_BlockLockCount{0};
    Semaphore m_BlockLockSemaphore;
    dynamic_array<Block> m_Blocks{kMemTempJobAlloc};
    uint32_t m_NextReaderBlock = 0;
    uint32_t m_MinimumBlockSize = 0;
    BlockAllocateFunction m_AllocateBlock = nullptr;
    BlockFreeFunction m_FreeBlock = nullptr;
};

static_assert(sizeof(CrossThreadStream::ReaderState) == CrossThreadStream::kCacheLineSize, "reader state is one cache line");
static_assert(sizeof(CrossThreadStream::WriterState) == CrossThreadStream::kCacheLineSize, "writer state is one cache line");
static_assert(sizeof(CrossThreadStream::PublishedTotal) == CrossThreadStream::kCacheLineSize, "each total has its own line");
} // namespace morix
