/*
 * Passes bytes from a writer thread to a reader thread through a fixed buffer, a ring or a chain
 * of blocks. Each side moves its own plain position and publishes a running 32-bit total, position
 * plus base, from which the other learns how far it may go. When an item does not fit the room a
 * side knows of, the overflow handlers wrap, grow, add a block or wait. A waiting side spins, then
 * raises a flag and sleeps on its semaphore; a publish that finds the flag raised clears it and
 * posts.
 */
#include "Foundation/Threads/CrossThreadStream.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Semaphore.h"

namespace morix
{
namespace
{
constexpr size_t kBufferAlignment = 64;

inline void FullFence() { std::atomic_thread_fence(std::memory_order_seq_cst); }

inline void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Totals may wrap around 2^32: the room is their signed difference, clamped to 0..size.
inline uint32_t ClampedRoom(uint32_t difference, uint32_t size)
{
    // With a total of 0x10 and a base of 0xFFFFFFF0 the difference is 0x20, so 32 bytes count
    // although the total wrapped. A total 8 short of the base gives -8, hence 0. This holds while
    // the two are less than 2^31 apart.
    const int32_t signedDifference = static_cast<int32_t>(difference);
    if (signedDifference <= 0)
        return 0;
    return static_cast<uint32_t>(signedDifference) > size ? size : static_cast<uint32_t>(signedDifference);
}

bool CompareAndClearFlag(std::atomic<int32_t>& flag)
{
    // Looked at first: a flag that is not raised (nearly every publish) costs a load, not a
    // locked exchange on a line the other side writes. A flag raised after this load is seen
    // by its side, which looks at our published total after raising it and cancels its wait.
    if (flag.load(std::memory_order_seq_cst) != 1)
        return false;
    int32_t expected = 1;
    // The exchange decides who posts: both sides may try to clear the same flag, and only the one
    // that turns 1 into 0 gets true and signals, so one wait receives one post.
    return flag.compare_exchange_strong(expected, 0, std::memory_order_seq_cst);
}
} // namespace

CrossThreadStream::CrossThreadStream(MemoryLabel label) : m_Label(label) {}

CrossThreadStream::CrossThreadStream(Mode mode, uint32_t size, MemoryLabel label) : m_Label(label) { Create(mode, size); }

CrossThreadStream::CrossThreadStream(const void* data, uint32_t size) : m_Label(kMemDefault) { CreateReadOnly(data, size); }

CrossThreadStream::~CrossThreadStream()
{
    if (m_OwnedBuffer != nullptr)
        MORIX_FREE(m_Label, m_OwnedBuffer);
    m_OwnedBuffer = nullptr;
    DestroySemaphores();
}

void CrossThreadStream::ResetToDefaults()
{
    m_Mode = kModeReadOnly;
    m_OwnedBuffer = nullptr;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_ReaderWaitHook = nullptr;
    m_WriterWaitHook = nullptr;
    m_ReaderPumpHook = nullptr;
    ZeroSidesAndTotals();
}

// Totals, positions and bases go to 0 together, because the stream counts as empty only while they
// agree. The mode and m_OwnedBuffer are left alone.
void CrossThreadStream::ZeroSidesAndTotals()
{
    m_PublishedReadTotal.value.store(0, std::memory_order_relaxed);
    m_PublishedWriteTotal.value.store(0, std::memory_order_relaxed);
    m_Reader.buffer = nullptr;
    m_Reader.position = m_Reader.end = m_Reader.bufferSize = m_Reader.base = 0;
    m_Reader.writerWaiting.store(0, std::memory_order_relaxed);
    m_Reader.groupStart = m_Reader.groupMarked = 0;
    m_Reader.spinLimit = kSpinsBeforeSleeping;
    m_Writer.buffer = nullptr;
    m_Writer.position = m_Writer.end = m_Writer.bufferSize = m_Writer.base = 0;
    m_Writer.readerWaiting.store(0, std::memory_order_relaxed);
    m_Writer.spinLimit = kSpinsBeforeSleeping;
}

namespace
{
// A wait that the other side ended while it spun: spin twice as long next time.
void SpinLimitAfterWait(uint32_t& limit, uint32_t spins, bool slept)
{
    // Only a wait that did spin and never slept counts as a success; 0 spins means the room was
    // there at once and says nothing about the limit.
    if (!slept && spins != 0)
        limit = std::min(limit * 2, CrossThreadStream::kSpinsBeforeSleeping);
}

// A wait that has to sleep: its spinning was wasted, spin half as long next time.
void SpinLimitBeforeSleep(uint32_t& limit, bool& slept)
{
    // Halved once per wait, at its first sleep. The callers keep their spin count after a wake-up,
    // so they normally go back to sleep without spinning again.
    if (!slept)
        limit = std::max(limit / 2, CrossThreadStream::kMinimumSpinsBeforeSleeping);
    slept = true;
}
} // namespace

void CrossThreadStream::SetReaderSpinLimit(uint32_t checks)
{
    m_Reader.spinLimit = std::clamp(checks, kMinimumSpinsBeforeSleeping, kSpinsBeforeSleeping);
}

void CrossThreadStream::AssignBufferToBothSides(uint8_t* buffer, uint32_t size)
{
    m_Reader.buffer = buffer;
    m_Reader.bufferSize = size;
    m_Writer.buffer = buffer;
    m_Writer.bufferSize = size;
    // The reader gets no end here: its end follows the published total in WaitForReadableData,
    // while the writer may fill the whole buffer at once.
    m_Writer.end = size;
}

void CrossThreadStream::Create(Mode mode, uint32_t size)
{
    m_Mode = mode;
    ZeroSidesAndTotals();
    // A size of 0 leaves the stream without a buffer, which suits a growable one:
    // HandleWriteOverflow allocates when the first item needs room.
    if (size != 0)
    {
        if (ResizeBuffer(size))
            AssignBufferToBothSides(m_OwnedBuffer, size);
    }
    if (mode == kModeRing)
        CreateSemaphores();
}

// Takes no ownership: m_OwnedBuffer is untouched, so the destructor does not free these bytes and
// the caller has to keep them alive while the stream is read.
void CrossThreadStream::CreateReadOnly(const void* data, uint32_t size)
{
    m_Mode = kModeReadOnly;
    ZeroSidesAndTotals();
    if (data == nullptr && size != 0)
    {
        MORIX_LOG_ERROR("CrossThreadStream::CreateReadOnly: null data of %u bytes", size);
        size = 0;
    }
    // The bytes are only read; the buffer pointer is shared with the writer's type.
    m_Reader.buffer = const_cast<uint8_t*>(static_cast<const uint8_t*>(data));
    m_Reader.end = size;
    m_Reader.bufferSize = size;
    m_PublishedWriteTotal.value.store(size, std::memory_order_relaxed);
}

void CrossThreadStream::CreateSemaphores()
{
    if (m_WriterSemaphore == nullptr)
        m_WriterSemaphore = CreateHeapSemaphore();
    if (m_ReaderSemaphore == nullptr)
        m_ReaderSemaphore = CreateHeapSemaphore();
}

void CrossThreadStream::DestroySemaphores()
{
    DestroyHeapSemaphore(m_WriterSemaphore);
    DestroyHeapSemaphore(m_ReaderSemaphore);
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
}

namespace
{
// An item of [pos, end) in a ring: refused when larger than the ring, moved to its start
// (the side's base advancing by one lap) when it would cross the ring's end.
template<class Side>
bool PlaceInRing(Side& side, uint32_t& pos, uint32_t& end)
{
    // In a ring of 64, an item of 16 at 56 ends at 72, so it moves to 0..15 and the base grows by
    // 64, leaving bytes 56..63 unused. Nothing in the ring marks that gap. Writer and reader both
    // run this rule, and they skip the same bytes only if they ask for the same sizes and
    // alignments in the same order.
    const uint32_t size = side.bufferSize;
    if (end - pos > size)
    {
        MORIX_LOG_ERROR("CrossThreadStream: an item of %u bytes does not fit in a ring of %u bytes", end - pos, size);
        return false;
    }
    if (end > size)
    {
        end -= pos;
        pos = 0;
        side.position = 0;
        side.base += size;
    }
    return true;
}
} // namespace

bool CrossThreadStream::ResizeBuffer(uint32_t size)
{
    void* resized = MORIX_REALLOC_ALIGNED(m_Label, m_OwnedBuffer, size, kBufferAlignment);
    if (resized == nullptr && size != 0)
    {
        MORIX_LOG_ERROR("CrossThreadStream: could not allocate a buffer of %u bytes", size);
        return false;
    }
    m_OwnedBuffer = static_cast<uint8_t*>(resized);
    return true;
}

// Rewinds to the start and keeps the buffer for the next use. Growing never advances the base, so
// the position alone makes up the total.
void CrossThreadStream::ResetGrowable()
{
    m_Writer.position = 0;
    m_PublishedWriteTotal.value.store(0, std::memory_order_relaxed);
}

void CrossThreadStream::SetBasesForTesting(uint32_t base)
{
    m_Reader.base = m_Writer.base = base;
    m_Reader.position = m_Writer.position = 0;
    m_Reader.end = 0;
    m_Writer.end = m_Writer.bufferSize;
    m_PublishedReadTotal.value.store(base, std::memory_order_relaxed);
    m_PublishedWriteTotal.value.store(base, std::memory_order_relaxed);
}

uint32_t CrossThreadStream::GetCurrentSize() const { return m_Mode == kModeGrowable ? m_Writer.position : m_Writer.bufferSize; }

void CrossThreadStream::SignalReader()
{
    if (m_ReaderSemaphore != nullptr)
        m_ReaderSemaphore->Signal();
}

void CrossThreadStream::SignalWriter()
{
    if (m_WriterSemaphore != nullptr)
        m_WriterSemaphore->Signal();
}

void CrossThreadStream::WriteSubmitData()
{
    FullFence();
    m_PublishedWriteTotal.value.store(m_Writer.position + m_Writer.base, std::memory_order_seq_cst);
    // The total goes out before the flag is looked at, and a waiting reader raises the flag before
    // it looks at the total again. Whatever the interleaving, at least one side notices the other;
    // in the opposite order the reader could sleep with its data already there.
    FullFence();
    if (CompareAndClearFlag(m_Writer.readerWaiting))
        SignalReader();
}

// After this the writer may overwrite the released bytes, so pointers into them must no longer be
// used.
void CrossThreadStream::ReadReleaseData()
{
    FullFence();
    m_PublishedReadTotal.value.store(m_Reader.position + m_Reader.base, std::memory_order_seq_cst);
    FullFence();
    if (CompareAndClearFlag(m_Reader.writerWaiting))
        SignalWriter();
}

void CrossThreadStream::PublishFinishedWrites(uint32_t writeTotal)
{
    const uint32_t published = m_PublishedWriteTotal.value.load(std::memory_order_relaxed);
    // The signed difference works across the wrap: the total never moves backwards, and one
    // already published returns without any fence.
    if (static_cast<int32_t>(writeTotal - published) <= 0)
        return;
    FullFence();
    m_PublishedWriteTotal.value.store(writeTotal, std::memory_order_seq_cst);
    FullFence();
    if (CompareAndClearFlag(m_Writer.readerWaiting))
        SignalReader();
}

// Releases only up to the recorded group start, not to the current position, because bytes of the
// group still being read may be in use.
void CrossThreadStream::PublishFinishedGroups()
{
    if (m_Reader.groupMarked == 0)
        return;
    const uint32_t published = m_PublishedReadTotal.value.load(std::memory_order_relaxed);
    if (static_cast<int32_t>(m_Reader.groupStart - published) <= 0)
        return;
    FullFence();
    m_PublishedReadTotal.value.store(m_Reader.groupStart, std::memory_order_seq_cst);
    FullFence();
    if (CompareAndClearFlag(m_Reader.writerWaiting))
        SignalWriter();
}

bool CrossThreadStream::HasDataToRead(uint32_t* readerTotal) const
{
    const uint32_t consumed = m_Reader.position + m_Reader.base;
    if (readerTotal != nullptr)
        *readerTotal = consumed;
    const uint32_t written = m_PublishedWriteTotal.value.load(std::memory_order_acquire);
    return static_cast<int32_t>(written - consumed) > 0;
}

bool CrossThreadStream::HandleWriteOverflow(uint32_t& pos, uint32_t& end)
{
    if (end < pos)
    {
        MORIX_LOG_ERROR("CrossThreadStream: an item of %u bytes and more cannot be written", 0u - pos);
        return false;
    }
    if (m_Mode == kModeGrowable)
    {
        // Doubling 0x80000000 wraps to 0; the two lower limits below raise it again, the second
        // one to what this item needs.
        uint32_t size = m_Writer.bufferSize * 2;
        if (size < kMinimumGrowableSize)
            size = kMinimumGrowableSize;
        if (size < end)
            size = end;
        if (!ResizeBuffer(size))
            return false;
        // The storage may have moved, so both sides get the new address. The offsets pos and end
        // stay valid, pointers from earlier writes do not.
        AssignBufferToBothSides(m_OwnedBuffer, size);
        return true;
    }
    if (m_Mode != kModeRing)
    {
        MORIX_LOG_ERROR("CrossThreadStream: cannot write to a stream in mode %u", static_cast<uint32_t>(m_Mode));
        return false;
    }

    // Everything before this item is finished; published before sleeping (placement may wrap
    // the position, so it is taken first).
    const uint32_t finishedTotal = m_Writer.position + m_Writer.base;
    if (!PlaceInRing(m_Writer, pos, end))
        return false;
    const uint32_t size = m_Writer.bufferSize;

    uint32_t spins = 0;
    bool slept = false;
    for (;;)
    {
        const uint32_t readTotal = m_PublishedReadTotal.value.load(std::memory_order_seq_cst);
        // The result is the offset up to which this lap may be written. With a ring of 64, a base
        // of 64 and a read total of 40 it is 40 + 64 - 64 = 40: bytes 0..39 are free while the
        // reader still has the previous lap from 40 on.
        const uint32_t available = ClampedRoom(readTotal + m_Reader.bufferSize - m_Writer.base, size);
        m_Writer.end = available;
        if (end <= available)
        {
            SpinLimitAfterWait(m_Writer.spinLimit, spins, slept);
            return true;
        }
        if (spins < m_Writer.spinLimit)
        {
            ++spins;
            CpuPause();
            continue;
        }
        SpinLimitBeforeSleep(m_Writer.spinLimit, slept);
        // A reader waiting for what we wrote but did not submit would never release room.
        PublishFinishedWrites(finishedTotal);
        // Raise the flag, then look again: a release that happened meanwhile may not have
        // seen the flag, so the wait is cancelled by posting our own semaphore.
        m_Reader.writerWaiting.fetch_add(1, std::memory_order_seq_cst);
        FullFence();
        if (m_PublishedReadTotal.value.load(std::memory_order_seq_cst) != readTotal && CompareAndClearFlag(m_Reader.writerWaiting))
            SignalWriter();
        // PublishFinishedWrites returns without looking at the flag when it has nothing new, so a
        // reader already waiting is woken here before this side sleeps too.
        if (CompareAndClearFlag(m_Writer.readerWaiting))
            SignalReader();
        if (m_WriterWaitHook != nullptr)
            m_WriterWaitHook(true);
        if (m_WriterSemaphore != nullptr)
            m_WriterSemaphore->WaitForSignal();
        if (m_WriterWaitHook != nullptr)
            m_WriterWaitHook(false);
    }
}

bool CrossThreadStream::HandleReadOverflow(uint32_t& pos, uint32_t& end)
{
    if (end < pos)
    {
        MORIX_LOG_ERROR("CrossThreadStream: an item of %u bytes and more cannot be read", 0u - pos);
        return false;
    }
    if (m_Mode == kModeReadOnly)
    {
        // No writer will ever add to these bytes: waiting would never end.
        if (end > m_Reader.end)
        {
            MORIX_LOG_ERROR("CrossThreadStream: reading %u bytes past the end of a read-only stream of %u bytes", end - m_Reader.end,
                            m_Reader.bufferSize);
            return false;
        }
        return true;
    }
    if (m_Mode != kModeRing)
    {
        MORIX_LOG_ERROR("CrossThreadStream: cannot read from a stream in mode %u", static_cast<uint32_t>(m_Mode));
        return false;
    }
    if (!PlaceInRing(m_Reader, pos, end))
        return false;
    return WaitForReadableData(end);
}

bool CrossThreadStream::WaitForReadableData(uint32_t end)
{
    uint32_t spins = 0;
    bool slept = false;
    for (;;)
    {
        const uint32_t writeTotal = m_PublishedWriteTotal.value.load(std::memory_order_seq_cst);
        // With a ring of 64 and a base of 64, a total of 80 gives 16 readable bytes; a total of 56
        // means the writer has not reached this lap and gives 0. In a chain, a total that already
        // counts later blocks is clamped to this block's size.
        const uint32_t available = ClampedRoom(writeTotal - m_Reader.base, m_Reader.bufferSize);
        m_Reader.end = available;
        if (end <= available)
        {
            SpinLimitAfterWait(m_Reader.spinLimit, spins, slept);
            return true;
        }
        if (m_ReaderPumpHook != nullptr)
        {
            // True from the hook means look again with a fresh spin budget, so the reader does not
            // sleep as long as the hook keeps returning true.
            if (m_ReaderPumpHook())
            {
                spins = 0;
                continue;
            }
            CpuPause();
        }
        if (spins < m_Reader.spinLimit)
        {
            ++spins;
            CpuPause();
            continue;
        }
        SpinLimitBeforeSleep(m_Reader.spinLimit, slept);
        // A writer waiting for room behind groups we finished but did not release would never
        // write what we wait for.
        PublishFinishedGroups();
        // If the total moved since it was read, clearing our own flag and posting our own
        // semaphore makes the wait below return at once. If the writer cleared the flag first, its
        // post does the same.
        m_Writer.readerWaiting.fetch_add(1, std::memory_order_seq_cst);
        FullFence();
        if (m_PublishedWriteTotal.value.load(std::memory_order_seq_cst) != writeTotal && CompareAndClearFlag(m_Writer.readerWaiting))
            SignalReader();
        if (CompareAndClearFlag(m_Reader.writerWaiting))
            SignalWriter();
        if (m_ReaderWaitHook != nullptr)
            m_ReaderWaitHook(true);
        if (m_ReaderSemaphore != nullptr)
            m_ReaderSemaphore->WaitForSignal();
        if (m_ReaderWaitHook != nullptr)
            m_ReaderWaitHook(false);
    }
}

void CrossThreadStream::WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0 || (data == nullptr && size != 0))
    {
        MORIX_LOG_ERROR("CrossThreadStream::WriteStreamingData: bad arguments (data %p, size %u, chunk size %u)", data, size, chunkSize);
        return;
    }
    WriteValue<uint32_t>(size);
    const uint8_t* source = static_cast<const uint8_t*>(data);
    for (uint32_t done = 0; done < size;)
    {
        // A size of 10 with chunks of 4 goes out as 4, 4 and 2. Each piece is submitted by itself,
        // so data larger than a ring can pass through while the reader drains it; a single piece
        // still has to fit.
        const uint32_t piece = size - done < chunkSize ? size - done : chunkSize;
        void* destination = WriteAllocate(piece, alignment);
        if (destination == nullptr)
            return;
        std::memcpy(destination, source + done, piece);
        WriteSubmitData();
        done += piece;
    }
    // Needed for size 0, where the loop does not run and the size word would otherwise stay
    // unpublished.
    WriteSubmitData();
}

