/*
 * Keeps a memory file's bytes in one contiguous buffer or in a sparse table of chunks, and counts
 * the references to the store. Operations on the bytes take m_Mutex, while the private helpers
 * take no lock and count on the caller, or on the object not being shared yet. Writes and size
 * changes make room first, clear what must read as zeros, and move m_Size last, so a failed
 * allocation never leaves a size that the storage cannot serve. Lock and Unlock must pair up on
 * one thread, since the mutex stays held between them.
 */
#include "Runtime/Files/MemoryFileData.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
uint64_t MinLength(uint64_t a, uint64_t b) { return a < b ? a : b; }

// A request whose end does not fit 64 bits names no bytes at all.
bool EndOverflows(uint64_t position, uint64_t size) { return size > UINT64_MAX - position; }

// A write that has bytes, a source and an end that fits 64 bits; the refusals are logged.
bool IsWritable(uint64_t position, uint64_t size, const void* source)
{
    if (size == 0)
        return false;
    if (source == nullptr)
    {
        MORIX_LOG_ERROR("Memory file write of %llu bytes from no buffer", static_cast<unsigned long long>(size));
        return false;
    }
    // Compared without adding, so the test itself cannot wrap: at position UINT64_MAX - 3 a size
    // of 3 passes, as 3 > 3 is false, and a size of 4 is refused. Later code may then add position
    // and size freely.
    if (EndOverflows(position, size))
    {
        MORIX_LOG_ERROR("Memory file write at %llu of %llu bytes ends past the largest position", static_cast<unsigned long long>(position),
                        static_cast<unsigned long long>(size));
        return false;
    }
    return true;
}
} // namespace

MemoryFileData::~MemoryFileData() = default;

void MemoryFileData::Release()
{
    // fetch_sub gives the count before the subtraction, so 1 marks the last reference. The acquire
    // and release order makes the other holders' writes visible before the destructor runs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first, as the delete destroys the member it comes from.
        const MemoryLabel label = m_MemoryLabel;
        MORIX_DELETE(this, label);
    }
}

BufferFileData::BufferFileData(MemoryLabel label, void* buffer, uint64_t size, bool takeOwnership)
    : MemoryFileData(label)
    , m_Buffer(nullptr)
    , m_BufferLabel(label)
    , m_Size(0)
    , m_Capacity(0)
{
    if (size == 0)
        return;
    if (buffer != nullptr)
    {
        // The top bit of m_Capacity marks a borrowed buffer, so a size that uses it cannot be
        // stored. The object is then left empty, with no hold on the caller's buffer.
        if ((size & kBorrowedFlag) != 0)
        {
            MORIX_LOG_ERROR("Memory file buffer of %llu bytes is too large", static_cast<unsigned long long>(size));
            return;
        }
        m_Buffer = static_cast<uint8_t*>(buffer);
        m_Size = size;
        // A borrowed buffer of 100 bytes is stored as 2^63 + 100; CapacityBytes masks the flag off
        // and gives 100 again.
        m_Capacity = takeOwnership ? size : (size | kBorrowedFlag);
        return;
    }
    Reallocate(size);
}

BufferFileData::~BufferFileData()
{
    if (!Borrowed() && m_Buffer != nullptr)
        MORIX_FREE(m_BufferLabel, m_Buffer);
}

// m_Size is left alone and added bytes are not cleared; WriteAt and SetSize zero what they expose.
// A failure leaves buffer, size and capacity as they were.
bool BufferFileData::Reallocate(uint64_t capacity)
{
    if ((capacity & kBorrowedFlag) != 0 || capacity > SIZE_MAX)
    {
        MORIX_LOG_ERROR("Memory file buffer of %llu bytes is too large", static_cast<unsigned long long>(capacity));
        return false;
    }
    uint8_t* grown = nullptr;
    if (Borrowed())
    {
        // Borrowed memory is the caller's to free, so its bytes are copied to a new block and the
        // old pointer is just dropped.
        grown = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(m_BufferLabel, static_cast<size_t>(capacity), 1));
        if (grown != nullptr && m_Size > 0)
            std::memcpy(grown, m_Buffer, static_cast<size_t>(m_Size));
    }
    else
    {
        grown = static_cast<uint8_t*>(
            ReallocateWithLabel(m_Buffer, static_cast<size_t>(capacity), 1, m_BufferLabel, kAllocateOptionMayFail, __FILE__, __LINE__));
    }
    if (grown == nullptr)
    {
        MORIX_LOG_ERROR("Could not allocate %llu bytes for a memory file", static_cast<unsigned long long>(capacity));
        return false;
    }
    m_Buffer = grown;
    // Storing the plain number also clears the borrowed flag, so from here on the destructor frees
    // the buffer.
    m_Capacity = capacity;
    return true;
}

