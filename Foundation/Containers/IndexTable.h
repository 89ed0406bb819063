#pragma once
// IndexTable hands out dense indices and keeps any number of parallel per-index arrays in
// step with them: bit arrays (one bit per index, optionally with a count of set bits) and
// value arrays (one fixed-size element per index). The arrays belong to their owners, who
// embed the array pointers (and counters) and register their addresses; the table grows,
// writes and, when they are removed, frees them.
//
//     IndexTable table;
//     table.Init();
//     table.AddBitArray(&m_Visible, &m_VisibleCount, false);
//     table.AddValueArray(sizeof(Renderer*), reinterpret_cast<void**>(&m_Renderers), &kNone, &kNone);
//     uint32_t index = table.AllocateIndex(); // kInvalidIndex when the table is full
//     ...
//     table.FreeIndex(index);
//     table.RemoveValueArray(reinterpret_cast<void**>(&m_Renderers));
//     table.RemoveBitArray(&m_Visible);
//     table.Destroy();
//
// Allocation takes the last freed index first, else the next new one; the capacity doubles
// from 1 and every array follows it (under "Default", 16-byte aligned, contents kept, the new
// part zeroed). A new index gets each bit array's default bit (counted when 1) and each value
// array's new-index value; a freed one has its bits cleared (counted down) and gets the
// freed-index value. The table never shrinks and the count of indices handed out never
// decreases. Capacity stays within int32: an allocation that would need more than 2^31 - 1
// indices is refused with an error. Owners that change bits themselves keep their counters
// in step.
//
// Not thread-safe: its owner serialises access.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class IndexTable
{
public:
    static constexpr uint32_t kInvalidIndex = 0xFFFFFFFFu;
    static constexpr int32_t kMaxCapacity = 0x7FFFFFFF;

    IndexTable();
    ~IndexTable();
    IndexTable(const IndexTable&) = delete;
    IndexTable& operator=(const IndexTable&) = delete;

    // Every field zero, the three lists empty.
    void Init();
    // Frees the three lists; the arrays stay with their owners.
    void Destroy();

    // Zeroes the owner's pointer (and counter); without a counter the table's scratch
    // counter counts. Registered after indices were handed out, the array gets room for the
    // current capacity at once, all bits clear.
    void AddBitArray(uint32_t** words, int32_t* setBitCount, bool defaultBit);
    // The two values are elementSize bytes each and must outlive the registration.
    void AddValueArray(uint32_t elementSize, void** values, const void* newIndexValue, const void* freedIndexValue);
    // Free the registered array, clear the owner's pointer and move the last registration
    // into the hole. A pointer no registration holds is ignored.
    void RemoveBitArray(uint32_t** words);
    void RemoveValueArray(void** values);

    uint32_t AllocateIndex();
    // An index never handed out, or freed already and not handed out again, is refused with
    // an error: a second free would give the index to two owners.
    void FreeIndex(uint32_t index);

    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetCount() const { return m_Count; }
    size_t GetFreeIndexCount() const { return m_FreeIndices.size(); }
    size_t GetBitArrayCount() const { return m_BitArrays.size(); }
    size_t GetValueArrayCount() const { return m_ValueArrays.size(); }
    int32_t GetScratchCounter() const { return m_ScratchCounter; }

    // The names the skinned-mesh renderer manager uses for the same operations.
    uint32_t Allocate() { return AllocateIndex(); }
    void Free(uint32_t index) { FreeIndex(index); }
    void AddBitSet(uint32_t** words, int32_t* setBitCount, bool defaultBit) { AddBitArray(words, setBitCount, defaultBit); }
    void AddArray(uint32_t elementSize, void** values, const void* newIndexValue, const void* freedIndexValue)
    {
        AddValueArray(elementSize, values, newIndexValue, freedIndexValue);
    }

private:
    friend struct IndexTableTestAccess;

    struct BitArrayRegistration
    {
        uint32_t** words;
        int32_t* setBitCount;
        bool defaultBit;
    };
    struct ValueArrayRegistration
    {
        uint32_t elementSize;
        void** values;
        const void* newIndexValue;
        const void* freedIndexValue;
    };

    // Every array resized for the new capacity; false (nothing changed) when memory is short.
    bool Grow(int32_t newCapacity);

    int32_t m_Capacity;
    int32_t m_Count;
    int32_t m_ScratchCounter;
    dynamic_array<uint32_t> m_FreeIndices;
    // One bit per index handed out, set while the index waits in m_FreeIndices.
    dynamic_array<uint32_t> m_FreeIndexBits;
    dynamic_array<BitArrayRegistration> m_BitArrays;
    dynamic_array<ValueArrayRegistration> m_ValueArrays;
};

// The skinned-mesh renderer manager's name for the table.
using SlotAllocator = IndexTable;

// The manager's bucket heads: every one of the 1,024 entries set to -1 (no index).
constexpr int kIndexTableBucketCount = 1024;
void ResetIndexBuckets(int32_t (&buckets)[kIndexTableBucketCount]);
} // namespace morix
