#include "Runtime/GraphicsAssets/Shaders/SubProgramBlobReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;

std::string Name(const String& name) { return std::string(name.c_str(), name.length()); }

SerializedSubProgram* Read(const std::vector<uint8_t>& bytes, size_t& codeOffset)
{
    return ReadSubProgramFromBlob(bytes.data(), bytes.data() + bytes.size(), codeOffset);
}

void Destroy(SerializedSubProgram* record)
{
    if (record != nullptr)
        MORIX_DELETE(record, kMemShader);
}

// An entry written out by hand: version 201708220, type 3, two keywords (one of length 5),
// code "abcde", bindings, the global buffer, one named buffer with a structure, and one
// resource of each kind plus an unknown kind.
std::vector<uint8_t> HandWrittenEntry()
{
    HandWrittenBytes bytes;
    bytes.Word(201708220).Word(3).Word(11).Word(12).Word(13).Word(14);
    bytes.Word(2).Text("SPOT").Text("_MYKW");
    bytes.Word(5).Bytes({'a', 'b', 'c', 'd', 'e'}).Align();
    bytes.Word(0x80).Word(2).Word(0).Word(0).Word(3).Word(4);
    bytes.Word(2);
    // Buffer 0: the global parameters.
    bytes.Text("$Globals").Word(32).Word(2);
    bytes.Text("_Color").Word(0).Word(1).Word(4).Word(0).Word(0).Word(16);
    bytes.Text("_Matrix").Word(0).Word(4).Word(4).Word(1).Word(2).Word(32);
    bytes.Word(0); // no structures
    bytes.Text("PerDraw").Word(96).Word(1);
    bytes.Text("_Tint").Word(0).Word(1).Word(3).Word(0).Word(0).Word(0);
    bytes.Word(1).Text("Light").Word(16).Word(2).Word(32).Word(1);
    bytes.Text("pos").Word(0).Word(1).Word(4).Word(0).Word(0).Word(0);
    bytes.Word(7);
    bytes.Text("_MainTex").Word(0).Word(1).Word(0xFFFFFF02u).Word(1);
    bytes.Text("_Other").Word(0).Word(2).Word(0x00000302u).Word(0);
    bytes.Text("PerDraw").Word(1).Word(3).Word(0);
    bytes.Text("_Data").Word(2).Word(4).Word(0);
    bytes.Text("_Out").Word(3).Word(5).Word(9);
    bytes.Text("sampler").Word(4).Word(6).Word(0x77u);
    bytes.Text("_Mystery").Word(9).Word(1).Word(2);
    return bytes.Get();
}

TEST(SubProgramBlobReader, ReadsAHandWrittenEntryFieldByField)
{
    const std::vector<uint8_t> entry = HandWrittenEntry();
    size_t codeOffset = 0;
    SerializedSubProgram* record = Read(entry, codeOffset);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_GpuProgramType, 3);
    EXPECT_EQ(record->m_ShaderHardwareTier, kShaderHardwareTierAll);
    EXPECT_EQ(record->m_BlobIndex, kNoShaderBlobIndex);
    EXPECT_TRUE(record->m_KeywordSet.IsEnabled(kShaderKeywordSpot));
    EXPECT_TRUE(record->m_KeywordSet.IsEnabled(GetOrCreateShaderKeyword("_MYKW")));
    EXPECT_EQ(record->m_KeywordSet.Count(), 2);
    // 24 bytes of header, 4 + 2 * 12 of keywords ("_MYKW" takes 12), then the size word.
    EXPECT_EQ(codeOffset, 24u + 4u + 8u + 12u + 4u);
    EXPECT_EQ(std::string(record->m_Code.begin(), record->m_Code.end()), "abcde");
    ASSERT_EQ(record->m_Channels.m_Channels.size(), 2u);
    EXPECT_EQ(record->m_Channels.m_Channels[1].source, 3);
    EXPECT_EQ(record->m_Channels.m_Channels[1].target, 4);
    EXPECT_EQ(record->m_Channels.m_SourceMap, 0x80 | 1 | 8);

    ASSERT_EQ(record->m_VectorParams.size(), 1u);
    EXPECT_EQ(Name(record->m_VectorParams[0].m_Name), "_Color");
    EXPECT_EQ(record->m_VectorParams[0].m_Index, 16);
    EXPECT_EQ(record->m_VectorParams[0].m_Dim, 4);
    ASSERT_EQ(record->m_MatrixParams.size(), 1u);
    EXPECT_EQ(record->m_MatrixParams[0].m_ArraySize, 2);
    EXPECT_EQ(record->m_MatrixParams[0].m_RowCount, 4);
    ASSERT_EQ(record->m_ConstantBuffers.size(), 1u);
    const ConstantBuffer& buffer = record->m_ConstantBuffers[0];
    EXPECT_EQ(Name(buffer.m_Name), "PerDraw");
    EXPECT_EQ(buffer.m_Size, 96);
    ASSERT_EQ(buffer.m_VectorParams.size(), 1u);
    EXPECT_EQ(buffer.m_VectorParams[0].m_Dim, 3);
    ASSERT_EQ(buffer.m_StructParams.size(), 1u);
    EXPECT_EQ(buffer.m_StructParams[0].m_Index, 16);
    EXPECT_EQ(buffer.m_StructParams[0].m_ArraySize, 2);
    EXPECT_EQ(buffer.m_StructParams[0].m_StructSize, 32);
    ASSERT_EQ(buffer.m_StructParams[0].m_VectorMembers.size(), 1u);
    EXPECT_EQ(Name(buffer.m_StructParams[0].m_VectorMembers[0].m_Name), "pos");

    ASSERT_EQ(record->m_TextureParams.size(), 2u);
    EXPECT_EQ(record->m_TextureParams[0].m_SamplerIndex, -1);
    EXPECT_EQ(record->m_TextureParams[0].m_Dim, 2);
    EXPECT_TRUE(record->m_TextureParams[0].m_MultiSampled);
    EXPECT_EQ(record->m_TextureParams[1].m_SamplerIndex, 3);
    EXPECT_EQ(record->m_TextureParams[1].m_Dim, 2);
    EXPECT_FALSE(record->m_TextureParams[1].m_MultiSampled);
    ASSERT_EQ(record->m_ConstantBufferBindings.size(), 1u);
    EXPECT_EQ(record->m_ConstantBufferBindings[0].m_Index, 3);
    ASSERT_EQ(record->m_BufferParams.size(), 1u);
    EXPECT_EQ(record->m_BufferParams[0].m_NameIndex, -1);
    ASSERT_EQ(record->m_UAVParams.size(), 1u);
    EXPECT_EQ(record->m_UAVParams[0].m_OriginalIndex, 9);
    ASSERT_EQ(record->m_Samplers.size(), 1u);
    EXPECT_EQ(record->m_Samplers[0].sampler, 0x77u);
    EXPECT_EQ(record->m_Samplers[0].bindPoint, 6);
    Destroy(record);
}

