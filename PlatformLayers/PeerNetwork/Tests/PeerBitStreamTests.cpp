// The bit stream and the string compressor against a model of the stream in plain Python
// integers, at every bit offset, and their reads past the end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace peernet;

// Checks the bit stream's exact layout by writing the same values to the stream and, as text
// lines, to a Python model, then comparing both as hex with a bit count. The values are also read
// back, so writer and reader cannot share a mistake that the model would not show. The other tests
// cover failed reads, string limits, address and GUID texts and the clock. Hex and the model's
// output must keep the same format, and the model lines must follow the order of the writes.
const std::string kModel = std::string(MORIX_PEER_FIXTURES) + "/bitstream_model.py";

// The bit count follows the bytes because a last byte may be partly used; the single byte 165
// gives "a5 8".
std::string Hex(const BitStream& stream)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint32_t i = 0; i < stream.GetNumberOfBytesUsed(); ++i)
    {
        text += digits[stream.GetData()[i] >> 4];
        text += digits[stream.GetData()[i] & 15];
    }
    return text + " " + std::to_string(stream.GetNumberOfBitsUsed());
}

// One value kind: how the model names it, how the stream writes it and how it is read back.
struct Kind
{
    const char* name;
    // Gives the model's input line for the same value that write puts into the stream; the three
    // functions of a kind must agree on it.
    std::function<std::string()> modelLine;
    std::function<void(BitStream&)> write;
    std::function<bool(BitStream&)> readBack; // reads and checks the value
};

std::vector<Kind> Kinds()
{
    // The test runs each entry at eight offsets, and each run starts the Python model once, so a
    // new kind adds eight runs.
    return {
        {"bool", [] { return std::string("bit 1"); }, [](BitStream& s) { s.Write(true); },
         [](BitStream& s) {
             bool v = false;
             return s.Read(v) && v;
         }},
        {"u8", [] { return std::string("u8 165"); }, [](BitStream& s) { s.Write(static_cast<uint8_t>(165)); },
         [](BitStream& s) {
             uint8_t v = 0;
             return s.Read(v) && v == 165;
         }},
        {"i16", [] { return std::string("u16 ") + std::to_string(0xFFFF & -12345); },
         [](BitStream& s) { s.Write(static_cast<int16_t>(-12345)); },
         [](BitStream& s) {
             // The model line states the same 16 bits as an unsigned number, 65536 - 12345 =
             // 53191; reading must bring the sign back.
             int16_t v = 0;
             return s.Read(v) && v == -12345;
         }},
        {"u32", [] { return std::string("u32 3735928559"); }, [](BitStream& s) { s.Write(static_cast<uint32_t>(0xDEADBEEF)); },
         [](BitStream& s) {
             uint32_t v = 0;
             return s.Read(v) && v == 0xDEADBEEF;
         }},
        {"i32", [] { return std::string("u32 ") + std::to_string(0x100000000ll - 7); },
         [](BitStream& s) { s.Write(static_cast<int32_t>(-7)); },
         [](BitStream& s) {
             // Here the model line holds 4294967289, the unsigned form of -7.
             int32_t v = 0;
             return s.Read(v) && v == -7;
         }},
        {"u64", [] { return std::string("u64 81985529216486895"); },
         [](BitStream& s) { s.Write(static_cast<uint64_t>(0x0123456789ABCDEFull)); },
         [](BitStream& s) {
             uint64_t v = 0;
             return s.Read(v) && v == 0x0123456789ABCDEFull;
         }},
        {"float", [] { return std::string("float -1.25e-3"); }, [](BitStream& s) { s.Write(-1.25e-3f); },
         [](BitStream& s) {
             // An exact comparison is right here, since the float's bits travel unchanged.
             float v = 0;
             return s.Read(v) && v == -1.25e-3f;
         }},
        {"wbits10", [] { return std::string("wbits 10 1005"); },
         [](BitStream& s) {
             // 1005 is 0x3ED, so ten bits are one whole byte and two bits of the next. Passing the
             // integer's address puts the low byte first, which holds on a little-endian machine.
             const uint32_t v = 1005;
             s.WriteBits(reinterpret_cast<const uint8_t*>(&v), 10, true);
         },
         [](BitStream& s) {
             // Starts at zero because only ten bits are read and the comparison covers all 32.
             uint32_t v = 0;
             return s.ReadBits(reinterpret_cast<uint8_t*>(&v), 10, true) && v == 1005;
         }},
        {"wbits4", [] { return std::string("wbits 4 13"); },
         [](BitStream& s) {
             const uint32_t v = 0xFD; // only the low 4 bits travel
             s.WriteBits(reinterpret_cast<const uint8_t*>(&v), 4, true);
         },
         [](BitStream& s) {
             // 0xFD keeps only its low four bits, 1101, so 13 comes back and not 253.
             uint32_t v = 0;
             return s.ReadBits(reinterpret_cast<uint8_t*>(&v), 4, true) && v == 13;
         }},
        {"wbits29", [] { return std::string("wbits 29 355877313"); },
         [](BitStream& s) {
             // This is 0x153641C1: three whole bytes and a top byte of 0x15, which just fits the
             // five bits left of 29.
             const uint32_t v = 355877313;
             s.WriteBits(reinterpret_cast<const uint8_t*>(&v), 29, true);
         },
         [](BitStream& s) {
             uint32_t v = 0;
             return s.ReadBits(reinterpret_cast<uint8_t*>(&v), 29, true) && v == 355877313;
         }},
        {"address", [] { return std::string("addr 192 168 3 4 50005"); },
         [](BitStream& s) {
             SystemAddress a;
             // The assertion leaves only this lambda, and it compiles here because the lambda
             // returns void; readBack returns a bool and so uses a plain if.
             ASSERT_TRUE(a.SetBinaryAddress("192.168.3.4"));
             a.port = 50005;
             s.Write(a);
         },
         [](BitStream& s) {
             SystemAddress a;
             char text[22];
             if (!s.Read(a))
                 return false;
             a.ToString(true, text);
             return std::string(text) == "192.168.3.4:50005";
         }},
    };
}

