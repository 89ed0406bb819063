/*
 * Checks the path from a mesh's channel table to the vertex declaration a device makes for it. A
 * layout reduces a request of channel mask, optional second layout and flags to a 64-bit key,
 * looks it up in its own hash table, and asks the device only on a miss. Tables it outgrows go
 * through the deferred release queues, which take two passes to empty. The manager hands out one
 * layout per channel table, and the shared manager's layouts outlive devices, so cached answers
 * must not. Current device, capabilities and queues are global, so the tests put them back or
 * drain them.
 */
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "Foundation/LockFree/LockFreeQueue.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/DeclarationTable.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A device that only makes vertex declarations: it records every table it is given and answers
// a distinct address per call. It becomes the calling thread's device and the back end.
class DeclarationSpyDevice : public NullGfxDevice
{
public:
    // The capability word is saved before a test changes it, so a test must build the device first
    // and set its own value afterwards.
    DeclarationSpyDevice() : NullGfxDevice(GfxDeviceRenderer::Null)
    {
        SetMainGfxDevice(this);
        SetBackendGfxDevice(this);
        m_SavedDefaultable = GraphicsCapabilitiesInstance().vertexChannelsNeedingData;
    }
    // The body runs before the base and the members go, so the device stops being current while it
    // is still whole.
    ~DeclarationSpyDevice() override
    {
        GraphicsCapabilitiesInstance().vertexChannelsNeedingData = m_SavedDefaultable;
        SetBackendGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }

    VertexDeclaration* GetVertexDeclaration(const VertexDeclarationKey& key) override
    {
        ChannelLayout channels;
        // The key's words carry the channel table byte for byte, so copying them back shows
        // exactly what the layout asked for.
        std::memcpy(&channels, key.words, sizeof(channels));
        // The concurrent test calls this from eight threads, and the size that forms the address
        // must belong to this call's own entry.
        std::lock_guard<std::mutex> lock(m_Mutex);
        created.push_back(channels);
        // The size is read after the push, so the first answer is 0x1010 and the next 0x1020.
        // Since no address repeats within a device, getting the same one twice proves that the
        // layout answered from its cache.
        return reinterpret_cast<VertexDeclaration*>(static_cast<uintptr_t>(0x1000 + 16 * created.size()));
    }
    size_t CreatedCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return created.size();
    }

    std::vector<ChannelLayout> created;

private:
    std::mutex m_Mutex;
    uint32_t m_SavedDefaultable;
};

// Channels that are not listed stay all zero, which is also how the expected tables express a
// channel that is not fed.
ChannelLayout TableOf(std::initializer_list<std::pair<int, ChannelInfo>> channels)
{
    ChannelLayout table{};
    for (const auto& [channel, info] : channels)
        table[channel] = info;
    return table;
}

// The fields are stream, byte offset, format and dimension. Three floats take 12 bytes, so a
// normal packed behind the position starts at 12.
const ChannelInfo kPositionAt0{0, 0, kVertexFormatFloat, 3};
const ChannelInfo kNormalAt12{0, 12, kVertexFormatFloat, 3};

// The modulo lets callers pass the current index plus one to mean the other queue: 1 + 1 = 2 wraps
// to queue 0. Missing queues count as empty.
bool QueueIsEmpty(int index)
{
    DeferredReleaseQueues* queues = GetDeferredReleaseQueues();
    return queues == nullptr || queues->queues[index % 2]->IsEmpty();
}

