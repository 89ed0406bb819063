/*
 * Builds runtime variants from serialized records and compares the outcome with what the record
 * says. Several tests start from GLSLRecord, add the lists under test and pass the record to
 * Build, which gives null when the variant is refused; names are compared as ids through IdOf. In
 * the blob tests the record also points to an entry in the shader's blob, whose keywords, inputs
 * and parameters take the place of the record's lists unless the entry cannot be used. Caps, log
 * capture and the set of messages already logged affect the result of a build, so tests prepare
 * them beforehand.
 */
#include "Runtime/GraphicsAssets/Shaders/SubProgramVariants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderAssetContent.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderBuildTestSupport.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ScopedShaderBuildDevice;
using test::ScopedShaderCaps;

// The creating function returns a raw pointer that the caller owns, and it has to be deleted under
// the label kMemShader. A refused variant is null, for which unique_ptr does not call the deleter.
struct VariantDeleter
{
    void operator()(RuntimeSubProgram* variant) const { MORIX_DELETE(variant, kMemShader); }
};
using VariantPointer = std::unique_ptr<RuntimeSubProgram, VariantDeleter>;

VariantPointer Build(const SerializedSubProgram& record, UsedPropertyNames* used = nullptr, Shader* shader = nullptr)
{
    return VariantPointer(CreateRuntimeSubProgram(record, used, shader));
}

// Layouts hold names as ids, so expected names have to go through the same table. Setting a name
// gives the same id each time, which makes the ids comparable.
int32_t IdOf(const char* name)
{
    FastPropertyName property;
    property.SetName(name);
    return property.GetId();
}

SerializedSubProgram GLSLRecord()
{
    SerializedSubProgram record;
    record.m_GpuProgramType = 2;
    return record;
}

// The reference points into the record's list. Fill in the buffer before adding the next one, as
// growing the list may move its elements.
ConstantBuffer& AddBuffer(SerializedSubProgram& record, const char* name, int32_t size)
{
    ConstantBuffer& buffer = record.m_ConstantBuffers.emplace_back();
    buffer.m_Name = name;
    buffer.m_Size = size;
    return buffer;
}

TEST(SubProgramVariants, TierAndRequirementBitsDecideWhetherAVariantExists)
{
    ScopedShaderBuildDevice scoped;
    ScopedShaderCaps caps;
    struct Case
    {
        int32_t deviceTier;
        int32_t variantTier;
        uint32_t deviceBits;
        int32_t variantBits;
        bool built;
    };
    // A variant tier has to equal the device's tier, except that 3 fits both tiers tried here,
    // while 0 and -1 fit neither. The requirement bits must all be present on the device: 0x80 and
    // 0x81 pass against 0x81, but 0x180 fails because 0x100 is missing, and 0x80 fails against
    // 0x01.
    const Case cases[] = {
        {1, 1, 1, 0, true},          {2, 1, 1, 0, false},         {1, 2, 1, 0, false},        {2, 2, 1, 0, true},
        {1, 3, 1, 0, true},          {2, 3, 1, 0, true},          {2, 0, 1, 0, false},        {2, -1, 1, 0, false},
        {2, 3, 0x81, 0x80, true},    {2, 3, 0x81, 0x81, true},    {2, 3, 0x01, 0x80, false},  {2, 3, 0x81, 0x180, false},
    };
    for (const Case& c : cases)
    {
        caps->activeTier = c.deviceTier;
        caps->shaderCaps = c.deviceBits;
        SerializedSubProgram record = GLSLRecord();
        record.m_ShaderHardwareTier = c.variantTier;
        record.m_ShaderRequirements = c.variantBits;
        EXPECT_EQ(Build(record) != nullptr, c.built)
            << "device tier " << c.deviceTier << " variant tier " << c.variantTier << " bits " << c.deviceBits << "/" << c.variantBits;
    }
}