TEST(SubProgramBlobReader, EveryTruncationGivesNoRecord)
{
    const std::vector<uint8_t> entry = HandWrittenEntry();
    for (size_t length = 0; length < entry.size(); ++length)
    {
        size_t codeOffset = 1234;
        SerializedSubProgram* record = ReadSubProgramFromBlob(entry.data(), entry.data() + length, codeOffset);
        EXPECT_EQ(record, nullptr) << length;
        EXPECT_EQ(codeOffset, 1234u) << length;
        Destroy(record);
    }
}

ShaderBlobEntryDesc PackerEntry(uint32_t version)
{
    ShaderBlobEntryDesc entry;
    entry.version = version;
    entry.gpuProgramType = 5;
    entry.keywords = {"POINT"};
    entry.code = {'v', 'o', 'i', 'd'};
    entry.sourceMap = 1;
    entry.bindings = {{0, 0}, {2, 1}};
    ShaderBlobConstantBufferDesc globals;
    globals.parameters.push_back({"_Color", 0, 1, 4, 0, 0, 0});
    ShaderBlobConstantBufferDesc perDraw;
    perDraw.name = "PerDraw";
    perDraw.size = 64;
    perDraw.parameters.push_back({"_Object", 0, 4, 4, 1, 0, 0});
    ShaderBlobStructDesc light;
    light.name = "Light";
    light.index = 16;
    light.arraySize = 1;
    light.structSize = 16;
    light.members.push_back({"dir", 0, 1, 3, 0, 0, 0});
    perDraw.structs.push_back(light);
    entry.constantBuffers = {globals, perDraw};
    entry.resources.push_back({"_MainTex", 0, 2, 0x00000102u, 1});
    return entry;
}

TEST(SubProgramBlobReader, ReadsThePackersEntriesOfEveryLayout)
{
    struct Case
    {
        uint32_t version;
        bool structures;
        bool multisampledWord;
    };
    const Case cases[] = {
        {201609011, false, false}, {201703279, false, false}, {201703280, true, false}, {201708219, true, false}, {201708220, true, true},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = EncodeShaderBlobEntry(PackerEntry(c.version));
        size_t codeOffset = 0;
        SerializedSubProgram* record = Read(bytes, codeOffset);
        ASSERT_NE(record, nullptr) << c.version;
        EXPECT_EQ(record->m_GpuProgramType, 5) << c.version;
        EXPECT_TRUE(record->m_KeywordSet.IsEnabled(kShaderKeywordPoint)) << c.version;
        EXPECT_EQ(std::string(record->m_Code.begin(), record->m_Code.end()), "void") << c.version;
        EXPECT_EQ(std::string(bytes.begin() + long(codeOffset), bytes.begin() + long(codeOffset) + 4), "void") << c.version;
        EXPECT_EQ(record->m_Channels.m_Channels.size(), 2u) << c.version;
        EXPECT_EQ(record->m_Channels.m_SourceMap, 1 | 4) << c.version;
        ASSERT_EQ(record->m_VectorParams.size(), 1u) << c.version;
        ASSERT_EQ(record->m_ConstantBuffers.size(), 1u) << c.version;
        EXPECT_EQ(record->m_ConstantBuffers[0].m_MatrixParams.size(), 1u) << c.version;
        EXPECT_EQ(record->m_ConstantBuffers[0].m_StructParams.size(), c.structures ? 1u : 0u) << c.version;
        if (c.structures)
        {
            ASSERT_EQ(record->m_ConstantBuffers[0].m_StructParams[0].m_VectorMembers.size(), 1u);
            EXPECT_EQ(Name(record->m_ConstantBuffers[0].m_StructParams[0].m_VectorMembers[0].m_Name), "dir");
        }
        ASSERT_EQ(record->m_TextureParams.size(), 1u) << c.version;
        EXPECT_EQ(record->m_TextureParams[0].m_SamplerIndex, 1) << c.version;
        EXPECT_EQ(record->m_TextureParams[0].m_MultiSampled, c.multisampledWord) << c.version;
        Destroy(record);
    }
}