bool BufferFileData::Lock(void** bytes)
{
    m_Mutex.Lock();
    if (bytes != nullptr)
        *bytes = m_Size > 0 ? m_Buffer : nullptr;
    return true;
}

void BufferFileData::Unlock(void*) { m_Mutex.Unlock(); }

uint64_t BufferFileData::ReadAt(uint64_t position, uint64_t size, void* destination)
{
    MutexLock lock(m_Mutex);
    if (position >= m_Size || size == 0)
        return 0;
    if (destination == nullptr)
    {
        MORIX_LOG_ERROR("Memory file read of %llu bytes into no buffer", static_cast<unsigned long long>(size));
        return 0;
    }
    const uint64_t count = MinLength(size, m_Size - position);
    std::memcpy(destination, m_Buffer + position, static_cast<size_t>(count));
    return count;
}

uint64_t BufferFileData::WriteAt(uint64_t position, uint64_t size, const void* source)
{
    MutexLock lock(m_Mutex);
    if (!IsWritable(position, size, source))
        return 0;
    if (Borrowed() && position + size > CapacityBytes())
    {
        // The caller's memory is never grown, so what does not fit is cut.
        if (position >= CapacityBytes())
            return 0;
        // A borrowed buffer of 100 bytes takes 10 of 20 bytes written at 90. The end then never
        // passes the capacity, so a write cannot reach Reallocate while the buffer is borrowed.
        size = CapacityBytes() - position;
    }
    const uint64_t end = position + size;
    if (end > m_Size)
    {
        if (end > CapacityBytes())
        {
            // Doubling keeps a run of small appends from moving the buffer each time, while a
            // larger end wins: from 100 bytes, an end of 120 gives 200 and an end of 500 gives
            // 500.
            const uint64_t doubled = CapacityBytes() > (UINT64_MAX >> 1) ? UINT64_MAX : CapacityBytes() * 2;
            if (!Reallocate(doubled > end ? doubled : end))
                return 0;
        }
        // Fresh memory and bytes left by an earlier shrink are not zero by themselves. With size
        // 10 and a write at 15, bytes 10 to 14 are cleared.
        if (position > m_Size)
            std::memset(m_Buffer + m_Size, 0, static_cast<size_t>(position - m_Size));
        m_Size = end;
    }
    std::memcpy(m_Buffer + position, source, static_cast<size_t>(size));
    return size;
}

void BufferFileData::SetSize(uint64_t size)
{
    MutexLock lock(m_Mutex);
    if (size > CapacityBytes() && !Reallocate(size))
        return;
    // Shrinking from 100 to 20 leaves the old bytes in place, so growing to 60 must clear 20 to
    // 59.
    if (size > m_Size)
        std::memset(m_Buffer + m_Size, 0, static_cast<size_t>(size - m_Size));
    m_Size = size;
}

uint64_t BufferFileData::GetSize()
{
    MutexLock lock(m_Mutex);
    return m_Size;
}

uint64_t BufferFileData::GetCapacity()
{
    MutexLock lock(m_Mutex);
    return CapacityBytes();
}

bool BufferFileData::IsBorrowed()
{
    MutexLock lock(m_Mutex);
    return Borrowed();
}

MemoryFileData* BufferFileData::Clone()
{
    MutexLock lock(m_Mutex);
    // Asks for exactly m_Size bytes, so spare capacity is not copied, and the result owns its
    // memory even when this buffer is borrowed.
    BufferFileData* copy = MORIX_NEW(BufferFileData, kMemFile, kMemFile, nullptr, m_Size, false);
    if (copy == nullptr)
        return nullptr;
    if (m_Size > 0)
    {
        // A constructor cannot return a failure; too small a capacity is how a failed reservation
        // shows.
        if (copy->CapacityBytes() < m_Size)
        {
            copy->Release();
            return nullptr;
        }
        std::memcpy(copy->m_Buffer, m_Buffer, static_cast<size_t>(m_Size));
        copy->m_Size = m_Size;
    }
    return copy;
}

ChunkedFileData::ChunkedFileData(MemoryLabel label, uint64_t chunkSize)
    : MemoryFileData(label)
    , m_ChunkLabel(label)
    , m_ChunkSize(chunkSize)
    , m_Chunks(label)
    , m_Size(0)
{
    if (m_ChunkSize == 0 || m_ChunkSize > SIZE_MAX)
    {
        MORIX_LOG_ERROR("Memory file chunk size %llu is refused; %llu is used", static_cast<unsigned long long>(chunkSize),
                        static_cast<unsigned long long>(kDefaultChunkSize));
        m_ChunkSize = kDefaultChunkSize;
    }
    m_Chunks.reserve(64);
}

