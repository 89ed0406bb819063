#pragma once
// What the archive fuzz targets leave alone. The format lets a block or an LZMA-compressed
// block information name up to 4 GiB, which the readers take at their word, and decoding
// is the slow part of a run under the sanitizers. So an input whose LZMA block information
// decodes to more than kFuzzLargestDecodedSize is skipped, and an archive is opened but not
// read when a block is larger than kFuzzLargestBlockSize or all blocks together are larger
// than kFuzzLargestReadData: the runs probe the bounds of reads, not the machine's memory.

#include <cstdint>

#include "Runtime/Files/Archive/ArchiveByteReader.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"

namespace morix::fuzz
{
constexpr uint64_t kFuzzLargestDecodedSize = 1024 * 1024;
// Two stream windows and a bit: a larger block shows nothing this one does not.
constexpr uint64_t kFuzzLargestBlockSize = 2 * 65536 + 4096;
// A read of every node may decode each block more than once.
constexpr uint64_t kFuzzLargestReadData = 512 * 1024;

// False for a "MorixFS" header whose LZMA block information decodes to more than the limit
// (an LZ4 one is bounded by its stored size already).
inline bool HasSmallBlockInformation(const uint8_t* data, uint64_t size)
{
    ArchiveByteReader reader(data, size);
    ArchiveHeader header;
    if (ReadArchiveSignature(reader, header) != kArchiveReadOk || !header.IsArchive() ||
        ReadArchiveHeader(reader, header) != kArchiveReadOk)
        return true;
    return header.GetBlockInfoCompressionType() != kCompressionLzma || header.uncompressedBlockInfoSize <= kFuzzLargestDecodedSize;
}
} // namespace morix::fuzz
