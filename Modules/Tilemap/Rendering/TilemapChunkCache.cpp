/*
 * Keeps chunks in an open-addressed hash table keyed by chunk coordinates and manages the shared
 * lifetime of their geometry. A geometry is counted by reference: the chunk holds one and a
 * running build another, and GetWritableChunkGeometry swaps in a fresh one when anybody besides
 * the chunk still holds the old. The table stores plain chunk pointers and never destroys a chunk,
 * so its user must pass each to DestroyTilemapChunk before the pointer is lost.
 */
#include "Modules/Tilemap/Rendering/TilemapChunkCache.h"

#include <cmath>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"

namespace morix
{
// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined. Values in range are cut toward zero: -2.7 gives -2.
int32_t SaturatingToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

TilemapChunkGeometry* TilemapChunkGeometry::Create() { return MORIX_NEW(TilemapChunkGeometry, kMemTilemap, kMemTilemap); }

void TilemapChunkGeometry::ClearMeshes()
{
    for (TilemapChunkMesh& mesh : meshes)
        ReleaseMeshSharedData(mesh.mesh);
    meshes.clear();
    tileCount = 0;
}

// For holders outside the build job: it waits for the pending build first, even when this is not
// the last reference.
void TilemapChunkGeometry::Release()
{
    if (buildFence.IsSet())
        buildFence.Wait();
    ReleaseFromBuild();
}

void TilemapChunkGeometry::ReleaseFromBuild()
{
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ClearMeshes();
    // The label lives inside the object, so it is copied before the delete destroys it.
    const MemoryLabel memoryLabel = label;
    MORIX_DELETE(this, memoryLabel);
}

TilemapChunk* CreateTilemapChunk()
{
    TilemapChunkGeometry* geometry = TilemapChunkGeometry::Create();
    if (geometry == nullptr)
        return nullptr;
    TilemapChunk* chunk = MORIX_NEW(TilemapChunk, kMemTilemap);
    if (chunk == nullptr)
    {
        geometry->Release();
        return nullptr;
    }
    chunk->geometry = geometry;
    return chunk;
}

void DestroyTilemapChunk(TilemapChunk* chunk)
{
    if (chunk == nullptr)
        return;
    if (chunk->geometry != nullptr)
        chunk->geometry->Release();
    MORIX_DELETE(chunk, kMemTilemap);
}

// Returns the geometry emptied and with an extra reference for the build, so the count is 2
// afterwards. If a fresh one cannot be allocated, the result is null and the chunk keeps its old
// geometry and meshes.
TilemapChunkGeometry* GetWritableChunkGeometry(TilemapChunk& chunk)
{
    TilemapChunkGeometry* geometry = chunk.geometry;
    if (geometry == nullptr || geometry->referenceCount.load(std::memory_order_acquire) != 1)
    {
        TilemapChunkGeometry* fresh = TilemapChunkGeometry::Create();
        if (fresh == nullptr)
            return nullptr;
        if (geometry != nullptr)
            geometry->Release();
        chunk.geometry = fresh;
        geometry = fresh;
    }
    // The meshes must not be cleared while an earlier build could still be writing them.
    SyncJobGroup(geometry->buildFence);
    geometry->ClearMeshes();
    return geometry->Retain();
}

TilemapChunkMap::~TilemapChunkMap() { Clear(); }

uint32_t TilemapChunkMap::Hash(int32_t x, int32_t y)
{
    // Sign extension matters: the shift by 19 below brings bits from above the low 32 into the
    // result.
    const uint64_t sx = static_cast<uint64_t>(static_cast<int64_t>(x));
    const uint64_t sy = static_cast<uint64_t>(static_cast<int64_t>(y));
    const uint64_t a = sx + (sx << 12) + 0x7ED55D16ull;
    const uint64_t b = (sy ^ 0xC761C23Cull) ^ a ^ (a >> 19);
    const uint64_t c = b + (b << 5);
    return static_cast<uint32_t>(((c + 0x165667B1ull) << 9) ^ (c + 0xE9F8CC1Dull));
}

int64_t TilemapChunkMap::FindBucket(int32_t x, int32_t y, uint32_t hash) const
{
    if (m_BucketCount == 0)
        return -1;
    const uint32_t tag = hash & ~3u;
    const uint32_t mask = m_BucketCount - 1;
    uint32_t index = (hash / 8) & mask;
    // The growing step visits offsets 0, 1, 3, 6, 10 and so on, which reaches every bucket once
    // when the count is a power of two. An empty bucket ends the search; a deleted one does not,
    // since the key may lie beyond it.
    for (uint32_t step = 1; step <= m_BucketCount; ++step)
    {
        const Bucket& bucket = m_Buckets[index];
        if (bucket.tag == kEmptyTag)
            return -1;
        if (bucket.tag == tag && bucket.x == x && bucket.y == y)
            return index;
        index = (index + step) & mask;
    }
    return -1;
}

TilemapChunk* TilemapChunkMap::Find(int32_t x, int32_t y) const
{
    const int64_t index = FindBucket(x, y, Hash(x, y));
    return index >= 0 ? m_Buckets[index].chunk : nullptr;
}

bool TilemapChunkMap::Rebuild(uint32_t bucketCount)
{
    Bucket* fresh = static_cast<Bucket*>(MORIX_MALLOC_ALIGNED(m_Label, sizeof(Bucket) * size_t(bucketCount), alignof(Bucket)));
    if (fresh == nullptr)
        return false;
    for (uint32_t i = 0; i < bucketCount; ++i)
        fresh[i] = Bucket{kEmptyTag, 0, 0, nullptr};
    Bucket* old = m_Buckets;
    const uint32_t oldCount = m_BucketCount;
    m_Buckets = fresh;
    m_BucketCount = bucketCount;
    const uint32_t mask = bucketCount - 1;
    for (uint32_t i = 0; i < oldCount; ++i)
    {
        // Deleted buckets are not carried over, so a rebuild at the same size also wins back their
        // room.
        if (old[i].tag >= kDeletedTag)
            continue;
        const uint32_t hash = Hash(old[i].x, old[i].y);
        uint32_t index = (hash / 8) & mask;
        for (uint32_t step = 1; m_Buckets[index].tag != kEmptyTag; ++step)
            index = (index + step) & mask;
        m_Buckets[index] = old[i];
    }
    m_FreeBudget = bucketCount * 2 / 3 - m_Count;
    if (old != nullptr)
        MORIX_FREE(m_Label, old);
    return true;
}

// For a key already present only the pointer is replaced; the old chunk is neither returned nor
// destroyed.
bool TilemapChunkMap::Insert(int32_t x, int32_t y, TilemapChunk* chunk)
{
    const uint32_t hash = Hash(x, y);
    const int64_t present = FindBucket(x, y, hash);
    if (present >= 0)
    {
        m_Buckets[present].chunk = chunk;
        return true;
    }
    if (m_FreeBudget == 0)
    {
        uint32_t count = m_BucketCount < kFirstBucketCount ? kFirstBucketCount : m_BucketCount;
        // With 32 buckets the limit is 21: 19 chunks rebuild at 32, while 20 move to 64.
        while ((m_Count + 1) >= count * 2 / 3)
            count *= 2;
        if (!Rebuild(count))
            return false;
    }
    const uint32_t mask = m_BucketCount - 1;
    uint32_t index = (hash / 8) & mask;
    int64_t deleted = -1;
    for (uint32_t step = 1; m_Buckets[index].tag != kEmptyTag; ++step)
    {
        if (m_Buckets[index].tag == kDeletedTag && deleted < 0)
            deleted = index;
        index = (index + step) & mask;
    }
    if (deleted >= 0)
        index = static_cast<uint32_t>(deleted);
    else
        --m_FreeBudget;
    m_Buckets[index] = Bucket{hash & ~3u, x, y, chunk};
    ++m_Count;
    return true;
}

TilemapChunk* TilemapChunkMap::Erase(int32_t x, int32_t y)
{
    const int64_t index = FindBucket(x, y, Hash(x, y));
    if (index < 0)
        return nullptr;
    TilemapChunk* chunk = m_Buckets[index].chunk;
    // Marked deleted, not empty, so that keys placed past this bucket can still be found.
    m_Buckets[index] = Bucket{kDeletedTag, 0, 0, nullptr};
    --m_Count;
    return chunk;
}

void TilemapChunkMap::Clear()
{
    if (m_Buckets != nullptr)
        MORIX_FREE(m_Label, m_Buckets);
    m_Buckets = nullptr;
    m_BucketCount = 0;
    m_Count = 0;
    m_FreeBudget = 0;
}
} // namespace morix
