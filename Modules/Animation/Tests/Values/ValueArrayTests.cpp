/*
 * Checks how the animation value records are sized, filled, looked up, copied, freed and stored.
 * The usual path starts from a list of type codes: it becomes a ValueArrayConstant, which gives
 * each entry an index within its kind, and that constant then sizes the ValueArray, mask or
 * weights built from it. Results are compared with a Python reference, hand-written bytes or
 * literal values. RecordingBlobAllocator serves where requests, refusals or leftover blocks
 * matter, BlockBlobAllocator elsewhere. The later tests cover the type tree, the binary stream, a
 * read of entries that lack a field, and the in-place image.
 */
#include "Modules/Animation/Values/ValueArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/Tests/Fixtures/BlobFamily.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;
using test::RecordingBlobAllocator;

// Distance in bytes from the start of a block. An array without data gives -1, which keeps it
// apart from an array that really starts at offset 0.
int64_t OffsetIn(const void* start, const void* element)
{
    return element == nullptr ? -1 : static_cast<const uint8_t*>(element) - static_cast<const uint8_t*>(start);
}

// The layout line of one constant in the reference's form (see ValueBlendReference.py).
std::string LayoutLine(const std::vector<uint32_t>& types)
{
    // The line is the value block's size and six offsets, the mask's size and five offsets, the
    // weights' size and five offsets, then one index per entry. That is 19 numbers before the
    // indices, so a constant of five types gives 24. The reference must print the same order.
    RecordingBlobAllocator allocator;
    ValueArrayConstant* constant = ValueArrayConstantAllocFromTypes(types.data(), static_cast<uint32_t>(types.size()), allocator);
    std::ostringstream line;
    // Drops the constant's own requests, so that Requests()[0] below is the value array's block.
    // The same is done before the mask and before the weights.
    allocator.Forget();
    ValueArray* values = ValueArrayAlloc(*constant, allocator);
    EXPECT_EQ(allocator.Requests().size(), 1u) << "a value array is one block";
    EXPECT_EQ(allocator.Requests()[0].alignment, 64u);
    line << allocator.Requests()[0].size;
    // These offsets count from the record itself, because the record and its arrays share one
    // block.
    for (const void* array :
         {static_cast<const void*>(values->m_PositionValues.data()), static_cast<const void*>(values->m_QuaternionValues.data()),
          static_cast<const void*>(values->m_ScaleValues.data()), static_cast<const void*>(values->m_FloatValues.data()),
          static_cast<const void*>(values->m_IntValues.data()), static_cast<const void*>(values->m_BoolValues.data())})
        line << " " << OffsetIn(values, array);

    allocator.Forget();
    ValueArrayMask* mask = ValueArrayMaskAlloc(*constant, allocator);
    // Unlike the value array, the mask keeps its flags in a second block, and its offsets count
    // from the position flags rather than from the record.
    const bool* block = mask->m_PositionValues.data();
    // Request 0 is the record and request 1 the data. When no entry has a stored kind there is no
    // second request, and the size is written as 0.
    line << " " << (allocator.Requests().size() == 2 ? allocator.Requests()[1].size : 0);
    for (const BlobArray<bool>* array :
         {&mask->m_PositionValues, &mask->m_QuaternionValues, &mask->m_ScaleValues, &mask->m_FloatValues, &mask->m_IntValues})
        line << " " << (array->data() == nullptr ? -1 : array->data() - block);

    allocator.Forget();
    ValueArrayWeight* weights = ValueArrayWeightAlloc(*constant, allocator);
    const float* floats = weights->m_PositionValues.data();
    // Written in floats, not bytes, to match the offsets below, which are differences of float
    // pointers.
    line << " " << (allocator.Requests().size() == 2 ? allocator.Requests()[1].size / sizeof(float) : 0);
    // Ints come before floats here, the other way round from the mask's list above. The order is
    // part of the line's format, so swapping the two would break the comparison with the
    // reference.
    for (const BlobArray<float>* array : {&weights->m_PositionValues, &weights->m_QuaternionValues, &weights->m_ScaleValues,
                                          &weights->m_IntValues, &weights->m_FloatValues})
        line << " " << (array->data() == nullptr ? -1 : array->data() - floats);
    for (const ValueConstant& entry : constant->m_ValueArray)
        line << " " << entry.m_Index;

    ValueArrayWeightFree(weights, allocator);
    ValueArrayMaskFree(mask, allocator);
    ValueArrayFree(values, allocator);
    ValueArrayConstantFree(constant, allocator);
    // Checked after all four frees, so a record or data block that any of them leaves behind fails
    // here, for each constant tried.
    EXPECT_EQ(allocator.Live(), 0);
    return line.str();
}

