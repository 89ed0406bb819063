/*
 * Hands out small integer indices and keeps a set of parallel bit and value arrays, registered by
 * their owners, large enough for all of them. The table writes through each owner's pointer, so
 * growth can move an array and the owner sees the new address. AllocateIndex reuses a freed index
 * before it extends the range, growing the arrays by doubling when the range is full. Each array
 * gets its default on allocation and its cleared or freed value on release.
 */
#include "Foundation/Containers/IndexTable.h"

#include <cstring>

#include "Foundation/Containers/BitArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constexpr size_t kArrayAlignment = 16;

// The block resized to newBytes with the part past oldBytes zeroed; null (the block left as
// it was) when the memory cannot be had.
void* ResizeArray(void* block, size_t oldBytes, size_t newBytes)
{
    // A null block makes this a first allocation, which is how AddBitArray and AddValueArray use
    // it.
    void* resized = ReallocateWithLabel(block, newBytes, kArrayAlignment, kMemDefault, kAllocateOptionMayFail, __FILE__, __LINE__);
    if (resized != nullptr && newBytes > oldBytes)
        std::memset(static_cast<uint8_t*>(resized) + oldBytes, 0, newBytes - oldBytes);
    return resized;
}

// The common element sizes as single stores: a call to memcpy per element and array would
// cost more than the rest of an allocation.
void CopyElement(void* array, uint32_t index, uint32_t elementSize, const void* value)
{
    // The index is widened before the multiplication: 600,000,000 elements of 8 bytes lie
    // 4,800,000,000 bytes in, past what 32 bits hold.
    uint8_t* element = static_cast<uint8_t*>(array) + static_cast<size_t>(index) * elementSize;
    switch (elementSize)
    {
        case 4: std::memcpy(element, value, 4); break;
        case 8: std::memcpy(element, value, 8); break;
        default: std::memcpy(element, value, elementSize); break;
    }
}

size_t BitArrayBytes(int32_t capacity) { return capacity > 0 ? static_cast<size_t>(BitArrayByteSize(static_cast<uint64_t>(capacity))) : 0; }
} // namespace

IndexTable::IndexTable()
    : m_Capacity(0)
    , m_Count(0)
    , m_ScratchCounter(0)
    , m_FreeIndices(kMemDynamicArray)
    , m_FreeIndexBits(kMemDynamicArray)
    , m_BitArrays(kMemDynamicArray)
    , m_ValueArrays(kMemDynamicArray)
{
}

IndexTable::~IndexTable() { Destroy(); }

void IndexTable::Init()
{
    m_Capacity = 0;
    m_Count = 0;
    m_ScratchCounter = 0;
    Destroy();
}

// Releases the table's own lists only. The registered arrays are freed by RemoveBitArray and
// RemoveValueArray, which need the registrations dropped here.
void IndexTable::Destroy()
{
    m_FreeIndices.ReleaseStorage();
    m_FreeIndexBits.ReleaseStorage();
    m_BitArrays.ReleaseStorage();
    m_ValueArrays.ReleaseStorage();
}

// Indices already handed out read as clear bits, whatever defaultBit says, which agrees with the
// count starting at 0. On failure nothing is registered and the owner's pointer stays null.
void IndexTable::AddBitArray(uint32_t** words, int32_t* setBitCount, bool defaultBit)
{
    if (words == nullptr)
    {
        MORIX_LOG_ERROR("An index table's bit array needs the owner's array pointer");
        return;
    }
    *words = nullptr;
    // Without an owner's counter the table's scratch one stands in, so allocation and release can
    // count without a null test. Several arrays may share it, so its value means nothing.
    if (setBitCount != nullptr)
        *setBitCount = 0;
    else
        setBitCount = &m_ScratchCounter;
    // Indices handed out before the array existed must not reach a null array.
    if (m_Capacity > 0)
    {
        *words = static_cast<uint32_t*>(ResizeArray(nullptr, 0, BitArrayBytes(m_Capacity)));
        if (*words == nullptr)
        {
            MORIX_LOG_ERROR("An index table could not make room for a bit array of %d indices", m_Capacity);
            return;
        }
    }
    m_BitArrays.push_back(BitArrayRegistration{words, setBitCount, defaultBit});
}

void IndexTable::AddValueArray(uint32_t elementSize, void** values, const void* newIndexValue, const void* freedIndexValue)
{
    if (values == nullptr || newIndexValue == nullptr || freedIndexValue == nullptr || elementSize == 0)
    {
        MORIX_LOG_ERROR("An index table's value array needs the owner's array pointer, an element size and both values");
        return;
    }
    *values = nullptr;
    if (m_Capacity > 0)
    {
        *values = ResizeArray(nullptr, 0, static_cast<size_t>(m_Capacity) * elementSize);
        if (*values == nullptr)
        {
            MORIX_LOG_ERROR("An index table could not make room for a value array of %d indices", m_Capacity);
            return;
        }
    }
    // Both values are read again on later allocations and releases, so what they point to must
    // outlive the registration.
    m_ValueArrays.push_back(ValueArrayRegistration{elementSize, values, newIndexValue, freedIndexValue});
}

void IndexTable::RemoveBitArray(uint32_t** words)
{
    for (size_t i = 0; i < m_BitArrays.size(); ++i)
    {
        if (m_BitArrays[i].words != words)
            continue;
        FreeBitArray(*words, kMemDefault);
        // The last registration fills the gap, so removal does not keep the order of the list.
        m_BitArrays[i] = m_BitArrays.back();
        m_BitArrays.pop_back();
        return;
    }
}

