// The value packer against an independent model (Tests/Fixtures/packer_model.py): random value
// sequences of every kind written with and without delta state at bit offsets 0 to 7, and read
// back from the model's streams, some cut short; plus the delta rows worked out by hand.
#include "Runtime/LegacyNetworking/BitStreamSerializer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/SystemPython.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Replays each line the model script prints through BitStreamSerializer and compares bits, new
// state and flags, then runs a few fixed cases. A line's operations become Op records in ParseOps,
// and SerializeOp passes them in order to one packer. On reads, Text turns the results back into
// the model's notation. Order matters, because the values of a line share one stream and one
// previous state, and each value is compared with the part of that state that follows the one
// before. Floats and byte strings travel as hex, so comparisons are exact.
struct Op
{
    // Selects which of the value fields below is in use; the others keep their defaults.
    char kind = 'i';
    bool b = false;
    char c = 0;
    int16_t s = 0;
    int32_t i = 0;
    float f = 0.0f;
    NetworkViewID n;
    String t;
    // Parsed for every kind, but SerializeOp passes it on for floats alone.
    float maxDelta = 0.0f;
};

// Copies the bit pattern instead of converting a number, so "3f800000" gives 1.0f and negative
// zero or a NaN can be written down exactly.
float FloatFromHex(const std::string& hex)
{
    const uint32_t bits = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Inverse of FloatFromHex. The padding to eight digits matters because results are compared as
// text: 0.0f is "00000000".
std::string FloatHex(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", bits);
    return text;
}

std::string Hex(const uint8_t* bytes, size_t count)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i)
    {
        std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        text += pair;
    }
    // An empty field would vanish when the line is read with >>, and each later field would move
    // up by one; "-" holds its place.
    return text.empty() ? "-" : text;
}

// Empty text gives no parts and a trailing separator adds none: "a," yields just "a", while "a,,b"
// yields three parts.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

std::vector<uint8_t> Bytes(const std::string& hex) { return hex == "-" ? std::vector<uint8_t>() : test::BytesFromHex(hex); }

// Reads comma-separated tokens of the form kind:value:maxDelta. "f:3f800000:3dcccccd" is the float
// 1.0 with a max delta of 0.1. The parts are indexed without a check, so a token of any kind needs
// all three, even where the delta has no use.
std::vector<Op> ParseOps(const std::string& text)
{
    std::vector<Op> ops;
    for (const std::string& token : Split(text, ','))
    {
        const std::vector<std::string> parts = Split(token, ':');
        Op op;
        op.kind = parts[0][0];
        const std::string& value = parts[1];
        switch (op.kind)
        {
            case 'b': op.b = value == "1"; break;
            // The value is a decimal number, not a character. Text prints it unsigned, so -1 comes
            // back as "255".
            case 'c': op.c = static_cast<char>(std::stoi(value)); break;
            case 's': op.s = static_cast<int16_t>(std::stoi(value)); break;
            case 'i': op.i = static_cast<int32_t>(std::stol(value)); break;
            case 'f': op.f = FloatFromHex(value); break;
            case 'n':
            {
                const std::vector<std::string> fields = Split(value, '.');
                op.n = NetworkViewID{static_cast<uint32_t>(std::stoul(fields[0])), static_cast<uint32_t>(std::stoul(fields[1])),
                                     static_cast<uint32_t>(std::stoul(fields[2]))};
                break;
            }
            default:
            {
                const std::vector<uint8_t> bytes = Bytes(value);
                // The byte count is passed along, so the text does not depend on a terminating
                // zero.
                op.t = String(reinterpret_cast<const char*>(bytes.data()), bytes.size(), kMemString);
            }
        }
        op.maxDelta = FloatFromHex(parts[2]);
        ops.push_back(op);
    }
    return ops;
}

// Serves both directions: the packer was told at construction whether it reads or writes. A write
// takes the value from op and a read stores into it, which is why op is not const.
void SerializeOp(BitStreamSerializer& packer, Op& op)
{
    switch (op.kind)
    {
        case 'b': packer.Serialize(op.b); break;
        case 'c': packer.Serialize(op.c); break;
        case 's': packer.Serialize(op.s); break;
        case 'i': packer.Serialize(op.i); break;
        case 'f': packer.Serialize(op.f, op.maxDelta); break;
        case 'n': packer.Serialize(op.n); break;
        default: packer.Serialize(op.t); break;
    }
}

std::string Text(const Op& op)
{
    switch (op.kind)
    {
        case 'b': return op.b ? "1" : "0";
        case 'c': return std::to_string(static_cast<uint8_t>(op.c));
        case 's': return std::to_string(op.s);
        case 'i': return std::to_string(op.i);
        case 'f': return FloatHex(op.f);
        case 'n': return std::to_string(op.n.m_LevelPrefix) + "." + std::to_string(op.n.m_ID) + "." + std::to_string(op.n.m_Type);
        default: return Hex(reinterpret_cast<const uint8_t*>(op.t.c_str()), op.t.size());
    }
}

