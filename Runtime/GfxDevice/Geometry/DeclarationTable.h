#pragma once
// The open-addressing table behind each vertex layout's declaration cache: 16-byte buckets
// {64-bit key, device declaration}, a power-of-two bucket count (32 when made), XXH32 of the
// key's eight little-endian bytes with seed 0x8F37154B, and the probe sequence b, b + 1,
// b + 3, b + 6 ... (the i-th probe adds i). Empty buckets hold 0xFEFEFEFEFEFEFEFE, deleted
// ones all ones.
//
// Threads: readers find keys without a lock while the layout's creator, under its mutex, writes
// a key (then its declaration) into an empty bucket: bucket stores release and loads acquire.
// A reader that sees a key before its declaration sees null and takes the locked path. Growth
// never happens in place: the creator builds a new table and the old one is released a frame
// later (DeclarationTableRelease).

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"

namespace morix
{
class VertexDeclaration;

struct DeclarationBucket
{
    std::atomic<uint64_t> key;
    std::atomic<VertexDeclaration*> declaration;
};
static_assert(sizeof(DeclarationBucket) == 16);

class DeclarationTable
{
public:
    static constexpr uint64_t kEmptyKey = 0xFEFEFEFEFEFEFEFEull;
    static constexpr uint64_t kDeletedKey = 0xFFFFFFFFFFFFFFFFull;
    static constexpr uint32_t kMinimumBucketCount = 32;
    static constexpr uint32_t kHashSeed = 0x8F37154Bu;

    // Table and buckets under "GfxDevice"; null when either cannot be allocated.
    static DeclarationTable* Create(uint32_t bucketCount);
    static void Destroy(DeclarationTable* table);
    // A table of the smallest power of two (at least 32) for which the live count plus one stays
    // below half, holding every live entry of the source.
    static DeclarationTable* CreateGrown(const DeclarationTable& source);

    static uint32_t HashKey(uint64_t key);

    // Without a lock: the bucket holding the key, or null.
    const DeclarationBucket* Find(uint64_t key) const;
    // Under the owner's lock: the key's bucket (found set), else the empty bucket its probe ended
    // on (null when the table has none).
    DeclarationBucket* FindForInsert(uint64_t key, bool& found);
    // Under the owner's lock, into the bucket FindForInsert gave: the key first, then the
    // declaration, both published with release stores.
    void Insert(DeclarationBucket& bucket, uint64_t key, VertexDeclaration* declaration);
    bool CanTakeOneMore() const { return m_ElementCount.load(std::memory_order_relaxed) + 1 <= m_GrowThreshold; }

    uint32_t GetBucketCount() const { return m_BucketCount; }
    uint32_t GetElementCount() const { return m_ElementCount.load(std::memory_order_relaxed); }
    uint32_t GetGrowThreshold() const { return m_GrowThreshold; }
    uint32_t GetShrinkThreshold() const { return m_ShrinkThreshold; }
    // Nothing is deleted from a declaration table and it never shrinks; the fields keep the
    // table's shape shared with the device's other open-addressing tables.
    uint32_t GetDeletedCount() const { return m_DeletedCount; }
    bool ConsidersShrink() const { return m_ConsiderShrink; }

private:
    DeclarationTable() = default;

    DeclarationBucket* m_Buckets = nullptr;
    uint32_t m_BucketCount = 0;
    std::atomic<uint32_t> m_ElementCount{0};
    uint32_t m_DeletedCount = 0;
    uint32_t m_GrowThreshold = 0;
    uint32_t m_ShrinkThreshold = 0;
    bool m_ConsiderShrink = false;
};

// A replaced table, freed by the deferred-release queue once no reader can still be probing it.
class DeclarationTableRelease : public DeferredReleaseItem
{
public:
    explicit DeclarationTableRelease(DeclarationTable* table) : m_Table(table) {}
    // Frees the table and then the item.
    void Release() override;

private:
    ~DeclarationTableRelease() override = default;

    DeclarationTable* m_Table;
};
} // namespace morix
