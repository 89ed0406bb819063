#pragma once
// The chunk cache of a tilemap renderer: chunk coordinates of cells (exact floor division, so a
// cell never lands in a wrong chunk however far out it lies), the reference-counted geometry of a
// chunk shared by the cache, a build in progress, render nodes and draw items, and the open
// addressing map from chunk coordinate to chunk.
//
// The map keeps buckets {tag, x, y, chunk}: the tag is the key's hash with its two low bits
// cleared, 0xFFFFFFFF marks an empty bucket and 0xFFFFFFFE a deleted one. Probing starts at
// (hash / 8) modulo the bucket count and steps 1, 2, 3, ... buckets; an insertion reuses the
// first deleted bucket met. The first table has 64 buckets; an empty map allocates nothing.
// Deleted buckets use up the free-bucket budget as live ones do (a probe must always meet an
// empty bucket); when the budget is spent the table is rebuilt without them, twice as large
// while the live entries need it.
//
// Threads: the map and the chunks change on the main thread only; job threads look chunks up
// and stamp their last-used frames while it does not. Geometry reference counts are atomic:
// draw items release geometries on job threads.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
struct MeshSharedData;

// floor(value / divisor) for a positive divisor, exactly.
inline int64_t FloorDivide(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// The chunk holding a cell coordinate for a chunk size component (at least 1).
inline int32_t ChunkOfCell(int32_t cell, int32_t size) { return static_cast<int32_t>(FloorDivide(cell, size < 1 ? 1 : size)); }

// An int32 from a float or double, saturating; NaN gives 0.
int32_t SaturatingToInt32(double value);

// One texture batch of a chunk: its mesh (one reference), texture id and texel size
// (1 / width, 1 / height, width, height).
struct TilemapChunkMesh
{
    MeshSharedData* mesh = nullptr;
    int32_t textureID = 0;
    Vector4f texelSize{0.0f, 0.0f, 0.0f, 0.0f};
};

struct TilemapChunkGeometry
{
    MemoryLabel label;
    std::atomic<int32_t> referenceCount{1};
    // The mesh job of the last rebuild; empty when none.
    JobGroupHandle buildFence;
    dynamic_array<TilemapChunkMesh> meshes{kMemDynamicArray};
    int32_t tileCount = 0;

    explicit TilemapChunkGeometry(MemoryLabel memoryLabel) : label(memoryLabel) {}

    // A fresh geometry with one reference and no meshes.
    static TilemapChunkGeometry* Create();
    TilemapChunkGeometry* Retain()
    {
        referenceCount.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    // Waits for a pending build, then drops one reference; the last frees the meshes and the record.
    void Release();
    // The release of the build's own mesh job, which is the fence: nothing is waited for.
    void ReleaseFromBuild();
    // The meshes' references dropped, no meshes, no tiles (the caller waited for the fence).
    void ClearMeshes();
};

// One cached chunk.
struct TilemapChunk
{
    // The dirty stamp the geometry was last scheduled for; -1 forces a rebuild.
    int32_t builtStamp = -1;
    // Frame count when a render node last took the chunk; -1 until then.
    int32_t lastUsedFrame = -1;
    // One reference.
    TilemapChunkGeometry* geometry = nullptr;
};

// A chunk with a new geometry (stamps -1), or null when memory ran out.
TilemapChunk* CreateTilemapChunk();
// Releases the geometry and frees the chunk.
void DestroyTilemapChunk(TilemapChunk* chunk);
// The chunk's geometry made writable for a build, with one reference for the caller: a geometry
// someone else still holds is replaced by a fresh one (the old one loses the chunk's reference);
// otherwise its pending build is waited for and its meshes are emptied.
TilemapChunkGeometry* GetWritableChunkGeometry(TilemapChunk& chunk);

class TilemapChunkMap
{
public:
    static constexpr uint32_t kEmptyTag = 0xFFFFFFFFu;
    static constexpr uint32_t kDeletedTag = 0xFFFFFFFEu;
    static constexpr uint32_t kFirstBucketCount = 64;

    struct Bucket
    {
        uint32_t tag;
        int32_t x;
        int32_t y;
        TilemapChunk* chunk;
    };

    explicit TilemapChunkMap(MemoryLabel label) : m_Label(label) {}
    ~TilemapChunkMap();
    TilemapChunkMap(const TilemapChunkMap&) = delete;
    TilemapChunkMap& operator=(const TilemapChunkMap&) = delete;

    static uint32_t Hash(int32_t x, int32_t y);

    TilemapChunk* Find(int32_t x, int32_t y) const;
    // Stores the chunk under the key (replacing the pointer of a present key, which the caller
    // owns then). False when the table could not grow.
    bool Insert(int32_t x, int32_t y, TilemapChunk* chunk);
    // The bucket's chunk pointer is returned and the bucket marked deleted; null when absent.
    TilemapChunk* Erase(int32_t x, int32_t y);
    // Every bucket emptied, the storage freed; the chunks are the caller's.
    void Clear();

    uint32_t GetCount() const { return m_Count; }
    uint32_t GetBucketCount() const { return m_BucketCount; }
    const Bucket* GetBuckets() const { return m_Buckets; }

    template<class Function>
    void ForEach(Function&& function) const
    {
        for (uint32_t i = 0; i < m_BucketCount; ++i)
            if (m_Buckets[i].tag < kDeletedTag)
                function(m_Buckets[i].x, m_Buckets[i].y, *m_Buckets[i].chunk);
    }

private:
    // The bucket holding the key, or -1.
    int64_t FindBucket(int32_t x, int32_t y, uint32_t hash) const;
    bool Rebuild(uint32_t bucketCount);

    MemoryLabel m_Label;
    Bucket* m_Buckets = nullptr;
    uint32_t m_BucketCount = 0;
    uint32_t m_Count = 0;
    // Empty buckets an insertion may still take before the table is rebuilt.
    uint32_t m_FreeBudget = 0;
};
} // namespace morix
