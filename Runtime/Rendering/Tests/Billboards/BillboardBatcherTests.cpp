// Billboard drawing on a recording dynamic geometry buffer: the vertices and indices written
// for one node and for batches (grouping by geometry in list order, the 16-bit limit per
// draw, the split into fill jobs), the nodes never drawn, and the per-draw properties.
#include "Runtime/Rendering/Billboards/BillboardBatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Remembers how each batch was split into fill jobs.
class JobSpyDevice : public test::ChunkSpyDevice
{
public:
    // Notes the job sizes and topology, then lets ChunkSpyDevice carry on with the same arguments,
    // so the recorded draws still come out.
    void ScheduleDynamicGeometryJobs(DynamicGeometryJobFillFunction fill, DynamicGeometryJobCombineFunction combine,
                                     DynamicGeometryJobFinishFunction finish, DynamicGeometryJobData* jobData, uint32_t count,
                                     GfxPrimitiveType topology, DynamicGeometryChunkHandle& outChunk) override
    {
        // One inner list per scheduling call, with one vertex count per job. The counts are read
        // before forwarding, as the batcher set them.
        std::vector<uint32_t>& vertexCounts = jobVertexCounts.emplace_back();
        for (uint32_t i = 0; i < count; ++i)
            vertexCounts.push_back(jobData->records[i].vertexCount);
        topologies.push_back(topology);
        ChunkSpyDevice::ScheduleDynamicGeometryJobs(fill, combine, finish, jobData, count, topology, outChunk);
    }
    std::vector<std::vector<uint32_t>> jobVertexCounts;
    std::vector<GfxPrimitiveType> topologies;
};

// Keeps geometry, node records, queue and batch list together. The nodes hold plain pointers into
// the first two, which is why those live in the fixture and not in the tests.
class BillboardBatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        CreatePredefinedVertexLayouts();
        // Failing here skips the test body, so the tests call the batcher without a null check.
        ASSERT_NE(GetBillboardBatcher(), nullptr);
        ASSERT_NE(BillboardBatcher::GetVertexLayout(), nullptr);
    }
    void TearDown() override
    {
        // Runs after each test of this fixture, including those that draw nothing, so a reference
        // leaked on an early way out shows up here too.
        queue.GetNodes().clear();
        for (BillboardData& data : m_Data)
            EXPECT_EQ(data.referenceCount.load(), 1) << "every reference the drawing took is given back";
        ResetPredefinedVertexLayouts();
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }

    // A quad (4 corners, 2 triangles) unless other corners and indices are given.
    BillboardData& MakeData(std::vector<Vector2f> corners = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {-0.5f, 1.0f}},
                            std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3})
    {
        // Tests hold references to several of these at once. Growing a deque at its end leaves
        // existing elements in place, so a second MakeData does not break the first result.
        BillboardData& data = m_Data.emplace_back(kMemTempAlloc);
        data.width = 2.0f;
        data.height = 3.0f;
        data.bottom = 0.5f;
        data.vertices.assign(corners.data(), corners.data() + corners.size());
        data.indices.assign(indices.data(), indices.data() + indices.size());
        // The arrays are filled directly instead of through BillboardAsset's setters, so the state
        // has to be computed here, after both are in place.
        data.geometryState = data.ComputeGeometryState();
        return data;
    }

    // Adds a node and a matching batch entry, and returns the node's index. It stores the data
    // pointer without raising the reference count, which is why TearDown expects exactly 1.
    uint32_t AddNode(BillboardData& data, const Vector3f& position, float widthScale = 1.0f, float heightScale = 1.0f)
    {
        BillboardNodeData& record = m_Records.emplace_back();
        record.data = &data;
        record.widthScale = widthScale;
        record.heightScale = heightScale;
        // Rotation and wind value are the same for all nodes; tests tell billboards apart by
        // position.
        record.rotation = 0.25f;
        record.windValue = 0.75f;
        RenderNode node;
        node.renderData.worldMatrix = Matrix4x4f().SetTranslate(position);
        node.customData = &record;
        queue.GetNodes().push_back(node);
        m_Entries.push_back(BatchEntry{uint32_t(queue.GetNodes().size() - 1), 0});
        return uint32_t(queue.GetNodes().size() - 1);
    }

    // Draws the whole entry list as one batch. The list is not emptied, so a second call would
    // draw the same nodes again.
    void DrawAll() { GetBillboardBatcher()->DrawBatch(queue, m_Entries.data(), uint32_t(m_Entries.size()), kChannels); }
    const std::vector<test::RecordedChunkDraw>& Draws() { return device.Chunks().draws; }

    static constexpr uint32_t kChannels = kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0 | kShaderChannelMaskTexCoord1;
    JobSpyDevice device;
    RenderNodeQueue queue{kMemTempAlloc};
    std::deque<BillboardData> m_Data;
    std::deque<BillboardNodeData> m_Records;
    std::vector<BatchEntry> m_Entries;
};