TEST(VertexLayout, DeclarationsFeedMissingChannelsFromTheDefaultStreams)
{
    struct Row
    {
        const char* what;
        ChannelLayout layout;
        // Bit n stands for channel n, here and in the mask. A set bit lets an absent channel be
        // fed from a default stream: 0x86 allows normal (1), colour (2) and tangent (7).
        uint32_t defaultable;
        uint32_t mask;
        uint8_t flags;
        ChannelLayout expected;
    };
    const ChannelLayout positionsAndNormals = TableOf({{0, kPositionAt0}, {1, kNormalAt12}});
    const ChannelInfo uv0{0, 12, kVertexFormatFloat, 2};
    // In the fifth row mask 0x87 asks for channels 0, 1, 2 and 7, and only the position is
    // present. The normal comes first and needs kind 1, which becomes stream 1. Colour needs kind
    // 0, which becomes stream 2. The tangent needs kind 1 again and so reads stream 1 at offset
    // 12. In the second row channels 4 and 5 copy channel 3, while colour stays empty because
    // nothing may feed it.
    const Row rows[] = {
        {"colour and texcoord0 from kind 0 in stream 1", positionsAndNormals, 0x0C, 0x0F, 0,
         TableOf({{0, kPositionAt0}, {1, kNormalAt12}, {2, {1, 8, kVertexFormatColor, 4}}, {3, {1, 12, kVertexFormatColor, 4}}})},
        {"higher sets read the highest present lower one", TableOf({{0, kPositionAt0}, {3, uv0}}), 0, 0x3F, 0,
         TableOf({{0, kPositionAt0}, {3, uv0}, {4, uv0}, {5, uv0}})},
        {"a normal with flags reads floats of kind 1", TableOf({{0, kPositionAt0}}), 0x86, 0x03, 1,
         TableOf({{0, kPositionAt0}, {1, {1, 0, kVertexFormatFloat, 3}}})},
        {"a normal without flags reads bytes of kind 0", TableOf({{0, kPositionAt0}}), 0x86, 0x03, 0,
         TableOf({{0, kPositionAt0}, {1, {1, 0, kVertexFormatColor, 4}}})},
        {"kinds get streams in the order first needed", TableOf({{0, kPositionAt0}}), 0x86, 0x87, 1,
         TableOf({{0, kPositionAt0}, {1, {1, 0, kVertexFormatFloat, 3}}, {2, {2, 8, kVertexFormatColor, 4}}, {7, {1, 12, kVertexFormatFloat, 4}}})},
        {"a tangent without flags", TableOf({{0, kPositionAt0}}), 0x80, 0x81, 0,
         TableOf({{0, kPositionAt0}, {7, {1, 4, kVertexFormatColor, 4}}})},
        {"a texcoord with none below, defaultable", TableOf({{0, kPositionAt0}}), 0x08, 0x09, 0,
         TableOf({{0, kPositionAt0}, {3, {1, 12, kVertexFormatColor, 4}}})},
        {"a texcoord with none below, not defaultable", TableOf({{0, kPositionAt0}}), 0, 0x09, 0, TableOf({{0, kPositionAt0}})},
        {"channels outside the mask are not fed", TableOf({{0, kPositionAt0}, {1, kNormalAt12}}), 0xFF, 0x01, 0, TableOf({{0, kPositionAt0}})},
    };
    for (const Row& row : rows)
    {
        // A fresh device and layout per row keep the creation count at one and stop a row from
        // being answered by an earlier row's cache.
        DeclarationSpyDevice device;
        GraphicsCapabilitiesInstance().vertexChannelsNeedingData = row.defaultable;
        VertexLayout layout(1, row.layout);
        VertexDeclaration* declaration = layout.GetVertexDeclaration(row.mask, nullptr, static_cast<VertexLayoutFlags>(row.flags));
        ASSERT_EQ(device.created.size(), 1u) << row.what;
        EXPECT_NE(declaration, nullptr) << row.what;
        // Comparing every channel also catches one that was fed although it should have stayed
        // zero.
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            const ChannelInfo& got = device.created[0][channel];
            const ChannelInfo& want = row.expected[channel];
            EXPECT_EQ(got, want) << row.what << " channel " << channel << ": " << int(got.stream) << " " << int(got.offset) << " "
                                 << int(got.format) << " " << int(got.dimension);
        }
        // The same request is answered from the cache.
        EXPECT_EQ(layout.GetVertexDeclaration(row.mask, nullptr, static_cast<VertexLayoutFlags>(row.flags)), declaration) << row.what;
        EXPECT_EQ(device.created.size(), 1u) << row.what;
    }
}

