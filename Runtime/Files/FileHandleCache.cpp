/*
 * Keeps up to ten files open and hands out borrowed pointers to them. Open returns the file of the
 * slot that already holds the path, or empties the slot with the oldest stamp and opens the file
 * there; CloseSlot is the one place that closes a held file and frees its slot. The pointer
 * belongs to the cache and dies when its slot is reused or closed, so a caller must be done with
 * it before the next Open of another path.
 */
#include "Runtime/Files/FileHandleCache.h"

#include <cstdint>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix
{
namespace
{
// One read() of the local disk delivers at most 0x7FFFF000 bytes; asking for less keeps
// every handler within a signed 32-bit count.
constexpr uint64_t kLargestSingleRead = uint64_t(1) << 30;
} // namespace

FileHandleCache::FileHandleCache(MemoryLabel label) : m_Label(label), m_UseCounter(0)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        m_Files[slot] = nullptr;
        m_Paths[slot].SetLabel(label);
        m_LastUse[slot] = 0;
    }
}

FileHandleCache::~FileHandleCache() { CloseAll(); }

VfsFile* FileHandleCache::Open(const String& path)
{
    const uint32_t stamp = ++m_UseCounter;

    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (m_Files[slot] != nullptr && m_Paths[slot] == path)
        {
            m_LastUse[slot] = stamp;
            return m_Files[slot];
        }
    }

    // A free slot has stamp 0 and stamps start at 1, so it wins: with stamps 4, 0, 7 the victim is
    // slot 1.
    int victim = 0;
    for (int slot = 1; slot < kSlotCount; ++slot)
    {
        if (m_LastUse[slot] < m_LastUse[victim])
            victim = slot;
    }
    // Runs before the new file is tried, so a failed open still costs the evicted file.
    CloseSlot(victim);

    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    VfsFile* file = nullptr;
    if (!path.empty() && fileSystem != nullptr)
    {
        const String localPath = fileSystem->ToLocalPath(path.c_str());
        // An entry holds 1039 characters: a longer path would be cut and open another file.
        if (VfsEntry::FitsPath(localPath.c_str()))
        {
            file = MORIX_NEW(VfsFile, m_Label);
            if (!file->OpenPath(localPath.c_str(), kVfsOpenRead, kVfsOpenFlagsNone))
            {
                // The failed attempt left file state behind; the destructor releases it.
                MORIX_DELETE(file, m_Label);
                file = nullptr;
            }
        }
    }

    if (file == nullptr)
    {
        MORIX_LOG_ERROR("Could not open file %s for read", path.c_str());
        m_LastUse[victim] = 0;
        m_Paths[victim].clear();
        return nullptr;
    }
    m_Files[victim] = file;
    m_LastUse[victim] = stamp;
    // Kept as the caller wrote it, since lookups compare that text; two spellings of one file take
    // two slots.
    m_Paths[victim] = path;
    return file;
}

void FileHandleCache::CloseFile(const String& path)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (m_Files[slot] != nullptr && m_Paths[slot] == path)
        {
            CloseSlot(slot);
            return;
        }
    }
}

void FileHandleCache::CloseAll()
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        CloseSlot(slot);
}

void FileHandleCache::CloseSlot(int slot)
{
    VfsFile* file = m_Files[slot];
    if (file != nullptr)
    {
        // A failed close is only logged: the object goes and the slot is freed regardless.
        if (!file->Close())
            MORIX_LOG_ERROR("Closing file %s", file->GetEntry().GetPath());
        MORIX_DELETE(file, m_Label);
        m_Files[slot] = nullptr;
    }
    m_Paths[slot].clear();
    m_LastUse[slot] = 0;
}

uint64_t FileHandleCache::ReadFully(VfsFile& file, uint64_t offset, uint64_t size, void* buffer)
{
    // Keeps offset + done from wrapping in the loop.
    if (size > UINT64_MAX - offset)
        return 0;
    char* destination = static_cast<char*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t remaining = size - done;
        const uint64_t asked = remaining < kLargestSingleRead ? remaining : kLargestSingleRead;
        uint64_t got = 0;
        const bool succeeded = file.ReadAt(offset + done, asked, destination + done, &got);
        // A handler that claims more than it was asked for is not believed past the ask.
        done += got < asked ? got : asked;
        // Bytes of a failed read were counted above. A read of 0 bytes is the end of the file;
        // without this test the loop would never finish.
        if (!succeeded || got == 0)
            break;
    }
    return done;
}
} // namespace morix