TEST(ValueArray, BlockLayoutsAndIndicesAgreeWithThePythonComputation)
{
    // The fixed seed repeats the same run on a given standard library. Another library may draw
    // other types from it, which does no harm, because the drawn types themselves are sent to the
    // reference.
    std::mt19937 random(41);
    // Every stored kind, the codes that name none, and a code far outside the table.
    const uint32_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFFFFu};
    // Both bounds are included, so 0 to 12 covers the 13 codes. A code added to the table needs
    // the upper bound raised as well, or it is never drawn.
    std::uniform_int_distribution<int> code(0, 12);
    // Picked cases that the random lists might miss: no stored kind at all, a mixture, bools and
    // triggers alone, a single kind repeated, and a pair of different kinds.
    std::vector<std::vector<uint32_t>> constants = {{10, 10, 0, 2, 5}, {1, 4, 9, 1, 6}, {4, 4, 9, 9, 9}, {1, 1, 1}, {3, 8}};
    for (int k = 0; k < 12; ++k)
    {
        std::vector<uint32_t> types(std::uniform_int_distribution<int>(1, 40)(random));
        for (uint32_t& type : types)
            type = codes[code(random)];
        constants.push_back(types);
    }
    // One line per constant on both sides, in the same order, so the reference runs once for all
    // 17 constants and a difference can be traced to its line.
    std::string input, actual;
    for (const std::vector<uint32_t>& types : constants)
    {
        for (uint32_t type : types)
            input += std::to_string(type) + " ";
        input += "\n";
        actual += LayoutLine(types) + "\n";
    }
    EXPECT_EQ(actual, test::RunReference(MORIX_VALUE_BLEND_REFERENCE_SCRIPT, "layout", input));
}

