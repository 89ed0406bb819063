/*
 * Writes small objects with WriteToBytes, which runs their Transfer, and compares the result with
 * bytes spelled out in the test. Because nothing is read back, a mistake shared by writer and
 * reader cannot cancel itself out. Together the cases fix the little-endian byte order, the 32-bit
 * size in front of strings, arrays and typeless blocks, and the places where zero padding to 4
 * bytes appears.
 */
#include "Runtime/Serialization/BinaryWriteTransfer.h"

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/Math/Color.h"
#include "Tools/TestSupport/LayoutImages.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::AsVector;
using test::WriteToBytes;

TEST(BinaryWriteTransfer, WritesEveryLayoutRowAsTheReferenceImage)
{
    test::LayoutRows rows = test::MakeSampleRows();
    const dynamic_array<uint8_t> bytes = WriteToBytes(rows);
    EXPECT_EQ(AsVector(bytes), std::vector<uint8_t>(std::begin(test::kLittleEndianImage), std::end(test::kLittleEndianImage)));
}

struct StringCase
{
    const char* text;
    std::vector<uint8_t> expected;
};

struct OneString
{
    String value;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(value, "m_Value");
    }
};

TEST(BinaryWriteTransfer, StringsStoreLengthCharactersAndPadding)
{
    // The lengths sit on both sides of the alignment: "abcd" ends at offset 8 and needs no
    // padding, while "hello" ends at 9 and gets three zeros to reach 12.
    const StringCase cases[] = {
        {"", {0, 0, 0, 0}},
        {"abcd", {4, 0, 0, 0, 'a', 'b', 'c', 'd'}},
        {"hello", {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}},
        {"x", {1, 0, 0, 0, 'x', 0, 0, 0}},
    };
    for (const StringCase& c : cases)
    {
        OneString object{String(c.text)};
        EXPECT_EQ(AsVector(WriteToBytes(object)), c.expected) << '"' << c.text << '"';
    }
}

// A behaviour's own fields after its component reference: "m_Enabled" as one byte and the
// alignment the routine requests.
struct EnabledToggle
{
    uint8_t enabled = 1;
    // Four different bytes, so the expected 4, 3, 2, 1 shows the byte order as well as the offset.
    int32_t following = 0x01020304;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled", kMetaFlagEnabledToggle);
        // Moves the position from 1 to 4. Without it the int would follow directly at offset 1, as
        // a one-byte field gets no padding by itself.
        transfer.Align();
        transfer.Transfer(following, "m_Following");
    }
};

TEST(BinaryWriteTransfer, OneByteFieldIsPaddedOnlyWhereTheRoutineAligns)
{
    EnabledToggle toggle;
    EXPECT_EQ(AsVector(WriteToBytes(toggle)), (std::vector<uint8_t>{1, 0, 0, 0, 4, 3, 2, 1}));
}

struct TypelessOnly
{
    TypelessData blob;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(blob, "m_Blob");
    }
};

TEST(BinaryWriteTransfer, TypelessBlockOfZeroBytesIsItsSizeAlone)
{
    TypelessOnly object;
    EXPECT_EQ(AsVector(WriteToBytes(object)), (std::vector<uint8_t>{0, 0, 0, 0}));
    // One byte makes the block 4 + 1 + 3 = 8 bytes long; the padding comes from the typeless
    // transfer, since the object's Transfer does not align.
    object.blob.GetData().push_back(0x11);
    EXPECT_EQ(AsVector(WriteToBytes(object)), (std::vector<uint8_t>{1, 0, 0, 0, 0x11, 0, 0, 0}));
}

struct ShortArray
{
    dynamic_array<uint16_t> values;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(values, "m_Values");
    }
};

// The odd count of 1001 leaves the data at 4 + 2002 = 2006, so two zero bytes must follow to reach
// 2008. The values go up to 7000, which fits 16 bits without wrapping and uses both bytes of an
// element.
TEST(BinaryWriteTransfer, ArraysLongerThanABlockCrossBlocksIntact)
{
    ShortArray big;
    for (uint32_t i = 0; i < 1001; ++i)
        big.values.push_back(static_cast<uint16_t>(i * 7));
    const dynamic_array<uint8_t> bytes = WriteToBytes(big);
    ASSERT_EQ(bytes.size(), 4u + 2002u + 2u);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 1001);
    for (uint32_t i = 0; i < 1001; ++i)
        ASSERT_EQ(bytes[4 + 2 * i] | bytes[5 + 2 * i] << 8, static_cast<uint16_t>(i * 7)) << i;
    EXPECT_EQ(bytes[2006], 0);
    EXPECT_EQ(bytes[2007], 0);
}

TEST(BinaryWriteTransfer, PackedColorKeepsItsByteOrder)
{
    ColorRGBA32 color(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(AsVector(WriteToBytes(color)), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
