// The instancing description of a pass: capabilities by device kind, records from hand-made
// program layouts (merges, limits, resize mode, unsupported types, warnings), the property-block
// check and the buffer sizes for an instance count.
#include "Runtime/Rendering/Instancing/InstancingBatchState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/InstancingSupport.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Records and stores identify properties by the integer id from ShaderPropertyNameToID, so
// expected values built here compare directly with what the code under test stores.
int32_t Id(const char* name) { return ShaderPropertyNameToID(name); }

// The offset counts bytes from the start of the enclosing structure, not of the buffer. Type 0
// yields kInstancedFloat records, and a float4 is passed as 1 row by 4 columns.
StructMemberInfo Member(const char* name, int32_t offset, int32_t type, uint8_t rows, uint8_t columns)
{
    StructMemberInfo member;
    member.name = Id(name);
    member.index = offset;
    member.valueType = type;
    member.rows = rows;
    member.columns = columns;
    return member;
}

// Describes a loose value that sits directly in a buffer. The offset is in bytes from the start of
// the buffer, and an arraySize of 0 marks a plain, non-array value, which the instancing setup
// skips with a warning.
ValueParameterInfo Value(const char* name, int32_t offset, int32_t arraySize, int32_t type, uint8_t rows, uint8_t columns)
{
    ValueParameterInfo value;
    value.name = Id(name);
    value.index = offset;
    value.arraySize = arraySize;
    value.valueType = type;
    value.rows = rows;
    value.columns = columns;
    return value;
}

ConstantBufferInfo InstancingBuffer(const char* name, int32_t size)
{
    ConstantBufferInfo buffer;
    buffer.name = Id(name);
    buffer.size = size;
    // This kind, not the buffer's name, makes the analysis treat the buffer as per-instance data.
    // One test below sets it back to ordinary on a buffer with an instancing-like name and expects
    // no instancing.
    buffer.kind = kConstantBufferInstancing;
    return buffer;
}

// structSize becomes the stride of the records made from the members, and arraySize is the
// declared instance count. Nothing here checks them against the buffer size, so callers keep them
// in step, for example 80 * 2 = 160.
void AddStruct(ConstantBufferInfo& buffer, const char* name, int32_t structSize, int32_t arraySize, std::vector<StructMemberInfo> members)
{
    StructParameterInfo structure;
    structure.name = Id(name);
    structure.structSize = structSize;
    structure.arraySize = arraySize;
    for (const StructMemberInfo& member : members)
        structure.members.push_back(member);
    buffer.structs.push_back(structure);
}

// Builds the expected form of a record. Mind the argument order: offset comes before stride here,
// while InstancedPropertyList::Add takes the stride first and the offset last.
InstancedProperty Record(int32_t name, uint8_t buffer, uint8_t kind, uint8_t format, uint8_t count, uint16_t offset, uint16_t stride)
{
    InstancedProperty record;
    record.nameId = name;
    record.bufferIndex = buffer;
    record.kind = kind;
    record.format = format;
    record.elementCount = count;
    record.offset = offset;
    record.stride = stride;
    return record;
}

// The capabilities are global state rather than part of the batch state, so the fixture sets them
// before each test and puts the defaults back afterwards. GoogleTest builds a new fixture per
// test, which gives each one its own empty state.
class InstancingBatchStateTest : public ::testing::Test
{
protected:
    // The Null device supports instancing but does not resize buffers, so by default the declared
    // array sizes decide the instance limit.
    void SetUp() override { SetInstancingCapabilities(ComputeInstancingCapabilities(true, 65536, GfxDeviceRenderer::Null)); }
    void TearDown() override { SetInstancingCapabilities({}); }
    // Has to run before SetupFromLayouts, because the setup takes its mode and limit from the
    // capabilities current at that moment. OpenGLCore turns on resizing together with the rounding
    // of counts to 32.
    void UseResizeMode(bool exact = false)
    {
        InstancingCapabilities caps = ComputeInstancingCapabilities(true, 65536, GfxDeviceRenderer::OpenGLCore);
        caps.exactBufferSizes = exact;
        SetInstancingCapabilities(caps);
    }
    // Each pointer stands for the layout of one program of the pass. A null entry is accepted for
    // a program that is absent, as the test with separate vertex and fragment layouts shows.
    void SetupFromLayouts(std::initializer_list<const GpuProgramParameters*> layouts)
    {
        std::vector<const GpuProgramParameters*> list(layouts);
        state.SetupFromPrograms(list.data(), list.size());
    }
    // Copies the list into a vector so that a test can compare the whole sequence, order included,
    // in one expectation.
    std::vector<InstancedProperty> Records() const { return {state.properties.begin(), state.properties.end()}; }

