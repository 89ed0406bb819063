/*
 * Checks the cache that turns a vertex declaration key into one shared declaration. A new key is
 * created into a pending map, where later requests already find it, and a merge moves it to the
 * main map without creating it again. The tests count creations and destructions through a small
 * subclass and also run Get from eight threads at once.
 */
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
VertexDeclarationKey Key(uint64_t w0, uint64_t w3 = 0)
{
    VertexDeclarationKey key;
    key.words[0] = w0;
    key.words[3] = w3;
    return key;
}

// Declarations are numbered tokens; the cache counts what it makes and destroys.
class CountingCache final : public VertexDeclarationCache
{
public:
    // Clear has to run here, while the override of DestroyDeclaration still exists; in the base
    // destructor the call would no longer reach this class.
    ~CountingCache() override { Clear(); }
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};

protected:
    VertexDeclaration* CreateDeclaration(const VertexDeclarationKey& key) override
    {
        ++created;
        // The added 8 keeps the token of key 0 from being null: key 0 gives 8 and key 3 gives 32.
        // Tokens are compared but not dereferenced.
        return reinterpret_cast<VertexDeclaration*>(static_cast<uintptr_t>(key.words[0] * 8 + 8));
    }
    void DestroyDeclaration(VertexDeclaration*) override { ++destroyed; }
};

TEST(VertexDeclarationCache, KeysOrderByTheirLastWordFirst)
{
    // The last word decides first, so 0 against 1 there outweighs 5 against 1 in the first word.
    // The first word matters once the later ones are equal.
    EXPECT_TRUE(Key(5, 0) < Key(1, 1));
    EXPECT_FALSE(Key(1, 1) < Key(5, 0));
    EXPECT_TRUE(Key(1, 1) < Key(2, 1));
    VertexDeclarationKey a = Key(1);
    VertexDeclarationKey b = Key(1);
    b.words[2] = 1;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(a < a);
}

TEST(VertexDeclarationCache, NewKeysWaitInThePendingMapUntilTheMerge)
{
    CountingCache cache;
    VertexDeclaration* first = cache.Get(Key(3));
    EXPECT_EQ(cache.Get(Key(3)), first);
    EXPECT_EQ(cache.created, 1) << "the second request finds the pending declaration";
    EXPECT_EQ(cache.GetPendingCount(), 1u);
    EXPECT_EQ(cache.GetMainCount(), 0u);
    cache.MergePending();
    EXPECT_EQ(cache.GetPendingCount(), 0u);
    EXPECT_EQ(cache.GetMainCount(), 1u);
    EXPECT_EQ(cache.Get(Key(3)), first);
    EXPECT_EQ(cache.created, 1);
    cache.Clear();
    EXPECT_EQ(cache.destroyed, 1);
    EXPECT_EQ(cache.GetMainCount(), 0u);
}

TEST(VertexDeclarationCache, EightThreadsEachWithTheirKeyGetOneDeclarationEach)
{
    CountingCache cache;
    std::vector<std::thread> threads;
    std::vector<VertexDeclaration*> seen(8 * 100);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&cache, &seen, t] {
            for (int i = 0; i < 100; ++i)
            {
                // Each thread writes its own hundred slots, so the vector needs no lock and the
                // cache is the only shared state under test.
                seen[static_cast<size_t>(t * 100 + i)] = cache.Get(Key(static_cast<uint64_t>(t), 7));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(cache.created, 8);
    for (int t = 0; t < 8; ++t)
    {
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(seen[static_cast<size_t>(t * 100 + i)], reinterpret_cast<VertexDeclaration*>(static_cast<uintptr_t>(t * 8 + 8)));
    }
    cache.MergePending();
    EXPECT_EQ(cache.GetMainCount(), 8u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