// The vertices carry the node's position, the raw corner and the node's scales side by side. The
// corner is not multiplied by scale 2 and 4, nor by the geometry's width and height.
TEST_F(BillboardBatcherTest, ANodeAloneWritesItsCornersAroundItsPosition)
{
    BillboardData& data = MakeData();
    const uint32_t node = AddNode(data, Vector3f(1.0f, 2.0f, 3.0f), 2.0f, 4.0f);
    // Leaves a matrix other than identity on the device, so the check at the end proves that
    // drawing replaced it.
    device.SetWorldMatrix(Matrix4x4f().SetTranslate(Vector3f(9.0f, 9.0f, 9.0f)));
    GetBillboardBatcher()->DrawSingle(queue.GetNode(int32_t(node)), kChannels);

    ASSERT_EQ(Draws().size(), 1u);
    const test::RecordedChunkDraw& draw = Draws()[0];
    // Position 12 bytes, corner 8, and four floats (two scales, rotation, wind value) 16: 36 in
    // total.
    EXPECT_EQ(draw.vertexStride, 36u);
    EXPECT_EQ(draw.topology, kPrimitiveTriangles);
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(draw.vertexCount, 4u);
    for (uint32_t k = 0; k < 4; ++k)
    {
        const BillboardVertex v = draw.VertexAt<BillboardVertex>(k);
        EXPECT_EQ(v.position, Vector3f(1.0f, 2.0f, 3.0f));
        // Each billboard repeats its geometry's corners in their original order, which is what
        // keeps the geometry's indices usable.
        EXPECT_EQ(v.corner, data.vertices[k]);
        EXPECT_EQ(v.widthScale, 2.0f);
        EXPECT_EQ(v.heightScale, 4.0f);
        EXPECT_EQ(v.rotation, 0.25f);
        EXPECT_EQ(v.windValue, 0.75f);
    }
    EXPECT_TRUE(device.GetWorldMatrix().IsIdentity()) << "the corners are in world space";
}

// Nodes that share a geometry become one draw even when they are not neighbours in the list. The
// draws follow the first appearance of each geometry, and the nodes inside a draw keep their list
// order.
TEST_F(BillboardBatcherTest, ABatchGroupsNodesByGeometryInListOrder)
{
    BillboardData& a = MakeData();
    BillboardData& b = MakeData({{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}, {0, 1, 2});
    // A B A B A: the A nodes at x 0, 2, 4 and the B nodes at x 1, 3.
    for (int i = 0; i < 5; ++i)
        AddNode(i % 2 == 0 ? a : b, Vector3f(float(i), 0.0f, 0.0f));
    DrawAll();

    ASSERT_EQ(Draws().size(), 2u);
    const test::RecordedChunkDraw& first = Draws()[0];
    ASSERT_EQ(first.ranges.size(), 1u);
    // Three A nodes with 4 corners and 6 indices each give 12 vertices and 18 indices.
    EXPECT_EQ(first.ranges[0].vertexCount, 12u);
    EXPECT_EQ(first.ranges[0].indexCount, 18u);
    const float expectedA[] = {0.0f, 2.0f, 4.0f};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(first.VertexAt<BillboardVertex>(i * 4).position.x, expectedA[i]) << "A instance " << i;
    // Each billboard's indices are raised by the vertices before it: 0, 4 and 8 here, so the last
    // corner of the third quad is 8 + 3 = 11.
    EXPECT_EQ(first.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));

    const test::RecordedChunkDraw& second = Draws()[1];
    // Two B nodes with 3 corners each. The second one starts at vertex 3, which is the vertex read
    // below.
    EXPECT_EQ(second.ranges[0].vertexCount, 6u);
    EXPECT_EQ(second.VertexAt<BillboardVertex>(0).position.x, 1.0f);
    EXPECT_EQ(second.VertexAt<BillboardVertex>(3).position.x, 3.0f);
    EXPECT_EQ(second.indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
}

// Uses 5 corners and 9 indices, so code that assumed quads of 4 corners and 6 indices would fail.
TEST_F(BillboardBatcherTest, EveryIndexOfTheGeometryIsWrittenForEveryBillboard)
{
    // Three triangles over five corners.
    BillboardData& data = MakeData({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 2}}, {0, 1, 2, 0, 2, 3, 3, 2, 4});
    for (int i = 0; i < 3; ++i)
        AddNode(data, Vector3f(0.0f, 0.0f, float(i)));
    DrawAll();
    ASSERT_EQ(Draws().size(), 1u);
    std::vector<uint16_t> expected;
    // The step is the corner count: corner 4 of the third billboard becomes 4 + 5 * 2 = 14.
    for (uint16_t i = 0; i < 3; ++i)
        for (uint16_t index : {0, 1, 2, 0, 2, 3, 3, 2, 4})
            expected.push_back(uint16_t(index + 5 * i));
    EXPECT_EQ(Draws()[0].indices, expected);
}

