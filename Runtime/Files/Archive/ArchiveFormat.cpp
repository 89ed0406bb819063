/*
 * Reads and writes the front part of an archive: the signature, the header, the block list and the
 * node directory. Reading goes in steps: ReadArchiveSignature leaves the byte reader just after
 * the signature, ReadArchiveHeader takes the remaining header fields from there, and the header's
 * offset functions then tell where the stored block information lies, which
 * ReadArchiveBlockInformation decodes in memory. The int32_t results separate input of the wrong
 * kind (bad format) from input that runs short, fails to decode or cannot get memory (incomplete).
 * Numbers are stored big-endian, and the size functions must agree with the writers field by
 * field.
 */
#include "Runtime/Files/Archive/ArchiveFormat.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Runtime/Files/Archive/ArchiveByteReader.h"
#include "Runtime/Files/Archive/ArchiveByteWriter.h"
#include "Runtime/Files/Archive/OlderArchiveFormat.h"

namespace morix
{
namespace
{
// The exact test and the prefix test both walk this table, so a new signature is entered here; one
// longer than the legacy signature also needs a larger kLongestSignatureSize.
const char* const kKnownSignatures[] = {kArchiveSignature, kArchiveWebSignature, kArchiveRawSignature, kArchiveLegacySignature};
// The longest known signature with its NUL: no archive's first string is longer.
constexpr uint64_t kLongestSignatureSize = sizeof(kArchiveLegacySignature);
// Offset, size and flags of a node record, before its path.
constexpr uint64_t kNodeRecordFixedSize = 20;

// The length is compared first, so a text that merely begins with a known signature does not match
// and memcmp stays within both strings.
bool IsKnownSignature(const char* text, size_t length)
{
    for (const char* signature : kKnownSignatures)
        if (std::strlen(signature) == length && std::memcmp(signature, text, length) == 0)
            return true;
    return false;
}

// Tells whether more bytes could still complete a known signature. No bytes at all count as a
// possible beginning, and so does a whole signature whose NUL has not arrived yet.
bool IsKnownSignaturePrefix(const uint8_t* bytes, uint64_t length)
{
    if (length == 0)
        return true;
    for (const char* signature : kKnownSignatures)
        if (length <= std::strlen(signature) && std::memcmp(signature, bytes, static_cast<size_t>(length)) == 0)
            return true;
    return false;
}
} // namespace

// The hash is zeroed so that a block list written before a hash is set stores defined bytes.
ArchiveBlockInfo::ArchiveBlockInfo() : blocks(kMemFile) { std::memset(hash, 0, sizeof(hash)); }

// The size WriteArchiveBlockList produces: the hash, a 4-byte count, then one fixed-size record
// per block.
uint64_t ArchiveBlockInfo::GetBlockListSize() const { return kArchiveHashSize + 4 + kArchiveBlockRecordSize * blocks.size(); }

// The size WriteArchiveDirectory produces: a 4-byte count, then for each node 20 fixed bytes, the
// path and its NUL. Two nodes with paths of 3 and 5 characters give 4 + 24 + 26 = 54.
uint64_t ArchiveBlockInfo::GetArchiveDirectorySize(const ArchiveDirectory& directory)
{
    uint64_t size = 4;
    for (const ArchiveNode& node : directory)
        size += kNodeRecordFixedSize + node.path.length() + 1;
    return size;
}

// Starts as a writable header of the current format. The sizes and flags stay 0 until the caller
// fills them in.
ArchiveHeader::ArchiveHeader()
    : signature(kArchiveSignature, kMemFile)
    , version(kArchiveFormatVersion)
    , playerVersion(kArchivePlayerVersion, kMemFile)
    , engineVersion(GetEngineVersionWithoutRevision(), kMemFile)
    , totalSize(0)
    , compressedBlockInfoSize(0)
    , uncompressedBlockInfoSize(0)
    , flags(0)
{
}

bool ArchiveHeader::IsArchive() const { return std::strcmp(signature.c_str(), kArchiveSignature) == 0; }
bool ArchiveHeader::IsWeb() const { return std::strcmp(signature.c_str(), kArchiveWebSignature) == 0; }
bool ArchiveHeader::IsRaw() const { return std::strcmp(signature.c_str(), kArchiveRawSignature) == 0; }
bool ArchiveHeader::IsLegacyArchive() const { return std::strcmp(signature.c_str(), kArchiveLegacySignature) == 0; }
// Pairs the legacy signature with the raw one; a header carrying kArchiveSignature answers false.
bool ArchiveHeader::IsArchiveOrRaw() const { return IsLegacyArchive() || IsRaw(); }
bool ArchiveHeader::IsWebOrRaw() const { return IsWeb() || IsRaw(); }

// The 27 bytes are three NULs, the 4-byte version, the 8-byte total size and three 4-byte fields.
// With kArchiveOldWebHeaderSize the signature counts as nine characters whatever its length, hence
// 27 + 9 = 36: version strings of 5 and 10 characters give 51.
uint64_t ArchiveHeader::GetHeaderSize() const
{
    const uint64_t strings = uint64_t(playerVersion.length()) + engineVersion.length();
    if ((flags & kArchiveOldWebHeaderSize) != 0)
        return strings + 36;
    return signature.length() + strings + 27;
}

uint64_t ArchiveHeader::GetDataOffset() const
{
    // The older containers keep the position of their data in the block-information size.
    if (!IsArchive())
        return compressedBlockInfoSize;
    // With the block information at the end, nothing stands between the header and the data.
    if ((flags & kArchiveBlockInfoAtEnd) != 0)
        return GetHeaderSize();
    return GetHeaderSize() + compressedBlockInfoSize;
}

// How many bytes from the start must be present before the block information can be read. When it
// is stored at the end, that is the whole archive.
uint64_t ArchiveHeader::GetRequiredPrefixSize() const
{
    if (!IsArchive())
        return compressedBlockInfoSize;
    if ((flags & kArchiveBlockInfoAtEnd) != 0)
        return totalSize;
    return GetHeaderSize() + compressedBlockInfoSize;
}

bool ArchiveHeader::GetBlockInfoOffset(uint64_t& offset) const
{
    if ((flags & kArchiveBlockInfoAtEnd) == 0)
    {
        offset = GetHeaderSize();
        return true;
    }
    // The end position is counted back from the total size, so an unset total, or one smaller than
    // the block information, has no valid offset; the subtraction would wrap around.
    if (totalSize == 0 || totalSize < compressedBlockInfoSize)
        return false;
    offset = totalSize - compressedBlockInfoSize;
    return true;
}

// On success the reader stands after the signature's NUL; on failure it is back at, or still at,
// its starting position, so the caller can retry with more bytes.
int32_t ReadArchiveSignature(ArchiveByteReader& reader, ArchiveHeader& header)
{
    const uint64_t start = reader.Position();
    const uint8_t* bytes = reader.Data() + start;
    // Only the first few bytes can decide: a longer string is no known signature, so a
    // file that is no archive is not scanned to its first NUL.
    const uint64_t window = reader.Remaining() < kLongestSignatureSize ? reader.Remaining() : kLongestSignatureSize;
    const void* terminator = window != 0 ? std::memchr(bytes, 0, static_cast<size_t>(window)) : nullptr;
    if (terminator == nullptr)
    {
        // The bytes seen are kept even though they are no full signature, so the header shows what
        // was found.
        if (window != 0)
            header.signature.AssignChars(reinterpret_cast<const char*>(bytes), static_cast<size_t>(window));
        else
            header.signature.clear();
        // A full window without a NUL is already too long for a known signature. A shorter one is
        // worth waiting for only while it matches the beginning of one.
        return window < kLongestSignatureSize && IsKnownSignaturePrefix(bytes, window) ? kArchiveReadIncomplete : kArchiveReadBadFormat;
    }
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(terminator) - bytes);
    header.signature.AssignChars(reinterpret_cast<const char*>(bytes), length);
    if (!IsKnownSignature(header.signature.c_str(), length))
        return kArchiveReadBadFormat;
    reader.Skip(length + 1);