    InstancingBatchState state;
};

TEST(InstancingCapabilities, FlagsFollowTheDeviceKind)
{
    struct Case
    {
        GfxDeviceRenderer kind;
        bool resize, align, exact;
    };
    // In this table the count alignment goes with the two OpenGL kinds that resize, and exact
    // sizes go with Metal and Vulkan. Null and OpenGLES20 keep every flag off although instancing
    // itself is still reported as supported.
    const Case cases[] = {
        {GfxDeviceRenderer::D3D11, true, false, false},     {GfxDeviceRenderer::D3D12, true, false, false},
        {GfxDeviceRenderer::OpenGLES3x, true, true, false}, {GfxDeviceRenderer::OpenGLCore, true, true, false},
        {GfxDeviceRenderer::PS4, true, false, false},       {GfxDeviceRenderer::Metal, true, false, true},
        {GfxDeviceRenderer::Vulkan, true, false, true},     {GfxDeviceRenderer::Null, false, false, false},
        {GfxDeviceRenderer::OpenGLES20, false, false, false},
    };
    for (const Case& c : cases)
    {
        // The limit passed in is 1048576 bytes, well above the cap, so the expected 65536 proves
        // the clamp. The 16384 case after the loop shows that a smaller device limit is kept as it
        // is.
        const InstancingCapabilities caps = ComputeInstancingCapabilities(true, 1 << 20, c.kind);
        SCOPED_TRACE(RendererNumber(c.kind));
        EXPECT_TRUE(caps.supported);
        EXPECT_EQ(caps.maxBufferSize, 65536u);
        EXPECT_EQ(caps.resizeBuffers, c.resize);
        EXPECT_EQ(caps.alignCountTo32, c.align);
        EXPECT_EQ(caps.exactBufferSizes, c.exact);
    }
    EXPECT_EQ(ComputeInstancingCapabilities(true, 16384, GfxDeviceRenderer::OpenGLCore).maxBufferSize, 16384u);
    // Without instancing support the other arguments do not matter: the result equals a
    // default-constructed value, with no buffer limit or flag left set.
    EXPECT_EQ(ComputeInstancingCapabilities(false, 65536, GfxDeviceRenderer::OpenGLCore), InstancingCapabilities{});
    // No constant buffers at all: supported, but nothing more.
    const InstancingCapabilities none = ComputeInstancingCapabilities(true, 0, GfxDeviceRenderer::OpenGLCore);
    EXPECT_TRUE(none.supported);
    EXPECT_FALSE(none.resizeBuffers);
}