TEST(PeerBitStream, EveryKindAtEveryBitOffsetMatchesTheModel)
{
    std::ostringstream model;
    std::vector<std::string> actual;
    for (const Kind& kind : Kinds())
        for (int offset = 0; offset < 8; ++offset)
        {
            BitStream stream;
            std::string lines;
            for (int i = 0; i < offset; ++i)
            {
                // The leading bits alternate 1, 0, 1 and so on, so a value that overwrites or
                // shifts them shows up in the hex.
                stream.Write((i % 2) == 0);
                lines += "bit " + std::to_string((i % 2) == 0 ? 1 : 0) + "\n";
            }
            kind.write(stream);
            lines += kind.modelLine() + "\n";
            // A trailing bit shows that the value left the write position exactly at its end.
            stream.Write1();
            lines += "bit 1\n";
            actual.push_back(Hex(stream));
            const std::string expected = morix::test::RunPythonFixture(kModel, {}, lines);
            // The model's output ends with a newline, which Hex does not add.
            EXPECT_EQ(actual.back() + "\n", expected) << kind.name << " at offset " << offset;

            // The leading bits have to be consumed first to bring the read position to the value;
            // a failure here ends the test, as later reads would start at the wrong bit.
            for (int i = 0; i < offset; ++i)
            {
                bool bit = false;
                ASSERT_TRUE(stream.Read(bit));
                EXPECT_EQ(bit, (i % 2) == 0);
            }
            EXPECT_TRUE(kind.readBack(stream)) << kind.name << " read back at offset " << offset;
            bool last = false;
            EXPECT_TRUE(stream.Read(last) && last) << kind.name << " at offset " << offset;
            // Nothing may be left over, so the read used exactly as many bits as the write
            // produced.
            EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
        }
}

