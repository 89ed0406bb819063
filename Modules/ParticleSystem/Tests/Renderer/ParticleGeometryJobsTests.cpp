// Particle geometry jobs on a recording device whose dynamic geometry lives in host memory: the
// requests one preparation makes (vertex and shared index counts, no index job for meshes alone,
// nothing for mode None, the 32-bit index warning), the renderers' offsets against where the
// device placed each record, the quad indices and vertices the jobs wrote, the CPU fence the next
// update waits on before the next scheduling, and a system destroyed while its jobs wait, freed by
// the last of them.
#include "Modules/ParticleSystem/Renderer/ParticleGeometryJobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/Serialization/Tests/Fixtures/CountingTestHeap.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Geometry/BillboardQuadWriters.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A copy by value of one job record's counts, strides and placement, so a test can compare them
// after the jobs without touching the job data again.
struct PlacedRecord
{
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t vertexStride;
    uint32_t indexStride;
    // Where the device put the record in its chunk (-1: nowhere).
    int64_t vertexByte;
    int64_t indexByte;
};

// The recording device that also notes each request's records as the device placed them (read
// in the clean-up, which the device runs after the jobs), and can hold a request back.
class GeometryJobDevice : public test::ChunkSpyDevice
{
public:
    // Puts PlaceThenCombine where the caller's combine function would go and keeps the real one in
    // m_Combine, which PlaceThenCombine calls at its end. A held request takes the same first
    // steps, so RunHeld needs neither a new entry nor the combine function again.
    void ScheduleDynamicGeometryJobs(DynamicGeometryJobFillFunction fill, DynamicGeometryJobCombineFunction combine,
                                     DynamicGeometryJobFinishFunction finish, DynamicGeometryJobData* jobData, uint32_t count,
                                     GfxPrimitiveType topology, DynamicGeometryChunkHandle& outChunk) override
    {
        // The callbacks are plain function pointers that receive only the job data, so they find
        // the device through this static. It names the last device that scheduled, so requests of
        // two devices must not overlap.
        s_Current = this;
        m_Combine = combine;
        // Added before any job can run, because PlaceThenCombine writes into the last entry. The
        // size of requests therefore counts the schedule calls, held ones included.
        requests.emplace_back();
        if (holdBack)
        {
            m_Held = Held{fill, finish, jobData, count, topology};
            // Passes no functions and a count of zero, so nothing runs and no reference is given
            // back until RunHeld hands over the stored arguments.
            SpyGfxDevice::ScheduleDynamicGeometryJobs(nullptr, nullptr, nullptr, nullptr, 0, topology, outChunk);
            return;
        }
        // Set before scheduling, since SlowFill calls through it and may already be running on a
        // worker when the call below returns.
        s_Fill = fill;
        ChunkSpyDevice::ScheduleDynamicGeometryJobs(slowFills && fill != nullptr ? &SlowFill : fill, &PlaceThenCombine, finish, jobData, count,
                                                    topology, outChunk);
    }
    // Calls the base class directly rather than the override above: the request is not counted
    // twice, and its records land in the entry added when it was held. The chunk handle is local
    // and dropped, as the first caller already has its own.
    void RunHeld()
    {
        DynamicGeometryChunkHandle chunk;
        holdBack = false;
        ChunkSpyDevice::ScheduleDynamicGeometryJobs(m_Held.fill, &PlaceThenCombine, m_Held.finish, m_Held.jobData, m_Held.count, m_Held.topology,
                                                    chunk);
    }

    // One entry for each schedule call, in order. An entry stays empty until that request's
    // combine step has run.
    std::vector<std::vector<PlacedRecord>> requests;
    bool holdBack = false;
    // Each fill first sleeps a few milliseconds (so that a wait that does not wait returns before
    // the jobs end), then counts itself done.
    bool slowFills = false;
    // Atomic because fills can run on several workers at once, and static because SlowFill has no
    // device at hand. It keeps its value between tests, so a test sets it to zero before
    // scheduling.
    inline static std::atomic<uint32_t> s_FillsDone{0};

private:
    static void SlowFill(void* jobData, uint32_t index)
    {
        Thread::SleepSeconds(0.005);
        s_Fill(jobData, index);
        // Counted only after the real fill has returned, so a count of 4 means four finished
        // fills, not four started ones.
        ++s_FillsDone;
    }
    inline static DynamicGeometryJobFillFunction s_Fill = nullptr;

