/*
 * Holds the SMOL-V encoder, decoder and statistics to byte streams worked out by hand and to
 * modules compiled by glslang. Small helpers build a SPIR-V module or a SMOL-V stream from literal
 * words and bytes, and both take the same version, generator and bound, so that one can be
 * compared directly with the other's conversion. The hand-made cases pin the byte format, the
 * damaged ones pin what is refused, and the glslang ones check the round trip on real modules with
 * spirv-val and spirv-dis.
 */
#include "Runtime/ShaderPrograms/Programs/SmolV.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/ShaderPrograms/Programs/Tests/Fixtures/SpirvModules.h"

namespace morix
{
namespace
{
constexpr uint32_t kVersion10 = 0x00010000;
constexpr uint32_t kGenerator = 0x00080001;
// The ID bound both headers carry; the ids in the hand-written instructions stay below it.
constexpr uint32_t kBound = 40;

// Puts the five-word SPIR-V header before the instructions. Each instruction's first word holds
// its word count in the upper 16 bits and its opcode in the lower 16, so 0x0004003D is a four-word
// OpLoad (61).
std::vector<uint32_t> SpirvModule(std::initializer_list<uint32_t> instructions, uint32_t version = kVersion10)
{
    std::vector<uint32_t> words = {0x07230203, version, kGenerator, kBound, 0};
    words.insert(words.end(), instructions);
    return words;
}

// A SMOL-V stream written out by hand: the 24-byte header, then the given instruction bytes.
std::vector<uint8_t> SmolStream(uint32_t decodedBytes, std::initializer_list<uint8_t> body, uint32_t version = kVersion10)
{
    std::vector<uint8_t> bytes;
    // Words go out lowest byte first, so the magic 0x534D4F4C begins the stream as 4C 4F 4D 53.
    // The sixth word, which a SPIR-V header lacks, announces the decoded size in bytes, that
    // module's own 20-byte header included.
    for (uint32_t word : {0x534D4F4Cu, version, kGenerator, kBound, 0u, decodedBytes})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(word >> shift));
    bytes.insert(bytes.end(), body);
    return bytes;
}

std::vector<uint8_t> Encode(const std::vector<uint32_t>& module, SmolEncodeFlags flags = kSmolEncodeNone)
{
    dynamic_array<uint8_t> encoded;
    EXPECT_TRUE(SmolEncode(module.data(), module.size() * 4, encoded, flags));
    return std::vector<uint8_t>(encoded.begin(), encoded.end());
}

// Sizes the result from the stream's own announcement. A stream that announces 0 is not decoded at
// all: it gives no words and sets decoded to false.
std::vector<uint32_t> Decode(const std::vector<uint8_t>& stream, bool& decoded)
{
    const size_t bytes = SmolDecodedSize(stream.data(), stream.size());
    std::vector<uint32_t> words(bytes / 4);
    decoded = bytes != 0 && SmolDecode(stream.data(), stream.size(), words.data(), bytes);
    return words;
}

// Drops the 24-byte header, so the stream must be at least that long.
std::vector<uint8_t> Body(const std::vector<uint8_t>& stream) { return std::vector<uint8_t>(stream.begin() + 24, stream.end()); }

// OpTypeVoid %19, so that the instruction after it sees 19 as the previous result id.
constexpr uint32_t kTypeVoid19[] = {0x00020013, 19};
// Its SMOL-V form: head varint 0x113 (code 19, length 1), zigzag(19) = 38.
const std::initializer_list<uint8_t> kTypeVoid19Bytes = {0x93, 0x02, 0x26};

TEST(SmolV, EncodesAndDecodesTheWorkedLoadExample)
{
    // The 16-byte load %7 %20 %18 becomes four bytes: head 0x01 (code 1 standing for opcode 61,
    // length 0 beyond the four fixed words), type 7, result as zigzag(20 - 19) = 2, and pointer as
    // 20 - 18 = 2.
    const std::vector<uint32_t> module = SpirvModule({kTypeVoid19[0], kTypeVoid19[1], 0x0004003D, 7, 20, 18});
    const std::vector<uint8_t> expected = SmolStream(uint32_t(module.size() * 4), {0x93, 0x02, 0x26, 0x01, 0x07, 0x02, 0x02});
    EXPECT_EQ(Encode(module), expected);

    // Decoding starts from the handwritten bytes rather than from the encoder's output, so an
    // error made alike in both directions cannot cancel out.
    bool decoded = false;
    EXPECT_EQ(Decode(expected, decoded), module);
    EXPECT_TRUE(decoded);
}

TEST(SmolV, PacksShortShufflesOfComponentsZeroToThreeIntoOneByte)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> components;
        // The shuffle's bytes alone; the loop puts those of the OpTypeVoid before them. A selector
        // has two bits, which is why a component of 4 cannot take the compact form. Unused low
        // bits are zero, and the head's length says how many selectors count.
        std::vector<uint8_t> body;
    };
    // OpVectorShuffle %5 %20 %10 %11 <components> after result 19: type 5, zigzag(1) = 2,
    // delta operands 20 - 10 and 20 - 11.
    const Case cases[] = {
        // Code 13, length 9 - 5 = 4: head 0x4D; selectors 0b00'01'10'11.
        {"four components", {0, 1, 2, 3}, {0x4D, 0x05, 0x02, 0x0A, 0x09, 0x1B}},
        // Two components: length 2, head 0x2D; selectors 3 and 1 in the top bits.
        {"two components", {3, 1}, {0x2D, 0x05, 0x02, 0x0A, 0x09, 0xD0}},
        // A component 4 keeps the ordinary form: code 4, length 4, the components as varints.
        {"component four", {0, 1, 2, 4}, {0x44, 0x05, 0x02, 0x0A, 0x09, 0x00, 0x01, 0x02, 0x04}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The word count is the five fixed words plus the components: four components give 9 << 16
        // | 79, or 0x0009004F.
        std::vector<uint32_t> module = SpirvModule({kTypeVoid19[0], kTypeVoid19[1], uint32_t(5 + test.components.size()) << 16 | 79, 5, 20, 10, 11});
        module.insert(module.end(), test.components.begin(), test.components.end());
        std::vector<uint8_t> body = kTypeVoid19Bytes;
        body.insert(body.end(), test.body.begin(), test.body.end());
        const std::vector<uint8_t> stream = Encode(module);
        EXPECT_EQ(Body(stream), body);
        bool decoded = false;
        EXPECT_EQ(Decode(stream, decoded), module);
        EXPECT_TRUE(decoded);
    }
}