TEST(SubProgramVariants, ConstantBuffersGetRoundedSizesBindingsKindsAndADeviceBuffer)
{
    ScopedShaderBuildDevice scoped;
    SerializedSubProgram record = GLSLRecord();
    AddBuffer(record, "BufOne", 1);
    AddBuffer(record, "BufSixteen", 16);
    AddBuffer(record, "BufSeventeen", 17);
    // These three names find the edge of the instancing test: it goes by the beginning of the
    // name, so a trailing X still counts as instancing, while the name that is one letter short
    // makes an ordinary buffer.
    AddBuffer(record, "MorixInstancing", 32);
    AddBuffer(record, "MorixInstancingX", 32);
    AddBuffer(record, "MorixInstancin", 32);
    AddBuffer(record, "BufZero", 0);
    // The first binding of exactly the name counts; a longer name is another buffer.
    for (auto [name, index] : {std::pair{"BufSixteenX", 9}, std::pair{"BufSixteen", 3}, std::pair{"BufSixteen", 4}, std::pair{"BufOne", 0}})
    {
        BufferBinding& binding = record.m_ConstantBufferBindings.emplace_back();
        binding.m_Name = name;
        binding.m_Index = index;
    }
    VariantPointer variant = Build(record);
    ASSERT_NE(variant, nullptr);
    const GpuProgramParameters& layout = variant->GetParameters();
    struct Expected
    {
        const char* name;
        int32_t size;
        int32_t bindPoint;
        int32_t kind;
    };
    // Sizes are rounded up to a multiple of 16: 1 becomes 16, 17 becomes 32, and 16 and 0 stay as
    // they are. A buffer without a binding gets -1, which keeps it apart from BufOne, whose
    // binding really is 0.
    const Expected expected[] = {
        {"BufOne", 16, 0, kConstantBufferOrdinary},           {"BufSixteen", 16, 3, kConstantBufferOrdinary},
        {"BufSeventeen", 32, -1, kConstantBufferOrdinary},    {"MorixInstancing", 32, -1, kConstantBufferInstancing},
        {"MorixInstancingX", 32, -1, kConstantBufferInstancing}, {"MorixInstancin", 32, -1, kConstantBufferOrdinary},
        {"BufZero", 0, -1, kConstantBufferOrdinary},
    };
    ASSERT_EQ(layout.constantBuffers.size(), std::size(expected));
    // The device is asked for one buffer per record buffer, in the same order, and the one of size
    // 0 is no exception.
    ASSERT_EQ(scoped.device.constantBuffers.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const ConstantBufferInfo& buffer = layout.constantBuffers[i];
        EXPECT_EQ(buffer.name, IdOf(expected[i].name)) << expected[i].name;
        EXPECT_EQ(buffer.size, expected[i].size) << expected[i].name;
        EXPECT_EQ(buffer.bindPoint, expected[i].bindPoint) << expected[i].name;
        EXPECT_EQ(buffer.kind, expected[i].kind) << expected[i].name;
        // The key has the name id in its low 32 bits and the rounded size in its high 32 bits, so
        // equal names with different sizes get different keys. The id is cast to uint32_t first,
        // because a negative id widened directly would fill the size half with ones.
        const uint64_t key = uint64_t(uint32_t(IdOf(expected[i].name))) | uint64_t(expected[i].size) << 32;
        EXPECT_EQ(scoped.device.constantBuffers[i].key, key) << expected[i].name;
        EXPECT_TRUE(scoped.device.constantBuffers[i].withoutData) << expected[i].name;
    }
}

