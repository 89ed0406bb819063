// A whole archive file as a damaged download or a hostile bundle may hold it, served from a
// memory file: the reader must open it or refuse it, and every read it then accepts (each
// node's first and last bytes, the seams between blocks, a streamed block read backwards,
// the end of the data) must stay inside the buffers it was given and report no more bytes
// than were asked for.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/FilesLayer.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/Fuzz/ArchiveFuzzLimits.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace
{
using namespace morix;

constexpr char kInputPath[] = "mem:/fuzz/input.archive";
// Enough for a 64 KiB window and its neighbours; hostile sizes are cut to it.
constexpr uint64_t kLargestRead = 80 * 1024;
// Damaged counts may name millions of nodes or blocks; a few show every kind of fault.
constexpr size_t kMostVisited = 8;

MemoryFileSystem* g_Memory = nullptr;
uint8_t* g_Buffer = nullptr;

void ReadRange(ArchiveReader& reader, uint64_t position, uint64_t size)
{
    size = std::min(size, kLargestRead);
    uint64_t bytesRead = ~uint64_t(0);
    if (reader.Read(position, size, g_Buffer, &bytesRead) && bytesRead > size)
        std::abort();
}

// Archives with larger blocks or more data are opened but not read (see ArchiveFuzzLimits.h):
// decoding is the slow part of a run. Stored sizes are left as they are: the reader must not
// allocate for stored bytes the file does not hold.
bool IsSmallEnoughToRead(const ArchiveReader& reader)
{
    uint64_t total = 0;
    for (const ArchiveBlock& block : reader.GetBlockInfo().blocks)
    {
        if (block.uncompressedSize > fuzz::kFuzzLargestBlockSize)
            return false;
        total += block.uncompressedSize;
    }
    return total <= fuzz::kFuzzLargestReadData;
}

uint64_t DataSize(const ArchiveReader& reader)
{
    uint64_t total = 0;
    for (const ArchiveBlock& block : reader.GetBlockInfo().blocks)
        total += block.uncompressedSize;
    return total;
}

void ReadEverything(ArchiveReader& reader)
{
    const uint64_t dataSize = DataSize(reader);
    if (reader.IsDirectoryLoaded())
    {
        const ArchiveDirectory& directory = reader.GetDirectory();
        for (size_t i = 0; i < directory.size() && i < kMostVisited; ++i)
        {
            const ArchiveNode& node = directory[i];
            ReadRange(reader, node.offset, node.size);
            if (node.size > kLargestRead)
                ReadRange(reader, node.offset + node.size - kLargestRead, kLargestRead);
        }
    }

    uint64_t blockStart = 0;
    const dynamic_array<ArchiveBlock>& blocks = reader.GetBlockInfo().blocks;
    for (size_t i = 0; i < blocks.size() && i < kMostVisited; ++i)
    {
        ReadRange(reader, blockStart > 128 ? blockStart - 128 : 0, 256);
        // A later window first, then the block's start: a streamed block decodes again.
        if (blocks[i].uncompressedSize > kArchiveStreamWindowSize)
        {
            ReadRange(reader, blockStart + kArchiveStreamWindowSize + 17, 1000);
            ReadRange(reader, blockStart, 1000);
        }
        blockStart += blocks[i].uncompressedSize;
    }

    ReadRange(reader, dataSize > 100 ? dataSize - 100 : 0, 200);
    uint64_t bytesRead = 0;
    if (reader.Read(dataSize, 1, g_Buffer, &bytesRead))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFilesLayer);
    g_Memory = morix::GetVirtualFileSystem()->AcquireMemoryFileSystem();
    g_Buffer = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(morix::kMemFile, kLargestRead, 16));
    return g_Memory != nullptr && g_Buffer != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz::HasSmallBlockInformation(data, size))
        return 0;
    // Borrowed, never written: the reader only reads.
    g_Memory->CreateFileFromBuffer(kInputPath, const_cast<uint8_t*>(data), size, false);
    ArchiveReaderRef reader(CreateArchiveReader(kMemFile));
    if (reader.Get() != nullptr && reader->Open(VfsEntry(kInputPath), 0, true) == 0)
    {
        if (IsSmallEnoughToRead(*reader.Get()))
            ReadEverything(*reader.Get());
        reader->CloseFile();
        // Reopened by a later user, the file and the decoded blocks serve again.
        const bool opened = reader->OpenFile();
        if (opened && IsSmallEnoughToRead(*reader.Get()))
            ReadRange(*reader.Get(), 0, 4096);
        reader->CloseFile();
        // What a mount does first: the directory read from the data's start, file opened anew.
        if (IsSmallEnoughToRead(*reader.Get()) && reader->LoadDirectory() != reader->IsDirectoryLoaded())
            std::abort();
    }
    reader.Reset();
    GetVirtualFileSystem()->Delete(kInputPath, false);
    return 0;
}
