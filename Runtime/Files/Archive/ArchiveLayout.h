#pragma once
// Everything an archive reader needs before it can serve data, read from the archive's
// leading bytes in memory: the header, the block list and, when it is known at open, the
// directory, for "MorixFS" and the three older containers alike. The caller reads a prefix
// of the archive (from its start offset in the file), calls ReadArchiveLayout and, on 1,
// reads more (at least ArchiveHeader::GetRequiredPrefixSize bytes once the header is known)
// and calls again.
//
// Any thread; the result belongs to the caller.

#include <cstdint>

#include "Runtime/Files/Archive/ArchiveFormat.h"

namespace morix
{
struct ArchiveLayout
{
    ArchiveLayout() : directory(kMemFile), directoryLoaded(false), webSkip(false) {}

    ArchiveHeader header;
    ArchiveBlockInfo blockInfo;
    ArchiveDirectory directory;
    // False for "MorixWeb", whose directory comes from its first decoded bytes.
    bool directoryLoaded;
    // "MorixWeb" only: block 0 has lost its 8 skipped bytes and raw reads go through
    // MapLegacyWebStoredRange.
    bool webSkip;
};

// 0 on success, 1 when the bytes end before the header, the block information or the
// directory does (also for an archive whose block information is at the end while its
// total size is unknown), -1 for no archive or a bad format, logged as "Unable to read
// header from archive file: %s" with the path.
int32_t ReadArchiveLayout(const void* data, uint64_t size, const char* path, ArchiveLayout& layout);
} // namespace morix