void IndexTable::RemoveValueArray(void** values)
{
    for (size_t i = 0; i < m_ValueArrays.size(); ++i)
    {
        if (m_ValueArrays[i].values != values)
            continue;
        if (*values != nullptr)
            MORIX_FREE(kMemDefault, *values);
        *values = nullptr;
        m_ValueArrays[i] = m_ValueArrays.back();
        m_ValueArrays.pop_back();
        return;
    }
}

bool IndexTable::Grow(int32_t newCapacity)
{
    // These are byte counts despite their names. When both capacities round to the same size, the
    // bit arrays need no resize.
    const size_t oldWords = BitArrayBytes(m_Capacity);
    const size_t newWords = BitArrayBytes(newCapacity);
    if (newWords != oldWords)
    {
        for (BitArrayRegistration& registration : m_BitArrays)
        {
            void* resized = ResizeArray(*registration.words, oldWords, newWords);
            if (resized == nullptr)
                return false;
            *registration.words = static_cast<uint32_t*>(resized);
        }
    }
    // Each new address is stored at once, because the old block may be gone even if a later array
    // fails.
    for (ValueArrayRegistration& registration : m_ValueArrays)
    {
        const size_t oldBytes = static_cast<size_t>(m_Capacity) * registration.elementSize;
        void* resized = ResizeArray(*registration.values, oldBytes, static_cast<size_t>(newCapacity) * registration.elementSize);
        if (resized == nullptr)
            return false;
        *registration.values = resized;
    }
    // Arrays grown before a failure stay larger than the capacity, which does no harm: the
    // next growth resizes them again.
    m_Capacity = newCapacity;
    return true;
}

uint32_t IndexTable::AllocateIndex()
{
    uint32_t index;
    if (!m_FreeIndices.empty())
    {
        // The index freed last is reused first. Clearing its bit lets FreeIndex accept it again:
        // index 37 is bit 5 of word 1.
        index = m_FreeIndices.back();
        m_FreeIndices.pop_back();
        m_FreeIndexBits[index / 32] &= ~(1u << (index % 32));
    }
    else
    {
        // m_Count is the number of distinct indices ever handed out since Init, and freeing does
        // not lower it.
        index = static_cast<uint32_t>(m_Count);
        if (m_Count >= m_Capacity)
        {
            // Testing against half the limit before doubling keeps the new capacity within
            // kMaxCapacity. Capacities run 1, 2, 4, 8 and so on.
            if (m_Capacity > kMaxCapacity / 2)
            {
                MORIX_LOG_ERROR("An index table cannot grow past %d indices", m_Capacity);
                return kInvalidIndex;
            }
            const int32_t newCapacity = m_Capacity <= 0 ? 1 : m_Capacity * 2;
            if (!Grow(newCapacity))
            {
                MORIX_LOG_ERROR("An index table could not grow to %d indices", newCapacity);
                return kInvalidIndex;
            }
        }
        // Raised only after growth succeeded, so a failed allocation uses up no index.
        m_Count = static_cast<int32_t>(index) + 1;
    }

    for (const BitArrayRegistration& registration : m_BitArrays)
    {
        // Counting without reading the old bit relies on it being clear: new memory is zeroed and
        // FreeIndex clears the bit.
        if (registration.defaultBit)
            ++*registration.setBitCount;
        SetBit(*registration.words, index, registration.defaultBit);
    }
    for (const ValueArrayRegistration& registration : m_ValueArrays)
        CopyElement(*registration.values, index, registration.elementSize, registration.newIndexValue);
    return index;
}

void IndexTable::FreeIndex(uint32_t index)
{
    if (index >= static_cast<uint32_t>(m_Count))
    {
        MORIX_LOG_ERROR("Freeing index %u of an index table that handed out %d", index, m_Count);
        return;
    }
    const size_t word = index / 32;
    const uint32_t bit = 1u << (index % 32);
    if (word < m_FreeIndexBits.size() && (m_FreeIndexBits[word] & bit) != 0)
    {
        MORIX_LOG_ERROR("Freeing index %u of an index table that is free already", index);
        return;
    }
    // Rounds up to whole words: with 40 indices handed out, (40 + 31) / 32 gives 2 words, enough
    // for index 39.
    if (word >= m_FreeIndexBits.size())
        m_FreeIndexBits.resize_initialized(static_cast<size_t>(m_Count + 31) / 32, 0u);
    m_FreeIndexBits[word] |= bit;
    for (const BitArrayRegistration& registration : m_BitArrays)
    {
        // The owner may have changed the bit since allocation, so the count follows the bit's
        // present state, not defaultBit.
        if (IsBitSet(*registration.words, index))
        {
            --*registration.setBitCount;
            SetBit(*registration.words, index, false);
        }
    }
    for (const ValueArrayRegistration& registration : m_ValueArrays)
        CopyElement(*registration.values, index, registration.elementSize, registration.freedIndexValue);
    m_FreeIndices.push_back(index);
}

void ResetIndexBuckets(int32_t (&buckets)[kIndexTableBucketCount])
{
    // -1 stays distinct from 0, the first index AllocateIndex hands out.
    for (int32_t& bucket : buckets)
        bucket = -1;
}
} // namespace morix
