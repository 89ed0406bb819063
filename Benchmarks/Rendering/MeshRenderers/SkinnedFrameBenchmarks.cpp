// A frame's skinned-renderer work, each beside a peer doing the same on its own:
// - the frame's skinning of 100 shown renderers of 5,000 vertices (position and normal, two
//   bones each) on two job workers, from the skinning step to every write ended, against a
//   naive single-threaded loop that blends the two skin matrices and moves each vertex;
// - the bounds update of 1,000 off-screen renderers of 60 bones whose rig moved, through the
//   renderers' transform sync on the calling thread (no workers), against an Eigen loop on the
//   same thread that makes each bone's world matrix from the rig's local poses and boxes the 8
//   corners of every bone's bind-space box moved by it.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times two kinds of per-frame skinned work, each through the engine and through a hand-written
// peer fed from the same scene type. For the skinning pair, a null device backed by host memory
// stands in as main and current device, the update callback starts the writes, and a wait on each
// renderer ends them. For the bounds pair, the rig tops move on each pass and the transform sync
// brings the renderers up to date. The peers repeat the scene constructors' numbers or read them
// from the scene, so a change to a rig must reach its peer too.
constexpr int kFrameRenderers = 100;
constexpr uint32_t kFrameVertices = 5000;

// The null device with buffers of real memory, so that the skinning jobs write somewhere.
class SkinningBenchDevice : public NullGfxDevice
{
public:
    // Buffers leave this device as GfxBuffer pointers and are cast back with static_cast, so only
    // buffers made by this device may be handed to its other methods.
    struct HostBuffer : GfxBuffer
    {
        std::vector<uint8_t> bytes;
    };
    // The initial-data pointer is ignored and the bytes start at zero. The caller owns the result
    // and gives it back through DeleteBuffer.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void*) override
    {
        auto* buffer = new HostBuffer();
        buffer->desc = desc;
        buffer->bytes.resize(size_t(desc.size));
        return buffer;
    }
    void DeleteBuffer(GfxBuffer* buffer) override { delete static_cast<HostBuffer*>(buffer); }
    // The pointer stays good until the buffer is deleted, because the bytes are sized once and
    // never again. A range may end exactly at the buffer's end: with 120 bytes, offset 96 and size
    // 24 pass, while offset 97 gives null.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        auto* host = static_cast<HostBuffer*>(buffer);
        return host != nullptr && offset + size <= host->bytes.size() ? host->bytes.data() + offset : nullptr;
    }
    // The writer has already put its data in the buffer's own memory, so there is nothing to copy
    // at the end.
    void EndBufferWrite(GfxBuffer*, size_t) override {}
};

// A null parent leaves the node at the top of its own hierarchy, and a null component ends the
// list of component names right after Transform.
GameObject* MakeNode(const char* name, Transform* parent, const Vector3f& position, float turnZ = 0.0f, const char* component = nullptr)
{
    GameObject* node = CreateGameObject(name, "Transform", component, nullptr);
    if (parent != nullptr)
        node->QueryTransform()->SetParent(parent, kSetParentKeepLocalPose);
    // A turn about z becomes a quaternion by its half angle: 0.6 radians gives z = sin(0.3) =
    // 0.2955 and w = cos(0.3) = 0.9553.
    node->QueryTransform()->SetLocalPositionRotationScale(position, Quaternionf(0.0f, 0.0f, std::sin(turnZ * 0.5f), std::cos(turnZ * 0.5f)),
                                                          Vector3f(1, 1, 1));
    return node;
}

