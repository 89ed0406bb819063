// The block pools behind the temporary pool: registered once at start-up with their block
// sizes, and holding the free list's nodes, which go with the pool's bubbles when the block
// pool is cleaned up first.
#include "Runtime/GraphicsAssets/Textures/TempRenderTextureNodePools.h"

#include <gtest/gtest.h>

#include "Runtime/GraphicsAssets/Tests/Fixtures/RenderTextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RenderTextureTest;

TEST(TempRenderTextureNodePools, BothPoolsExistFromStartUpWithTheirBlockSizes)
{
    EXPECT_TRUE(IsTempTextureNodePoolRegistered());
    EXPECT_TRUE(IsTempTextureListPoolRegistered());
    FixedBlockPool* node = GetTempTextureNodePool();
    FixedBlockPool* list = GetTempTextureListPool();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_NE(node, list);
    EXPECT_EQ(node->GetBlockSize(), 88u);
    EXPECT_EQ(list->GetBlockSize(), 72u);
    EXPECT_EQ(node->GetBubbleSize(), 32768u);
    EXPECT_EQ(list->GetBubbleSize(), 32768u);

    // Creating again while one exists keeps it.
    CreateTempTextureListPool(nullptr);
    EXPECT_EQ(GetTempTextureListPool(), list);
}

TEST_F(RenderTextureTest, FreeListNodesComeFromTheListPoolAndGoWithIt)
{
    FixedBlockPool* list = GetTempTextureListPool();
    ASSERT_NE(list, nullptr);
    // Several released textures wait on the free list, each on a node of the list pool.
    RenderTexture* textures[3] = {Pool().GetWithParameters(16, 16, 0, 0, kTempRequestNone, 0, 1, kRTMemorylessNone),
                                  Pool().GetWithParameters(32, 16, 0, 0, kTempRequestNone, 0, 1, kRTMemorylessNone),
                                  Pool().GetWithParameters(64, 16, 0, 0, kTempRequestNone, 0, 1, kRTMemorylessNone)};
    for (RenderTexture* texture : textures)
    {
        ASSERT_NE(texture, nullptr);
        Pool().Release(texture);
    }
    EXPECT_EQ(Pool().GetFreeCount(), 3);
    EXPECT_GE(list->GetBubbleCount(), 1u);

    // The block pool cleaned up before the temporary pool: the nodes went with its bubbles
    // (freeing them again, or to the heap, would be caught by the address sanitizer).
    Pool().DestroyAll();
    DestroyTempTextureListPool(nullptr);
    EXPECT_EQ(GetTempTextureListPool(), nullptr);
    TempRenderTexturePool::Destroy();
    CreateTempTextureListPool(nullptr);
    ASSERT_NE(GetTempTextureListPool(), nullptr);
    TempRenderTexturePool::CreateInstance();
    RenderTexture* again = Pool().GetWithParameters(16, 16, 0, 0, kTempRequestNone, 0, 1, kRTMemorylessNone);
    ASSERT_NE(again, nullptr);
    Pool().Release(again);
    EXPECT_EQ(Pool().GetFreeCount(), 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
