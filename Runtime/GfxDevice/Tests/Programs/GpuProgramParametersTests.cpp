/*
 * Checks the layout record that collects the parameters of a GPU program. The adders file a
 * parameter under the global values, a constant buffer or one of its structs, fill slots for
 * matrices with known names, and enter names into a sorted set. Finalize comes after the adders:
 * it sorts the values, counts them by shape and computes the size of the value blob. Further tests
 * cover the name set under several threads, the sorting on its own, and the create info, which
 * owns a layout and copies it into another.
 */
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Parameters store ids and not strings, so the tests turn a name into its id in the same way and
// compare numbers.
int32_t Id(const char* name) { return FastPropertyName(name).GetId(); }

// Copies the set into a standard vector, which the test framework can compare and print.
std::vector<int32_t> Names(const UsedPropertyNames& used) { return std::vector<int32_t>(used.names.begin(), used.names.end()); }

ConstantBufferInfo MakeBuffer(const char* name, int32_t size, ConstantBufferKind kind = kConstantBufferOrdinary)
{
    ConstantBufferInfo buffer;
    buffer.name = Id(name);
    buffer.size = size;
    buffer.kind = kind;
    return buffer;
}

TEST(GpuProgramParameters, FreshLayoutHasEmptySlots)
{
    const GpuProgramParameters layout;
    // An index of -1 marks a free slot, since 0 is a real offset: a matrix bound at the start of a
    // buffer has index 0.
    for (const BuiltinMatrixSlot& slot : layout.builtinMatrices)
    {
        EXPECT_EQ(slot.index, -1);
        EXPECT_EQ(slot.rows, 0);
        EXPECT_EQ(slot.constantBufferName, 0);
        EXPECT_FALSE(slot.vectorized);
    }
    for (const auto& displaced : layout.displacedBuiltins)
        for (const DisplacedBuiltinSlot& slot : displaced)
            EXPECT_EQ(slot.index, -1);
    EXPECT_EQ(layout.values.GetLabel(), kMemDynamicArray);
}

TEST(GpuProgramParameters, ObjectToWorldTakesOnlyItsSlot)
{
    GpuProgramParameters layout;
    UsedPropertyNames used;
    // The arguments after the name are offset, array size, type, rows, columns, buffer position
    // and struct position; -1 twice means a global outside any buffer.
    layout.AddMatrixParam("morix_ObjectToWorld", 64, 0, kShaderParamFloat, 4, 4, -1, -1, &used);
    // The general adder with the matrix flag must reach the built-in slot just like the matrix
    // adder does. Neither call leaves an ordinary value or a used name behind.
    layout.AddValueParam("morix_WorldToObject", 128, 0, kShaderParamFloat, 4, 4, -1, -1, kValueParamMatrix, &used);
    EXPECT_TRUE(layout.values.empty());
    EXPECT_TRUE(used.names.empty());
    EXPECT_EQ(layout.builtinMatrices[kBuiltinMatrixObjectToWorld].index, 64);
    EXPECT_EQ(layout.builtinMatrices[kBuiltinMatrixObjectToWorld].rows, 4);
    EXPECT_EQ(layout.builtinMatrices[kBuiltinMatrixObjectToWorld].columns, 4);
    EXPECT_EQ(layout.builtinMatrices[kBuiltinMatrixWorldToObject].index, 128);
}

