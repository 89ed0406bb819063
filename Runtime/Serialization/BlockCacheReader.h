#pragma once
// A position-based reader over a block cache. Fixed-size reads that stay inside the locked
// block are a pointer comparison and a copy; a read that crosses the block end takes the
// slow path, which also guards the byte range the reader was opened for.
//
// Reading never fails loudly: a read outside the range, or past the end of the source,
// yields zero bytes, sets the out-of-bounds flag and logs that the file is corrupted; so
// does a block the cache hands out shorter than the source holds within the range (a failed
// read). The flag stays set for the reader's life: every later read returns zeros and
// positioning does nothing. The caller compares EndReading's position with the size it
// expected.
//
// Every block is clipped to the range end, so the fast path never reads the bytes that
// follow the range in the source.
//
// Threads: one reader belongs to one thread. The cache must outlive a bound reader.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morix
{
class CacheReaderBase;
class ResourceImage;

class BlockCacheReader
{
public:
    static constexpr int kResourceImageCount = 3;

    BlockCacheReader() = default;
    ~BlockCacheReader();
    BlockCacheReader(const BlockCacheReader&) = delete;
    BlockCacheReader& operator=(const BlockCacheReader&) = delete;

    // Binds the reader to [position, position + size) of the cache, positioned at its start.
    void InitRead(CacheReaderBase& cache, uint64_t position, uint64_t size);
    // Releases the block and returns the position reached.
    uint64_t EndReading();

    template<class T>
    void ReadValue(T& value)
    {
        if (HeldBlockHas(sizeof(T))) [[likely]]
        {
            std::memcpy(&value, m_Current, sizeof(T));
            m_Current += sizeof(T);
        }
        else if constexpr (sizeof(T) <= sizeof(uint64_t))
        {
            // The slow path answers the bytes in a register, so that the caller's value never
            // needs an address of its own and stays in a register on the fast path.
            const uint64_t bits = ReadSmallSlow(sizeof(T));
            std::memcpy(&value, &bits, sizeof(T));
        }
        else
            Read(&value, sizeof(T));
    }
    // clang-format off
    int32_t ReadInt32() { int32_t v; ReadValue(v); return v; }
    uint32_t ReadUInt32() { uint32_t v; ReadValue(v); return v; }
    int16_t ReadInt16() { int16_t v; ReadValue(v); return v; }
    uint16_t ReadUInt16() { uint16_t v; ReadValue(v); return v; }
    uint8_t ReadUInt8() { uint8_t v; ReadValue(v); return v; }
    int64_t ReadInt64() { int64_t v; ReadValue(v); return v; }
    uint64_t ReadUInt64() { uint64_t v; ReadValue(v); return v; }
    // clang-format on

    // A read that may cross one block end; at most one block long.
    void Read(void* buffer, size_t size);
    // Read of at most 8 bytes, answered in the low-addressed bytes of the result.
    uint64_t ReadSmallSlow(size_t size);
    // A read of any size; whole blocks come straight from the source.
    void ReadLarge(void* buffer, size_t size);
    void Skip(size_t size)
    {
        if (HeldBlockHas(size))
            m_Current += size;
        else
            SkipSlow(size);
    }
    void SetPosition(uint64_t position)
    {
        // Within the range and the held block (whose bytes the source holds) no bound can be
        // violated: a position there needs no checks and no block change.
        const int64_t offset = static_cast<int64_t>(position) - GetBlockPosition();
        if (!m_OutOfBounds && m_BlockBegin != nullptr && position >= m_RangeStart && position <= m_RangeEnd && offset >= 0 &&
            offset < m_BlockEnd - m_BlockBegin)
            m_Current = m_BlockBegin + offset;
        else
            PositionTo(position);
    }
    // When the bytes at [position, position + size) lie in the held block: copies them and
    // leaves the reader after them. False, with nothing done, otherwise. The caller has
    // checked the position against the range.
    bool ReadHeld(uint64_t position, void* buffer, size_t size)
    {
        const int64_t offset = static_cast<int64_t>(position) - GetBlockPosition();
        const ptrdiff_t held = m_BlockEnd - m_BlockBegin;
        if (m_BlockBegin == nullptr || offset < 0 || offset > held || size > static_cast<size_t>(held - offset))
            return false;
        std::memcpy(buffer, m_BlockBegin + offset, size);
        m_Current = m_BlockBegin + offset + size;
        return true;
    }
    uint64_t GetPosition() const
    {
        return static_cast<uint64_t>(static_cast<int64_t>(m_Current - m_BlockBegin) +
                                     static_cast<int64_t>(m_BlockIndex) * static_cast<int64_t>(m_BlockSize));
    }
    // Forward to the next multiple of 4 within the block; the next read that does not fit
    // takes the slow path.
    void Align()
    {
        if (m_OutOfBounds)
            return;
        const uint32_t offset = static_cast<uint32_t>(m_Current - m_BlockBegin);
        m_Current = m_BlockBegin + ((offset + 3u) & ~3u);
    }

    // Logs and sets the flag for each violated test: past the source, past the range end,
    // before the range start.
    void CheckBounds(uint64_t position, uint64_t size);
    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // Ends the read where it stands, without a report of its own: the flag is set and every
    // later read yields zeros, as past the end of the data (a reader that cannot go on).
    void StopReading() { MarkOutOfBounds(); }

    void SetResourceImages(ResourceImage* first, ResourceImage* second, ResourceImage* third);
    // A pointer into the image at the offset; null (logged) when the image is missing or
    // the offset lies past its end.
    const uint8_t* FetchResourceImageData(int index, uint64_t offset);

    CacheReaderBase* GetCache() const { return m_Cache; }
    uint64_t GetRangeStart() const { return m_RangeStart; }
    uint64_t GetRangeEnd() const { return m_RangeEnd; }
    const uint8_t* GetBlockBegin() const { return m_BlockBegin; }
    const uint8_t* GetBlockEnd() const { return m_BlockEnd; }
    int64_t GetBlockPosition() const { return static_cast<int64_t>(m_BlockIndex) * static_cast<int64_t>(m_BlockSize); }

    // Whether size more bytes lie in the held block from the position (such bytes are inside
    // the range and the source). Measured rather than formed by adding to the position:
    // without a block (an empty source) both pointers are null, and an alignment may have left
    // the position past the block's end.
    bool HeldBlockHas(uint64_t size) const
    {
        const ptrdiff_t left = m_BlockEnd - m_Current;
        return left >= 0 && static_cast<uint64_t>(left) >= size;
    }

private:
    void PositionTo(uint64_t position);
    void SkipSlow(size_t size);
    // Steps of a read once the bounds were checked: position, copy, and move into the next
    // block when the read crosses its end.
    void ReadChecked(uint8_t* buffer, uint64_t position, size_t size);
    void CopyFromBlock(uint8_t* buffer, uint64_t position, size_t size) const;
    void MarkOutOfBounds();
    void LockBlock(int32_t block);
    void UnlockBlock();

    const uint8_t* m_Current = nullptr;
    const uint8_t* m_BlockBegin = nullptr;
    const uint8_t* m_BlockEnd = nullptr;
    CacheReaderBase* m_Cache = nullptr;
    int32_t m_BlockIndex = -1;
    uint64_t m_BlockSize = 0;
    uint64_t m_RangeStart = 0;
    uint64_t m_RangeEnd = 0;
    bool m_OutOfBounds = false;
    ResourceImage* m_ResourceImages[kResourceImageCount] = {};
};
} // namespace morix
