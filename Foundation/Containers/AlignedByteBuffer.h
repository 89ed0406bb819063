#pragma once
// A byte buffer for streams of commands and parameters appended in place and read back
// later. Its storage is 64-byte aligned, grows in steps its owner chooses, and is always
// allocated and freed under the label given to Init.
//
// Writers append with ReserveBytes: each write starts at the size rounded up to 4 and
// covers the byte count rounded up to 4. One thread at a time.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class AlignedByteBuffer
{
public:
    static constexpr size_t kAlignment = 64;

    AlignedByteBuffer() = default;
    ~AlignedByteBuffer() { Release(); }
    AlignedByteBuffer(const AlignedByteBuffer&) = delete;
    AlignedByteBuffer& operator=(const AlignedByteBuffer&) = delete;

    // Frees any storage held, then allocates the capacity; size 0. False (logged) when
    // the storage cannot be had, leaving an empty buffer.
    bool Init(MemoryLabel label, size_t capacity, size_t growthStep);
    // Takes the other's label, capacity, size and step, with storage of its own.
    bool CopyFrom(const AlignedByteBuffer& other);
    void Release();
    // For a write that needs [from, to): the capacity grows by the larger of to - from and
    // the step, and never ends below to. Contents are kept; false leaves the buffer as it was.
    bool Grow(size_t from, size_t to);

    // The writer's reserve step: space for byteCount bytes at the next multiple of 4, the
    // size moved past it (rounded up to 4). Null, with the buffer unchanged, when it
    // cannot grow.
    uint8_t* ReserveBytes(size_t byteCount);
    // Space for byteCount bytes at the size rounded up to alignment (a power of two), the size
    // moved to their end; the padding before them is left as it was. Null, with the buffer
    // unchanged, when it cannot grow.
    uint8_t* ReserveAligned(size_t byteCount, size_t alignment);
    // Moves the size back to the given one (never forward); the storage is kept.
    void Rewind(size_t size = 0) { m_Size = size < m_Size ? size : m_Size; }

    uint8_t* data() { return m_Data; }
    const uint8_t* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity; }
    size_t GetGrowthStep() const { return m_GrowthStep; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label = kMemTempAlloc;
    uint8_t* m_Data = nullptr;
    size_t m_Capacity = 0;
    size_t m_Size = 0;
    size_t m_GrowthStep = 0;
};
} // namespace morix
