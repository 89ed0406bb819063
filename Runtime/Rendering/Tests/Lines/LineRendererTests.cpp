// The line renderer component and its frame side on a recording device: construction, reset and
// class registration, the stored form, the point operations with their messages, the geometry
// jobs a cull schedules (which lines get one, their vertex offsets, their strip-space matrices,
// the chunk handed to every line), the render nodes and their draw records, the bounds the
// transform sync keeps, and lines built on four workers while the main thread edits their points.
// Strip vertices are checked against the strip reference (Tests/Lines/Fixtures/StripReference.py).
#include "Runtime/Rendering/Lines/LineRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/Rendering/Batching/StripGeometryNodes.h"
#include "Runtime/Rendering/Lines/StripBuilder.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Runtime/Rendering/Tests/Lines/Fixtures/StripReferenceRun.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Makes a bare line without a game object. Nothing else here owns it, so the calling test ends
// with Object::Delete.
LineRenderer* ProduceLine()
{
    return static_cast<LineRenderer*>(ProduceObject(LineRenderer::GetStaticTypeRecord(), LineRenderer::GetStaticTypeRecord(), 0,
                                                    kMemBaseObject, CreationMode::kRegister));
}

// Lines in the scene over a recording device whose dynamic geometry lives in host memory.
class LineRendererWorld : public test::RendererTestWorld
{
protected:
    // The previous device is saved before it is replaced, and the recording device is made current
    // before the predefined layouts are created, so that they are created under it and not under
    // the device that was there before.
    void SetUp() override
    {
        test::RendererTestWorld::SetUp();
        m_PreviousCurrent = CurrentGfxDevice();
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        CreatePredefinedVertexLayouts();
    }
    // The pending chunk goes first, while the recording device is still current and the lines
    // exist. The objects and layouts follow, then the device pointers are put back, and the base
    // world goes last because the objects belong to it.
    void TearDown() override
    {
        device.GetGeometryJobTasks().ReleasePendingChunk(device);
        for (GameObject* object : m_Lines)
            DestroyObjectImmediate(object);
        m_Lines.clear();
        ResetPredefinedVertexLayouts();
        SetCurrentGfxDevice(m_PreviousCurrent);
        SetMainGfxDevice(nullptr);
        test::RendererTestWorld::TearDown();
    }

    LineRenderer& MakeLine(const std::vector<Vector3f>& points, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* object = CreateGameObject("Line", "Transform", "LineRenderer", nullptr);
        m_Lines.push_back(object);
        object->QueryTransform()->SetPosition(position);
        LineRenderer& line = *object->QueryComponent<LineRenderer>();
        // Must come before SetPositions, which writes into the existing points and does not grow
        // the array: five points set into a line of three leave three. An empty list gives a line
        // of no points.
        line.SetPositionCount(static_cast<int32_t>(points.size()));
        line.SetPositions(points.data(), static_cast<int32_t>(points.size()));
        return line;
    }

    // The cull's per-type call for the lines, with a view matrix.
    void Prepare(std::vector<LineRenderer*> lines, Matrix4x4f view = Matrix4x4f::Identity())
    {
        Sync().UpdateChangedRenderers(Scene());
        // An array of LineRenderer pointers cannot stand in for an array of RendererCore pointers,
        // so the pointers are converted one by one.
        std::vector<RendererCore*> cores(lines.begin(), lines.end());
        LineRenderer::PrepareGeometryJobs(cores.data(), static_cast<int32_t>(cores.size()), nullptr, &view);
        // The jobs are done before the chunk is drawn (the device completes them).
        device.GetGeometryJobTasks().ReleasePendingChunk(device);
    }

    // Needs an earlier Prepare that got a chunk: back() on an empty list is undefined, which
    // matters to tests in which the device refuses.
    const test::RecordedChunk& LastChunk() { return device.Chunks().chunks.back(); }

    test::ChunkSpyDevice device;

private:
    GfxDevice* m_PreviousCurrent = nullptr;
    std::vector<GameObject*> m_Lines;
};