    static void PlaceThenCombine(void* jobData)
    {
        GeometryJobDevice& device = *s_Current;
        // The one pointer is read both as the record array's type and, in the loop, as the
        // particle job data holding the count. This works only while the DynamicGeometryJobData
        // part lies at the start of ParticleGeometryJobData.
        const auto* data = static_cast<DynamicGeometryJobData*>(jobData);
        // The newest chunk is the one this request was placed in. With no chunk recorded the bases
        // are null, and the offsets below all become -1.
        const test::RecordedChunk* chunk = device.Chunks().chunks.empty() ? nullptr : &device.Chunks().chunks.back();
        // Turns a record's pointer into a byte distance from the start of the chunk's storage: a
        // record 1,728 bytes in gives 1728. A null on either side gives -1, which keeps "not
        // placed" apart from offset 0.
        const auto offset = [](const void* at, const void* base) {
            return at == nullptr || base == nullptr ? int64_t(-1) : int64_t(static_cast<const uint8_t*>(at) - static_cast<const uint8_t*>(base));
        };
        std::vector<PlacedRecord>& placed = device.requests.back();
        for (uint32_t i = 0; i < static_cast<const ParticleGeometryJobData*>(jobData)->count; ++i)
        {
            const DynamicGeometryJobRecord& r = data->records[i];
            placed.push_back(PlacedRecord{r.vertexCount, r.indexCount, r.vertexStride, r.indexStride,
                                          offset(r.vertexData, chunk != nullptr ? chunk->vertices.data() : nullptr),
                                          offset(r.indexData, chunk != nullptr ? chunk->indices.data() : nullptr)});
        }
        // Must come last: the real combine takes over the job data, so the records are copied
        // before it and nothing here reads them afterwards.
        device.m_Combine(jobData);
    }

    // The arguments of a held request. The combine function is absent because m_Combine already
    // has it, and jobData is a borrowed pointer that must stay valid until RunHeld.
    struct Held
    {
        DynamicGeometryJobFillFunction fill = nullptr;
        DynamicGeometryJobFinishFunction finish = nullptr;
        DynamicGeometryJobData* jobData = nullptr;
        uint32_t count = 0;
        GfxPrimitiveType topology = kPrimitiveTriangles;
    };
    inline static GeometryJobDevice* s_Current = nullptr;
    DynamicGeometryJobCombineFunction m_Combine = nullptr;
    Held m_Held;
};

// Plain pointers without ownership: destroying the game object takes the system and the renderer
// with it, after which none of the three may be used.
struct SystemObject
{
    GameObject* gameObject = nullptr;
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = nullptr;
};

class ParticleGeometryJobsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        camera.viewSizeFactor = 2.0f;
        camera.projectionFactor = 1.0f;
        view.SetIdentity();
        // Moves the world 20 units along the view's z axis, so the particles, which lie at x 0 to
        // 6, are not at the camera's own position.
        view(2, 3) = -20.0f;
        // The capability is shared by the whole process and one test turns it off, so its value is
        // saved here and put back in TearDown.
        wide32 = GraphicsCapabilitiesInstance().has32BitIndexBuffer;
    }
    void TearDown() override
    {
        // Waits before anything is destroyed, as running jobs still hold particle stores and write
        // to the device. The objects go next, while the device is still registered.
        GetParticleSystemManager().WaitForGeometryJobs();
        for (SystemObject& object : m_Objects)
            DestroyObjectImmediate(object.gameObject);
        GraphicsCapabilitiesInstance().has32BitIndexBuffer = wide32;
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }

    // Adds only the particle system and then looks the renderer up on the same object, so it
    // relies on the renderer arriving together with the system. The returned reference stays valid
    // while more systems are added.
    SystemObject& AddSystem(size_t particles, ParticleSystemRenderMode renderMode = kParticleSystemRenderBillboard)
    {
        SystemObject& object = m_Objects.emplace_back();
        object.gameObject = CreateGameObject("Particles", "Transform", nullptr);
        object.system = static_cast<ParticleSystem*>(AddComponent(*object.gameObject, ParticleSystem::GetStaticTypeRecord()));
        object.renderer = object.gameObject->QueryComponent<ParticleSystemRenderer>();
        object.renderer->m_RenderMode = renderMode;
        Fill(object.system->GetParticles(), particles);
        return object;
    }
    // Gives each particle a known place and size: x runs 0 to 6 and starts again, so particle 8 is
    // at x = 1, with a size of 0.5. The expected vertex positions are worked out from these
    // values.
    static void Fill(ParticleStore& store, size_t particles)
    {
        store.Reserve(particles);
        store.Resize(particles);
        for (size_t i = 0; i < particles; ++i)
        {
            store.Floats(kParticlePositionX)[i] = static_cast<float>(i % 7);
            store.Floats(kParticleStartSizeX)[i] = 0.5f;
            store.Floats(kParticleInvStartLifetime)[i] = 1.0f;
            store.Words(kParticleColor)[i] = 0xFFFFFFFFu;
        }
    }
    void Prepare()
    {
        std::vector<RendererCore*> cores;
        // The renderers go in the order they were added, so while none is skipped, record i of the
        // request belongs to m_Objects[i].
        for (SystemObject& object : m_Objects)
            cores.push_back(object.renderer);
        PrepareGeometryJobs(device, cores.data(), static_cast<int32_t>(cores.size()), camera, view);
        // A direct device places no CPU fence: it completes the jobs itself before the chunk ends.
        EXPECT_EQ(GetParticleSystemManager().GetGeometryFence(kParticleGeometryKindFirst), 0u);
        // Ends the chunk this preparation left open. The tests read records, chunk bytes and
        // reference counts only after this point.
        device.GetGeometryJobTasks().ReleasePendingChunk(device);
    }
    // Needs at least one request. The reference holds only until the next one, because growing the
    // outer vector can move its entries.
    const std::vector<PlacedRecord>& LastRequest() { return device.requests.back(); }

    GeometryJobDevice device;
    ParticleCameraState camera;
    Matrix4x4f view;
    // A deque, since its elements stay where they are when more are appended; the tests keep
    // references from AddSystem across later calls.
    std::deque<SystemObject> m_Objects;
    bool wide32 = true;
};

