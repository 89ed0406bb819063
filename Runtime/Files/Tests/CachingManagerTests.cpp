#include "Runtime/Files/Caching/CachingManager.h"

#include <gtest/gtest.h>

namespace morix
{
// Handles are never 0 and never given twice, so a removed cache's handle finds nothing.
TEST(CachingManager, CachesAreFoundByTheirHandlesUntilRemoved)
{
    CachingManager manager;
    EXPECT_EQ(manager.FindCache(0), nullptr);
    const int32_t first = manager.AddCache("/tmp/first");
    const int32_t second = manager.AddCache("/tmp/second");
    EXPECT_NE(first, 0);
    EXPECT_NE(first, second);
    ASSERT_NE(manager.FindCache(second), nullptr);
    EXPECT_STREQ(manager.FindCache(second)->GetPath().c_str(), "/tmp/second");

    EXPECT_TRUE(manager.RemoveCache(first));
    EXPECT_FALSE(manager.RemoveCache(first));
    EXPECT_EQ(manager.FindCache(first), nullptr);
    const int32_t third = manager.AddCache("/tmp/third");
    EXPECT_NE(third, first) << "a handle is not given again";
    EXPECT_EQ(manager.GetCacheCount(), 2u);
    EXPECT_EQ(&GetCachingManager(), &GetCachingManager());
}
} // namespace morix