TEST(LineRendererTest, ANewLineHasNoPointsAndAResetOneTwo)
{
    const TypeRecord* type = LineRenderer::GetStaticTypeRecord();
    EXPECT_EQ(type->classID, 120);
    EXPECT_STREQ(type->className, "LineRenderer");
    LineRenderer* line = ProduceLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(line) % 16, 0u);
    EXPECT_EQ(line->GetRendererType(), kRendererLine);
    EXPECT_EQ(line->GetPositionCount(), 0) << "constructed empty";
    // An index of -1 stands for a line without geometry; the cull tests below read it as "got no
    // job".
    EXPECT_EQ(line->GetGeometryChunk().chunkIndex, -1);
    line->GetWritableParameters().widthMultiplier = 3.0f;
    line->SetUseWorldSpace(false);
    line->SetLoop(true);
    line->Reset();
    EXPECT_TRUE(line->GetUseWorldSpace());
    EXPECT_FALSE(line->GetLoop());
    // Construction and Reset differ: a new line holds no points, while a reset one holds the unit
    // segment from the origin along z.
    ASSERT_EQ(line->GetPositionCount(), 2);
    EXPECT_EQ(line->GetPosition(0), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(line->GetPosition(1), Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(line->GetParameters().widthMultiplier, 1.0f) << "the parameters' reset";
    Object::Delete(line);
}

TEST(LineRendererTest, TheClassRegistersItsStepsAndItsCleanUpTakesOnlyItsOwnEntry)
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    CallbackList<void(RendererCore* const*, int32_t, const CameraCullData*, void*)>& list = callbacks.renderEvents[kRendererLine];
    EXPECT_TRUE(list.Contains(&LineRenderer::PrepareGeometryJobs));
    EXPECT_EQ(GetRenderNodeCallbacks(kRendererLine).mainThreadBuilder, &LineRenderer::PrepareRenderNodesMainThread);
    EXPECT_EQ(GetRenderNodeCallbacks(kRendererLine).jobBuilder, &LineRenderer::PrepareRenderNodesJob);
    EXPECT_EQ(GetRendererTransformSync().GetEntry(kRendererLine).update, &LineRenderer::UpdateBoundsFromTransform);

    // A second entry of the same function, and one of another, after the class's own.
    const auto other = [](RendererCore* const*, int32_t, const CameraCullData*, void*) {};
    using Function = void (*)(RendererCore* const*, int32_t, const CameraCullData*, void*);
    const Function otherFunction = other;
    // After the two calls the list holds the class's own entry, then the other function, then the
    // class's function again. Register accepts the duplicate, which makes it possible to see which
    // of two equal entries the clean-up removes.
    ASSERT_TRUE(list.Register(otherFunction));
    ASSERT_TRUE(list.Register(&LineRenderer::PrepareGeometryJobs));
    const uint32_t before = list.GetCount();
    LineRenderer::CleanupClass();
    // One entry goes, the earliest match. With three entries P, O, P the count falls to 2 and the
    // list reads O, P, so O is found at before - 3 = 0 and P at before - 2 = 1.
    EXPECT_EQ(list.GetCount(), before - 1);
    CallbackListBase::Entry first;
    CallbackListBase::Entry second;
    ASSERT_TRUE(list.ReadEntry(before - 3, first));
    ASSERT_TRUE(list.ReadEntry(before - 2, second));
    EXPECT_EQ(reinterpret_cast<Function>(first.function), otherFunction) << "later entries move down";
    EXPECT_EQ(reinterpret_cast<Function>(second.function), &LineRenderer::PrepareGeometryJobs);
    list.Unregister(otherFunction);
    EXPECT_TRUE(list.Contains(&LineRenderer::PrepareGeometryJobs));

    // A full list refuses the class's entry with the message; the rest of the set-up still runs.
    list.Unregister(&LineRenderer::PrepareGeometryJobs);
    std::vector<Function> fillers;
    while (list.GetCount() < CallbackListBase::kSlotCount)
        list.Register(otherFunction);
    test::LogCapture log;
    LineRenderer::InitializeClass();
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    EXPECT_FALSE(list.Contains(&LineRenderer::PrepareGeometryJobs));
    // Unregister takes out one entry a call and returns false when it finds none, so the empty
    // loop clears the fillers.
    while (list.Unregister(otherFunction))
    {
    }
    // The callback lists outlive this test, so the class's own entry has to be put back for the
    // tests that run afterwards.
    list.Register(&LineRenderer::PrepareGeometryJobs);
}