TEST(GpuProgramParameters, LaterBindingsOfAMatrixDisplaceEarlierOnes)
{
    GpuProgramParameters layout;
    // Buffer i is 64 * (i + 1) bytes long, so the sizes run from 64 to 384 and each slot can be
    // traced to the buffer it came from.
    for (int i = 0; i < 6; ++i)
        layout.constantBuffers.push_back(MakeBuffer(("Buffer" + std::to_string(i)).c_str(), 64 * (i + 1)));
    UsedPropertyNames used;
    layout.AddMatrixParam("morix_MatrixVP", 0, 0, kShaderParamFloat, 4, 4, 0, -1, &used);
    layout.AddMatrixParam("morix_MatrixVP", 16, 0, kShaderParamFloat, 4, 4, 1, -1, &used);

    // Held by reference, so the checks after the later bindings read the slot as it is then.
    const BuiltinMatrixSlot& slot = layout.builtinMatrices[kBuiltinMatrixViewProj];
    EXPECT_EQ(slot.index, 16);
    EXPECT_EQ(slot.constantBufferName, Id("Buffer1"));
    EXPECT_EQ(slot.constantBufferSize, 128);
    // The second binding, offset 16 in Buffer1, took the main slot, and the first one, offset 0 in
    // Buffer0, moved to the first spare place with its buffer's name and size.
    EXPECT_EQ(layout.displacedBuiltins[kBuiltinMatrixViewProj][0].index, 0);
    EXPECT_EQ(layout.displacedBuiltins[kBuiltinMatrixViewProj][0].constantBufferName, Id("Buffer0"));
    EXPECT_EQ(layout.displacedBuiltins[kBuiltinMatrixViewProj][0].constantBufferSize, 64);
    EXPECT_EQ(layout.displacedBuiltins[kBuiltinMatrixViewProj][1].index, -1);
    // Matrices 2 to 5 are ordinary values and used names as well.
    ASSERT_EQ(layout.constantBuffers[0].values.size(), 1u);
    ASSERT_EQ(layout.constantBuffers[1].values.size(), 1u);
    EXPECT_EQ(layout.constantBuffers[1].values[0].flags, kValueParamMatrix);
    // Its name is the tagged id of the device's built-in matrix, which is no used name.
    EXPECT_TRUE(FastPropertyName::IsBuiltinMatrixId(layout.constantBuffers[1].values[0].name));
    EXPECT_TRUE(used.names.empty());

    // Adds offsets 32, 48, 64 and 80. The name set is optional, so null is passed here.
    for (int i = 2; i < 6; ++i)
        layout.AddMatrixParam("morix_MatrixVP", 16 * i, 0, kShaderParamFloat, 4, 4, i, -1, nullptr);
    EXPECT_EQ(slot.index, 80);
    EXPECT_EQ(slot.constantBufferName, Id("Buffer5"));
    // The first four are kept aside; the fifth (index 64) found them all taken and is lost.
    for (int i = 0; i < kDisplacedBuiltinSlotsPerMatrix; ++i)
    {
        EXPECT_EQ(layout.displacedBuiltins[kBuiltinMatrixViewProj][i].index, 16 * i) << i;
        EXPECT_EQ(layout.displacedBuiltins[kBuiltinMatrixViewProj][i].constantBufferSize, 64 * (i + 1)) << i;
    }
    // Displacing must stay within the row of one matrix; a slip in the indexing would fill a
    // neighbour.
    for (int matrix = 0; matrix < kBuiltinMatrixParamCount; ++matrix)
        if (matrix != kBuiltinMatrixViewProj)
        {
            EXPECT_EQ(layout.builtinMatrices[matrix].index, -1) << matrix;
        }
}

TEST(GpuProgramParameters, BuiltinSlotTakesShapeAndVectorizedFlag)
{
    GpuProgramParameters layout;
    layout.constantBuffers.push_back(MakeBuffer("PerCamera", 256));
    // The slot copies the buffer's name and size and turns the vectorized flag into its own field,
    // while the value filed in the buffer keeps both flags.
    layout.AddValueParam("morix_MatrixV", 32, 0, kShaderParamFloat, 4, 4, 0, -1, kValueParamMatrix | kValueParamVectorizedMatrix, nullptr);
    // Three rows and four columns, so that a swap of the two arguments would show in the slot.
    // With no buffer given, the slot's buffer name stays 0.
    layout.AddMatrixParam("glstate_matrix_projection", 96, 0, kShaderParamFloat, 3, 4, -1, -1, nullptr);
    const BuiltinMatrixSlot& view = layout.builtinMatrices[kBuiltinMatrixView];
    EXPECT_EQ(view.index, 32);
    EXPECT_TRUE(view.vectorized);
    EXPECT_EQ(view.constantBufferName, Id("PerCamera"));
    EXPECT_EQ(view.constantBufferSize, 256);
    EXPECT_EQ(layout.constantBuffers[0].values[0].flags, kValueParamMatrix | kValueParamVectorizedMatrix);
    const BuiltinMatrixSlot& projection = layout.builtinMatrices[kBuiltinMatrixProjection];
    EXPECT_EQ(projection.index, 96);
    EXPECT_EQ(projection.rows, 3);
    EXPECT_FALSE(projection.vectorized);
    EXPECT_EQ(projection.constantBufferName, 0);
    // The projection alone is a global value; the view matrix was filed in its buffer.
    ASSERT_EQ(layout.values.size(), 1u);
}

