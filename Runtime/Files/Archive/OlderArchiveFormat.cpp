/*
 * Parses the three older containers into the header, block list and directory that describe an
 * archive. The entry points choose a layout by the signature already held in the header, and the
 * internal readers then work through the big-endian fields. Each reader collects what it finds in
 * locals and fills its outputs once its own checks have passed; the public readers also put the
 * reader back where it stood when they fail. The last two functions deal with the skipped bytes
 * inside the stored data: one shortens the block's stored size, the other translates positions to
 * match.
 */
#include "Runtime/Files/Archive/OlderArchiveFormat.h"

#include <cstring>

#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/Archive/ArchiveByteReader.h"

namespace morix
{
namespace
{
// Name NUL, offset and size of an older directory entry.
constexpr uint64_t kLegacyEntryMinimumSize = 9;
// Offset, size, flags and the path's NUL of a node record.
constexpr uint64_t kNodeRecordMinimumSize = 21;
// One uncompressed offset (8) and one stored entry (16) per block table row.
constexpr uint64_t kBlockTableRowSize = 24;
constexpr uint32_t kLegacyArchiveVersion = 5;

// Decides by the extension alone and with exact case: "CAB-main" and "level0.assets" count as
// serialized files, "level0.Assets" does not.
bool IsSerializedFileName(const String& name)
{
    const char* extension = GetPathExtension(name.c_str(), name.length());
    return extension == nullptr || extension[0] == '\0' || std::strcmp(extension, "assets") == 0 ||
           std::strcmp(extension, "sharedAssets") == 0;
}

// The header fields common to "MorixWeb" and "MorixRaw", after the signature.
int32_t ReadWebOrRawFields(ArchiveByteReader& reader, ArchiveHeader& header, ArchiveBlockInfo& blockInfo, bool compressed)
{
    // All fields go into locals first, so a header that breaks off half way leaves header and
    // blockInfo as they were.
    uint32_t version = 0;
    String playerVersion(kMemFile);
    String engineVersion(kMemFile);
    uint32_t ignored = 0;
    uint32_t headerSize = 0;
    uint32_t usedCount = 0;
    uint32_t pairCount = 0;
    if (!reader.ReadBigEndianUInt32(version) || !reader.ReadNullTerminatedString(playerVersion) ||
        !reader.ReadNullTerminatedString(engineVersion))
        return kArchiveReadIncomplete;
    // The layout grows with the version: 4 and later carry a hash and 4 more bytes here, 2 and
    // later a total size after the size pairs, and 3 and later one more field after that.
    if (version >= 4 && !reader.Skip(kArchiveHashSize + 4))
        return kArchiveReadIncomplete;
    if (!reader.ReadBigEndianUInt32(ignored) || !reader.ReadBigEndianUInt32(headerSize) || !reader.ReadBigEndianUInt32(usedCount) ||
        !reader.ReadBigEndianUInt32(pairCount))
        return kArchiveReadIncomplete;
    // The product is taken in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits
    // and pass. Once this holds, all the pairs are known to be in memory.
    if (usedCount > pairCount || uint64_t(pairCount) * 8 > reader.Remaining())
        return kArchiveReadIncomplete;
    // Without a single size pair there is no data to describe.
    if (pairCount == 0)
        return kArchiveReadBadFormat;
    // The last pair describes the whole data, so the earlier ones are stepped over: with 3 pairs,
    // 16 bytes are skipped and the third is read. The results of this skip and the next two reads
    // need no check, because the pairs were measured against the remaining bytes above.
    reader.Skip(uint64_t(pairCount - 1) * 8);
    uint32_t storedSize = 0;
    uint32_t uncompressedSize = 0;
    reader.ReadBigEndianUInt32(storedSize);
    reader.ReadBigEndianUInt32(uncompressedSize);
    uint32_t totalSize = 0;
    if (version >= 2 && !reader.ReadBigEndianUInt32(totalSize))
        return kArchiveReadIncomplete;
    if (version >= 3 && !reader.ReadBigEndianUInt32(ignored))
        return kArchiveReadIncomplete;

    // Nothing from here on can answer a failure, so the outputs change together. A version 1
    // header has no total size and reports 0.
    header.version = version;
    header.playerVersion = playerVersion;
    header.engineVersion = engineVersion;
    header.totalSize = totalSize;
    header.flags = 0;
    header.compressedBlockInfoSize = headerSize;
    header.uncompressedBlockInfoSize = headerSize;
    std::memset(blockInfo.hash, 0, sizeof(blockInfo.hash));
    blockInfo.blocks.clear();
    const uint16_t kind = compressed ? uint16_t(kCompressionLzma) : uint16_t(kCompressionNone);
    blockInfo.blocks.push_back(ArchiveBlock{uncompressedSize, storedSize, uint16_t(kArchiveBlockStreamed | kind)});
    return kArchiveReadOk;
}

int32_t ReadLegacyArchiveBody(ArchiveByteReader& reader, ArchiveHeader& header, ArchiveBlockInfo& blockInfo, ArchiveDirectory& directory)
{
    // Two offsets lead to the tables: the body position counts from the archive's first byte, the
    // tables offset from the body. A body at 100 with a tables offset of 60 puts the tables at
    // 160.
    uint64_t bodyPosition = 0;
    if (!reader.ReadBigEndianUInt64(bodyPosition) || !reader.Seek(bodyPosition))
        return kArchiveReadIncomplete;
    uint32_t version = 0;
    if (!reader.ReadBigEndianUInt32(version))
        return kArchiveReadIncomplete;
    if (version != kLegacyArchiveVersion)
        return kArchiveReadBadFormat;
    String playerVersion(kMemFile);
    String engineVersion(kMemFile);
    uint32_t tablesOffset = 0;
    if (!reader.ReadNullTerminatedString(playerVersion) || !reader.ReadNullTerminatedString(engineVersion) ||
        !reader.Skip(kArchiveHashSize + 8) || !reader.ReadBigEndianUInt32(tablesOffset))
        return kArchiveReadIncomplete;
    if (bodyPosition + tablesOffset > reader.Size() || !reader.Seek(bodyPosition + tablesOffset))
        return kArchiveReadIncomplete;

    // The node count is held against the bytes left before anything is allocated, so a damaged
    // count cannot ask for more nodes than the data could hold: 10 nodes need at least 210 bytes.
    uint32_t dataOffset = 0;
    uint32_t nodeCount = 0;
    if (!reader.ReadBigEndianUInt32(dataOffset) || !reader.ReadBigEndianUInt32(nodeCount) ||
        uint64_t(nodeCount) * kNodeRecordMinimumSize > reader.Remaining())
        return kArchiveReadIncomplete;
    ArchiveDirectory nodes(kMemFile);
    nodes.resize(nodeCount);
    if (nodes.size() != nodeCount)
        return kArchiveReadIncomplete;
    for (ArchiveNode& node : nodes)
    {
        if (!ReadArchiveNode(reader, node))
            return kArchiveReadIncomplete;
    }

    // A count of 0 ends the table here: no closing row is expected and the block list stays empty.
    uint32_t blockCount = 0;
    if (!reader.ReadBigEndianUInt32(blockCount))
        return kArchiveReadIncomplete;
    dynamic_array<ArchiveBlock> blocks(kMemFile);
    if (blockCount > 0)
    {
        // The table has one row more than there are blocks, because the closing row supplies the
        // end of the last block. The columns are stored one after the other: for 2 blocks, 3
        // offsets (24 bytes) come first and then 3 entries (48 bytes), 72 bytes in all.
        const uint64_t rows = uint64_t(blockCount) + 1;
        if (rows * kBlockTableRowSize > reader.Remaining())
            return kArchiveReadIncomplete;
        blocks.resize_uninitialized(blockCount);
        if (blocks.size() != blockCount)
            return kArchiveReadIncomplete;
        const uint64_t offsetsStart = reader.Position();
        const uint64_t entriesStart = offsetsStart + rows * 8;
        uint64_t previousOffset = 0;
        uint64_t previousStored = 0;
        for (uint64_t row = 0; row < rows; ++row)
        {
            uint64_t uncompressedOffset = 0;
            uint64_t storedOffset = 0;
            uint32_t kind = 0;
            uint32_t streamed = 0;
            // Both columns were measured as a whole above, so the seeks and reads in this loop go
            // unchecked.
            reader.Seek(offsetsStart + row * 8);
            reader.ReadBigEndianUInt64(uncompressedOffset);
            reader.Seek(entriesStart + row * 16);
            reader.ReadBigEndianUInt64(storedOffset);
            reader.ReadBigEndianUInt32(kind);
            reader.ReadBigEndianUInt32(streamed);
            if (row > 0)
            {
                // Sizes are differences of consecutive offsets; offsets that go back or
                // leave a block beyond 32 bits describe no data.
                if (uncompressedOffset < previousOffset || storedOffset < previousStored ||
                    uncompressedOffset - previousOffset > UINT32_MAX || storedOffset - previousStored > UINT32_MAX)
                    return kArchiveReadBadFormat;
                // A block's sizes become known one row later than its flags. Uncompressed offsets
                // 0, 1000, 1500 with stored offsets 0, 400, 700 give block 0 the sizes 1000 and
                // 400, and block 1 the sizes 500 and 300.
                blocks[row - 1].uncompressedSize = static_cast<uint32_t>(uncompressedOffset - previousOffset);
                blocks[row - 1].compressedSize = static_cast<uint32_t>(storedOffset - previousStored);
            }
            // The closing row has no block of its own; without this test its kind would be written
            // past the end of the list.
            if (row < blockCount)
                blocks[row].flags = static_cast<uint16_t>((kind & kArchiveBlockCompressionMask) |
                                                          ((streamed & 1) != 0 ? uint32_t(kArchiveBlockStreamed) : 0u));
            previousOffset = uncompressedOffset;
            previousStored = storedOffset;
        }
        // The loop jumps between the columns, so the reader is placed behind the whole table at
        // the end.
        reader.Seek(entriesStart + rows * 16);
    }

    header.version = version;
    header.playerVersion = playerVersion;
    header.engineVersion = engineVersion;
    header.totalSize = 0;
    header.flags = kArchiveDirectoryFollowsBlocks;
    header.compressedBlockInfoSize = dataOffset;
    header.uncompressedBlockInfoSize = dataOffset;
    std::memset(blockInfo.hash, 0, sizeof(blockInfo.hash));
    blockInfo.blocks = std::move(blocks);
    directory = std::move(nodes);
    return kArchiveReadOk;
}
} // namespace

int32_t ReadLegacyWebHeader(ArchiveByteReader& reader, ArchiveHeader& header, ArchiveBlockInfo& blockInfo)
{
    if (!header.IsWebOrRaw())
        return kArchiveReadBadFormat;
    const uint64_t start = reader.Position();
    const int32_t result = ReadWebOrRawFields(reader, header, blockInfo, header.IsWeb());
    if (result != kArchiveReadOk)
        reader.Seek(start);
    return result;
}

// "MorixWeb" is answered with bad format, since its directory lies inside compressed data. For
// "MorixRaw" the header and block list are already filled when the directory turns out to be
// incomplete, so the outputs count only when the result is 0.
int32_t ReadLegacyArchiveHeader(ArchiveByteReader& reader, ArchiveHeader& header, ArchiveBlockInfo& blockInfo, ArchiveDirectory& directory)
{
    const uint64_t start = reader.Position();
    int32_t result = kArchiveReadBadFormat;
    if (header.IsLegacyArchive())
    {
        result = ReadLegacyArchiveBody(reader, header, blockInfo, directory);
    }
    else if (header.IsRaw())
    {
        result = ReadWebOrRawFields(reader, header, blockInfo, false);
        if (result == kArchiveReadOk)
            result = reader.Seek(header.GetDataOffset()) ? ReadLegacyDirectory(reader, directory) : kArchiveReadIncomplete;
    }
    if (result != kArchiveReadOk)
        reader.Seek(start);
    return result;
}

// The entries are built aside and moved over at the end, so a failure leaves the caller's
// directory untouched as well as the reader's position.
int32_t ReadLegacyDirectory(ArchiveByteReader& reader, ArchiveDirectory& directory)
{
    const uint64_t start = reader.Position();
    uint32_t count = 0;
    if (!reader.ReadBigEndianUInt32(count) || uint64_t(count) * kLegacyEntryMinimumSize > reader.Remaining())
    {
        reader.Seek(start);
        return kArchiveReadIncomplete;
    }
    ArchiveDirectory entries(kMemFile);
    entries.resize(count);
    if (entries.size() != count)
    {
        reader.Seek(start);
        return kArchiveReadIncomplete;
    }
    for (ArchiveNode& entry : entries)
    {
        uint32_t offset = 0;
        uint32_t size = 0;
        if (!reader.ReadNullTerminatedString(entry.path) || !reader.ReadBigEndianUInt32(offset) || !reader.ReadBigEndianUInt32(size))
        {
            reader.Seek(start);
            return kArchiveReadIncomplete;
        }
        entry.offset = offset;
        entry.size = size;
        entry.flags = IsSerializedFileName(entry.path) ? kArchiveNodeSerializedFile : kArchiveNodeNone;
    }
    directory = std::move(entries);
    return kArchiveReadOk;
}

// The comparison also keeps the unsigned subtraction from wrapping: a stored size of 1000 becomes
// 992, while 8 or less stays as it is and answers false.
bool ApplyLegacyWebSkip(const ArchiveHeader& header, ArchiveBlockInfo& blockInfo)
{
    if (!header.IsWeb() || blockInfo.blocks.empty() || blockInfo.blocks[0].compressedSize <= kLegacyWebSkipSize)
        return false;
    blockInfo.blocks[0].compressedSize -= static_cast<uint32_t>(kLegacyWebSkipSize);
    return true;
}

// Worked example: 10 bytes from position 2 become {2, 3} and {13, 7}, while 10 bytes from position
// 5 become the single range {13, 10}. When 1 is returned, the second element is left unwritten.
uint32_t MapLegacyWebStoredRange(uint64_t position, uint64_t size, ArchiveStoredRange ranges[2])
{
    if (position >= kLegacyWebSkipPosition)
    {
        ranges[0] = {position + kLegacyWebSkipSize, size};
        return 1;
    }
    if (position + size <= kLegacyWebSkipPosition)
    {
        ranges[0] = {position, size};
        return 1;
    }
    const uint64_t leading = kLegacyWebSkipPosition - position;
    ranges[0] = {position, leading};
    ranges[1] = {kLegacyWebSkipPosition + kLegacyWebSkipSize, size - leading};
    return 2;
}
} // namespace morix
