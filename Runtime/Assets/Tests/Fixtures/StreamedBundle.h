#pragma once
// A writer-made bundle laid out in one streamed LZMA block, which no reader can read in place:
// only a conversion makes it readable; and an archive that holds no bundle. Tests that use
// them link morix_lzma_encoder.

#include <lzma/LzmaEnc.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Files/Archive/ArchiveByteWriter.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Archive/ArchiveWriter.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"

namespace morix::test
{
inline void* LzmaAllocate(void*, size_t size) { return std::malloc(size); }
inline void LzmaFree(void*, void* address) { std::free(address); }

// The 5 property bytes, then the stream with its end mark.
inline bool EncodeLzma(const std::vector<uint8_t>& data, std::vector<uint8_t>& stored)
{
    static ISzAlloc allocator = {LzmaAllocate, LzmaFree};
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    properties.level = 1;
    properties.dictSize = 1 << 16;
    SizeT capacity = data.size() + data.size() / 2 + 1024;
    stored.resize(LZMA_PROPS_SIZE + capacity);
    SizeT propertiesSize = LZMA_PROPS_SIZE;
    if (LzmaEncode(stored.data() + LZMA_PROPS_SIZE, &capacity, data.data(), data.size(), &properties, stored.data(), &propertiesSize, 1,
                   nullptr, &allocator, &allocator) != SZ_OK)
        return false;
    stored.resize(LZMA_PROPS_SIZE + capacity);
    return true;
}

// The writer's files in one streamed LZMA block after prefix bytes of junk, with a raw file
// of noise bytes when asked (it makes the archive span several of the converter's input
// blocks, so that its header is read before the data ends); the CRC of the uncompressed data.
inline bool WriteStreamedLzmaBundle(AssetBundleWriter& writer, const std::string& path, uint64_t prefix, size_t noise, uint32_t* crc)
{
    std::mt19937 random(5);
    std::vector<uint8_t> raw(noise);
    for (uint8_t& byte : raw)
        byte = static_cast<uint8_t>(random());
    if (noise != 0)
        writer.AddRawFile("CAB-props.resS", raw.data(), raw.size());
    std::vector<std::pair<std::string, dynamic_array<uint8_t>>> files;
    std::vector<uint32_t> flags;
    if (!writer.BuildFiles(files, flags))
        return false;
    std::vector<uint8_t> data;
    ArchiveDirectory directory(kMemFile);
    for (size_t i = 0; i < files.size(); ++i)
    {
        directory.push_back(ArchiveNode(data.size(), files[i].second.size(), static_cast<ArchiveNodeFlags>(flags[i]), files[i].first.c_str()));
        data.insert(data.end(), files[i].second.begin(), files[i].second.end());
    }
    std::vector<uint8_t> stored;
    if (!EncodeLzma(data, stored))
        return false;
    ArchiveBlockInfo blockInfo;
    blockInfo.blocks.push_back(ArchiveBlock{static_cast<uint32_t>(data.size()), static_cast<uint32_t>(stored.size()),
                                            static_cast<uint16_t>(kCompressionLzma | kArchiveBlockStreamed)});
    dynamic_array<uint8_t> information(kMemFile);
    ArchiveByteWriter informationWriter(information);
    if (!WriteArchiveBlockList(informationWriter, blockInfo) || !WriteArchiveDirectory(informationWriter, directory))
        return false;
    ArchiveHeader header;
    header.flags = kArchiveDirectoryFollowsBlocks;
    header.compressedBlockInfoSize = header.uncompressedBlockInfoSize = static_cast<uint32_t>(information.size());
    header.totalSize = header.GetHeaderSize() + information.size() + stored.size();
    dynamic_array<uint8_t> head(kMemFile);
    ArchiveByteWriter headWriter(head);
    if (!WriteArchiveHeader(headWriter, header) || !headWriter.WriteBytes(information.data(), information.size()))
        return false;
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    const std::string junk(prefix, 'Z');
    stream.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    stream.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    stream.write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    if (crc != nullptr)
        *crc = ComputeCrc32(data.data(), data.size());
    return static_cast<bool>(stream);
}
// An archive that lists only a text file, no serialized file: no bundle, whatever reads it.
inline bool WriteArchiveWithoutSerializedFile(const std::string& path)
{
    ArchiveWriter writer;
    const std::string text(5000, 't');
    return writer.Open(path.c_str(), true) && writer.BeginChunkedBlock(kCompressionLz4, 1, 4096) &&
           writer.AddNodeData("notes.txt", kArchiveNodeNone, text.data(), text.size()) && writer.Finish(nullptr);
}
} // namespace morix::test