// 20000 quads need 80000 vertices, more than a 16-bit index can address, so the one group has to
// be split into two draws.
TEST_F(BillboardBatcherTest, OneDrawIndexesAtMostWhatSixteenBitsReach)
{
    BillboardData& data = MakeData();
    for (int i = 0; i < 20000; ++i)
        AddNode(data, Vector3f(float(i), 0.0f, 0.0f));
    DrawAll();
    ASSERT_EQ(Draws().size(), 2u);
    // 65535 / 4 rounds down to 16383 whole billboards, or 65532 vertices. A billboard is never
    // divided between draws.
    EXPECT_EQ(Draws()[0].ranges[0].vertexCount, 16383u * 4u) << "65535 / 4 billboards";
    // The rest: 20000 - 16383 = 3617.
    EXPECT_EQ(Draws()[1].ranges[0].vertexCount, 3617u * 4u);
    // 16383 * 4 - 1 = 65531, which still fits in 16 bits.
    EXPECT_EQ(Draws()[0].indices.back(), uint16_t(16383 * 4 - 1)) << "the last quad ends on its fourth corner";
    // Node x equals its list position, so the second draw starts with the billboard right after
    // the 16383 of the first; none is skipped or repeated.
    EXPECT_EQ(Draws()[1].VertexAt<BillboardVertex>(0).position.x, 16383.0f);
    EXPECT_EQ(Draws()[1].indices[0], 0u) << "each draw's indices start from its own chunk";
}

TEST_F(BillboardBatcherTest, FillJobsTakeAboutFiveHundredBillboardsEach)
{
    struct Case
    {
        int billboards;
        std::vector<uint32_t> jobVertices;
    };
    // The expected numbers fit one job per full 512 billboards, with at least one job: 400 and
    // 1023 give 1, 1100 and 1500 give 2, 1537 gives 3. The billboards are then shared out evenly,
    // and 1537 leaves one extra for the last job.
    const Case cases[] = {
        {1500, {750 * 4, 750 * 4}},
        {1023, {1023 * 4}},
        {400, {400 * 4}},
        {1100, {550 * 4, 550 * 4}},
        {1537, {512 * 4, 512 * 4, 513 * 4}},
    };
    for (const Case& c : cases)
    {
        // Nodes, entries and job counts start afresh for each case. The recorded draws do not, so
        // the checks below look at the last one.
        queue.GetNodes().clear();
        m_Entries.clear();
        device.jobVertexCounts.clear();
        BillboardData& data = MakeData();
        for (int i = 0; i < c.billboards; ++i)
            AddNode(data, Vector3f(float(i), 0.0f, 0.0f));
        DrawAll();
        // All cases stay below the 16383 quads of one draw, so there must be a single scheduling
        // call.
        ASSERT_EQ(device.jobVertexCounts.size(), 1u) << c.billboards;
        EXPECT_EQ(device.jobVertexCounts[0], c.jobVertices) << c.billboards;
        EXPECT_EQ(device.topologies.back(), kPrimitiveTriangles);
        // The jobs' slices join up: the last billboard's vertices follow the others'.
        const test::RecordedChunkDraw& draw = Draws().back();
        // Its x equals its number, so a slice written at the wrong offset, or left out, gives
        // another value here.
        EXPECT_EQ(draw.VertexAt<BillboardVertex>(uint32_t(c.billboards - 1) * 4).position.x, float(c.billboards - 1));
        EXPECT_EQ(draw.indices.back(), uint16_t(c.billboards * 4 - 1));
    }
}