// One record for each system, in order, and a last one for the quad indices they share. That last
// record is sized for the largest system, not for the sum.
TEST_F(ParticleGeometryJobsTest, TwoBillboardSystemsShareOneChunkAndOneQuadIndexJob)
{
    SystemObject& ten = AddSystem(10);
    SystemObject& three = AddSystem(3);
    Prepare();
    ASSERT_EQ(device.requests.size(), 1u);
    const std::vector<PlacedRecord>& records = LastRequest();
    ASSERT_EQ(records.size(), 3u);
    // Vertices are reserved for whole groups of four particles: 10 particles round up to 3 groups,
    // 12 quads and 48 vertices, while 3 particles take one group of 16.
    EXPECT_EQ(records[0].vertexCount, 48u) << "16 ceil(10 / 4)";
    EXPECT_EQ(records[1].vertexCount, 16u);
    EXPECT_EQ(records[2].vertexCount, 0u);
    EXPECT_EQ(records[2].indexCount, 72u) << "6 x 12 quads";
    EXPECT_EQ(records[2].vertexStride, 1u);
    EXPECT_EQ(records[2].indexStride, 2u);
    // Sharing works because every quad has the same index pattern relative to its system's first
    // vertex; only the vertex offset differs between the two.
    EXPECT_EQ(ten.renderer->frameGeometry.indexByteOffset, three.renderer->frameGeometry.indexByteOffset);
    EXPECT_EQ(ten.renderer->frameGeometry.vertexByteOffset, static_cast<uint64_t>(records[0].vertexByte));
    EXPECT_EQ(three.renderer->frameGeometry.vertexByteOffset, static_cast<uint64_t>(records[1].vertexByte));
    // At 36 bytes a vertex the second system starts at byte 1728, straight after the first one's
    // reserved vertices, unused ones included.
    EXPECT_EQ(three.renderer->frameGeometry.vertexByteOffset, 48u * 36u);
    EXPECT_EQ(static_cast<int64_t>(ten.renderer->frameGeometry.indexByteOffset), records[2].indexByte);
    EXPECT_EQ(ten.renderer->frameGeometry.particleCount, 10u);
    EXPECT_EQ(ten.renderer->frameGeometry.geometryChunk.chunkIndex, three.renderer->frameGeometry.geometryChunk.chunkIndex);
    EXPECT_GE(ten.renderer->frameGeometry.geometryChunk.chunkIndex, 0);
    // The jobs wrote the quad pattern and the vertices, then gave the stores back.
    const test::RecordedChunk& chunk = device.Chunks().chunks.back();
    // Two triangles for each quad, 0 1 2 and 0 2 3; the next quad repeats them with 4 added.
    const std::vector<uint16_t> firstQuads(chunk.indices.begin(), chunk.indices.begin() + 12);
    EXPECT_EQ(firstQuads, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // The last index of quad 11, the twelfth: 4 x 11 + 3 = 47.
    EXPECT_EQ(chunk.indices[71], 47u);
    float x;
    // Skips the first system's 48 vertices and then one quad of 4, which lands on corner 0 of
    // particle 1. That particle is at x = 1 with half a size of 0.25, so the corner is at 0.75.
    std::memcpy(&x, chunk.vertices.data() + 48 * 36 + 4 * 36, 4);
    EXPECT_NEAR(x, 1.0f - 0.25f, 1e-5) << "the second quad of the 3-particle system, corner 0";
    // One reference is the system's own. A higher count would mean that a job kept the store.
    EXPECT_EQ(ten.system->GetParticles().refCount.load(), 1);
    EXPECT_EQ(three.system->GetParticles().refCount.load(), 1);
}

TEST_F(ParticleGeometryJobsTest, TwentyThousandParticlesReserveTheirQuadsAndTheLargestIndexRange)
{
    AddSystem(20000);
    Prepare();
    const std::vector<PlacedRecord>& records = LastRequest();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].vertexCount, 80000u);
    // 16-bit indices reach vertex 65535, the last corner of quad 16,383. So 16,384 quads of 6
    // indices are the most one range can use, and a larger system reuses them in further ranges,
    // although its vertices are all reserved.
    EXPECT_EQ(records[1].indexCount, 98304u) << "16384 quads";
}

// Builds one triangle with indices 0, 1, 2. With wideIndices only the storage format changes, not
// the values, so it is the format itself that decides in the narrow-device test. The caller
// deletes the mesh.
Mesh* MakeTriangleMesh(bool wideIndices)
{
    Mesh* mesh = test::ProduceForTest<Mesh>();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    mesh->SetSubMeshCount(1, false);
    const uint32_t triangle[3] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, kMeshTopologyTriangles, true, 0);
    if (wideIndices)
        mesh->SetIndexFormat(kMeshIndexFormat32);
    return mesh;
}

TEST_F(ParticleGeometryJobsTest, MeshSystemsAloneNeedNoQuadIndicesAndModeNoneNothing)
{
    Mesh* mesh = MakeTriangleMesh(false);
    SystemObject& meshes = AddSystem(5, kParticleSystemRenderMesh);
    meshes.renderer->SetMesh(0, mesh->GetInstanceID());
    meshes.renderer->UpdateMeshes();
    Prepare();
    ASSERT_EQ(device.requests.size(), 1u);
    ASSERT_EQ(LastRequest().size(), 1u) << "no shared index job";
    // Five copies of a mesh with 3 vertices and 3 indices. The record carries its own indices,
    // which is why no shared quad record follows it.
    EXPECT_EQ(LastRequest()[0].vertexCount, 15u);
    EXPECT_EQ(LastRequest()[0].indexCount, 15u);
    EXPECT_EQ(meshes.renderer->frameGeometry.meshList.count, 1u);
    EXPECT_EQ(meshes.system->GetParticles().refCount.load(), 1) << "the mesh's shared data and the store given back";
    DestroyObjectImmediate(meshes.gameObject);
    // The object is already destroyed, so it must leave the list, or the next Prepare and TearDown
    // would use dead pointers.
    m_Objects.clear();

    AddSystem(8, kParticleSystemRenderNone);
    // Drops the recorded calls of the first preparation but not the requests, so the count
    // expected below is still 1, the entry of the mesh system.
    device.ClearCalls();
    Prepare();
    EXPECT_EQ(device.requests.size(), 1u) << "no request at all";
    const std::vector<std::string> names = device.Names();
    EXPECT_EQ(std::find(names.begin(), names.end(), "InsertCpuFence"), names.end());
    Object::Delete(mesh);
}