TEST(VertexLayout, SecondLayoutStreamsFollowTheFirstAndDefaultsFollowBoth)
{
    DeclarationSpyDevice device;
    // Only colour may come from a default stream, so its stream number shows where the defaults
    // begin.
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData = 0x04;
    // Positions in stream 0, normals in stream 1; the second mesh brings texcoord0 in its stream 0.
    VertexLayout first(1, TableOf({{0, kPositionAt0}, {1, {1, 0, kVertexFormatFloat, 3}}}));
    VertexLayout second(2, TableOf({{3, {0, 0, kVertexFormatFloat16, 2}}}));
    EXPECT_EQ(first.GetStreamCount(), 2);
    EXPECT_EQ(second.GetStreamCount(), 1);
    VertexDeclaration* withSecond = first.GetVertexDeclaration(0x0F, &second, kVertexLayoutFlagsNone);
    ASSERT_EQ(device.created.size(), 1u);
    // The first layout uses streams 0 and 1, so stream 0 of the second becomes 2, and the default
    // stream behind both becomes 3.
    EXPECT_EQ(device.created[0][3], (ChannelInfo{2, 0, kVertexFormatFloat16, 2}));
    EXPECT_EQ(device.created[0][2], (ChannelInfo{3, 8, kVertexFormatColor, 4}));
    EXPECT_EQ(device.created[0][1], (ChannelInfo{1, 0, kVertexFormatFloat, 3}));

    // The same mask without the second layout is another key.
    VertexDeclaration* alone = first.GetVertexDeclaration(0x0F, nullptr, kVertexLayoutFlagsNone);
    ASSERT_EQ(device.created.size(), 2u);
    EXPECT_NE(alone, withSecond);
    // Without the second layout the defaults move down to stream 2, right behind the first
    // layout's own two. An answer cached under the mask alone would still point at stream 3.
    EXPECT_EQ(device.created[1][2], (ChannelInfo{2, 8, kVertexFormatColor, 4}));
    // The key holds the channel mask in its low bits, the flags from bit 24 and the second
    // layout's id from bit 32. The id is 2 here, and 0 stands for no second layout.
    EXPECT_EQ(first.MakeDeclarationKey(0x0F, &second, kVertexLayoutFlagsNone), (uint64_t(2) << 32) | 0x0F);
    EXPECT_EQ(first.MakeDeclarationKey(0x0F, nullptr, static_cast<VertexLayoutFlags>(3)), (uint64_t(3) << 24) | 0x0F);

    VertexLayout empty(3, ChannelLayout());
    // A layout without channels still counts one stream, so whatever is placed behind it starts at
    // stream 1.
    EXPECT_EQ(empty.GetStreamCount(), 1);
}

// A channel that only the second layout has is neither present in the first nor defaultable:
// it must stay in the request, read from the second layout's streams behind the first's.
TEST(VertexLayout, ChannelsOnlyTheSecondLayoutHasStayInTheDeclaration)
{
    struct Row
    {
        const char* what;
        ChannelLayout first;
        ChannelLayout second;
        uint32_t mask;
        // The channel that only the second layout has. The checks look at this one entry and at
        // its bit in the key.
        int channel;
        ChannelInfo expected;
    };
    // In the middle row the first layout reaches stream 1 through its texcoord and so has two
    // streams, which puts the second layout's tangent in stream 2. In the last row even the
    // position comes from the second layout, behind the first's single colour stream.
    const Row rows[] = {
        {"extra normals",
         TableOf({{0, kPositionAt0}}),
         TableOf({{1, {0, 0, kVertexFormatFloat, 3}}}),
         0x03,
         1,
         {1, 0, kVertexFormatFloat, 3}},
        {"a tangent behind two streams",
         TableOf({{0, kPositionAt0}, {3, {1, 0, kVertexFormatFloat, 2}}}),
         TableOf({{7, {0, 0, kVertexFormatFloat, 4}}}),
         0x89,
         7,
         {2, 0, kVertexFormatFloat, 4}},
        {"positions", TableOf({{2, {0, 0, kVertexFormatColor, 4}}}), TableOf({{0, kPositionAt0}}), 0x05, 0, {1, 0, kVertexFormatFloat, 3}},
    };
    for (const Row& row : rows)
    {
        DeclarationSpyDevice device;
        GraphicsCapabilitiesInstance().vertexChannelsNeedingData = 0x04;
        VertexLayout first(1, row.first);
        VertexLayout second(2, row.second);
        // The whole mask has to survive. Trimming by the first layout alone would drop the
        // channel's bit, and the device would never be asked for it.
        EXPECT_EQ(first.MakeDeclarationKey(row.mask, &second, kVertexLayoutFlagsNone), (uint64_t(2) << 32) | row.mask) << row.what;
        first.GetVertexDeclaration(row.mask, &second, kVertexLayoutFlagsNone);
        ASSERT_EQ(device.created.size(), 1u) << row.what;
        EXPECT_EQ(device.created[0][row.channel], row.expected) << row.what;
        // Without the second layout the channel is fed by nobody and leaves the request.
        EXPECT_EQ(first.MakeDeclarationKey(row.mask, nullptr, kVertexLayoutFlagsNone), row.mask & ~(1u << row.channel)) << row.what;
    }
}