TEST(SubProgramVariants, StereoBuffersAreBuiltInOnlyAtTheirSizeForTheirProgramTypes)
{
    ScopedShaderBuildDevice scoped;
    // Messages logged once stay remembered for the whole process, so a warning from an earlier
    // test would be missing here. Clearing before the loop is enough, as the two warnings expected
    // below have different texts.
    ClearLogMessageOnceSet();
    test::ShaderPointer shader = test::MakeEmptyShader();
    shader->SetName("Stereo/Test");
    struct Case
    {
        int32_t programType;
        const char* name;
        int32_t size;
        int32_t kind;
        const char* warning;
    };
    // Name, program type and size must all fit for a buffer to be built in. MorixDrawCallInfo with
    // type 3 has the right size but is ordinary, and no warning comes, since nothing was expected
    // of that type. A wrong size under a fitting type warns. The size is taken before rounding: 8
    // would round up to the expected 16, yet it is refused and reported as 8.
    const Case cases[] = {
        {2, "MorixStereoGlobals", 1088, kConstantBufferBuiltin, nullptr},
        {13, "MorixStereoEyeIndex", 16, kConstantBufferBuiltin, nullptr},
        {16, "MorixStereoEyeIndices", 32, kConstantBufferBuiltin, nullptr},
        {2, "MorixDrawCallInfo", 16, kConstantBufferBuiltin, nullptr},
        {3, "MorixDrawCallInfo", 16, kConstantBufferOrdinary, nullptr},
        {2, "MorixEyeIndex_Left", 16, kConstantBufferOrdinary, nullptr},
        {2, "MorixStereoEyeIndex", 32,
         kConstantBufferOrdinary,
         "Expected size of MorixStereoEyeIndex constant buffer is 16, but found 32 in shader 'Stereo/Test'. Stereo rendering may not work."},
        {2, "MorixDrawCallInfo", 8,
         kConstantBufferOrdinary,
         "Expected size of MorixDrawCallInfo constant buffer is 16, but found 8 in shader 'Stereo/Test'. Stereo rendering may not work."},
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        SerializedSubProgram record;
        record.m_GpuProgramType = c.programType;
        AddBuffer(record, c.name, c.size);
        VariantPointer variant = Build(record, nullptr, shader.get());
        // The second build has the same fault in its record and must add no second message.
        VariantPointer again = Build(record, nullptr, shader.get());
        ASSERT_NE(variant, nullptr) << c.name;
        EXPECT_EQ(variant->GetParameters().constantBuffers[0].kind, c.kind) << c.name << " type " << c.programType;
        const std::vector<std::string> messages = log.Messages();
        if (c.warning == nullptr)
            EXPECT_TRUE(messages.empty()) << c.name;
        else
            EXPECT_EQ(messages, std::vector<std::string>{c.warning}) << "one warning for both variants";
    }
}

TEST(SubProgramVariants, VertexInputsComeFromTexCoordTargetsOfTheEightChannels)
{
    ScopedShaderBuildDevice scoped;
    SerializedSubProgram record = GLSLRecord();
    // Targets 12 to 27 count as texture coordinates and are stored less 12: 12 gives 0, 20 gives 8
    // and 27 gives 15. Targets 11 and 28 lie just outside, so sources 1 to 4 end as 0, 15, -1 and
    // 8, and source 0 as -1. Sources -1 and 9 are outside the eight slots and must be dropped, not
    // written past the array.
    for (auto [source, target] : {std::pair{0, 11}, std::pair{1, 12}, std::pair{2, 27}, std::pair{3, 28}, std::pair{-1, 13},
                                  std::pair{9, 14}, std::pair{4, 20}})
        record.m_Channels.m_Channels.push_back(ShaderBindChannel{source, target});
    VariantPointer variant = Build(record);
    ASSERT_NE(variant, nullptr);
    const int32_t expected[8] = {-1, 0, 15, -1, 8, -1, -1, -1};
    for (int source = 0; source < 8; ++source)
        EXPECT_EQ(variant->GetVertexInputs()[source], expected[source]) << "source " << source;
    EXPECT_EQ(variant->GetSourceMap(), 1) << "a source map of 0 becomes 1";
    record.m_Channels.m_SourceMap = 0x6;
    EXPECT_EQ(Build(record)->GetSourceMap(), 0x6);
}