// Both renderers use the same wide mesh and both are skipped, but only the first in order is named
// in the log. With no renderer left, the device gets no request.
TEST_F(ParticleGeometryJobsTest, WideMeshIndicesOnANarrowDeviceWarnOnceAndDrawNothing)
{
    GraphicsCapabilitiesInstance().has32BitIndexBuffer = false;
    Mesh* mesh = MakeTriangleMesh(true);
    SystemObject& first = AddSystem(4, kParticleSystemRenderMesh);
    SystemObject& second = AddSystem(4, kParticleSystemRenderMesh);
    for (SystemObject* object : {&first, &second})
    {
        object->renderer->SetMesh(0, mesh->GetInstanceID());
        object->renderer->UpdateMeshes();
    }
    test::LogCapture log;
    Prepare();
    int warnings = 0;
    for (const test::CapturedRecord& record : log.Records())
        if (record.message.find("Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this platform.") !=
            std::string::npos)
        {
            ++warnings;
            // The record's instance ID ties the warning to the first renderer; the second is
            // skipped silently.
            EXPECT_EQ(record.instanceID, first.renderer->GetInstanceID());
        }
    EXPECT_EQ(warnings, 1) << "once per preparation";
    EXPECT_TRUE(device.requests.empty());
    EXPECT_EQ(first.renderer->frameGeometry.meshList.indexCount, 0u);
    EXPECT_EQ(first.system->GetParticles().refCount.load(), 1);
    Object::Delete(mesh);
}

// Two mesh systems of 6,000 particles on a 65,000-vertex mesh need 390 million vertices each,
// past 4 GB at any stride: each gets no job (one error for the preparation), while the billboard
// systems before and after them keep theirs, placed as if the large ones were not there.
TEST_F(ParticleGeometryJobsTest, RenderersWhoseBytesPassFourGigabytesGetNoJobAndTheOthersKeepTheirs)
{
    Mesh* mesh = test::ProduceForTest<Mesh>();
    // 6,000 x 65,000 is 390,000,000 vertices. Even at 12 bytes, a bare position of three floats,
    // that is 4,680,000,000 bytes, above the 4,294,967,296 that 32 bits can count.
    constexpr uint32_t kMeshVertices = 65000;
    std::vector<Vector3f> positions(kMeshVertices);
    for (uint32_t i = 0; i < kMeshVertices; ++i)
        positions[i] = Vector3f(static_cast<float>(i % 17), static_cast<float>(i / 17), 0.0f);
    mesh->SetVertices(positions.data(), kMeshVertices);
    mesh->SetSubMeshCount(1, false);
    // One small triangle keeps the index side at 3 x 6,000 for each system, so only the vertex
    // bytes can pass the limit.
    const uint32_t triangle[3] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, kMeshTopologyTriangles, true, 0);

    SystemObject& before = AddSystem(10);
    SystemObject& large = AddSystem(6000, kParticleSystemRenderMesh);
    SystemObject& larger = AddSystem(6000, kParticleSystemRenderMesh);
    SystemObject& after = AddSystem(3);
    for (SystemObject* object : {&large, &larger})
    {
        object->renderer->SetMesh(0, mesh->GetInstanceID());
        object->renderer->UpdateMeshes();
    }
    test::LogCapture log;
    Prepare();
    int errors = 0;
    for (const test::CapturedRecord& record : log.Records())
        if (record.message.find("exceeds 4 GB") != std::string::npos)
        {
            ++errors;
            EXPECT_EQ(record.instanceID, large.renderer->GetInstanceID());
        }
    EXPECT_EQ(errors, 1) << "once per preparation";
    ASSERT_EQ(device.requests.size(), 1u);
    const std::vector<PlacedRecord>& records = LastRequest();
    ASSERT_EQ(records.size(), 3u) << "the two billboard systems and the shared indices";
    EXPECT_EQ(records[0].vertexCount, 48u);
    // The fourth system has the second record: a skipped renderer leaves no empty record behind,
    // so record numbers and system numbers differ here.
    EXPECT_EQ(records[1].vertexCount, 16u);
    EXPECT_EQ(records[2].indexCount, 72u);
    EXPECT_EQ(after.renderer->frameGeometry.vertexByteOffset, 48u * 36u);
    EXPECT_EQ(static_cast<int64_t>(after.renderer->frameGeometry.vertexByteOffset), records[1].vertexByte);
    EXPECT_EQ(before.renderer->frameGeometry.particleCount, 10u);
    EXPECT_EQ(after.renderer->frameGeometry.particleCount, 3u);
    for (SystemObject* object : {&large, &larger})
    {
        // A zero particle count is how the frame state says there is nothing to draw, although the
        // store still holds 6,000 particles.
        EXPECT_EQ(object->renderer->frameGeometry.particleCount, 0u) << "its draws skip it";
        EXPECT_EQ(object->system->GetParticles().refCount.load(), 1) << "no job holds its store";
    }
    EXPECT_EQ(before.system->GetParticles().refCount.load(), 1);
    Object::Delete(mesh);
}