TEST(LineRendererTest, TheStoredFormIsTheRendererThenPointsParametersAndFlags)
{
    LineRenderer* line = ProduceLine();
    TypeTree tree;
    test::BuildObjectTypeTree(*line, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::string> own;
    // Depth 1 holds the direct fields of the object; deeper rows belong to their contents and
    // would upset the comparison of the last four names.
    for (const test::NodeRow& row : rows)
        if (row.depth == 1)
            own.push_back(row.name);
    ASSERT_GE(own.size(), 4u);
    const std::vector<std::string> tail(own.end() - 4, own.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"m_Positions", "m_Parameters", "m_UseWorldSpace", "m_Loop"}));

    // Written and read back; the read goes into records of the line's own.
    const Vector3f points[3] = {Vector3f(1.0f, 2.0f, 3.0f), Vector3f(-4.0f, 5.0f, 0.5f), Vector3f(7.0f, 8.0f, 9.0f)};
    line->SetPositionCount(3);
    line->SetPositions(points, 3);
    line->SetLoop(true);
    line->SetUseWorldSpace(false);
    line->GetWritableParameters().numCapVertices = 4;
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*line);
    LineRenderer* read = ProduceLine();
    // The extra references make both records shared, so the read must switch the line to private
    // ones before it writes. The held points still count 0 afterwards while the line has 3.
    SharedLinePositions* heldPositions = read->RetainPositions();
    LineParameters* heldParameters = read->RetainParameters();
    EXPECT_EQ(test::ReadObjectBytes(bytes, *read), bytes.size());
    EXPECT_NE(&read->GetSharedPositions(), heldPositions) << "the read made the points private";
    EXPECT_NE(&read->GetParameters(), heldParameters);
    EXPECT_EQ(heldPositions->GetCount(), 0);
    ASSERT_EQ(read->GetPositionCount(), 3);
    EXPECT_EQ(read->GetPosition(1), points[1]);
    EXPECT_TRUE(read->GetLoop());
    EXPECT_FALSE(read->GetUseWorldSpace());
    EXPECT_EQ(read->GetParameters().numCapVertices, 4);
    // Pays back the two Retain calls above; the line dropped its own references when it moved to
    // private records.
    heldPositions->Release();
    heldParameters->Release();
    Object::Delete(read);
    Object::Delete(line);
}

TEST_F(LineRendererWorld, ThePointOperationsKeepTheirRulesAndSayWhatWasWrong)
{
    LineRenderer& line = MakeLine({});
    // Messages are matched together with this id, so the same text logged for another object would
    // not count.
    const int32_t id = line.GetInstanceID();
    struct Case
    {
        const char* what;
        int32_t initialCount;
        std::function<void(LineRenderer&)> operation;
        int32_t count;
        const char* message;
    };
    const Vector3f five[5] = {Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3), Vector3f(4, 4, 4), Vector3f(5, 5, 5)};
    // A negative count logs and leaves the line empty instead of keeping the old count. Points
    // beyond the line's count are dropped without a message, while a single index outside the
    // range is refused with one; 3 is the first index past a line of three.
    const Case cases[] = {
        {"count -1", 2, [](LineRenderer& l) { l.SetPositionCount(-1); }, 0,
         "LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!"},
        {"count 3 on an empty line", 0, [](LineRenderer& l) { l.SetPositionCount(3); }, 3, nullptr},
        {"set 5 into 3", 3, [&](LineRenderer& l) { l.SetPositions(five, 5); }, 3, nullptr},
        {"set index 3 of 3", 3, [](LineRenderer& l) { l.SetPosition(3, Vector3f(9, 9, 9)); }, 3,
         "LineRenderer.SetPosition index out of bounds!"},
        {"set index -1", 3, [](LineRenderer& l) { l.SetPosition(-1, Vector3f(9, 9, 9)); }, 3,
         "LineRenderer.SetPosition index out of bounds!"},
    };
    for (const Case& c : cases)
    {
        // Done before the capture opens, so a message from preparing the case is not taken for one
        // from the operation.
        line.SetPositionCount(c.initialCount);
        test::LogCapture log;
        c.operation(line);
        EXPECT_EQ(line.GetPositionCount(), c.count) << c.what;
        if (c.message != nullptr)
            EXPECT_TRUE(log.ContainsFor(c.message, id)) << c.what;
        else
            EXPECT_TRUE(log.Records().empty()) << c.what;
    }
    line.SetPositionCount(3);
    line.SetPositions(five, 5);
    EXPECT_EQ(line.GetPosition(2), five[2]);
    EXPECT_EQ(line.GetPosition(0), five[0]);
    {
        test::LogCapture log;
        EXPECT_EQ(line.GetPosition(3), Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_TRUE(log.ContainsFor("LineRenderer.GetPosition index out of bounds!", id));
    }
    {
        test::LogCapture log;
        // An array of two for three points: the copy stops at the array's size, returns 2 and
        // reports that it was too small. Room to spare is no error, as the next block shows.
        Vector3f two[2];
        EXPECT_EQ(line.GetPositions(two, 2), 2);
        EXPECT_EQ(two[1], five[1]);
        EXPECT_TRUE(log.ContainsFor("LineRenderer.GetPositions array is too small!", id));
    }
    {
        test::LogCapture log;
        Vector3f four[4];
        EXPECT_EQ(line.GetPositions(four, 4), 3);
        EXPECT_TRUE(log.Records().empty());
    }
}