    if (header.IsWeb())
    {
        // The version decides whether this is the newer layout under the older name; it is
        // read again by the header reader.
        const uint64_t afterSignature = reader.Position();
        uint32_t version = 0;
        if (!reader.ReadBigEndianUInt32(version))
        {
            reader.Seek(start);
            return kArchiveReadIncomplete;
        }
        reader.Seek(afterSignature);
        // From here on the header counts as the newer kind, so IsArchive holds and
        // ReadArchiveHeader accepts it.
        if (version == kArchiveFormatVersion)
            header.signature = kArchiveSignature;
    }
    return kArchiveReadOk;
}

// Expects the reader just after the signature, with the signature already set by
// ReadArchiveSignature. Fields are gathered in locals and copied only once they have passed the
// checks, so a failed read leaves the header unchanged.
int32_t ReadArchiveHeader(ArchiveByteReader& reader, ArchiveHeader& header)
{
    if (!header.IsArchive())
        return kArchiveReadBadFormat;
    const uint64_t start = reader.Position();
    uint32_t version = 0;
    uint64_t totalSize = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t flags = 0;
    String playerVersion(kMemFile);
    String engineVersion(kMemFile);
    if (!reader.ReadBigEndianUInt32(version))
        return kArchiveReadIncomplete;
    // Older version numbers pass; only a layout newer than this code knows is refused.
    if (version > kArchiveFormatVersion)
    {
        reader.Seek(start);
        return kArchiveReadBadFormat;
    }
    if (!reader.ReadNullTerminatedString(playerVersion) || !reader.ReadNullTerminatedString(engineVersion) ||
        !reader.ReadBigEndianUInt64(totalSize) || !reader.ReadBigEndianUInt32(compressedSize) ||
        !reader.ReadBigEndianUInt32(uncompressedSize) || !reader.ReadBigEndianUInt32(flags))
    {
        reader.Seek(start);
        return kArchiveReadIncomplete;
    }
    // Stored block information may be as large as its decoded form, as when it is not compressed,
    // but not larger.
    if (uncompressedSize < compressedSize)
    {
        reader.Seek(start);
        return kArchiveReadBadFormat;
    }
    header.version = version;
    header.playerVersion = playerVersion;
    header.engineVersion = engineVersion;
    header.totalSize = totalSize;
    header.compressedBlockInfoSize = compressedSize;
    header.uncompressedBlockInfoSize = uncompressedSize;
    header.flags = flags;
    return kArchiveReadOk;
}