TEST(InstancedPropertyList, AddKeepsOrderRefusesARepeatedLocationAndMapsTypeCodes)
{
    InstancedPropertyList list;
    // A stride of 0 asks Add to derive it from the type: four floats of 4 bytes give the 16
    // expected below. The same rule gives 4 for the single integer and 16 * 2 = 32 for the half
    // matrix.
    ASSERT_NE(list.Add(Id("_B"), 0, 0, 1, 4, 0, 16), nullptr);
    // Added second but expected first, since offset 0 comes before offset 16 in the same buffer.
    ASSERT_NE(list.Add(Id("_A"), 0, 5, 1, 1, 0, 0), nullptr);
    // Buffer 0, offset 16 is already taken by _B. The location decides, so a different name does
    // not help and nothing is stored.
    EXPECT_EQ(list.Add(Id("_Again"), 0, 0, 1, 4, 0, 16), nullptr);
    ASSERT_NE(list.Add(Id("morix_ObjectToWorldArray"), 1, 3, 4, 4, 0, 0), nullptr);
    // Null is returned here too, but unlike the repeated location this call does grow the list. A
    // caller can't tell the two apart by the result; the size of 4 below counts this entry and not
    // _Again.
    EXPECT_EQ(list.Add(Id("_Flag"), 0, 2, 1, 1, 0, 32), nullptr);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], Record(Id("_A"), 0, kInstancedOtherProperty, kInstancedInt, 1, 0, 4));
    // The format packs two values: the scalar type in the low four bits and the shape above them.
    // A scalar has no shape bits, which is why _A expects plain kInstancedInt.
    EXPECT_EQ(list[1], Record(Id("_B"), 0, kInstancedOtherProperty, kInstancedFloat | (kInstancedVector << 4), 4, 16, 16));
    EXPECT_EQ(list[2], Record(Id("morix_ObjectToWorldArray"), 1, kInstancedObjectToWorld, kInstancedHalf | (kInstancedMatrix << 4), 16, 0, 32));
    // The boolean keeps an empty record (offset 0) where its location placed it.
    EXPECT_EQ(list[3], Record(Id("_Flag"), 0, kInstancedOtherProperty, 0, 0, 0, 0));
}

// Both matrices lie next to each other in one structure, at 0 and 64 of 128 bytes, so one record
// of 32 floats can cover them. The two single records stay in the list, flagged as merged, and the
// pair has name id -1 because no single property stands for it.
TEST_F(InstancingBatchStateTest, StructureOfBothMatricesMergesIntoOnePairRecord)
{
    GpuProgramParameters program;
    ConstantBufferInfo buffer = InstancingBuffer("MorixInstancing_PerDraw0", 128 * 128);
    AddStruct(buffer, "morix_Instances", 128, 128,
              {Member("morix_ObjectToWorldArray", 0, 0, 4, 4), Member("morix_WorldToObjectArray", 64, 0, 4, 4)});
    program.constantBuffers.push_back(buffer);
    SetupFromLayouts({&program});

    constexpr uint8_t kMatrix = kInstancedFloat | (kInstancedMatrix << 4);
    const std::vector<InstancedProperty> expected = {
        Record(-1, 0, kInstancedObjectToWorldPair, kInstancedFloat, 32, 0, 128),
        Record(Id("morix_ObjectToWorldArray"), 0, kInstancedObjectToWorld | kInstancedMergedFlag, kMatrix, 16, 0, 128),
        Record(Id("morix_WorldToObjectArray"), 0, kInstancedWorldToObject | kInstancedMergedFlag, kMatrix, 16, 64, 128),
    };
    EXPECT_EQ(Records(), expected);
    // Resizing is off on the Null device, so the limit is the declared array length of 128.
    EXPECT_EQ(state.maxInstances, 128);
    EXPECT_FALSE(state.resizeBuffers);
    // The mask has one bit per built-in kind, and merging must not lose the bits of the two
    // matrices.
    EXPECT_EQ(state.builtinMask, (1u << kInstancedObjectToWorld) | (1u << kInstancedWorldToObject));
    ASSERT_EQ(state.bufferKeys.size(), 1u);
    EXPECT_EQ(state.bufferKeys[0], MakeInstancingBufferKey(128 * 128, Id("MorixInstancing_PerDraw0")));
    // The pair comes first and reaches as far as the later world-to-object record.
    EXPECT_EQ(state.bufferSizeRecords[0], 0);
}

