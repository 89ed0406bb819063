/*
 * Pins the serialized layout by comparing a fixed sample object with known bytes. One Transfer
 * method lists the fields for writing and reading alike, so a change to its order, types or
 * alignment moves the bytes in both images. A test writes the sample with WriteToBytes and
 * compares the result with an image, or reads an image with ReadFromBytes and checks the fields
 * with ExpectRowsEqual. The byte order comes from the flags when writing and from the transfer
 * class when reading.
 */
#pragma once
// A record holding one field of every binary layout row, its expected byte images in both
// byte orders (made with Python's struct module), and helpers that write an object to
// bytes and read it back through the memory-stream caches.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypelessData.h"

namespace morix::test
{
// The defaults are zero or empty and the sample sets each field to something else, so a field that
// a read skips shows up as a difference.
struct LayoutRows
{
    bool flag = false;
    int8_t signedByte = 0;
    uint8_t unsignedByte = 0;
    char character = 0;
    int16_t signedShort = 0;
    uint16_t unsignedShort = 0;
    int32_t signedInt = 0;
    uint32_t unsignedInt = 0;
    float single = 0;
    int64_t signedLong = 0;
    uint64_t unsignedLong = 0;
    double real = 0;
    String text;
    dynamic_array<int32_t> ints;
    dynamic_array<uint8_t> bytes;
    TypelessData blob;
    StreamingInfo streaming;
    dynamic_array<String> names;
    Vector3f position = Vector3f(0, 0, 0);

    // A template, so the same field list serves each transfer class; it is not const because a
    // read assigns to the fields.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "m_Flag");
        transfer.Transfer(signedByte, "m_SignedByte");
        transfer.Transfer(unsignedByte, "m_UnsignedByte");
        transfer.Transfer(character, "m_Character");
        // The four one-byte fields fill bytes 0 to 3, so in the images this adds no padding and
        // the shorts start at byte 4.
        transfer.Align();
        transfer.Transfer(signedShort, "m_SignedShort");
        transfer.Transfer(unsignedShort, "m_UnsignedShort");
        transfer.Transfer(signedInt, "m_SignedInt");
        transfer.Transfer(unsignedInt, "m_UnsignedInt");
        transfer.Transfer(single, "m_Single");
        // Eight-byte values get no padding of their own: this one starts at byte 20, the next at
        // 28 and the double at 36, which puts the text's count at 44.
        transfer.Transfer(signedLong, "m_SignedLong");
        transfer.Transfer(unsignedLong, "m_UnsignedLong");
        transfer.Transfer(real, "m_Real");
        // From here on, positions depend on the contents. The count 5 sits at byte 44, the letters
        // at 48 to 52, and three zero bytes bring the next count to 56.
        transfer.Transfer(text, "m_Text");
        transfer.Transfer(ints, "m_Ints");
        transfer.Transfer(bytes, "m_Bytes");
        transfer.Transfer(blob, "m_Blob");
        // In the images this takes three parts: the offset at byte 92, the size at 96 and the path
        // as a counted string at 100.
        transfer.TransferStreamingInfo(0, "m_StreamData", streaming, nullptr, 0);
        // Each string is padded by itself, not just the array's end: "a" is followed by three zero
        // bytes and "bcd" by one.
        transfer.Transfer(names, "m_Names");
        transfer.Transfer(position, "m_Position");
    }
};

