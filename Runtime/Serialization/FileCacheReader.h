#pragma once
// The block cache over a file: two block slots filled through the asynchronous read
// manager. Block reads and direct reads run synchronously on the calling thread through
// the manager's cache of open files; with read-ahead on, the block after the one handed
// out is queued to the manager's worker into the other slot, and locking it later waits
// for that read. Serialized asset files use 7,168-byte blocks without read-ahead.
//
// A block that cannot be handed out (its read failed, or it lies past the end of the file)
// is an empty range, never zeros or another block's bytes: the reader then flags the bytes
// it needed as corrupted. A failed read is logged and tried again on the next lock.
//
// Threads: used by one reader at a time, on one thread at a time. Made and destroyed by
// the thread that owns the asset file; the global read manager must be running meanwhile.

#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialization/CacheReaderBase.h"

namespace morix
{
constexpr uint64_t kAssetFileCacheBlockSize = 7168;

class FileCacheReader : public CacheReaderBase
{
public:
    FileCacheReader(MemoryLabel label, const String& path, uint64_t blockSize, bool readAhead);
    ~FileCacheReader() override;
    FileCacheReader(const FileCacheReader&) = delete;
    FileCacheReader& operator=(const FileCacheReader&) = delete;

    void DirectRead(void* destination, uint64_t position, size_t size) override;
    void LockCacheBlock(int32_t block, const uint8_t** begin, const uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint64_t GetCacheBlockSize() const override { return m_BlockSize; }
    String GetPathName() const override { return m_Path; }
    uint64_t GetFileSize() const override { return m_FileSize; }

    // The block a slot holds (-1 when empty); for diagnosis.
    int32_t GetSlotBlock(int slot) const { return m_Slots[slot].block; }

private:
    struct Slot
    {
        uint8_t* buffer = nullptr;
        int32_t block = -1;
        bool locked = false;
    };

    void HandOut(int slot, const uint8_t** begin, const uint8_t** end);
    void HandOutNothing(const uint8_t** begin, const uint8_t** end);
    void ReadAhead(int candidate, int32_t block);
    void PrepareCommand(ReadCommand& command, void* buffer, uint64_t size, uint64_t offset);
    void Wait(int slot);

    MemoryLabel m_Label;
    uint64_t m_BlockSize;
    uint64_t m_FileSize = 0;
    String m_Path;
    bool m_ReadAhead;
    Slot m_Slots[2];
    // One per slot and one for direct reads.
    ReadCommand m_Commands[3];
};
} // namespace morix