TEST(SubProgramBlobReader, RefusesOldVersionsHostileCountsAndChannels)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"version 201609010", EncodeShaderBlobEntry(PackerEntry(201609010))});
    cases.push_back({"keyword count past the end", HandWrittenBytes().Word(201708220).Word(1).Word(0).Word(0).Word(0).Word(0).Word(0x40000000u).Get()});
    cases.push_back({"code size past the end", HandWrittenBytes().Word(201708220).Word(1).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0xFFFFFFFFu).Get()});
    cases.push_back({"source 8", HandWrittenBytes().Word(201708220).Word(1).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0).Word(1).Word(8).Word(3).Word(0).Word(0).Get()});
    cases.push_back({"target 28", HandWrittenBytes().Word(201708220).Word(1).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0).Word(1).Word(3).Word(28).Word(0).Word(0).Get()});
    for (const Case& c : cases)
    {
        size_t codeOffset = 0;
        SerializedSubProgram* record = Read(c.bytes, codeOffset);
        EXPECT_EQ(record, nullptr) << c.what;
        Destroy(record);
    }
    // The least entry: only code and channel data.
    const std::vector<uint8_t> least = HandWrittenBytes().Word(201708220).Word(1).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0).Word(1).Word(3).Word(-1).Word(0).Word(0).Get();
    size_t codeOffset = 0;
    SerializedSubProgram* record = Read(least, codeOffset);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->m_Channels.m_Channels.empty());
    EXPECT_EQ(record->m_Channels.m_SourceMap, 8);
    Destroy(record);
}

TEST(SubProgramBlobReader, PeekAnswersTheTypeOfCurrentEntriesOnly)
{
    const std::vector<uint8_t> current = HandWrittenBytes().Word(201609011).Word(7).Get();
    const std::vector<uint8_t> old = HandWrittenBytes().Word(201609010).Word(7).Get();
    EXPECT_EQ(PeekBlobGpuProgramType(current.data(), current.data() + current.size()), 7u);
    EXPECT_EQ(PeekBlobGpuProgramType(current.data(), current.data() + 7), 0u);
    EXPECT_EQ(PeekBlobGpuProgramType(old.data(), old.data() + old.size()), 0u);
}

TEST(SubProgramBlobReader, StringsConsumeTheirPadding)
{
    const std::vector<uint8_t> bytes = HandWrittenBytes().Text("abcde").Word(99).Get();
    ASSERT_EQ(bytes.size(), 16u);
    const uint8_t* position = bytes.data();
    String text;
    ASSERT_TRUE(ReadBlobString(position, bytes.data() + bytes.size(), text));
    EXPECT_EQ(Name(text), "abcde");
    EXPECT_EQ(position, bytes.data() + 12);
    const uint8_t* start = bytes.data();
    EXPECT_FALSE(ReadBlobString(start, bytes.data() + 11, text));
    EXPECT_EQ(start, bytes.data());
}

TEST(SubProgramBlobReader, BuiltinConstantBuffersAreInternedWithTheirSizes)
{
    InitBuiltinConstantBufferDescs();
    const BuiltinConstantBufferDesc& stereo = GetBuiltinConstantBufferDesc(kBuiltinCBStereoGlobals);
    EXPECT_EQ(stereo.name.GetId(), FastPropertyName("MorixStereoGlobals").GetId());
    EXPECT_EQ(stereo.expectedSize, 1088);
    EXPECT_EQ(GetBuiltinConstantBufferDesc(kBuiltinCBStereoEyeIndices).expectedSize, 32);
    EXPECT_EQ(GetBuiltinConstantBufferDesc(kBuiltinCBDrawCallInfo).expectedSize, 16);
    EXPECT_STREQ(GetBuiltinConstantBufferDesc(kBuiltinCBStereoEyeIndicesLeftRight).name.GetName(), "MorixStereoEyeIndices_LeftRight");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
