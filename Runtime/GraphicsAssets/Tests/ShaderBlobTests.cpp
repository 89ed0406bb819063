/*
 * Tests the way from a device kind to the bytes of one shader program entry. A renderer gives a
 * platform number, the number gives an index into a shader's platform list, a compressed slice is
 * unpacked into a platform blob, and the blob's table leads to an entry. The packer tests cover
 * the opposite direction and compare its output with bytes written by hand. Lengths and offsets
 * count as untrusted input throughout, so most unpacking and lookup cases are ranges that have to
 * be refused.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderAssetTestSupport.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;

// Copies the values into the container type the runtime functions take, so that the case tables
// can be written with plain vectors.
dynamic_array<uint32_t> List(const std::vector<uint32_t>& values)
{
    return dynamic_array<uint32_t>(values.data(), values.data() + values.size(), kMemTempAlloc);
}

dynamic_array<uint8_t> Bytes(const std::vector<uint8_t>& values)
{
    return dynamic_array<uint8_t>(values.data(), values.data() + values.size(), kMemTempAlloc);
}

TEST(ShaderBlobPlatform, EachDeviceKindRunsItsPlatform)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        uint32_t platform;
    };
    // The null device and the absent device share platform 21. The two cast numbers cover
    // renderers written here without an enumerator: 24 has a platform of its own, while 26 gives
    // the same 21 as the null device.
    const Case cases[] = {{GfxDeviceRenderer::OpenGLES20, 5},      {GfxDeviceRenderer::OpenGLES3x, 9},
                          {GfxDeviceRenderer::OpenGLCore, 15},     {GfxDeviceRenderer::Vulkan, 18},
                          {GfxDeviceRenderer::D3D11, 4},           {GfxDeviceRenderer::Metal, 14},
                          {GfxDeviceRenderer::Null, 21},           {GfxDeviceRenderer::None, 21},
                          {static_cast<GfxDeviceRenderer>(24), 1}, {static_cast<GfxDeviceRenderer>(26), 21}};
    for (const Case& c : cases)
        EXPECT_EQ(GetShaderBlobPlatformForDevice(c.renderer), c.platform) << RendererNumber(c.renderer);
}

TEST(ShaderBlobPlatform, TheDevicesPlatformIsChosenElseTheFirstWithAnError)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        std::vector<uint32_t> platforms;
        int index;
        int errors;
    };
    // OpenGLCore wants platform 15: in {9, 15, 5} that is index 1, and in {15, 15} the first
    // match, 0, is taken. With {9, 5} there is no match, so index 0 comes back together with one
    // error. The null device also gets index 0, although 21 is not in its list, but without an
    // error.
    const Case cases[] = {
        {GfxDeviceRenderer::OpenGLCore, {9, 15, 5}, 1, 0},
        {GfxDeviceRenderer::OpenGLCore, {9, 15}, 1, 0},
        {GfxDeviceRenderer::OpenGLCore, {15, 15}, 0, 0},
        {GfxDeviceRenderer::OpenGLCore, {9, 5}, 0, 1},
        {GfxDeviceRenderer::OpenGLES20, {9, 15, 5}, 2, 0},
        {GfxDeviceRenderer::Vulkan, {9, 15, 5}, 0, 1},
        {GfxDeviceRenderer::Null, {9, 15, 5}, 0, 0},
        // No device yet: as the null device.
        {GfxDeviceRenderer::None, {9, 15, 5}, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The device is set up before the capture starts, so the records counted below belong to
        // the platform search.
        test::ScopedGfxDevice device(c.renderer);
        test::LogCapture log;
        EXPECT_EQ(FindShaderCompilerPlatformIndex(List(c.platforms)), c.index) << RendererNumber(c.renderer);
        // An assertion rather than an expectation, because the block below reads the first record.
        ASSERT_EQ(static_cast<int>(log.Records().size()), c.errors) << RendererNumber(c.renderer);
        if (c.errors != 0)
        {
            EXPECT_EQ(log.Records()[0].message, "Desired shader compiler platform " +
                                                    std::to_string(GetShaderBlobPlatformForDevice(c.renderer)) +
                                                    " is not available in shader blob");
            EXPECT_EQ(log.Records()[0].type, kLogTypeError);
        }
    }
}

// Holds one LZ4 decompressor for each test. It is created and destroyed with the same allocator
// label, which has to stay matched if either changes.
class ShaderBlobUnpack : public testing::Test
{
protected:
    void SetUp() override { m_Decompressor = CreateDecompressor(kCompressionLz4Variant, kMemTempAlloc); }
    void TearDown() override { DestroyDecompressor(m_Decompressor, kMemTempAlloc); }

    ShaderBlobUnpackResult Unpack(const dynamic_array<uint8_t>& compressed, dynamic_array<uint8_t>& destination,
                                  uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset)
    {
        return UnpackShaderBlob(*m_Decompressor, compressed, destination, decompressedLength, compressedLength, offset, "Tests/Blob");
    }

    Decompressor* m_Decompressor = nullptr;
};

TEST_F(ShaderBlobUnpack, UnpacksTheRangeOrRefusesWhatCannotBeItsBlock)
{
    const std::vector<uint8_t> unpacked = test::PlatformBlob(15);
    std::vector<uint8_t> block = CompressShaderBlob(unpacked);
    // The block behind 5 bytes of another platform's slice.
    std::vector<uint8_t> stored(5, 0xEE);
    // The block now starts at offset 5 and ends exactly at the end of the stored bytes, so one
    // more byte of length, or a start one byte earlier, is already wrong.
    stored.insert(stored.end(), block.begin(), block.end());
    const dynamic_array<uint8_t> compressed = Bytes(stored);
    const uint32_t size = static_cast<uint32_t>(unpacked.size());
    const uint32_t packedSize = static_cast<uint32_t>(block.size());

    struct Case
    {
        const char* what;
        uint32_t decompressedLength;
        uint32_t compressedLength;
        uint32_t offset;
        // kSkipped means that the request itself is empty or its range does not fit the stored
        // bytes, and nothing is logged. kFailed means that the range fits but does not unpack to
        // exactly the claimed length, and one message is logged.
        ShaderBlobUnpackResult result;
        bool logged;
    };
    // The last row is skipped, not failed: 0x01000000 bytes from offset 0 reach past the stored
    // data, and the range is judged before the claimed length. The next test gives the same length
    // a range that fits and gets kFailed.
    const Case cases[] = {
        {"the block", size, packedSize, 5, ShaderBlobUnpackResult::kUnpacked, false},
        {"no decompressed length", 0, packedSize, 5, ShaderBlobUnpackResult::kSkipped, false},
        {"no compressed length", size, 0, 5, ShaderBlobUnpackResult::kSkipped, false},
        {"an offset at the end", size, 1, static_cast<uint32_t>(stored.size()), ShaderBlobUnpackResult::kSkipped, false},
        {"a range past the end", size, packedSize + 1, 5, ShaderBlobUnpackResult::kSkipped, false},
        // 32-bit sums would wrap to 3 and pass.
        {"a range that wraps 32 bits", size, 0xFFFFFFFEu, 5, ShaderBlobUnpackResult::kSkipped, false},
        {"one byte more than the block holds", size + 1, packedSize, 5, ShaderBlobUnpackResult::kFailed, true},
        {"one byte less", size - 1, packedSize, 5, ShaderBlobUnpackResult::kFailed, true},
        {"a slice that starts inside another", size, packedSize, 4, ShaderBlobUnpackResult::kFailed, true},
        {"more than LZ4 makes of the bytes", packedSize * 255 + 17, packedSize, 5, ShaderBlobUnpackResult::kFailed, true},
        {"beyond 0x7FFFFFFE", 0x7FFFFFFFu, 0x01000000u, 0, ShaderBlobUnpackResult::kSkipped, false},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> destination(kMemTempAlloc);
        // A marker byte tells the outcomes apart: a skipped call leaves this one element in place,
        // a failed call empties the array, and a successful one replaces it with the unpacked
        // bytes.
        destination.push_back(0x42);
        test::LogCapture log;
        EXPECT_EQ(Unpack(compressed, destination, c.decompressedLength, c.compressedLength, c.offset), c.result) << c.what;
        EXPECT_EQ(log.Records().size(), c.logged ? 1u : 0u) << c.what;
        // The count above is an expectation and does not stop the test, so the first record is
        // read only if there is one.
        if (c.logged && !log.Records().empty())
        {
            EXPECT_NE(log.Records()[0].message.find("Shader 'Tests/Blob'"), std::string::npos) << log.Records()[0].message;
        }
        if (c.result == ShaderBlobUnpackResult::kUnpacked)
            EXPECT_EQ(std::vector<uint8_t>(destination.begin(), destination.end()), unpacked);
        else if (c.result == ShaderBlobUnpackResult::kFailed)
            EXPECT_TRUE(destination.empty()) << c.what;
        else
            EXPECT_EQ(destination.size(), 1u) << c.what;
    }
}

TEST_F(ShaderBlobUnpack, LengthsBeyondTheLimitsAreRefusedBeforeAllocating)
{
    // A compressed range that passes its bounds, claiming a length the limit refuses.
    const dynamic_array<uint8_t> compressed = Bytes(std::vector<uint8_t>(0x01000000u / 64, 0));
    dynamic_array<uint8_t> destination(kMemTempAlloc);
    test::LogCapture log;
    EXPECT_EQ(Unpack(compressed, destination, 0x7FFFFFFFu, static_cast<uint32_t>(compressed.size()), 0), ShaderBlobUnpackResult::kFailed);
    // A capacity of 0 shows that the refusal came before any memory was reserved for the claimed
    // 0x7FFFFFFF bytes. A size of 0 alone would not show that, since a failed unpack empties the
    // array anyway.
    EXPECT_EQ(destination.capacity(), 0u);
    EXPECT_EQ(log.Records().size(), 1u);

    // LZ4's own ratio on a run of zeros stays inside the bound.
    const std::vector<uint8_t> zeros(1u << 20, 0);
    const std::vector<uint8_t> block = CompressShaderBlob(zeros);
    // Makes sure that the next call really tests a high ratio: 1048576 zeros must pack into at
    // most 4194 bytes, which comes close to the 255 output bytes per input byte used in the
    // refused case above.
    ASSERT_LT(block.size() * 250, zeros.size());
    EXPECT_EQ(Unpack(Bytes(block), destination, static_cast<uint32_t>(zeros.size()), static_cast<uint32_t>(block.size()), 0),
              ShaderBlobUnpackResult::kUnpacked);
    EXPECT_EQ(destination.size(), zeros.size());
}

TEST(ShaderBlobEntry, EntriesAreFoundOnlyInsideTheBlob)
{
    // Two entries of 3 and 2 bytes after the table.
    HandWrittenBytes two;
    // The count takes 4 bytes and the two offset and length pairs take 16, so the first entry
    // starts at 20 and the second at 20 + 3 = 23. Offsets count from the start of the blob, not
    // from the end of the table.
    two.Word(2).Word(20).Word(3).Word(23).Word(2).Bytes({1, 2, 3, 4, 5});
    struct Case
    {
        const char* what;
        std::vector<uint8_t> blob;
        uint32_t index;
        bool found;
        std::vector<uint8_t> bytes;
    };
    // The whole table must fit before any row is used: a count of 2 needs 20 bytes, so a 12-byte
    // blob refuses even entry 0, whose own row is present. A range may end exactly at the blob's
    // end, so offset 12 with length 0 in 12 bytes is found, while 12 + 5 in 16 bytes is not.
    const Case cases[] = {
        {"entry 0", two.Get(), 0, true, {1, 2, 3}},
        {"entry 1", two.Get(), 1, true, {4, 5}},
        {"entry 2 of 2", two.Get(), 2, false, {}},
        {"an empty blob", {}, 0, false, {}},
        {"a blob shorter than its count", {1, 0}, 0, false, {}},
        {"a table longer than the blob", HandWrittenBytes().Word(1000).Word(0).Word(0).Get(), 0, false, {}},
        {"a range past the end", HandWrittenBytes().Word(1).Word(12).Word(5).Bytes({9, 9, 9, 9}).Get(), 0, false, {}},
        {"a range that wraps 32 bits", HandWrittenBytes().Word(1).Word(0xFFFFFFF0u).Word(0x20).Get(), 0, false, {}},
        {"an empty entry at the end", HandWrittenBytes().Word(1).Word(12).Word(0).Get(), 0, true, {}},
        {"a count with its table cut", HandWrittenBytes().Word(2).Word(12).Word(0).Get(), 0, false, {}},
    };
    for (const Case& c : cases)
    {
        // Both outputs start with values no lookup here returns, so a refused lookup passes only
        // if it writes null and 0 itself.
        const uint8_t* data = reinterpret_cast<const uint8_t*>(1);
        uint32_t length = 77;
        EXPECT_EQ(GetShaderBlobEntry(Bytes(c.blob), c.index, &data, &length), c.found) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(data, data + length), c.bytes) << c.what;
        if (!c.found)
        {
            EXPECT_EQ(data, nullptr) << c.what;
            EXPECT_EQ(length, 0u) << c.what;
        }
    }
}

// The packer's two formats against their layouts written out by hand.
TEST(ShaderBlobPacker, EntriesAndTheContainerFollowTheirLayouts)
{
    ShaderBlobEntryDesc entry;
    entry.version = 201703280;
    entry.gpuProgramType = 2;
    // Setting index 1 alone shows the position of the skipped words: the value must turn up as the
    // fourth word of the entry, after the version, the program type and a zero.
    entry.skippedWords[1] = 0xABCD;
    entry.keywords = {"SPOT"};
    entry.code = {'a', 'b', 'c', 'd', 'e'};
    entry.sourceMap = 3;
    entry.bindings = {{0, 0}, {1, 3}};
    ShaderBlobConstantBufferDesc globals;
    globals.parameters.push_back(ShaderBlobParameterDesc{"_Color", 0, 1, 4, 0, 0, 16});
    ShaderBlobConstantBufferDesc buffer;
    buffer.name = "Lights";
    buffer.size = 96;
    buffer.parameters.push_back(ShaderBlobParameterDesc{"_M", 0, 4, 4, 1, 2, 0});
    buffer.structs.push_back(ShaderBlobStructDesc{"light", 32, 2, 32, {ShaderBlobParameterDesc{"color", 0, 1, 4, 0, 0, 0}}});
    entry.constantBuffers = {globals, buffer};
    entry.resources = {ShaderBlobResourceDesc{"_MainTex", 0, 1, 0x302, 1}, ShaderBlobResourceDesc{"data", 2, 4, 0, 1}};

    HandWrittenBytes expected;
    expected.Word(201703280).Word(2).Word(0).Word(0xABCD).Word(0).Word(0);
    expected.Word(1).Text("SPOT");
    // The five code bytes are followed by padding, so the source map word after them starts on an
    // aligned position.
    expected.Word(5).Bytes({'a', 'b', 'c', 'd', 'e'}).Align();
    expected.Word(3).Word(2).Word(0).Word(0).Word(1).Word(3);
    expected.Word(2);
    expected.Text("").Word(0).Word(1).Text("_Color").Word(0).Word(1).Word(4).Word(0).Word(0).Word(16).Word(0);
    // A buffer is written as name, size, parameter count and parameters, then struct count and
    // structs. The count is written even when it is 0, as for the buffer before this one.
    expected.Text("Lights").Word(96).Word(1).Text("_M").Word(0).Word(4).Word(4).Word(1).Word(2).Word(0);
    expected.Word(1).Text("light").Word(32).Word(2).Word(32).Word(1).Text("color").Word(0).Word(1).Word(4).Word(0).Word(0).Word(0);
    // Before 201708220 a texture has no multisampled word.
    expected.Word(2).Text("_MainTex").Word(0).Word(1).Word(0x302).Text("data").Word(2).Word(4).Word(0);
    const std::vector<uint8_t> encoded = EncodeShaderBlobEntry(entry);
    EXPECT_EQ(encoded, expected.Get());

    HandWrittenBytes container;
    // The container uses the same table that GetShaderBlobEntry reads. Two rows put the first
    // entry at 4 + 2 * 8 = 20, and the second follows directly after it without padding.
    container.Word(2).Word(20).Word(static_cast<uint32_t>(encoded.size())).Word(20 + static_cast<uint32_t>(encoded.size())).Word(3);
    container.Raw(encoded).Bytes({7, 8, 9});
    EXPECT_EQ(BuildShaderBlob({encoded, {7, 8, 9}}), container.Get());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