// Size, alignment and chunk size have to equal the writer's: the leading size word is read only to
// step over it, and the pieces carry no lengths of their own. A null destination drops the data
// but still consumes it.
void CrossThreadStream::ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (chunkSize == 0)
    {
        MORIX_LOG_ERROR("CrossThreadStream::ReadStreamingData: chunk size 0");
        return;
    }
    (void)ReadValue<uint32_t>();
    uint8_t* target = static_cast<uint8_t*>(destination);
    for (uint32_t done = 0; done < size;)
    {
        const uint32_t piece = size - done < chunkSize ? size - done : chunkSize;
        const void* source = ReadBytes(piece, alignment);
        if (source == nullptr)
            return;
        if (target != nullptr)
            std::memcpy(target + done, source, piece);
        ReadReleaseData();
        done += piece;
    }
}

void CrossThreadStream::WriteStreamingDataWithCallback(StreamingWriteCallback callback, void* userData, uint32_t alignment,
                                                       uint32_t chunkSize)
{
    if (callback == nullptr || chunkSize == 0)
    {
        MORIX_LOG_ERROR("CrossThreadStream::WriteStreamingDataWithCallback: bad arguments (chunk size %u)", chunkSize);
        return;
    }
    bool more = true;
    while (more)
    {
        // A full chunk is reserved however little the callback uses, so that the reader can ask
        // for the same fixed size. The 4 extra bytes in front hold the used count.
        uint8_t* piece = static_cast<uint8_t*>(WriteAllocate(chunkSize + 4, alignment));
        if (piece == nullptr)
            return;
        uint32_t used = 0;
        more = callback(piece + 4, chunkSize, &used, userData);
        if (used > chunkSize)
        {
            MORIX_LOG_ERROR("CrossThreadStream: a streaming callback used %u bytes of %u", used, chunkSize);
            used = chunkSize;
        }
        std::memcpy(piece, &used, sizeof(used));
        // This word, not an empty piece, marks the end: a callback may use 0 bytes and still ask
        // for another round.
        WriteValue<uint32_t>(more ? 1u : 0u);
        WriteSubmitData();
    }
}

