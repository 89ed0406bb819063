// The physics engine's cloth beside Bullet's btSoftBody on the same work: a 32 x 32 sheet
// hanging from its top row for 300 frames of 1/60 s, with the same particles, the same links
// (grid edges, cell diagonals and bending pairs) and two solver iterations a frame.
//
// The skinned renderers' side of the cloth: 20 renderers of a 32 x 32 grid (1,024 vertices,
// position and normal, two bones each) skinned into their CPU arrays, handed to their cloth and
// uploaded with the particles' bounds (the cloth's stand-in takes the arrays and leaves them),
// against the frame's skinning of the same renderers without cloth, both on the calling thread.

#include <benchmark/benchmark.h>

#include <BulletSoftBody/btDefaultSoftBodySolver.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "PlatformLayers/PhysicsEngine/Cloth/PxCloth.h"
#include "PlatformLayers/PhysicsEngine/PhysicsEngine.h"
#include "Benchmarks/Support/BenchmarkPhysicsLayer.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace physx;

// Both sheets are built from these values: 32 x 32 = 1,024 particles, 31 gaps of 0.05 along a side
// (1.55 in all), and 300 steps of 1/60 s, which is 5 s of motion.
constexpr int kSide = 32;
constexpr float kSpacing = 0.05f;
constexpr int kFrames = 300;
constexpr float kFrameDt = 1.0f / 60.0f;
// Two iterations a frame.
constexpr float kSolverFrequency = 120.0f;

// The cloth module is registered in the constructor body, when the base has already made its
// physics object; the fabric and cloth calls below rely on both being there.
struct ClothLayer : morix::bench::PhysicsLayerScene
{
    ClothLayer() { PxRegisterCloth(*physics); }
};

// Each round builds a new sheet while the timer is paused, so the 300 frames start from the same
// flat, resting state and no round inherits the motion of the one before.
void BM_ClothSheetMorix(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        ClothLayer layer;
        std::vector<PxClothParticle> particles;
        std::vector<PxU32> triangles;
        // Particles go in row by row, so particle (r, c) has index r * 32 + c; the triangles below
        // and the final read at 1023 count on that order. An inverse weight of 0 in row 0 makes
        // those particles immovable, which is what the sheet hangs from.
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                particles.push_back({PxVec3(c * kSpacing, -r * kSpacing, 0.0f), r == 0 ? 0.0f : 1.0f});
        for (int r = 0; r + 1 < kSide; ++r)
            for (int c = 0; c + 1 < kSide; ++c)
            {
                const PxU32 i = PxU32(r * kSide + c);
                // Two triangles a cell, sharing the diagonal from i + 1 to i + kSide: cell 0 gives
                // {0, 32, 1} and {1, 32, 33}. The loops stop one short of the last row and column,
                // so 31 x 31 cells make 1,922 triangles.
                triangles.insert(triangles.end(), {i, i + kSide, i + 1, i + 1, i + kSide, i + kSide + 1});
            }
        PxClothMeshDesc desc;
        // Points and inverse masses are two strided views into the one particle array, stepping a
        // whole PxClothParticle each time. The description holds pointers, not copies, so
        // particles and triangles must not grow or go away before the fabric is made.
        desc.points = {PxU32(particles.size()), sizeof(PxClothParticle), &particles[0].pos};
        desc.invMasses = {PxU32(particles.size()), sizeof(PxClothParticle), &particles[0].invWeight};
        desc.triangles = {PxU32(triangles.size() / 3), 3 * sizeof(PxU32), triangles.data()};
        // The direction given is -y, the way the rows run down from the pinned one.
        PxClothFabric* fabric = PxClothFabricCreate(*layer.physics, desc, PxVec3(0, -1, 0), true);
        PxCloth* cloth = PxCreateCloth(*layer.physics, PxTransform(), *fabric, particles.data());
        // The frequency is per second, so the iteration count depends on the step: 120 x 1/60 = 2.
        // Changing kFrameDt alone would break the match with the two iterations set on the Bullet
        // side.
        cloth->setSolverFrequency(kSolverFrequency);
        // Bullet's soft body has no tethers: the same links only.
        cloth->setTetherConfig({0.0f, 1.0f});
        // A side wind so that the sheet keeps moving (no frame is skipped by sleep).
        cloth->setExternalAcceleration(PxVec3(0, 0, 3.0f));
        layer.scene->addActor(*cloth);
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            layer.scene->simulate(kFrameDt);
            // Waits for the step to finish; a scene may not be stepped again until its results
            // have been fetched.
            layer.scene->fetchResults(true);
        }
        state.PauseTiming();
        // Reading the bottom corner particle makes the simulated result count as used. The lock
        // has to be given back before the cloth is released.
        PxClothParticleData* data = cloth->lockParticleData();
        benchmark::DoNotOptimize(data->particles[kSide * kSide - 1].pos.y);
        data->unlock();
        // The cloth goes before the fabric it was built on, and both before the layer, whose scene
        // and physics end with the round.
        cloth->release();
        fabric->release();
        state.ResumeTiming();
    }
}

