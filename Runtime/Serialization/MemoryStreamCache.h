#pragma once
// Block caches over a growable byte array that they do not own: 256-byte blocks, named
// "MemoryStream" in messages. The writer grows the array as blocks are locked and trims it
// to the written size when writing completes; the reader serves the array as it stands.
//
// Threads: one reader or writer at a time, on the thread that owns the array.

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/CacheReaderBase.h"

namespace morix
{
constexpr uint64_t kMemoryStreamBlockSize = 256;

class MemoryStreamCacheWriter : public CacheWriterBase
{
public:
    explicit MemoryStreamCacheWriter(dynamic_array<uint8_t>& data) : m_Data(data) {}

    bool CompleteWriting(size_t size) override;
    void LockCacheBlock(int32_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint64_t GetCacheBlockSize() const override { return kMemoryStreamBlockSize; }
    String GetPathName() const override;
    uint8_t* GetAddressOfMemory() override { return m_Data.data(); }

    int GetLockedBlockCount() const { return m_LockedBlocks; }

private:
    dynamic_array<uint8_t>& m_Data;
    int m_LockedBlocks = 0;
};

class MemoryStreamCacheReader : public CacheReaderBase
{
public:
    explicit MemoryStreamCacheReader(const dynamic_array<uint8_t>& data) : m_Data(data) {}

    void DirectRead(void* destination, uint64_t position, size_t size) override;
    void LockCacheBlock(int32_t block, const uint8_t** begin, const uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint64_t GetCacheBlockSize() const override { return kMemoryStreamBlockSize; }
    String GetPathName() const override;
    uint64_t GetFileSize() const override { return m_Data.size(); }
    const uint8_t* GetAddressOfMemory() override { return m_Data.data(); }

    int GetLockedBlockCount() const { return m_LockedBlocks; }

private:
    const dynamic_array<uint8_t>& m_Data;
    int m_LockedBlocks = 0;
};
} // namespace morix