// The caller owns the mesh and must destroy it, as both scenes do in their destructors.
Mesh* ProduceMesh()
{
    return static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

// A strip along x of vertexCount vertices, position and normal, bone 1's weight rising along it.
Mesh* MakeStripMesh(uint32_t vertexCount, int32_t bones)
{
    Mesh* mesh = ProduceMesh();
    std::vector<Vector3f> positions(vertexCount), normals(vertexCount, Vector3f(0, 0, -1));
    std::vector<BoneWeights4> weights(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        // Runs from 0 at the first vertex to 1 at the last, so vertexCount must be at least 2 for
        // the divisor to be non-zero.
        const float t = float(v) / float(vertexCount - 1);
        positions[v] = Vector3f(4.0f * t - 2.0f, (v & 1) != 0 ? 0.2f : -0.2f, 0.01f * float(v % 7));
        // The whole part of t * (bones - 1) picks the bone and the fraction is the next bone's
        // weight. With 600 vertices and 60 bones, vertex 300 has t = 0.5008 and a product of
        // 29.55: bone 29 at about 0.45 and bone 30 at about 0.55.
        const int32_t bone = int32_t(t * float(bones - 1));
        weights[v].boneIndex[0] = bone;
        // The last vertex lands on the last bone with a fraction of 0. The clamp keeps its second
        // index in range, and that index then carries no weight.
        weights[v].boneIndex[1] = std::min(bone + 1, bones - 1);
        weights[v].weight[1] = t * float(bones - 1) - float(bone);
        weights[v].weight[0] = 1.0f - weights[v].weight[1];
    }
    mesh->ResizeVertices(vertexCount, kShaderChannelMaskVertex | kShaderChannelMaskNormal);
    mesh->SetVertices(positions.data(), vertexCount);
    mesh->SetNormals(normals.data(), vertexCount);
    mesh->SetSubMeshCount(1, false);
    std::vector<uint16_t> indices;
    // Each vertex starts a triangle with the next two, so 5,000 vertices give 4,998 triangles.
    // Adding 2 on the left avoids an unsigned underflow for tiny counts, and the 60,000 limit
    // keeps each index within 16 bits.
    for (uint32_t v = 0; v + 2 < vertexCount && v < 60000; ++v)
        indices.insert(indices.end(), {uint16_t(v), uint16_t(v + 1), uint16_t(v + 2)});
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, true, 0);
    std::vector<Matrix4x4f> bindPoses(static_cast<size_t>(bones));
    // Bones rest evenly from x = -2 to x = 2, and a bind pose is the inverse of that rest
    // translation: two bones get +2 and -2. The max keeps a single bone from dividing by zero.
    for (int32_t b = 0; b < bones; ++b)
        bindPoses[size_t(b)].SetTranslate(Vector3f(2.0f - 4.0f * float(b) / float(std::max(bones - 1, 1)), 0.0f, 0.0f));
    mesh->SetBindposes(bindPoses.data(), uint32_t(bones));
    mesh->SetBoneWeights(weights.data(), vertexCount);
    return mesh;
}

// Only the rig tops and the mesh are destroyed by hand, since bones and bodies hang under the
// tops. The mesh goes last because the renderers above it use it.
struct FrameScene
{
    FrameScene()
    {
        mesh = MakeStripMesh(kFrameVertices, 2);
        for (int r = 0; r < kFrameRenderers; ++r)
        {
            GameObject* rig = MakeNode("Rig", nullptr, Vector3f(0.1f * float(r), 0.0f, 0.0f));
            // The bones sit where the two bind poses expect them, at x = -2 and x = 2, but are
            // turned by different angles, so the blend along the strip mixes two distinct
            // matrices.
            Transform* b0 = MakeNode("B0", rig->QueryTransform(), Vector3f(-2.0f, 0.0f, 0.0f), 0.1f)->QueryTransform();
            Transform* b1 = MakeNode("B1", rig->QueryTransform(), Vector3f(2.0f, 0.0f, 0.0f), 0.6f)->QueryTransform();
            GameObject* body = MakeNode("Body", rig->QueryTransform(), Vector3f(0, 0, 0), 0.0f, "SkinnedMeshRenderer");
            SkinnedMeshRenderer* renderer = body->QueryComponent<SkinnedMeshRenderer>();
            dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
            // The order must follow the mesh's bone indices: entry 0 pairs with the bind pose for
            // x = -2, entry 1 with the one for x = 2.
            bones.push_back(PPtr<Transform>(b0));
            bones.push_back(PPtr<Transform>(b1));
            renderer->SetMeshAndBones(mesh, bones);
            // Two influences are all that MakeStripMesh fills in for a vertex, and the peer blends
            // two as well.
            renderer->SetQuality(2);
            renderer->SetUpdateWhenOffscreen(true);
            renderers.push_back(renderer);
            rigs.push_back(rig);
        }
    }
    ~FrameScene()
    {
        for (GameObject* rig : rigs)
            DestroyObjectImmediate(rig);
        DestroyObjectImmediate(mesh);
    }
    FrameScene(const FrameScene&) = delete;
    FrameScene& operator=(const FrameScene&) = delete;