TEST(VertexLayout, TrimmingMergesRequestsForChannelsNobodyCanFeed)
{
    DeclarationSpyDevice device;
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData = 0x04;
    VertexLayout layout(1, TableOf({{0, kPositionAt0}}));
    // Normal and tangent are neither present nor defaultable; texture coordinates always stay.
    VertexDeclaration* plain = layout.GetVertexDeclaration(0x01, nullptr, kVertexLayoutFlagsNone);
    // 0x83 asks for channels 0, 1 and 7. The last two are trimmed, which leaves 0x01, the key that
    // is already cached, so the device is not asked again.
    EXPECT_EQ(layout.GetVertexDeclaration(0x83, nullptr, kVertexLayoutFlagsNone), plain);
    EXPECT_EQ(device.created.size(), 1u);
    EXPECT_EQ(layout.MakeDeclarationKey(0x83, nullptr, kVertexLayoutFlagsNone), 0x01u);
    // 0x8F loses normal and tangent and becomes 0x0D. Colour stays because it is defaultable, and
    // channel 3 stays although this layout has no texcoord.
    EXPECT_EQ(layout.MakeDeclarationKey(0x8F, nullptr, kVertexLayoutFlagsNone), 0x0Du);
    // Colour is absent but can be fed from a default stream, so 0x05 is a key of its own and makes
    // a second declaration.
    EXPECT_NE(layout.GetVertexDeclaration(0x05, nullptr, kVertexLayoutFlagsNone), plain);
    EXPECT_EQ(device.created.size(), 2u);
}

TEST(VertexLayout, AStoredNullStaysTheAnswerButNoDeviceCachesNothing)
{
    // The device lives on the heap so that it can go in the middle of the test while the layout
    // stays.
    DeclarationSpyDevice* device = new DeclarationSpyDevice();
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData = 0;
    VertexLayout layout(1, TableOf({{0, kPositionAt0}}));
    delete device;
    // Without a device on this thread nothing is made and nothing is cached.
    EXPECT_EQ(layout.GetVertexDeclaration(0x01, nullptr, kVertexLayoutFlagsNone), nullptr);
    DeclarationSpyDevice again;
    // A null cached by the request without a device would be returned here again, and the new
    // device would not be asked.
    EXPECT_NE(layout.GetVertexDeclaration(0x01, nullptr, kVertexLayoutFlagsNone), nullptr);
    EXPECT_EQ(again.created.size(), 1u);
}

