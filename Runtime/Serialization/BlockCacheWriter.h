#pragma once
// A position-based writer over a block cache. Fixed-size writes that end strictly before
// the block end are a comparison and a copy; a write that reaches the block end takes the
// slow path, which moves to the next block at once. There is no range check on writing.
//
// Threads: one writer belongs to one thread. The cache must outlive a bound writer.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morix
{
class CacheWriterBase;

class BlockCacheWriter
{
public:
    BlockCacheWriter() = default;
    ~BlockCacheWriter();
    BlockCacheWriter(const BlockCacheWriter&) = delete;
    BlockCacheWriter& operator=(const BlockCacheWriter&) = delete;

    // Locks block 0 and positions at its start.
    void InitWrite(CacheWriterBase& cache);
    // Unlocks the block and hands the written size to the cache.
    bool CompleteWriting();

    template<class T>
    void WriteValue(const T& value)
    {
        if (m_Current + sizeof(T) < m_BlockEnd) [[likely]]
        {
            std::memcpy(m_Current, &value, sizeof(T));
            m_Current += sizeof(T);
        }
        else
            Write(&value, sizeof(T));
    }
    void WriteInt32(int32_t value) { WriteValue(value); }
    void WriteUInt32(uint32_t value) { WriteValue(value); }
    void WriteInt16(int16_t value) { WriteValue(value); }
    void WriteUInt16(uint16_t value) { WriteValue(value); }
    void WriteUInt8(uint8_t value) { WriteValue(value); }
    void WriteInt64(int64_t value) { WriteValue(value); }
    void WriteUInt64(uint64_t value) { WriteValue(value); }

    // A write that may cross one block end; at most one block long.
    void Write(const void* data, size_t size);
    // A write of any size, cut into pieces of at most one block.
    void WriteLarge(const void* data, size_t size);
    // Zero bytes up to the next multiple of 4.
    void Align();

    uint64_t GetPosition() const
    {
        return static_cast<uint64_t>(static_cast<int64_t>(m_Current - m_BlockBegin) +
                                     static_cast<int64_t>(m_BlockIndex) * static_cast<int64_t>(m_BlockSize));
    }
    void SetPosition(uint64_t position);
    CacheWriterBase* GetCache() const { return m_Cache; }

private:
    void CopyIntoBlock(uint64_t position, const uint8_t* data, size_t size);
    void MoveToBlock(int32_t block);

    uint8_t* m_Current = nullptr;
    uint8_t* m_BlockBegin = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    int32_t m_BlockIndex = -1;
    CacheWriterBase* m_Cache = nullptr;
    uint64_t m_BlockSize = 0;
};
} // namespace morix
