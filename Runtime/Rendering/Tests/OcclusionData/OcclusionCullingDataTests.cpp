// OcclusionCullingData: its stored form against bytes written by hand, the runtime data it
// owns (a second read releases the first, a count of 0 makes none, refused bytes give none),
// and its scene table.
#include "Runtime/Rendering/OcclusionData/OcclusionCullingData.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Rendering/Tests/Fixtures/OcclusionSceneWorld.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using OcclusionCullingDataTest = test::OcclusionSceneWorld;

// Wraps baked occlusion bytes in the stored form of a culling data object, reads them into a live
// object and checks what it holds. SmallBake makes the baked bytes with a chosen number of
// objects, so that the count later tells which bake is loaded; StoredData puts a name before them
// and a table of two scenes after. The tests follow the runtime data through a first read, a
// replacing read, an empty read and a read of altered bytes.
std::vector<uint8_t> SmallBake(int32_t objectCount)
{
    OcclusionBakeDescription bake;
    bake.cells.push_back(occlusion::Box{{-5, -5, -5}, {5, 5, 5}});
    for (int32_t i = 0; i < objectCount; ++i)
        bake.objects.push_back({occlusion::Box{{0, 0, 0}, {1, 1, 1}}, i});
    return BakeOcclusionData(bake);
}

// The padding after the baked bytes is needed because their length may be any number, while the
// scene count must start aligned. The two scenes' renderer ranges lie end to end, 0 to 2 and 3 to
// 4. Their GUIDs differ only in the last word, 4 against 5, so a lookup that compared fewer words
// would return the wrong entry.
test::HandWrittenBytes StoredData(const std::vector<uint8_t>& baked)
{
    test::HandWrittenBytes bytes;
    bytes.Text("Bake").Int32(static_cast<int32_t>(baked.size())).Raw(baked).Align();
    bytes.Int32(2);
    bytes.Int32(0).Int32(3).Int32(0).Int32(1).Word(1).Word(2).Word(3).Word(4);
    bytes.Int32(3).Int32(2).Int32(1).Int32(0).Word(1).Word(2).Word(3).Word(5);
    return bytes;
}

TEST_F(OcclusionCullingDataTest, TheBinaryFormIsNameBakedBytesThenEightWordScenes)
{
    const std::vector<uint8_t> baked = SmallBake(5);
    const test::HandWrittenBytes bytes = StoredData(baked);
    // The object starts with no scenes, so the values checked below come from the read.
    OcclusionCullingData& data = MakeData(OcclusionBakeDescription(), {});
    EXPECT_EQ(test::ReadObjectBytes(bytes.ToArray(), data), bytes.Size());
    EXPECT_STREQ(data.GetName(), "Bake");
    ASSERT_NE(data.GetRuntimeData(), nullptr);
    EXPECT_EQ(m_Interface.GetStaticObjectCount(data.GetRuntimeData()), 5);
    ASSERT_EQ(data.GetScenes().size(), 2u);
    EXPECT_EQ(data.GetScenes()[1].indexRenderers, 3);
    EXPECT_EQ(data.GetScenes()[1].sizeRenderers, 2);
    EXPECT_EQ(data.GetScenes()[1].indexPortals, 1);
    EXPECT_EQ(data.GetStaticRendererCount(), 5);
    // All four words of the GUID are compared.
    EXPECT_EQ(data.FindOcclusionScene(GUID(1, 2, 3, 5)), &data.GetScenes()[1]);
    EXPECT_EQ(data.FindOcclusionScene(GUID(1, 2, 3, 4)), &data.GetScenes()[0]);
    EXPECT_EQ(data.FindOcclusionScene(GUID(1, 2, 3, 6)), nullptr);
    // Written back through the runtime's own copy, the bytes are the same.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(data);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes.Get());
}

TEST_F(OcclusionCullingDataTest, ASecondReadReleasesTheFirstRuntimeData)
{
    OcclusionCullingData& data = MakeData(OcclusionBakeDescription(), {});
    const test::HandWrittenBytes first = StoredData(SmallBake(2));
    test::ReadObjectBytes(first.ToArray(), data);
    const OcclusionBakedData* firstRuntime = data.GetRuntimeData();
    ASSERT_NE(firstRuntime, nullptr);
    // The scene is made a user of the first data, then the test takes a reference of its own.
    // Without that reference firstRuntime could be freed by the second read, and the count check
    // below would read freed memory.
    Scene().SetOcclusionData(firstRuntime);
    RetainOcclusionData(firstRuntime);

    const test::HandWrittenBytes second = StoredData(SmallBake(3));
    test::ReadObjectBytes(second.ToArray(), data);
    ASSERT_NE(data.GetRuntimeData(), nullptr);
    // Comparing addresses is sound because the first data is still held, so its memory cannot have
    // been reused.
    EXPECT_NE(data.GetRuntimeData(), firstRuntime);
    EXPECT_EQ(m_Interface.GetStaticObjectCount(data.GetRuntimeData()), 3);
    EXPECT_EQ(Scene().GetOcclusionData(), nullptr) << "the scene drops the data it used";
    EXPECT_TRUE(Scene().NeedsOcclusionResync());
    EXPECT_EQ(firstRuntime->references.load(), 1) << "only the test's reference is left";
    ReleaseOcclusionData(firstRuntime);
}

TEST_F(OcclusionCullingDataTest, AnEmptyByteListMakesNoDataAndLogsNothing)
{
    OcclusionCullingData& data = MakeData(OcclusionBakeDescription(), {});
    // Data is loaded first, so the null afterwards shows that the empty read released it.
    test::ReadObjectBytes(StoredData(SmallBake(1)).ToArray(), data);
    ASSERT_NE(data.GetRuntimeData(), nullptr);
    test::HandWrittenBytes empty;
    // The zeros are the byte count and the scene count.
    empty.Text("Empty").Int32(0).Int32(0);
    test::LogCapture log;
    EXPECT_EQ(test::ReadObjectBytes(empty.ToArray(), data), empty.Size());
    EXPECT_EQ(data.GetRuntimeData(), nullptr);
    EXPECT_TRUE(data.GetScenes().empty());
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(OcclusionCullingDataTest, RefusedBakedBytesWarnAndLeaveNoData)
{
    std::vector<uint8_t> baked = SmallBake(2);
    // One bit changes but the length stays, so the scene table is still found at its place.
    baked.back() ^= 0x40; // the checksum no longer holds
    OcclusionCullingData& data = MakeData(OcclusionBakeDescription(), {});
    test::LogCapture log;
    const test::HandWrittenBytes bytes = StoredData(baked);
    EXPECT_EQ(test::ReadObjectBytes(bytes.ToArray(), data), bytes.Size());
    EXPECT_EQ(data.GetRuntimeData(), nullptr);
    EXPECT_EQ(data.GetScenes().size(), 2u) << "the scene table still reads";
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data."});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
