#pragma once
// Ten files held open for reading, so that a stream of reads from one resource file opens
// it once. A request for a path that is not open takes the slot used least recently (a
// free slot first) and closes what it held. Paths are compared byte for byte, as given.
//
// Not thread-safe: its owner (the asynchronous read manager) serialises every call under
// one mutex, the handles' reads included.

#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"

namespace morix
{
class VfsFile;

class FileHandleCache
{
public:
    static constexpr int kSlotCount = 10;

    explicit FileHandleCache(MemoryLabel label);
    ~FileHandleCache();
    FileHandleCache(const FileHandleCache&) = delete;
    FileHandleCache& operator=(const FileHandleCache&) = delete;

    // The open file for the path, opening it for reading when no slot holds it; null when
    // the open fails (logged, and the slot it would have used is left free).
    VfsFile* Open(const String& path);
    // Closes the slot holding exactly this path; nothing when none does.
    void CloseFile(const String& path);
    void CloseAll();

    // Reads size bytes at offset, several reads where the handler delivers less at a time
    // (a single read of the local disk stops near 2 GiB); stops at the end of the file or
    // at the first failed read. Returns the bytes read.
    static uint64_t ReadFully(VfsFile& file, uint64_t offset, uint64_t size, void* buffer);

    // What a slot holds, for diagnostics.
    bool IsSlotOpen(int slot) const { return m_Files[slot] != nullptr; }
    const String& GetSlotPath(int slot) const { return m_Paths[slot]; }
    uint32_t GetSlotLastUse(int slot) const { return m_LastUse[slot]; }
    uint32_t GetUseCounter() const { return m_UseCounter; }

private:
    void CloseSlot(int slot);

    MemoryLabel m_Label;
    VfsFile* m_Files[kSlotCount];
    String m_Paths[kSlotCount];
    uint32_t m_LastUse[kSlotCount];
    uint32_t m_UseCounter;
};
} // namespace morix
