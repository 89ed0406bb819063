/*
 * Checks ConvertVertexChannels and its format rules by building raw vertex blocks, converting one
 * into another and comparing bytes. Most tests describe each side with a ChannelSide, put source
 * bytes into its block, call Convert and read the destination block back. Two tests run over
 * tables of ConversionRow, others generate their input in loops. Because destination blocks start
 * as 0xCD, a test can also prove that something was not written. Expected results come from
 * literals, from a separately written formula or from the processor's F16C instruction.
 */
#include "Runtime/GraphicsFormats/Vertex/VertexDataConversion.h"

#include <cpuid.h>
#include <gtest/gtest.h>
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Foundation/Math/HalfFloat.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Copies the floats bit for bit, so a NaN or a negative zero reaches the converter unchanged.
std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Takes bit patterns, not numbers: 0x3C00 is 1.0, 0xC000 is -2.0 and 0x3800 is 0.5.
std::vector<uint8_t> Halves(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> bytes(values.size() * 2);
    if (!bytes.empty())
        std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Takes int so that signed and unsigned bytes need no cast in the tables. Only the low eight bits
// are kept: -127 is stored as 0x81 and 255 as 0xFF.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int value : values)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

// T sets the width of each stored element, so the tables name it: the values 7 and 9 take 4 bytes
// as uint16_t and 8 bytes as uint32_t.
template<class T>
std::vector<uint8_t> Integers(std::initializer_list<T> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    if (!bytes.empty())
        std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// One channel on each side, in stream 0 of its own block, with the given stride (the element
// size when 0). Destination bytes start as 0xCD so that untouched bytes show.
struct ChannelSide
{
    // Only entry 0 is filled in; the other streams stay zero and carry no channels.
    StreamInfo streams[kMaxVertexStreams] = {};
    ChannelLayout channels{};
    // Holds 16 bytes more than the vertices need, so a test may look at the byte just after the
    // last element.
    std::vector<uint8_t> block;

    // A stride of 0 is replaced by the element size, so a test that needs a real zero stride has
    // to set it after construction.
    ChannelSide(int channel, uint8_t format, uint8_t dimension, uint32_t vertexCount, uint8_t stride = 0)
    {
        const uint8_t elementSize = GetChannelElementSize(format, dimension);
        streams[0] = StreamInfo{1u << channel, 0, 0, stride != 0 ? stride : elementSize, 0};
        channels[channel] = ChannelInfo{0, 0, format, dimension};
        // One vertex of Float x3 gives 12 + 16 = 28 bytes.
        block.assign(static_cast<size_t>(streams[0].stride) * vertexCount + 16, 0xCD);
    }
};

// Both sides must have been built for this same channel, since the one mask selects it in the
// source and in the destination.
void Convert(uint32_t vertexCount, int channel, const ChannelSide& source, ChannelSide& destination)
{
    ConvertVertexChannels(vertexCount, 1 << channel, source.streams, source.channels, source.block.data(), destination.streams,
                          destination.channels, destination.block.data());
}

// One table entry, holding the raw bytes of a single vertex before and after the conversion.
struct ConversionRow
{
    const char* what;
    int channel;
    uint8_t sourceFormat;
    uint8_t sourceDimension;
    std::vector<uint8_t> source;
    uint8_t destinationFormat;
    uint8_t destinationDimension;
    // Its length also decides how many destination bytes are compared, so it has to cover the
    // whole destination element.
    std::vector<uint8_t> expected;
};

// Given as a bit pattern so that the expected values rest on one exact float and not on how a
// division happens to round.
float SNorm8Scale() { return std::bit_cast<float>(0x3C010204u); }

// The count of registers is checked first: __get_cpuid returns 0 when the processor lacks the
// leaf, and ecx would then tell nothing.
bool HasF16c()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
}

// The target attribute enables the instruction for this function alone, so the rest of the program
// needs no F16C build flag. Call it only after HasF16c returned true, otherwise the processor
// raises an illegal instruction. Exact ties go to the even neighbour here.
__attribute__((target("f16c"))) uint16_t F16cFromFloat(float value)
{
    return static_cast<uint16_t>(_mm_extract_epi16(_mm_cvtps_ph(_mm_set_ss(value), _MM_FROUND_TO_NEAREST_INT), 0));
}

// Runs each row on a single vertex with tightly packed elements, then compares the written bytes
// and the byte that follows them.
TEST(VertexDataConversion, EverySupportedPairFollowsItsRule)
{
    // The byte rows pin clamping and rounding. For UNorm8 and colour, 0.5 * 255 = 127.5 becomes
    // 128, 1.2 becomes 255, and -0.1 and NaN become 0. For SNorm8 halves round upwards, not away
    // from zero: 63.5 becomes 64 but -63.5 becomes -63, while -31.75 becomes -32. Values below -1
    // stop at -127. Integer rows narrow to the low bits: 376 - 256 = 120.
    const ConversionRow rows[] = {
        {"float to half", 1, kVertexFormatFloat, 3, Floats({1.0f, -2.0f, 0.5f}), kVertexFormatFloat16, 3, Halves({0x3C00, 0xC000, 0x3800})},
        {"float to colour", 2, kVertexFormatFloat, 4, Floats({0.5f, 1.2f, -0.1f, 1.0f}), kVertexFormatColor, 4, Bytes({128, 255, 0, 255})},
        {"float to unorm8", 3, kVertexFormatFloat, 4, Floats({0.5f, 1.2f, -0.1f, NAN}), kVertexFormatUNorm8, 4, Bytes({128, 255, 0, 0})},
        {"float to snorm8", 1, kVertexFormatFloat, 4, Floats({-1.0f, -0.5f, 0.5f, 2.0f}), kVertexFormatSNorm8, 4, Bytes({-127, -63, 64, 127})},
        {"float to snorm8 below -1", 1, kVertexFormatFloat, 2, Floats({-3.0f, -0.25f}), kVertexFormatSNorm8, 2, Bytes({-127, -32})},
        {"half to float", 3, kVertexFormatFloat16, 2, Halves({0x0001, 0xBC00}), kVertexFormatFloat, 2, Floats({std::ldexp(1.0f, -24), -1.0f})},
        {"half to colour", 2, kVertexFormatFloat16, 2, Halves({0x3800, 0x3C00}), kVertexFormatColor, 2, Bytes({128, 255})},
        {"half to unorm8", 3, kVertexFormatFloat16, 2, Halves({0xB800, 0x4000}), kVertexFormatUNorm8, 2, Bytes({0, 255})},
        {"half to snorm8", 1, kVertexFormatFloat16, 2, Halves({0xB800, 0x3800}), kVertexFormatSNorm8, 2, Bytes({-63, 64})},
        {"colour to float", 2, kVertexFormatColor, 2, Bytes({255, 128}), kVertexFormatFloat, 2, Floats({1.0f, 128.0f / 255.0f})},
        {"unorm8 to float", 3, kVertexFormatUNorm8, 1, Bytes({51}), kVertexFormatFloat, 1, Floats({51.0f / 255.0f})},
        {"colour to half", 2, kVertexFormatColor, 2, Bytes({255, 0}), kVertexFormatFloat16, 2, Halves({0x3C00, 0x0000})},
        {"unorm8 to half", 3, kVertexFormatUNorm8, 1, Bytes({128}), kVertexFormatFloat16, 1, Halves({FloatToHalf(128.0f / 255.0f)})},
        {"snorm8 to float", 1, kVertexFormatSNorm8, 3, Bytes({-128, 127, -1}), kVertexFormatFloat, 3,
         Floats({-128.0f * SNorm8Scale(), 127.0f * SNorm8Scale(), -SNorm8Scale()})},
        {"snorm8 to half", 1, kVertexFormatSNorm8, 2, Bytes({-128, 127}), kVertexFormatFloat16, 2, Halves({0xBC08, 0x3C00})},
        {"uint16 to sint32", 4, kVertexFormatUInt16, 1, Integers<uint16_t>({0xFFFF}), kVertexFormatSInt32, 1, Integers<int32_t>({65535})},
        {"sint16 to uint32", 4, kVertexFormatSInt16, 1, Integers<int16_t>({-1}), kVertexFormatUInt32, 1, Integers<uint32_t>({0xFFFFFFFFu})},
        {"uint32 to uint8", 4, kVertexFormatUInt32, 1, Integers<uint32_t>({376}), kVertexFormatUInt8, 1, Bytes({120})},
    };
    for (const ConversionRow& row : rows)
    {
        ChannelSide source(row.channel, row.sourceFormat, row.sourceDimension, 1);
        if (!row.source.empty())
            std::memcpy(source.block.data(), row.source.data(), row.source.size());
        ChannelSide destination(row.channel, row.destinationFormat, row.destinationDimension, 1);
        Convert(1, row.channel, source, destination);
        // Cuts the block down to the element itself, leaving out the 16 extra bytes.
        const std::vector<uint8_t> written(destination.block.begin(), destination.block.begin() + static_cast<long>(row.expected.size()));
        EXPECT_EQ(written, row.expected) << row.what;
        // The first byte past the element must keep its marker, which catches a conversion that
        // writes too many components or too wide a type.
        EXPECT_EQ(destination.block[row.expected.size()], 0xCD) << row.what;
    }
    // -1.0078740 exactly: no clamping on the way back from SNorm8.
    EXPECT_FLOAT_EQ(-128.0f * SNorm8Scale(), -1.0078740f);
}

// The destination has more components than the source in all rows but one, so the bytes under test
// are mainly those with no source value. The fill is converted too: 1.0 appears as 0x3C00 in
// Float16, 255 in a colour and 127 in SNorm8.
TEST(VertexDataConversion, FillValuesOfMissingComponents)
{
    const ConversionRow rows[] = {
        // Across formats the fourth component of the position is 1.0; of other channels 0.
        {"position half x3 to float x4", 0, kVertexFormatFloat16, 3, Halves({0x3C00, 0x4000, 0x4200}), kVertexFormatFloat, 4,
         Floats({1.0f, 2.0f, 3.0f, 1.0f})},
        {"normal half x3 to float x4", 1, kVertexFormatFloat16, 3, Halves({0x3C00, 0x4000, 0x4200}), kVertexFormatFloat, 4,
         Floats({1.0f, 2.0f, 3.0f, 0.0f})},
        {"position float x3 to half x4", 0, kVertexFormatFloat, 3, Floats({0, 0, 0}), kVertexFormatFloat16, 4, Halves({0, 0, 0, 0x3C00})},
        {"colour float x3 to colour x4", 2, kVertexFormatFloat, 3, Floats({1, 1, 1}), kVertexFormatColor, 4, Bytes({255, 255, 255, 0})},
        {"position float x2 to colour x4", 0, kVertexFormatFloat, 2, Floats({0, 1}), kVertexFormatColor, 4, Bytes({0, 255, 0, 255})},
        {"position float x2 to snorm8 x4", 0, kVertexFormatFloat, 2, Floats({0, 1}), kVertexFormatSNorm8, 4, Bytes({0, 127, 0, 127})},
        {"position snorm8 x1 to float x4", 0, kVertexFormatSNorm8, 1, Bytes({127}), kVertexFormatFloat, 4,
         Floats({127.0f * SNorm8Scale(), 0, 0, 1})},
        // Integer destinations take 0 throughout, the position's fourth component too.
        {"position uint16 x2 to uint32 x4", 0, kVertexFormatUInt16, 2, Integers<uint16_t>({7, 9}), kVertexFormatUInt32, 4,
         Integers<uint32_t>({7, 9, 0, 0})},
        // The same format copies bit for bit and fills with 0, the position included.
        {"position float x2 to float x4", 0, kVertexFormatFloat, 2, Floats({5, 6}), kVertexFormatFloat, 4, Floats({5, 6, 0, 0})},
        {"position float x3 to float x4", 0, kVertexFormatFloat, 3, Floats({5, 6, 7}), kVertexFormatFloat, 4, Floats({5, 6, 7, 0})},
        {"texcoord float x4 to float x2", 3, kVertexFormatFloat, 4, Floats({5, 6, 7, 8}), kVertexFormatFloat, 2, Floats({5, 6})},
        {"colour colour x3 to colour x4", 2, kVertexFormatColor, 3, Bytes({1, 2, 3}), kVertexFormatColor, 4, Bytes({1, 2, 3, 0})},
        // A source without components writes only the fill values.
        {"position float x0 to half x4", 0, kVertexFormatFloat, 0, {}, kVertexFormatFloat16, 4, Halves({0, 0, 0, 0x3C00})},
    };
    for (const ConversionRow& row : rows)
    {
        // The source stride is kept non-zero: a stride of 0 converts nothing.
        ChannelSide source(row.channel, row.sourceFormat, row.sourceDimension, 1, 16);
        // The row without source components has no bytes to copy; its source block keeps 0xCD,
        // which must not show up in the result.
        if (!row.source.empty())
            std::memcpy(source.block.data(), row.source.data(), row.source.size());
        ChannelSide destination(row.channel, row.destinationFormat, row.destinationDimension, 1);
        Convert(1, row.channel, source, destination);
        const std::vector<uint8_t> written(destination.block.begin(), destination.block.begin() + static_cast<long>(row.expected.size()));
        EXPECT_EQ(written, row.expected) << row.what;
    }
}

// Both sides leave a gap after each element, so stepping by the element size instead of the stride
// would read or write the wrong bytes from the second vertex on.
TEST(VertexDataConversion, StepsByStridesAndStopsOnAZeroStride)
{
    // Three Float x2 texture coordinates at a stride of 12 into Float16 x2 at a stride of 8.
    ChannelSide source(3, kVertexFormatFloat, 2, 3, 12);
    for (int vertex = 0; vertex < 3; ++vertex)
    {
        // Vertex 2 holds 2.0 and 2.5 at byte 24; the 4 bytes after them stay 0xCD.
        const float values[2] = {static_cast<float>(vertex), static_cast<float>(vertex) + 0.5f};
        std::memcpy(source.block.data() + vertex * 12, values, 8);
    }
    ChannelSide destination(3, kVertexFormatFloat16, 2, 3, 8);
    Convert(3, 3, source, destination);
    for (int vertex = 0; vertex < 3; ++vertex)
    {
        uint16_t halves[2];
        std::memcpy(halves, destination.block.data() + vertex * 8, 4);
        EXPECT_EQ(halves[0], FloatToHalf(static_cast<float>(vertex)));
        EXPECT_EQ(halves[1], FloatToHalf(static_cast<float>(vertex) + 0.5f));
        // The two halves fill bytes 0 to 3 of the 8-byte step, so byte 4 belongs to the gap and
        // must keep its marker.
        EXPECT_EQ(destination.block[vertex * 8 + 4], 0xCD);
    }

    ChannelSide still(3, kVertexFormatFloat, 2, 3);
    // Set here and not through the constructor, which would turn 0 into the element size.
    still.streams[0].stride = 0;
    ChannelSide untouched(3, kVertexFormatFloat16, 2, 3);
    Convert(3, 3, still, untouched);
    EXPECT_EQ(untouched.block[0], 0xCD);

    // Channels outside the mask, and a mask of 0 or below, are left alone.
    ConvertVertexChannels(3, 0, source.streams, source.channels, source.block.data(), untouched.streams, untouched.channels,
                          untouched.block.data());
    // As a signed mask, -1 has all bits set but counts as below 0, so it must not be taken to mean
    // all channels.
    ConvertVertexChannels(3, -1, source.streams, source.channels, source.block.data(), untouched.streams, untouched.channels,
                          untouched.block.data());
    ConvertVertexChannels(3, 1 << 4, source.streams, source.channels, source.block.data(), untouched.streams, untouched.channels,
                          untouched.block.data());
    // One check serves the three calls above: a write by any of them to the first element would
    // have replaced the marker.
    EXPECT_EQ(untouched.block[0], 0xCD);
}

// Walks the full square of format numbers and compares the support query with a rule written out
// here. For each refused pair it also runs a conversion, which must log one error and leave the
// destination alone.
TEST(VertexDataConversion, UnsupportedPairsAreReportedWithTheirNumbers)
{
    // Restates the rule by groups of formats. Equal formats are supported even where no other pair
    // is, as with UNorm16 to UNorm16, because they are copied.
    auto expectedSupported = [](uint32_t from, uint32_t to) {
        const bool fromFloat = from == kVertexFormatFloat || from == kVertexFormatFloat16;
        const bool fromByte = from == kVertexFormatColor || from == kVertexFormatUNorm8 || from == kVertexFormatSNorm8;
        const bool toFloat = to == kVertexFormatFloat || to == kVertexFormatFloat16;
        const bool toByte = to == kVertexFormatColor || to == kVertexFormatUNorm8 || to == kVertexFormatSNorm8;
        // Relies on the integer formats being numbered last, from UInt8 upwards. A new format
        // added behind them would be taken for an integer here.
        const bool integers = from >= kVertexFormatUInt8 && to >= kVertexFormatUInt8;
        return from == to || (fromFloat && (toFloat || toByte)) || (fromByte && toFloat) || integers;
    };
    int unsupported = 0;
    for (uint32_t from = 0; from < kVertexFormatCount; ++from)
    {
        for (uint32_t to = 0; to < kVertexFormatCount; ++to)
        {
            EXPECT_EQ(IsSupportedVertexConversion(from, to), expectedSupported(from, to)) << from << " to " << to;
            if (expectedSupported(from, to))
                continue;
            ++unsupported;
            ChannelSide source(1, static_cast<uint8_t>(from), 2, 2);
            // The dimensions differ on purpose, 2 against 3, so that swapped numbers in the
            // message would be noticed. There are two vertices but one expected message, so a
            // report per vertex would fail.
            ChannelSide destination(1, static_cast<uint8_t>(to), 3, 2);
            // Created anew for each pair, so it holds only the messages of the one conversion
            // below.
            test::LogCapture log;
            Convert(2, 1, source, destination);
            const std::string expected = "Unsupported conversion of vertex data (format " + std::to_string(from) + " to " +
                                         std::to_string(to) + ", dimensions 2 to 3)";
            // ASSERT and not EXPECT, because the next line reads record 0 and needs it to exist.
            ASSERT_EQ(log.Messages(), std::vector<std::string>{expected});
            EXPECT_EQ(log.Records()[0].type, kLogTypeError);
            EXPECT_EQ(destination.block[0], 0xCD);
        }
    }
    // Colour and UNorm8 never into each other; UNorm16 and SNorm16 into nothing.
    EXPECT_FALSE(IsSupportedVertexConversion(kVertexFormatColor, kVertexFormatUNorm8));
    EXPECT_FALSE(IsSupportedVertexConversion(kVertexFormatUNorm8, kVertexFormatColor));
    EXPECT_FALSE(IsSupportedVertexConversion(kVertexFormatUNorm16, kVertexFormatFloat));
    // Shows that the branch for refused pairs was really entered.
    EXPECT_GT(unsupported, 0);
}

// Channel 0 has an unsupported pair and channel 1 a supported one in the same stream. The failure
// of the first must neither stop the second nor be reported once per vertex.
TEST(VertexDataConversion, OneReportPerChannelAndTheOthersStillConvert)
{
    // One stream table serves both sides: channel 0 lies at byte 0, channel 1 at byte 4, and the
    // stride is 8 before and after.
    StreamInfo streams[kMaxVertexStreams] = {StreamInfo{0x03, 0, 0, 8, 0}};
    ChannelLayout from{};
    from[0] = ChannelInfo{0, 0, kVertexFormatUNorm16, 2};
    from[1] = ChannelInfo{0, 4, kVertexFormatFloat, 1};
    ChannelLayout to = from;
    to[0].format = kVertexFormatFloat;
    to[0].dimension = 1;
    to[1].format = kVertexFormatFloat16;
    std::vector<uint8_t> source(8 * 4 + 16, 0);
    for (int vertex = 0; vertex < 4; ++vertex)
    {
        const float value = 2.0f;
        std::memcpy(source.data() + vertex * 8 + 4, &value, 4);
    }
    std::vector<uint8_t> destination(source.size(), 0xCD);
    test::LogCapture log;
    ConvertVertexChannels(4, 0x03, streams, from, source.data(), streams, to, destination.data());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Unsupported conversion of vertex data (format 5 to 0, dimensions 2 to 1)"});
    for (int vertex = 0; vertex < 4; ++vertex)
    {
        uint16_t half;
        std::memcpy(&half, destination.data() + vertex * 8 + 4, 2);
        EXPECT_EQ(half, 0x4000);
        // The source bytes here are 0, so a conversion that ran in spite of the report would have
        // replaced the marker.
        EXPECT_EQ(destination[vertex * 8], 0xCD);
    }
}

// Samples the whole range of float bit patterns and compares each result with the hardware. A
// difference is accepted only where the value lies exactly between two halves and the converter
// chose the larger magnitude.
TEST(VertexDataConversion, FloatToHalfMatchesF16cButForTiesAwayFromZero)
{
    if (!HasF16c())
        GTEST_SKIP() << "no F16C on this processor";
    // Being odd, the step takes the samples through all patterns of the low 13 bits, the ones
    // dropped for a normal half. That includes 0x1000, which makes a tie. About a million samples
    // result.
    constexpr uint64_t kStep = 4093;
    const uint32_t count = static_cast<uint32_t>((uint64_t(1) << 32) / kStep);
    ChannelSide source(3, kVertexFormatFloat, 1, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t bits = static_cast<uint32_t>(i * kStep);
        std::memcpy(source.block.data() + static_cast<size_t>(i) * 4, &bits, 4);
    }
    ChannelSide destination(3, kVertexFormatFloat16, 1, count);
    Convert(count, 3, source, destination);
    int ties = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t bits = static_cast<uint32_t>(i * kStep);
        const float value = std::bit_cast<float>(bits);
        uint16_t ours;
        std::memcpy(&ours, destination.block.data() + static_cast<size_t>(i) * 2, 2);
        // NaNs are checked by formula and leave the loop early, since the distances below would be
        // NaN and never compare equal. The forced bit keeps the mantissa from becoming 0, which
        // would mean infinity: 0x7F800001 gives 0x7D00.
        if (std::isnan(value))
        {
            // The top ten mantissa bits with bit 8 forced on.
            EXPECT_EQ(ours, static_cast<uint16_t>(((bits >> 16) & 0x8000u) | 0x7C00u | ((bits >> 13) & 0x3FFu) | 0x100u)) << std::hex << bits;
            continue;
        }
        const uint16_t reference = F16cFromFloat(value);
        if (ours == reference)
            continue;
        // Only an exact tie may differ, and then ours is the one further from zero.
        const double distanceOurs = std::fabs(static_cast<double>(HalfToFloat(ours)) - value);
        const double distanceReference = std::fabs(static_cast<double>(HalfToFloat(reference)) - value);
        ASSERT_EQ(distanceOurs, distanceReference) << std::hex << bits;
        // Without the sign bit, half patterns grow with magnitude, so adding 1 gives the next half
        // away from zero: 0x3C01 against 0x3C00.
        ASSERT_EQ((ours & 0x7FFF), (reference & 0x7FFF) + 1) << std::hex << bits;
        ++ties;
    }
    // Proves that the samples did contain ties on which the two roundings disagree.
    EXPECT_GT(ties, 0);

    // 1 + 2^-11 lies midway between 0x3C00 and 0x3C01 and goes up, likewise for the negative
    // value. 65520 lies midway between 65504, the largest half, and 65536, so it becomes infinity.
    // 65519 is no tie; it is nearer to 65504 and gives 0x7BFF.
    const float exactTies[] = {1.0f + std::ldexp(1.0f, -11), 65520.0f, 65519.0f, -(1.0f + std::ldexp(1.0f, -11))};
    const uint16_t expected[] = {0x3C01, 0x7C00, 0x7BFF, 0xBC01};
    ChannelSide tieSource(3, kVertexFormatFloat, 1, 4);
    std::memcpy(tieSource.block.data(), exactTies, sizeof(exactTies));
    ChannelSide tieDestination(3, kVertexFormatFloat16, 1, 4);
    Convert(4, 3, tieSource, tieDestination);
    for (int i = 0; i < 4; ++i)
    {
        uint16_t half;
        std::memcpy(&half, tieDestination.block.data() + i * 2, 2);
        EXPECT_EQ(half, expected[i]) << exactTies[i];
    }
}