void BM_ClothSheetPeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        // The world keeps pointers to the objects declared above it. Being declared last, it is
        // destroyed first, while they still exist.
        btSoftBodyRigidBodyCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDefaultSoftBodySolver softSolver;
        btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration, &softSolver);
        world.setGravity(btVector3(0, -9.81f, 0));
        btSoftBodyWorldInfo& info = world.getWorldInfo();
        // A soft body takes its gravity from this world info and not from the world's setGravity,
        // so the value is set in both places.
        info.m_gravity = btVector3(0, -9.81f, 0);
        info.m_sparsesdf.Initialize();
        // Gaps, not particles, set the length: 31 x 0.05 = 1.55. Multiplying by 32 would stretch
        // the links beyond the spacing of the other sheet.
        const float extent = (kSide - 1) * kSpacing;
        // The 0 pins no corners, since the whole top row is pinned below, and the final true adds
        // the cell diagonals as links. Nodes are numbered along x first, as in the other sheet, so
        // 0 to 31 are the top row.
        btSoftBody* sheet = btSoftBodyHelpers::CreatePatch(info, btVector3(0, 0, 0), btVector3(extent, 0, 0), btVector3(0, -extent, 0),
                                                           btVector3(extent, -extent, 0), kSide, kSide, 0, true);
        // Bullet turns a mass of 0 into an inverse mass of 0, which fixes the node: the
        // counterpart of invWeight 0.
        for (int c = 0; c < kSide; ++c)
            sheet->setMass(c, 0.0f);
        // Distance 2 links nodes that are two links apart, which gives the bending pairs. It works
        // from the links already present, so it has to follow the patch's creation.
        sheet->generateBendingConstraints(2, sheet->m_materials[0]);
        sheet->m_cfg.piterations = 2;
        sheet->m_cfg.collisions = 0;
        sheet->addForce(btVector3(0, 0, 3.0f) * (1.0f / sheet->m_nodes.size()));
        world.addSoftBody(sheet);
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // The side wind as a change of velocity: an acceleration of 3 over 1/60 s adds 0.05 a
            // frame, matching the external acceleration of the other sheet.
            sheet->addVelocity(btVector3(0, 0, 3.0f * kFrameDt));
            // With 0 substeps Bullet takes one step of exactly the time given, without
            // accumulating or interpolating, so one call is one frame here too.
            world.stepSimulation(kFrameDt, 0, kFrameDt);
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(sheet->m_nodes[kSide * kSide - 1].m_x.y());
        // The world does not own the sheet: it is taken out first, so that the world is not left
        // with a pointer to a deleted body.
        world.removeSoftBody(sheet);
        delete sheet;
        state.ResumeTiming();
    }
}

constexpr int kClothRenderers = 20;
constexpr int kGrid = 32;

