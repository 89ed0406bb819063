// The archive's leading bytes as a download or a damaged file may hand them over: the layout
// reader must answer 0, 1 or -1 without reading past the bytes it was given, a layout it
// accepts must hold together well enough for the derived sizes to be asked of it, and a
// shorter prefix of bytes it accepts is incomplete or accepted, never a bad format (a
// download in progress is not refused).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Archive/ArchiveLayout.h"
#include "Runtime/Files/FilesLayer.h"
#include "Runtime/Files/Tests/Fuzz/ArchiveFuzzLimits.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFilesLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (!fuzz::HasSmallBlockInformation(data, size))
        return 0;
    ArchiveLayout layout;
    const int32_t result = ReadArchiveLayout(data, size, "fuzz:/archive", layout);
    if (result != kArchiveReadOk && result != kArchiveReadIncomplete && result != kArchiveReadBadFormat)
        std::abort();
    if (result != kArchiveReadOk)
        return 0;

    for (const size_t prefix : {size / 2, size - 1, size_t(0)})
    {
        ArchiveLayout partial;
        if (prefix < size && ReadArchiveLayout(data, prefix, "fuzz:/archive", partial) == kArchiveReadBadFormat)
            std::abort();
    }

    const ArchiveHeader& header = layout.header;
    volatile uint64_t sink = header.GetHeaderSize() + header.GetDataOffset() + header.GetRequiredPrefixSize();
    uint64_t blockInfoOffset = 0;
    if (header.GetBlockInfoOffset(blockInfoOffset))
        sink = sink + blockInfoOffset;
    sink = sink + layout.blockInfo.GetBlockListSize();
    for (const ArchiveBlock& block : layout.blockInfo.blocks)
        sink =
            sink + block.uncompressedSize + block.compressedSize + static_cast<uint64_t>(block.GetCompressionType()) + block.IsStreamed();
    if (layout.directoryLoaded)
    {
        sink = sink + ArchiveBlockInfo::GetArchiveDirectorySize(layout.directory);
        for (const ArchiveNode& node : layout.directory)
            sink = sink + node.offset + node.size + node.flags + node.path.size();
    }
    (void)sink;
    return 0;
}
