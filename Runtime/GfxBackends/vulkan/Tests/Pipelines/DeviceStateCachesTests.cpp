/*
 * Checks that equal state descriptions share one device object, and that the caches stay right
 * while they grow and while several threads use them. The fixture creates the caches before each
 * test and destroys them after it. A test passes a description to FindOrCreate, then compares the
 * returned pointers, the description kept in sourceState and the map sizes. Sameness is judged by
 * pointer, so an object must keep its address while the caches live, even when the map around it
 * is enlarged.
 */
#include "Runtime/GfxBackends/vulkan/Pipelines/DeviceStateCaches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class DeviceStateCachesTest : public testing::Test
{
protected:
    void SetUp() override { m_Caches.Create(); }
    void TearDown() override { m_Caches.Destroy(); }
    DeviceStateCaches m_Caches;
};

// Changes the depth bias alone, so each distinct bias stands for one distinct raster entry.
GfxRasterState RasterWithBias(int32_t bias)
{
    GfxRasterState state;
    state.depthBias = bias;
    return state;
}

TEST_F(DeviceStateCachesTest, EqualDescriptionsGiveOneObjectAndDifferentOnesTwo)
{
    GfxBlendState opaque;
    GfxBlendState additive;
    additive.renderTargets[0].destinationFactor = kGfxBlendOne;
    const DeviceBlendState* first = m_Caches.FindOrCreate(opaque);
    EXPECT_EQ(m_Caches.FindOrCreate(opaque), first);
    EXPECT_NE(m_Caches.FindOrCreate(additive), first);
    // The first object still carries the default factor after a second entry was added beside it.
    EXPECT_EQ(first->sourceState.renderTargets[0].destinationFactor, kGfxBlendZero);

    GfxDepthState readOnly;
    readOnly.depthWrite = 0;
    EXPECT_EQ(m_Caches.FindOrCreate(readOnly), m_Caches.FindOrCreate(readOnly));
    EXPECT_NE(m_Caches.FindOrCreate(readOnly), m_Caches.FindOrCreate(GfxDepthState()));
    GfxStencilState stencil;
    stencil.back.passOperation = kGfxStencilReplace;
    const DeviceStencilState* stencilObject = m_Caches.FindOrCreate(stencil);
    EXPECT_EQ(stencilObject->sourceState.back.passOperation, kGfxStencilReplace);
    EXPECT_EQ(stencilObject->sourceState.front.passOperation, kGfxStencilKeep);
    EXPECT_NE(stencilObject, m_Caches.FindOrCreate(GfxStencilState()));
    EXPECT_EQ(m_Caches.FindOrCreate(RasterWithBias(3))->sourceState.depthBias, 3);
    // Repeated requests add nothing: three blend requests left two entries, and four depth
    // requests left two as well.
    EXPECT_EQ(m_Caches.blend.GetSize(), 2u);
    EXPECT_EQ(m_Caches.depth.GetSize(), 2u);
}

// A caller's raster state whose padding bytes it left set: the padding differs while the
// fields are equal.
TEST_F(DeviceStateCachesTest, PaddingTheCallerLeftSetDoesNotSplitAState)
{
    alignas(GfxRasterState) unsigned char firstStorage[sizeof(GfxRasterState)];
    alignas(GfxRasterState) unsigned char secondStorage[sizeof(GfxRasterState)];
    GfxRasterState* first = new (firstStorage) GfxRasterState;
    GfxRasterState* second = new (secondStorage) GfxRasterState;
    std::memset(second->padding, 0xA5, sizeof(second->padding));
    first->depthBias = second->depthBias = 4;
    // Asserted first, because with identical bytes the test would pass even for a cache that
    // compares the caller's raw memory.
    ASSERT_NE(std::memcmp(firstStorage, secondStorage, sizeof(GfxRasterState)), 0) << "the two records should differ in their padding";
    EXPECT_EQ(m_Caches.FindOrCreate(*first), m_Caches.FindOrCreate(*second));
    EXPECT_EQ(m_Caches.raster.GetSize(), 1u);
}