TEST(VertexLayout, TheSeventeenthKeyGrowsTheTableAndTheOldOneGoesAFrameLater)
{
    DeclarationSpyDevice device;
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData = 0;
    ASSERT_NE(GetDeferredReleaseQueues(), nullptr);
    // Whatever another test queued is released first.
    ProcessDeferredReleases();
    // One pass serves one of the two queues, so two passes leave both empty whichever was current.
    ProcessDeferredReleases();
    // The index is read after the draining passes, and no pass runs between here and the queue
    // checks, so it still names the current queue when the table grows.
    const int current = GetDeferredReleaseQueues()->currentIndex;
    VertexLayout layout(1, TableOf({{0, kPositionAt0}}));
    std::vector<VertexDeclaration*> answers;
    // Flags are part of the key, so one mask with sixteen flag values makes sixteen keys. That is
    // exactly the grow threshold of a 32-bucket table, which therefore stays as it is.
    for (uint8_t flags = 0; flags < 16; ++flags)
        answers.push_back(layout.GetVertexDeclaration(0x01, nullptr, static_cast<VertexLayoutFlags>(flags)));
    EXPECT_EQ(layout.GetDeclarationBucketCount(), 32u);
    EXPECT_TRUE(QueueIsEmpty(current + 1));
    // The seventeenth key finds the table at its threshold. The entries move to a table of 64, and
    // the old one is queued rather than freed at once, so a reader still in it keeps valid memory
    // for a while.
    answers.push_back(layout.GetVertexDeclaration(0x01, nullptr, static_cast<VertexLayoutFlags>(16)));
    EXPECT_EQ(layout.GetDeclarationBucketCount(), 64u);
    // Every entry moved over: no key is made twice.
    for (uint8_t flags = 0; flags <= 16; ++flags)
        EXPECT_EQ(layout.GetVertexDeclaration(0x01, nullptr, static_cast<VertexLayoutFlags>(flags)), answers[flags]);
    // The second round over all seventeen keys made nothing new, so the count equals the number of
    // distinct keys.
    EXPECT_EQ(device.CreatedCount(), 17u);

    // The old table waits on the other queue: the first pass leaves it, the second frees it.
    EXPECT_TRUE(QueueIsEmpty(current));
    EXPECT_FALSE(QueueIsEmpty(current + 1));
    ProcessDeferredReleases();
    EXPECT_FALSE(QueueIsEmpty(current + 1));
    ProcessDeferredReleases();
    EXPECT_TRUE(QueueIsEmpty(current + 1));

    // Clearing starts over with 32 buckets and asks the device again.
    layout.ClearDeclarations();
    EXPECT_EQ(layout.GetDeclarationBucketCount(), 32u);
    layout.GetVertexDeclaration(0x01, nullptr, kVertexLayoutFlagsNone);
    // Sixteen flag values and the seventeenth made 17 declarations; the request after clearing
    // makes the eighteenth, although its key was known before.
    EXPECT_EQ(device.CreatedCount(), 18u);
    ProcessDeferredReleases();
    ProcessDeferredReleases();
}

TEST(DeclarationTable, HashesTheKeysLittleEndianBytesWithXxh32)
{
    // The last entry is the value that marks an empty bucket; it is hashed like any other key.
    const uint64_t keys[] = {0x0F, 0x010000000F, 0x0200000001000083ull, DeclarationTable::kEmptyKey};
    for (uint64_t key : keys)
    {
        // The bytes are built by shifting, lowest first, so the expectation does not depend on the
        // machine's byte order: 0x010000000F becomes 0F 00 00 00 01 00 00 00.
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<uint8_t>(key >> (8 * i));
        EXPECT_EQ(DeclarationTable::HashKey(key), XXH32(bytes, 8, 0x8F37154Bu)) << std::hex << key;
    }
    DeclarationTable* table = DeclarationTable::Create(32);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetGrowThreshold(), 16u);
    EXPECT_EQ(table->GetShrinkThreshold(), 6u);
    EXPECT_EQ(table->GetDeletedCount(), 0u);
    // A fresh table does not ask to shrink, even though its zero elements lie below the shrink
    // threshold of 6.
    EXPECT_FALSE(table->ConsidersShrink());
    // It starts as true so that the check below proves the call wrote false.
    bool found = true;
    DeclarationBucket* bucket = table->FindForInsert(0x0F, found);
    ASSERT_NE(bucket, nullptr);
    EXPECT_FALSE(found);
    // FindForInsert only picks a bucket. The key stays invisible to Find until Insert fills that
    // bucket.
    EXPECT_EQ(table->Find(0x0F), nullptr);
    table->Insert(*bucket, 0x0F, nullptr);
    // Find returns the bucket and not the declaration, so a key stored with a null declaration can
    // be told from a key that is absent.
    EXPECT_EQ(table->Find(0x0F), bucket);
    // A second insert lookup must end at the same bucket; a different one would let a key be
    // stored twice.
    EXPECT_EQ(table->FindForInsert(0x0F, found), bucket);
    EXPECT_TRUE(found);
    EXPECT_EQ(table->Find(0x10), nullptr);
    EXPECT_EQ(table->GetElementCount(), 1u);
    DeclarationTable::Destroy(table);
}