TEST(SubProgramVariants, ValuesListVectorsBeforeMatricesWithFourColumnsAndTheStoredRows)
{
    ScopedShaderBuildDevice scoped;
    SerializedSubProgram record = GLSLRecord();
    MatrixParameter& matrix = record.m_MatrixParams.emplace_back();
    matrix.m_Name = "_Transform";
    matrix.m_RowCount = 3;
    matrix.m_Index = 64;
    VectorParameter& vector = record.m_VectorParams.emplace_back();
    vector.m_Name = "_Tint";
    vector.m_Dim = 4;
    vector.m_Index = 0;
    // The size fits its contents: the struct array starts at 32 and holds two elements of 32
    // bytes, and 32 + 2 * 32 = 96.
    ConstantBuffer& buffer = AddBuffer(record, "Material", 96);
    VectorParameter& member = buffer.m_VectorParams.emplace_back();
    member.m_Name = "_Offset";
    member.m_Dim = 2;
    StructParameter& structure = buffer.m_StructParams.emplace_back();
    structure.m_Name = "_Light";
    structure.m_Index = 32;
    structure.m_StructSize = 32;
    structure.m_ArraySize = 2;
    // Matrix and vector members sit in separate lists, so the order in which the test adds them
    // cannot reach the layout. That the vector comes first below is the work of the build.
    MatrixParameter& structMatrix = structure.m_MatrixMembers.emplace_back();
    structMatrix.m_Name = "_LightMatrix";
    structMatrix.m_RowCount = 2;
    VectorParameter& structVector = structure.m_VectorMembers.emplace_back();
    structVector.m_Name = "_LightColor";
    structVector.m_Dim = 3;

    VariantPointer variant = Build(record);
    ASSERT_NE(variant, nullptr);
    const GpuProgramParameters& layout = variant->GetParameters();
    ASSERT_EQ(layout.values.size(), 2u);
    // Finalize sorts by shape: the vector (1 row) comes before the matrix either way, so the
    // matrix's shape is what this checks.
    EXPECT_EQ(layout.values[0].name, IdOf("_Tint"));
    EXPECT_EQ(layout.values[1].name, IdOf("_Transform"));
    EXPECT_EQ(layout.values[1].rows, 3);
    EXPECT_EQ(layout.values[1].columns, 4);
    EXPECT_TRUE(layout.values[1].IsMatrix());
    // Parameters listed on the record itself end up in the layout's own values, and those listed
    // in a buffer stay with that buffer. A struct is kept apart from the buffer's values, with its
    // members inside it.
    ASSERT_EQ(layout.constantBuffers.size(), 1u);
    ASSERT_EQ(layout.constantBuffers[0].values.size(), 1u);
    EXPECT_EQ(layout.constantBuffers[0].values[0].columns, 2);
    ASSERT_EQ(layout.constantBuffers[0].structs.size(), 1u);
    const StructParameterInfo& light = layout.constantBuffers[0].structs[0];
    EXPECT_EQ(light.name, IdOf("_Light"));
    EXPECT_EQ(light.index, 32);
    EXPECT_EQ(light.structSize, 32);
    EXPECT_EQ(light.arraySize, 2);
    ASSERT_EQ(light.members.size(), 2u);
    EXPECT_EQ(light.members[0].name, IdOf("_LightColor")) << "members: vectors first";
    EXPECT_EQ(light.members[1].name, IdOf("_LightMatrix"));
    EXPECT_EQ(light.members[1].rows, 2);
    EXPECT_EQ(light.members[1].columns, 4);
}

TEST(SubProgramVariants, TexturesSamplersBuffersAndRandomWriteTargetsFillTheLayoutAndTheUsedSet)
{
    ScopedShaderBuildDevice scoped;
    ScopedShaderCaps caps;
    // Needed for the single random write target below, since a record with more targets than this
    // limit is refused.
    caps->maxRandomWriteTargets = 4;
    SerializedSubProgram record = GLSLRecord();
    TextureParameter& texture = record.m_TextureParams.emplace_back();
    texture.m_Name = "_MainTex";
    texture.m_Index = 2;
    texture.m_SamplerIndex = 5;
    texture.m_MultiSampled = true;
    texture.m_Dim = 4;
    UAVParameter& uav = record.m_UAVParams.emplace_back();
    uav.m_Name = "_Output";
    uav.m_Index = 1;
    uav.m_OriginalIndex = 7;
    BufferBinding& buffer = record.m_BufferParams.emplace_back();
    buffer.m_Name = "_Points";
    buffer.m_Index = 6;
    // The first number is the sampler state and the second the bind point. Samplers have no name
    // and so add nothing to the set of used properties.
    record.m_Samplers.push_back(SamplerParameter{0x1234u, 3});
    record.m_Samplers.push_back(SamplerParameter{0x55u, 9});
    // A built-in vector name is read but not recorded as a property of the pass.
    VectorParameter& time = record.m_VectorParams.emplace_back();
    time.m_Name = "_Time";
    time.m_Dim = 4;

    UsedPropertyNames used;
    VariantPointer variant = Build(record, &used);
    ASSERT_NE(variant, nullptr);
    const GpuProgramParameters& layout = variant->GetParameters();
    ASSERT_EQ(layout.textures.size(), 1u);
    EXPECT_EQ(layout.textures[0].index, 2);
    EXPECT_EQ(layout.textures[0].samplerIndex, 5);
    EXPECT_EQ(layout.textures[0].multisampled, 1);
    EXPECT_EQ(layout.textures[0].dimension, 4);
    ASSERT_EQ(layout.uavs.size(), 1u);
    EXPECT_EQ(layout.uavs[0].originalIndex, 7);
    ASSERT_EQ(layout.buffers.size(), 1u);
    EXPECT_EQ(layout.buffers[0].index, 6);
    EXPECT_EQ(layout.buffers[0].counterBinding, -1);
    EXPECT_EQ(layout.buffers[0].counterOffset, -1);
    ASSERT_EQ(layout.samplers.size(), 2u);
    EXPECT_EQ(layout.samplers[0].bindPoint, 3);
    EXPECT_EQ(layout.samplers[0].samplerState, 0x1234u);
    EXPECT_EQ(layout.samplers[1].bindPoint, 9);
    EXPECT_EQ(layout.samplers[1].samplerState, 0x55u);

    // Sorted to match the order in which the used set is walked. The ids need not follow the order
    // of the names here.
    std::vector<int32_t> expected = {IdOf("_MainTex"), IdOf("_Output"), IdOf("_Points")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::vector<int32_t>(used.names.begin(), used.names.end()), expected);
}