TEST(SmolV, DecorationTargetsGoingDownWrapAroundAndComeBack)
{
    // OpDecorate %30 Location 0, then OpDecorate %10 Binding 1: the second target is stored as
    // 10 - 30 modulo 2^32 (five varint bytes).
    const std::vector<uint32_t> module = SpirvModule({0x00040047, 30, 30, 0, 0x00040047, 10, 33, 1});
    // The first 0x1E is target 30 measured from zero, the second is the decoration number of
    // Location, also 30. The later target is a plain difference, not a zigzag one, so 10 - 30 =
    // 0xFFFFFFEC takes the bytes EC FF FF FF 0F.
    const std::vector<uint8_t> body = {0x10, 0x1E, 0x1E, 0x00, 0x10, 0xEC, 0xFF, 0xFF, 0xFF, 0x0F, 0x21, 0x01};
    const std::vector<uint8_t> stream = Encode(module);
    EXPECT_EQ(Body(stream), body);
    bool decoded = false;
    EXPECT_EQ(Decode(stream, decoded), module);
    EXPECT_TRUE(decoded);
}

TEST(SmolV, RejectsDamagedStreams)
{
    // OpConstant %5 %6 0x3F800000 (43: type, result, raw value word): head varint 0x23B (code 43, length 3).
    const std::initializer_list<uint8_t> constant = {0xBB, 0x04, 0x05, 0x0C, 0x00, 0x00, 0x80, 0x3F};
    // The five header words and the four of the constant, 36 bytes in all. With no result before
    // it, %6 is stored as zigzag(6 - 0) = 12, and the value follows as four raw bytes.
    const uint32_t constantBytes = 20 + 16;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> stream;
    };
    const Case cases[] = {
        {"raw word cut short", SmolStream(constantBytes, {0xBB, 0x04, 0x05, 0x0C, 0x00, 0x00, 0x80})},
        {"fewer words than announced", SmolStream(constantBytes + 4, constant)},
        {"more words than announced", SmolStream(constantBytes - 4, constant)},
        {"head varint running off the end", SmolStream(constantBytes, {0xBB, 0x04, 0x05, 0x0C, 0x00, 0x00, 0x80, 0x3F, 0x80})},
        {"head varint of six bytes", SmolStream(constantBytes, {0x80, 0x80, 0x80, 0x80, 0x80, 0x00})},
        {"result varint missing", SmolStream(constantBytes, {0xBB, 0x04, 0x05})},
        {"announced size not whole words", SmolStream(constantBytes - 2, constant)},
        {"nothing announced", SmolStream(0, {})},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The buffer is larger than any size announced here, so a refusal must come from the
        // stream and not from lack of room. The marker value shows stray writes.
        std::vector<uint32_t> words(64, 0xCDCDCDCD);
        EXPECT_FALSE(SmolDecode(test.stream.data(), test.stream.size(), words.data(), words.size() * 4));
        // Nothing is written past the announced size.
        const size_t announced = SmolDecodedSize(test.stream.data(), test.stream.size()) / 4;
        // For an announced size of 36 the words from index 9 on must still hold the marker; where
        // the size reads as 0, the whole buffer must.
        for (size_t index = announced; index < words.size(); ++index)
            ASSERT_EQ(words[index], 0xCDCDCDCDu) << index;
    }

    // The same constant undamaged decodes, which ties the refusals above to their damage. The
    // calls after it vary one argument each: a buffer of 32 bytes for 36, null pointers, and a
    // stream one byte short of its header.
    const std::vector<uint8_t> good = SmolStream(constantBytes, constant);
    std::vector<uint32_t> words(9);
    EXPECT_TRUE(SmolDecode(good.data(), good.size(), words.data(), 36));
    EXPECT_FALSE(SmolDecode(good.data(), good.size(), words.data(), 32)) << "buffer smaller than the announced size";
    EXPECT_FALSE(SmolDecode(good.data(), good.size(), nullptr, 36));
    EXPECT_FALSE(SmolDecode(nullptr, good.size(), words.data(), 36));
    EXPECT_FALSE(SmolDecode(good.data(), 23, words.data(), 36));
}

