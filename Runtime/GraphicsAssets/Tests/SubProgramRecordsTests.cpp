#include "Runtime/GraphicsAssets/Shaders/SerializedSubProgram.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/GraphicsAssets/Shaders/ShaderErrors.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string Name(const String& name) { return std::string(name.c_str(), name.length()); }

TEST(SubProgramRecords, DottedNamesGoToAStructureOfTheCurrentBufferOnly)
{
    SerializedSubProgram record;
    record.AddVectorParam("x.y", 0, 1, 0, 4); // no buffer yet: whole name, own list
    record.AddConstantBuffer("First", 64);
    record.AddStructParam("Light", 0, 1, 32);
    record.AddConstantBuffer("Second", 128);
    record.AddStructParam("Light", 16, 2, 48);
    record.AddStructParam("a", 64, 1, 16);
    record.AddVectorParam("Light.color", 4, 1, 0, 4);
    record.AddMatrixParam("a.b.c", 8, 1, 0, 4);
    record.AddVectorParam("Lights.color", 12, 1, 0, 3); // not a structure of the buffer
    record.AddVectorParam("plain", 16, 1, 0, 2);

    ASSERT_EQ(record.m_VectorParams.size(), 1u);
    EXPECT_EQ(Name(record.m_VectorParams[0].m_Name), "x.y");
    EXPECT_EQ(record.m_VectorParams[0].m_NameIndex, -1);
    ASSERT_EQ(record.m_ConstantBuffers.size(), 2u);
    EXPECT_TRUE(record.m_ConstantBuffers[0].m_StructParams[0].m_VectorMembers.empty());
    const ConstantBuffer& second = record.m_ConstantBuffers[1];
    EXPECT_EQ(second.m_Size, 128);
    ASSERT_EQ(second.m_StructParams.size(), 2u);
    ASSERT_EQ(second.m_StructParams[0].m_VectorMembers.size(), 1u);
    EXPECT_EQ(Name(second.m_StructParams[0].m_VectorMembers[0].m_Name), "color");
    EXPECT_EQ(second.m_StructParams[0].m_VectorMembers[0].m_Index, 4);
    EXPECT_EQ(second.m_StructParams[0].m_ArraySize, 2);
    EXPECT_EQ(second.m_StructParams[0].m_StructSize, 48);
    EXPECT_EQ(second.m_StructParams[0].m_NameIndex, -1);
    ASSERT_EQ(second.m_StructParams[1].m_MatrixMembers.size(), 1u);
    EXPECT_EQ(Name(second.m_StructParams[1].m_MatrixMembers[0].m_Name), "b.c");
    EXPECT_EQ(second.m_StructParams[1].m_MatrixMembers[0].m_RowCount, 4);
    ASSERT_EQ(second.m_VectorParams.size(), 2u);
    EXPECT_EQ(Name(second.m_VectorParams[0].m_Name), "Lights.color");
    EXPECT_EQ(Name(second.m_VectorParams[1].m_Name), "plain");
    EXPECT_EQ(second.m_VectorParams[1].m_Dim, 2);
}

TEST(SubProgramRecords, StructureOnlyInAnEarlierBufferDoesNotMatch)
{
    SerializedSubProgram record;
    record.AddConstantBuffer("First", 64);
    record.AddStructParam("Light", 0, 1, 32);
    record.AddConstantBuffer("Second", 64);
    record.AddVectorParam("Light.color", 0, 1, 0, 4);
    EXPECT_TRUE(record.m_ConstantBuffers[0].m_StructParams[0].m_VectorMembers.empty());
    ASSERT_EQ(record.m_ConstantBuffers[1].m_VectorParams.size(), 1u);
    EXPECT_EQ(Name(record.m_ConstantBuffers[1].m_VectorParams[0].m_Name), "Light.color");
}

TEST(SubProgramRecords, StructureWithoutABufferIsDropped)
{
    SerializedSubProgram record;
    record.AddStructParam("Light", 0, 1, 32);
    EXPECT_TRUE(record.m_ConstantBuffers.empty());
    EXPECT_TRUE(record.m_VectorParams.empty());
}

TEST(SubProgramRecords, ResourceRecordsKeepTheirFields)
{
    SerializedSubProgram record;
    record.AddConstantBuffer("Buffer", 16);
    record.AddTextureParam("_MainTex", 3, -1, true, 2);
    record.AddUAVParam("_Out", 1, 5);
    record.AddBufferParam("_Data", 2);
    record.AddConstantBufferBinding("Buffer", 4);
    record.AddSampler(0x1234u, 7);
    ASSERT_EQ(record.m_TextureParams.size(), 1u);
    EXPECT_EQ(record.m_TextureParams[0].m_Index, 3);
    EXPECT_EQ(record.m_TextureParams[0].m_SamplerIndex, -1);
    EXPECT_TRUE(record.m_TextureParams[0].m_MultiSampled);
    EXPECT_EQ(record.m_TextureParams[0].m_Dim, 2);
    ASSERT_EQ(record.m_UAVParams.size(), 1u);
    EXPECT_EQ(record.m_UAVParams[0].m_OriginalIndex, 5);
    ASSERT_EQ(record.m_BufferParams.size(), 1u);
    EXPECT_EQ(Name(record.m_BufferParams[0].m_Name), "_Data");
    ASSERT_EQ(record.m_ConstantBufferBindings.size(), 1u);
    EXPECT_EQ(record.m_ConstantBufferBindings[0].m_Index, 4);
    ASSERT_EQ(record.m_Samplers.size(), 1u);
    EXPECT_EQ(record.m_Samplers[0].sampler, 0x1234u);
    EXPECT_EQ(record.m_Samplers[0].bindPoint, 7);
}

