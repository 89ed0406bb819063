#pragma once
// The byte layout of the "MorixFS" archive container, shared by the archive reader and the
// archive writer: the header, the block information (hash, block list and, with
// kArchiveDirectoryFollowsBlocks, the directory) and the sizes and offsets derived from
// them. All integers are big-endian, strings NUL-terminated, nothing is padded; every
// offset counts from the archive's first byte.
//
// The readers work on bytes already in memory (ArchiveByteReader over the archive's
// leading bytes, or over the block information) and answer 0 on success, 1 when the bytes
// end before the structure does (an incomplete or still downloading archive: read more and
// try again) and -1 for a bad format. The writers are the exact inverses.
//
// Pure functions over the caller's values: any thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/Files/Compression/Compression.h"

namespace morix
{
class ArchiveByteReader;
class ArchiveByteWriter;

constexpr char kArchiveSignature[] = "MorixFS";
constexpr char kArchiveWebSignature[] = "MorixWeb";
constexpr char kArchiveRawSignature[] = "MorixRaw";
constexpr char kArchiveLegacySignature[] = "MorixArchive";
constexpr uint32_t kArchiveFormatVersion = 6;
constexpr char kArchivePlayerVersion[] = "5.x.x";

// Results of the readers.
constexpr int32_t kArchiveReadOk = 0;
constexpr int32_t kArchiveReadIncomplete = 1;
constexpr int32_t kArchiveReadBadFormat = -1;

// Header flags.
constexpr uint32_t kArchiveCompressionMask = 0x3F;
constexpr uint32_t kArchiveDirectoryFollowsBlocks = 0x40;
constexpr uint32_t kArchiveBlockInfoAtEnd = 0x80;
// Header size P + E + 36 whatever the signature; read only, never written here.
constexpr uint32_t kArchiveOldWebHeaderSize = 0x100;

// Block flags.
constexpr uint16_t kArchiveBlockCompressionMask = 0x3F;
constexpr uint16_t kArchiveBlockStreamed = 0x40;

// Node flags, stored as the node record's 32-bit word; other bits are carried unchanged.
enum ArchiveNodeFlags : uint32_t
{
    kArchiveNodeNone = 0,
    kArchiveNodeDirectory = 1,
    kArchiveNodeSerializedFile = 4,
};
MORIX_ENUM_FLAGS(ArchiveNodeFlags);

constexpr uint64_t kArchiveBlockRecordSize = 10;
constexpr uint64_t kArchiveHashSize = 16;

struct ArchiveBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;

    CompressionType GetCompressionType() const { return static_cast<CompressionType>(flags & kArchiveBlockCompressionMask); }
    bool IsStreamed() const { return (flags & kArchiveBlockStreamed) != 0; }
};

struct ArchiveNode
{
    ArchiveNode() : offset(0), size(0), flags(kArchiveNodeNone), path(kMemFile) {}
    ArchiveNode(uint64_t offset_, uint64_t size_, ArchiveNodeFlags flags_, const char* path_)
        : offset(offset_)
        , size(size_)
        , flags(flags_)
        , path(path_, kMemFile)
    {
    }

    uint64_t offset;
    uint64_t size;
    ArchiveNodeFlags flags;
    // '/'-separated, no leading '/'.
    String path;
};

using ArchiveDirectory = dynamic_array<ArchiveNode>;

struct ArchiveBlockInfo
{
    ArchiveBlockInfo();

    // Kept as read, never checked; written as zeros.
    uint8_t hash[kArchiveHashSize];
    dynamic_array<ArchiveBlock> blocks;

    // 20 + 10 per block.
    uint64_t GetBlockListSize() const;
    // 4 + (21 + path length) per node.
    static uint64_t GetArchiveDirectorySize(const ArchiveDirectory& directory);
};

struct ArchiveHeader
{
    // "MorixFS", version 6, player version "5.x.x", this engine's version, zero sizes and
    // flags.
    ArchiveHeader();