TEST(SmolV, AcceptsOnlySpirvOneZeroAndOneOne)
{
    struct Case
    {
        uint32_t version;
        bool accepted;
    };
    // The major version sits in bits 16..23 and the minor in bits 8..15, so 0x00010200 is 1.2.
    // 0x00010001 shows that a set low byte is refused even with an accepted major and minor.
    const Case cases[] = {{0x00010000, true}, {0x00010100, true}, {0x00010200, false}, {0x00010001, false}, {0x0000FF00, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.version);
        // 28 bytes are the 20-byte header and the two words of OpTypeVoid, so the version is the
        // only thing that can make a case fail.
        const std::vector<uint8_t> stream = SmolStream(28, {0x93, 0x02, 0x26}, test.version);
        std::vector<uint32_t> words(7);
        EXPECT_EQ(SmolDecodedSize(stream.data(), stream.size()), test.accepted ? 28u : 0u);
        EXPECT_EQ(SmolDecode(stream.data(), stream.size(), words.data(), 28), test.accepted);
        const std::vector<uint32_t> module = SpirvModule({kTypeVoid19[0], kTypeVoid19[1]}, test.version);
        dynamic_array<uint8_t> encoded;
        EXPECT_EQ(SmolEncode(module.data(), module.size() * 4, encoded), test.accepted);
    }
    std::vector<uint8_t> wrongMagic = SmolStream(28, {0x93, 0x02, 0x26});
    wrongMagic[0] ^= 1;
    EXPECT_EQ(SmolDecodedSize(wrongMagic.data(), wrongMagic.size()), 0u);
}

TEST(SmolV, EncoderRejectsMalformedModules)
{
    const std::vector<std::vector<uint32_t>> modules = {
        SpirvModule({0x00000013, 19}),             // word count 0
        SpirvModule({0x00030013, 19}),             // runs past the end
        SpirvModule({0x0001003D}),                 // OpLoad shorter than its fixed words
        {0x07230202, kVersion10, kGenerator, kBound, 0}, // wrong magic
    };
    for (const std::vector<uint32_t>& module : modules)
    {
        dynamic_array<uint8_t> encoded;
        EXPECT_FALSE(SmolEncode(module.data(), module.size() * 4, encoded));
    }
    dynamic_array<uint8_t> encoded;
    // 16 bytes are four words, one fewer than the SPIR-V header.
    EXPECT_FALSE(SmolEncode(modules[0].data(), 16, encoded)) << "shorter than a header";
}

TEST(SmolV, GlslangModulesComeBackWordForWordAndValid)
{
    for (const char* name : {"lit.vert.spv", "pushblocks.frag.spv", "block100.frag.spv", "instancing2.vert.spv"})
    {
        SCOPED_TRACE(name);
        const std::vector<uint32_t> module = test::LoadFixtureModule(name);
        // A fixture that cannot be opened loads as an empty module; stopping here reports that
        // instead of a failed encoding.
        ASSERT_GT(module.size(), 5u);
        const std::vector<uint8_t> stream = Encode(module);
        EXPECT_LT(stream.size(), module.size() * 4);
        bool decoded = false;
        const std::vector<uint32_t> words = Decode(stream, decoded);
        EXPECT_TRUE(decoded);
        EXPECT_EQ(words, module);
        EXPECT_EQ(test::ValidateModule(words.data(), words.size()), "");
    }
}