TEST(SubProgramVariants, TextureAndRandomWriteLimitsAcceptTheLimitAndWarnOncePerText)
{
    ScopedShaderBuildDevice scoped;
    ScopedShaderCaps caps;
    caps->maxTexUnits = 2;
    caps->maxRandomWriteTargets = 1;
    ClearLogMessageOnceSet();
    test::ShaderPointer shader = test::MakeEmptyShader();
    shader->SetName("Limits/Test");
    auto withTextures = [](int count) {
        SerializedSubProgram record = GLSLRecord();
        for (int i = 0; i < count; ++i)
            record.m_TextureParams.emplace_back().m_Name = FormatString("_Tex%d", i);
        return record;
    };
    auto withTargets = [](int count) {
        SerializedSubProgram record = GLSLRecord();
        for (int i = 0; i < count; ++i)
            record.m_UAVParams.emplace_back().m_Name = FormatString("_Out%d", i);
        return record;
    };
    test::LogCapture log;
    // A count equal to the limit passes and one above it is refused, for textures at 2 and 3 and
    // for targets at 1 and 2. Each refused record is built twice: both builds give null, but the
    // text is logged the first time only, so four refusals leave two messages.
    EXPECT_NE(Build(withTextures(2), nullptr, shader.get()), nullptr);
    EXPECT_EQ(Build(withTextures(3), nullptr, shader.get()), nullptr);
    EXPECT_EQ(Build(withTextures(3), nullptr, shader.get()), nullptr);
    EXPECT_NE(Build(withTargets(1), nullptr, shader.get()), nullptr);
    EXPECT_EQ(Build(withTargets(2), nullptr, shader.get()), nullptr);
    EXPECT_EQ(Build(withTargets(2), nullptr, shader.get()), nullptr);
    const std::vector<std::string> expected = {
        "Shader 'Limits/Test' uses 3 texture parameters, more than the 2 supported by the current graphics device.",
        "Shader 'Limits/Test' uses 2 random write textures, more than the 1 supported by the current graphics device.",
    };
    EXPECT_EQ(log.Messages(), expected);
    // The warnings carry the shader's instance id as well as its name in the text.
    for (const test::CapturedRecord& record : log.Records())
    {
        EXPECT_EQ(record.instanceID, shader->GetInstanceID());
        EXPECT_EQ(record.type, kLogTypeWarning);
    }
}

