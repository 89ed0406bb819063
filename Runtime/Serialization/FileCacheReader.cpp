/*
 * Serves a file as fixed-size blocks out of two buffers. A lock first looks for the block in both
 * slots; failing that, it reads the block synchronously into one of them, hands out the range and
 * lets the other slot fetch the following block. Slot n is filled through command n, so that
 * command's status tells whether the slot's bytes can be used, and Wait comes before a buffer the
 * worker may still be writing is handed out or freed. The third command belongs to direct reads,
 * which bypass the slots.
 */
#include "Runtime/Serialization/FileCacheReader.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogTypes.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
FileCacheReader::FileCacheReader(MemoryLabel label, const String& path, uint64_t blockSize, bool readAhead)
    : m_Label(label)
    , m_BlockSize(blockSize)
    , m_ReadAhead(readAhead)
{
    m_Path = ResolveFileSystemPath(path);
    VfsEntry entry(m_Path.c_str());
    // Without a handler the size stays 0, so every block from 0 up counts as past the end and is
    // handed out empty.
    if (VfsHandler* handler = entry.GetHandler())
        m_FileSize = handler->Size(entry);
    entry.Detach();
    for (Slot& slot : m_Slots)
        slot.buffer = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(m_Label, m_BlockSize != 0 ? m_BlockSize : 1, 16));
}

FileCacheReader::~FileCacheReader()
{
    for (int slot = 0; slot < 2; ++slot)
    {
        // The worker may still be writing into this buffer, so its read has to end before the
        // buffer is freed and the file closed.
        Wait(slot);
        if (m_Slots[slot].buffer != nullptr)
            MORIX_FREE(m_Label, m_Slots[slot].buffer);
    }
    AsyncReadCloseFile(m_Path);
}

void FileCacheReader::Wait(int slot)
{
    if (m_Commands[slot].status.load(std::memory_order_acquire) == ReadCommandStatus::InProgress)
        m_Commands[slot].WaitForCompletion();
}

void FileCacheReader::PrepareCommand(ReadCommand& command, void* buffer, uint64_t size, uint64_t offset)
{
    // The commands are reused for the reader's whole life, so the path is copied into each one
    // just once, on its first use.
    if (command.path.empty())
        command.path = String(m_Path.c_str(), m_Path.length(), m_Label);
    command.buffer = buffer;
    command.size = size;
    command.offset = offset;
}

void FileCacheReader::HandOut(int slot, const uint8_t** begin, const uint8_t** end)
{
    Wait(slot);
    Slot& held = m_Slots[slot];
    ReadCommand& command = m_Commands[slot];
    held.locked = true;
    *begin = held.buffer;
    *end = held.buffer;
    const ReadCommandStatus status = command.status.load(std::memory_order_acquire);
    if (status == ReadCommandStatus::Failed && held.block >= 0)
    {
        // An empty block makes the reader flag the bytes it needed from here as corrupted,
        // where zeros of the right size would pass as data. Read again when asked next.
        MORIX_LOG_ERROR("Failed to read block %d of '%s'", held.block, m_Path.c_str());
        // With the block number gone, the next lock finds no match in the slots and takes the path
        // that reads the block afresh.
        held.block = -1;
        return;
    }
    // The size comes from the command, not from m_BlockSize, because the file's last block may be
    // shorter.
    if (held.buffer != nullptr && status == ReadCommandStatus::Complete)
        *end = held.buffer + command.size;
}

void FileCacheReader::HandOutNothing(const uint8_t** begin, const uint8_t** end)
{
    // Whatever a slot held before belongs to another block.
    *begin = m_Slots[0].buffer;
    *end = m_Slots[0].buffer;
}

void FileCacheReader::ReadAhead(int candidate, int32_t block)
{
    if (!m_ReadAhead)
        return;
    Slot& slot = m_Slots[candidate];
    ReadCommand& command = m_Commands[candidate];
    const uint64_t next = static_cast<uint64_t>(block + 1) * m_BlockSize;
    // Nothing is queued while the slot is busy, when it already holds the next block, or when that
    // block would start at or past the end of the file.
    if (command.status.load(std::memory_order_acquire) == ReadCommandStatus::InProgress || slot.block == block + 1 || next >= m_FileSize ||
        slot.buffer == nullptr)
        return;
    // With 7168-byte blocks and a 10000-byte file, locking block 0 queues block 1 at offset 7168
    // with the remaining 2832 bytes.
    PrepareCommand(command, slot.buffer, std::min(m_BlockSize, m_FileSize - next), next);
    // Set before the read finishes, so that a lock arriving meanwhile finds the block here and
    // waits instead of reading it a second time.
    slot.block = block + 1;
    AsyncReadRequest(command);
}

void FileCacheReader::LockCacheBlock(int32_t block, const uint8_t** begin, const uint8_t** end)
{
    for (int held = 0; held < 2; ++held)
    {
        if (m_Slots[held].block == block)
        {
            // A read-ahead that failed on the worker gets one synchronous retry.
            Wait(held);
            if (m_Commands[held].status.load(std::memory_order_acquire) == ReadCommandStatus::Failed)
                m_Commands[held].ExecuteSynchronously();
            HandOut(held, begin, end);
            ReadAhead(1 - held, block);
            return;
        }
    }

    const uint64_t start = static_cast<uint64_t>(block) * m_BlockSize;
    if (block < 0 || start >= m_FileSize)
    {
        HandOutNothing(begin, end);
        return;
    }
    // Slot 1 is preferred; slot 0 takes over while a read-ahead is still filling slot 1. Without
    // read-ahead the blocks therefore all go through slot 1.
    int chosen = 1;
    if (m_Commands[1].status.load(std::memory_order_acquire) == ReadCommandStatus::InProgress)
    {
        chosen = 0;
        Wait(0);
    }
    if (m_Slots[chosen].buffer != nullptr)
    {
        ReadCommand& command = m_Commands[chosen];
        PrepareCommand(command, m_Slots[chosen].buffer, std::min(m_BlockSize, m_FileSize - start), start);
        m_Slots[chosen].block = block;
        command.ExecuteSynchronously();
    }
    HandOut(chosen, begin, end);
    ReadAhead(1 - chosen, block);
}

void FileCacheReader::UnlockCacheBlock(int32_t block)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.block == block)
            slot.locked = false;
    }
}

void FileCacheReader::DirectRead(void* destination, uint64_t position, size_t size)
{
    // The position is compared first because the unsigned subtraction would wrap for a position
    // past the end.
    if (position > m_FileSize || m_FileSize - position < size)
        PostLogMessageFormat(kLogModeReport | kLogModeCoreError | kLogModeError, 0, MORIX_SOURCE_FILE, __LINE__,
                             "m_FileSize - position < size");
    // A command of its own leaves the slots' statuses, and a read-ahead in progress, undisturbed.
    ReadCommand& command = m_Commands[2];
    PrepareCommand(command, destination, size, position);
    command.ExecuteSynchronously();
    if (command.status.load(std::memory_order_acquire) != ReadCommandStatus::Complete)
    {
        MORIX_LOG_ERROR("Failed to read %zu bytes at %llu of '%s'", size, static_cast<unsigned long long>(position), m_Path.c_str());
        std::memset(destination, 0, size);
    }
}
} // namespace morix