TEST_F(LineRendererWorld, WritesToSharedPointsLeaveTheOtherHolderAlone)
{
    // The third point is 0.001 off the straight line, well within the tolerance of 0.1 used below,
    // so Simplify has something to remove.
    LineRenderer& line = MakeLine({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0.001f, 0), Vector3f(3, 0, 0)});
    for (int operation = 0; operation < 4; ++operation)
    {
        line.SetPositionCount(4);
        const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0.001f, 0), Vector3f(3, 0, 0)};
        line.SetPositions(points, 4);
        // Raises the count to 2, the state in which a write has to leave the record to its other
        // holder and go on with a copy.
        SharedLinePositions* held = line.RetainPositions(); // a copy's, or a job's
        switch (operation)
        {
            case 0: line.SetPositionCount(1); break;
            case 1: line.SetPosition(0, Vector3f(5, 5, 5)); break;
            case 2: line.Simplify(0.1f); break;
            // Starting from the second point changes the line's first point to (1, 0, 0), so a
            // held first point still at the origin proves that the old record was not written.
            case 3: line.SetPositions(points + 1, 3); break;
        }
        EXPECT_NE(&line.GetSharedPositions(), held) << operation;
        ASSERT_EQ(held->GetCount(), 4) << operation;
        EXPECT_EQ(held->GetPoints()[0], Vector3f(0, 0, 0)) << operation;
        EXPECT_EQ(held->GetRefCount(), 1);
        held->Release();
    }
    // Simplify keeps what the simplification selects: the nearly straight middle points go.
    EXPECT_EQ(line.GetPositionCount(), 4);
    // After the last round the line reads x = 1, 2, 3, 3: three points were set and the fourth was
    // kept. Simplify leaves the two ends, (1, 0, 0) and (3, 0, 0).
    line.Simplify(0.1f);
    ASSERT_EQ(line.GetPositionCount(), 2);
    EXPECT_EQ(line.GetPosition(1), Vector3f(3, 0, 0));
}