// Five nodes, of which one may be drawn. The rest have a negative width scale, a zero height
// scale, an index past the vertices, or no geometry at all.
TEST_F(BillboardBatcherTest, NodesScaledToNothingOrWithBadGeometryAreNotDrawn)
{
    BillboardData& quad = MakeData();
    BillboardData& bad = MakeData({{0, 0}, {1, 0}}, {0, 1, 2});
    BillboardData& empty = MakeData({}, {});
    AddNode(quad, Vector3f(0.0f, 0.0f, 0.0f), -1.0f, 1.0f);
    AddNode(quad, Vector3f(1.0f, 0.0f, 0.0f), 1.0f, 0.0f);
    AddNode(bad, Vector3f(2.0f, 0.0f, 0.0f));
    AddNode(empty, Vector3f(3.0f, 0.0f, 0.0f));
    // Every ordered comparison with NaN is false, so a test for "0 or less" lets this node
    // through. Rewriting that test as "not greater than 0" would drop it and change the result.
    AddNode(quad, Vector3f(4.0f, 0.0f, 0.0f), NAN, 1.0f);
    test::LogCapture log;
    DrawAll();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].ranges[0].vertexCount, 4u) << "only the NaN-scaled node: a NaN scale is not 0 or less";
    EXPECT_EQ(Draws()[0].VertexAt<BillboardVertex>(0).position.x, 4.0f);

    // Nodes 0 to 3 are the four that the batch skipped; node 4, the NaN one, is left out because
    // it would draw.
    for (uint32_t node = 0; node < 4; ++node)
        GetBillboardBatcher()->DrawSingle(queue.GetNode(int32_t(node)), kChannels);
    EXPECT_EQ(Draws().size(), 1u) << "alone, none of the others draws either";
    EXPECT_TRUE(log.Messages().empty()) << "drawing logs nothing";
}

TEST_F(BillboardBatcherTest, NoChunkDrawsNothing)
{
    BillboardData& data = MakeData();
    const uint32_t node = AddNode(data, Vector3f(0.0f, 0.0f, 0.0f));
    AddNode(data, Vector3f(1.0f, 0.0f, 0.0f));
    // The buffer now refuses to hand out chunks. Both drawing paths must stop without recording a
    // draw, and TearDown then checks that they gave back the references they took.
    device.Chunks().refuse = true;
    GetBillboardBatcher()->DrawSingle(queue.GetNode(int32_t(node)), kChannels);
    DrawAll();
    EXPECT_TRUE(Draws().empty());
}

TEST(BillboardProperties, InfoSizeAndImagesComeFromTheGeometry)
{
    ASSERT_NE(GetBillboardBatcher(), nullptr);
    BillboardData data(kMemTempAlloc);
    data.width = 2.0f;
    data.height = 3.0f;
    data.bottom = 0.5f;
    // The third rectangle has a negative width and height; it counts as an image like the others.
    const Vector4f images[] = {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, -0.5f, -0.5f}};
    data.imageTexCoords.assign(std::begin(images), std::end(images));
    ShaderPropertyStore store(kMemTempAlloc);
    GetBillboardBatcher()->AddPerDrawProperties(store, data);

    // FindEntry gives a negative value when the store has no such entry, so the assertion has to
    // come before the result is used as an index.
    const int32_t info = store.FindEntry(ShaderPropertyNameToID("morix_BillboardInfo"), kShaderPropertyVector);
    ASSERT_GE(info, 0);
    // Three images: 1 / (2 pi / 3) images per radian.
    EXPECT_EQ(store.GetVectorAt(info).x, 3.0f);
    // 3 / (2 pi) = 0.47746482.
    EXPECT_FLOAT_EQ(store.GetVectorAt(info).y, 0.47746482f);
    const int32_t size = store.FindEntry(ShaderPropertyNameToID("morix_BillboardSize"), kShaderPropertyVector);
    ASSERT_GE(size, 0);
    // Width, height and bottom in that order, with the last component 0.
    EXPECT_EQ(store.GetVectorAt(size), Vector4f(2.0f, 3.0f, 0.5f, 0.0f));
    const int32_t rects = store.FindEntry(ShaderPropertyNameToID("morix_BillboardImageTexCoords"), kShaderPropertyVector);
    ASSERT_GE(rects, 0);
    EXPECT_EQ(store.GetArrayCountAt(rects), 3);

    // Without images: no image array, and no division by the count.
    data.imageTexCoords.clear();
    ShaderPropertyStore bare(kMemTempAlloc);
    GetBillboardBatcher()->AddPerDrawProperties(bare, data);
    EXPECT_LT(bare.FindEntry(ShaderPropertyNameToID("morix_BillboardImageTexCoords"), kShaderPropertyVector), 0);
    // The info vector is still written without images, as all zeros; only the image array is left
    // out.
    EXPECT_EQ(bare.GetVectorAt(bare.FindEntry(ShaderPropertyNameToID("morix_BillboardInfo"), kShaderPropertyVector)), Vector4f(0, 0, 0, 0));
}

