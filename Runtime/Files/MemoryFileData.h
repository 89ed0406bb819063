#pragma once
// The byte stores behind files that live in memory. A MemoryFileData is addressed by
// 64-bit positions and knows nothing of paths, modes or a current position; streams over
// it (MemoryFileStream) keep those.
//
// Ownership: an object starts with one reference, held by whoever made it. Holders take
// more with AddRef and give them back with Release; the Release that brings the count to
// zero destroys the object and frees it under the label it was made with, so every object
// must come from MORIX_NEW with the label given to its constructor.
//
// Any thread: every operation runs under the object's own recursive lock, so several
// streams on several threads may share one object. Lock keeps that lock taken until
// Unlock; the owning thread may call the other operations in between. The thread that
// drops the last reference must be the only one still using the object.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
class MemoryFileData
{
public:
    explicit MemoryFileData(MemoryLabel label) : m_MemoryLabel(label), m_RefCount(1) {}
    virtual ~MemoryFileData();
    MemoryFileData(const MemoryFileData&) = delete;
    MemoryFileData& operator=(const MemoryFileData&) = delete;

    // Takes the lock and gives all bytes laid out contiguously (null when there are none).
    // The pointer stays valid, and the lock taken, until Unlock is given it back.
    virtual bool Lock(void** bytes) = 0;
    virtual void Unlock(void* bytes) = 0;
    // The bytes produced: never more than lie between the position and the end.
    virtual uint64_t ReadAt(uint64_t position, uint64_t size, void* destination) = 0;
    // The bytes stored.
    virtual uint64_t WriteAt(uint64_t position, uint64_t size, const void* source) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;
    // A new, independent object with one reference and the same bytes, under "File"; null
    // for a kind that cannot be copied.
    virtual MemoryFileData* Clone() = 0;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys and frees the object when this was the last reference.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }

private:
    MemoryLabel m_MemoryLabel;
    std::atomic<int32_t> m_RefCount;
};

// One contiguous buffer, owned or borrowed from the caller. A borrowed buffer is used in
// place and never grown or freed: writes past its end are cut, and only SetSize beyond its
// capacity moves the bytes into owned memory, after which the caller's memory is no longer
// touched.
class BufferFileData final : public MemoryFileData
{
public:
    // A pointer with a size above 0 becomes the buffer (size and capacity both that size),
    // borrowed unless takeOwnership is set, in which case it must come from the label and
    // is freed with it. No pointer and a size above 0 reserves an owned buffer of that
    // many bytes, with the size left 0. A pointer with size 0 is ignored.
    BufferFileData(MemoryLabel label, void* buffer, uint64_t size, bool takeOwnership);
    ~BufferFileData() override;

    bool Lock(void** bytes) override;
    void Unlock(void* bytes) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* destination) override;
    // Bytes between the old end and a write that starts beyond it read as zeros.
    uint64_t WriteAt(uint64_t position, uint64_t size, const void* source) override;
    // Growing past the capacity makes the capacity exactly the size; growth reads as zeros;
    // shrinking keeps the capacity.
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

    uint64_t GetCapacity();
    bool IsBorrowed();

private:
    static constexpr uint64_t kBorrowedFlag = uint64_t(1) << 63;

    uint64_t CapacityBytes() const { return m_Capacity & ~kBorrowedFlag; }
    bool Borrowed() const { return (m_Capacity & kBorrowedFlag) != 0; }
    // Grows the buffer to at least the given bytes (an owned copy when borrowed); false,
    // logged, when the memory cannot be had.
    bool Reallocate(uint64_t capacity);

    uint8_t* m_Buffer;
    MemoryLabel m_BufferLabel;
    uint64_t m_Size;
    uint64_t m_Capacity;
    Mutex m_Mutex;
};

// A table of fixed-size chunks, sparse: a chunk is allocated only when written, absent
// chunks read as zeros, and growing never moves bytes already stored. The table always has
// a slot for the chunk holding position size (one more than the chunks the size touches
// when it is an exact multiple of the chunk size).
class ChunkedFileData final : public MemoryFileData
{
public:
    static constexpr uint64_t kDefaultChunkSize = 8192;

    // A chunk size of 0 is refused (logged) and the default used.
    ChunkedFileData(MemoryLabel label, uint64_t chunkSize = kDefaultChunkSize);
    ~ChunkedFileData() override;

    // Data no larger than one chunk gives the first chunk itself; larger data gives a
    // joined copy that Unlock frees.
    bool Lock(void** bytes) override;
    void Unlock(void* bytes) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* destination) override;
    uint64_t WriteAt(uint64_t position, uint64_t size, const void* source) override;
    // Chunks wholly past the new end are freed; the rest of the last kept chunk is cleared,
    // so growing again later reads zeros there as everywhere else.
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

    uint64_t GetChunkSize() const { return m_ChunkSize; }
    uint64_t GetChunkTableLength();
    bool IsChunkPresent(uint64_t index);

private:
    // Frees the chunks at index length and above; added slots are absent. False, logged,
    // when the table cannot grow.
    bool ResizeChunkTable(uint64_t length);
    void FreeChunks(uint64_t from);

    MemoryLabel m_ChunkLabel;
    uint64_t m_ChunkSize;
    dynamic_array<uint8_t*> m_Chunks;
    uint64_t m_Size;
    Mutex m_Mutex;
};
} // namespace morix