uint32_t CrossThreadStream::ReadStreamingDataWithCallback(StreamingReadCallback callback, void* userData, uint32_t alignment,
                                                          uint32_t chunkSize)
{
    if (chunkSize == 0)
    {
        MORIX_LOG_ERROR("CrossThreadStream::ReadStreamingDataWithCallback: chunk size 0");
        return 0;
    }
    uint32_t total = 0;
    for (;;)
    {
        const uint8_t* piece = static_cast<const uint8_t*>(ReadBytes(chunkSize + 4, alignment));
        if (piece == nullptr)
            return total;
        uint32_t count;
        std::memcpy(&count, piece, sizeof(count));
        if (count > chunkSize)
        {
            MORIX_LOG_ERROR("CrossThreadStream: a streamed piece claims %u bytes of %u", count, chunkSize);
            count = chunkSize;
        }
        // The callback gets a pointer into the stream itself, good only until the release below.
        // Without a callback the bytes are skipped but still counted.
        if (callback != nullptr)
            callback(piece + 4, count, userData);
        total += count;
        const uint32_t more = ReadValue<uint32_t>();
        ReadReleaseData();
        if (more == 0)
            return total;
    }
}

ChainedCrossThreadStream::ChainedCrossThreadStream() : CrossThreadStream(kMemUtility) { m_Mode = kModeChained; }