TEST_F(LineRendererWorld, EveryPointOperationButTheGettersAndLoopMarksTheBounds)
{
    LineRenderer& line = MakeLine({Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    const Vector3f p(1, 2, 3);
    Vector3f out[4];
    struct Case
    {
        const char* what;
        std::function<void()> operation;
        bool marks;
    };
    // Setting the count to 2 on a line of two, or world space to true where it is on already,
    // marks too, so a mark does not depend on a changed value. Loop can go without one: the
    // closing segment joins two points that are already inside the box.
    const Case cases[] = {
        {"count", [&] { line.SetPositionCount(2); }, true},          {"position", [&] { line.SetPosition(1, p); }, true},
        {"positions", [&] { line.SetPositions(&p, 1); }, true},      {"simplify", [&] { line.Simplify(0.5f); }, true},
        {"world space", [&] { line.SetUseWorldSpace(true); }, true}, {"loop", [&] { line.SetLoop(true); }, false},
        {"get", [&] { (void)line.GetPosition(0); }, false},          {"get all", [&] { (void)line.GetPositions(out, 4); }, false},
    };
    for (const Case& c : cases)
    {
        // Clears the mark the preceding case left; without it a mark would carry over and say
        // nothing about the operation under test.
        Sync().UpdateChangedRenderers(Scene());
        ASSERT_TRUE(Sync().IsRendererUpToDate(line)) << c.what;
        c.operation();
        EXPECT_EQ(!Sync().IsRendererUpToDate(line), c.marks) << c.what;
    }
}

TEST(LineRendererTest, TheSubMeshOfAMaterialFollowsTheStaticBatch)
{
    LineRenderer* line = ProduceLine();
    // The two arguments act as the first sub-mesh and the number of sub-meshes. A number of 0 sets
    // no limit: 5 + 7 = 12. With 5, index 5 is one too far and is cut to 4, which gives 11. With 6
    // it fits and gives 12 again.
    line->SetStaticBatchInfo(7, 0);
    EXPECT_EQ(line->GetSubMeshForMaterial(5), 5 + 7);
    line->SetStaticBatchInfo(7, 5);
    EXPECT_EQ(line->GetSubMeshForMaterial(5), 7 + 5 - 1);
    line->SetStaticBatchInfo(7, 6);
    EXPECT_EQ(line->GetSubMeshForMaterial(5), 5 + 7);
    Object::Delete(line);
}

TEST_F(LineRendererWorld, LinesOfTwoOneAndFivePointsGetTwoJobsAndTheOffsetsFollowEachStride)
{
    // The points lie at z = -5 because the identity view looks down -z from the origin, which puts
    // them in front of the camera.
    LineRenderer& two = MakeLine({Vector3f(0, 0, -5), Vector3f(1, 0, -5)});
    LineRenderer& one = MakeLine({Vector3f(0, 0, -5)});
    LineRenderer& five = MakeLine({Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(2, 1, -5), Vector3f(3, 0, -5), Vector3f(4, 1, -5)});
    Prepare({&two, &one, &five});
    ASSERT_EQ(device.Chunks().chunks.size(), 1u) << "one chunk for the camera's lines";
    EXPECT_EQ(two.GetGeometryChunk().chunkIndex, 0);
    EXPECT_EQ(five.GetGeometryChunk().chunkIndex, 0);
    EXPECT_EQ(one.GetGeometryChunk().chunkIndex, -1) << "a line of one point gets no job";
    EXPECT_EQ(LastChunk().topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(two.GetVertexByteOffset(), 0);
    // Two points make four vertices of 24 bytes, so the next line starts at 96. The line of one
    // point stands between the two in the list and takes up no room.
    EXPECT_EQ(five.GetVertexByteOffset(), 4 * 24);

    // Strides 24, 52, 24 with 4, 6 and 4 vertices: 0, 104 (96 up to 52s), 432 (416 up to 24s).
    LineRenderer& first = MakeLine({Vector3f(0, 0, -5), Vector3f(1, 0, -5)});
    LineRenderer& lit = MakeLine({Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(2, 1, -5)});
    // Normals and tangents raise the vertex from 24 to 52 bytes, so one chunk now carries two
    // strides.
    lit.GetWritableParameters().generateLightingData = true;
    LineRenderer& last = MakeLine({Vector3f(0, 0, -5), Vector3f(1, 0, -5)});
    Prepare({&first, &lit, &last});
    EXPECT_EQ(first.GetVertexByteOffset(), 0);
    // An offset has to be a whole multiple of the line's own stride, or it could not be given as a
    // first vertex. Here 104 / 52 = 2 and 432 / 24 = 18; the gaps of 8 and 16 bytes in front of
    // them stay unused.
    EXPECT_EQ(lit.GetVertexByteOffset(), 104);
    EXPECT_EQ(last.GetVertexByteOffset(), 432);
    EXPECT_TRUE(lit.GetGeometryHasLightingData());
    EXPECT_FALSE(last.GetGeometryHasLightingData());
    // The device placed each job's vertices where the line says they start: the chunk's bytes at
    // the offsets are the lines' first vertices.
    const test::RecordedChunk& chunk = LastChunk();
    StripVertex firstVertex;
    std::memcpy(&firstVertex, chunk.vertices.data() + 432, sizeof(firstVertex));
    // The first point is (0, 0, -5) and the default width is 1, so the first vertex lies half a
    // width below it.
    EXPECT_NEAR(firstVertex.position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(firstVertex.position.y, -0.5f, 1e-5f);
}

TEST_F(LineRendererWorld, AStripMatchesTheReferenceInWorldAndLocalSpaceFacingTheCamera)
{
    // A camera at (1, 2, 8) turned a little about y, looking down its -z.
    Matrix4x4f cameraToWorld;
    // The quaternion holds the sine and cosine of 15 degrees, so the turn about y is 30 degrees.
    cameraToWorld.SetTRS(Vector3f(1.0f, 2.0f, 8.0f), Quaternionf(0.0f, 0.2588190f, 0.0f, 0.9659258f), Vector3f(1.0f, 1.0f, 1.0f));
    Matrix4x4f view;
    cameraToWorld.InvertAffine(view);
    const std::vector<Vector3f> points = {Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.5f), Vector3f(1.0f, 0.5f, 0.0f),
                                          Vector3f(2.0f, 1.5f, -0.5f)};
    LineRenderer& world = MakeLine(points);
    LineRenderer& local = MakeLine(points, Vector3f(0.5f, -1.0f, 0.25f));
    // The same numbers now mean points relative to the transform, so this line appears shifted by
    // (0.5, -1, 0.25) from the other.
    local.SetUseWorldSpace(false);
    for (LineRenderer* line : {&world, &local})
    {
        LineParameters& p = line->GetWritableParameters();
        p.widthMultiplier = 0.3f;
        p.numCornerVertices = 2;
        p.numCapVertices = 1;
    }
    Prepare({&world, &local}, view);
    const test::RecordedChunk& chunk = LastChunk();

    std::vector<test::StripCase> cases(2);
    for (int i = 0; i < 2; ++i)
    {
        test::StripCase& c = cases[size_t(i)];
        c.name = i == 0 ? "world" : "local";
        c.widthMultiplier = 0.3f;
        c.keys = {KeyframeTpl<float>(0.0f, 1.0f)};
        c.corners = 2;
        c.caps = 1;
        c.A = view;
        cameraToWorld.InvertAffine(c.A);
        // A takes the points into view space, where the strip is turned to face the camera, and B
        // takes the vertices back to world space. For the local line A changes and B does not.
        c.B = cameraToWorld;
        c.points = points;
        if (i == 1)
        {
            // Local points: A = V x local-to-world, still drawn in world space.
            Matrix4x4f localToWorld;
            // The product below applies its right factor first: local to world, then world to
            // view. Without rotation or scale this matrix is the shift alone.
            localToWorld.SetTRS(Vector3f(0.5f, -1.0f, 0.25f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
            c.A = c.A * localToWorld;
        }
    }
    const auto expected = test::RunStripReference(cases);
    ASSERT_EQ(expected.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        const LineRenderer& line = i == 0 ? world : local;
        const size_t count = cases[size_t(i)].VertexCount();
        // Both strips share one chunk, so the bytes to compare begin at the line's own offset and
        // not at the chunk's start.
        const uint8_t* start = chunk.vertices.data() + line.GetVertexByteOffset();
        const std::vector<uint8_t> bytes(start, start + count * kStripVertexSize);
        EXPECT_EQ(test::CompareStripVertices(cases[size_t(i)], bytes, expected[size_t(i)]), 0) << cases[size_t(i)].name;
    }
}

TEST_F(LineRendererWorld, CapsOnALoopChangeNeitherItsCountNorItsGeometry)
{
    const std::vector<Vector3f> square = {Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(1, 1, -5), Vector3f(0, 1, -5)};
    LineRenderer& plain = MakeLine(square);
    LineRenderer& capped = MakeLine(square);
    for (LineRenderer* line : {&plain, &capped})
    {
        line->SetLoop(true);
        line->GetWritableParameters().numCornerVertices = 2;
    }
    capped.GetWritableParameters().numCapVertices = 6;
    Prepare({&plain, &capped});
    // The size is computed without caps, since a closed strip has no ends to carry them. The plain
    // line comes first, so the capped one starts right behind it at this offset.
    const size_t bytes = StripVertexCount(2, 0, 4, true) * kStripVertexSize;
    EXPECT_EQ(capped.GetVertexByteOffset(), static_cast<int32_t>(bytes));
    const test::RecordedChunk& chunk = LastChunk();
    // Both strips come from the same code and the same points, so they can be compared bit for bit
    // without a tolerance.
    EXPECT_EQ(std::memcmp(chunk.vertices.data(), chunk.vertices.data() + bytes, bytes), 0);
}

TEST_F(LineRendererWorld, AChunkTheDeviceRefusesBuildsNothingAndGivesNoNode)
{
    LineRenderer& line = MakeLine({Vector3f(0, 0, -5), Vector3f(1, 0, -5)});
    device.Chunks().refuse = true;
    // Looks at the record without taking a reference, which would change the count being measured,
    // and without asking for writable access, which may replace a shared record.
    LineParameters* parameters = &const_cast<LineParameters&>(line.GetParameters());
    const int32_t before = parameters->GetRefCount();
    Prepare({&line});
    EXPECT_EQ(parameters->GetRefCount(), before) << "the job's references were dropped";
    EXPECT_EQ(line.GetGeometryChunk().chunkIndex, -1);
    RenderNodeQueue queue(kMemTempAlloc);
    RenderNodeFillArgs args;
    args.renderer = &line;
    // The queue has no slot and the arguments carry no cursor, so the line has to give up before
    // it needs either.
    EXPECT_EQ(line.FillRenderNode(queue, args), -1) << "no geometry, no node";
}

TEST_F(LineRendererWorld, ALineTooLargeForOneChunkIsLeftOutAndTheOthersKeepTheirs)
{
    LineRenderer& small = MakeLine({Vector3f(0, 0, -5), Vector3f(1, 0, -5)});
    LineRenderer& huge = MakeLine({Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(2, 1, -5)});
    // The largest int32, set directly and not passed through CheckConsistency, which would cut it
    // to 90. A vertex total kept in 32 bits could wrap round to a small number and seem to fit.
    huge.GetWritableParameters().numCornerVertices = 0x7FFFFFFF;
    test::LogCapture log;
    Prepare({&small, &huge});
    EXPECT_TRUE(log.ContainsFor("do not fit one geometry chunk", huge.GetInstanceID()));
    EXPECT_EQ(small.GetGeometryChunk().chunkIndex, 0);
    EXPECT_EQ(huge.GetGeometryChunk().chunkIndex, -1);
    ASSERT_EQ(device.Chunks().chunks.size(), 1u);
    // Four vertices of 24 bytes are the small line's need. The line left out must be missing from
    // the chunk's size too, not merely from the jobs.
    EXPECT_EQ(LastChunk().maxVertices * LastChunk().vertexStride, 4u * 24u);
}

TEST_F(LineRendererWorld, ANodeDrawsTheLinesRangeWithTheStripCallbacks)
{
    LineRenderer& line = MakeLine({Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(2, 1, -5)});
    line.GetWritableParameters().generateLightingData = true;
    Prepare({&line});
    RenderNodeQueue queue(kMemTempAlloc);
    PageAllocator pages("LineRendererTest", kMemTempAlloc);
    PageAllocationCursor cursor;
    PageAllocationCursor::Init(cursor, pages);
    queue.GetNodes().resize(1);
    RenderNodeFillArgs args;
    args.renderer = &line;
    args.cursor = &cursor;
    ASSERT_EQ(line.FillRenderNode(queue, args), 0);
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(node.drawCallback, &DrawStripGeometryNode);
    EXPECT_EQ(node.batchDrawCallback, &DrawStripGeometryNodeBatch);
    EXPECT_EQ(node.nodeFlags, 1);
    EXPECT_EQ(node.geometryKey, 15) << "lit";
    const auto* record = static_cast<const StripGeometryRecord*>(node.customData);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->chunk.chunkIndex, line.GetGeometryChunk().chunkIndex);
    EXPECT_EQ(record->firstDrawCount, 0u);
    // Three points without corners or caps give two vertices each, 6 in all. The whole strip sits
    // in the second draw and the first is empty.
    EXPECT_EQ(record->secondDrawCount, 6u);
    EXPECT_EQ(record->hasNormalsAndTangents, 1);
    // The node's references are released by hand before clear() removes the slot that names them.
    ReleaseRenderNodeReferences(queue.GetNodes()[0]);
    queue.GetNodes().clear();

    // No Prepare follows, so the lower point count alone must be enough to stop the node.
    line.SetPositionCount(1);
    EXPECT_EQ(line.FillRenderNode(queue, args), -1) << "fewer than two points";
    pages.ReleaseAll();
}

TEST_F(LineRendererWorld, BoundsAreThePointsBoxWidenedByHalfTheMultiplier)
{
    LineRenderer& line = MakeLine({Vector3f(1, 2, 3), Vector3f(3, -2, 5)}, Vector3f(10, 0, 0));
    line.GetWritableParameters().widthMultiplier = 0.5f;
    Sync().UpdateChangedRenderers(Scene());
    // World-space points: the box itself in world space; locally, minus the transform's position.
    const AABB world = line.GetRenderData().worldAABB;
    // The points span 1..3, -2..2 and 3..5, which gives the centre (2, 0, 4) and the extent (1, 2,
    // 1). Half of the multiplier 0.5 adds 0.25 on each axis. The transform at x = 10 does not move
    // world-space points.
    EXPECT_EQ(world.GetCenter(), Vector3f(2, 0, 4));
    EXPECT_EQ(world.GetExtent(), Vector3f(1.25f, 2.25f, 1.25f));
    EXPECT_NEAR(line.GetRenderData().localAABB.GetCenter().x, -8.0f, 1e-5f);
    EXPECT_EQ(Scene().GetBoundsData()[line.GetSceneHandle()].GetCenter(), Vector3f(2, 0, 4));

    // Local points, the transform scaled by 2: the world box is twice as wide around (10, 0, 0) + 2c.
    line.SetUseWorldSpace(false);
    line.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(2, 2, 2));
    Sync().UpdateChangedRenderers(Scene());
    EXPECT_EQ(line.GetRenderData().localAABB.GetCenter(), Vector3f(2, 0, 4));
    // The centre is 10 + 2 x 2 = 14 and the extent in y is 2 x 2.25 = 4.5, so the half width is
    // scaled along with the points.
    EXPECT_NEAR(line.GetRenderData().worldAABB.GetCenter().x, 14.0f, 1e-5f);
    EXPECT_NEAR(line.GetRenderData().worldAABB.GetExtent().y, 4.5f, 1e-5f);
    EXPECT_EQ(line.GetRenderData().transformType, kUniformScaleTransform);

    // A world-space line on a transform of scale 0: a local box of no size.
    line.SetUseWorldSpace(true);
    // A matrix of scale 0 has no inverse, so the world box cannot be carried into local space; an
    // empty box takes the place of infinite or NaN bounds.
    line.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(0, 0, 0));
    Sync().UpdateChangedRenderers(Scene());
    EXPECT_EQ(line.GetRenderData().localAABB.GetExtent(), Vector3f(0, 0, 0));

    // No points: no size, at the transform's position.
    line.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(1, 1, 1));
    // Without points there is no box to widen: the extent stays 0 although the multiplier is still
    // 0.5.
    line.SetPositionCount(0);
    Sync().UpdateChangedRenderers(Scene());
    EXPECT_EQ(line.GetRenderData().worldAABB.GetCenter(), Vector3f(10, 0, 0));
    EXPECT_EQ(line.GetRenderData().worldAABB.GetExtent(), Vector3f(0, 0, 0));
}

TEST_F(LineRendererWorld, TheFirstBoundsUpdateTakesTheMatrixAsThePreviousOne)
{
    LineRenderer& line = MakeLine({Vector3f(0, 0, 0), Vector3f(1, 0, 0)}, Vector3f(3, 0, 0));
    Sync().AdvanceFrame();
    Sync().UpdateChangedRenderers(Scene());
    // A previous matrix left at some initial value would make the line seem to have moved to x = 3
    // within its first frame.
    EXPECT_EQ(line.GetRenderData().previousWorldMatrix.GetPosition(), Vector3f(3, 0, 0));
    EXPECT_EQ(line.GetRenderData().worldMatrix.GetPosition(), Vector3f(3, 0, 0));
    Sync().AdvanceFrame();
    line.GetGameObject().QueryTransform()->SetPosition(Vector3f(5, 0, 0));
    Sync().UpdateChangedRenderers(Scene());
    EXPECT_EQ(line.GetRenderData().previousWorldMatrix.GetPosition(), Vector3f(3, 0, 0)) << "the last frame's";
    EXPECT_EQ(line.GetRenderData().worldMatrix.GetPosition(), Vector3f(5, 0, 0));
}

TEST_F(LineRendererWorld, JobsOnFourWorkersWhileTheMainThreadEditsPointsFreeEveryRecordOnce)
{
    test::ScopedJobWorkers workers(4);
    std::vector<LineRenderer*> lines;
    for (int i = 0; i < 1000; ++i)
    {
        LineRenderer& line = MakeLine({Vector3f(float(i), 0, -5), Vector3f(float(i) + 1, 1, -5), Vector3f(float(i) + 2, 0, -5)});
        // The corner count cycles through 0, 1 and 2, so neighbouring strips differ in how they
        // are built and the jobs are not all alike.
        line.GetWritableParameters().numCornerVertices = i % 3;
        lines.push_back(&line);
    }
    std::vector<RendererCore*> cores(lines.begin(), lines.end());
    Matrix4x4f view = Matrix4x4f::Identity();
    for (int frame = 0; frame < 3; ++frame)
    {
        // Called directly and not through Prepare, which completes the jobs before it returns and
        // would leave nothing for the edits to run against.
        LineRenderer::PrepareGeometryJobs(cores.data(), static_cast<int32_t>(cores.size()), nullptr, &view);
        // While the jobs run: every line's points and parameters are written (copies, as jobs
        // hold the records).
        for (size_t i = 0; i < lines.size(); ++i)
        {
            // Index 1 is valid in each frame, since the counts set below are at least 2. A job
            // that still reads the old points keeps them alive through its own reference while the
            // line moves on to a copy.
            lines[i]->SetPosition(1, Vector3f(float(i), float(frame), -5));
            lines[i]->SetPositionCount(2 + (int32_t(i) + frame) % 3);
            LineRenderer::SetWidthMultiplierProperty(*lines[i], 0.5f + float(frame));
        }
        // The jobs are finished after this call; reference counts read earlier could still include
        // those of running jobs.
        device.GetGeometryJobTasks().ReleasePendingChunk(device);
        for (LineRenderer* line : lines)
        {
            // The one holder is the line itself. A higher count would be a reference that a job
            // kept, a lower one a release too many.
            EXPECT_EQ(line->GetSharedPositions().GetRefCount(), 1);
            EXPECT_EQ(line->GetParameters().GetRefCount(), 1);
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