ChunkedFileData::~ChunkedFileData() { FreeChunks(0); }

void ChunkedFileData::FreeChunks(uint64_t from)
{
    for (uint64_t i = from; i < m_Chunks.size(); ++i)
    {
        if (m_Chunks[i] != nullptr)
        {
            MORIX_FREE(m_ChunkLabel, m_Chunks[i]);
            m_Chunks[i] = nullptr;
        }
    }
}

bool ChunkedFileData::ResizeChunkTable(uint64_t length)
{
    // A table past 4 GB (memory files of thousands of gigabytes) is refused rather than
    // asked of the allocator, so a wild position gives an error and not an abort.
    constexpr uint64_t kMaxTableLength = (uint64_t(1) << 32) / sizeof(uint8_t*);
    if (length > kMaxTableLength)
    {
        MORIX_LOG_ERROR("Memory file chunk table of %llu slots is too large", static_cast<unsigned long long>(length));
        return false;
    }
    // Must come before the resize, which would drop the pointers and leak their chunks. When
    // growing it finds nothing to free.
    FreeChunks(length);
    if (length > m_Chunks.capacity())
    {
        const uint64_t doubled = uint64_t(m_Chunks.capacity()) * 2;
        m_Chunks.reserve(static_cast<size_t>(doubled > length ? doubled : length));
    }
    m_Chunks.resize(static_cast<size_t>(length));
    if (m_Chunks.size() != length)
    {
        MORIX_LOG_ERROR("Could not grow a memory file chunk table to %llu slots", static_cast<unsigned long long>(length));
        return false;
    }
    return true;
}

uint64_t ChunkedFileData::ReadAt(uint64_t position, uint64_t size, void* destination)
{
    MutexLock lock(m_Mutex);
    if (position >= m_Size || size == 0)
        return 0;
    if (destination == nullptr)
    {
        MORIX_LOG_ERROR("Memory file read of %llu bytes into no buffer", static_cast<unsigned long long>(size));
        return 0;
    }
    // With 8,192-byte chunks, 5 bytes at position 8190 come as 2 from chunk 0 at offset 8190 and 3
    // from the start of chunk 1. The offset matters only for the first chunk.
    uint64_t remaining = MinLength(size, m_Size - position);
    uint64_t index = position / m_ChunkSize;
    uint64_t offset = position % m_ChunkSize;
    uint8_t* out = static_cast<uint8_t*>(destination);
    while (remaining > 0 && index < m_Chunks.size())
    {
        const uint64_t count = MinLength(remaining, m_ChunkSize - offset);
        if (m_Chunks[index] != nullptr)
            std::memcpy(out, m_Chunks[index] + offset, static_cast<size_t>(count));
        else
            std::memset(out, 0, static_cast<size_t>(count));
        out += count;
        remaining -= count;
        ++index;
        offset = 0;
    }
    return static_cast<uint64_t>(out - static_cast<uint8_t*>(destination));
}

uint64_t ChunkedFileData::WriteAt(uint64_t position, uint64_t size, const void* source)
{
    MutexLock lock(m_Mutex);
    if (!IsWritable(position, size, source))
        return 0;
    // The extra slot is for the chunk at the end position: a write ending at 16384 with 8,192-byte
    // chunks needs 16384 / 8192 + 1 = 3 slots.
    const uint64_t needed = (position + size) / m_ChunkSize + 1;
    // The table only grows here. Resizing it to a smaller need would free the chunks after the
    // write.
    if (needed > m_Chunks.size() && !ResizeChunkTable(needed))
        return 0;

    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t written = 0;
    uint64_t index = position / m_ChunkSize;
    uint64_t offset = position % m_ChunkSize;
    while (written < size)
    {
        if (m_Chunks[index] == nullptr)
        {
            // Zeroed, so the parts of a chunk no write has reached read as an absent chunk does.
            uint8_t* chunk = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(m_ChunkLabel, static_cast<size_t>(m_ChunkSize), 16));
            if (chunk == nullptr)
            {
                MORIX_LOG_ERROR("Could not allocate a memory file chunk of %llu bytes", static_cast<unsigned long long>(m_ChunkSize));
                break;
            }
            std::memset(chunk, 0, static_cast<size_t>(m_ChunkSize));
            m_Chunks[index] = chunk;
        }
        const uint64_t count = MinLength(size - written, m_ChunkSize - offset);
        std::memcpy(m_Chunks[index] + offset, in + written, static_cast<size_t>(count));
        written += count;
        ++index;
        offset = 0;
    }
    // An overwrite inside the data leaves the size alone, and after a partial write it covers only
    // what was stored.
    if (written > 0 && position + written > m_Size)
        m_Size = position + written;
    return written;
}