int32_t ReadArchiveBlockList(ArchiveByteReader& reader, ArchiveBlockInfo& blockInfo)
{
    const uint64_t start = reader.Position();
    uint8_t hash[kArchiveHashSize];
    uint32_t count = 0;
    // A count the bytes left cannot hold is a damaged or cut list: nothing is allocated
    // for records that cannot be there.
    if (!reader.ReadBytes(hash, sizeof(hash)) || !reader.ReadBigEndianUInt32(count) ||
        uint64_t(count) * kArchiveBlockRecordSize > reader.Remaining())
    {
        reader.Seek(start);
        return kArchiveReadIncomplete;
    }
    std::memcpy(blockInfo.hash, hash, sizeof(hash));
    blockInfo.blocks.resize_uninitialized(count);
    // A resize that could not get its memory shows only in the size, so it is tested before the
    // records are filled.
    if (blockInfo.blocks.size() != count)
    {
        reader.Seek(start);
        return kArchiveReadIncomplete;
    }
    // Each record takes 4 + 4 + 2 = 10 bytes. The count check above has already made sure they are
    // there, so the single reads are not tested; kArchiveBlockRecordSize has to match this sum.
    for (ArchiveBlock& block : blockInfo.blocks)
    {
        reader.ReadBigEndianUInt32(block.uncompressedSize);
        reader.ReadBigEndianUInt32(block.compressedSize);
        reader.ReadBigEndianUInt16(block.flags);
    }
    return kArchiveReadOk;
}