// The null device with buffers of real memory, so that skinning and uploads write somewhere.
class ClothBenchDevice : public morix::NullGfxDevice
{
public:
    struct HostBuffer : morix::GfxBuffer
    {
        std::vector<uint8_t> bytes;
    };
    // The memory is sized once from the description and starts zeroed; the writes below stay
    // within that size.
    morix::GfxBuffer* CreateBuffer(const morix::GfxBufferDesc& desc, const void*) override
    {
        auto* buffer = new HostBuffer();
        buffer->desc = desc;
        buffer->bytes.resize(size_t(desc.size));
        return buffer;
    }
    // The cast holds just for buffers made by CreateBuffer above, so a buffer must be given back
    // to a device of this class.
    void DeleteBuffer(morix::GfxBuffer* buffer) override { delete static_cast<HostBuffer*>(buffer); }
    void* BeginBufferWrite(morix::GfxBuffer* buffer, size_t offset, size_t size) override
    {
        auto* host = static_cast<HostBuffer*>(buffer);
        // A null buffer or a range past the end gives null. For a buffer of 32 bytes, offset 16
        // with size 16 fits, while size 17 does not.
        return host != nullptr && offset + size <= host->bytes.size() ? host->bytes.data() + offset : nullptr;
    }
    void EndBufferWrite(morix::GfxBuffer*, size_t) override {}
    void UpdateBuffer(morix::GfxBuffer* buffer, const void* data, size_t size) override
    {
        auto* host = static_cast<HostBuffer*>(buffer);
        if (host != nullptr)
            std::memcpy(host->bytes.data(), data, std::min(size, host->bytes.size()));
    }
};

morix::GameObject* ClothBenchNode(const char* name, morix::Transform* parent, const morix::Vector3f& position, float turnZ,
                                  const char* component = nullptr)
{
    using namespace morix;
    GameObject* node = CreateGameObject(name, "Transform", component, nullptr);
    if (parent != nullptr)
        node->QueryTransform()->SetParent(parent, kSetParentKeepLocalPose);
    // turnZ is in radians and the quaternion takes half of it: 0.4 gives z = sin 0.2 = 0.199 and w
    // = cos 0.2 = 0.980. The pose is local, so it is set after the parent.
    node->QueryTransform()->SetLocalPositionRotationScale(position, Quaternionf(0.0f, 0.0f, std::sin(turnZ * 0.5f), std::cos(turnZ * 0.5f)),
                                                          Vector3f(1, 1, 1));
    return node;
}

// A 32 x 32 grid in the x-y plane, bone 1's weight rising down the rows.
morix::Mesh* ClothBenchGrid()
{
    using namespace morix;
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    const uint32_t count = kGrid * kGrid;
    std::vector<Vector3f> positions(count), normals(count, Vector3f(0, 0, -1));
    std::vector<BoneWeights4> weights(count);
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x)
        {
            const size_t v = size_t(y * kGrid + x);
            positions[v] = Vector3f(0.05f * float(x), -0.05f * float(y), 0.0f);
            weights[v].boneIndex[1] = 1;
            // The two weights sum to 1 in each row: row 0 follows bone 0 alone, row 31 bone 1
            // alone, and row 15 takes 15/31 = 0.484 from bone 1 and 0.516 from bone 0.
            weights[v].weight[1] = float(y) / float(kGrid - 1);
            weights[v].weight[0] = 1.0f - weights[v].weight[1];
        }
    mesh->ResizeVertices(count, kShaderChannelMaskVertex | kShaderChannelMaskNormal);
    mesh->SetVertices(positions.data(), count);
    mesh->SetNormals(normals.data(), count);
    mesh->SetSubMeshCount(1, false);
    // 16-bit indices are enough, as the highest vertex number is 32 x 32 - 1 = 1023. A grid of
    // more than 256 a side would overflow them.
    std::vector<uint16_t> indices;
    for (int y = 0; y + 1 < kGrid; ++y)
        for (int x = 0; x + 1 < kGrid; ++x)
        {
            const auto a = uint16_t(y * kGrid + x), b = uint16_t(a + 1), c = uint16_t(a + kGrid), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, true, 0);
    Matrix4x4f bindPoses[2];
    bindPoses[0].SetTranslate(Vector3f(0.0f, 0.0f, 0.0f));
    // Undoes bone 1's offset of -1.5 under the rig, so vertices at y = -1.5 (row 30) land on the
    // bone's origin. If the bone is moved in ClothRendererScene, this must move with it; with the
    // two in step, only the bones' turns deform the grid.
    bindPoses[1].SetTranslate(Vector3f(0.0f, 1.5f, 0.0f));
    mesh->SetBindposes(bindPoses, 2);
    mesh->SetBoneWeights(weights.data(), count);
    return mesh;
}