TEST(ValueArray, FreshArraysHoldIdentityRotationsUnitScalesAndZeros)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    const uint32_t types[] = {kScaleType, kQuaternionType, kPositionType, kFloatType, kIntType, kBoolType, kTriggerType};
    ValueArrayConstant* constant = ValueArrayConstantAllocFromTypes(types, 7, allocator);
    ValueArray* values = ValueArrayAlloc(*constant, allocator);
    const float4& q = values->m_QuaternionValues[0];
    const float3& s = values->m_ScaleValues[0];
    const float3& p = values->m_PositionValues[0];
    // The identity rotation has w = 1 and the rest 0; an all-zero quaternion would be no rotation
    // at all.
    EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1);
    // The vectors carry a fourth component in memory. It is 1 for a scale and 0 for a position,
    // like the components beside it.
    EXPECT_TRUE(s.x == 1 && s.y == 1 && s.z == 1 && s.w == 1);
    EXPECT_TRUE(p.x == 0 && p.y == 0 && p.z == 0 && p.w == 0);
    EXPECT_EQ(values->m_FloatValues[0], 0.0f);
    EXPECT_EQ(values->m_IntValues[0], 0);
    // The bool and the trigger entry both take a slot in m_BoolValues, so seven types give two
    // bools and one of every other kind.
    ASSERT_EQ(values->m_BoolValues.size(), 2u);
    EXPECT_FALSE(values->m_BoolValues[0] || values->m_BoolValues[1]);

    // The float-only form sizes the floats alone.
    ValueArray* floats = ValueArrayAllocFloats(*constant, allocator);
    EXPECT_EQ(floats->m_FloatValues.size(), 1u);
    EXPECT_TRUE(floats->m_PositionValues.empty() && floats->m_QuaternionValues.empty() && floats->m_ScaleValues.empty() &&
                floats->m_IntValues.empty() && floats->m_BoolValues.empty());

    // The fills: weights everywhere, masks everywhere or on the floats only.
    ValueArrayWeight* weights = ValueArrayWeightAlloc(*constant, allocator);
    ValueArrayWeightFill(*weights, 0.75f);
    EXPECT_EQ(weights->m_IntValues[0], 0.75f);
    EXPECT_EQ(weights->m_FloatValues[0], 0.75f);
    EXPECT_EQ(weights->m_PositionValues[0], 0.75f);
    ValueArrayMask* mask = ValueArrayMaskAlloc(*constant, allocator);
    // Relies on a new mask being all false: the next checks want the float flag set and the int
    // and position flags still clear.
    ValueArrayMaskFillFloats(*mask, true);
    EXPECT_TRUE(mask->m_FloatValues[0]);
    EXPECT_FALSE(mask->m_IntValues[0] || mask->m_PositionValues[0]);
    // Everything is set before the floats are cleared, so the quaternion flag that stays true
    // below shows that ValueArrayMaskClearFloats leaves the other kinds alone.
    ValueArrayMaskFill(*mask, true);
    EXPECT_TRUE(mask->m_IntValues[0] && mask->m_ScaleValues[0]);
    ValueArrayMaskClearFloats(*mask);
    EXPECT_FALSE(mask->m_FloatValues[0]);
    EXPECT_TRUE(mask->m_QuaternionValues[0]);
    ValueArrayMaskClear(*mask);
    EXPECT_FALSE(mask->m_QuaternionValues[0]);
}