int32_t ReadArchiveDirectory(ArchiveByteReader& reader, const ArchiveHeader& header, ArchiveDirectory& directory)
{
    if (header.IsWebOrRaw())
        return ReadLegacyDirectory(reader, directory);
    if (!header.IsArchive())
        return kArchiveReadBadFormat;

    const uint64_t start = reader.Position();
    uint32_t count = 0;
    // The smallest node record is 21 bytes, the fixed part and the NUL of an empty path, so a
    // count of 3 needs at least 63 bytes left. The product is taken in 64 bits so that a huge
    // count cannot wrap past the test.
    if (!reader.ReadBigEndianUInt32(count) || uint64_t(count) * (kNodeRecordFixedSize + 1) > reader.Remaining())
    {
        reader.Seek(start);
        return kArchiveReadIncomplete;
    }
    directory.clear();
    directory.resize(count);
    if (directory.size() != count)
    {
        reader.Seek(start);
        return kArchiveReadIncomplete;
    }
    for (ArchiveNode& node : directory)
    {
        if (!ReadArchiveNode(reader, node))
        {
            // Paths vary in length, so a record can still run short after the count check; the
            // nodes read so far are dropped rather than left as a partial directory.
            directory.clear();
            reader.Seek(start);
            return kArchiveReadIncomplete;
        }
    }
    return kArchiveReadOk;
}

// Takes the stored bytes, decompresses them when the header names a compression, then parses the
// block list and any directory behind it. The stored buffer may be longer than needed: only
// compressedBlockInfoSize bytes of it are used.
int32_t ReadArchiveBlockInformation(const ArchiveHeader& header, const void* stored, uint64_t storedSize, ArchiveBlockInfo& blockInfo,
                                    ArchiveDirectory& directory, bool& directoryLoaded)
{
    directoryLoaded = false;
    if (stored == nullptr || storedSize < header.compressedBlockInfoSize)
        return kArchiveReadIncomplete;

    const int32_t kind = header.GetBlockInfoCompressionType();
    const void* content = stored;
    uint64_t contentSize = header.compressedBlockInfoSize;
    void* decoded = nullptr;
    if (kind != kCompressionNone)
    {
        Decompressor* decompressor = CreateDecompressor(kind, kMemFile);
        if (decompressor == nullptr)
            return kArchiveReadBadFormat;
        // An LZ4 byte expands to at most 255: a damaged size beyond that is not allocated.
        if (decompressor->GetCompressionType() == kCompressionLz4 &&
            header.uncompressedBlockInfoSize > uint64_t(header.compressedBlockInfoSize) * 255 + 16)
        {
            DestroyDecompressor(decompressor, kMemFile);
            return kArchiveReadIncomplete;
        }
        // At least one byte is requested, so a null result means failure even when the decoded
        // size is 0.
        decoded = MORIX_MALLOC_MAY_FAIL(kMemFile, header.uncompressedBlockInfoSize != 0 ? header.uncompressedBlockInfoSize : 1, 16);
        uint64_t sourceSize = header.compressedBlockInfoSize;
        uint64_t decodedSize = header.uncompressedBlockInfoSize;
        const bool ok = decoded != nullptr && decompressor->Decompress(stored, &sourceSize, decoded, &decodedSize);
        DestroyDecompressor(decompressor, kMemFile);
        // Output of a length other than the one the header announces is refused even if the
        // decompressor reports success.
        if (!ok || decodedSize != header.uncompressedBlockInfoSize)
        {
            MORIX_FREE(kMemFile, decoded);
            return kArchiveReadIncomplete;
        }
        content = decoded;
        contentSize = decodedSize;
    }

    ArchiveByteReader reader(content, contentSize);
    int32_t result = ReadArchiveBlockList(reader, blockInfo);
    if (result == kArchiveReadOk)
    {
        if ((header.flags & kArchiveDirectoryFollowsBlocks) != 0)
        {
            // The same reader goes on where the block list ended, so the directory has to be
            // parsed after the list.
            result = ReadArchiveDirectory(reader, header, directory);
            directoryLoaded = result == kArchiveReadOk;
        }
        else
        {
            directory.clear();
            directoryLoaded = true;
        }
    }
    // The reader works directly inside this buffer, so it is freed only once parsing is over.
    if (decoded != nullptr)
        MORIX_FREE(kMemFile, decoded);
    return result;
}