    String signature;
    uint32_t version;
    String playerVersion;
    String engineVersion;
    uint64_t totalSize;
    uint32_t compressedBlockInfoSize;
    uint32_t uncompressedBlockInfoSize;
    uint32_t flags;

    bool IsArchive() const;
    bool IsWeb() const;
    bool IsRaw() const;
    bool IsLegacyArchive() const;
    // "MorixArchive" or "MorixRaw": their header reader also loads the directory.
    bool IsArchiveOrRaw() const;
    bool IsWebOrRaw() const;

    CompressionType GetBlockInfoCompressionType() const { return static_cast<CompressionType>(flags & kArchiveCompressionMask); }

    // L + P + E + 27, or P + E + 36 with kArchiveOldWebHeaderSize.
    uint64_t GetHeaderSize() const;
    // Position of the first block.
    uint64_t GetDataOffset() const;
    // Leading bytes that must be at hand before the archive can be opened; 0 for an
    // archive with its block information at the end and an unknown total size.
    uint64_t GetRequiredPrefixSize() const;
    // False when there is no valid position: block information at the end with a total
    // size of 0 (unknown) or smaller than the block information.
    bool GetBlockInfoOffset(uint64_t& offset) const;
};

// Reads the NUL-terminated signature and classifies it: 0 for one of the four containers,
// -1 for anything else, 1 when the bytes end before the signature can be told. A
// "MorixWeb" signature followed by the version 6 becomes "MorixFS" in the header; the
// position is left after the signature's NUL either way.
int32_t ReadArchiveSignature(ArchiveByteReader& reader, ArchiveHeader& header);
// The "MorixFS" header fields after the signature. -1 for another signature, a version
// above 6 or an uncompressed block-information size below the stored one. The bytes that
// kArchiveOldWebHeaderSize adds after the flags are not read.
int32_t ReadArchiveHeader(ArchiveByteReader& reader, ArchiveHeader& header);
// Hash, block count and block records; 1 also when the count cannot fit the bytes left.
int32_t ReadArchiveBlockList(ArchiveByteReader& reader, ArchiveBlockInfo& blockInfo);
// Node count and node records for "MorixFS"; the older directory form for "MorixWeb" and
// "MorixRaw"; -1 for "MorixArchive", whose directory comes with its header.
int32_t ReadArchiveDirectory(ArchiveByteReader& reader, const ArchiveHeader& header, ArchiveDirectory& directory);
// The block information of a "MorixFS" archive from its stored bytes, decompressed first
// when the header names a compression kind. directoryLoaded is true when the directory was
// read, and also when the block information holds none. A kind that cannot be decoded is
// -1 (logged); a block information that does not decode to exactly its size is 1.
int32_t ReadArchiveBlockInformation(const ArchiveHeader& header, const void* stored, uint64_t storedSize, ArchiveBlockInfo& blockInfo,
                                    ArchiveDirectory& directory, bool& directoryLoaded);

// "MorixFS" headers only (another signature is refused with an error); with
// kArchiveOldWebHeaderSize the header is padded with zeros to its size.
bool WriteArchiveHeader(ArchiveByteWriter& writer, const ArchiveHeader& header);
bool WriteArchiveBlockList(ArchiveByteWriter& writer, const ArchiveBlockInfo& blockInfo);
bool WriteArchiveDirectory(ArchiveByteWriter& writer, const ArchiveDirectory& directory);

// One node record of the "MorixFS" directory (offset, size, flags, path), as the older web
// and raw directories store it too; false when the bytes end first.
bool ReadArchiveNode(ArchiveByteReader& reader, ArchiveNode& node);
bool WriteArchiveNode(ArchiveByteWriter& writer, const ArchiveNode& node);

// Reads a NUL-terminated string at the reader's position: true when it is one of the four
// signatures.
bool IsArchiveFile(ArchiveByteReader& reader);
} // namespace morix