// Both images are built from these exact values, so changing one here means changing its bytes in
// both.
inline LayoutRows MakeSampleRows()
{
    LayoutRows rows;
    rows.flag = true;
    // Stored as 0xFB, while the 200 below is 0xC8; read with the wrong signedness, either would
    // come back as a different number.
    rows.signedByte = -5;
    rows.unsignedByte = 200;
    rows.character = 'Z';
    rows.signedShort = -2;
    rows.unsignedShort = 0xBEEF;
    // This is 0xFFFE1DC0, so the little-endian image holds C0 1D FE FF and the big-endian one FF
    // FE 1D C0.
    rows.signedInt = -123456;
    rows.unsignedInt = 0xDEADBEEF;
    // 1.5 and the 2.25 below are exact in binary, so they can be compared without a tolerance.
    rows.single = 1.5f;
    rows.signedLong = -1234567890123;
    // All eight bytes differ, so a swap of only part of the value, such as its two halves, cannot
    // go unnoticed.
    rows.unsignedLong = 0x0123456789ABCDEFull;
    rows.real = 2.25;
    rows.text = "hello";
    rows.ints.push_back(1);
    rows.ints.push_back(-1);
    rows.ints.push_back(7);
    // Five bytes need three of padding, whereas the three ints above end on a multiple of 4 and
    // need none.
    for (uint8_t value : {9, 8, 7, 6, 5})
        rows.bytes.push_back(value);
    for (uint8_t value : {0xAA, 0xBB, 0xCC})
        rows.blob.GetData().push_back(value);
    rows.streaming.offset = 16;
    rows.streaming.size = 3000;
    // Fifteen characters, so one zero byte of padding follows.
    rows.streaming.path = "archive:/x.resS";
    rows.names.push_back(String("a"));
    rows.names.push_back(String("bcd"));
    rows.position = Vector3f(1, 2, 3);
    return rows;
}

// struct.pack('<?bBc', True, -5, 200, b'Z') + '<hH' + '<iIf' + '<qQd', the string "hello",
// [1, -1, 7], bytes 9..5, typeless AA BB CC, streaming info {16, 3000, "archive:/x.resS"},
// ["a", "bcd"], (1, 2, 3), each count an int32 and each variable part padded to 4.
inline const uint8_t kLittleEndianImage[] = {
    // clang-format off
    0x01, 0xFB, 0xC8, 0x5A, 0xFE, 0xFF, 0xEF, 0xBE, 0xC0, 0x1D, 0xFE, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE,
    0x00, 0x00, 0xC0, 0x3F, 0x35, 0xFB, 0x04, 0x8E, 0xE0, 0xFE, 0xFF, 0xFF, 0xEF, 0xCD, 0xAB, 0x89,
    0x67, 0x45, 0x23, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x40, 0x05, 0x00, 0x00, 0x00,
    0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x09, 0x08, 0x07, 0x06,
    0x05, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0x00, 0x10, 0x00, 0x00, 0x00,
    0xB8, 0x0B, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x61, 0x72, 0x63, 0x68, 0x69, 0x76, 0x65, 0x3A,
    0x2F, 0x78, 0x2E, 0x72, 0x65, 0x73, 0x53, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x61, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x62, 0x63, 0x64, 0x00, 0x00, 0x00, 0x80, 0x3F,
    0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
    // clang-format on
};

// The same values packed with '>' (characters and bytes unchanged).
inline const uint8_t kBigEndianImage[] = {
    // clang-format off
    0x01, 0xFB, 0xC8, 0x5A, 0xFF, 0xFE, 0xBE, 0xEF, 0xFF, 0xFE, 0x1D, 0xC0, 0xDE, 0xAD, 0xBE, 0xEF,
    0x3F, 0xC0, 0x00, 0x00, 0xFF, 0xFF, 0xFE, 0xE0, 0x8E, 0x04, 0xFB, 0x35, 0x01, 0x23, 0x45, 0x67,
    0x89, 0xAB, 0xCD, 0xEF, 0x40, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05,
    0x68, 0x65, 0x6C, 0x6C, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01,
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x05, 0x09, 0x08, 0x07, 0x06,
    0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC, 0x00, 0x00, 0x00, 0x00, 0x10,
    0x00, 0x00, 0x0B, 0xB8, 0x00, 0x00, 0x00, 0x0F, 0x61, 0x72, 0x63, 0x68, 0x69, 0x76, 0x65, 0x3A,
    0x2F, 0x78, 0x2E, 0x72, 0x65, 0x73, 0x53, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01,
    0x61, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x62, 0x63, 0x64, 0x00, 0x3F, 0x80, 0x00, 0x00,
    0x40, 0x00, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00,
    // clang-format on
};