// Covers all 256 byte values through the converter, then holds the single-value functions to the
// same results.
TEST(VertexDataConversion, ByteToHalfTablesAreTheHalvesOfTheQuotients)
{
    ChannelSide unorm(3, kVertexFormatColor, 1, 256);
    ChannelSide snorm(3, kVertexFormatSNorm8, 1, 256);
    // The elements are one byte wide and tightly packed, so the vertex number is also the byte
    // index and the value.
    for (int b = 0; b < 256; ++b)
    {
        unorm.block[b] = static_cast<uint8_t>(b);
        snorm.block[b] = static_cast<uint8_t>(b);
    }
    ChannelSide unormHalves(3, kVertexFormatFloat16, 1, 256);
    ChannelSide snormHalves(3, kVertexFormatFloat16, 1, 256);
    Convert(256, 3, unorm, unormHalves);
    Convert(256, 3, snorm, snormHalves);
    for (int b = 0; b < 256; ++b)
    {
        uint16_t fromUNorm;
        uint16_t fromSNorm;
        std::memcpy(&fromUNorm, unormHalves.block.data() + b * 2, 2);
        std::memcpy(&fromSNorm, snormHalves.block.data() + b * 2, 2);
        EXPECT_EQ(fromUNorm, FloatToHalf(static_cast<float>(b) / 255.0f)) << b;
        // The cast to int8_t gives the byte its sign: 255 stands for -1 / 127 and 128 for -128 /
        // 127, which is not clamped to -1.
        EXPECT_EQ(fromSNorm, FloatToHalf(static_cast<float>(static_cast<int8_t>(b)) / 127.0f)) << b;
        EXPECT_EQ(UNorm8ToHalf(static_cast<uint8_t>(b)), fromUNorm);
        EXPECT_EQ(SNorm8ToHalf(static_cast<uint8_t>(b)), fromSNorm);
    }
}

