/*
 * Maps 64-bit layout keys to device declarations, from the table's allocation to its delayed
 * destruction. FindForInsert picks a bucket and Insert fills it; Find walks the same path without
 * a lock, so both must hash and step alike. CreateGrown copies the entries into a new table and
 * leaves the source untouched, so readers can go on probing it until DeclarationTableRelease frees
 * it. The declarations are not owned here: destroying a table frees just its own memory.
 */
#include "Runtime/GfxDevice/Geometry/DeclarationTable.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
// bucketCount must be a power of two, because the probes wrap with bucketCount - 1 as a mask.
DeclarationTable* DeclarationTable::Create(uint32_t bucketCount)
{
    void* tableMemory = AllocateWithLabel(sizeof(DeclarationTable), alignof(DeclarationTable), kMemGfxDevice, kAllocateOptionNone,
                                          __FILE__, __LINE__);
    void* bucketMemory =
        AllocateWithLabel(sizeof(DeclarationBucket) * bucketCount, 16, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__);
    if (tableMemory == nullptr || bucketMemory == nullptr)
    {
        MORIX_FREE(kMemGfxDevice, tableMemory);
        MORIX_FREE(kMemGfxDevice, bucketMemory);
        return nullptr;
    }
    DeclarationTable* table = new (tableMemory) DeclarationTable();
    table->m_Buckets = static_cast<DeclarationBucket*>(bucketMemory);
    for (uint32_t i = 0; i < bucketCount; ++i)
    {
        // The buckets are raw memory, so each atomic is constructed in place; a probe for a
        // missing key relies on kEmptyKey to stop.
        new (&table->m_Buckets[i].key) std::atomic<uint64_t>(kEmptyKey);
        new (&table->m_Buckets[i].declaration) std::atomic<VertexDeclaration*>(nullptr);
    }
    table->m_BucketCount = bucketCount;
    // With 32 buckets the thresholds are 16 and 6 (6.4 cut down): CanTakeOneMore accepts the
    // sixteenth entry and refuses the seventeenth, which keeps half the buckets empty and the
    // probes short.
    table->m_GrowThreshold = bucketCount / 2;
    table->m_ShrinkThreshold = static_cast<uint32_t>(bucketCount * 0.2);
    return table;
}

void DeclarationTable::Destroy(DeclarationTable* table)
{
    if (table == nullptr)
        return;
    MORIX_FREE(kMemGfxDevice, table->m_Buckets);
    table->~DeclarationTable();
    MORIX_FREE(kMemGfxDevice, table);
}

DeclarationTable* DeclarationTable::CreateGrown(const DeclarationTable& source)
{
    const uint32_t live = source.GetElementCount();
    uint32_t bucketCount = kMinimumBucketCount;
    // 14 live entries give 32 buckets (15 < 16), while 16 need 64 (17 < 32).
    while (!(live + 1 < bucketCount / 2))
        bucketCount *= 2;
    DeclarationTable* grown = Create(bucketCount);
    if (grown == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < source.m_BucketCount; ++i)
    {
        const uint64_t key = source.m_Buckets[i].key.load(std::memory_order_acquire);
        if (key == kEmptyKey || key == kDeletedKey)
            continue;
        bool found = false;
        DeclarationBucket* bucket = grown->FindForInsert(key, found);
        if (bucket != nullptr && !found)
            grown->Insert(*bucket, key, source.m_Buckets[i].declaration.load(std::memory_order_acquire));
    }
    return grown;
}

// XXH32 of exactly eight bytes (the key's, little-endian), written out: the hash is on every
// draw's lookup, and the general routine's length loops cost more than the mixing itself.
uint32_t DeclarationTable::HashKey(uint64_t key)
{
    constexpr uint32_t kPrime2 = 0x85EBCA77u;
    constexpr uint32_t kPrime3 = 0xC2B2AE3Du;
    constexpr uint32_t kPrime4 = 0x27D4EB2Fu;
    constexpr uint32_t kPrime5 = 0x165667B1u;
    uint32_t hash = kHashSeed + kPrime5 + 8u;
    for (int word = 0; word < 2; ++word)
    {
        hash += static_cast<uint32_t>(key >> (32 * word)) * kPrime3;
        hash = ((hash << 17) | (hash >> 15)) * kPrime4;
    }
    hash ^= hash >> 15;
    hash *= kPrime2;
    hash ^= hash >> 13;
    hash *= kPrime3;
    hash ^= hash >> 16;
    return hash;
}

const DeclarationBucket* DeclarationTable::Find(uint64_t key) const
{
    if (m_ElementCount.load(std::memory_order_acquire) == 0)
        return nullptr;
    const uint32_t mask = m_BucketCount - 1;
    uint32_t index = HashKey(key) & mask;
    // Growing steps reach every bucket of a power-of-two table once: with 8 buckets from 0 they
    // visit 0, 1, 3, 6, 2, 7, 5, 4. So the loop ends even without an empty bucket.
    for (uint32_t probe = 1; probe <= m_BucketCount; ++probe)
    {
        const DeclarationBucket& bucket = m_Buckets[index];
        const uint64_t stored = bucket.key.load(std::memory_order_acquire);
        if (stored == key)
            return &bucket;
        if (stored == kEmptyKey)
            return nullptr;
        index = (index + probe) & mask;
    }
    return nullptr;
}

DeclarationBucket* DeclarationTable::FindForInsert(uint64_t key, bool& found)
{
    found = false;
    const uint32_t mask = m_BucketCount - 1;
    uint32_t index = HashKey(key) & mask;
    for (uint32_t probe = 1; probe <= m_BucketCount; ++probe)
    {
        DeclarationBucket& bucket = m_Buckets[index];
        const uint64_t stored = bucket.key.load(std::memory_order_acquire);
        if (stored == key)
        {
            found = true;
            return &bucket;
        }
        if (stored == kEmptyKey)
            return &bucket;
        index = (index + probe) & mask;
    }
    return nullptr;
}

void DeclarationTable::Insert(DeclarationBucket& bucket, uint64_t key, VertexDeclaration* declaration)
{
    bucket.key.store(key, std::memory_order_release);
    bucket.declaration.store(declaration, std::memory_order_release);
    // Counted last: a reader that still sees zero here leaves Find early and treats the key as
    // missing.
    m_ElementCount.fetch_add(1, std::memory_order_release);
}

void DeclarationTableRelease::Release()
{
    DeclarationTable::Destroy(m_Table);
    m_Table = nullptr;
    // The item destroys and frees itself, so it must come from kMemGfxDevice memory and must not
    // be touched after this call.
    this->~DeclarationTableRelease();
    MORIX_FREE(kMemGfxDevice, this);
}
} // namespace morix