// Blob entries: the shader holds the container of the device's platform.
class SubProgramBlobVariants : public testing::Test
{
protected:
    // An entry's position in this list is the blob index that a record uses to find it. The blob
    // has a container for one platform, and the name given here is the one that warnings quote.
    test::ShaderPointer ShaderWithEntries(const std::vector<std::vector<uint8_t>>& entries, const char* name = "Blob/Test")
    {
        ShaderAssetDesc asset;
        asset.name = name;
        asset.parsedForm.m_Name = name;
        asset.blobs = PackShaderBlobs({ShaderBlobPlatform{15, BuildShaderBlob(entries)}});
        return test::ReadUnwokenShader(asset);
    }
    static SerializedSubProgram BlobRecord(uint32_t index, int32_t type)
    {
        SerializedSubProgram record;
        record.m_BlobIndex = index;
        record.m_GpuProgramType = type;
        // The record's own lists stand in when the entry cannot be used.
        record.m_TextureParams.emplace_back().m_Name = "_RecordTex";
        return record;
    }
    // The values differ from those of BlobRecord, so a test can tell which source was used:
    // _EntryColor comes from the entry and _RecordTex from the record. The binding {4, 13} gives
    // vertex input 13 - 12 = 1 for source 4. The constant buffer is given no name, and its
    // parameter turns up among the layout's own values.
    static ShaderBlobEntryDesc Entry(uint32_t type, const char* code)
    {
        ShaderBlobEntryDesc entry;
        entry.gpuProgramType = type;
        entry.keywords = {"SPOT", "USER_RED"};
        // Copies the characters without the closing zero, so the code read back must have exactly
        // this length.
        entry.code.assign(code, code + std::strlen(code));
        entry.bindings = {{4, 13}};
        ShaderBlobConstantBufferDesc globals;
        globals.parameters.push_back(ShaderBlobParameterDesc{"_EntryColor", 0, 1, 4, 0, 0, 0});
        entry.constantBuffers.push_back(globals);
        return entry;
    }
};