// The choice follows the squared length of the pivot, so the limit lies between 0.002² + 0.002² =
// 0.000008 and 0.004² = 0.000016.
TEST(ParticleGeometryMembers, ThePivotThresholdChoosesTheLevel)
{
    ParticleStore store(kMemParticles);
    ParticleParameterSnapshot parameters;
    ParticleTextureSheetView sheet;
    parameters.pivot = Vector3f(0.002f, 0.002f, 0.0f);
    EXPECT_FALSE(ChooseBillboardQuadMember(parameters, store, sheet).general) << "0.000008";
    parameters.pivot = Vector3f(0.004f, 0.0f, 0.0f);
    EXPECT_TRUE(ChooseBillboardQuadMember(parameters, store, sheet).general) << "0.000016";
    // With the pivot back at zero, the per-axis size is the only thing left that can ask for the
    // general member.
    parameters.pivot = Vector3f(0, 0, 0);
    store.Enable3DSize();
    EXPECT_TRUE(ChooseBillboardQuadMember(parameters, store, sheet).general) << "per-axis size";
    parameters.renderMode = kParticleSystemRenderMesh;
    EXPECT_FALSE(ChooseBillboardQuadMember(parameters, store, sheet).valid);
}

// Mixes strides within one chunk, where each system's offset depends on the counts and strides of
// those before it, and compares the offsets stored on the renderers with the addresses the device
// handed out.
TEST_F(ParticleGeometryJobsTest, OffsetsEqualTheDevicesPlacementByteForByte)
{
    // Stream lists of 24, 28, 36, 52 and 60 bytes a vertex.
    const std::vector<std::vector<int32_t>> lists = {{0, 3, 4}, {0, 3, 4, 8}, {0, 1, 3, 4}, {0, 1, 3, 4, 26}, {0, 1, 3, 4, 26, 13}};
    // Entry i is the stride of lists[i]. From list to list, stream 8 adds 4 bytes, stream 1 adds
    // 12, stream 26 adds 16 and stream 13 adds 8.
    const uint32_t strides[5] = {24, 28, 36, 52, 60};
    // The fixed seed makes each run draw the same rounds, so a failing round and system number can
    // be reproduced.
    std::mt19937 random(77u);
    for (int round = 0; round < 20; ++round)
    {
        for (SystemObject& object : m_Objects)
            DestroyObjectImmediate(object.gameObject);
        m_Objects.clear();
        const int systems = 1 + static_cast<int>(random() % 6);
        std::vector<uint32_t> expectedStrides;
        for (int s = 0; s < systems; ++s)
        {
            const size_t which = random() % lists.size();
            SystemObject& object = AddSystem(1 + random() % 70);
            object.renderer->SetActiveVertexStreams(lists[which].data(), static_cast<int32_t>(lists[which].size()));
            expectedStrides.push_back(strides[which]);
        }
        const size_t before = device.requests.size();
        Prepare();
        ASSERT_EQ(device.requests.size(), before + 1);
        const std::vector<PlacedRecord>& records = LastRequest();
        ASSERT_EQ(records.size(), static_cast<size_t>(systems) + 1);
        for (int s = 0; s < systems; ++s)
        {
            const ParticleGeometryFrameState& frame = m_Objects[s].renderer->frameGeometry;
            EXPECT_EQ(records[s].vertexStride, expectedStrides[s]);
            EXPECT_EQ(static_cast<int64_t>(frame.vertexByteOffset), records[s].vertexByte) << "round " << round << " system " << s;
            // The shared indices are the last record, at position systems, and each renderer of
            // the round must point to them.
            EXPECT_EQ(static_cast<int64_t>(frame.indexByteOffset), records[systems].indexByte);
        }
    }
}

