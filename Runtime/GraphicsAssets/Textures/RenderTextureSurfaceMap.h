#pragma once
// RenderTextureSurfaceMap: from a device render surface back to the render texture that owns
// it. Created render textures enter their colour and depth surfaces (never the resolve
// surface) and remove them at release; activation asks it which texture owns a target.
//
// An open-addressed table without allocation on lookups: buckets {hash with its two low bits
// cleared, key, value}; hash -1 marks an empty bucket and -2 a deleted one. The hash is the
// key's low 32 bits times 1419247029; probing starts at (hash >> 3) & mask and moves 1, 2,
// 3 ... buckets on. It starts empty (a shared one-bucket array, mask 0); an insert that finds
// no free bucket left rebuilds it with twice the buckets (64 at least), free count two thirds
// of the buckets minus the live entries. It never shrinks.
//
// Threads: any thread. A reader/writer spin lock guards the table: readers count up unless the
// writer value -15 is held; a writer swaps 0 for -15. Create and Destroy run on the main thread
// at graphics start-up and shutdown, while no render texture exists.

#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Threads/ReadWriteSpinLock.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class RenderTexture;

class RenderTextureSurfaceMap
{
public:
    explicit RenderTextureSurfaceMap(MemoryLabel label);
    ~RenderTextureSurfaceMap();
    RenderTextureSurfaceMap(const RenderTextureSurfaceMap&) = delete;
    RenderTextureSurfaceMap& operator=(const RenderTextureSurfaceMap&) = delete;

    // The process-wide map: made under the renderer label, freed again; null outside.
    static void Create();
    static void Destroy();
    static RenderTextureSurfaceMap* Instance();

    // Null for surfaces no render texture owns.
    RenderTexture* Find(RenderSurfaceHandle surface) const;
    // Replaces the value of a key already present.
    void Insert(RenderSurfaceHandle surface, RenderTexture* texture);
    void Remove(RenderSurfaceHandle surface);

    uint32_t GetBucketCount() const { return m_Mask + 1; }
    uint32_t GetLiveCount() const { return m_Live; }
    uint32_t GetFreeCount() const { return m_Free; }

    static uint32_t HashOf(const void* key) { return (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)) * 1419247029u) & ~3u; }

private:
    struct Bucket
    {
        uint32_t hash;
        uint64_t key;
        uint64_t value;
    };
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr uint32_t kDeleted = 0xFFFFFFFEu;

    // The bucket holding the key, or -1.
    int64_t FindBucket(uint64_t key, uint32_t hash) const;
    void Grow();

    Bucket* m_Buckets;
    uint32_t m_Mask = 0;
    uint32_t m_Live = 0;
    uint32_t m_Free = 0;
    MemoryLabel m_Label;
    // The writer mark is -15 in the low 32 bits.
    mutable ReadWriteSpinLock m_Lock;
};
} // namespace morix