inline dynamic_array<uint8_t> BytesOf(const uint8_t* data, size_t size) { return dynamic_array<uint8_t>(data, data + size); }

// Googletest can compare standard vectors and print their elements when they differ.
inline std::vector<uint8_t> AsVector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Every field equal, with a failure for each that differs.
inline void ExpectRowsEqual(const LayoutRows& a, const LayoutRows& b)
{
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.signedByte, b.signedByte);
    EXPECT_EQ(a.unsignedByte, b.unsignedByte);
    EXPECT_EQ(a.character, b.character);
    EXPECT_EQ(a.signedShort, b.signedShort);
    EXPECT_EQ(a.unsignedShort, b.unsignedShort);
    EXPECT_EQ(a.signedInt, b.signedInt);
    EXPECT_EQ(a.unsignedInt, b.unsignedInt);
    EXPECT_EQ(a.single, b.single);
    EXPECT_EQ(a.signedLong, b.signedLong);
    EXPECT_EQ(a.unsignedLong, b.unsignedLong);
    EXPECT_EQ(a.real, b.real);
    // Both sides become std::string so that the characters are compared, not the pointers, and a
    // failure prints the text.
    EXPECT_EQ(std::string(a.text.c_str()), std::string(b.text.c_str()));
    EXPECT_EQ(std::vector<int32_t>(a.ints.begin(), a.ints.end()), std::vector<int32_t>(b.ints.begin(), b.ints.end()));
    EXPECT_EQ(std::vector<uint8_t>(a.bytes.begin(), a.bytes.end()), std::vector<uint8_t>(b.bytes.begin(), b.bytes.end()));
    EXPECT_EQ(AsVector(a.blob.GetData()), AsVector(b.blob.GetData()));
    EXPECT_EQ(a.streaming.offset, b.streaming.offset);
    EXPECT_EQ(a.streaming.size, b.streaming.size);
    EXPECT_EQ(std::string(a.streaming.path.c_str()), std::string(b.streaming.path.c_str()));
    // The loop indexes both arrays by the first one's size, so unequal counts must stop here. The
    // assertion leaves only this function: the position goes unchecked and the caller carries on.
    ASSERT_EQ(a.names.size(), b.names.size());
    for (size_t i = 0; i < a.names.size(); ++i)
        EXPECT_EQ(std::string(a.names[i].c_str()), std::string(b.names[i].c_str()));
    EXPECT_EQ(a.position.x, b.position.x);
    EXPECT_EQ(a.position.y, b.position.y);
    EXPECT_EQ(a.position.z, b.position.z);
}

template<class T>
dynamic_array<uint8_t> WriteToBytes(T& object, TransferOptionFlags flags = kTransferOptionNone)
{
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer(flags);
    // The writer must be tied to the memory cache before the object transfers its first field.
    transfer.GetCacheWriter().InitWrite(cache);
    object.Transfer(transfer);
    // Ends the cached write after the last field and before the array is handed back.
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// Reads the object from the whole array; returns the position the read ended at.
template<class Transfer = BinaryReadTransfer, class T>
uint64_t ReadFromBytes(const dynamic_array<uint8_t>& bytes, T& object)
{
    MemoryStreamCacheReader cache(bytes);
    // The transfer class comes first in the template list, so a caller can name just that one, as
    // in SwappedBinaryReadTransfer for swapped bytes, and let the object type be deduced.
    Transfer transfer;
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    object.Transfer(transfer);
    // Comparing this with the array's size shows whether the read used up everything; for either
    // sample image that is 152.
    return transfer.GetCacheReader().EndReading();
}
} // namespace morix::test
