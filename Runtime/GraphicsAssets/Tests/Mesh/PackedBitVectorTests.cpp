/*
 * Packs integers and floats into PackedBitVector streams and checks the stored bits as well as the
 * unpacked values. Integers take the width of the largest one; floats become codes spread over
 * m_Range from m_Start, with an optional adjustment of the width to the range. StreamValue and a
 * writer inside one test handle the bit layout without the library, so an error made alike in
 * packing and unpacking still shows. The last tests cover constant, empty, clamped and refused
 * input.
 */
#include "Runtime/GraphicsAssets/Mesh/PackedBitVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Reads value i of a stream bit by bit, least significant bit first across the bytes.
uint32_t StreamValue(const dynamic_array<uint8_t>& data, uint32_t bits, uint32_t index)
{
    uint32_t value = 0;
    for (uint32_t b = 0; b < bits; ++b)
    {
        // The position is counted across the whole stream. With 10-bit values, value 1 starts at
        // bit 10, which is bit 2 of byte 1. Widening to 64 bits before multiplying keeps large
        // indices from overflowing.
        const uint64_t bit = uint64_t(index) * bits + b;
        value |= uint32_t((data[bit / 8] >> (bit % 8)) & 1u) << b;
    }
    return value;
}

TEST(PackedBitVector, SmallIntegersPackLowBitsFirstIntoOneByte)
{
    const uint32_t values[3] = {1, 2, 3};
    PackedBitVectorInt vector;
    PackedBitVector::PackUInt32(vector, values, 3);
    EXPECT_EQ(vector.m_BitSize, 2);
    EXPECT_EQ(vector.m_NumItems, 3u);
    ASSERT_EQ(vector.m_Data.size(), 1u);
    // Two bits each, first value lowest: 1 + (2 << 2) + (3 << 4) = 1 + 8 + 48 = 57, or 0x39.
    EXPECT_EQ(vector.m_Data[0], 0x39);
}

TEST(PackedBitVector, IntegerBitSizeIsTheWidthOfTheLargestValue)
{
    struct Case
    {
        uint32_t maximum;
        uint8_t bits;
    };
    // The pair 31 and 32 sits on either side of a power of two, where the width steps from 5 to 6.
    // A maximum of 0 needs no bits and no data at all.
    const Case cases[] = {{0, 0}, {1, 1}, {31, 5}, {32, 6}, {65535, 16}, {0xFFFFFFFFu, 32}};
    for (const Case& c : cases)
    {
        // Masking the 1 with the maximum keeps it from exceeding a maximum of 0, which would
        // otherwise turn the zero-bit case into a one-bit one.
        const uint32_t values[4] = {0, c.maximum, c.maximum / 2, 1 & c.maximum};
        PackedBitVectorInt vector;
        PackedBitVector::PackUInt32(vector, values, 4);
        EXPECT_EQ(vector.m_BitSize, c.bits) << c.maximum;
        // Bits are rounded up to whole bytes: four 5-bit values are 20 bits and take 3 bytes.
        EXPECT_EQ(vector.m_Data.size(), (4u * c.bits + 7) / 8) << c.maximum;
        // Filled with 9 so that the zero-bit case has to write its zeros; leaving the output alone
        // would fail.
        uint32_t back[4] = {9, 9, 9, 9};
        ASSERT_TRUE(PackedBitVector::UnpackInts(vector, back));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(back[i], values[i]) << c.maximum;
    }
}