TEST(ValueArray, ConstantsAreBuiltFromATypeOrATypeListAndCopied)
{
    RecordingBlobAllocator allocator;
    ValueArrayConstant* single = ValueArrayConstantAlloc(kQuaternionType, 3, allocator);
    ASSERT_EQ(single->m_ValueArray.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(single->m_ValueArray[i].m_ID, 0u);
        EXPECT_EQ(single->m_ValueArray[i].m_Type, uint32_t(kQuaternionType));
        // With one type throughout, the index within the kind equals the position in the list: 0,
        // 1, 2.
        EXPECT_EQ(single->m_ValueArray[i].m_Index, i);
    }
    // The record at 8, the entries at 4.
    EXPECT_EQ(allocator.Requests()[0].alignment, 8u);
    EXPECT_EQ(allocator.Requests()[1].alignment, 4u);

    // Here the caller owns the record and only the entries come from the allocator. They are
    // therefore given back directly; ValueArrayConstantFree is for records that were allocated
    // too.
    ValueArrayConstant record;
    ASSERT_TRUE(ValueArrayConstantInit(record, kFloatType, 2, allocator));
    EXPECT_EQ(record.m_ValueArray[1].m_Type, uint32_t(kFloatType));
    EXPECT_EQ(record.m_ValueArray[1].m_Index, 1u);
    allocator.Deallocate(record.m_ValueArray.data());

    const uint32_t types[] = {1, 4, 9, 1, 6, 0, 5, 10};
    ValueArrayConstant* listed = ValueArrayConstantAllocFromTypes(types, 8, allocator);
    // Set after building, since building from types leaves each ID at 0. Finding 77 in the copy
    // shows that IDs are copied rather than rebuilt from the types.
    listed->m_ValueArray[2].m_ID = 77;
    ValueArrayConstant* copy = ValueArrayConstantCopy(*listed, allocator);
    // Each kind counts for itself, but 4 and 9 (bool and trigger) share a counter. In 1, 4, 9, 1,
    // 6 the first 1 gets 0, the 4 gets 0, the 9 gets 1, the second 1 gets 1 and the 6 gets 0. The
    // codes 0, 5 and 10 have no storage and keep index 0.
    const uint32_t expectedIndices[] = {0, 0, 1, 1, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(copy->m_ValueArray[i].m_Type, types[i]);
        EXPECT_EQ(copy->m_ValueArray[i].m_Index, expectedIndices[i]) << i;
        EXPECT_EQ(copy->m_ValueArray[i].m_ID, i == 2 ? 77u : 0u);
    }
    // The copy has entries of its own, so original and copy can be freed separately, as they are
    // below.
    EXPECT_NE(copy->m_ValueArray.data(), listed->m_ValueArray.data());
    ValueArrayConstant* empty = ValueArrayConstantAlloc(kFloatType, 0, allocator);
    ValueArrayConstant* emptyCopy = ValueArrayConstantCopy(*empty, allocator);
    // A count of zero leaves the entry pointer null, and copying such a constant keeps it null.
    EXPECT_EQ(emptyCopy->m_ValueArray.data(), nullptr);
    for (ValueArrayConstant* constant : {single, listed, copy, empty, emptyCopy})
        ValueArrayConstantFree(constant, allocator);
    // Freeing null is allowed and must leave the live count unchanged.
    ValueArrayConstantFree(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(ValueArray, LookupByIDReturnsTheFirstMatchOrMinusOne)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    ValueArrayConstant* constant = ValueArrayConstantAlloc(kFloatType, 4, allocator);
    // The 9 stands twice so that the lookup has to choose, and the earlier position 1 wins.
    // 0xFFFFFFFF is an ordinary ID found at position 3; it must not be confused with the -1
    // returned for no match.
    const uint32_t ids[] = {5, 9, 9, 0xFFFFFFFFu};
    for (uint32_t i = 0; i < 4; ++i)
        constant->m_ValueArray[i].m_ID = ids[i];
    ValueArrayConstant* empty = ValueArrayConstantAlloc(kFloatType, 0, allocator);
    struct Row
    {
        const ValueArrayConstant* constant;
        uint32_t id;
        int32_t expected;
    };
    // ID 0 finds nothing because every entry was given another ID above. An empty constant and a
    // null one both give -1 too, so callers need not test for them first.
    const Row rows[] = {{constant, 5, 0}, {constant, 9, 1}, {constant, 0xFFFFFFFFu, 3}, {constant, 0, -1}, {constant, 6, -1},
                        {empty, 0, -1},   {nullptr, 5, -1}};
    for (const Row& row : rows)
        EXPECT_EQ(ValueArrayConstant::LookupValueByID(row.constant, row.id), row.expected) << row.id;
}

TEST(ValueArray, ConstantsWithoutStoredKindsGiveRecordOnlyBlocks)
{
    RecordingBlobAllocator allocator;
    const uint32_t types[] = {10, 0, 2, 5, 10};
    ValueArrayConstant* constant = ValueArrayConstantAllocFromTypes(types, 5, allocator);
    // Without this the constant's two requests would be counted among the three expected below.
    allocator.Forget();
    ValueArray* values = ValueArrayAlloc(*constant, allocator);
    ValueArrayMask* mask = ValueArrayMaskAlloc(*constant, allocator);
    ValueArrayWeight* weights = ValueArrayWeightAlloc(*constant, allocator);
    // One request each: the value block holding only the record, the mask and weight records
    // without a data block.
    ASSERT_EQ(allocator.Requests().size(), 3u);
    EXPECT_EQ(allocator.Requests()[0].size, sizeof(ValueArray));
    EXPECT_EQ(mask->m_PositionValues.data(), nullptr);
    EXPECT_EQ(weights->m_PositionValues.data(), nullptr);
    ValueArrayWeightFree(weights, allocator);
    ValueArrayMaskFree(mask, allocator);
    ValueArrayFree(values, allocator);
    ValueArrayConstantFree(constant, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// Kept at namespace scope because the lambdas below must convert to plain function pointers, which
// rules out captures. It names stored kinds, so the mask and weights do ask for their second
// block.
constexpr uint32_t kRefusalTypes[] = {kPositionType, kFloatType, kBoolType};

TEST(ValueArray, ARefusedAllocationGivesNullAndGivesBackWhatWasMade)
{
    using Make = void* (*)(const ValueArrayConstant&, BlobAllocator&);
    struct Row
    {
        const char* name;
        Make make;
        // How many requests the call makes when nothing is refused; each is refused in turn. A
        // number too high fails the test, since nothing is refused and the result is not null. A
        // number too low passes but leaves the later requests untried.
        int requests;
    };
    const Row rows[] = {
        {"constant copy", [](const ValueArrayConstant& c, BlobAllocator& a) -> void* { return ValueArrayConstantCopy(c, a); }, 2},
        {"values", [](const ValueArrayConstant& c, BlobAllocator& a) -> void* { return ValueArrayAlloc(c, a); }, 1},
        {"floats", [](const ValueArrayConstant& c, BlobAllocator& a) -> void* { return ValueArrayAllocFloats(c, a); }, 1},
        {"mask", [](const ValueArrayConstant& c, BlobAllocator& a) -> void* { return ValueArrayMaskAlloc(c, a); }, 2},
        {"weights", [](const ValueArrayConstant& c, BlobAllocator& a) -> void* { return ValueArrayWeightAlloc(c, a); }, 2},
        {"from types",
         [](const ValueArrayConstant&, BlobAllocator& a) -> void* { return ValueArrayConstantAllocFromTypes(kRefusalTypes, 3, a); }, 2},
        {"single type", [](const ValueArrayConstant&, BlobAllocator& a) -> void* { return ValueArrayConstantAlloc(kIntType, 3, a); }, 2},
    };
    // The source constant has its own allocator, so that its blocks do not show up in the live
    // counts checked in the loop.
    BlockBlobAllocator constants(kMemTempAlloc);
    const ValueArrayConstant* constant = ValueArrayConstantAllocFromTypes(kRefusalTypes, 3, constants);
    for (const Row& row : rows)
    {
        for (int refused = 0; refused < row.requests; ++refused)
        {
            // A new allocator for each case starts the request numbers at 0 again. For the mask,
            // refusing 0 denies the record, while refusing 1 denies the data after the record was
            // made, and the record must then be given back.
            RecordingBlobAllocator allocator;
            allocator.RefuseRequest(refused);
            EXPECT_EQ(row.make(*constant, allocator), nullptr) << row.name << " refused at " << refused;
            EXPECT_EQ(allocator.Live(), 0) << row.name << " refused at " << refused;
        }
    }
    ValueArrayConstant record;
    RecordingBlobAllocator allocator;
    // Initialising a caller's record makes a single request, for the entries, so 0 is the only one
    // to refuse. The record must be left empty, not with a count and no data.
    allocator.RefuseRequest(0);
    EXPECT_FALSE(ValueArrayConstantInit(record, kFloatType, 4, allocator));
    EXPECT_TRUE(record.m_ValueArray.empty());
}

// A controller-shaped owner of both records.
struct ValueSetFields
{
    static const char* GetTypeString() { return "ValueSetFields"; }
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;
    // The order and names of these calls become the order and names of the depth 1 nodes in the
    // tree expected below.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_DefaultValues, "m_DefaultValues");
    }
};

TEST(ValueArray, TypeTreeNamesEveryFieldWithItsStoredType)
{
    ValueSetFields fields;
    TypeTree tree;
    // Neither pointer is set, yet the expected tree lists the fields behind both, so the tree must
    // come from the types and not from the values.
    test::BuildBlobTypeTree(fields, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Depth, name and type of every node; the vector element nodes carry the vector flag (v),
    // the arrays and the bools the alignment after them (a).
    std::vector<std::string> actual;
    for (const test::NodeRow& row : rows)
        actual.push_back(std::to_string(row.depth) + " " + row.name + " " + row.type + ((row.metaFlags & 0x200000) ? " v" : "") +
                         ((row.metaFlags & 0x4000) ? " a" : ""));
    // Nodes are listed parent first, with the depth in front. The float3 elements list x, y and z
    // only, although they have a w in memory. The bool vector is the one vector node that carries
    // the alignment mark itself.
    const std::vector<std::string> expected = {
        "0 Base ValueSetFields",
        "1 m_Values OffsetPtr",
        "2 data ValueArrayConstant",
        "3 m_ValueArray vector",
        "4 Array Array a",
        "5 size int",
        "5 data ValueConstant",
        "6 m_ID unsigned int",
        "6 m_Type unsigned int",
        "6 m_Index unsigned int",
        "1 m_DefaultValues OffsetPtr",
        "2 data ValueArray",
        "3 m_PositionValues vector",
        "4 Array Array a",
        "5 size int",
        "5 data float3 v",
        "6 x float v",
        "6 y float v",
        "6 z float v",
        "3 m_QuaternionValues vector",
        "4 Array Array a",
        "5 size int",
        "5 data float4 v",
        "6 x float v",
        "6 y float v",
        "6 z float v",
        "6 w float v",
        "3 m_ScaleValues vector",
        "4 Array Array a",
        "5 size int",
        "5 data float3 v",
        "6 x float v",
        "6 y float v",
        "6 z float v",
        "3 m_FloatValues vector",
        "4 Array Array a",
        "5 size int",
        "5 data float",
        "3 m_IntValues vector",
        "4 Array Array a",
        "5 size int",
        "5 data int",
        "3 m_BoolValues vector a",
        "4 Array Array a",
        "5 size int",
        "5 data bool",
    };
    EXPECT_EQ(actual, expected);
}

TEST(ValueArray, BinaryStreamsHoldTheCountsAndThreeComponentsOfAVector)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    const uint32_t types[] = {kQuaternionType, kPositionType};
    ValueArrayConstant* constant = ValueArrayConstantAllocFromTypes(types, 2, allocator);
    ValueArray* values = ValueArrayAlloc(*constant, allocator);
    // The 9 is the fourth component. It must not appear in the stream, which stores three floats
    // for a position.
    values->m_PositionValues[0] = float3(1, 2, 3, 9);
    values->m_QuaternionValues[0] = float4(0, 0, 0.6f, 0.8f);
    const HandWrittenBytes expected = HandWrittenBytes()
                                          .Int32(1)
                                          .Float(1)
                                          .Float(2)
                                          .Float(3)
                                          .Int32(1)
                                          .Float(0)
                                          .Float(0)
                                          .Float(0.6f)
                                          .Float(0.8f)
                                          .Int32(0)
                                          .Int32(0)
                                          .Int32(0)
                                          .Int32(0);
    // Six counts of 4 bytes, 12 bytes of position and 16 of quaternion make 24 + 12 + 16 = 52. An
    // empty array still writes its count, hence the four zeros at the end.
    ASSERT_EQ(expected.Size(), 52u);
    const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(*values, allocator);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected.Get());

    // Bools are padded with zeros to a multiple of four; a constant is its count and 12 bytes
    // an entry.
    const uint32_t boolTypes[] = {kBoolType, kIntType, kTriggerType, kBoolType};
    ValueArrayConstant* boolConstant = ValueArrayConstantAllocFromTypes(boolTypes, 4, allocator);
    boolConstant->m_ValueArray[3].m_ID = 0xDEADBEEFu;
    ValueArray* bools = ValueArrayAlloc(*boolConstant, allocator);
    bools->m_IntValues[0] = -5;
    // Slot 1 belongs to the trigger, the second entry that is stored as a bool.
    bools->m_BoolValues[1] = true;
    // Four empty arrays, one int of -5, then a count of 3 with the bytes 0, 1, 0 and one byte of
    // padding. The count stays 3; the padding is not part of it.
    const HandWrittenBytes expectedBools =
        HandWrittenBytes().Int32(0).Int32(0).Int32(0).Int32(0).Int32(1).Int32(-5).Int32(3).UInt8(0).UInt8(1).UInt8(0).UInt8(0);
    const dynamic_array<uint8_t> boolBytes = test::WriteBlobBinary(*bools, allocator);
    EXPECT_EQ(std::vector<uint8_t>(boolBytes.begin(), boolBytes.end()), expectedBools.Get());
    // Each entry is ID, type and index, so the stream takes 4 + 4 * 12 = 52 bytes. The trigger
    // keeps its own type 9 but takes index 1 between the two bools, which have 0 and 2.
    const HandWrittenBytes expectedConstant = HandWrittenBytes()
                                                  .Int32(4)
                                                  .Word(0)
                                                  .Word(4)
                                                  .Word(0)
                                                  .Word(0)
                                                  .Word(3)
                                                  .Word(0)
                                                  .Word(0)
                                                  .Word(9)
                                                  .Word(1)
                                                  .Word(0xDEADBEEFu)
                                                  .Word(4)
                                                  .Word(2);
    const dynamic_array<uint8_t> constantBytes = test::WriteBlobBinary(*boolConstant, allocator);
    EXPECT_EQ(std::vector<uint8_t>(constantBytes.begin(), constantBytes.end()), expectedConstant.Get());

    // Read back into fresh records from the hand-written bytes.
    ValueArray read;
    const dynamic_array<uint8_t> handWritten = expected.ToArray();
    MemoryStreamCacheReader cache(handWritten);
    BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, &allocator);
    transfer.GetCacheReader().InitRead(cache, 0, handWritten.size());
    read.Transfer(transfer);
    // The end position equals the size of the input, so the read used up every byte and did not
    // stop early.
    EXPECT_EQ(transfer.GetCacheReader().EndReading(), 52u);
    ASSERT_EQ(read.m_PositionValues.size(), 1u);
    ASSERT_EQ(read.m_QuaternionValues.size(), 1u);
    EXPECT_EQ(read.m_PositionValues[0].z, 3.0f);
    EXPECT_EQ(read.m_QuaternionValues[0].w, 0.8f);
    EXPECT_TRUE(read.m_FloatValues.empty() && read.m_BoolValues.empty());
    // The stream does not align its vectors: the quaternion's floats start at byte 20. The reader
    // has to place them in 16-byte aligned memory of their own.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(read.m_QuaternionValues.data()) % 16, 0u);
}