ChainedCrossThreadStream::~ChainedCrossThreadStream()
{
    FreeBlocks();
    m_Blocks.ReleaseStorage();
}

void ChainedCrossThreadStream::LockBlocks()
{
    // The first thread gets 0 back and enters without touching the semaphore; a second gets 1 and
    // waits. The first then finds a count of 2 on leaving, which is above 1, so it posts to let
    // the waiter in.
    if (m_BlockLockCount.fetch_add(1, std::memory_order_acquire) > 0)
        m_BlockLockSemaphore.WaitForSignal();
}

void ChainedCrossThreadStream::UnlockBlocks()
{
    if (m_BlockLockCount.fetch_sub(1, std::memory_order_release) > 1)
        m_BlockLockSemaphore.Signal();
}

void ChainedCrossThreadStream::DrainBlockSignals()
{
    // The writer posts once per block and the reader takes one post per block it enters: with 3
    // blocks and 1 entered, 2 posts remain and are taken here. Left over, they would let a later
    // reader go on before its block exists. The writer has to be done with the stream by then.
    for (uint32_t i = m_NextReaderBlock; i < m_Blocks.size(); ++i)
        m_BlockAvailable.WaitForSignal();
    m_NextReaderBlock = 0;
}

void ChainedCrossThreadStream::FreeBlocks()
{
    DrainBlockSignals();
    for (const Block& block : m_Blocks)
        if (m_FreeBlock != nullptr)
            m_FreeBlock(block.pointer, block.size);
    // The list is temporary job memory, which must not outlive a few frames: a stream kept for
    // reuse (a pooled job client's) holds none between its recordings.
    m_Blocks.clear();
    m_Blocks.ReleaseStorage();
}