TEST(PackedBitVector, OddWidthsRunAcrossBytesAndLeaveTheHighBitsZero)
{
    std::vector<uint16_t> values;
    for (uint16_t i = 0; i < 11; ++i)
        values.push_back(static_cast<uint16_t>((i * 389u) % 1000u));
    PackedBitVectorInt vector;
    PackedBitVector::PackUInt16(vector, values.data(), int(values.size()));
    // The largest of the eleven values is 945, from i = 5, which needs 10 bits.
    ASSERT_EQ(vector.m_BitSize, 10);
    ASSERT_EQ(vector.m_Data.size(), 14u); // 110 bits
    for (uint32_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(StreamValue(vector.m_Data, 10, i), values[i]);
    // 110 bits fill 13 bytes and 6 bits of the last one, so its top two bits are padding.
    EXPECT_EQ(vector.m_Data[13] >> 6, 0);
    std::vector<uint16_t> back(values.size());
    ASSERT_TRUE(PackedBitVector::UnpackInts(vector, back.data()));
    EXPECT_EQ(back, values);
}

// Streams of every width written bit by bit here, 37 values each, so that the values near the
// end of the stream (within its last 8 bytes) are read as well as those before them.
TEST(PackedBitVector, EveryWidthUnpacksWhatABitByBitWriterStored)
{
    // A fixed non-zero seed for a xorshift generator: every run tests the same values, and a state
    // of zero would never leave zero.
    uint32_t state = 2463534242u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    constexpr uint32_t kCount = 37;
    for (uint32_t bits = 1; bits <= 32; ++bits)
    {
        SCOPED_TRACE(bits);
        std::vector<uint32_t> values(kCount);
        // Width 32 takes the whole number, because shifting a 32-bit 1 by 32 is undefined.
        for (uint32_t& value : values)
            value = bits == 32 ? next() : next() & ((1u << bits) - 1u);
        PackedBitVectorInt ints;
        ints.m_NumItems = kCount;
        ints.m_BitSize = static_cast<uint8_t>(bits);
        // The writer below only sets bits with OR, so the bytes must start at zero.
        ints.m_Data.resize_initialized((kCount * bits + 7) / 8, 0);
        for (uint32_t i = 0; i < kCount; ++i)
            for (uint32_t b = 0; b < bits; ++b)
            {
                const uint32_t bit = i * bits + b;
                ints.m_Data[bit / 8] = static_cast<uint8_t>(ints.m_Data[bit / 8] | (((values[i] >> b) & 1u) << (bit % 8)));
            }
        std::vector<uint32_t> back(kCount, 0xDEADBEEF);
        ASSERT_TRUE(PackedBitVector::UnpackInts(ints, back.data()));
        EXPECT_EQ(back, values);
        // Float codes are limited to 24 bits; the last test shows 25 being refused.
        if (bits > 24)
            continue;
        // The same stream as float codes, from item 5 on in chunks of 2 at a 12-byte stride.
        PackedBitVectorFloat floats;
        floats.m_NumItems = kCount;
        floats.m_BitSize = static_cast<uint8_t>(bits);
        floats.m_Start = -3.5f;
        floats.m_Range = 10.0f;
        floats.m_Data = ints.m_Data;
        // Code 0 decodes to -3.5 and the highest code to -3.5 + 10 = 6.5.
        const double scale = 10.0 / double((1u << bits) - 1u);
        // Each 12-byte step has room for three floats, of which two are written and compared.
        float out[16 * 3];
        // Sixteen chunks of two starting at item 5 end at item 5 + 32 = 37, exactly the item
        // count, so the final values of the stream are read too.
        ASSERT_TRUE(PackedBitVector::UnpackFloats(floats, out, 2, 12, 5, 16));
        for (uint32_t c = 0; c < 16; ++c)
            for (uint32_t i = 0; i < 2; ++i)
                EXPECT_EQ(out[c * 3 + i], static_cast<float>(double(values[5 + c * 2 + i]) * scale - 3.5)) << c << " " << i;
    }
}

// Codes of a float32 transcription of the quantisation in NumPy (values below, start -1.25,
// range 4).
TEST(PackedBitVector, FloatCodesMatchAnIndependentFloat32Quantisation)
{
    const float values[7] = {-1.25f, 0.1f, 0.3333333f, 2.75f, 1.0f, -0.6f, 2.0f};
    struct Case
    {
        int bits;
        uint32_t codes[7];
    };
    // Codes are rounded to the nearest: at 16 bits 0.3333333 gives about 25940.94 and is stored as
    // 25941. At 24 bits float32 precision shows: 1.0 gives 0.5625 * 16777215 = 9437183.44, yet its
    // code is 9437184. Computing in double would miss that code.
    const Case cases[] = {
        {5, {0, 10, 12, 31, 17, 5, 25}},
        {10, {0, 345, 405, 1023, 575, 166, 831}},
        {16, {0, 22118, 25941, 65535, 36863, 10649, 53247}},
        {24, {0, 5662310, 6640981, 16777215, 9437184, 2726297, 13631488}},
    };
    for (const Case& c : cases)
    {
        PackedBitVectorFloat vector;
        PackedBitVector::PackFloats(vector, values, 1, sizeof(float), 7, c.bits, false);
        ASSERT_EQ(vector.m_BitSize, c.bits);
        EXPECT_EQ(vector.m_Start, -1.25f);
        EXPECT_EQ(vector.m_Range, 4.0f);
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(StreamValue(vector.m_Data, c.bits, i), c.codes[i]) << c.bits << " " << i;
        float back[7];
        // A chunk count of -1 unpacks all items.
        ASSERT_TRUE(PackedBitVector::UnpackFloats(vector, back, 1, sizeof(float), 0, -1));
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(back[i], float(double(c.codes[i]) * (4.0 / double((1u << c.bits) - 1)) - 1.25)) << c.bits;
    }
}

TEST(PackedBitVector, ZeroHalfAndOneAtEightBits)
{
    const float values[3] = {0.0f, 0.5f, 1.0f};
    PackedBitVectorFloat vector;
    PackedBitVector::PackFloats(vector, values, 3, 12, 1, 8, false);
    EXPECT_EQ(vector.m_Start, 0.0f);
    EXPECT_EQ(vector.m_Range, 1.0f);
    ASSERT_EQ(vector.m_Data.size(), 3u);
    EXPECT_EQ(vector.m_Data[0], 0);
    // 0.5 * 255 = 127.5 rounds up to 128, so the value read back is 128 / 255, about 0.502, and
    // not 0.5.
    EXPECT_EQ(vector.m_Data[1], 128);
    EXPECT_EQ(vector.m_Data[2], 255);
    float back[3];
    ASSERT_TRUE(PackedBitVector::UnpackFloats(vector, back, 3, 12, 0, 1));
    EXPECT_EQ(back[1], float(128.0 / 255.0));
}

TEST(PackedBitVector, EqualValuesPackWithoutBitsAndEmptyInputLeavesInfiniteBounds)
{
    const float same[4] = {2.5f, 2.5f, 2.5f, 2.5f};
    PackedBitVectorFloat vector;
    // Sixteen bits are requested, but with a range of zero m_Start alone carries the value and
    // every item decodes to it.
    PackedBitVector::PackFloats(vector, same, 2, 8, 2, 16, true);
    EXPECT_EQ(vector.m_BitSize, 0);
    EXPECT_TRUE(vector.m_Data.empty());
    EXPECT_EQ(vector.m_Range, 0.0f);
    EXPECT_EQ(vector.m_Start, 2.5f);
    EXPECT_EQ(vector.m_NumItems, 4u);
    float back[4] = {};
    ASSERT_TRUE(PackedBitVector::UnpackFloats(vector, back, 2, 8, 0, -1));
    for (float value : back)
        EXPECT_EQ(value, 2.5f);

    PackedBitVectorFloat empty;
    // The null pointer goes with a count of zero. The minimum and maximum keep their starting
    // infinities, and negative minus positive infinity gives the range of negative infinity.
    PackedBitVector::PackFloats(empty, nullptr, 3, 12, 0, 10, false);
    EXPECT_EQ(empty.m_NumItems, 0u);
    EXPECT_EQ(empty.m_Start, std::numeric_limits<float>::infinity());
    EXPECT_EQ(empty.m_Range, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(empty.m_Data.empty());
}

TEST(PackedBitVector, RangeAdaptionMovesTheBitCountWithinZeroToTwentyFour)
{
    struct Case
    {
        float range;
        int requested;
        int bits;
    };
    // ceil(log2(range)) is added: 3 for a range of 5, -2 for 0.2, far below 0 for 1e-9.
    const Case cases[] = {{5.0f, 10, 13}, {0.2f, 10, 8}, {1e-9f, 10, 0}, {1e9f, 10, 24}, {1.0f, 10, 10}};
    // The outer cases hit the limits: 1e9 adds 30 for 40 bits, held at 24, and 1e-9 adds -29 for
    // -19, held at 0.
    for (const Case& c : cases)
    {
        const float values[2] = {0.0f, c.range};
        PackedBitVectorFloat vector;
        PackedBitVector::PackFloats(vector, values, 2, 8, 1, c.requested, true);
        EXPECT_EQ(vector.m_BitSize, c.bits) << c.range;
    }
}

TEST(PackedBitVector, ShortStreamsLargeBitSizesAndItemsPastTheEndAreRefused)
{
    const uint32_t values[5] = {1, 7, 3, 0, 5};
    PackedBitVectorInt ints;
    PackedBitVector::PackUInt32(ints, values, 5);
    uint32_t back[6];
    PackedBitVectorInt shortened = ints;
    // Five 3-bit values need 15 bits, so 2 bytes; with one removed the stream is too short.
    shortened.m_Data.resize(shortened.m_Data.size() - 1);
    EXPECT_FALSE(PackedBitVector::UnpackInts(shortened, back));
    PackedBitVectorInt wide = ints;
    wide.m_BitSize = 33;
    EXPECT_FALSE(PackedBitVector::UnpackInts(wide, back));

    const float floats[4] = {0, 1, 2, 3};
    PackedBitVectorFloat vector;
    PackedBitVector::PackFloats(vector, floats, 1, 4, 4, 8, false);
    float out[8];
    // Starting at item 1, two chunks of two would end at item 5 of 4. The next call ends at item 4
    // exactly and is accepted.
    EXPECT_FALSE(PackedBitVector::UnpackFloats(vector, out, 2, 8, 1, 2));
    EXPECT_TRUE(PackedBitVector::UnpackFloats(vector, out, 1, 4, 1, 3));
    PackedBitVectorFloat wideFloat = vector;
    wideFloat.m_BitSize = 25;
    EXPECT_FALSE(PackedBitVector::UnpackFloats(wideFloat, out, 1, 4, 0, -1));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