// Converts each pattern between all pairs of the six integer formats and compares with a 64-bit
// calculation done here.
TEST(VertexDataConversion, IntegerCastsWidenBySignAndNarrowToLowBits)
{
    const uint32_t integerFormats[] = {kVertexFormatUInt8,  kVertexFormatSInt8,  kVertexFormatUInt16,
                                       kVertexFormatSInt16, kVertexFormatUInt32, kVertexFormatSInt32};
    // Picked around the sign bits of 8, 16 and 32 bits, with two mixed values. 0x1F4 is 500, which
    // narrows to 0xF4 = 244.
    const uint32_t patterns[] = {0x00000000u, 0x0000007Fu, 0x00000080u, 0x000000FFu, 0x00008000u, 0x0000FFFFu, 0x80000000u, 0xFFFFFFFFu,
                                 0x12345678u, 0x000001F4u};
    for (uint32_t from : integerFormats)
    {
        const uint32_t fromBytes = GetVertexFormatSize(from);
        const bool fromSigned = from == kVertexFormatSInt8 || from == kVertexFormatSInt16 || from == kVertexFormatSInt32;
        for (uint32_t to : integerFormats)
        {
            const uint32_t toBytes = GetVertexFormatSize(to);
            ChannelSide source(4, static_cast<uint8_t>(from), 1, std::size(patterns));
            ChannelSide destination(4, static_cast<uint8_t>(to), 1, std::size(patterns));
            for (size_t i = 0; i < std::size(patterns); ++i)
                std::memcpy(source.block.data() + i * fromBytes, &patterns[i], fromBytes);
            Convert(std::size(patterns), 4, source, destination);
            for (size_t i = 0; i < std::size(patterns); ++i)
            {
                // The source value: its low bytes, extended by its top bit when signed.
                const uint64_t lowMask = fromBytes == 4 ? 0xFFFFFFFFull : (1ull << (8 * fromBytes)) - 1;
                uint64_t value = patterns[i] & lowMask;
                if (fromSigned && (value >> (8 * fromBytes - 1)) != 0)
                    value |= ~lowMask;
                // Starts at 0 because memcpy fills only the low toBytes bytes on this
                // little-endian processor.
                uint64_t written = 0;
                std::memcpy(&written, destination.block.data() + i * toBytes, toBytes);
                // Cuts the extended value to the destination width. 0x80 from SInt8 becomes 0xFF80
                // in UInt16, but from UInt8 it becomes 0x0080.
                const uint64_t toMask = toBytes == 4 ? 0xFFFFFFFFull : (1ull << (8 * toBytes)) - 1;
                EXPECT_EQ(written, value & toMask) << from << " to " << to << " of 0x" << std::hex << patterns[i];
            }
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