// Here each matrix has its own array: 128 * 64 = 8192 bytes of object-to-world, then the other.
// The two matrices of one instance are 8192 bytes apart, so no single 128-byte record could
// describe them.
TEST_F(InstancingBatchStateTest, SeparateMatrixArraysAreNotMerged)
{
    GpuProgramParameters program;
    ConstantBufferInfo buffer = InstancingBuffer("MorixInstancing_PerDraw0", 16384);
    buffer.values.push_back(Value("morix_ObjectToWorldArray", 0, 128, 0, 4, 4));
    buffer.values.push_back(Value("morix_WorldToObjectArray", 8192, 128, 0, 4, 4));
    program.constantBuffers.push_back(buffer);
    SetupFromLayouts({&program});
    ASSERT_EQ(state.properties.size(), 2u);
    EXPECT_FALSE(state.properties[0].IsMerged());
    EXPECT_FALSE(state.properties[1].IsMerged());
    EXPECT_EQ(state.properties[1].offset, 8192);
    EXPECT_EQ(state.properties[1].stride, 64);
    // The size record is the one that reaches furthest into the buffer for an instance: the second
    // array ends its first element at 8192 + 64, the first one at 64.
    EXPECT_EQ(state.bufferSizeRecords[0], 1);
}

TEST_F(InstancingBatchStateTest, ResizeModeLimitComesFromTheMaximumBufferSize)
{
    UseResizeMode();
    GpuProgramParameters program;
    ConstantBufferInfo buffer = InstancingBuffer("MorixInstancing_PerDraw0", 160);
    AddStruct(buffer, "morix_Instances", 80, 2, {Member("morix_ObjectToWorldArray", 0, 0, 4, 4), Member("_Color", 64, 0, 1, 4)});
    program.constantBuffers.push_back(buffer);
    SetupFromLayouts({&program});
    EXPECT_TRUE(state.resizeBuffers);
    // The arithmetic is 65472 / 80 = 818.4, rounded down to 818. The two elements declared in the
    // layout play no part in this mode. The last of 818 instances ends at 818 * 80 = 65440, within
    // the limit.
    EXPECT_EQ(state.maxInstances, (65536 - 64) / 80);
    EXPECT_EQ(state.maxInstances, 818);
    ASSERT_EQ(state.properties.size(), 2u);
    EXPECT_EQ(state.properties[1].offset, 64);
    EXPECT_EQ(state.properties[1].stride, 80);
    // _Color is read per instance as a vector.
    ASSERT_EQ(state.nameShapes.size(), 1u);
    EXPECT_EQ(state.nameShapes[0], (InstancedNameShape{Id("_Color"), kInstancedVector}));
}

