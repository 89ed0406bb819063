#pragma once
// Value sets: named, typed values carried as plain arrays that jobs blend without looking
// anything up by name. A ValueArrayConstant says, per value, its name hash (m_ID), its kind
// (m_Type) and its slot (m_Index) in the ValueArray array of that kind; a ValueArray holds the
// values in six arrays, one per storage kind. ValueArrayMask (which values are present) and
// ValueArrayWeight (the weight accumulated per value) are laid out parallel to a ValueArray
// for the blending operations of ValueArrayOperations.h; they have no bool entries, since
// bools and triggers are never masked or weighted.
//
// A ValueArray is always used with the constant it was sized for: two value arrays made for
// one constant have equal counts array by array. Entries of a kind other than the seven
// stored kinds take no storage and are skipped by every routine.
//
//   ValueArrayConstant* constant = ValueArrayConstantAllocFromTypes(types, count, allocator);
//   ValueArray* values = ValueArrayAlloc(constant, allocator);   // one block
//   ...
//   ValueArrayFree(values, allocator);
//   ValueArrayConstantFree(constant, allocator);
//
// Every creation routine returns null, with whatever it made given back, when the allocator
// refuses; every free routine accepts null. Records read from assets live in their owner's
// blob storage and are never freed here.
//
// Threads: constants are read-only once built and shared by every job; a value array, mask or
// weight record is written by one job at a time.

#include <cstddef>
#include <cstdint>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/OffsetPtr.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
// The stored kinds of m_Type; codes 0, 2, 5 and anything above 10 name no kind.
enum ValueType : uint32_t
{
    kFloatType = 1,
    kIntType = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    // A bool that the state machine resets once a transition consumed it; stored with the bools.
    kTriggerType = 9,
    // What a new entry carries before its owner sets it.
    kLastType = 10,
};

struct ValueConstant
{
    static const char* GetTypeString() { return "ValueConstant"; }
    // Three ints: the stream and the blob image hold the record as its memory.
    static constexpr bool kStoredAsWords = true;
    static constexpr bool kBlobImageIsWords = true;

    uint32_t m_ID = 0;
    // A ValueType code; stored data may hold any number.
    uint32_t m_Type = kLastType;
    uint32_t m_Index = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};
static_assert(sizeof(ValueConstant) == 12 && offsetof(ValueConstant, m_Index) == 8, "a value constant's image is its memory");

struct ValueArrayConstant
{
    static const char* GetTypeString() { return "ValueArrayConstant"; }

    BlobArray<ValueConstant> m_ValueArray;

    // The first entry whose m_ID is the id; -1 for none, and for a null or empty constant.
    static int32_t LookupValueByID(const ValueArrayConstant* constant, uint32_t id);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ValueArray, "m_ValueArray");
    }
};

struct ValueArray
{
    static const char* GetTypeString() { return "ValueArray"; }

    BlobArray<float3> m_PositionValues;
    BlobArray<float4> m_QuaternionValues;
    BlobArray<float3> m_ScaleValues;
    BlobArray<float> m_FloatValues;
    BlobArray<int32_t> m_IntValues;
    BlobArray<bool> m_BoolValues;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The blob image names each count as a field of its own.
        TransferBlobArray(transfer, m_PositionValues.m_Data, m_PositionValues.m_Count, "m_PositionValues", "m_PositionCount");
        TransferBlobArray(transfer, m_QuaternionValues.m_Data, m_QuaternionValues.m_Count, "m_QuaternionValues", "m_QuaternionCount");
        TransferBlobArray(transfer, m_ScaleValues.m_Data, m_ScaleValues.m_Count, "m_ScaleValues", "m_ScaleCount");
        TransferBlobArray(transfer, m_FloatValues.m_Data, m_FloatValues.m_Count, "m_FloatValues", "m_FloatCount");
        TransferBlobArray(transfer, m_IntValues.m_Data, m_IntValues.m_Count, "m_IntValues", "m_IntCount");
        TransferBlobArray(transfer, m_BoolValues.m_Data, m_BoolValues.m_Count, "m_BoolValues", "m_BoolCount");
        transfer.Align();
    }
};

// Presence per value, in the order of ValueArray without its bools.
struct ValueArrayMask
{
    BlobArray<bool> m_PositionValues;
    BlobArray<bool> m_QuaternionValues;
    BlobArray<bool> m_ScaleValues;
    BlobArray<bool> m_FloatValues;
    BlobArray<bool> m_IntValues;
};

// Accumulated weight per value. The fields put ints before floats, the block floats before ints.
struct ValueArrayWeight
{
    BlobArray<float> m_PositionValues;
    BlobArray<float> m_QuaternionValues;
    BlobArray<float> m_ScaleValues;
    BlobArray<float> m_IntValues;
    BlobArray<float> m_FloatValues;
};

// Entry i = {0, type, i}.
ValueArrayConstant* ValueArrayConstantAlloc(ValueType type, uint32_t count, BlobAllocator& allocator);
// Entry i = {0, types[i], the number of earlier entries stored in the same array}; bools and
// triggers count together, other codes keep index 0.
ValueArrayConstant* ValueArrayConstantAllocFromTypes(const uint32_t* types, uint32_t count, BlobAllocator& allocator);
// Fills an existing record as ValueArrayConstantAlloc would; false (the record left empty) when
// the entries cannot be had.
bool ValueArrayConstantInit(ValueArrayConstant& constant, ValueType type, uint32_t count, BlobAllocator& allocator);
ValueArrayConstant* ValueArrayConstantCopy(const ValueArrayConstant& constant, BlobAllocator& allocator);
void ValueArrayConstantFree(ValueArrayConstant* constant, BlobAllocator& allocator);

// One block at alignment 64: the record, then positions (0, 0, 0, 0), quaternions
// (0, 0, 0, 1), scales (1, 1, 1, 1), floats and ints 0, bools false.
ValueArray* ValueArrayAlloc(const ValueArrayConstant& constant, BlobAllocator& allocator);
// The same block with only the float array, zeroed.
ValueArray* ValueArrayAllocFloats(const ValueArrayConstant& constant, BlobAllocator& allocator);
void ValueArrayFree(ValueArray* values, BlobAllocator& allocator);

// The record and one byte block (all false) whose start the position array holds whenever the
// block exists.
ValueArrayMask* ValueArrayMaskAlloc(const ValueArrayConstant& constant, BlobAllocator& allocator);
void ValueArrayMaskFree(ValueArrayMask* mask, BlobAllocator& allocator);
// The record and one float block (all 0) of positions, quaternions, scales, floats and ints.
ValueArrayWeight* ValueArrayWeightAlloc(const ValueArrayConstant& constant, BlobAllocator& allocator);
void ValueArrayWeightFree(ValueArrayWeight* weights, BlobAllocator& allocator);

void ValueArrayWeightFill(ValueArrayWeight& weights, float value);
// The same records sized like a value array made for the constant, without walking the
// constant (for the scratch of a mix, shaped like its destination).
ValueArray* ValueArrayAllocLike(const ValueArray& shape, BlobAllocator& allocator);
ValueArrayMask* ValueArrayMaskAllocLike(const ValueArray& shape, BlobAllocator& allocator);
ValueArrayWeight* ValueArrayWeightAllocLike(const ValueArray& shape, BlobAllocator& allocator);
void ValueArrayMaskFill(ValueArrayMask& mask, bool value);
void ValueArrayMaskClear(ValueArrayMask& mask);
void ValueArrayMaskFillFloats(ValueArrayMask& mask, bool value);
void ValueArrayMaskClearFloats(ValueArrayMask& mask);
} // namespace morix