void ChainedCrossThreadStream::InitChained(uint32_t minimumBlockSize, BlockAllocateFunction allocate, BlockFreeFunction free)
{
    CreateSemaphores();
    // Comes before the functions are replaced, so that blocks of the previous setup go back
    // through the free function that belongs to them.
    FreeBlocks();
    ZeroSidesAndTotals();
    m_MinimumBlockSize = minimumBlockSize;
    m_AllocateBlock = allocate;
    m_FreeBlock = free;
    m_NextReaderBlock = 0;
}

void ChainedCrossThreadStream::ResetBlocks()
{
    FreeBlocks();
    ZeroSidesAndTotals();
    m_NextReaderBlock = 0;
}

bool ChainedCrossThreadStream::HandleWriteOverflow(uint32_t& pos, uint32_t& end)
{
    if (end < pos || m_AllocateBlock == nullptr)
    {
        MORIX_LOG_ERROR("ChainedCrossThreadStream: cannot place an item (no block allocator, or an impossible size)");
        return false;
    }
    // With a minimum of 1024, an item of 100 at 960 does not fit a block of 1024: it moves to
    // 0..99 of a fresh one, and the last 64 bytes of the old block stay unused. An item of 3000
    // gets a block of 3000.
    const uint32_t length = end - pos;
    const uint32_t size = length > m_MinimumBlockSize ? length : m_MinimumBlockSize;
    void* block = m_AllocateBlock(size);
    if (block == nullptr)
    {
        MORIX_LOG_ERROR("ChainedCrossThreadStream: could not allocate a block of %u bytes", size);
        return false;
    }
    // Appending may move the list's storage while the reader indexes it, hence the lock. The
    // allocation stays outside to keep it short.
    LockBlocks();
    const size_t before = m_Blocks.size();
    m_Blocks.push_back(Block{block, size});
    const bool appended = m_Blocks.size() != before;
    UnlockBlocks();
    if (!appended)
    {
        m_FreeBlock(block, size);
        return false;
    }
    // Posted after the append, so a reader that takes this signal finds the block in the list.
    m_BlockAvailable.Signal();
    // Grows by the whole old block, unused tail included. The reader does the same when it changes
    // blocks, which keeps the two totals comparable.
    m_Writer.base += m_Writer.bufferSize;
    m_Writer.buffer = static_cast<uint8_t*>(block);
    m_Writer.position = 0;
    m_Writer.end = size;
    m_Writer.bufferSize = size;
    pos = 0;
    end = length;
    return true;
}