// A stored constant from data whose entries lack their kind.
struct OldValueArrayConstant
{
    // Gives the same type name as the current record, as Entry does for its own, so that the
    // stored data differs from it only in the missing m_Type.
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    struct Entry
    {
        static const char* GetTypeString() { return "ValueConstant"; }
        uint32_t m_ID = 0;
        uint32_t m_Index = 0;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_ID, "m_ID");
            transfer.Transfer(m_Index, "m_Index");
        }
    };
    BlobArray<Entry> m_ValueArray;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ValueArray, "m_ValueArray");
    }
};

TEST(ValueArray, ATolerantReadKeepsTheNewEntryDefaultsOfFieldsItLacks)
{
    RegisterTypeConversions();
    BlockBlobAllocator allocator(kMemTempAlloc);
    OldValueArrayConstant old;
    OldValueArrayConstant::Entry entries[2];
    // The array refers to entries rather than copying them: the fields set afterwards must reach
    // the written bytes. The local array therefore has to outlive old.
    old.m_ValueArray.Assign(entries, 2);
    entries[0].m_ID = 31;
    entries[0].m_Index = 4;
    entries[1].m_ID = 32;
    entries[1].m_Index = 5;
    // The tree describes the stored form, so the reader can match fields by name. In the current
    // entry m_Type stands between m_ID and m_Index, and reading by position would put the index in
    // the wrong field.
    TypeTree tree;
    test::BuildBlobTypeTree(old, tree);
    const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(old, allocator);
    ValueArrayConstant read;
    test::ReadBlobWithTypeTree(tree, bytes, read, allocator, kTransferOptionNone);
    ASSERT_EQ(read.m_ValueArray.size(), 2u);
    EXPECT_EQ(read.m_ValueArray[1].m_ID, 32u);
    EXPECT_EQ(read.m_ValueArray[1].m_Index, 5u);
    // The stored data has no type to offer, so the default of a new entry stays: kLastType.
    EXPECT_EQ(read.m_ValueArray[0].m_Type, uint32_t(kLastType));
    EXPECT_EQ(read.m_ValueArray[1].m_Type, uint32_t(kLastType));
}