// The key's bytes as written out by hand: cull mode, bias, slope (little-endian), depth clip,
// three zero bytes.
TEST_F(DeviceStateCachesTest, TheRasterKeyIsItsFieldsInOrderWithZeroedPadding)
{
    GfxRasterState state;
    state.cullMode = kGfxCullFront;
    state.depthBias = -2;
    state.slopeScaledDepthBias = 1.0f;
    state.depthClip = 0;
    const RasterStateDesc key = MakeRasterStateDesc(state);
    test::HandWrittenBytes expected;
    // The sum is 4 + 4 + 4 + 1 + 3 = 16 bytes. The bias -2 is FE FF FF FF and 1.0f is 00 00 80 3F,
    // so a field moved, widened or added shows up here.
    expected.Int32(1).Int32(-2).Float(1.0f).UInt8(0).UInt8(0).UInt8(0).UInt8(0);
    ASSERT_EQ(sizeof(key), expected.Get().size());
    EXPECT_EQ(std::memcmp(&key, expected.Get().data(), sizeof(key)), 0);
}

TEST_F(DeviceStateCachesTest, The17thStateGrowsTheMapAndKeepsEveryObject)
{
    std::vector<const DeviceRasterState*> objects;
    for (int32_t bias = 0; bias < 16; ++bias)
        objects.push_back(m_Caches.FindOrCreate(RasterWithBias(bias)));
    // Sixteen entries fill half of the 32 buckets without growth. The 17th goes past half and
    // doubles them to 64; the 33rd goes past half of 64 and gives 128.
    EXPECT_EQ(m_Caches.raster.GetBucketCount(), 32u);
    objects.push_back(m_Caches.FindOrCreate(RasterWithBias(16)));
    EXPECT_EQ(m_Caches.raster.GetBucketCount(), 64u);
    for (int32_t bias = 17; bias < 33; ++bias)
        objects.push_back(m_Caches.FindOrCreate(RasterWithBias(bias)));
    EXPECT_EQ(m_Caches.raster.GetBucketCount(), 128u) << "the 33rd grows it again";
    for (int32_t bias = 0; bias < 33; ++bias)
    {
        // Looked up after both growths, so an entry lost or made anew while the buckets were
        // enlarged would give another pointer.
        EXPECT_EQ(m_Caches.FindOrCreate(RasterWithBias(bias)), objects[static_cast<size_t>(bias)]) << bias;
        EXPECT_EQ(objects[static_cast<size_t>(bias)]->sourceState.depthBias, bias);
    }
    EXPECT_EQ(m_Caches.raster.GetSize(), 33u);
}

// Eight threads ask for the same few states while the map grows under them: each description
// still gets one object, the same for every thread.
TEST_F(DeviceStateCachesTest, ThreadsAskingAtOnceGetOneObjectPerDescription)
{
    constexpr int kThreads = 8;
    constexpr int kStates = 40;
    std::vector<std::vector<const DeviceRasterState*>> seen(kThreads, std::vector<const DeviceRasterState*>(kStates));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
    {
        threads.emplace_back([&, thread] {
            ready.fetch_add(1);
            // Holds every thread until all eight have started, so that their first requests
            // overlap on an empty map.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int round = 0; round < 3; ++round)
                for (int state = 0; state < kStates; ++state)
                {
                    // 7 and 40 share no factor, so each round visits every bias once. Thread 0
                    // goes 0, 7, 14 and thread 1 goes 1, 8, 15, which mixes inserts with lookups.
                    const int bias = (state * 7 + thread) % kStates;
                    const DeviceRasterState* object = m_Caches.FindOrCreate(RasterWithBias(bias));
                    // Round 0 stores the pointer and later rounds compare with it. A mismatch
                    // stores null, which no later object equals, so the failure lasts until the
                    // check after the join. Each thread writes only its own row.
                    if (round > 0 && seen[thread][bias] != object)
                        seen[thread][bias] = nullptr;
                    else
                        seen[thread][bias] = object;
                }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(m_Caches.raster.GetSize(), size_t(kStates));
    for (int state = 0; state < kStates; ++state)
    {
        ASSERT_NE(seen[0][state], nullptr);
        for (int thread = 1; thread < kThreads; ++thread)
            EXPECT_EQ(seen[thread][state], seen[0][state]) << "state " << state << " thread " << thread;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
