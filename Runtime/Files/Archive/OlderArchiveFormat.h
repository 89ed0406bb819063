#pragma once
// The three older containers that are read but never written, mapped at open onto the
// in-memory model of a "MorixFS" archive (header, block list, directory):
// - "MorixWeb": one LZMA stream holding a small directory and the files. Its stored form
//   is the 5 LZMA property bytes, 8 bytes to skip and the LZMA data; its directory is
//   only known once the first decoded bytes are at hand (ReadArchiveDirectory over them).
// - "MorixRaw": the same layout stored without compression, its directory at the start of
//   the data.
// - "MorixArchive": a directory and a block table placed through an offset.
//
// Like the "MorixFS" readers they read bytes already in memory, positions counting from
// the archive's first byte, and answer 0, 1 (the bytes end too early) or -1 (bad format).
// Any thread.

#include <cstdint>

#include "Runtime/Files/Archive/ArchiveFormat.h"

namespace morix
{
// Bytes of a "MorixWeb" stream between its LZMA properties and its LZMA data.
constexpr uint64_t kLegacyWebSkipPosition = 5;
constexpr uint64_t kLegacyWebSkipSize = 8;

// The "MorixWeb" or "MorixRaw" header after the signature (ReadArchiveSignature leaves the
// reader there). The header gets the version, both strings and the total size read, flags
// 0 and the data position as both block-information sizes; the block list one streamed
// block, of kind LZMA for "MorixWeb" and stored for "MorixRaw".
int32_t ReadLegacyWebHeader(ArchiveByteReader& reader, ArchiveHeader& header, ArchiveBlockInfo& blockInfo);
// "MorixArchive" (its header, directory and block table) or "MorixRaw" (its header, then
// the directory at the start of its data), after the signature. On 0 the directory is
// loaded.
int32_t ReadLegacyArchiveHeader(ArchiveByteReader& reader, ArchiveHeader& header, ArchiveBlockInfo& blockInfo, ArchiveDirectory& directory);
// The older directory form: count, then per entry its name, 32-bit offset and 32-bit
// size. Names whose extension is empty, "assets" or "sharedAssets" are serialized files.
int32_t ReadLegacyDirectory(ArchiveByteReader& reader, ArchiveDirectory& directory);

// After a "MorixWeb" open: when block 0 stores more than 8 bytes it loses the 8 skipped
// bytes from its stored size and raw reads must go through MapLegacyWebStoredRange. True
// when that applies.
bool ApplyLegacyWebSkip(const ArchiveHeader& header, ArchiveBlockInfo& blockInfo);

struct ArchiveStoredRange
{
    uint64_t position;
    uint64_t size;
};

// Where the stored bytes [position, position + size) of a skipping "MorixWeb" block lie in
// the archive: bytes 0 to 4 where they are, every later byte 8 further on. A range that
// crosses position 5 becomes two; the count of ranges filled is returned.
uint32_t MapLegacyWebStoredRange(uint64_t position, uint64_t size, ArchiveStoredRange ranges[2]);
} // namespace morix