TEST(GpuProgramParameters, VectorsAndStructMembersAreNeverBuiltinMatrices)
{
    GpuProgramParameters layout;
    // The struct is added before the buffer is copied into the layout, because the calls below
    // address it as struct 0 of buffer 0.
    ConstantBufferInfo buffer = MakeBuffer("Lights", 128);
    buffer.structs.emplace_back();
    buffer.structs[0].name = Id("Light");
    layout.constantBuffers.push_back(buffer);
    UsedPropertyNames used;
    // The name is that of a built-in matrix, but a vector is stored as an ordinary value of one
    // row and must leave the slot empty.
    layout.AddVectorParam("morix_MatrixVP", 4, 2, kShaderParamInt, 3, -1, -1, &used);
    layout.AddMatrixParam("morix_ObjectToWorld", 16, 3, kShaderParamFloat, 4, 4, 0, 0, &used);
    layout.AddValueParam("morix_MatrixV", 80, 5, kShaderParamFloat, 4, 4, 0, 0, kValueParamMatrix, &used);

    // The three names match built-in matrices, yet not one slot is taken: the name counts only for
    // a matrix outside a struct.
    for (const BuiltinMatrixSlot& slot : layout.builtinMatrices)
        EXPECT_EQ(slot.index, -1);
    ASSERT_EQ(layout.values.size(), 1u);
    const ValueParameterInfo& vector = layout.values[0];
    EXPECT_EQ(vector.name, Id("morix_MatrixVP"));
    EXPECT_EQ(vector.rows, 1);
    EXPECT_EQ(vector.columns, 3);
    EXPECT_EQ(vector.flags, 0);
    EXPECT_EQ(vector.arraySize, 2);
    EXPECT_EQ(vector.valueType, kShaderParamInt);
    const auto& members = layout.constantBuffers[0].structs[0].members;
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, Id("morix_ObjectToWorld"));
    EXPECT_EQ(members[0].index, 16);
    EXPECT_EQ(members[0].rows, 4);
    EXPECT_EQ(members[1].index, 80);
    // Struct members go to the struct alone and not to the buffer's own list as well.
    EXPECT_TRUE(layout.constantBuffers[0].values.empty());
    // "morix_ObjectToWorld" is a per-draw name only; the other two are tagged built-ins.
    EXPECT_EQ(Names(used), std::vector<int32_t>{Id("morix_ObjectToWorld")});
}

TEST(GpuProgramParameters, PositionsOutsideTheListsAreDropped)
{
    GpuProgramParameters layout;
    layout.constantBuffers.push_back(MakeBuffer("Only", 16));
    UsedPropertyNames used;
    test::LogCapture log;
    // The layout has one buffer without structs. The four calls name buffer 1, buffer 7, struct 2
    // of buffer 0, and a struct with no buffer at all, and each is dropped with one log record.
    layout.AddVectorParam("_A", 0, 0, kShaderParamFloat, 4, 1, -1, &used);
    layout.AddMatrixParam("morix_MatrixVP", 0, 0, kShaderParamFloat, 4, 4, 7, -1, &used);
    layout.AddValueParam("_B", 0, 0, kShaderParamFloat, 1, 1, 0, 2, kValueParamNone, &used);
    layout.AddValueParam("_C", 0, 0, kShaderParamFloat, 1, 1, -1, 0, kValueParamNone, &used);
    EXPECT_EQ(log.Records().size(), 4u);
    EXPECT_TRUE(layout.values.empty());
    EXPECT_TRUE(layout.constantBuffers[0].values.empty());
    // The position is checked before anything is stored, so a dropped matrix leaves no trace in
    // its slot or in the name set.
    EXPECT_EQ(layout.builtinMatrices[kBuiltinMatrixViewProj].index, -1);
    EXPECT_TRUE(used.names.empty());
}

TEST(GpuProgramParameters, ResourceAddersRecordTheirArguments)
{
    GpuProgramParameters layout;
    UsedPropertyNames used;
    layout.AddTextureParam("_MainTex", 3, 5, 1, kTexDimCube, &used);
    layout.AddUAVParam("_Output", 2, 7, &used);
    // The index has its top bit set and is kept in a signed field; the check below makes sure that
    // no bit is lost on the way.
    layout.AddBufferParam("_Data", 0x80000001, &used, 4, 8);
    ASSERT_EQ(layout.textures.size(), 1u);
    EXPECT_EQ(layout.textures[0].name, Id("_MainTex"));
    EXPECT_EQ(layout.textures[0].index, 3);
    EXPECT_EQ(layout.textures[0].samplerIndex, 5);
    EXPECT_EQ(layout.textures[0].multisampled, 1);
    EXPECT_EQ(layout.textures[0].dimension, 4);
    EXPECT_EQ(layout.uavs[0].originalIndex, 7);
    EXPECT_EQ(layout.buffers[0].index, int32_t(0x80000001));
    EXPECT_EQ(layout.buffers[0].counterBinding, 4);
    EXPECT_EQ(layout.buffers[0].counterOffset, 8);
    std::vector<int32_t> expected = {Id("_MainTex"), Id("_Output"), Id("_Data")};
    // The set is ordered by id, and ids depend on which names were created first, so the expected
    // list is sorted here instead of being written in order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(used), expected);
}