TEST(VertexLayout, ConcurrentRequestsMakeEachDeclarationOnce)
{
    DeclarationSpyDevice device;
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData = 0;
    // Declarations from the back end, so that every thread may create them.
    VertexLayout layout(1, TableOf({{0, kPositionAt0}}), true);
    constexpr int kThreads = 8;
    constexpr int kKeys = 100;
    std::vector<std::vector<VertexDeclaration*>> answers(kThreads, std::vector<VertexDeclaration*>(kKeys));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&layout, &answers, &ready, t] {
            // Each thread walks the keys in its own order, seeded by its number. Different threads
            // then miss on different keys at the same moment, and a run can be repeated.
            std::vector<int> order(kKeys);
            for (int i = 0; i < kKeys; ++i)
                order[static_cast<size_t>(i)] = i;
            std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(t)));
            ready.fetch_add(1);
            // Threads wait here until all eight are ready, so that the misses and the table growth
            // really overlap instead of running one thread after another.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            // The first round holds the misses, and the later ones read keys that must already be
            // there while other threads may still be growing the table. A differing answer in a
            // later round overwrites the slot and shows in the comparison at the end.
            for (int round = 0; round < 3; ++round)
                for (int key : order)
                    answers[static_cast<size_t>(t)][static_cast<size_t>(key)] =
                        layout.GetVertexDeclaration(0x01, nullptr, static_cast<VertexLayoutFlags>(key));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Two threads that miss on the same key at once must still make one declaration, so 800 first
    // requests lead to 100 creations.
    EXPECT_EQ(device.CreatedCount(), static_cast<size_t>(kKeys));
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(answers[static_cast<size_t>(t)], answers[0]);
    // Tables grow when they are half full: the 17th key leads to 64 buckets, the 33rd to 128 and
    // the 65th to 256, which holds all 100 keys.
    EXPECT_EQ(layout.GetDeclarationBucketCount(), 256u);
    ProcessDeferredReleases();
    ProcessDeferredReleases();
}

TEST(MeshVertexFormatManager, OneLayoutPerTableNumberedInOrder)
{
    // A manager of its own keeps ids and counts predictable, because the shared one may already
    // hold layouts from other tests.
    MeshVertexFormatManager manager;
    ChannelLayout table = TableOf({{0, kPositionAt0}, {1, kNormalAt12}});
    VertexLayout* first = manager.GetLayout(table);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId(), 1u);
    EXPECT_EQ(first->GetPresentChannels(), 0x03u);
    EXPECT_EQ(manager.GetLayout(table), first);
    // One changed offset is enough for a different table, and so for a new layout with the next
    // id.
    table[1].offset = 16;
    VertexLayout* second = manager.GetLayout(table);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetId(), 2u);

    VertexLayout* defaults = manager.GetLayoutForChannels(0x83);
    ChannelLayout expected{};
    // The expected table is built with the same formats the manager must use, so this holds
    // whatever those defaults are.
    BuildDefaultChannelLayout(0x83, DefaultChannelFormats, expected);
    EXPECT_EQ(defaults->GetChannels(), expected);
    EXPECT_EQ(defaults->GetId(), 3u);
    // Asking again by mask finds the layout through its table, so the count below stays at three.
    EXPECT_EQ(manager.GetLayoutForChannels(0x83), defaults);
    EXPECT_EQ(manager.GetLayoutCount(), 3u);

    DeclarationSpyDevice device;
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData = 0;
    defaults->GetVertexDeclaration(0x83, nullptr, kVertexLayoutFlagsNone);
    manager.ClearDeclarations();
    defaults->GetVertexDeclaration(0x83, nullptr, kVertexLayoutFlagsNone);
    // Both requests have the same key. The second creation can only come from the manager clearing
    // the layout's table in between.
    EXPECT_EQ(device.created.size(), 2u);
    ProcessDeferredReleases();
    ProcessDeferredReleases();
}