void ChunkedFileData::SetSize(uint64_t size)
{
    MutexLock lock(m_Mutex);
    if (!ResizeChunkTable(size / m_ChunkSize + 1))
        return;
    if (size < m_Size)
    {
        uint8_t* last = m_Chunks[size / m_ChunkSize];
        // Shrinking to 10000 with 8,192-byte chunks keeps chunk 1 and clears it from offset 1808,
        // 6384 bytes. At an exact multiple the offset is 0 and the whole kept chunk is cleared.
        const uint64_t offset = size % m_ChunkSize;
        if (last != nullptr)
            std::memset(last + offset, 0, static_cast<size_t>(m_ChunkSize - offset));
    }
    m_Size = size;
}

uint64_t ChunkedFileData::GetSize()
{
    MutexLock lock(m_Mutex);
    return m_Size;
}

uint64_t ChunkedFileData::GetChunkTableLength()
{
    MutexLock lock(m_Mutex);
    return m_Chunks.size();
}

bool ChunkedFileData::IsChunkPresent(uint64_t index)
{
    MutexLock lock(m_Mutex);
    return index < m_Chunks.size() && m_Chunks[index] != nullptr;
}

bool ChunkedFileData::Lock(void** bytes)
{
    m_Mutex.Lock();
    void* joined = nullptr;
    if (m_Size > m_ChunkSize || (m_Size > 0 && m_Chunks[0] == nullptr))
    {
        // More than one chunk, or a first chunk never written: a block of its own, which
        // Unlock frees, so the caller always sees size bytes.
        if (m_Size > SIZE_MAX)
        {
            MORIX_LOG_ERROR("Memory file of %llu bytes cannot be joined", static_cast<unsigned long long>(m_Size));
        }
        else
        {
            joined = MORIX_MALLOC_MAY_FAIL(m_ChunkLabel, static_cast<size_t>(m_Size), 16);
            if (joined == nullptr)
                MORIX_LOG_ERROR("Could not allocate %llu bytes to join a memory file", static_cast<unsigned long long>(m_Size));
            else
                ReadAt(0, m_Size, joined);
        }
    }
    else if (m_Size > 0)
    {
        // The stored chunk itself, so changes through this pointer are kept, unlike those in a
        // joined block, which Unlock frees without copying back.
        joined = m_Chunks[0];
    }
    // A caller that passes no pointer could not hand a joined block back to Unlock, so the block
    // is freed at once.
    if (bytes != nullptr)
        *bytes = joined;
    else if (joined != nullptr && joined != m_Chunks[0])
        MORIX_FREE(m_ChunkLabel, joined);
    return true;
}

void ChunkedFileData::Unlock(void* bytes)
{
    // Comparing with chunk 0 tells a joined block from the stored chunk. The table may only be
    // read under the lock, so this comes before the mutex is let go.
    if (bytes != nullptr && (m_Chunks.empty() || bytes != m_Chunks[0]))
        MORIX_FREE(m_ChunkLabel, bytes);
    m_Mutex.Unlock();
}

MemoryFileData* ChunkedFileData::Clone()
{
    MutexLock lock(m_Mutex);
    ChunkedFileData* copy = MORIX_NEW(ChunkedFileData, kMemFile, kMemFile, m_ChunkSize);
    if (copy == nullptr)
        return nullptr;
    if (!copy->ResizeChunkTable(m_Chunks.size()))
    {
        copy->Release();
        return nullptr;
    }
    for (size_t i = 0; i < m_Chunks.size(); ++i)
    {
        if (m_Chunks[i] == nullptr)
            continue;
        uint8_t* chunk = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemFile, static_cast<size_t>(m_ChunkSize), 16));
        if (chunk == nullptr)
        {
            MORIX_LOG_ERROR("Could not allocate a memory file chunk of %llu bytes", static_cast<unsigned long long>(m_ChunkSize));
            // Release destroys the copy, whose destructor frees the chunks already placed in it.
            copy->Release();
            return nullptr;
        }
        // The whole chunk is copied, so the zeros past the end of the data, which later growth
        // relies on, come along.
        std::memcpy(chunk, m_Chunks[i], static_cast<size_t>(m_ChunkSize));
        copy->m_Chunks[i] = chunk;
    }
    copy->m_Size = m_Size;
    return copy;
}
} // namespace morix