    Mesh* mesh = nullptr;
    // Entry r is the renderer under rigs[r]. The pointers are borrowed and end with the rigs.
    std::vector<SkinnedMeshRenderer*> renderers;
    std::vector<GameObject*> rigs;
};

// The row's renderers: every renderer there is takes part in the frame's skinning and sync.
FrameScene& GetFrameScene() { return bench::RowFixture<FrameScene>(); }

void SkinnedFrameMorix(benchmark::State& state)
{
    test::ScopedJobWorkers workers(2);
    // This device lives on the stack, so no global pointer and no renderer may still refer to it
    // when the function returns.
    SkinningBenchDevice device;
    GfxDevice* savedMain = GetMainGfxDevice();
    GfxDevice* savedCurrent = CurrentGfxDevice();
    SetMainGfxDevice(&device);
    SetCurrentGfxDevice(&device);
    FrameScene& scene = GetFrameScene();
    for (auto _ : state)
    {
        SkinnedMeshUpdateCallback();
        // The wait belongs to the timed work: the callback alone would leave the jobs' cost out,
        // and the next pass would begin while writes were still pending.
        for (SkinnedMeshRenderer* renderer : scene.renderers)
            renderer->CompletePendingWrite();
        benchmark::ClobberMemory();
    }
    // The check has to come before the release below, which gives the buffers up. It doesn't
    // return, so the clean-up still runs after an error.
    if (scene.renderers.front()->GetSkinnedVertexBuffer() == nullptr)
        state.SkipWithError("nothing was skinned");
    // The buffers belong to this device: let them go with it.
    for (SkinnedMeshRenderer* renderer : scene.renderers)
        renderer->ReleaseDeviceResources();
    // The old devices come back only once the renderers have let go of their buffers, which were
    // made by the local device.
    SetCurrentGfxDevice(savedCurrent);
    SetMainGfxDevice(savedMain);
    // An item is one vertex, so a pass counts 100 x 5,000 = 500,000.
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrameRenderers * kFrameVertices);
}