TEST(SubProgramRecords, ChannelBindingValidity)
{
    struct Case
    {
        int32_t source;
        int32_t target;
        bool valid;
    };
    const Case cases[] = {
        {0, 0, true},  {1, 2, true},  {2, 1, true},  {7, 3, true},  {3, 11, true}, {5, 27, true}, {1, 12, true},
        {0, -1, true}, {0, 1, false}, {2, 2, false}, {1, 1, false}, {0, 3, false}, {8, 3, false}, {5, 28, false},
    };
    for (const Case& c : cases)
    {
        ShaderErrors errors;
        EXPECT_EQ(CheckChannelBinding(c.source, c.target, &errors), c.valid) << c.source << " to " << c.target;
        ASSERT_EQ(errors.size(), c.valid ? 0u : 1u) << c.source << " to " << c.target;
        if (!c.valid)
        {
            EXPECT_EQ(Name(errors[0].message), "Invalid channel binding (" + std::to_string(c.source) + " to " + std::to_string(c.target) + ")");
            EXPECT_EQ(errors[0].line, 0);
            EXPECT_EQ(errors[0].warning, 0);
        }
    }
}

TEST(SubProgramRecords, BindReplacesTheSourceOfABoundTargetAndMarksEverySource)
{
    ParserBindChannels channels;
    channels.Bind(1, 2, false, nullptr);
    channels.Bind(3, 2, false, nullptr);
    channels.Bind(4, -1, false, nullptr);
    ASSERT_EQ(channels.m_Channels.size(), 1u);
    EXPECT_EQ(channels.m_Channels[0].source, 3);
    EXPECT_EQ(channels.m_Channels[0].target, 2);
    EXPECT_EQ(channels.m_SourceMap, (1 << 1) | (1 << 3) | (1 << 4));

    ShaderErrors errors;
    channels.Bind(0, 1, true, &errors);
    EXPECT_EQ(channels.m_Channels.size(), 1u);
    EXPECT_EQ(channels.m_SourceMap, (1 << 1) | (1 << 3) | (1 << 4));
    EXPECT_EQ(errors.size(), 1u);
}

TEST(SubProgramRecords, AddChannelsSkipsUnsetSources)
{
    ParserBindChannels channels;
    dynamic_array<ShaderBindChannel> pairs;
    pairs.push_back(ShaderBindChannel{-1, 5});
    pairs.push_back(ShaderBindChannel{6, -1});
    pairs.push_back(ShaderBindChannel{0, 1}); // invalid, but not validated here
    channels.AddChannels(pairs);
    ASSERT_EQ(channels.m_Channels.size(), 1u);
    EXPECT_EQ(channels.m_Channels[0].target, 1);
    EXPECT_EQ(channels.m_SourceMap, (1 << 6) | 1);
}

TEST(SubProgramRecords, SetKeywordsByNameReplacesTheSet)
{
    SerializedSubProgram record;
    record.m_KeywordIndices.push_back(3);
    record.m_KeywordSet.Enable(kShaderKeywordSpot);
    dynamic_array<String> names;
    names.push_back(String("SHADOWS_DEPTH"));
    names.push_back(String("POINT"));
    record.SetKeywordsByName(names);
    EXPECT_TRUE(record.m_KeywordIndices.empty());
    EXPECT_FALSE(record.m_KeywordSet.IsEnabled(kShaderKeywordSpot));
    EXPECT_TRUE(record.m_KeywordSet.IsEnabled(kShaderKeywordShadowsDepth));
    EXPECT_TRUE(record.m_KeywordSet.IsEnabled(kShaderKeywordPoint));
    EXPECT_EQ(record.m_KeywordSet.Count(), 2);

    record.SetKeywordsByName(dynamic_array<String>());
    EXPECT_TRUE(record.m_KeywordSet.IsEmpty());
}

TEST(ShaderErrors, OrderedErrorsFirstThenFileLinePlatformMessageAndDeduplicated)
{
    ShaderErrors errors;
    errors.AddError("b", 3, false);
    errors.AddError("warn", 0, true);
    errors.AddError("a", 3, false);
    errors.AddError("z", 1, false);
    errors.AddError("a", 3, false);
    ShaderError withFile;
    withFile.message = "f";
    withFile.file = "x.shader";
    errors.AddError(withFile);
    ASSERT_EQ(errors.size(), 5u);
    const char* expected[] = {"z", "a", "b", "f", "warn"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(Name(errors[i].message), expected[i]) << i;
    EXPECT_TRUE(errors.HasErrors());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
