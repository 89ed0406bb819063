#include "Runtime/Serialization/ObjectStore/PendingTable.h"

#include <new>

#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
PendingTable::PendingTable(MemoryLabel label) : m_Label(label) {}

PendingTable::~PendingTable() { Clear(); }

uint32_t PendingTable::StoredHash(InstanceID instanceID) { return JenkinsIntegerHash(static_cast<uint32_t>(instanceID)) & ~3u; }

PendingTable::Bucket* PendingTable::FindBucket(InstanceID instanceID, uint32_t storedHash)
{
    if (m_Buckets == nullptr)
        return nullptr;
    uint32_t index = (storedHash >> 4) & m_Mask;
    for (uint32_t step = 1; step <= m_Mask + 1; ++step)
    {
        Bucket& bucket = m_Buckets[index];
        if (bucket.hash == kEmptyHash)
            return nullptr;
        if (bucket.hash == storedHash && bucket.key == instanceID)
            return &bucket;
        index = (index + step) & m_Mask;
    }
    return nullptr;
}

PendingEntry* PendingTable::Find(InstanceID instanceID)
{
    Bucket* bucket = FindBucket(instanceID, StoredHash(instanceID));
    return bucket != nullptr ? &bucket->entry : nullptr;
}

uint64_t PendingTable::RebuildBucketCount() const
{
    if (m_Buckets == nullptr)
        return kFirstBucketCount;
    const uint32_t bucketCount = m_Mask + 1;
    // Buckets ever filled since the last rebuild, live or deleted.
    const uint32_t used = (2 * bucketCount) / 3 - m_FreeCount;
    const uint32_t deleted = used - m_Count;
    return deleted > m_Count ? bucketCount : uint64_t(bucketCount) * 2;
}

void PendingTable::Grow()
{
    const uint64_t newCount = RebuildBucketCount();
    if (newCount > (uint64_t(1) << 31))
    {
        MORIX_LOG_ERROR("The pending-object table cannot grow past %u buckets", m_Mask + 1);
        return;
    }
    GrowTo(static_cast<uint32_t>(newCount));
}

void PendingTable::Reserve(uint32_t count)
{
    if (count <= m_FreeCount)
        return;
    uint64_t bucketCount = RebuildBucketCount();
    while ((2 * bucketCount) / 3 < uint64_t(m_Count) + count)
        bucketCount *= 2;
    if (bucketCount > (uint64_t(1) << 31))
    {
        MORIX_LOG_ERROR("The pending-object table cannot hold %u more objects", count);
        return;
    }
    GrowTo(static_cast<uint32_t>(bucketCount));
}

void PendingTable::GrowTo(uint32_t newCount)
{
    Bucket* buckets = static_cast<Bucket*>(MORIX_MALLOC_ALIGNED(m_Label, sizeof(Bucket) * newCount, alignof(Bucket)));
    if (buckets == nullptr)
        return;
    const uint32_t newMask = newCount - 1;
    for (uint32_t i = 0; i < newCount; ++i)
        new (&buckets[i]) Bucket{kEmptyHash, 0, PendingEntry{}};
    if (m_Buckets != nullptr)
    {
        for (uint32_t i = 0; i <= m_Mask; ++i)
        {
            const Bucket& old = m_Buckets[i];
            if (old.hash >= kDeletedHash)
                continue;
            uint32_t index = (old.hash >> 4) & newMask;
            for (uint32_t step = 1; buckets[index].hash != kEmptyHash; ++step)
                index = (index + step) & newMask;
            buckets[index] = old;
        }
        MORIX_FREE(m_Label, m_Buckets);
    }
    m_Buckets = buckets;
    m_Mask = newMask;
    m_FreeCount = (2 * newCount) / 3 - m_Count;
}

PendingEntry* PendingTable::Insert(const PendingEntry& entry)
{
    const uint32_t storedHash = StoredHash(entry.instanceID);
    if (Bucket* existing = FindBucket(entry.instanceID, storedHash))
        return &existing->entry;
    if (m_FreeCount == 0)
    {
        Grow();
        if (m_FreeCount == 0)
            return nullptr;
    }
    uint32_t index = (storedHash >> 4) & m_Mask;
    Bucket* firstDeleted = nullptr;
    for (uint32_t step = 1; m_Buckets[index].hash != kEmptyHash; ++step)
    {
        if (m_Buckets[index].hash == kDeletedHash && firstDeleted == nullptr)
            firstDeleted = &m_Buckets[index];
        index = (index + step) & m_Mask;
    }
    Bucket* target = firstDeleted;
    if (target == nullptr)
    {
        target = &m_Buckets[index];
        --m_FreeCount;
    }
    target->hash = storedHash;
    target->key = entry.instanceID;
    target->entry = entry;
    ++m_Count;
    return &target->entry;
}

bool PendingTable::Erase(InstanceID instanceID)
{
    Bucket* bucket = FindBucket(instanceID, StoredHash(instanceID));
    if (bucket == nullptr)
        return false;
    bucket->hash = kDeletedHash;
    bucket->entry = PendingEntry{};
    --m_Count;
    return true;
}

void PendingTable::Clear()
{
    if (m_Buckets != nullptr)
        MORIX_FREE(m_Label, m_Buckets);
    m_Buckets = nullptr;
    m_Mask = 0;
    m_Count = 0;
    m_FreeCount = 0;
}
} // namespace morix