void SkinnedFramePeer(benchmark::State& state)
{
    FrameScene& scene = GetFrameScene();
    // GetVertices and GetNormals receive bare pointers, so both arrays need room for all of the
    // mesh's vertices beforehand.
    std::vector<Vector3f> positions(kFrameVertices), normals(kFrameVertices);
    scene.mesh->GetVertices(positions.data());
    scene.mesh->GetNormals(normals.data());
    const BoneWeights4* weights = scene.mesh->GetBoneWeights().data();
    // Each renderer's two skin matrices, as the frame computes them.
    std::vector<Matrix4x4f> skins(size_t(kFrameRenderers) * 2);
    for (int r = 0; r < kFrameRenderers; ++r)
    {
        Transform* root = scene.renderers[size_t(r)]->GetActualRootBone();
        for (int b = 0; b < 2; ++b)
        {
            Transform* bone = scene.renderers[size_t(r)]->GetBones()[size_t(b)].Get();
            // Read from the right: the bind pose takes a vertex into bone space, the bone takes it
            // to the world, and the root bone brings it into its own space. Bone b of renderer r
            // is stored at r * 2 + b, so renderer 3's second bone is entry 7. This happens before
            // the timing starts.
            skins[size_t(r) * 2 + size_t(b)] =
                root->GetWorldToLocalMatrixNoScale() * bone->GetLocalToWorldMatrix() * scene.mesh->GetBindposes()[size_t(b)];
        }
    }
    // Six floats a vertex, three for position and three for normal, make 3,000,000 floats for all
    // renderers. Each one writes its own stretch, as the skinned buffers would be separate too.
    std::vector<float> output(size_t(kFrameRenderers) * kFrameVertices * 6);
    for (auto _ : state)
    {
        float* out = output.data();
        for (int r = 0; r < kFrameRenderers; ++r)
        {
            const Matrix4x4f* skin = &skins[size_t(r) * 2];
            for (uint32_t v = 0; v < kFrameVertices; ++v)
            {
                const BoneWeights4& w = weights[v];
                Matrix4x4f m;
                // All 16 elements are blended. As the two weights add up to 1 and both matrices
                // are affine, the bottom row stays 0, 0, 0, 1 and points need no divide.
                for (int i = 0; i < 16; ++i)
                    m[i] = skin[w.boneIndex[0]][i] * w.weight[0] + skin[w.boneIndex[1]][i] * w.weight[1];
                const Vector3f p = m.MultiplyPoint3(positions[v]);
                const Vector3f n = m.MultiplyVector3(normals[v]);
                out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = n.x, out[4] = n.y, out[5] = n.z;
                out += 6;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrameRenderers * kFrameVertices);
}

// The scene, both timed loops and the item counts all ask here, so the answer has to stay the same
// within a run: the loops index arrays filled to this count.
int BoundsRenderers() { return morix::bench::Size(1000, 50); }
constexpr int kBoundsBones = 60;

// Each renderer under a rig of its own: the bones in ten chains of six under the rig's top.
struct BoundsScene
{
    BoundsScene()
    {
        mesh = MakeStripMesh(600, kBoundsBones);
        // Taken once the mesh has its weights and bind poses. The peer reads box b as that of bone
        // b, so there must be one for each of the 60 bones.
        boxes = mesh->GetBoneBounds();
        for (int r = 0; r < BoundsRenderers(); ++r)
        {
            GameObject* top = MakeNode("Top", nullptr, Vector3f(0.2f * float(r), 0.0f, 0.0f));
            tops.push_back(top->QueryTransform());
            dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
            Transform* parent = nullptr;
            for (int b = 0; b < kBoundsBones; ++b)
            {
                // Every sixth bone starts again at the top and the others hang from the bone
                // before: bones 0 to 5 form one chain, and bone 6 opens the next.
                parent = b % 6 == 0 ? top->QueryTransform() : parent;
                // The peer writes these offsets and turns out again for its local poses, so the
                // two must change together. Bone 8, third in its chain, gets position (0.1, 0.1,
                // 0) and a turn of 0.1.
                parent = MakeNode("Bone", parent, Vector3f(0.1f, 0.05f * float(b % 6), 0.0f), 0.05f * float(b % 6))->QueryTransform();
                bones.push_back(PPtr<Transform>(parent));
            }
            GameObject* body = MakeNode("Body", top->QueryTransform(), Vector3f(0, 0, 0), 0.0f, "SkinnedMeshRenderer");
            SkinnedMeshRenderer* renderer = body->QueryComponent<SkinnedMeshRenderer>();
            renderer->SetMeshAndBones(mesh, bones);
            renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(2, 1, 1)));
            renderer->SetUpdateWhenOffscreen(true);
            renderers.push_back(renderer);
        }
    }
    ~BoundsScene()
    {
        for (Transform* top : tops)
            DestroyObjectImmediate(top->GetGameObjectPtr());
        DestroyObjectImmediate(mesh);
    }
    BoundsScene(const BoundsScene&) = delete;
    BoundsScene& operator=(const BoundsScene&) = delete;

    Mesh* mesh = nullptr;
    dynamic_array<MinMaxAABB> boxes{kMemTempAlloc};
    std::vector<Transform*> tops;
    std::vector<SkinnedMeshRenderer*> renderers;
};

BoundsScene& GetBoundsScene() { return bench::RowFixture<BoundsScene>(); }

void SkinnedBoundsMorix(benchmark::State& state)
{
    test::ScopedJobWorkers workers(0);
    BoundsScene& scene = GetBoundsScene();
    RendererTransformSync& sync = GetRendererTransformSync();
    float offset = 0.0f;
    for (auto _ : state)
    {
        // Switching between 0 and 0.5 makes every top truly move on each pass. Setting an
        // unchanged position could leave the sync with nothing to do.
        offset = offset == 0.0f ? 0.5f : 0.0f;
        for (int r = 0; r < BoundsRenderers(); ++r)
            scene.tops[size_t(r)]->SetLocalPosition(Vector3f(0.2f * float(r), offset, 0.0f));
        // The order is move, advance the frame, then sync, and all three are timed.
        sync.AdvanceFrame();
        SyncRendererTransformsBeforeCulling();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BoundsRenderers());
}