// A read that does not fit must change neither its target nor the read position. The targets hold
// marker values beforehand so that a partial write would be seen.
TEST(PeerBitStream, ReadsPastTheEndFailWithoutSideEffects)
{
    BitStream stream;
    stream.Write(static_cast<uint8_t>(0xAB));
    stream.Write1();
    stream.Write0();
    stream.Write1(); // 11 bits
    // Leaves 8 of the 11 bits, off the byte boundary, so each request below asks for more than
    // there is.
    ASSERT_TRUE(stream.IgnoreBits(3));
    uint16_t sixteen = 0x5555;
    EXPECT_FALSE(stream.Read(sixteen));
    EXPECT_EQ(sixteen, 0x5555);
    uint32_t bits = 0x77777777;
    // Nine bits is one more than remains, the closest request that must still fail.
    EXPECT_FALSE(stream.ReadBits(reinterpret_cast<uint8_t*>(&bits), 9, true));
    EXPECT_EQ(bits, 0x77777777u);
    char bytes[2] = {'x', 'y'};
    EXPECT_FALSE(stream.Read(bytes, 2));
    EXPECT_EQ(bytes[0], 'x');
    SystemAddress address;
    EXPECT_FALSE(stream.Read(address));
    // A new address already equals the unassigned one, so equality here means that the failed read
    // stored nothing.
    EXPECT_EQ(address, UNASSIGNED_SYSTEM_ADDRESS);
    EXPECT_FALSE(stream.IgnoreBits(9));
    EXPECT_EQ(stream.GetReadOffset(), 3u);
    // What is there is still readable after the failures: 0xAB's low five bits and 1 0 1.
    uint8_t eight = 0;
    ASSERT_TRUE(stream.Read(eight));
    // The low five bits of 0xAB are 01011, and with 101 behind them they make 01011101, or 0x5D.
    EXPECT_EQ(eight, (0xAB << 3 | 0x5) & 0xFF);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    bool bit = false;
    EXPECT_FALSE(stream.Read(bit));
}

TEST(PeerBitStream, AppendingAStreamKeepsItsBitsAtAnyOffset)
{
    BitStream inner;
    inner.Write(static_cast<uint16_t>(0xBEEF));
    inner.Write1();
    inner.Write0();
    inner.Write1(); // 19 bits
    BitStream outer;
    outer.Write1();
    outer.Write0();
    outer.Write1(); // offset 3
    // The 19 inner bits land at offset 3, so the result has 22 bits and none of the inner bytes
    // stays aligned. The model gets the same values one by one, 48879 being 0xBEEF.
    outer.Write(inner);
    EXPECT_EQ(Hex(outer) + "\n", morix::test::RunPythonFixture(kModel, {}, "bit 1\nbit 0\nbit 1\nu16 48879\nbit 1\nbit 0\nbit 1\n"));
}

TEST(PeerStringCompressor, TextsOfZeroOneAndTheLimitRoundTripAndLongerOnesAreCut)
{
    struct Row
    {
        // The length of the source text; the model gets this uncut value and has to arrive at the
        // same cut by itself.
        size_t length;
        size_t written; // the model's cut at 4095
    };
    // The limit of 4096 includes the terminator, so 4095 characters are the most that fit and 5000
    // lose their last 905.
    for (const Row row : {Row{0, 0}, Row{1, 1}, Row{4095, 4095}, Row{5000, 4095}})
    {
        const std::string text(row.length, 'q');
        BitStream stream;
        stream.Write1(); // off the byte boundary
        StringCompressor::Instance()->EncodeString(text.c_str(), 4096, &stream, 0);
        // 113 is the character code of 'q'.
        EXPECT_EQ(Hex(stream) + "\n", morix::test::RunPythonFixture(kModel, {}, "bit 1\nstr " + std::to_string(row.length) + " 113\n"))
            << row.length;
        bool bit = false;
        ASSERT_TRUE(stream.Read(bit));
        // Filled with 'z' so that a missing terminator shows as extra characters; at 4095
        // characters it must sit in the very last element.
        std::vector<char> decoded(4096, 'z');
        ASSERT_TRUE(StringCompressor::Instance()->DecodeString(decoded.data(), 4096, &stream, 0)) << row.length;
        EXPECT_EQ(std::string(decoded.data()), text.substr(0, row.written));
        // For the cut text this also shows that the count in the stream is the cut one, with no
        // characters left behind it.
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    }
}