// Program creation sizes a program's per-instance arrays through the installed analysis: as many
// instances as one draw of the program may carry. In resize mode that is what fits the largest
// buffer, not the two elements compiled (a Vulkan program keeps the length it is made with).
TEST_F(InstancingBatchStateTest, ProgramCreationsAnalysisGivesTheInstancesOneDrawMayCarry)
{
    GpuProgramParameters program;
    ConstantBufferInfo buffer = InstancingBuffer("MorixInstancing_PerDraw0", 160);
    AddStruct(buffer, "morix_Instances", 80, 2, {Member("morix_ObjectToWorldArray", 0, 0, 4, 4), Member("_Color", 64, 0, 1, 4)});
    program.constantBuffers.push_back(buffer);
    GpuProgramParameters plain;
    plain.constantBuffers.push_back(InstancingBuffer("MorixInstancing_Props", 64));
    // With the kind changed, the layout has no instancing buffer left, and the analysis must
    // answer -1 rather than a count taken from the buffer size.
    plain.constantBuffers.back().kind = kConstantBufferOrdinary;

    struct Case
    {
        const char* name;
        InstancingCapabilities caps;
        const GpuProgramParameters* layout;
        int32_t instances;
    };
    // The same layout gives 818 instances with a 65536-byte limit and 16320 / 80 = 204 with a
    // 16384-byte one. Without resizing it falls back to the 2 elements declared.
    const Case cases[] = {
        {"resize mode", ComputeInstancingCapabilities(true, 65536, GfxDeviceRenderer::Vulkan), &program, (65536 - 64) / 80},
        {"a smaller buffer limit", ComputeInstancingCapabilities(true, 16384, GfxDeviceRenderer::Vulkan), &program, (16384 - 64) / 80},
        {"declared sizes", ComputeInstancingCapabilities(true, 65536, GfxDeviceRenderer::Null), &program, 2},
        {"no instancing buffer", ComputeInstancingCapabilities(true, 65536, GfxDeviceRenderer::Vulkan), &plain, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The analysis takes just the layout as its argument, so the capabilities have to be
        // installed before each call.
        SetInstancingCapabilities(c.caps);
        EXPECT_EQ(AnalyzeInstancingLayout(*c.layout), c.instances);
    }
}

// The first buffer alone could be resized, being one array of structures. The loose _Tint array in
// the second program's buffer turns resizing off for the whole pass, and the limit becomes the
// smaller declared length, 2 rather than 50.
TEST_F(InstancingBatchStateTest, LooseArraysInAnotherBufferLeaveResizeMode)
{
    UseResizeMode();
    GpuProgramParameters vertex, fragment;
    ConstantBufferInfo first = InstancingBuffer("MorixInstancing_PerDraw0", 128);
    AddStruct(first, "morix_Instances", 64, 2, {Member("morix_ObjectToWorldArray", 0, 0, 4, 4)});
    vertex.constantBuffers.push_back(first);
    ConstantBufferInfo second = InstancingBuffer("MorixInstancing_PerDraw1", 50 * 16);
    second.values.push_back(Value("_Tint", 0, 50, 0, 1, 4));
    fragment.constantBuffers.push_back(second);
    SetupFromLayouts({&vertex, nullptr, &fragment});
    EXPECT_FALSE(state.resizeBuffers);
    EXPECT_EQ(state.maxInstances, 2);
    EXPECT_EQ(state.bufferKeys.size(), 2u);
}

TEST_F(InstancingBatchStateTest, UnsupportedTypesKeepAnEmptyRecordAndNonArraysAreSkippedWithAWarning)
{
    test::ConsoleCapture console;
    GpuProgramParameters program;
    ConstantBufferInfo buffer = InstancingBuffer("MorixInstancing_PerDraw0", 1024);
    // The boolean array has no usable record type, yet its length of 16 still sets the instance
    // limit. Its record remains with an element count of 0, and no name shape is made for it.
    buffer.values.push_back(Value("_Flags", 0, 16, kShaderParamBool, 1, 1));
    // An array size of 0 means one value for the whole draw, which cannot differ per instance, so
    // no record is made for it.
    buffer.values.push_back(Value("_Single", 256, 0, 0, 1, 4));
    program.constantBuffers.push_back(buffer);
    SetupFromLayouts({&program});
    EXPECT_NE(console.Text().find("Instancing: Ignore non-array property '_Single' declared in cb 'MorixInstancing_PerDraw0'."),
              std::string::npos);
    ASSERT_EQ(state.properties.size(), 1u);
    EXPECT_EQ(state.properties[0].elementCount, 0);
    EXPECT_TRUE(state.nameShapes.empty());
    EXPECT_EQ(state.maxInstances, 16);
}

// A loose global and a value in an ordinary buffer are the same for the whole draw. Neither yields
// a limit or a name shape, and -1 is the value that IsInstanceable reports as not instanced.
TEST_F(InstancingBatchStateTest, PassWithoutInstancingBuffersHasNoLimit)
{
    GpuProgramParameters program;
    program.values.push_back(Value("_Color", 0, 0, 0, 1, 4));
    ConstantBufferInfo ordinary;
    ordinary.name = Id("Globals");
    ordinary.size = 64;
    ordinary.values.push_back(Value("_Scale", 0, 0, 0, 1, 1));
    program.constantBuffers.push_back(ordinary);
    SetupFromLayouts({&program});
    EXPECT_EQ(state.maxInstances, -1);
    EXPECT_FALSE(state.IsInstanceable());
    EXPECT_TRUE(state.nameShapes.empty());
}

// One instance larger than the largest buffer, or only unsized records: a limit of 0 (or a
// division by zero) would follow; the pass is not instanced instead.
TEST_F(InstancingBatchStateTest, ResizeModeStateWhereNoInstanceFitsIsNotInstanceable)
{
    UseResizeMode();
    InstancingCapabilities small = GetInstancingCapabilities();
    // One instance needs 80 bytes, more than the 64 allowed here, and the limit formula would give
    // (64 - 64) / 80 = 0.
    small.maxBufferSize = 64;
    SetInstancingCapabilities(small);
    GpuProgramParameters program;
    ConstantBufferInfo buffer = InstancingBuffer("MorixInstancing_PerDraw0", 160);
    AddStruct(buffer, "morix_Instances", 80, 2, {Member("morix_ObjectToWorldArray", 0, 0, 4, 4), Member("_Color", 64, 0, 1, 4)});
    program.constantBuffers.push_back(buffer);
    {
        test::ConsoleCapture console;
        SetupFromLayouts({&program});
        EXPECT_NE(console.Text().find("Instancing: The per-instance data of cb 'MorixInstancing_PerDraw0' do not fit"), std::string::npos);
    }
    EXPECT_EQ(state.maxInstances, -1);

    // Brings back the full 65536-byte limit, so that the second half fails because of its unsized
    // record and not because of the small buffer above.
    UseResizeMode();
    GpuProgramParameters booleans;
    ConstantBufferInfo flags = InstancingBuffer("MorixInstancing_PerDraw0", 32);
    AddStruct(flags, "morix_Instances", 16, 2, {Member("_Flag", 0, kShaderParamBool, 1, 1)});
    booleans.constantBuffers.push_back(flags);
    test::ConsoleCapture console;
    SetupFromLayouts({&booleans});
    EXPECT_EQ(state.maxInstances, -1);
}

// A property block may differ between the instances of one draw only where the pass reads the
// property per instance with the same shape. The cases below start from blocks that pass and then
// break one condition at a time.
TEST_F(InstancingBatchStateTest, PropertyBlockCompatibility)
{
    GpuProgramParameters program;
    program.values.push_back(Value("_Plain", 0, 0, 0, 1, 4));
    ConstantBufferInfo buffer = InstancingBuffer("MorixInstancing_PerDraw0", 4096);
    buffer.values.push_back(Value("_Tint", 0, 64, 0, 1, 4));
    buffer.values.push_back(Value("_Glow", 1024, 64, 0, 1, 1));
    program.constantBuffers.push_back(buffer);
    SetupFromLayouts({&program});
    ASSERT_EQ(state.maxInstances, 64);

    ShaderPropertyStore empty(kMemTempAlloc);
    EXPECT_TRUE(state.IsPropertyBlockCompatible(empty));

    ShaderPropertyStore matching(kMemTempAlloc);
    matching.SetVector(Id("_Tint"), Vector4f(1, 0, 0, 1), kShaderPropertyFlagsNone);
    matching.SetFloat(Id("_Glow"), kShaderPropertyFlagsNone, 2.0f);
    // No program in the pass declares this name, so its value cannot affect the result and does
    // not stop instancing.
    matching.SetFloat(Id("_NeverRead"), kShaderPropertyFlagsNone, 3.0f);
    EXPECT_TRUE(state.IsPropertyBlockCompatible(matching));

    ShaderPropertyStore wrongShape(kMemTempAlloc);
    // The name is per instance, but the pass reads it as a vector and the block holds a single
    // float, so the shapes differ.
    wrongShape.SetFloat(Id("_Tint"), kShaderPropertyFlagsNone, 1.0f);
    EXPECT_FALSE(state.IsPropertyBlockCompatible(wrongShape));

    ShaderPropertyStore plain(kMemTempAlloc);
    // _Plain is read outside the instancing buffer, once per draw. Instances with different values
    // for it could not share that draw.
    plain.SetVector(Id("_Plain"), Vector4f(1, 1, 1, 1), kShaderPropertyFlagsNone);
    EXPECT_FALSE(state.IsPropertyBlockCompatible(plain));

    ShaderPropertyStore textured(kMemTempAlloc);
    textured.SetVector(Id("_Tint"), Vector4f(1, 0, 0, 1), kShaderPropertyFlagsNone);
    // The vector alone would be accepted, as in the matching block above. The texture makes the
    // block incompatible even though the layout does not mention _MainTex.
    textured.SetTextureId(Id("_MainTex"), 7, kTexDim2D, 0);
    EXPECT_FALSE(state.IsPropertyBlockCompatible(textured));

    ShaderPropertyStore array(kMemTempAlloc);
    const Vector4f values[2] = {Vector4f(1, 0, 0, 1), Vector4f(0, 1, 0, 1)};
    // The element shape matches _Tint, but an instance has room for one vector, not for an array
    // of them.
    array.SetFloatArray(Id("_Tint"), kShaderPropertyVector, values, 2);
    EXPECT_FALSE(state.IsPropertyBlockCompatible(array));
}

TEST_F(InstancingBatchStateTest, BufferSizesForAnInstanceCount)
{
    // A 40-instance buffer of one float4x4 and one float4 per instance (stride 80).
    struct Case
    {
        bool resize;
        bool exact;
        uint32_t count;
        uint32_t allocation;
        size_t size;
        uint32_t keySize;
    };
    // The byte size follows the real count: the last record ends at 64 + 16 = 80 within an
    // instance, and each earlier instance adds 80. For 33 that is 80 + 32 * 80 = 2640. The
    // allocation is rounded separately: 10 becomes 32, while 33 would become 64 and is held at the
    // limit of 40. Without exact sizes the keys for 800, 2640 and 3200 bytes become 4096; with
    // them the key holds 800 itself.
    const Case cases[] = {
        // Declared sizes: the key stays.
        {false, false, 33, 33, 64 + 16 + 32 * 80, 3200},
        // Resize mode, counts in steps of 32 up to the limit of 40.
        {true, false, 33, 40, 64 + 16 + 32 * 80, 4096},
        {true, false, 10, 32, 64 + 16 + 9 * 80, 4096},
        {true, false, 40, 40, 64 + 16 + 39 * 80, 4096},
        {true, true, 10, 32, 64 + 16 + 9 * 80, 64 + 16 + 9 * 80},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        InstancingCapabilities caps = ComputeInstancingCapabilities(true, 65536, GfxDeviceRenderer::OpenGLCore);
        caps.exactBufferSizes = c.exact;
        SetInstancingCapabilities(caps);
        // The same state serves every case. Without the reset, the keys would pile up and Add
        // would refuse the locations filled in the previous round.
        state.Reset();
        state.resizeBuffers = c.resize;
        state.maxInstances = 40;
        state.bufferKeys.push_back(MakeInstancingBufferKey(3200, Id("MorixInstancing_PerDraw0")));
        state.properties.Add(Id("morix_ObjectToWorldArray"), 0, 0, 4, 4, 80, 0);
        state.properties.Add(Id("_Color"), 0, 0, 1, 4, 80, 64);
        // Has to follow the Add calls, since it picks the furthest-reaching record from the list:
        // _Color, which ends at 80, rather than the matrix, which ends at 64.
        state.UpdateBufferSizeRecords();
        // ComputeBufferSizes rewrites the key in place, so it gets a copy and the key in the state
        // keeps its declared size. Keys and sizes are passed as arrays with one entry per buffer,
        // here a single one.
        uint64_t key = state.bufferKeys[0];
        size_t size = 0;
        uint32_t allocation = 0;
        state.ComputeBufferSizes(&key, &size, c.count, allocation);
        EXPECT_EQ(allocation, c.allocation);
        EXPECT_EQ(size, c.size);
        // The upper half of the key is the buffer size and the lower half the name id. Resizing
        // may change the size but must leave the name as it was.
        EXPECT_EQ(uint32_t(key >> 32), c.keySize);
        EXPECT_EQ(uint32_t(key), uint32_t(Id("MorixInstancing_PerDraw0")));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
