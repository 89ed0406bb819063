#pragma once
// GI data files written out by hand from their stored layouts, for the readers' tests: every
// word is spelled out little-endian, the blob magic as the bytes 74 51 10 AD. Each builder
// gives a small, valid file of its kind; the tests damage copies of them.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace morix::test::gidata
{
using Bytes = std::vector<uint8_t>;

inline void Put(Bytes& bytes, std::initializer_list<uint8_t> values) { bytes.insert(bytes.end(), values); }
inline void PutWord(Bytes& bytes, uint32_t word)
{
    Put(bytes, {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)});
}
inline void PutFloat(Bytes& bytes, float value)
{
    uint32_t word;
    memcpy(&word, &value, 4);
    PutWord(bytes, word);
}
// A block: u16 type, u16 platform (FF FF: the "sse" platform, -1), i32 length, then bytes.
inline void PutBlock(Bytes& bytes, uint8_t type, const Bytes& data)
{
    Put(bytes, {type, 0, 0xFF, 0xFF});
    PutWord(bytes, uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
}
inline Bytes Sequence(size_t count, uint8_t first)
{
    Bytes bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(uint8_t(first + i));
    return bytes;
}
// The blob head: magic 0xAD105174, then the version.
inline Bytes BlobHead(uint8_t version)
{
    Bytes bytes = {0x74, 0x51, 0x10, 0xAD, version, 0, 0, 0};
    return bytes;
}
// The 16 bytes of a GUID: 01 02 ... 10.
inline Bytes Guid() { return Sequence(16, 1); }

// Input workspace, version 17: GUID, four blocks of 8, 4, 0 and 12 bytes.
inline Bytes InputWorkspace()
{
    Bytes bytes = BlobHead(17);
    Bytes guid = Guid();
    bytes.insert(bytes.end(), guid.begin(), guid.end());
    PutBlock(bytes, 0, Sequence(8, 0x20));
    PutBlock(bytes, 1, Sequence(4, 0x30));
    PutBlock(bytes, 2, {});
    PutBlock(bytes, 3, Sequence(12, 0x40));
    return bytes;
}

// Material data, version 12: GUID, two blocks of 16 and 12 bytes.
inline Bytes MaterialData()
{
    Bytes bytes = BlobHead(12);
    Bytes guid = Guid();
    bytes.insert(bytes.end(), guid.begin(), guid.end());
    PutBlock(bytes, 0, Sequence(16, 0x50));
    PutBlock(bytes, 1, Sequence(12, 0x60));
    return bytes;
}

// System core, version 37: a 48-byte head (GUID, output 4 x 2, 3 clusters, zeros), then blocks
// 1 (8 bytes), 2 (5 bytes, passed over), 3 (12 bytes) and 4 (3 bytes, passed over).
inline Bytes SystemCore()
{
    Bytes bytes = BlobHead(37);
    Bytes guid = Guid();
    bytes.insert(bytes.end(), guid.begin(), guid.end());
    PutWord(bytes, 4);
    PutWord(bytes, 2);
    PutWord(bytes, 3);
    bytes.resize(bytes.size() + 20, 0);
    PutBlock(bytes, 1, Sequence(8, 0x70));
    PutBlock(bytes, 2, Sequence(5, 0x80));
    PutBlock(bytes, 3, Sequence(12, 0x90));
    PutBlock(bytes, 4, Sequence(3, 0xA0));
    return bytes;
}
// Where the system core's block 2 begins: 8 + 48 + 8 + 8.
constexpr size_t kSystemCoreBlock2 = 72;

// Probe-set core, version 40: a 192-byte head (GUID, 2 probes, 3 clusters, 1 source, zeros),
// then five blocks of 4, 8, 0, 4 and 4 bytes.
inline Bytes ProbeSetCore()
{
    Bytes bytes = BlobHead(40);
    Bytes guid = Sequence(16, 0xB0);
    bytes.insert(bytes.end(), guid.begin(), guid.end());
    PutWord(bytes, 2);
    PutWord(bytes, 3);
    PutWord(bytes, 1);
    bytes.resize(bytes.size() + 164, 0);
    PutBlock(bytes, 0, Sequence(4, 0xC0));
    PutBlock(bytes, 1, Sequence(8, 0xC8));
    PutBlock(bytes, 2, {});
    PutBlock(bytes, 3, Sequence(4, 0xD0));
    PutBlock(bytes, 4, Sequence(4, 0xD8));
    return bytes;
}

// Visibility: length 12, then 12 bytes.
inline Bytes Visibility()
{
    Bytes bytes;
    PutWord(bytes, 12);
    Bytes data = Sequence(12, 0xE0);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Probe positions: 2, then (1, 2, 3, 1) and (-4, 5.5, 6, 1).
inline Bytes ProbePositions()
{
    Bytes bytes;
    PutWord(bytes, 2);
    for (float value : {1.0f, 2.0f, 3.0f, 1.0f, -4.0f, 5.5f, 6.0f, 1.0f})
        PutFloat(bytes, value);
    return bytes;
}

// Texel image: 2 x 3, values 10 .. 15.
inline Bytes TexelImage()
{
    Bytes bytes = {0x02, 0, 0, 0, 0x03, 0, 0, 0};
    for (uint32_t value = 10; value < 16; ++value)
        PutWord(bytes, value);
    return bytes;
}

// RGBX texture: "FORM" <28> "RGBX" "HEAD" <8> 1 1 "TEXL" <4> 11 22 33 44.
inline Bytes RgbxTexture()
{
    Bytes bytes = {'F', 'O', 'R', 'M', 32, 0, 0, 0, 'R', 'G', 'B', 'X', 'H', 'E', 'A', 'D', 8, 0, 0, 0};
    PutWord(bytes, 1);
    PutWord(bytes, 1);
    Put(bytes, {'T', 'E', 'X', 'L', 4, 0, 0, 0, 0x11, 0x22, 0x33, 0x44});
    return bytes;
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
} // namespace morix::test::gidata
