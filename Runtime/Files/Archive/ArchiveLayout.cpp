/*
 * Parses an archive's leading bytes into an ArchiveLayout. The signature is read first and picks
 * the path: the older containers parse in one call, while "MorixFS" reads its header, seeks to the
 * block information and decodes it. The first result that is not 0 goes straight back, so the
 * caller can tell "read more" from "bad format".
 */
#include "Runtime/Files/Archive/ArchiveLayout.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Files/Archive/ArchiveByteReader.h"
#include "Runtime/Files/Archive/OlderArchiveFormat.h"

namespace morix
{
namespace
{
int32_t ReadLayout(ArchiveByteReader& reader, ArchiveLayout& layout)
{
    int32_t result = ReadArchiveSignature(reader, layout.header);
    if (result != kArchiveReadOk)
        return result;

    if (layout.header.IsArchiveOrRaw())
    {
        result = ReadLegacyArchiveHeader(reader, layout.header, layout.blockInfo, layout.directory);
        layout.directoryLoaded = result == kArchiveReadOk;
        return result;
    }
    if (layout.header.IsWeb())
    {
        result = ReadLegacyWebHeader(reader, layout.header, layout.blockInfo);
        // Applied only once the header is complete, because it changes block 0 in place.
        if (result == kArchiveReadOk)
            layout.webSkip = ApplyLegacyWebSkip(layout.header, layout.blockInfo);
        return result;
    }

    result = ReadArchiveHeader(reader, layout.header);
    if (result != kArchiveReadOk)
        return result;
    uint64_t offset = 0;
    // No position for the block information yet: the archive cannot be opened until its
    // total size is known.
    if (!layout.header.GetBlockInfoOffset(offset) || !reader.Seek(offset) || reader.Remaining() < layout.header.compressedBlockInfoSize)
        return kArchiveReadIncomplete;
    return ReadArchiveBlockInformation(layout.header, reader.Data() + offset, reader.Remaining(), layout.blockInfo, layout.directory,
                                       layout.directoryLoaded);
}
} // namespace

int32_t ReadArchiveLayout(const void* data, uint64_t size, const char* path, ArchiveLayout& layout)
{
    // A retry with a longer prefix starts from an empty layout, not from what an incomplete try
    // left behind.
    layout = ArchiveLayout();
    ArchiveByteReader reader(data, size);
    const int32_t result = ReadLayout(reader, layout);
    if (result == kArchiveReadBadFormat)
        MORIX_LOG_ERROR("Unable to read header from archive file: %s", path != nullptr ? path : "");
    return result;
}
} // namespace morix
