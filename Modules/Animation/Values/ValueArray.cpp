/*
 * Builds and frees the records that carry typed animation values: the constant that describes each
 * value, the value array itself, and the parallel mask and weight records. Each sizing routine
 * first reduces its input to a ValueCounts, by walking a constant or reading the sizes of an
 * existing array, and one allocator per record kind turns the counts into memory. A value array is
 * a single block, while constants, masks and weights are a small record plus one separate block.
 * The record must therefore be freed with the routine of its own kind. Counts and slot numbers
 * follow the same type-to-array mapping, so the two switches must stay in step.
 */
#include "Modules/Animation/Values/ValueArray.h"

#include <cstring>
#include <new>

namespace morix
{
namespace
{
// Number of slots per storage array. Value-initialised to zero, so a caller may set only the
// counts it wants, as the float-only allocation does.
struct ValueCounts
{
    uint32_t positions = 0;
    uint32_t quaternions = 0;
    uint32_t scales = 0;
    uint32_t floats = 0;
    uint32_t ints = 0;
    uint32_t bools = 0;
};

// Types 6, 7, 9, 4 and 10 give one position, one quaternion and two bools; the 10 adds nothing.
// Only m_Type is read here, so m_Index plays no part in the size.
ValueCounts CountValues(const ValueArrayConstant& constant)
{
    ValueCounts counts;
    for (const ValueConstant& entry : constant.m_ValueArray)
    {
        switch (entry.m_Type)
        {
            case kPositionType: ++counts.positions; break;
            case kQuaternionType: ++counts.quaternions; break;
            case kScaleType: ++counts.scales; break;
            case kFloatType: ++counts.floats; break;
            case kIntType: ++counts.ints; break;
            case kBoolType:
            case kTriggerType: ++counts.bools; break;
            default: break;
        }
    }
    return counts;
}

// Triggers were already folded into the bools when the shape was built, so the array sizes are the
// counts. A shape that holds only floats gives only floats.
ValueCounts CountsOf(const ValueArray& shape)
{
    ValueCounts counts;
    counts.positions = shape.m_PositionValues.size();
    counts.quaternions = shape.m_QuaternionValues.size();
    counts.scales = shape.m_ScaleValues.size();
    counts.floats = shape.m_FloatValues.size();
    counts.ints = shape.m_IntValues.size();
    counts.bools = shape.m_BoolValues.size();
    return counts;
}

// Hands the next count elements to the array and moves the cursor past them, so the order of the
// calls is the order in memory. A count of 0 leaves the cursor where it is, and the returned
// pointer is then the start of the next array.
template<class T>
T* Carve(uint8_t*& cursor, BlobArray<T>& array, uint32_t count)
{
    T* first = reinterpret_cast<T*>(cursor);
    array.Assign(first, count);
    cursor += static_cast<size_t>(count) * sizeof(T);
    return first;
}

// The record at the start of one block of alignment 64, the arrays after it in record order;
// each starts at its element alignment because the 16-byte kinds come first.
ValueArray* AllocateValueBlock(const ValueCounts& counts, BlobAllocator& allocator)
{
    static_assert(sizeof(ValueArray) % 16 == 0, "the vector arrays start right after the record");
    // With 2 positions, 1 quaternion, 3 floats, 1 int and 2 bools this is 16 * 3 + 4 * 4 + 2 = 66
    // bytes after the record: floats start at 48, the int at 60, the bools at 64. The products are
    // widened to size_t before the sums so that large counts do not wrap in 32 bits.
    const size_t size = sizeof(ValueArray) + 16 * (size_t(counts.positions) + counts.quaternions + counts.scales) +
                        4 * (size_t(counts.floats) + counts.ints) + counts.bools;
    void* block = allocator.Allocate(size, 64);
    if (block == nullptr)
        return nullptr;
    // Constructed before any carving, because construction would otherwise reset the arrays just
    // assigned.
    ValueArray* values = new (block) ValueArray();
    uint8_t* cursor = static_cast<uint8_t*>(block) + sizeof(ValueArray);
    float3* positions = Carve(cursor, values->m_PositionValues, counts.positions);
    for (uint32_t i = 0; i < counts.positions; ++i)
        positions[i] = float3(0.0f, 0.0f, 0.0f, 0.0f);
    float4* quaternions = Carve(cursor, values->m_QuaternionValues, counts.quaternions);
    for (uint32_t i = 0; i < counts.quaternions; ++i)
        quaternions[i] = QuatIdentity();
    float3* scales = Carve(cursor, values->m_ScaleValues, counts.scales);
    for (uint32_t i = 0; i < counts.scales; ++i)
        scales[i] = float3(1.0f, 1.0f, 1.0f, 1.0f);
    // Carve returns the cursor even for a count of 0, so memset still gets a real pointer for an
    // empty array.
    std::memset(Carve(cursor, values->m_FloatValues, counts.floats), 0, counts.floats * sizeof(float));
    std::memset(Carve(cursor, values->m_IntValues, counts.ints), 0, counts.ints * sizeof(int32_t));
    std::memset(Carve(cursor, values->m_BoolValues, counts.bools), 0, counts.bools);
    return values;
}

// The caller reads the block pointer out of the record before calling, while the record is still
// alive. A null block means that the record never had entries, and then only the record is given
// back.
void FreeRecordAndBlock(void* record, void* block, BlobAllocator& allocator)
{
    if (record == nullptr)
        return;
    if (block != nullptr)
        allocator.Deallocate(block);
    allocator.Deallocate(record);
}

// Gives entries with id 0, type kLastType and index 0 for the caller to fill in. The caller gets
// either a complete constant or null, never a record whose entries are missing.
ValueArrayConstant* AllocateConstant(uint32_t count, BlobAllocator& allocator)
{
    ValueArrayConstant* constant = allocator.Construct<ValueArrayConstant>(8);
    if (constant == nullptr)
        return nullptr;
    if (count == 0)
        return constant;
    void* entries = allocator.Allocate(sizeof(ValueConstant) * size_t(count), alignof(ValueConstant));
    if (entries == nullptr)
    {
        // The record alone is of no use to the caller, so it goes back before null is returned.
        allocator.Deallocate(constant);
        return nullptr;
    }
    ValueConstant* first = static_cast<ValueConstant*>(entries);
    for (uint32_t i = 0; i < count; ++i)
        new (first + i) ValueConstant();
    constant->m_ValueArray.Assign(first, count);
    return constant;
}
} // namespace

// A linear scan in entry order, so with duplicate ids the lowest position wins. Entries whose id
// was never set hold 0 and therefore match a look-up of 0.
int32_t ValueArrayConstant::LookupValueByID(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    const uint32_t count = constant->m_ValueArray.size();
    const ValueConstant* entries = constant->m_ValueArray.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (entries[i].m_ID == id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

bool ValueArrayConstantInit(ValueArrayConstant& constant, ValueType type, uint32_t count, BlobAllocator& allocator)
{
    // Emptied before anything can fail, so that the record reads as having no entries on each
    // early return.
    constant.m_ValueArray.Assign(nullptr, 0);
    if (count == 0)
        return true;
    void* entries = allocator.Allocate(sizeof(ValueConstant) * size_t(count), alignof(ValueConstant));
    if (entries == nullptr)
        return false;
    ValueConstant* first = static_cast<ValueConstant*>(entries);
    for (uint32_t i = 0; i < count; ++i)
    {
        new (first + i) ValueConstant();
        first[i].m_Type = type;
        // All entries share one type, so the slot in the array of that type is the entry's own
        // position.
        first[i].m_Index = i;
    }
    constant.m_ValueArray.Assign(first, count);
    return true;
}

// Since all entries are of one kind, entry and slot numbers coincide: three floats get slots 0, 1
// and 2.
ValueArrayConstant* ValueArrayConstantAlloc(ValueType type, uint32_t count, BlobAllocator& allocator)
{
    ValueArrayConstant* constant = AllocateConstant(count, allocator);
    if (constant == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        constant->m_ValueArray[i].m_Type = type;
        constant->m_ValueArray[i].m_Index = i;
    }
    return constant;
}

// Numbers the slots with one running counter per storage array. Types 6, 1, 6, 4, 9 get indices 0,
// 0, 1, 0, 1: the second position follows the first, and the trigger follows the bool. A null type
// list gives a valid constant without entries.
ValueArrayConstant* ValueArrayConstantAllocFromTypes(const uint32_t* types, uint32_t count, BlobAllocator& allocator)
{
    if (types == nullptr)
        count = 0;
    ValueArrayConstant* constant = AllocateConstant(count, allocator);
    if (constant == nullptr)
        return nullptr;
    // Starts at zero for each array and ends equal to what CountValues finds for the finished
    // constant, which is why every index lies inside an array sized from it.
    ValueCounts running;
    for (uint32_t i = 0; i < count; ++i)
    {
        ValueConstant& entry = constant->m_ValueArray[i];
        entry.m_Type = types[i];
        uint32_t* counter = nullptr;
        switch (types[i])
        {
            case kPositionType: counter = &running.positions; break;
            case kQuaternionType: counter = &running.quaternions; break;
            case kScaleType: counter = &running.scales; break;
            case kFloatType: counter = &running.floats; break;
            case kIntType: counter = &running.ints; break;
            case kBoolType:
            case kTriggerType: counter = &running.bools; break;
            default: break;
        }
        // The counter is read before it is raised, so the first entry of an array gets slot 0. An
        // unknown code has no counter and keeps the default index.
        if (counter != nullptr)
            entry.m_Index = (*counter)++;
    }
    return constant;
}

// Entries are copied as raw memory with ids, types and slots unchanged, so the copy describes the
// same value arrays as the source.
ValueArrayConstant* ValueArrayConstantCopy(const ValueArrayConstant& source, BlobAllocator& allocator)
{
    const uint32_t count = source.m_ValueArray.size();
    ValueArrayConstant* constant = AllocateConstant(count, allocator);
    // An empty constant has no entry block, so the copy is skipped rather than run on its
    // pointers.
    if (constant != nullptr && count != 0)
        std::memcpy(constant->m_ValueArray.data(), source.m_ValueArray.data(), sizeof(ValueConstant) * size_t(count));
    return constant;
}

void ValueArrayConstantFree(ValueArrayConstant* constant, BlobAllocator& allocator)
{
    if (constant != nullptr)
        FreeRecordAndBlock(constant, constant->m_ValueArray.data(), allocator);
}

ValueArray* ValueArrayAlloc(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    return AllocateValueBlock(CountValues(constant), allocator);
}

// Float slots keep their numbers, so the float entries of the full constant still index this array
// correctly. The other arrays stay empty.
ValueArray* ValueArrayAllocFloats(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    ValueCounts floatsOnly;
    floatsOnly.floats = CountValues(constant).floats;
    return AllocateValueBlock(floatsOnly, allocator);
}

// The arrays lie inside the record's own block, so this one call gives back everything and no
// array may be freed by itself.
void ValueArrayFree(ValueArray* values, BlobAllocator& allocator)
{
    if (values != nullptr)
        allocator.Deallocate(values);
}

namespace
{
// Lays out one byte per value, without bools. With 2 positions, 1 quaternion and 3 floats the
// block has 6 bytes: 0 and 1, then 2, then 3 to 5. A shape of bools alone gives a total of 0 and a
// record with no block.
ValueArrayMask* MaskOfCounts(const ValueCounts& counts, BlobAllocator& allocator)
{
    ValueArrayMask* mask = allocator.Construct<ValueArrayMask>(8);
    if (mask == nullptr)
        return nullptr;
    const size_t total = size_t(counts.positions) + counts.quaternions + counts.scales + counts.floats + counts.ints;
    if (total == 0)
        return mask;
    bool* block = static_cast<bool*>(allocator.Allocate(total, 1));
    if (block == nullptr)
    {
        allocator.Deallocate(mask);
        return nullptr;
    }
    std::memset(block, 0, total);
    // The position array holds the block's start even when it has no entries: the free
    // routine gives the block back through it.
    mask->m_PositionValues.m_Count = counts.positions;
    mask->m_PositionValues.m_Data.Set(block);
    // The positions were set by hand above, so carving goes on right behind them.
    uint8_t* cursor = reinterpret_cast<uint8_t*>(block + counts.positions);
    Carve(cursor, mask->m_QuaternionValues, counts.quaternions);
    Carve(cursor, mask->m_ScaleValues, counts.scales);
    Carve(cursor, mask->m_FloatValues, counts.floats);
    Carve(cursor, mask->m_IntValues, counts.ints);
    return mask;
}
} // namespace

ValueArrayMask* ValueArrayMaskAlloc(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    return MaskOfCounts(CountValues(constant), allocator);
}

// The position array's pointer stands for the whole block, whichever kinds it holds.
void ValueArrayMaskFree(ValueArrayMask* mask, BlobAllocator& allocator)
{
    if (mask != nullptr)
        FreeRecordAndBlock(mask, mask->m_PositionValues.data(), allocator);
}

namespace
{
// Same scheme as the mask, with one float per value. The memset leaves all weights at 0.0, and the
// position array again holds the block's start for the free routine.
ValueArrayWeight* WeightOfCounts(const ValueCounts& counts, BlobAllocator& allocator)
{
    ValueArrayWeight* weights = allocator.Construct<ValueArrayWeight>(8);
    if (weights == nullptr)
        return nullptr;
    const size_t total = size_t(counts.positions) + counts.quaternions + counts.scales + counts.floats + counts.ints;
    if (total == 0)
        return weights;
    float* block = static_cast<float*>(allocator.Allocate(total * sizeof(float), 4));
    if (block == nullptr)
    {
        allocator.Deallocate(weights);
        return nullptr;
    }
    std::memset(block, 0, total * sizeof(float));
    weights->m_PositionValues.m_Count = counts.positions;
    weights->m_PositionValues.m_Data.Set(block);
    uint8_t* cursor = reinterpret_cast<uint8_t*>(block + counts.positions);
    // The order of these calls fixes the block layout, floats before ints, independently of the
    // order of the record's fields.
    Carve(cursor, weights->m_QuaternionValues, counts.quaternions);
    Carve(cursor, weights->m_ScaleValues, counts.scales);
    Carve(cursor, weights->m_FloatValues, counts.floats);
    Carve(cursor, weights->m_IntValues, counts.ints);
    return weights;
}
} // namespace

ValueArrayWeight* ValueArrayWeightAlloc(const ValueArrayConstant& constant, BlobAllocator& allocator)
{
    return WeightOfCounts(CountValues(constant), allocator);
}

ValueArray* ValueArrayAllocLike(const ValueArray& shape, BlobAllocator& allocator)
{
    return AllocateValueBlock(CountsOf(shape), allocator);
}

ValueArrayMask* ValueArrayMaskAllocLike(const ValueArray& shape, BlobAllocator& allocator)
{
    return MaskOfCounts(CountsOf(shape), allocator);
}

ValueArrayWeight* ValueArrayWeightAllocLike(const ValueArray& shape, BlobAllocator& allocator)
{
    return WeightOfCounts(CountsOf(shape), allocator);
}

void ValueArrayWeightFree(ValueArrayWeight* weights, BlobAllocator& allocator)
{
    if (weights != nullptr)
        FreeRecordAndBlock(weights, weights->m_PositionValues.data(), allocator);
}

// Sets each array through its own pointer and count, so it does not depend on the arrays being
// adjacent.
void ValueArrayWeightFill(ValueArrayWeight& weights, float value)
{
    for (BlobArray<float>* array :
         {&weights.m_PositionValues, &weights.m_QuaternionValues, &weights.m_ScaleValues, &weights.m_IntValues, &weights.m_FloatValues})
    {
        for (float& weight : *array)
            weight = value;
    }
}

// True is stored as the byte 1. The four-at-a-time vector mix compares mask bytes with exactly
// that pattern, so another non-zero byte would miss its fast path.
void ValueArrayMaskFill(ValueArrayMask& mask, bool value)
{
    for (BlobArray<bool>* array :
         {&mask.m_PositionValues, &mask.m_QuaternionValues, &mask.m_ScaleValues, &mask.m_FloatValues, &mask.m_IntValues})
    {
        if (!array->empty())
            std::memset(array->data(), value ? 1 : 0, array->size());
    }
}

void ValueArrayMaskClear(ValueArrayMask& mask) { ValueArrayMaskFill(mask, false); }

// The masks of the other four kinds keep their state.
void ValueArrayMaskFillFloats(ValueArrayMask& mask, bool value)
{
    if (!mask.m_FloatValues.empty())
        std::memset(mask.m_FloatValues.data(), value ? 1 : 0, mask.m_FloatValues.size());
}

void ValueArrayMaskClearFloats(ValueArrayMask& mask) { ValueArrayMaskFillFloats(mask, false); }
} // namespace morix