TEST(SmolV, StrippingDropsNamesAndAnnouncesTheSmallerSize)
{
    const std::vector<uint32_t> module = test::LoadFixtureModule("lit.vert.spv");
    const std::string original = test::DisassembleModule(module.data(), module.size());
    // Without names in the fixture, the comparison below would pass even if nothing were stripped.
    ASSERT_NE(original.find("OpName"), std::string::npos);
    ASSERT_NE(original.find("OpMemberName"), std::string::npos);

    const std::vector<uint8_t> stream = Encode(module, kSmolEncodeStripDebugInfo);
    bool decoded = false;
    const std::vector<uint32_t> words = Decode(stream, decoded);
    ASSERT_TRUE(decoded);
    EXPECT_LT(words.size(), module.size());
    EXPECT_EQ(test::ValidateModule(words.data(), words.size()), "");

    // The stripped module is the original without its debug lines.
    const std::string stripped = test::DisassembleModule(words.data(), words.size());
    // The text can be compared line by line because the disassembly shows ids by number: dropping
    // a name does not change how the remaining instructions print.
    std::string expected;
    size_t lineStart = 0;
    while (lineStart < original.size())
    {
        const size_t lineEnd = original.find('\n', lineStart);
        const std::string line = original.substr(lineStart, lineEnd - lineStart + 1);
        // Matching is by substring, so lines with longer opcode names that begin with OpSource,
        // such as OpSourceExtension, are dropped as well.
        const bool debug = line.find("OpName") != std::string::npos || line.find("OpMemberName") != std::string::npos ||
                           line.find("OpSource") != std::string::npos;
        if (!debug)
            expected += line;
        lineStart = lineEnd == std::string::npos ? original.size() : lineEnd + 1;
    }
    EXPECT_EQ(stripped, expected);
}

TEST(SmolV, StatisticsPrintTheirTables)
{
    const std::vector<uint32_t> module = test::LoadFixtureModule("lit.vert.spv");
    const std::vector<uint8_t> stream = Encode(module);
    SmolStats* stats = SmolStatsCreate();
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(SmolStatsAddSpirv(stats, module.data(), module.size() * 4));
    EXPECT_TRUE(SmolStatsAddSmol(stats, stream.data(), stream.size()));
    // Losing its last byte makes the stream invalid. It is added before printing on purpose of the
    // final sum: counts left behind by the refused stream would push the head total past the
    // instruction count.
    const std::vector<uint8_t> damaged(stream.begin(), stream.end() - 1);
    EXPECT_FALSE(SmolStatsAddSmol(stats, damaged.data(), damaged.size()));
    testing::internal::CaptureStdout();
    SmolStatsPrint(stats);
    const std::string printed = testing::internal::GetCapturedStdout();
    SmolStatsDestroy(stats);

    char heading[128];
    std::snprintf(heading, sizeof(heading), "Stats for 1 SPIR-V inputs, total size %i words (%.1fKB):\n", int(module.size()),
        double(module.size()) * 4.0 / 1024.0);
    // Searching backwards from position 0 can only match at the start, so the heading must be the
    // first thing printed.
    EXPECT_EQ(printed.rfind(heading, 0), 0u) << printed;
    for (const char* text : {"Most occuring ops:\n", "Largest total size of ops:\n", "SMOL varint encoding counts per byte length:\n",
             "  B:     Op   Type Result  Other\n", "Largest total size of ops in SMOL:\n"})
        EXPECT_NE(printed.find(text), std::string::npos) << text;
    EXPECT_EQ(test::CountOccurrences(printed, "avg len"), 60u);
    // Every instruction has one head varint: the Op column sums to the instruction count.
    size_t instructions = 0;
    // Starts after the five header words and steps by each instruction's word count; a count of
    // zero would never advance, so the module must be well formed.
    for (size_t at = 5; at < module.size(); at += module[at] >> 16)
        ++instructions;
    int heads = 0;
    for (int length = 1; length <= 5; ++length)
    {
        // A varint of 32 bits takes one to five bytes, hence five rows. The number right after the
        // row's label is its Op column, and atoi skips the padding before it and stops at the next
        // column.
        const std::string prefix = "  " + std::to_string(length) + ": ";
        const size_t at = printed.find(prefix);
        ASSERT_NE(at, std::string::npos) << prefix;
        heads += std::atoi(printed.c_str() + at + prefix.size());
    }
    EXPECT_EQ(size_t(heads), instructions);
}
} // namespace
} // namespace morix