TEST(UsedPropertyNames, SortedUniqueWithoutBuiltinIds)
{
    UsedPropertyNames used;
    // Ids with either of the top two bits set are built-ins and are left out, -2 (0xFFFFFFFE)
    // among them. The one exception is -1, which has both bits set and is kept. Sorting is signed,
    // so -1 comes before 0.
    for (int32_t id : {7, 3, -1, 7, int32_t(0x40000005), int32_t(0x80000002), int32_t(0xC0000001), int32_t(0xFFFFFFFE), 3, 0})
        used.Add(id);
    EXPECT_EQ(Names(used), (std::vector<int32_t>{-1, 0, 3, 7}));
    // The lock word is back at zero, so adding has released the lock, also for ids that were
    // refused or already present.
    EXPECT_EQ(used.lock.GetWordForTesting(), 0u);

    UsedPropertyNames other;
    other.Add(5);
    other.Add(3);
    // The 3 is in both sets and stays single; the 5 goes between 3 and 7, so merging has to keep
    // the order and not append.
    used.Merge(other);
    EXPECT_EQ(Names(used), (std::vector<int32_t>{-1, 0, 3, 5, 7}));
    EXPECT_TRUE(used.Contains(5));
    EXPECT_FALSE(used.Contains(6));
}

TEST(UsedPropertyNames, AddersLeaveBuiltinNamesOut)
{
    GpuProgramParameters layout;
    UsedPropertyNames used;
    layout.AddVectorParam("_Time", 0, 0, kShaderParamFloat, 4, -1, -1, &used);
    layout.AddMatrixParam("morix_WorldToShadow0", 16, 0, kShaderParamFloat, 4, 4, -1, -1, &used);
    // This name has the id -1, which the set accepts although its top bits look like those of a
    // built-in.
    layout.AddVectorParam("<noninit>", 80, 0, kShaderParamFloat, 4, -1, -1, &used);
    layout.AddVectorParam("_Plain", 96, 0, kShaderParamFloat, 4, -1, -1, &used);
    // Filtering concerns the name set alone: the four parameters are still stored as values,
    // built-in or not.
    ASSERT_EQ(layout.values.size(), 4u);
    EXPECT_TRUE(FastPropertyName::IsBuiltinVectorId(layout.values[0].name));
    EXPECT_TRUE(FastPropertyName::IsBuiltinMatrixId(layout.values[1].name));
    EXPECT_EQ(layout.values[2].name, -1);
    EXPECT_EQ(Names(used), (std::vector<int32_t>{-1, Id("_Plain")}));
}

TEST(UsedPropertyNames, ConcurrentAddsKeepTheSetSorted)
{
    UsedPropertyNames used;
    std::vector<std::thread> threads;
    // The four threads make 800 adds to a range of 300 values, so duplicates must occur. Within
    // one thread the values are distinct, as 7 and 300 have no common factor and there are only
    // 200 steps.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&used, t] {
            for (int32_t i = 0; i < 200; ++i)
                used.Add((i * 7 + t * 13) % 300);
        });
    // Names() reads the set without locking, so the threads have to end first.
    for (std::thread& thread : threads)
        thread.join();
    // The same formula run on one thread, then sorted and made unique, gives the contents the set
    // must end up with whatever the interleaving was.
    std::vector<int32_t> expected;
    for (int t = 0; t < 4; ++t)
        for (int32_t i = 0; i < 200; ++i)
            expected.push_back((i * 7 + t * 13) % 300);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(Names(used), expected);
}

// Builds a value with just the fields that sorting looks at; the name serves as a tag that shows
// where each value went.
ValueParameterInfo Shape(uint8_t rows, uint8_t columns, ValueParameterFlags flags, int32_t name = 0)
{
    ValueParameterInfo value;
    value.name = name;
    value.rows = rows;
    value.columns = columns;
    value.flags = flags;
    return value;
}