void SkinnedBoundsPeer(benchmark::State& state)
{
    BoundsScene& scene = GetBoundsScene();
    // The rig's local poses as Eigen transforms: per bone its parent (-1: the top).
    struct Local
    {
        // Any other parent is the bone just before, so a parent's index is below its child's and
        // one forward pass can fill the world matrices.
        int parent;
        Eigen::Affine3f pose;
    };
    std::vector<Local> locals;
    for (int b = 0; b < kBoundsBones; ++b)
    {
        const float turn = 0.05f * float(b % 6);
        locals.push_back({b % 6 == 0 ? -1 : b - 1, Eigen::Affine3f(Eigen::Translation3f(0.1f, 0.05f * float(b % 6), 0.0f) *
                                                                   Eigen::AngleAxisf(turn, Eigen::Vector3f::UnitZ()))});
    }
    std::vector<Eigen::Vector3f> mins(kBoundsBones), maxs(kBoundsBones);
    for (int b = 0; b < kBoundsBones; ++b)
    {
        mins[size_t(b)] = Eigen::Vector3f(scene.boxes[size_t(b)].m_Min.x, scene.boxes[size_t(b)].m_Min.y, scene.boxes[size_t(b)].m_Min.z);
        maxs[size_t(b)] = Eigen::Vector3f(scene.boxes[size_t(b)].m_Max.x, scene.boxes[size_t(b)].m_Max.y, scene.boxes[size_t(b)].m_Max.z);
    }
    std::vector<Eigen::AlignedBox3f> bounds(BoundsRenderers());
    std::vector<Eigen::Affine3f> world(kBoundsBones);
    float offset = 0.0f;
    for (auto _ : state)
    {
        offset = offset == 0.0f ? 0.5f : 0.0f;
        for (int r = 0; r < BoundsRenderers(); ++r)
        {
            const Eigen::Affine3f top(Eigen::Translation3f(0.2f * float(r), offset, 0.0f));
            // A default Eigen box is empty, so the first point sets both ends. Declaring it inside
            // the loop keeps one renderer's corners out of the next one's box.
            Eigen::AlignedBox3f box;
            for (int b = 0; b < kBoundsBones; ++b)
            {
                // The parent's entry was written earlier in this same pass. The array is reused
                // for each renderer and holds nothing across them.
                world[size_t(b)] = (locals[size_t(b)].parent < 0 ? top : world[size_t(locals[size_t(b)].parent)]) * locals[size_t(b)].pose;
                const Eigen::AlignedBox3f bind(mins[size_t(b)], maxs[size_t(b)]);
                // All eight corners are needed once a bone is turned. A box from (0, 0) to (1, 1)
                // turned 45 degrees about z spans x from -0.707 to 0.707, yet its min and max
                // corners alone both land at x = 0.
                for (int corner = 0; corner < 8; ++corner)
                    box.extend(world[size_t(b)] * bind.corner(Eigen::AlignedBox3f::CornerType(corner)));
            }
            bounds[size_t(r)] = box;
        }
        benchmark::DoNotOptimize(bounds.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BoundsRenderers());
}
} // namespace

// Both rows of this pair use wall-clock time, because the calling thread's CPU time would miss
// what the job workers do.
BENCHMARK(SkinnedFramePeer)->Name("SkinnedFrame100x5000Vertices/Peer")->UseRealTime();
BENCHMARK(SkinnedFrameMorix)->Name("SkinnedFrame100x5000Vertices/Morix")->UseRealTime();
// The bounds rows stay on the calling thread, so the default CPU time covers their work.
BENCHMARK(SkinnedBoundsPeer)->Name("SkinnedBounds1000x60Bones/Peer");
BENCHMARK(SkinnedBoundsMorix)->Name("SkinnedBounds1000x60Bones/Morix");
} // namespace MORIX_BENCHMARK_LOCAL