bool ChainedCrossThreadStream::HandleReadOverflow(uint32_t& pos, uint32_t& end)
{
    if (end < pos)
    {
        MORIX_LOG_ERROR("ChainedCrossThreadStream: an item of %u bytes and more cannot be read", 0u - pos);
        return false;
    }
    // Compared with the block's size, not with the bytes seen so far: an item inside the block
    // only has to wait for data, one that passes its end lies in the next block. The initial size
    // of 0 makes the first item fetch the first block.
    if (end > m_Reader.bufferSize)
    {
        m_BlockAvailable.WaitForSignal();
        LockBlocks();
        const bool present = m_NextReaderBlock < m_Blocks.size();
        const Block block = present ? m_Blocks[m_NextReaderBlock] : Block{nullptr, 0};
        UnlockBlocks();
        if (!present)
        {
            MORIX_LOG_ERROR("ChainedCrossThreadStream: the reader ran past the last block");
            return false;
        }
        ++m_NextReaderBlock;
        m_Reader.base += m_Reader.bufferSize;
        m_Reader.buffer = static_cast<uint8_t*>(block.pointer);
        m_Reader.position = 0;
        // Nothing in the new block is known to be written yet; WaitForReadableData sets the real
        // end.
        m_Reader.end = 0;
        m_Reader.bufferSize = block.size;
        end -= pos;
        pos = 0;
    }
    return WaitForReadableData(end);
}
} // namespace morix