// The limit of 1024 is itself too large: 1024 rectangles are cut to 1023, the largest count
// accepted.
TEST(BillboardProperties, MoreThanTheLargestArrayIsCut)
{
    ASSERT_NE(GetBillboardBatcher(), nullptr);
    BillboardData data(kMemTempAlloc);
    data.imageTexCoords.resize_initialized(1024, Vector4f(0, 0, 1, 1));
    ShaderPropertyStore store(kMemTempAlloc);
    test::LogCapture log;
    GetBillboardBatcher()->AddPerDrawProperties(store, data);
    const int32_t rects = store.FindEntry(ShaderPropertyNameToID("morix_BillboardImageTexCoords"), kShaderPropertyVector);
    ASSERT_GE(rects, 0);
    EXPECT_EQ(store.GetArrayCountAt(rects), 1023);
    // Comparing the whole list also shows that the cut is reported once and that nothing else is
    // logged.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"Property (morix_BillboardImageTexCoords) exceeds maximum allowed array size (1024). Cap to (1023)."});
}

// MakeMaterialProperties clears the store, adds the camera's values and also adds the per-draw
// ones, which the size lookup at the end confirms.
TEST(BillboardProperties, ScriptPropertiesCarryTheCamerasVectors)
{
    ASSERT_NE(GetBillboardBatcher(), nullptr);
    BillboardData data(kMemTempAlloc);
    data.width = 1.0f;
    ShaderPropertyStore store(kMemTempAlloc);
    // Something left over from earlier use, to prove that the store is emptied and not just added
    // to.
    store.SetFloat(ShaderPropertyNameToID("_Stale"), kShaderPropertyFlagsNone, 1.0f);
    // A camera at (1, 2, 3) looking along +z: its view rows are right, up and back.
    Matrix4x4f view;
    view.SetIdentity();
    // The third row points backwards, so -1 in its z means the camera faces +z. The matrix has no
    // translation: the 1 and 3 expected below come from the position argument.
    view.Get(2, 2) = -1.0f;
    GetBillboardBatcher()->MakeMaterialProperties(store, view, Vector3f(1.0f, 2.0f, 3.0f), data);
    EXPECT_FALSE(store.HasProperty(ShaderPropertyNameToID("_Stale"))) << "the store is cleared first";
    const int32_t params = store.FindEntry(ShaderPropertyNameToID("morix_BillboardCameraParams"), kShaderPropertyVector);
    ASSERT_GE(params, 0);
    EXPECT_FLOAT_EQ(store.GetVectorAt(params).x, 1.0f);
    EXPECT_FLOAT_EQ(store.GetVectorAt(params).z, 3.0f);
    // 3 pi / 2 = 4.712389, the angle in radians expected for a camera facing +z.
    EXPECT_FLOAT_EQ(store.GetVectorAt(params).w, 4.712389f);
    const int32_t tangent = store.FindEntry(ShaderPropertyNameToID("morix_BillboardTangent"), kShaderPropertyVector);
    ASSERT_GE(tangent, 0);
    // Equal to the view's first row, the camera's right, with w at 0.
    EXPECT_EQ(store.GetVectorAt(tangent), Vector4f(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_GE(store.FindEntry(ShaderPropertyNameToID("morix_BillboardSize"), kShaderPropertyVector), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