// A threading-mode-2 client in front of the recording device, its render thread running.
struct ThreadedDevice
{
    // The threading mode is set before the client is created, and the backend is attached before
    // the render thread starts, as that thread passes the recorded calls on to it.
    ThreadedDevice()
    {
        previousOwner = GetBackendGfxDeviceOwnerThread();
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        // The schedule calls reach the backend on the render thread, while this thread is
        // registered as the owner, so the check for the owner has to be off.
        backend.SetExpectOwnerThread(false);
        SetGfxThreadingMode(kGfxThreadingModeThreaded);
        client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, kGfxDeviceClientPrimary, 1u << 20);
        client->AttachBackend(&backend);
        client->StartRenderThread();
    }
    ~ThreadedDevice()
    {
        // The client finishes and goes first, while the backend it forwards to still exists; the
        // threading mode and the owner thread are put back only when no client uses them.
        client->FinishRendering();
        client.reset();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        SetBackendGfxDeviceOwnerThread(previousOwner);
    }
    // Reads a log that the render thread writes, so it is called only once a wait has shown that
    // the schedule went through.
    size_t Schedules()
    {
        size_t count = 0;
        for (const std::string& name : backend.Names())
            count += name == "ScheduleDynamicGeometryJobs" ? 1 : 0;
        return count;
    }

    GeometryJobDevice backend;
    std::unique_ptr<GfxDeviceClient> client;
    ThreadId previousOwner{};
};

// Runs three frames, so that a fence or reference left over from one frame would show up in the
// next.
TEST_F(ParticleGeometryJobsTest, WithAThreadedDeviceTheNextUpdateWaitsOnTheCpuFence)
{
    SystemObject& object = AddSystem(6);
    ThreadedDevice threaded;
    SetCurrentGfxDevice(threaded.client.get());
    RendererCore* core = object.renderer;
    for (int frame = 0; frame < 3; ++frame)
    {
        // Cleared each frame, so that a valid index below can only come from this frame's
        // preparation.
        object.renderer->frameGeometry.geometryChunk = DynamicGeometryChunkHandle();
        PrepareGeometryJobs(*threaded.client, &core, 1, camera, view);
        // The handle is the client's, made before the render thread takes the chunk.
        EXPECT_GE(object.renderer->frameGeometry.geometryChunk.chunkIndex, 0) << frame;
        const uint32_t fence = GetParticleSystemManager().GetGeometryFence(kParticleGeometryKindFirst);
        EXPECT_NE(fence, 0u) << "a threaded device places a CPU fence";
        // The next update: past the fence the render thread has scheduled, and the jobs are waited for.
        GetParticleSystemManager().WaitForGeometryJobs();
        EXPECT_EQ(threaded.Schedules(), static_cast<size_t>(frame + 1)) << "the schedule happened before the wait returned";
        EXPECT_EQ(object.system->GetParticles().refCount.load(), 1) << "the jobs are done";
        // The wait also resets the stored fence, so a second wait has no old fence to wait on.
        EXPECT_EQ(GetParticleSystemManager().GetGeometryFence(kParticleGeometryKindFirst), 0u);
    }
    // Comes before the threaded device goes out of scope, so the current device never points to a
    // destroyed client and TearDown works with the fixture's device.
    SetCurrentGfxDevice(&device);
}

