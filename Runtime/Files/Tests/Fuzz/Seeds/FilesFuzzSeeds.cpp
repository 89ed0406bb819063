// Writes the seed corpora of the file-system fuzz targets: small valid archives in every
// layout and block kind the archive writer produces, and LZMA archives (plain and streamed
// blocks, and a block information compressed with LZ4) put together from the format's
// parts, since the writer never makes them. Usage: morix_files_fuzz_seeds <corpus root>;
// every archive goes to <root>/ArchiveLayoutFuzz/, <root>/ArchiveReaderFuzz/ and
// <root>/ArchiveConverterFuzz/.

#include <lzma/LzmaEnc.h>

#include <cstdio>
#include <cstring>
#include <stdlib.h>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/Archive/ArchiveByteWriter.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Archive/ArchiveWriter.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/FilesLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"

namespace morix
{
namespace
{
// Each archive goes unchanged into all three folders: these targets take their whole input as the
// archive, with no selector byte in front.
const char* const kTargets[] = {"ArchiveLayoutFuzz", "ArchiveReaderFuzz", "ArchiveConverterFuzz"};

// Text that compresses a little, with a repeating pattern and some noise.
dynamic_array<uint8_t> SampleBytes(uint32_t count, uint32_t seed)
{
    dynamic_array<uint8_t> bytes(kMemFile);
    bytes.resize_uninitialized(count);
    // The state depends on the seed alone, so every run writes the same bytes. The arithmetic
    // wraps at 32 bits, and the added 1 keeps a seed of 0 usable.
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < count; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // Indices 3, 10, 17 and so on take the top byte of the state, which varies better than the
        // low bits. The others repeat the ten-character text, so index 11 gives 'e'.
        bytes[i] = (i % 7 == 3) ? static_cast<uint8_t>(state >> 24) : static_cast<uint8_t>("seed text "[i % 10]);
    }
    return bytes;
}

bool SaveSeed(const String& root, const char* name, const dynamic_array<uint8_t>& bytes)
{
    // Stops at the first folder that fails, leaving the later ones without this seed.
    for (const char* target : kTargets)
        if (!fuzz::SaveSeed(root, target, name, bytes.data(), bytes.size()))
            return false;
    return true;
}

struct WriterSeed
{
    const char* name;
    bool blockInfoFirst;
    bool streamed;
    CompressionType type;
    // Also seeds SampleBytes, which is its only use in a streamed entry.
    uint32_t chunkSize;
    uint32_t dataSize;
};

// Three nodes over the data (the middle one spanning blocks), a folder and an empty file.
bool WriteWithArchiveWriter(const String& scratch, const String& root, const WriterSeed& seed)
{
    String path = scratch;
    path.AppendCString("/");
    path.AppendCString(seed.name);
    const dynamic_array<uint8_t> data = SampleBytes(seed.dataSize, seed.chunkSize);
    ArchiveWriter writer;
    bool ok = writer.Open(path.c_str(), seed.blockInfoFirst);
    // Each step runs only if those before it succeeded, so one check after the read covers the
    // whole chain.
    ok = ok && (seed.streamed ? writer.BeginStreamedBlock(seed.type, 1) : writer.BeginChunkedBlock(seed.type, 1, seed.chunkSize));
    if (seed.dataSize != 0)
    {
        // The last node takes the remainder: 2500 bytes split into 833, 833 and 834. With chunks
        // of 512, the middle node covers bytes 833 to 1665 and so crosses the seams at 1024 and
        // 1536.
        const uint64_t third = seed.dataSize / 3;
        ok = ok && writer.AddNodeData("CAB-first", kArchiveNodeSerializedFile, data.data(), third);
        ok = ok && writer.AddNodeData("Folder/middle.resource", kArchiveNodeNone, data.data() + third, third);
        ok = ok && writer.AddNodeData("last.resS", kArchiveNodeNone, data.data() + 2 * third, seed.dataSize - 2 * third);
        ok = ok && writer.AddNode("Folder", kArchiveNodeDirectory, 0, 0);
        ok = ok && writer.AddNode("empty", kArchiveNodeNone, third, 0);
    }
    ok = ok && writer.EndBlock(true) && writer.Finish(nullptr);
    dynamic_array<uint8_t> bytes(kMemFile);
    // The writer produces a file while the seeds are saved from memory, so the finished archive is
    // read back from the scratch folder.
    ok = ok && ReadFileToArray(path, bytes);
    if (!ok)
    {
        std::fprintf(stderr, "cannot write the archive %s\n", seed.name);
        return false;
    }
    return SaveSeed(root, seed.name, bytes);
}

// Leaves the encoder's properties at the front of stored and the compressed bytes straight after
// them. The end mark is asked for only for streamed blocks.
bool EncodeLzma(const dynamic_array<uint8_t>& data, bool endMark, dynamic_array<uint8_t>& stored)
{
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    properties.level = 5;
    properties.dictSize = 1 << 16;
    // Both callbacks must use the same memory label. The allocator is passed twice below, for the
    // encoder's small and large requests.
    ISzAlloc allocator = {[](void*, size_t size) { return MORIX_MALLOC_ALIGNED(kMemFile, size, 16); },
                          [](void*, void* address) { MORIX_FREE(kMemFile, address); }};
    // Room for data that grows when compressed: 3000 bytes get 5524. The encoder replaces this
    // value with the length it wrote, which the second resize relies on.
    SizeT capacity = data.size() + data.size() / 2 + 1024;
    stored.resize_uninitialized(LZMA_PROPS_SIZE + capacity);
    SizeT propertiesSize = LZMA_PROPS_SIZE;
    const SRes result = LzmaEncode(stored.data() + LZMA_PROPS_SIZE, &capacity, data.data(), data.size(), &properties, stored.data(),
                                   &propertiesSize, endMark ? 1 : 0, nullptr, &allocator, &allocator);
    if (result != SZ_OK || propertiesSize != LZMA_PROPS_SIZE)
        return false;
    stored.resize_uninitialized(LZMA_PROPS_SIZE + capacity);
    return true;
}

struct AssembledSeed
{
    const char* name;
    // Holds the compression type together with the streamed bit, and goes into the block list as
    // it stands.
    uint16_t blockFlags;
    bool lz4BlockInfo;
};

// One LZMA block holding two nodes, block information first, put together field by field.
bool WriteAssembled(const String& root, const AssembledSeed& seed)
{
    // The size must match the directory below, whose nodes cover bytes 0 to 999 and 1000 to 2999.
    const dynamic_array<uint8_t> data = SampleBytes(3000, 7);
    dynamic_array<uint8_t> stored(kMemFile);
    if (!EncodeLzma(data, (seed.blockFlags & kArchiveBlockStreamed) != 0, stored))
        return false;

    ArchiveBlockInfo blockInfo;
    // The stored size counts the LZMA properties as well, since they are part of the block's
    // bytes.
    blockInfo.blocks.push_back(ArchiveBlock{static_cast<uint32_t>(data.size()), static_cast<uint32_t>(stored.size()), seed.blockFlags});
    ArchiveDirectory directory(kMemFile);
    directory.push_back(ArchiveNode(0, 1000, kArchiveNodeSerializedFile, "CAB-lzma"));
    directory.push_back(ArchiveNode(1000, 2000, kArchiveNodeNone, "CAB-lzma.resS"));
    dynamic_array<uint8_t> information(kMemFile);
    ArchiveByteWriter informationWriter(information);
    if (!WriteArchiveBlockList(informationWriter, blockInfo) || !WriteArchiveDirectory(informationWriter, directory))
        return false;

    ArchiveHeader header;
    header.flags = kArchiveDirectoryFollowsBlocks;
    header.uncompressedBlockInfoSize = static_cast<uint32_t>(information.size());
    // Starts as a plain copy, so without LZ4 the same bytes are stored and both sizes in the
    // header agree.
    dynamic_array<uint8_t> storedInformation(information, kMemFile);
    if (seed.lz4BlockInfo)
    {
        Compressor* lz4 = CreateCompressor(kCompressionLz4, kMemFile);
        // Holds the upper bound first, then the real length once Compress has succeeded.
        uint64_t size = lz4 != nullptr ? lz4->GetMaxCompressedSize(information.size()) : 0;
        storedInformation.resize_uninitialized(size);
        const bool compressed = lz4 != nullptr && lz4->Compress(information.data(), information.size(), storedInformation.data(), &size, 1);
        // Comes before the check so that a failed compression also gives the compressor back.
        DestroyCompressor(lz4, kMemFile);
        if (!compressed)
            return false;
        storedInformation.resize_uninitialized(size);
        header.flags |= kCompressionLz4;
    }
    header.compressedBlockInfoSize = static_cast<uint32_t>(storedInformation.size());
    // Must wait until the block information has its final stored size.
    header.totalSize = header.GetHeaderSize() + storedInformation.size() + stored.size();

    dynamic_array<uint8_t> archive(kMemFile);
    ArchiveByteWriter writer(archive);
    // The length check catches a header whose declared total differs from the bytes really
    // written.
    if (!WriteArchiveHeader(writer, header) || !writer.WriteBytes(storedInformation.data(), storedInformation.size()) ||
        !writer.WriteBytes(stored.data(), stored.size()) || archive.size() != header.totalSize)
        return false;
    return SaveSeed(root, seed.name, archive);
}

// The entries with a data size of 0 add no nodes but still begin and end a block. For 2000 bytes
// in chunks of 700, the last chunk holds 600.
const WriterSeed kWriterSeeds[] = {
    {"empty-first.archive", true, false, kCompressionLz4, 4096, 0},
    {"empty-at-end.archive", false, false, kCompressionNone, 4096, 0},
    {"lz4-chunks-first.archive", true, false, kCompressionLz4, 512, 2500},
    {"lz4-chunks-at-end.archive", false, false, kCompressionLz4, 512, 2500},
    {"stored-chunks.archive", true, false, kCompressionNone, 700, 2000},
    {"streamed-stored.archive", true, true, kCompressionNone, 0, 1800},
    {"one-large-lz4-chunk.archive", false, false, kCompressionLz4, 65536, 9000},
};

// The third entry has the same LZMA block as the first; only its block information is stored
// differently.
const AssembledSeed kAssembledSeeds[] = {
    {"lzma-block.archive", kCompressionLzma, false},
    {"lzma-streamed.archive", kCompressionLzma | kArchiveBlockStreamed, false},
    {"lzma-lz4-information.archive", kCompressionLzma, true},
};
bool WriteSeeds(const String& root)
{
    // A writable array, because mkdtemp puts the real name in place of the X characters.
    char scratchTemplate[] = "/tmp/morix-fuzz-seeds-XXXXXX";
    if (mkdtemp(scratchTemplate) == nullptr)
        return false;
    const String scratch(scratchTemplate);
    bool ok = true;
    // The call stands before "&& ok", so one failure does not keep the remaining seeds from being
    // written, yet the result still reports it.
    for (const WriterSeed& seed : kWriterSeeds)
        ok = WriteWithArchiveWriter(scratch, root, seed) && ok;
    for (const AssembledSeed& seed : kAssembledSeeds)
        ok = WriteAssembled(root, seed) && ok;
    // The download cache's info files, both kinds, whole and damaged.
    const char* const infoSeeds[][2] = {
        {"cache-info", "1798934400\n1\n1700000000\n"},
        {"version-info", "-1\n1700000000\n1\n__data\n"},
        {"version-info-two-names", "-1\n2208988800\n2\n__data\n1.cache\n"},
        {"version-info-short", "-1\n100\n3\n__data\n"},
    };
    // These go to the cache target's folder alone. strlen leaves out the closing zero, so a seed
    // holds just the text. The last entry announces three names and lists one.
    for (const auto& seed : infoSeeds)
        ok = fuzz::SaveSeed(root, "CacheInfoFuzz", seed[0], seed[1], std::strlen(seed[1])) && ok;
    // Runs after failed seeds too, and its own outcome does not change the result.
    DeletePathRecursive(scratch);
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    // The layer must be up before WriteSeeds allocates or touches files, and it is cleaned up even
    // when a seed fails. The exit code is 0 for success, 1 for a failed seed and 2 for wrong
    // arguments.
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeFilesLayer, &morix::CleanupFilesLayer, &morix::WriteSeeds);
}