TEST(ValueArray, TheBlobImageHoldsWholeVectorsAndReadsInPlace)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    const uint32_t types[] = {kFloatType, kScaleType, kBoolType, kIntType, kPositionType, kQuaternionType, kFloatType};
    ValueArrayConstant* constant = ValueArrayConstantAllocFromTypes(types, 7, allocator);
    ValueArray* values = ValueArrayAlloc(*constant, allocator);
    // The fourth components, 4 here and 8 for the scale, are set so that their loss would show.
    // The image keeps all 16 bytes of a vector, where the binary stream keeps 12.
    values->m_PositionValues[0] = float3(1, 2, 3, 4);
    values->m_QuaternionValues[0] = float4(0.5f, 0.5f, 0.5f, 0.5f);
    values->m_ScaleValues[0] = float3(5, 6, 7, 8);
    values->m_FloatValues[1] = -2.5f;
    values->m_IntValues[0] = 123;
    values->m_BoolValues[0] = true;
    dynamic_array<uint8_t> image(kMemTempAlloc);
    BlobWrite writer(image, kTransferOptionNone, kBlobTargetRunningPlayer);
    writer.TransferRoot(*values);
    // The record takes what it does in memory: six count-and-offset pairs.
    EXPECT_EQ(BlobSizeTransfer::RootSize(*values, kTransferOptionNone, kBlobTargetRunningPlayer), sizeof(ValueArray));
    // The record, then three 16-byte vectors, two floats, an int and a bool.
    EXPECT_EQ(image.size(), 96u + 48u + 8u + 4u + 1u);
    // The image aligns its vectors relative to its own start, the first one at byte 96, so the
    // buffer must itself be 16-byte aligned for the check at the end to hold.
    alignas(16) uint8_t copy[256] = {};
    ASSERT_LE(image.size(), sizeof(copy));
    std::memcpy(copy, image.data(), image.size());
    // Nothing is patched after the copy. The arrays are found through the offsets stored in the
    // image, which still hold at the new address.
    const ValueArray& placed = *reinterpret_cast<const ValueArray*>(copy);
    EXPECT_EQ(placed.m_PositionValues[0].w, 4.0f);
    EXPECT_EQ(placed.m_ScaleValues[0].w, 8.0f);
    EXPECT_EQ(placed.m_QuaternionValues[0].z, 0.5f);
    EXPECT_EQ(placed.m_FloatValues.size(), 2u);
    EXPECT_EQ(placed.m_FloatValues[1], -2.5f);
    EXPECT_EQ(placed.m_IntValues[0], 123);
    EXPECT_TRUE(placed.m_BoolValues[0]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(placed.m_ScaleValues.data()) % 16, 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