struct ClothRendererScene
{
    ClothRendererScene()
    {
        using namespace morix;
        mesh = ClothBenchGrid();
        for (int r = 0; r < kClothRenderers; ++r)
        {
            GameObject* rig = ClothBenchNode("Rig", nullptr, Vector3f(2.0f * float(r), 0.0f, 0.0f), 0.0f);
            Transform* b0 = ClothBenchNode("B0", rig->QueryTransform(), Vector3f(0.0f, 0.0f, 0.0f), 0.1f)->QueryTransform();
            Transform* b1 = ClothBenchNode("B1", rig->QueryTransform(), Vector3f(0.0f, -1.5f, 0.0f), 0.4f)->QueryTransform();
            GameObject* body = ClothBenchNode("Body", rig->QueryTransform(), Vector3f(0, 0, 0), 0.0f, "SkinnedMeshRenderer");
            SkinnedMeshRenderer* renderer = body->QueryComponent<SkinnedMeshRenderer>();
            dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
            bones.push_back(PPtr<Transform>(b0));
            bones.push_back(PPtr<Transform>(b1));
            renderer->SetMeshAndBones(mesh, bones);
            renderer->SetQuality(2);
            // No camera draws these renderers, so they must be updated without having been seen.
            renderer->SetUpdateWhenOffscreen(true);
            renderers.push_back(renderer);
            // The lower bone's transform stands for the cloth component: SetCloth needs some
            // component, and the hand-over function below ignores which one it gets.
            clothOwners.push_back(b1);
            rigs.push_back(rig);
        }
    }
    // On a device of the same kind as the rows': what the renderers and the mesh hold on a
    // device goes back to host memory, not to a device of another kind.
    ~ClothRendererScene()
    {
        ClothBenchDevice device;
        morix::GfxDevice* const savedMain = morix::GetMainGfxDevice();
        morix::GfxDevice* const savedCurrent = morix::CurrentGfxDevice();
        morix::SetMainGfxDevice(&device);
        morix::SetCurrentGfxDevice(&device);
        // The rigs go before the mesh that their renderers share. The device above is a local, so
        // the saved devices are put back before it ends.
        for (morix::GameObject* rig : rigs)
            morix::DestroyObjectImmediate(rig);
        morix::DestroyObjectImmediate(mesh);
        morix::SetCurrentGfxDevice(savedCurrent);
        morix::SetMainGfxDevice(savedMain);
    }
    ClothRendererScene(const ClothRendererScene&) = delete;
    ClothRendererScene& operator=(const ClothRendererScene&) = delete;

    void SetCloth(bool on)
    {
        for (size_t r = 0; r < renderers.size(); ++r)
            renderers[r]->SetCloth(on ? clothOwners[r] : nullptr);
    }
    morix::Mesh* mesh = nullptr;
    std::vector<morix::SkinnedMeshRenderer*> renderers;
    std::vector<morix::Component*> clothOwners;
    std::vector<morix::GameObject*> rigs;
};

// The row's renderers: every skinned renderer there is takes part in the frame's skinning.
ClothRendererScene& GetClothRendererScene() { return morix::bench::RowFixture<ClothRendererScene>(); }

// A mark that the hand-over took place, not a true byte count: a call with a stride of 24 and
// non-null positions adds 25. The row only asks whether it is nonzero.
size_t g_ClothBenchHandedBytes = 0;
void ClothBenchTakeSkinnedVertices(morix::Component&, const void* positions, const void*, const void*, int32_t stride, bool)
{
    g_ClothBenchHandedBytes += size_t(stride) + (positions != nullptr ? 1 : 0);
}