TEST(BitStreamSerializer, WritesAndReadsAsTheModelDoes)
{
    const test::ChildResult model =
        test::RunSystemPython({std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/packer_model.py", "10000", "113"});
    ASSERT_EQ(model.exitCode, 0) << model.output.substr(0, 400);
    std::istringstream lines(model.output);
    std::string line;
    // Counted because the loop would also pass on output that is empty or breaks off early.
    size_t cases = 0;
    while (std::getline(lines, line))
    {
        SCOPED_TRACE(line.substr(0, 300));
        std::istringstream in(line);
        std::string kind, arrow, previousHex;
        int delta = 0;
        uint32_t offset = 0;
        in >> kind >> delta >> offset >> previousHex;
        const std::vector<uint8_t> previous = Bytes(previousHex);
        // Handed to the packer only when delta is set; otherwise it stays empty and compares as
        // "-".
        dynamic_array<uint8_t> newState(kMemDynamicArray);
        peernet::BitStream stream;
        if (kind == "W")
        {
            std::string opsText, bitsHex, newHex;
            uint32_t bitCount = 0;
            int changed = 0;
            in >> opsText >> arrow >> bitsHex >> bitCount >> newHex >> changed;
            // Shifts the first value off the byte boundary: with offset 3 it starts at the fourth
            // bit. These 1 bits are part of the expected bit count and bytes, since the whole
            // stream is compared.
            for (uint32_t i = 0; i < offset; ++i)
                stream.Write1();
            std::vector<Op> ops = ParseOps(opsText);
            BitStreamSerializer packer(stream, delta != 0 ? &newState : nullptr, previous.data(), static_cast<int32_t>(previous.size()),
                                       false);
            for (Op& op : ops)
                SerializeOp(packer, op);
            // The byte comparison alone would miss a wrong length, as 9 and 10 bits both fill two
            // bytes.
            ASSERT_EQ(stream.GetNumberOfBitsUsed(), bitCount);
            ASSERT_EQ(Hex(stream.GetData(), stream.GetNumberOfBytesUsed()), bitsHex);
            ASSERT_EQ(Hex(newState.data(), newState.size()), newHex);
            ASSERT_EQ(packer.HasChanged(), changed != 0);
        }
        else
        {
            std::string bitsHex, opsText, valuesText, newHex;
            uint32_t bitCount = 0;
            int ok = 0;
            in >> bitCount >> bitsHex >> opsText >> arrow >> valuesText >> newHex >> ok;
            const std::vector<uint8_t> bits = Bytes(bitsHex);
            // Takes a count of bits, not bytes, so the stream can end in the middle of a value or
            // a byte.
            stream.WriteBits(bits.data(), bitCount, false);
            stream.IgnoreBits(offset);
            std::vector<Op> ops = ParseOps(opsText);
            BitStreamSerializer packer(stream, delta != 0 ? &newState : nullptr, previous.data(), static_cast<int32_t>(previous.size()),
                                       true);
            std::string values;
            for (Op& op : ops)
            {
                SerializeOp(packer, op);
                // The comma logic relies on Text returning at least one character, "-" for an
                // empty string; otherwise a leading empty value would lose its comma.
                values += (values.empty() ? "" : ",") + Text(op);
            }
            ASSERT_EQ(values, valuesText);
            ASSERT_EQ(Hex(newState.data(), newState.size()), newHex);
            // Checked last, so values and state are also compared for reads that fail.
            ASSERT_EQ(packer.IsOk(), ok != 0);
        }
        ++cases;
    }
    EXPECT_EQ(cases, 20000u) << "every line of the model was compared";
}

// Spells the stream out with the highest bit of each byte first: bit 0 is byte 0 shifted by 7, bit
// 9 is byte 1 shifted by 6.
std::string Bits(const peernet::BitStream& stream)
{
    std::string bits;
    for (uint32_t i = 0; i < stream.GetNumberOfBitsUsed(); ++i)
        bits += (stream.GetData()[i / 8] >> (7 - i % 8) & 1) != 0 ? '1' : '0';
    return bits;
}

// Copies bytes because a value in the state need not be aligned. The caller must keep at +
// sizeof(T) within the state.
template<class T>
T StateValue(const dynamic_array<uint8_t>& state, size_t at)
{
    T value{};
    std::memcpy(&value, state.data() + at, sizeof(T));
    return value;
}

// 1.0 -> 1.05 with max delta 0.1 stays (one 0 bit, state 1.0); -> 1.15 is sent.
TEST(BitStreamSerializer, SmallFloatDriftsAddUpUntilTheyPassTheMaxDelta)
{
    dynamic_array<uint8_t> state(kMemDynamicArray);
    const float one = 1.0f;
    std::vector<uint8_t> previous(4);
    std::memcpy(previous.data(), &one, 4);
    peernet::BitStream first;
    float value = 1.05f;
    BitStreamSerializer a(first, &state, previous.data(), 4, false);
    a.Serialize(value, 0.1f);
    EXPECT_EQ(Bits(first), "0");
    EXPECT_FALSE(a.HasChanged());
    // The state keeps the last value sent, not the 1.05 that was held back; otherwise slow drift
    // would go unnoticed.
    EXPECT_EQ(StateValue<float>(state, 0), 1.0f);
    dynamic_array<uint8_t> next(kMemDynamicArray);
    peernet::BitStream second;
    // 0.15 away from the kept 1.0, but only about 0.1 away from 1.05, so the outcome depends on
    // which of them the state holds.
    value = 1.15f;
    BitStreamSerializer b(second, &next, state.data(), static_cast<int32_t>(state.size()), false);
    b.Serialize(value, 0.1f);
    EXPECT_EQ(Bits(second).substr(0, 1), "1");
    // One changed bit and the 32 bits of the float.
    EXPECT_EQ(second.GetNumberOfBitsUsed(), 33u);
    EXPECT_EQ(StateValue<float>(next, 0), 1.15f);
    EXPECT_TRUE(b.HasChanged());
}

TEST(BitStreamSerializer, VectorsAndQuaternionsGoComponentByComponent)
{
    dynamic_array<uint8_t> state(kMemDynamicArray);
    peernet::BitStream stream;
    Vector3f position(0.0f, 2.0f, 0.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    BitStreamSerializer packer(stream, &state, nullptr, 0, false);
    packer.Serialize(position, 0.5f);
    packer.Serialize(rotation, 0.0f);
    // Against zeros: x and z stay, y is sent; x, y, z of the rotation stay, w is sent.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 7u + 64u);
    // Seven floats of four bytes, stored whether sent or not: position.y sits at byte 4 and
    // rotation.w at 12 + 3 * 4 = 24.
    ASSERT_EQ(state.size(), 28u);
    EXPECT_EQ(StateValue<float>(state, 4), 2.0f);
    EXPECT_EQ(StateValue<float>(state, 24), 1.0f);

    peernet::BitStream copy;
    copy.Write(stream);
    dynamic_array<uint8_t> received(kMemDynamicArray);
    // The nines differ from every expected component, so one that the reader left untouched would
    // show.
    Vector3f readPosition(9.0f, 9.0f, 9.0f);
    Quaternionf readRotation(9.0f, 9.0f, 9.0f, 9.0f);
    BitStreamSerializer reader(copy, &received, nullptr, 0, true);
    reader.Serialize(readPosition, 0.5f);
    reader.Serialize(readRotation, 0.0f);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(readPosition.y, 2.0f);
    EXPECT_EQ(readPosition.x, 0.0f) << "an unchanged component takes the previous state's";
    EXPECT_EQ(readRotation.w, 1.0f);
    // Both ends must finish with the same state, because the next delta is taken against it.
    EXPECT_EQ(std::vector<uint8_t>(received.begin(), received.end()), std::vector<uint8_t>(state.begin(), state.end()));
}

// A previous state whose string length points past its end (by one byte, too) reads as the empty text and spends
// the rest, so the values after it compare against zeros.
TEST(BitStreamSerializer, AStringRecordLongerThanItsBufferReadsAsEmpty)
{
    // A four-byte length, two text bytes and the number 7. The loop overwrites the length.
    const uint8_t previous[] = {0x00, 0x00, 0x01, 0x00, 'a', 'b', 7, 0, 0, 0};
    // Far too long, negative, and one more than the six bytes that follow the length.
    for (const int32_t length : {256, -3, 7})
    {
        std::vector<uint8_t> bytes(previous, previous + sizeof(previous));
        std::memcpy(bytes.data(), &length, 4);
        dynamic_array<uint8_t> state(kMemDynamicArray);
        peernet::BitStream stream;
        String text(kMemString);
        int32_t number = 0;
        BitStreamSerializer packer(stream, &state, bytes.data(), static_cast<int32_t>(bytes.size()), false);
        packer.Serialize(text);
        packer.Serialize(number);
        // Had the stored 7 been used as the previous number, 0 would count as changed and be sent.
        EXPECT_EQ(Bits(stream), "00") << "an empty text and 0 are both unchanged";
        // The new state is well formed again: four bytes of length for the empty text and four for
        // the number.
        EXPECT_EQ(state.size(), 8u);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