TEST(PeerStringCompressor, ShortStreamsAndOverlongCountsFailCleanly)
{
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int limit;
    };
    // A text starts with a 16-bit big-endian count: {0x00, 0x05} promises five characters where
    // two follow. In the limit row all four characters are there, but with the terminator they
    // need five places.
    const std::vector<Row> rows = {
        {"no count", {}, 4096},
        {"half a count", {0x00}, 4096},
        {"count past the bytes", {0x00, 0x05, 'a', 'b'}, 4096},
        {"count past the limit", {0x00, 0x04, 'a', 'b', 'c', 'd'}, 4},
        {"huge count", {0xFF, 0xFF, 'a'}, 4096},
    };
    for (const Row& row : rows)
    {
        BitStream stream(row.bytes.data(), row.bytes.size());
        char output[4096];
        std::memset(output, 'z', sizeof(output));
        EXPECT_FALSE(StringCompressor::Instance()->DecodeString(output, row.limit, &stream, 0)) << row.name;
        // A failed decode still leaves an empty string, replacing the 'z' put there before.
        EXPECT_EQ(output[0], '\0') << row.name;
        // The position returns to the start even when the count itself could be read.
        EXPECT_EQ(stream.GetReadOffset(), 0u) << row.name;
    }
    // Exactly limit - 1 characters fit.
    const uint8_t fits[] = {0x00, 0x03, 'a', 'b', 'c'};
    BitStream stream(fits, sizeof(fits));
    // Three characters and the terminator fill this buffer exactly.
    char output[4];
    ASSERT_TRUE(StringCompressor::Instance()->DecodeString(output, 4, &stream, 0));
    EXPECT_STREQ(output, "abc");
    BitStream other(fits, sizeof(fits));
    EXPECT_FALSE(StringCompressor::Instance()->DecodeString(output, 4, &other, 1)) << "only language 0 exists";
}

TEST(PeerAddresses, DottedTextGuidTextAndTheUnassignedValues)
{
    EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, 0xFFFFFFFFu);
    EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS.port, 65535);
    SystemAddress address;
    ASSERT_TRUE(address.SetBinaryAddress("10.1.2.3"));
    // The octets lie in memory in the order of the text, whatever the byte order of the machine,
    // so they are checked as bytes and not as one number.
    const uint8_t* octets = reinterpret_cast<const uint8_t*>(&address.binaryAddress);
    EXPECT_EQ(octets[0], 10);
    EXPECT_EQ(octets[3], 3);
    // The top-level name "invalid" is reserved and never resolves, so the result does not depend
    // on the network.
    EXPECT_FALSE(address.SetBinaryAddress("no.such.host.invalid"));
    EXPECT_FALSE(address.SetBinaryAddress(""));
    char text[22];
    address.port = 7;
    address.ToString(false, text);
    EXPECT_STREQ(text, "10.1.2.3");
    address.ToString(true, text);
    EXPECT_STREQ(text, "10.1.2.3:7");
    SystemAddress other = address;
    other.systemIndex = 3;
    EXPECT_EQ(address, other) << "the index is not part of an address's identity";

    RakNetGUID guid;
    // This is 2^64 - 2, which needs all 64 bits and would not fit a signed number.
    ASSERT_TRUE(guid.FromString("18446744073709551614"));
    EXPECT_EQ(guid.g, 18446744073709551614ull);
    // The largest 64-bit value has 20 digits, plus the terminator.
    char guidText[21];
    guid.ToString(guidText);
    EXPECT_STREQ(guidText, "18446744073709551614");
    // 18446744073709551616 is 2^64, one past the range. "-1" and " 5" are forms that strtoull
    // would accept, so they have to be refused explicitly.
    for (const char* bad : {"", "-1", "12a", "18446744073709551616", " 5"})
        EXPECT_FALSE(guid.FromString(bad)) << bad;
    // The failed parses must leave the earlier value in place.
    EXPECT_EQ(guid.g, 18446744073709551614ull);
}

TEST(PeerClock, MillisecondsOfOneClock)
{
    const uint64_t before = GetTimeMS();
    RakSleep(20);
    const uint64_t after = GetTimeMS();
    // There is only a lower bound, since a sleep may last longer on a busy machine.
    EXPECT_GE(after - before, 20u);
}
} // namespace MORIX_TEST_LOCAL