struct ClothBenchDeviceScope
{
    ClothBenchDeviceScope() : savedMain(morix::GetMainGfxDevice()), savedCurrent(morix::CurrentGfxDevice())
    {
        morix::SetMainGfxDevice(&device);
        morix::SetCurrentGfxDevice(&device);
    }
    ~ClothBenchDeviceScope()
    {
        // The renderers belong to the row and outlive this scope, so they let go of their buffers
        // while the device that made them is still installed and alive. Otherwise they would carry
        // those buffers over to the next scope's device.
        for (morix::SkinnedMeshRenderer* renderer : GetClothRendererScene().renderers)
            renderer->ReleaseDeviceResources();
        morix::SetCurrentGfxDevice(savedCurrent);
        morix::SetMainGfxDevice(savedMain);
    }
    ClothBenchDevice device;
    morix::GfxDevice* savedMain;
    morix::GfxDevice* savedCurrent;
};

void BM_ClothRenderersMorix(benchmark::State& state)
{
    using namespace morix;
    // No job workers, so the skinning stays on the calling thread, in the peer row as well.
    test::ScopedJobWorkers workers(0);
    ClothBenchDeviceScope devices;
    ClothModuleInterface stand;
    stand.SetSkinnedVertices = &ClothBenchTakeSkinnedVertices;
    const ClothModuleInterface* saved = GetClothInterface();
    // The interface is installed by address: stand is a local, so the saved one has to be back
    // before this function returns.
    SetClothInterface(&stand);
    ClothRendererScene& scene = GetClothRendererScene();
    scene.SetCloth(true);
    dynamic_array<SkinnedMeshRenderer*> list(kMemTempAlloc);
    for (auto _ : state)
    {
        // The order matters: the list is collected first, the skinning fills the arrays of the
        // renderers in it, and the upload then sends them.
        SkinnedMeshRenderer::CollectClothRenderers(list);
        SkinnedMeshRenderer::SkinClothRenderers(list);
        SkinnedMeshRenderer::UploadClothRenderers(list);
        benchmark::ClobberMemory();
    }
    // The list is reused, so exactly 20 entries at the end also shows that collecting starts it
    // afresh: appending would leave 40 after two rounds. Skipping does not return, so the clean-up
    // below still runs.
    if (list.size() != size_t(kClothRenderers) || g_ClothBenchHandedBytes == 0)
        state.SkipWithError("the cloth renderers were not handed over");
    scene.SetCloth(false);
    SetClothInterface(saved);
    // Items are vertices, 20 x 1,024 = 20,480 a round, counted alike in both rows.
    state.SetItemsProcessed(int64_t(state.iterations()) * kClothRenderers * kGrid * kGrid);
}

void BM_ClothRenderersPeer(benchmark::State& state)
{
    using namespace morix;
    test::ScopedJobWorkers workers(0);
    ClothBenchDeviceScope devices;
    ClothRendererScene& scene = GetClothRendererScene();
    scene.SetCloth(false);
    for (auto _ : state)
    {
        SkinnedMeshUpdateCallback();
        // Finishing each renderer's pending write inside the loop puts its cost into the measured
        // time, as the upload is in the cloth row.
        for (SkinnedMeshRenderer* renderer : scene.renderers)
            renderer->CompletePendingWrite();
        benchmark::ClobberMemory();
    }
    // Must be asked before the device scope ends, since that releases the renderers' device
    // resources.
    if (scene.renderers.front()->GetSkinnedVertexBuffer() == nullptr)
        state.SkipWithError("nothing was skinned");
    state.SetItemsProcessed(int64_t(state.iterations()) * kClothRenderers * kGrid * kGrid);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// The ratio printer pairs rows by the name before the slash and divides their times as reported,
// in each row's own unit. Both rows of a pair therefore need the same unit: milliseconds against
// microseconds would put the ratio off by 1,000.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ClothSheetMorix)->Name("BM_ClothSheet32/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ClothSheetPeer)->Name("BM_ClothSheet32/Peer")->Unit(benchmark::kMillisecond);
// The same 20 skinned renderers with cloth (skinning, hand-over, upload) and without (the
// frame's skinning).
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ClothRenderersMorix)->Name("BM_ClothRenderers20/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ClothRenderersPeer)->Name("BM_ClothRenderers20/Peer")->Unit(benchmark::kMicrosecond);
