/*
 * Keeps the process-wide hash table that leads from a surface handle to its render texture. The
 * public lookups and edits hash the handle, take the lock and then share one probe routine, which
 * takes no lock itself, as does the rebuild. The free count says how many empty buckets may still
 * be filled before a rebuild; it is kept so that a third of a grown table stays empty, which is
 * what ends the unbounded probe loops.
 */
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// The shared bucket array of every empty map: one empty bucket, so that a lookup with mask 0
// needs no special case. Never written: an empty map grows before its first insert.
struct EmptySurfaceBucket
{
    uint32_t hash;
    uint64_t key;
    uint64_t value;
};
constinit EmptySurfaceBucket s_EmptySurfaceBuckets[1] = {{0xFFFFFFFFu, 0, 0}};
constexpr uint32_t kFirstSurfaceBucketCount = 64;

RenderTextureSurfaceMap* s_SurfaceMap = nullptr;
} // namespace

RenderTextureSurfaceMap::RenderTextureSurfaceMap(MemoryLabel label)
    : m_Buckets(reinterpret_cast<Bucket*>(s_EmptySurfaceBuckets))
    , m_Label(label)
{
    // The shared bucket is read through a Bucket pointer, so both layouts must match. The free
    // count starts at 0, which makes the first insert grow the table before it writes.
    static_assert(sizeof(Bucket) == sizeof(EmptySurfaceBucket));
}

RenderTextureSurfaceMap::~RenderTextureSurfaceMap()
{
    // The shared array is static storage and must not reach the allocator.
    if (m_Buckets != reinterpret_cast<Bucket*>(s_EmptySurfaceBuckets))
        MORIX_FREE(m_Label, m_Buckets);
}

void RenderTextureSurfaceMap::Create()
{
    if (s_SurfaceMap == nullptr)
        s_SurfaceMap = MORIX_NEW(RenderTextureSurfaceMap, kMemRenderer, kMemRenderer);
}

void RenderTextureSurfaceMap::Destroy()
{
    if (s_SurfaceMap == nullptr)
        return;
    MORIX_DELETE(s_SurfaceMap, kMemRenderer);
    s_SurfaceMap = nullptr;
}

RenderTextureSurfaceMap* RenderTextureSurfaceMap::Instance() { return s_SurfaceMap; }

int64_t RenderTextureSurfaceMap::FindBucket(uint64_t key, uint32_t hash) const
{
    // Real hashes have their two low bits cleared, so they can't equal the empty or deleted mark,
    // and the shift drops those constant bits.
    uint32_t index = (hash >> 3) & m_Mask;
    // The bucket count is a power of two, so these growing steps reach each bucket once within
    // m_Mask + 1 probes. From bucket 10 with mask 63 the path is 10, 11, 13, 16.
    for (uint32_t step = 1; step <= m_Mask + 1; ++step)
    {
        const Bucket& bucket = m_Buckets[index];
        if (bucket.hash == hash && bucket.key == key)
            return index;
        // An empty bucket ends the search, while a deleted one is passed over because the key may
        // lie beyond it.
        if (bucket.hash == kEmpty)
            return -1;
        index = (index + step) & m_Mask;
    }
    return -1;
}

RenderTexture* RenderTextureSurfaceMap::Find(RenderSurfaceHandle surface) const
{
    const uint64_t key = reinterpret_cast<uintptr_t>(surface);
    const uint32_t hash = HashOf(surface);
    // The lock covers the table only; it does not keep the returned texture alive.
    ReadSpinLockScope lock(m_Lock);
    const int64_t index = FindBucket(key, hash);
    return index < 0 ? nullptr : reinterpret_cast<RenderTexture*>(m_Buckets[index].value);
}

void RenderTextureSurfaceMap::Grow()
{
    const uint32_t oldCount = m_Mask + 1;
    Bucket* oldBuckets = m_Buckets;
    const bool oldShared = oldBuckets == reinterpret_cast<Bucket*>(s_EmptySurfaceBuckets);
    uint32_t newCount = oldShared ? kFirstSurfaceBucketCount : oldCount * 2;
    if (newCount < kFirstSurfaceBucketCount)
        newCount = kFirstSurfaceBucketCount;
    Bucket* buckets = static_cast<Bucket*>(MORIX_MALLOC(m_Label, sizeof(Bucket) * newCount));
    for (uint32_t i = 0; i < newCount; ++i)
        buckets[i] = Bucket{kEmpty, 0, 0};
    m_Buckets = buckets;
    m_Mask = newCount - 1;
    if (!oldShared)
    {
        // Only live entries move, so a rebuild also clears out the deleted marks. The stored hash
        // is reused, and no key comparison is needed because keys are unique.
        for (uint32_t i = 0; i < oldCount; ++i)
        {
            const Bucket& entry = oldBuckets[i];
            if (entry.hash == kEmpty || entry.hash == kDeleted)
                continue;
            uint32_t index = (entry.hash >> 3) & m_Mask;
            for (uint32_t step = 1; m_Buckets[index].hash != kEmpty; ++step)
                index = (index + step) & m_Mask;
            m_Buckets[index] = entry;
        }
        MORIX_FREE(m_Label, oldBuckets);
    }
    // The first table gives 64 * 2 / 3 = 42 free buckets; growing to 128 with 40 live entries
    // gives 85 - 40 = 45.
    m_Free = newCount * 2 / 3 - m_Live;
}

void RenderTextureSurfaceMap::Insert(RenderSurfaceHandle surface, RenderTexture* texture)
{
    const uint64_t key = reinterpret_cast<uintptr_t>(surface);
    const uint64_t value = reinterpret_cast<uintptr_t>(texture);
    const uint32_t hash = HashOf(surface);
    WriteSpinLockScope lock(m_Lock);
    // The whole probe path is searched first: taking an earlier deleted bucket at once could store
    // a key twice.
    if (const int64_t existing = FindBucket(key, hash); existing >= 0)
    {
        m_Buckets[existing].value = value;
        return;
    }
    // Growing changes the mask, so the start index is computed after it.
    if (m_Free == 0)
        Grow();
    // The first deleted bucket on the probe path is reused; an empty one costs a free bucket.
    uint32_t index = (hash >> 3) & m_Mask;
    for (uint32_t step = 1; m_Buckets[index].hash != kEmpty && m_Buckets[index].hash != kDeleted; ++step)
        index = (index + step) & m_Mask;
    if (m_Buckets[index].hash == kEmpty)
        --m_Free;
    m_Buckets[index] = Bucket{hash, key, value};
    ++m_Live;
}

void RenderTextureSurfaceMap::Remove(RenderSurfaceHandle surface)
{
    const uint64_t key = reinterpret_cast<uintptr_t>(surface);
    const uint32_t hash = HashOf(surface);
    WriteSpinLockScope lock(m_Lock);
    const int64_t index = FindBucket(key, hash);
    if (index < 0)
        return;
    // Marking the bucket empty would cut the probe path to keys stored behind it. The free count
    // stays as it is until the bucket is reused or the table is rebuilt.
    m_Buckets[index].hash = kDeleted;
    --m_Live;
}
} // namespace morix