TEST(MeshVertexFormatManager, ADeviceMadeAfterANullDeviceIsAskedAgain)
{
    MeshVertexFormatManager* manager = GetMeshVertexFormatManager();
    ASSERT_NE(manager, nullptr);
    VertexLayout* layout = manager->GetLayout(TableOf({{0, kPositionAt0}, {1, kNormalAt12}}));
    ASSERT_NE(layout, nullptr);
    // The value is changed before a spy device exists to save it, so the test has to keep and
    // restore it itself.
    const uint32_t savedDefaultable = GraphicsCapabilitiesInstance().vertexChannelsNeedingData;
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData = 0;
    {
        // The null device answers no declaration, and the layout keeps that answer.
        NullGfxDevice* nullDevice = new NullGfxDevice(GfxDeviceRenderer::Null);
        SetMainGfxDevice(nullDevice);
        SetBackendGfxDevice(nullDevice);
        EXPECT_EQ(layout->GetVertexDeclaration(0x03, nullptr, kVertexLayoutFlagsNone), nullptr);
        // The device must stop being current before it is deleted, or the globals would point at
        // freed memory.
        SetBackendGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        delete nullDevice;
    }
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData = savedDefaultable;
    {
        DeclarationSpyDevice device;
        GraphicsCapabilitiesInstance().vertexChannelsNeedingData = 0;
        // Nothing in the test clears the layout between the two devices, so a real answer shows
        // that the change of device itself dropped the stored null.
        EXPECT_NE(layout->GetVertexDeclaration(0x03, nullptr, kVertexLayoutFlagsNone), nullptr) << "the null device's answer outlived it";
        EXPECT_EQ(device.CreatedCount(), 1u);
        // The layout belongs to the shared manager and would keep the spy's made-up address, so
        // its table is emptied before the spy goes.
        manager->ClearDeclarations();
    }
    ProcessDeferredReleases();
    ProcessDeferredReleases();
}

// Objects in one source file are constructed in the order they are declared, which is the order
// the registration test expects. The masks mean position, position with texcoord 0, and normal
// alone.
PredefinedVertexLayout s_PositionOnly(0x01u);
PredefinedVertexLayout s_PositionAndUV(0x09u);
PredefinedVertexLayout s_NormalsOnly(0x02u);

TEST(PredefinedVertexLayout, ResolvedInRegistrationOrderOnceTheDeviceExists)
{
    // The library's own handles (blit quads) may come before or after this file's.
    std::vector<const PredefinedVertexLayout*> handles;
    for (const PredefinedVertexLayout* handle = PredefinedVertexLayout::GetFirst(); handle != nullptr; handle = handle->GetNext())
        if (handle == &s_PositionOnly || handle == &s_PositionAndUV || handle == &s_NormalsOnly)
            handles.push_back(handle);
    EXPECT_EQ(handles, (std::vector<const PredefinedVertexLayout*>{&s_PositionOnly, &s_PositionAndUV, &s_NormalsOnly}));
    // A handle stays null until the layouts are created, so code that runs earlier, such as
    // another static constructor, cannot use it.
    EXPECT_EQ(s_PositionAndUV.GetLayout(), nullptr);

    MeshVertexFormatManager* manager = GetMeshVertexFormatManager();
    ASSERT_NE(manager, nullptr);
    CreatePredefinedVertexLayouts();
    EXPECT_EQ(s_PositionOnly.GetLayout(), manager->GetLayoutForChannels(0x01));
    EXPECT_EQ(s_PositionAndUV.GetLayout(), manager->GetLayoutForChannels(0x09));
    ASSERT_NE(s_NormalsOnly.GetLayout(), nullptr);
    // The default table packs only the requested channels, so a normal without a position starts
    // at offset 0 and not at 12.
    EXPECT_EQ(s_NormalsOnly.GetLayout()->GetChannels()[1], (ChannelInfo{0, 0, kVertexFormatFloat, 3}));
    // The handles are global. Resetting them returns them to null, the state the check before
    // creation relies on when the test is repeated.
    ResetPredefinedVertexLayouts();
    EXPECT_EQ(s_PositionOnly.GetLayout(), nullptr);
}

