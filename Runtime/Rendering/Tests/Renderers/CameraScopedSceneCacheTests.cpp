// The per-camera lists of one-frame draws: the map's growth and bucket reuse, and lists that
// destroy the renderers they hold exactly once.
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"

#include <gtest/gtest.h>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Adds one to the test's counter when it is destroyed, so a leak shows as a count too low and a
// double delete as one too high. The counter must outlive the renderer.
class CountedRenderer : public RendererCore
{
public:
    explicit CountedRenderer(int& destroyed) : m_Destroyed(destroyed) {}
    ~CountedRenderer() override { ++m_Destroyed; }

private:
    int& m_Destroyed;
};

TEST(CameraScopedSceneCache, The43rdCameraGrowsTheMapTo128Buckets)
{
    CameraScopedSceneCache cache;
    // An empty map has no buckets; the first camera brings the initial 64.
    EXPECT_EQ(cache.bucket_count(), 0u);
    cache.GetOrCreate(1);
    EXPECT_EQ(cache.bucket_count(), 64u);
    EXPECT_EQ(cache.mask(), 504u) << "(64 - 1) x 8";
    EXPECT_EQ(cache.free_slots(), 41u) << "floor(2 x 64 / 3) - 1";
    for (InstanceID id = 2; id <= 42; ++id)
        cache.GetOrCreate(id);
    EXPECT_EQ(cache.bucket_count(), 64u) << "42 fit";
    EXPECT_EQ(cache.free_slots(), 0u);
    // No free slot is left, so the map doubles. Its new limit is floor(2 x 128 / 3) = 85, and the
    // 43 cameras leave 42.
    cache.GetOrCreate(43);
    EXPECT_EQ(cache.bucket_count(), 128u);
    EXPECT_EQ(cache.free_slots(), 85u - 43u);
    for (InstanceID id = 1; id <= 43; ++id)
        EXPECT_NE(cache.Find(id), nullptr) << id;
}

TEST(CameraScopedSceneCache, RemovingAndAddingAgainReusesTheDeletedBucket)
{
    CameraScopedSceneCache cache;
    for (InstanceID id = 10; id < 20; ++id)
        cache.GetOrCreate(id);
    // Ten of the 42 usable buckets are taken, so this is 32.
    const uint32_t freeBefore = cache.free_slots();
    cache.Remove(15);
    EXPECT_EQ(cache.Find(15), nullptr);
    EXPECT_EQ(cache.size(), 9u);
    EXPECT_EQ(cache.free_slots(), freeBefore) << "a deleted bucket is still used";
    cache.GetOrCreate(15);
    EXPECT_EQ(cache.free_slots(), freeBefore) << "the deleted bucket on the probe path is taken again";
    EXPECT_EQ(cache.size(), 10u);
    // Unknown cameras change nothing.
    cache.Remove(999);
    cache.Truncate(999, 0);
    EXPECT_EQ(cache.size(), 10u);
}

TEST(CameraScopedSceneCache, ClearingDestroysEachRendererOnce)
{
    // Declared before the cache, because the renderer left in camera 3's list is destroyed with
    // the cache at the end of the test and still writes here.
    int destroyed = 0;
    CameraScopedSceneCache cache;
    CameraScopedNodeList& first = cache.GetOrCreate(1);
    for (int i = 0; i < 3; ++i)
        first.Add(new CountedRenderer(destroyed), AABB(), 0);
    CameraScopedNodeList& second = cache.GetOrCreate(2);
    second.Add(new CountedRenderer(destroyed), AABB(), 5);
    EXPECT_EQ(&cache.GetOrCreate(1), &first) << "the existing list";
    cache.Truncate(1, 1);
    EXPECT_EQ(destroyed, 2) << "the entries past the count";
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(first.GetBounds().size(), 1u);
    cache.Truncate(1, 0);
    cache.Truncate(1, 0);
    EXPECT_EQ(destroyed, 3) << "a second clear does nothing";
    // The lists are emptied but stay in the map, which is why second can be filled again below.
    // After Remove(2) the reference must not be used any more.
    cache.ClearAll();
    EXPECT_EQ(destroyed, 4);
    second.Add(new CountedRenderer(destroyed), AABB(), 0);
    cache.Remove(2);
    EXPECT_EQ(destroyed, 5) << "removal empties the list first";
    cache.GetOrCreate(3).Add(new CountedRenderer(destroyed), AABB(), 0);
    // A refused list remains the test's, so it can be offered again for camera 4. Once Insert
    // succeeds the cache owns it.
    CameraScopedNodeList* adopted = MORIX_NEW(CameraScopedNodeList, kMemRenderer, kMemRenderer);
    EXPECT_FALSE(cache.Insert(adopted, 3)) << "the camera has a list already";
    EXPECT_TRUE(cache.Insert(adopted, 4));
    {
        CameraScopedSceneCache doomed;
        doomed.GetOrCreate(8).Add(new CountedRenderer(destroyed), AABB(), 0);
    }
    EXPECT_EQ(destroyed, 6) << "the cache's destruction empties its lists";
}

TEST(CameraScopedSceneCache, TheStartUpMadeTheGlobalCache)
{
    EXPECT_NE(GetCameraScopedSceneCache(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