TEST(SortValueParams, ScalarsThenVectorsByWidthThenMatrices)
{
    struct Case
    {
        const char* what;
        std::vector<ValueParameterInfo> values;
        uint32_t floats, vectors, matrices;
        std::vector<int32_t> order; // names after sorting
    };
    // The second case has a matrix and a vector that are both one by four: the flag decides which
    // group a value belongs to, not its shape. The float2 and the float4 both count as vectors,
    // with the narrower one first.
    const Case cases[] = {
        {"float4, float, float4x4",
         {Shape(1, 4, kValueParamNone, 1), Shape(1, 1, kValueParamNone, 2), Shape(4, 4, kValueParamMatrix, 3)},
         1,
         1,
         1,
         {2, 1, 3}},
        {"a one-row matrix sorts after the float4s",
         {Shape(1, 4, kValueParamMatrix, 1), Shape(1, 4, kValueParamNone, 2), Shape(1, 2, kValueParamNone, 3),
          Shape(1, 1, kValueParamNone, 4)},
         1,
         2,
         1,
         {4, 3, 2, 1}},
        {"vectors only", {Shape(1, 3, kValueParamNone, 1), Shape(1, 2, kValueParamNone, 2)}, 0, 2, 0, {2, 1}},
        {"one matrix", {Shape(4, 4, kValueParamMatrix, 1)}, 0, 0, 1, {1}},
        {"nothing", {}, 0, 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        // Sorting works in place on the engine's array type, so each case is copied out of the
        // constant table first.
        dynamic_array<ValueParameterInfo> values;
        for (const ValueParameterInfo& value : c.values)
            values.push_back(value);
        // The counters start at 99 so that a count that is left unset, for example with an empty
        // list, does not pass as zero.
        uint32_t floats = 99, vectors = 99, matrices = 99;
        SortValueParams(values, floats, vectors, matrices);
        EXPECT_EQ(floats, c.floats) << c.what;
        EXPECT_EQ(vectors, c.vectors) << c.what;
        EXPECT_EQ(matrices, c.matrices) << c.what;
        std::vector<int32_t> order;
        for (const ValueParameterInfo& value : values)
            order.push_back(value.name);
        EXPECT_EQ(order, c.order) << c.what;
    }
}

TEST(GpuProgramParameters, FinalizeOfAnEmptyLayout)
{
    GpuProgramParameters layout;
    layout.Finalize();
    EXPECT_EQ(layout.floatCount + layout.vectorCount + layout.matrixCount, 0u);
    // Terminator 4, texture count 4, buffer terminator 4, sampler count 4.
    EXPECT_EQ(layout.valueBlobSize, 16u);
    EXPECT_TRUE(layout.IsUsable());
}

TEST(GpuProgramParameters, FinalizeSumsEveryPart)
{
    GpuProgramParameters layout;
    layout.constantBuffers.push_back(MakeBuffer("Ordinary", 64));
    // The instancing buffer adds just its 4-byte terminator to the blob, although its vector is
    // counted and has 100 elements.
    layout.constantBuffers.push_back(MakeBuffer("MorixInstancing_Props", 1024, kConstantBufferInstancing));
    // The third argument is the array size. For _F it is 0, meaning no array, and still takes the
    // room of one element.
    layout.AddMatrixParam("_M", 0, 2, kShaderParamFloat, 4, 4, -1, -1, nullptr);
    layout.AddVectorParam("_V", 0, 3, kShaderParamFloat, 4, -1, -1, nullptr);
    layout.AddVectorParam("_F", 0, 0, kShaderParamFloat, 1, -1, -1, nullptr);
    layout.AddVectorParam("_C", 0, 1, kShaderParamFloat, 2, 0, -1, nullptr);
    layout.AddVectorParam("_I", 0, 100, kShaderParamFloat, 4, 1, -1, nullptr);
    layout.AddTextureParam("_T1", 0, -1, 0, kTexDim2D, nullptr);
    layout.AddTextureParam("_T2", 1, -1, 0, kTexDim2D, nullptr);
    layout.AddBufferParam("_B", 0, nullptr, -1, -1);
    layout.samplers.push_back({0, 0x101});
    layout.Finalize();
    EXPECT_EQ(layout.floatCount, 1u);
    EXPECT_EQ(layout.vectorCount, 1u);
    EXPECT_EQ(layout.matrixCount, 1u);
    // The float was added last and stands first, so Finalize has sorted the global list.
    EXPECT_EQ(layout.values[0].name, Id("_F"));
    // Values inside a constant buffer are counted on that buffer and not in the layout's own
    // totals, which is why vectorCount above is 1.
    EXPECT_EQ(layout.constantBuffers[0].vectorCount, 1u);
    EXPECT_EQ(layout.constantBuffers[1].vectorCount, 1u);
    // Each value costs 4 bytes plus its data: 8 for the float, 52 for three vectors, 132 for two
    // matrices, and 4 to end the list, together 196.
    const uint32_t globals = (4 + 4 * 1) + (4 + 16 * 3) + (4 + 64 * 2) + 4;
    // A vector takes 16 bytes whatever its width, so the two-component _C costs as much as a
    // float4; with its terminator this is 24.
    const uint32_t ordinary = (4 + 16) + 4;
    const uint32_t instancing = 4;
    // The sum is 196 + 24 + 4 + 32 + 20 + 8 + 12 = 296: two textures of 16, one buffer of 20, one
    // sampler of 8, and 12 for the two counts and the terminator that an empty layout has as well.
    EXPECT_EQ(layout.valueBlobSize, globals + ordinary + instancing + 16 * 2 + 20 + 8 + 12);
}

TEST(GpuProgramParameters, TooManyValuesMakeTheLayoutUnusable)
{
    GpuProgramParameters layout;
    ValueParameterInfo value;
    // A list of exactly the maximum length is still accepted; the limit is crossed by the one
    // value pushed after the first Finalize.
    layout.values.resize_initialized(GpuProgramParameters::kMaxValueListLength, value);
    layout.Finalize();
    EXPECT_TRUE(layout.IsUsable());
    layout.values.push_back(value);
    test::LogCapture log;
    // Finalize may run again after a change and judges the layout anew, here turning it from
    // usable to unusable with one log record.
    layout.Finalize();
    EXPECT_FALSE(layout.IsUsable());
    EXPECT_EQ(log.Records().size(), 1u);
}

TEST(GpuProgramCreateInfo, StartsEmptyAndAdoptionCopiesEverything)
{
    GpuProgramCreateInfo info;
    EXPECT_EQ(info.layout, nullptr);
    EXPECT_EQ(info.resultValue, -1);
    EXPECT_TRUE(info.keywords.IsEmpty());
    EXPECT_EQ(info.channelMap[7], -1);
    GpuProgramParameters target;
    // With no layout made yet there is nothing to copy, and the call says so instead of touching
    // the target.
    EXPECT_FALSE(info.AdoptLayout(target));

    // The create info keeps ownership of the new layout; the returned pointer is for filling it
    // and must not be deleted here.
    GpuProgramParameters* made = CreateGpuProgramParameters(info);
    ASSERT_EQ(info.layout, made);
    ConstantBufferInfo buffer = MakeBuffer("Lights", 64);
    buffer.structs.emplace_back();
    made->constantBuffers.push_back(buffer);
    made->AddVectorParam("_Color", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    made->AddValueParam("_Member", 4, 0, kShaderParamFloat, 1, 1, 0, 0, kValueParamNone, nullptr);
    made->AddMatrixParam("morix_MatrixV", 0, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
    // The second binding of the view matrix pushes the global one at offset 0 into a spare place,
    // so the copy has displaced slots to carry over too.
    made->AddMatrixParam("morix_MatrixV", 64, 0, kShaderParamFloat, 4, 4, 0, -1, nullptr);
    made->samplers.push_back({3, 9});
    // Runs before the adoption because the counts and the blob size are copied as they stand.
    made->Finalize();

    ASSERT_TRUE(info.AdoptLayout(target));
    // The source is emptied, nested member list included, so the sizes checked below hold only if
    // the target has its own copies at each level.
    made->values.clear();
    made->constantBuffers[0].structs[0].members.clear();
    // The two globals are _Color and the first view matrix. _Member and the second view matrix
    // went into the Lights buffer.
    EXPECT_EQ(target.values.size(), 2u);
    EXPECT_EQ(target.vectorCount, 1u);
    EXPECT_EQ(target.matrixCount, 1u);
    EXPECT_EQ(target.valueBlobSize, made->valueBlobSize);
    EXPECT_EQ(target.constantBuffers[0].structs[0].members.size(), 1u);
    EXPECT_EQ(target.builtinMatrices[kBuiltinMatrixView].index, 64);
    EXPECT_EQ(target.displacedBuiltins[kBuiltinMatrixView][0].index, 0);
    EXPECT_EQ(target.samplers[0].samplerState, 9u);
    // The create info frees its layout when it goes (the leak checker watches).
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