TEST_F(SubProgramBlobVariants, AnEntryGivesItsCodeKeywordsInputsAndParameters)
{
    ScopedShaderBuildDevice scoped;
    test::ShaderPointer shader = ShaderWithEntries({EncodeShaderBlobEntry(Entry(2, "void main() {}"))});
    ASSERT_FALSE(shader->GetBlob().empty());
    test::LogCapture log;
    UsedPropertyNames used;
    SerializedSubProgram record = BlobRecord(0, 2);
    record.m_ShaderHardwareTier = kShaderHardwareTierAll;
    VariantPointer variant = Build(record, &used, shader.get());
    ASSERT_NE(variant, nullptr);
    // The record sets no keywords, so both must come from the entry: SPOT is found under its
    // built-in index and USER_RED under the index its name is given at run time. The count shows
    // that nothing else was switched on.
    EXPECT_TRUE(variant->GetKeywords().IsEnabled(kShaderKeywordSpot));
    EXPECT_TRUE(variant->GetKeywords().IsEnabled(GetOrCreateShaderKeyword("USER_RED")));
    EXPECT_EQ(variant->GetKeywords().Count(), 2);
    EXPECT_EQ(variant->GetVertexInputs()[4], 1);
    ASSERT_EQ(variant->GetParameters().values.size(), 1u);
    EXPECT_EQ(variant->GetParameters().values[0].name, IdOf("_EntryColor"));
    EXPECT_TRUE(variant->GetParameters().textures.empty()) << "the record's own lists are not used";
    EXPECT_EQ(std::vector<int32_t>(used.names.begin(), used.names.end()), std::vector<int32_t>{IdOf("_EntryColor")});
    // The code and the vertex inputs reach the device when the program is made, so this call has
    // to come before the device's copy of them is looked at.
    variant->EnsureGpuProgram();
    const auto* program = static_cast<const test::PassTestProgram*>(variant->GetGpuProgram());
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->code, "void main() {}");
    EXPECT_EQ(program->GetChannelMap()[4], 1) << "the vertex inputs go to the device with the program";
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(SubProgramBlobVariants, AMissingOrUnreadableEntryFallsBackToTheRecordWithItsWarning)
{
    // Encoded like the other entries but with another version number, so the loader finds the
    // entry in the table and then refuses to read it.
    ShaderBlobEntryDesc old = Entry(2, "old");
    old.version = 201609010;
    struct Case
    {
        const char* what;
        GfxDeviceRenderer kind;
        uint32_t blobIndex;
        bool withShader;
        const char* warning;
    };
    // The blob has two entries, so index 5 is past the table, index 0 finds the old version and
    // index 1 the shortened entry. The Null renderer silences the warning for an entry that is not
    // there, but not the one for an entry that is there and cannot be read, as the fourth row
    // shows. Without a shader the text uses a placeholder name and the instance id is 0.
    const Case cases[] = {
        {"entry past the table on the null device", GfxDeviceRenderer::Null, 5, true, nullptr},
        {"entry past the table on a real device", GfxDeviceRenderer::OpenGLCore, 5, true,
         "Failed to find expected binary shader data in 'Blob/Test'."},
        {"no shader", GfxDeviceRenderer::OpenGLCore, 0, false, "Failed to find expected binary shader data in '<unknown shader>'."},
        {"too old to read", GfxDeviceRenderer::Null, 0, true, "Failed to load GpuProgram from binary shader data in 'Blob/Test'."},
        {"truncated", GfxDeviceRenderer::OpenGLCore, 1, true, "Failed to load GpuProgram from binary shader data in 'Blob/Test'."},
    };
    std::vector<uint8_t> truncated = EncodeShaderBlobEntry(Entry(2, "truncated"));
    // Cutting six bytes off the end leaves an entry that starts out well formed and runs out while
    // it is being read.
    truncated.resize(truncated.size() - 6);
    for (const Case& c : cases)
    {
        ScopedShaderBuildDevice scoped(c.kind);
        ScopedShaderCaps caps;
        // The record has type 2 and is what the variant is built from in these cases, so the
        // device must accept that type or Build would give null.
        caps.AllowGLSLTypes();
        test::ShaderPointer shader = ShaderWithEntries({EncodeShaderBlobEntry(old), truncated});
        test::LogCapture log;
        VariantPointer variant = Build(BlobRecord(c.blobIndex, 2), nullptr, c.withShader ? shader.get() : nullptr);
        ASSERT_NE(variant, nullptr) << c.what;
        ASSERT_EQ(variant->GetParameters().textures.size(), 1u) << c.what;
        EXPECT_EQ(variant->GetParameters().textures[0].name, IdOf("_RecordTex")) << c.what;
        const std::vector<test::CapturedRecord> records = log.Records();
        if (c.warning == nullptr)
        {
            EXPECT_TRUE(records.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.what;
        EXPECT_EQ(records[0].message, c.warning) << c.what;
        EXPECT_EQ(records[0].type, kLogTypeWarning) << c.what;
        EXPECT_EQ(records[0].instanceID, c.withShader ? shader->GetInstanceID() : 0) << c.what;
    }
}

TEST_F(SubProgramBlobVariants, ProgramTypesAreCheckedOnTheRecordThenTheEntryThenTheRecordAgain)
{
    ScopedShaderBuildDevice scoped(GfxDeviceRenderer::OpenGLCore);
    ScopedShaderCaps caps;
    caps.AllowGLSLTypes();
    // Entry 0 is a Vulkan program, which an OpenGL device has no use for; entry 1 is GLSL.
    test::ShaderPointer shader = ShaderWithEntries({EncodeShaderBlobEntry(Entry(25, "spirv")), EncodeShaderBlobEntry(Entry(2, "glsl"))});
    struct Case
    {
        const char* what;
        uint32_t blobIndex;
        int32_t recordType;
        bool built;
    };
    // Type 25 is refused on this device and type 2 accepted. In the first row the record's 25 ends
    // the build although entry 1 would pass. A record type of 0 skips that first check, so row two
    // passes on entry 1 and row three fails on entry 0. In row four the record's 2 passes, yet the
    // entry's 25 still refuses the variant. Index 9 is past the table, so the last two rows rest
    // on the record alone.
    const Case cases[] = {
        {"the record's own type is refused before the entry is looked at", 1, 25, false},
        {"a record type of 0 leaves the check to the entry", 1, 0, true},
        {"the entry's type is refused", 0, 0, false},
        {"the entry's type is refused whatever the record says", 0, 2, false},
        {"without an entry the record's type is checked again and passes", 9, 2, true},
        {"without an entry a record of type 0 goes on to creation, which reports it", 9, 0, true},
    };
    for (const Case& c : cases)
    {
        // Captures what the builds log, as some of them warn. The messages are not compared; what
        // counts here is whether a variant comes back.
        test::LogCapture log;
        VariantPointer variant = Build(BlobRecord(c.blobIndex, c.recordType), nullptr, shader.get());
        EXPECT_EQ(variant != nullptr, c.built) << c.what;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