// Follows the store's reference count from 2 while the job waits, to 1 when the component is
// destroyed, to 0 when the job ends. The counting heap shows whether the memory went with the last
// one.
TEST_F(ParticleGeometryJobsTest, ASystemDestroyedWhileItsJobsWaitIsFreedByTheLastOfThem)
{
    test::CountingTestHeap heap;
    const MemoryLabel label = GetMemorySystem().AddCustomAllocator(&heap);
    ASSERT_GE(label, kMemFirstCustomLabel);
    {
        GameObject* gameObject = CreateGameObject("Doomed", "Transform", nullptr);
        // Produced by hand because the label has to be given at creation to make the system
        // allocate from the counting heap. The renderer is then added separately, and the object
        // stays out of m_Objects since the test destroys it itself.
        ParticleSystem* system = static_cast<ParticleSystem*>(
            ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, label, CreationMode::kRegister));
        gameObject->AddComponentInternal(system);
        ParticleSystemRenderer* renderer =
            static_cast<ParticleSystemRenderer*>(AddComponent(*gameObject, ParticleSystemRenderer::GetStaticTypeRecord()));
        Fill(system->GetParticles(), 9);
        // Without live blocks here, the zero expected at the end would prove nothing.
        ASSERT_GT(heap.LiveBlocks(), 0u);
        device.holdBack = true;
        RendererCore* core = renderer;
        PrepareGeometryJobs(device, &core, 1, camera, view);
        EXPECT_EQ(system->GetParticles().refCount.load(), 2) << "the job holds one";
        DestroyObjectImmediate(gameObject);
        EXPECT_GT(heap.LiveBlocks(), 0u) << "the store and modules outlive the component";
        // Only now do the jobs read the particles, after their component is gone; the reference
        // they hold is what keeps that memory alive.
        device.RunHeld();
        device.GetGeometryJobTasks().ReleasePendingChunk(device);
    }
    EXPECT_EQ(heap.LiveBlocks(), 0u) << "the last job freed the store and the module block";
    // Comes after the last block is freed, and before the heap, a local of this test, goes away.
    GetMemorySystem().RemoveCustomAllocator(label);
}

// With no chunk there is nothing to fill, yet the store's reference was already taken, so the
// request must still run to its clean-up to give it back.
TEST_F(ParticleGeometryJobsTest, AChunkTheDeviceRefusesStillGivesTheReferencesBack)
{
    SystemObject& object = AddSystem(12);
    device.Chunks().refuse = true;
    Prepare();
    EXPECT_EQ(object.system->GetParticles().refCount.load(), 1);
    EXPECT_LT(object.renderer->frameGeometry.geometryChunk.chunkIndex, 0) << "draws find no chunk";
    device.Chunks().refuse = false;
}

// Shows that the wait itself blocks. The fills sleep on two workers, so a wait that returned early
// would find fewer than four counted.
TEST_F(ParticleGeometryJobsTest, OnADirectDeviceWithWorkersTheWaitLastsUntilEveryJobRan)
{
    test::ScopedJobWorkers workers(2);
    AddSystem(10);
    AddSystem(7);
    AddSystem(3);
    device.slowFills = true;
    GeometryJobDevice::s_FillsDone = 0;
    std::vector<RendererCore*> cores;
    for (SystemObject& object : m_Objects)
        cores.push_back(object.renderer);
    // Called directly instead of through Prepare, which also releases the pending chunk. That
    // would complete the jobs by itself and hide whether WaitForGeometryJobs waits.
    PrepareGeometryJobs(device, cores.data(), static_cast<int32_t>(cores.size()), camera, view);
    EXPECT_EQ(GetParticleSystemManager().GetGeometryFence(kParticleGeometryKindFirst), 0u) << "a direct device places no CPU fence";
    GetParticleSystemManager().WaitForGeometryJobs();
    EXPECT_EQ(GeometryJobDevice::s_FillsDone.load(), 4u) << "three systems and the shared quad indices";
    for (SystemObject& object : m_Objects)
        EXPECT_EQ(object.system->GetParticles().refCount.load(), 1) << "every job gave its reference back";
    device.slowFills = false;
    device.GetGeometryJobTasks().ReleasePendingChunk(device);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