bool WriteArchiveHeader(ArchiveByteWriter& writer, const ArchiveHeader& header)
{
    if (!header.IsArchive())
    {
        MORIX_LOG_ERROR("Only \"%s\" archive headers can be written, not \"%s\".", kArchiveSignature, header.signature.c_str());
        return false;
    }
    const uint64_t start = writer.Position();
    if (!writer.WriteNullTerminatedString(header.signature) || !writer.WriteBigEndianUInt32(header.version) ||
        !writer.WriteNullTerminatedString(header.playerVersion) || !writer.WriteNullTerminatedString(header.engineVersion) ||
        !writer.WriteBigEndianUInt64(header.totalSize) || !writer.WriteBigEndianUInt32(header.compressedBlockInfoSize) ||
        !writer.WriteBigEndianUInt32(header.uncompressedBlockInfoSize) || !writer.WriteBigEndianUInt32(header.flags))
        return false;
    const uint64_t written = writer.Position() - start;
    const uint64_t headerSize = header.GetHeaderSize();
    // The size functions may promise more than the fields fill: with kArchiveOldWebHeaderSize, a
    // signature shorter than nine characters leaves a gap. Zeros close it, so what follows lands
    // at GetHeaderSize().
    return written >= headerSize || writer.WriteZeros(headerSize - written);
}

bool WriteArchiveBlockList(ArchiveByteWriter& writer, const ArchiveBlockInfo& blockInfo)
{
    // The count is stored in 32 bits; a longer list is refused instead of being written with a cut
    // count.
    if (blockInfo.blocks.size() > UINT32_MAX)
        return false;
    if (!writer.WriteBytes(blockInfo.hash, sizeof(blockInfo.hash)) ||
        !writer.WriteBigEndianUInt32(static_cast<uint32_t>(blockInfo.blocks.size())))
        return false;
    for (const ArchiveBlock& block : blockInfo.blocks)
    {
        if (!writer.WriteBigEndianUInt32(block.uncompressedSize) || !writer.WriteBigEndianUInt32(block.compressedSize) ||
            !writer.WriteBigEndianUInt16(block.flags))
            return false;
    }
    return true;
}

// Writes the layout ReadArchiveDirectory expects. A failure part way leaves the bytes already
// written in the writer, so the caller has to discard them.
bool WriteArchiveDirectory(ArchiveByteWriter& writer, const ArchiveDirectory& directory)
{
    if (directory.size() > UINT32_MAX || !writer.WriteBigEndianUInt32(static_cast<uint32_t>(directory.size())))
        return false;
    for (const ArchiveNode& node : directory)
    {
        if (!WriteArchiveNode(writer, node))
            return false;
    }
    return true;
}

// Fills the node field by field, so after a failure it may hold a new offset or size beside old
// values; ReadArchiveDirectory clears its list in that case.
bool ReadArchiveNode(ArchiveByteReader& reader, ArchiveNode& node)
{
    uint32_t flags = 0;
    if (!reader.ReadBigEndianUInt64(node.offset) || !reader.ReadBigEndianUInt64(node.size) || !reader.ReadBigEndianUInt32(flags) ||
        !reader.ReadNullTerminatedString(node.path))
        return false;
    node.flags = static_cast<ArchiveNodeFlags>(flags);
    return true;
}

// Field order and widths must mirror ReadArchiveNode; offset, size and flags make up the 8 + 8 + 4
// bytes of kNodeRecordFixedSize.
bool WriteArchiveNode(ArchiveByteWriter& writer, const ArchiveNode& node)
{
    return writer.WriteBigEndianUInt64(node.offset) && writer.WriteBigEndianUInt64(node.size) &&
           writer.WriteBigEndianUInt32(static_cast<uint32_t>(node.flags)) && writer.WriteNullTerminatedString(node.path);
}

// Tests the first string only, not the version or the rest of the header. The reader is not set
// back afterwards, so a caller that goes on to parse must seek to the start itself.
bool IsArchiveFile(ArchiveByteReader& reader)
{
    String text(kMemFile);
    return reader.ReadNullTerminatedString(text) && IsKnownSignature(text.c_str(), text.length());
}
} // namespace morix