// The registration check of the player's link finds a handle by the file that made it.
TEST(PredefinedVertexLayout, RecordsTheFileThatDeclaresIt)
{
    const std::string file = s_PositionAndUV.GetSourceFile();
    const std::string expected = "Runtime/GfxDevice/Tests/Geometry/VertexLayoutTests.cpp";
    // This guards the subtraction below, which is unsigned and would wrap to a huge start position
    // if the path were shorter.
    ASSERT_GE(file.size(), expected.size());
    // Only the end is compared, because the compiler may record the path with a build directory in
    // front.
    EXPECT_EQ(file.substr(file.size() - expected.size()), expected);
}

// A device whose declarations live in its own cache, as a back end's do, and die with it.
class CachingDeclarationDevice : public NullGfxDevice
{
public:
    CachingDeclarationDevice() : NullGfxDevice(GfxDeviceRenderer::Null)
    {
        SetMainGfxDevice(this);
        SetBackendGfxDevice(this);
    }
    ~CachingDeclarationDevice() override
    {
        // The declarations go first, while this device is still current, as the last step of its
        // life as a back end.
        m_Cache.Clear();
        SetBackendGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    VertexDeclaration* GetVertexDeclaration(const VertexDeclarationKey& key) override { return m_Cache.Get(key); }

    struct Cache : VertexDeclarationCache
    {
        // The body runs before the vectors are destroyed, so DestroyDeclaration can still record
        // into them and the addresses in made are still allocated.
        ~Cache() override { Clear(); }
        VertexDeclaration* CreateDeclaration(const VertexDeclarationKey&) override
        {
            // Each declaration is the address of its own heap byte, which makes it unique among
            // the living ones and leaves it dangling once the device is gone.
            made.push_back(std::make_unique<char>());
            return reinterpret_cast<VertexDeclaration*>(made.back().get());
        }
        void DestroyDeclaration(VertexDeclaration* declaration) override
        {
            destroyed.push_back(declaration);
        }
        std::vector<std::unique_ptr<char>> made;
        std::vector<VertexDeclaration*> destroyed;
    };
    Cache m_Cache;
};

// The shared mesh layouts outlive devices: when a device's declarations go, a layout must not
// answer one of them to the next device.
TEST(MeshVertexFormatManager, ADeviceThatGoesTakesItsDeclarationsOutOfTheMeshLayouts)
{
    MeshVertexFormatManager* manager = GetMeshVertexFormatManager();
    ASSERT_NE(manager, nullptr);
    // The layout comes from the shared manager and is kept across both scopes below; only the
    // devices come and go.
    VertexLayout* layout = manager->GetLayoutForChannels(0x01);
    ASSERT_NE(layout, nullptr);
    // This device, unlike the spy, does not save the capability word, so the test restores it at
    // the end.
    const uint32_t savedDefaultable = GraphicsCapabilitiesInstance().vertexChannelsNeedingData;
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData = 0;
    VertexDeclaration* first = nullptr;
    {
        CachingDeclarationDevice device;
        first = layout->GetVertexDeclaration(0x01, nullptr, kVertexLayoutFlagsNone);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(layout->GetVertexDeclaration(0x01, nullptr, kVertexLayoutFlagsNone), first) << "cached while the device lives";
    }
    {
        CachingDeclarationDevice device;
        VertexDeclaration* second = layout->GetVertexDeclaration(0x01, nullptr, kVertexLayoutFlagsNone);
        // The creation count is the proof, not a comparison with the first address: the allocator
        // may hand the new device the very byte the old one freed, so both pointers can be equal.
        ASSERT_EQ(device.m_Cache.made.size(), 1u) << "the layout asked the new device";
        EXPECT_EQ(second, reinterpret_cast<VertexDeclaration*>(device.m_Cache.made[0].get()));
    }
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData = savedDefaultable;
    ProcessDeferredReleases();
    ProcessDeferredReleases();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
