// Shadow maps:
// - the set-up job of a directional light over 10k caster nodes (each box tested against the
//   camera's shadow planes, its material slot's shadow-caster pass found, the caster and pass
//   records appended, the bounds grown, then the cascade fit and the per-cascade caster
//   masks) against a loop doing only the plane test over the same boxes;
// - RenderShadowMap of a directional light into a 1024 x 1024 16-bit shadow map (temporary
//   texture taken and given back, cleared, 1000 box casters sorted and drawn through the
//   render-node batcher with the shadow-caster pass of one material) on the OpenGL device
//   (llvmpipe), against a hand-written GL loop drawing the same 1000 boxes depth-only into a
//   16-bit depth texture of its own (one uniform matrix and one glDrawElements each) in the
//   device's raster state (back faces culled, clockwise fronts), stopping with an error after
//   the rounds unless its map holds the casters' depths. Both wait for the GPU (glFinish)
//   every iteration;
// - the scriptable pipeline's DrawShadows of the same 1000 casters (sorted by the caster key
//   and drawn through the batcher with the same pass, under the cascade's matrices) against
//   the built-in caster drawing of the same light's casters into the same target.

#include <benchmark/benchmark.h>

#include <deque>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLCapabilities.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/MeshRenderers/MeshNodeDrawing.h"
#include "Runtime/Rendering/ScriptablePipeline/DrawShadows.h"
#include "Runtime/Rendering/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Rendering/Shadows/ShadowMapJob.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Both set-up benchmarks report this count as the items of one iteration, so their rates read as
// boxes tested per second and compare directly.
constexpr int kSetupCasterCount = 10000;

// A camera at (0, 5, -60) looking along +z (fov 60, near 0.3, far 100, shadow distance 80)
// over boxes scattered through -50..50 on every axis; a light pointing down and forward.
class SetupScene
{
public:
    // Builds by hand what ShadowMapSetupJob reads: a shader whose one pass is tagged as a shadow
    // caster, a material of it, the nodes and the cull data. Both set-up benchmarks construct it
    // before their timed loop.
    SetupScene()
    {
        SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
        ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
        // The tag has to be in place before ComputeLightModeAndFlags runs on the pass and before
        // the pass joins its subshader.
        pass->GetTags()[kShaderTagLightMode] = ShaderTagToID("ShadowCaster");
        pass->ComputeLightModeAndFlags();
        subShader->AddPass(pass);
        ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
        runtime->AddSubShader(subShader);
        m_Shader = static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        // The shader is given the runtime here, and with it the subshader and pass. The destructor
        // deletes only the shader, not these three.
        m_Shader->SetRuntime(runtime, true);
        m_Shader->UpdateDerivedState();
        runtime->ChooseSubShaders(m_Shader);
        m_Material = SharedMaterialData::Create();
        m_Material->shader = m_Shader;

        light = LightRenderData::Create(kMemTempAlloc);
        light->type = LightType::Directional;
        // The four numbers have a length of about 0.991 (the squares add up to 0.9825), so they
        // need normalizing before they can serve as a pure rotation.
        const Quaternionf rotation = Normalize(Quaternionf(0.5f, 0.1f, 0.0f, 0.85f));
        // The two matrices are built from the same position and rotation so that each is the
        // inverse of the other. Change them together.
        light->localToWorld.SetTR(Vector3f(0, 0, 0), rotation);
        light->worldToLocal.SetTRInverse(Vector3f(0, 0, 0), rotation);

        // The job is built on the light, which is why the destructor releases the job first.
        job = MORIX_NEW(ShadowMapJob, kMemTempJobAlloc, *light);
        // The fixed seed gives the Morix run and the peer the same boxes within one build, so both
        // test the same work.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> place(-50.0f, 50.0f);
        // Sized once, before the loop: each node keeps a pointer into this vector, and growing it
        // later would move the slots and leave those pointers dangling.
        m_Slots.resize(kSetupCasterCount);
        for (int i = 0; i < kSetupCasterCount; ++i)
        {
            RenderNode node;
            node.renderData.worldAABB = AABB(Vector3f(place(random), place(random), place(random)), Vector3f(0.5f, 0.5f, 0.5f));
            // Every slot gets a reference of its own, 10,000 in all, on top of the one the
            // destructor gives back itself.
            m_Material->AddReference();
            m_Slots[static_cast<size_t>(i)] = RenderNodeMaterial{m_Material, -1};
            node.materials = &m_Slots[static_cast<size_t>(i)];
            node.materialCount = 1;
            job->queue.GetNodes().push_back(node);
        }

        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1, 1, -1));
        Matrix4x4f move;
        // The move brings the camera to the origin and the flip turns +z into the -z a GL-style
        // projection looks along. The world point (0, 5, -40) becomes (0, 0, 20) and then (0, 0,
        // -20), 20 units in front of the camera.
        move.SetTranslate(Vector3f(0.0f, -5.0f, 60.0f));
        const Matrix4x4f worldToClip = projection * (flip * move);
        worldToClip.InvertFull(job->cullData.clipToWorld);
        job->cullData.worldToClip = worldToClip;
        // This must run before plane 5 is replaced, or it would put the far clip plane back. That
        // plane lies at z = -60 + 100 = 40; the replacement keeps points with 20 - z >= 0, so
        // boxes wholly between z = 20 and 40 are rejected.
        ExtractFrustumPlanes(worldToClip, job->cullData.shadowCullPlanes);
        // The far shadow plane at the shadow distance (80 from the camera along +z).
        job->cullData.shadowCullPlanes[5] = Plane(Vector3f(0, 0, -1), 20.0f);
        // These repeat the numbers that went into the projection and the far shadow plane. A
        // change to the camera above has to be made here too.
        job->cullData.projectionNear = 0.3f;
        job->cullData.projectionFar = 100.0f;
        job->cullData.shadowDistance = 80.0f;
        job->cullData.nearClip = 0.3f;
        job->width = job->height = 2048;
        job->cascadeCount = 1;
        job->splitFractions[1] = 1.0f;
        // The receivers fill the same cube that the box centres are drawn from.
        job->receiverBounds = MinMaxAABB(Vector3f(-50, -50, -50), Vector3f(50, 50, 50));
        // The boxes are copied out of the nodes into one packed array, so the peer's loop measures
        // the plane test alone and not the walk over the larger nodes.
        for (const RenderNode& node : job->queue.GetNodes())
            boxes.push_back(node.renderData.worldAABB);
    }
    // The job goes first, while the light, the material and the slots its nodes point to still
    // exist. The material goes before the shader it points to. The slot vector itself is destroyed
    // after this body has run.
    ~SetupScene()
    {
        ReleaseShadowMapJob(job);
        light->Release();
        m_Material->Release();
        Object::Delete(m_Shader);
    }

    // The scene owns both the light and the job; the benchmarks only borrow them and must not
    // release them.
    LightRenderData* light = nullptr;
    ShadowMapJob* job = nullptr;
    std::vector<AABB> boxes;

private:
    Shader* m_Shader = nullptr;
    SharedMaterialData* m_Material = nullptr;
    // Backing store of the nodes' material pointers; it must not be resized once the nodes are
    // filled in.
    std::vector<RenderNodeMaterial> m_Slots;
};

// Runs the whole set-up job again and again on one scene, putting its output back to the empty
// state before each run.
void ShadowSetupMorix(benchmark::State& state)
{
    SetupScene scene;
    ShadowMapJob& job = *scene.job;
    for (auto _ : state)
    {
        // The job appends to these lists, so without clearing them each iteration would work on
        // longer lists than the last and the casters counter would add up all the runs.
        job.casters.clear();
        job.passes.clear();
        // The bounds start inside out, minimum at +infinity and maximum at -infinity, so that the
        // first caster replaces both ends. Starting from zero would always pull the origin into
        // the bounds.
        job.casterBounds.m_Min = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                          std::numeric_limits<float>::infinity());
        job.casterBounds.m_Max = -job.casterBounds.m_Min;
        ShadowMapSetupJob(&job);
        benchmark::DoNotOptimize(job.worldToShadow[0].GetPtr());
    }
    // Items are the boxes tested, not the casters kept, which makes the rate comparable with the
    // peer's.
    state.SetItemsProcessed(state.iterations() * kSetupCasterCount);
    // The lists are cleared before each run, so this is the number of casters that the last run
    // kept out of the 10,000.
    state.counters["casters"] = static_cast<double>(job.casters.size());
}

// Builds the same scene as the Morix run, though it needs only the boxes and the planes, so that
// both see identical input.
void ShadowSetupPeer(benchmark::State& state)
{
    SetupScene scene;
    // Points into the job's cull data, including the replaced far plane, and is valid as long as
    // the scene lives.
    const Plane* planes = scene.job->cullData.shadowCullPlanes;
    for (auto _ : state)
    {
        int inside = 0;
        for (const AABB& box : scene.boxes)
            inside += IntersectAABBFrustum(box, planes) ? 1 : 0;
        // The count is handed over as used; otherwise the compiler could drop the whole loop.
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kSetupCasterCount);
}

// ---- Drawing 1000 casters into a 1024 x 1024 map.

constexpr int kMapCasterCount = 1000;
// The cascade is 22 units wide, so a texel covers 22 / 1024, about 0.0215 units, and a 0.4-unit
// box is between 18 and 19 texels across.
constexpr int kMapSize = 1024;

// One text holds both stages, and defining VERTEX or FRAGMENT picks one. Each matrix comes as four
// column vectors, so column 0 * x + column 1 * y + column 2 * z + column 3 * w is the usual matrix
// product. Position goes through the world matrix and then through the view-projection, where the
// peer's program uses one combined matrix.
const char* kCasterProgram =
    "#version 150\n#ifdef VERTEX\n"
    "uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
    "in vec4 in_POSITION0;\n"
    "void main()\n{\n"
    "    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * "
    "in_POSITION0.y +\n"
    "                 hlslcc_mtx4x4morix_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4morix_ObjectToWorld[3] * "
    "in_POSITION0.w;\n"
    "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
    "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
    "}\n#endif\n#ifdef FRAGMENT\nout vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = vec4(0.0);\n}\n#endif\n";

// The world matrix of caster i: a 0.4-unit box on a 40 x 25 grid over -10..10 on x and z, at
// heights 0.5 to 2.5.
Matrix4x4f CasterMatrix(int i)
{
    // Caster 41 is in column 41 % 40 = 1 and row 41 / 40 = 1, so it sits at x = -9.5, y = 0.582, z
    // = -9.2. The last, 999, sits at x = 9.5, y = 2.498, z = 9.2. The steps of 0.5 and 0.8 exceed
    // the box size of 0.4, so seen from above no box hides another.
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = m.Get(1, 1) = m.Get(2, 2) = 0.4f;
    m.Get(0, 3) = -10.0f + 0.5f * float(i % 40);
    m.Get(1, 3) = 0.5f + 0.002f * float(i);
    // The integer division is intended: it gives the row number, which stays the same for 40
    // casters in a row.
    m.Get(2, 3) = -10.0f + 0.8f * float(i / 40);
    return m;
}

// The 24 corners and 36 indices of a unit box.
void BoxGeometry(std::vector<Vector3f>& positions, std::vector<uint16_t>& indices)
{
    // Both vectors must come in empty, since the indices count from face * 4 and not from the
    // current size of positions. Each face has four corners of its own, so 24 and not 8.
    for (int face = 0; face < 6; ++face)
    {
        // Faces go in pairs, negative side first. Face 3 has axis 1 and side +0.5, so y is fixed
        // at 0.5, bit 0 of the corner picks the sign of z and bit 1 the sign of x.
        const int axis = face / 2;
        const float side = (face % 2) != 0 ? 0.5f : -0.5f;
        for (int corner = 0; corner < 4; ++corner)
        {
            float p[3];
            p[axis] = side;
            p[(axis + 1) % 3] = (corner & 1) != 0 ? 0.5f : -0.5f;
            p[(axis + 2) % 3] = (corner & 2) != 0 ? 0.5f : -0.5f;
            positions.emplace_back(p[0], p[1], p[2]);
        }
        // Every face winds the same way about its outward normal (the corners run the other
        // way round on the negative sides), so that culling keeps one side of each box.
        const uint16_t order[2][6] = {{0, 3, 1, 0, 2, 3}, {0, 1, 3, 0, 3, 2}};
        // Face 5, the positive side of axis 2, owns corners 20 to 23 and gets the indices 20, 21,
        // 23 and 20, 23, 22.
        for (uint16_t i : order[(face % 2) != 0 ? 1 : 0])
            indices.push_back(uint16_t(face * 4 + i));
    }
}

// The light's single cascade: an orthographic view straight down over the grid.
void SetDownwardCascade(ShadowMapJob& job)
{
    // Fills in the cascade by hand, so the drawing benchmarks run without the set-up job. With
    // their extents the boxes reach from -10.2 to 9.7 on x and from -10.2 to 9.4 on z, inside the
    // 11-unit half width. They lie about 7.3 to 9.7 below the eye, inside the 0.1 to 20 depth
    // range.
    ShadowCascade& cascade = job.cascades[0];
    cascade.valid = true;
    cascade.projection.SetOrtho(-11.0f, 11.0f, -11.0f, 11.0f, 0.1f, 20.0f);
    Matrix4x4f lightToWorld;
    // Eye 10 above the origin, right +x, up +z, looking down (third axis negated: +y).
    lightToWorld.SetPositionAndBasis(Vector3f(0, 10, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    // The view is the inverse of the light's placement, so the placement has to be complete first.
    lightToWorld.InvertFull(cascade.view);
    // The product must match the two matrices it is made of, because DrawCastersOfLight passes
    // projection and view to the device separately.
    cascade.viewProjection = cascade.projection * cascade.view;
    cascade.texelWidth = cascade.texelHeight = 22.0f / float(kMapSize);
    // One cascade in a grid of one column and one row, so its tile is the whole map.
    job.producedCascades = 1;
    job.cascadeCount = 1;
    job.columns = job.rows = 1;
    job.tileWidth = job.tileHeight = kMapSize;
}

// Owns all that the drawing benchmarks need: the shader, a material and box mesh, and a job with
// 1000 nodes and casters already listed. The GL device must be both main and current before it is
// constructed and until it is destroyed, so the benchmarks keep it in an inner block between
// setting and restoring the devices.
class CasterMapScene
{
public:
    explicit CasterMapScene(GfxDeviceGLES& device)
    {
        // Whether the pool and the context were already there is noted before creating them; asked
        // afterwards, the answer would always be yes. The destructor takes down only what was
        // absent here.
        m_OwnsPool = TempRenderTexturePool::Instance() == nullptr;
        if (m_OwnsPool)
            TempRenderTexturePool::CreateInstance();
        m_OwnsContext = GetGlobalShaderPassContext() == nullptr;
        CreateGlobalShaderPassContext();

        ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
        SubProgramSet* set = MORIX_NEW(SubProgramSet, kMemShader, kMemShader, 1, 1);
        const std::string text = kCasterProgram;
        // The length counts the closing zero of the string, hence size() + 1. The kind of program
        // comes from the device's own capabilities, not from a constant.
        set->AddSubProgram(MORIX_NEW(RuntimeSubProgram, kMemShader, "Benchmark/Caster",
                                     GpuProgramType(device.GetGLApi().GetGLCapabilities().programKinds[0]),
                                     reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1, nullptr, ShaderKeywordSet()));
        pass->GetState().SetStageProgramSet(1, set, nullptr);
        // Gives back the reference held since creation, once the pass state has been given the
        // set.
        set->Release();
        // The same depth state the peer sets by hand: less-or-equal test with depth writes on.
        pass->GetState().values.zTest = ShaderFloatValue(float(kGfxCompareLessEqual));
        pass->GetState().values.zWrite = ShaderFloatValue(1.0f);
        pass->GetTags()[kShaderTagLightMode] = ShaderTagToID("ShadowCaster");
        pass->ComputeLightModeAndFlags();
        SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
        subShader->AddPass(pass);
        ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
        runtime->AddSubShader(subShader);
        m_Shader = static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Shader->SetRuntime(runtime, true);
        m_Shader->UpdateDerivedState();
        m_Material = Material::CreateWithShader(m_Shader, kHideFlagNone);

        std::vector<Vector3f> positions;
        std::vector<uint16_t> indices;
        BoxGeometry(positions, indices);
        m_Mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        // Only the position channel is present. The 24 vertices are 6 faces of 4 corners, and the
        // 36 indices below are 6 faces of 2 triangles.
        m_Mesh->ResizeVertices(24, kShaderChannelMaskVertex);
        m_Mesh->SetVertices(positions.data(), 24);
        m_Mesh->SetSubMeshCount(1, false);
        m_Mesh->SetIndices(indices.data(), 36, 0, kMeshTopologyTriangles, true, 0);
        // The upload comes before the loop below, which acquires the mesh's GPU buffers for every
        // node.
        m_Mesh->UploadToGpu();

        light = LightRenderData::Create(kMemTempAlloc);
        light->type = LightType::Directional;
        job = MORIX_NEW(ShadowMapJob, kMemTempJobAlloc, *light);
        job->lightType = LightType::Directional;
        job->width = job->height = kMapSize;
        job->depthFormat = 1;
        job->renderTextureFormat = kShadowFormatShadowmap;
        SharedMaterialData* shared = m_Material->GetSharedData();
        // A single pass record serves all the casters, since they share one material.
        job->passes.push_back(ShadowCasterPass{0, 0, m_Shader, shared});
        // Sized up front because the nodes point into it, as in SetupScene.
        m_Slots.resize(kMapCasterCount);
        for (int i = 0; i < kMapCasterCount; ++i)
        {
            // The sources live in a deque because appending to one leaves its existing elements
            // where they are; the nodes keep raw pointers to them.
            MeshDrawSource& source = m_Sources.emplace_back();
            // Each source acquires the mesh data and the buffers for itself, and the destructor
            // pairs this with one Release per source.
            source.sharedData = m_Mesh->AcquireSharedData();
            source.buffers = m_Mesh->AcquireMeshBuffers();
            RenderNode node;
            node.renderData.worldMatrix = CasterMatrix(i);
            // The half extent is 0.5 * 0.4 = 0.2, the unit box's half side times the scale in
            // CasterMatrix.
            node.renderData.worldAABB = AABB(node.renderData.worldMatrix.GetPosition(), Vector3f(0.2f, 0.2f, 0.2f));
            node.renderData.flags[0] = kRendererMesh;
            node.customData = &source;
            node.drawCallback = &DrawMeshNode;
            node.batchDrawCallback = &DrawMeshNodeBatch;
            shared->AddReference();
            m_Slots[size_t(i)] = RenderNodeMaterial{shared, -1};
            node.materials = &m_Slots[size_t(i)];
            node.materialCount = 1;
            job->queue.GetNodes().push_back(node);
        }
        // A second loop, because each caster keeps a pointer to the bounds inside its node. Taken
        // while nodes were still being added, those pointers could dangle when the queue grew.
        for (int i = 0; i < kMapCasterCount; ++i)
            job->casters.push_back(ShadowCaster{&job->queue.GetNode(i).renderData.worldAABB, uint32_t(i), 1, 0, 1});
        SetDownwardCascade(*job);
        (void)device;
    }
    // The job goes first because its nodes point to the sources and slots. The sources then let go
    // of the mesh's data before the mesh is deleted, and the material goes before its shader.
    ~CasterMapScene()
    {
        ReleaseShadowMapJob(job);
        for (MeshDrawSource& source : m_Sources)
            source.Release();
        light->Release();
        Object::Delete(m_Material);
        Object::Delete(m_Mesh);
        Object::Delete(m_Shader);
        if (m_OwnsContext)
            DestroyGlobalShaderPassContext();
        // The textures the scene took from the pool go with it, and a pool of its own after them.
        if (m_OwnsPool)
        {
            TempRenderTexturePool::Instance()->DestroyAll();
            TempRenderTexturePool::Destroy();
        }
        else if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->CollectUnused(-1);
    }
    CasterMapScene(const CasterMapScene&) = delete;
    CasterMapScene& operator=(const CasterMapScene&) = delete;

    LightRenderData* light = nullptr;
    ShadowMapJob* job = nullptr;

private:
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Mesh* m_Mesh = nullptr;
    // Must hold still while the job lives, since the nodes' customData points at its elements.
    std::deque<MeshDrawSource> m_Sources;
    std::vector<RenderNodeMaterial> m_Slots;
    bool m_OwnsPool = false;
    bool m_OwnsContext = false;
};

// Closes a frame inside the timed loop. The wait comes first, so the GPU is done with the frame's
// buffers before the dynamic geometry and the buffer manager move on to the next frame.
void EndFrame(GfxDeviceGLES& device)
{
    device.GetGLApi().gl.glFinish();
    if (DynamicGeometryBuffer* chunks = device.GetDynamicGeometryBuffer())
        chunks->AdvanceFrame(AdvanceDynamicGeometryFrame());
    BufferManagerGLES::Instance().AdvanceFrame();
}

// Times the full path of RenderShadowMap, from the pool texture to the finished GPU work.
void CasterMapMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(64);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    GfxDevice* previous = CurrentGfxDevice();
    // Programs are made for the main device's kind.
    GfxDevice* previousMain = GetMainGfxDevice();
    SetMainGfxDevice(device);
    SetCurrentGfxDevice(device);
    {
        CasterMapScene scene(*device);
        // The statistics are zeroed after the scene is built, so the triangle counter covers only
        // the timed rounds.
        device->GetFrameStats() = GfxDeviceStats();
        for (auto _ : state)
        {
            // The map comes from the temporary pool and is given back at the end of every round,
            // after the GPU wait. Holding on to it would make each round need another texture.
            RenderTexture* map = RenderShadowMap(*scene.job, *GetGlobalShaderPassContext(), kActivateNone);
            if (map == nullptr)
            {
                // The loop must be left after this call; the break still runs the clean-up below,
                // which a return would miss.
                state.SkipWithError("no shadow map texture");
                break;
            }
            EndFrame(*device);
            ReleaseShadowMapTexture(map);
        }
        // No shadow map may stay the active target when the scene's destructor empties the pool.
        RenderTexture::SetActive(nullptr);
        // Shows the casters really reached the device: triangles drawn per map (1000 boxes x 12).
        if (state.iterations() > 0)
            state.counters["triangles"] = double(device->GetFrameStats().triangles) / double(state.iterations());
    }
    // Restored only after the inner block has ended, as the scene's destructor still needs the GL
    // device.
    SetCurrentGfxDevice(previous);
    SetMainGfxDevice(previousMain);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMapCasterCount);
}

// DrawShadows against the built-in caster drawing of the same casters, each drawing into the
// device's own target under the cascade's matrices.
template<bool kScriptable>
void DrawCastersOfLight(benchmark::State& state)
{
    // Both variants share the scene, the target, the matrices and the frame end, and differ only
    // in the draw call, so the gap between them is the cost of the drawing path.
    benchmarks::OffscreenGLDevice gl(64);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    GfxDevice* previous = CurrentGfxDevice();
    GfxDevice* previousMain = GetMainGfxDevice();
    SetMainGfxDevice(device);
    SetCurrentGfxDevice(device);
    {
        CasterMapScene scene(*device);
        ShadowMapJob& job = *scene.job;
        const ShadowCascade& cascade = job.cascades[0];
        Plane planes[6];
        // A zero normal with distance 1 gives 0 + 1 = 1 for every point, so no plane rejects any
        // caster and both variants draw all 1000.
        for (int i = 0; i < 6; ++i)
            planes[i] = Plane(Vector3f(0, 0, 0), 1.0f);
        ShadowSplitData split;
        // Made once, outside the timed loop, so only the execution is measured. It works over the
        // scene's own nodes and is released before the scene ends.
        DrawShadowsJob* draw = CreateDrawShadowsJobOverNodes(job.queue.GetNodes().data(), job.queue.GetNodeCount(), planes,
                                                             scene.light->localToWorld, &split, 1);
        ShaderPassContext& context = *GetGlobalShaderPassContext();
        device->GetFrameStats() = GfxDeviceStats();
        for (auto _ : state)
        {
            // Set again every round, so that each draw starts from the cascade's matrices whatever
            // the previous one left on the device.
            device->SetProjectionMatrix(cascade.projection);
            device->SetViewMatrix(cascade.view);
            if (kScriptable)
                ExecuteDrawShadows(draw, DrawShadowsSplitMask(0));
            else
                DrawShadowCasters(0, job, context, job.casters.data(), int32_t(job.casters.size()), false, nullptr);
            EndFrame(*device);
        }
        if (state.iterations() > 0)
            state.counters["triangles"] = double(device->GetFrameStats().triangles) / double(state.iterations());
        ReleaseDrawShadowsJob(draw);
    }
    SetCurrentGfxDevice(previous);
    SetMainGfxDevice(previousMain);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMapCasterCount);
}

// GL enumerants the peer uses.
constexpr GLenum kTexture2D = 0x0DE1;
constexpr GLenum kDepthComponent = 0x1902;
constexpr GLenum kDepthComponent16 = 0x81A5;
constexpr GLenum kUnsignedShort = 0x1403;
constexpr GLenum kFramebuffer = 0x8D40;
constexpr GLenum kDepthAttachment = 0x8D00;
constexpr GLenum kNone = 0;
constexpr GLenum kArrayBuffer = 0x8892;
constexpr GLenum kElementArrayBuffer = 0x8893;
constexpr GLenum kStaticDraw = 0x88E4;
constexpr GLenum kFloat = 0x1406;
constexpr GLenum kTriangles = 0x0004;
constexpr GLenum kVertexShader = 0x8B31;
constexpr GLenum kFragmentShader = 0x8B30;
constexpr GLenum kDepthTest = 0x0B71;
constexpr GLenum kLequal = 0x0203;
constexpr GLbitfield kDepthBufferBit = 0x00000100;
constexpr GLenum kTextureMinFilter = 0x2801;
constexpr GLenum kTextureMagFilter = 0x2800;
constexpr GLenum kNearest = 0x2600;
constexpr GLenum kCullFace = 0x0B44;
constexpr GLenum kBack = 0x0405;
constexpr GLenum kClockwise = 0x0900;
constexpr GLenum kBlend = 0x0BE2;
constexpr GLenum kScissorTest = 0x0C11;
constexpr GLenum kFloatDepth = 0x1406;
constexpr GLenum kPackAlignment = 0x0D05;

// The share of the bound framebuffer's map texels nearer than the far plane: the casters'
// footprint once they are drawn.
double WrittenDepthShare(const GLFunctions& f)
{
    // Filled with the far value, so a read that delivers nothing counts as no caster. The caller
    // must have the map's framebuffer bound. From the grid, 1000 footprints of 0.16 square units
    // in a 22 x 22 view come to a share of about 0.33.
    std::vector<float> depths(size_t(kMapSize) * kMapSize, 1.0f);
    f.glPixelStorei(kPackAlignment, 4);
    f.glReadPixels(0, 0, kMapSize, kMapSize, kDepthComponent, kFloatDepth, depths.data());
    size_t written = 0;
    // The map is cleared to exactly 1.0, so any smaller depth must have been written by a draw.
    for (float depth : depths)
        written += depth < 1.0f ? 1 : 0;
    return double(written) / double(depths.size());
}

GLuint CompileStage(const GLFunctions& f, GLenum kind, const char* text)
{
    const GLuint shader = f.glCreateShader(kind);
    f.glShaderSource(shader, 1, &text, nullptr);
    f.glCompileShader(shader);
    return shader;
}

// The lower bound to compare with: plain GL calls on the same kind of device, using the engine
// only for the context, the function table and the matrix math.
void CasterMapPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(64);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    const GLFunctions& f = device->GetGLApi().gl;
    GLuint texture = 0;
    f.glGenTextures(1, &texture);
    f.glBindTexture(kTexture2D, texture);
    f.glTexImage2D(kTexture2D, 0, GLint(kDepthComponent16), kMapSize, kMapSize, 0, kDepthComponent, kUnsignedShort, nullptr);
    f.glTexParameteri(kTexture2D, kTextureMinFilter, GLint(kNearest));
    f.glTexParameteri(kTexture2D, kTextureMagFilter, GLint(kNearest));
    GLuint framebuffer = 0;
    f.glGenFramebuffers(1, &framebuffer);
    f.glBindFramebuffer(kFramebuffer, framebuffer);
    f.glFramebufferTexture2D(kFramebuffer, kDepthAttachment, kTexture2D, texture, 0);
    // The framebuffer has no colour attachment, so colour output and reads are switched off. The
    // depth read in WrittenDepthShare is not affected by this.
    f.glDrawBuffer(kNone);
    f.glReadBuffer(kNone);

    const GLuint vertex = CompileStage(f, kVertexShader,
                                       "#version 150\nuniform mat4 worldViewProjection;\nin vec4 position;\n"
                                       "void main() { gl_Position = worldViewProjection * position; }\n");
    const GLuint fragment = CompileStage(f, kFragmentShader, "#version 150\nout vec4 colour;\nvoid main() { colour = vec4(0.0); }\n");
    const GLuint program = f.glCreateProgram();
    f.glAttachShader(program, vertex);
    f.glAttachShader(program, fragment);
    // A binding made here takes effect only at the next link, so it has to come before
    // glLinkProgram. Location 0 is the one the vertex array enables below.
    f.glBindAttribLocation(program, 0, "position");
    f.glLinkProgram(program);
    const GLint matrixLocation = f.glGetUniformLocation(program, "worldViewProjection");

    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    BoxGeometry(positions, indices);
    GLuint arrays = 0;
    f.glGenVertexArrays(1, &arrays);
    // The vertex array is bound first because it records the element buffer binding and the
    // attribute layout that follow.
    f.glBindVertexArray(arrays);
    GLuint buffers[2] = {};
    f.glGenBuffers(2, buffers);
    f.glBindBuffer(kArrayBuffer, buffers[0]);
    f.glBufferData(kArrayBuffer, GLsizeiptr(positions.size() * sizeof(Vector3f)), positions.data(), kStaticDraw);
    f.glBindBuffer(kElementArrayBuffer, buffers[1]);
    f.glBufferData(kElementArrayBuffer, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), kStaticDraw);
    f.glEnableVertexAttribArray(0);
    // Three floats feed a vec4 input; GL fills the missing w with 1, which makes each position a
    // point that the matrix can translate.
    f.glVertexAttribPointer(0, 3, kFloat, 0, sizeof(Vector3f), nullptr);

    Matrix4x4f projection;
    // Repeats the numbers of SetDownwardCascade. If the two drift apart, the peer no longer draws
    // the same picture as the Morix run.
    projection.SetOrtho(-11.0f, 11.0f, -11.0f, 11.0f, 0.1f, 20.0f);
    Matrix4x4f lightToWorld;
    lightToWorld.SetPositionAndBasis(Vector3f(0, 10, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    Matrix4x4f view;
    lightToWorld.InvertFull(view);
    const Matrix4x4f viewProjection = projection * view;
    std::vector<Matrix4x4f> matrices;
    // The products are made before timing starts, so a round pays only for one matrix upload and
    // one draw per box.
    for (int i = 0; i < kMapCasterCount; ++i)
        matrices.push_back(viewProjection * CasterMatrix(i));

    f.glUseProgram(program);
    f.glEnable(kCullFace);
    f.glCullFace(kBack);
    // The light's basis is mirrored: right cross up gives -y while its third axis is +y. Faces
    // wound counter-clockwise about their outward normal therefore arrive clockwise, and this
    // setting keeps the box tops that face the light.
    f.glFrontFace(kClockwise);
    f.glDisable(kBlend);
    // A scissor left on would limit the clear in the loop as well as the draws.
    f.glDisable(kScissorTest);
    for (auto _ : state)
    {
        f.glBindFramebuffer(kFramebuffer, framebuffer);
        f.glViewport(0, 0, kMapSize, kMapSize);
        f.glEnable(kDepthTest);
        f.glDepthFunc(kLequal);
        // Depth writes must be on before the clear, as glClear obeys the depth mask.
        f.glDepthMask(1);
        f.glClearDepthf(1.0f);
        f.glClear(kDepthBufferBit);
        for (const Matrix4x4f& matrix : matrices)
        {
            // Passed without transposing, so the matrix memory is taken column by column.
            f.glUniformMatrix4fv(matrixLocation, 1, 0, matrix.GetPtr());
            f.glDrawElements(kTriangles, 36, kUnsignedShort, nullptr);
        }
        f.glFinish();
    }
    // Read after the timed rounds, so it costs them nothing; the framebuffer bound in the loop is
    // still bound here.
    const double written = WrittenDepthShare(f);
    state.counters["written"] = written;
    if (written <= 0.0)
        state.SkipWithError("the peer's map holds no caster");
    f.glBindVertexArray(0);
    f.glDeleteVertexArrays(1, &arrays);
    f.glDeleteBuffers(2, buffers);
    f.glDeleteProgram(program);
    f.glDeleteShader(vertex);
    f.glDeleteShader(fragment);
    f.glBindFramebuffer(kFramebuffer, 0);
    f.glDeleteFramebuffers(1, &framebuffer);
    f.glDeleteTextures(1, &texture);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMapCasterCount);
}
} // namespace

// These four wait for rendering that may run on other threads, so they are measured by the wall
// clock; the calling thread's CPU time would leave that work out.
BENCHMARK(CasterMapMorix)->Name("BM_ShadowMap1000Casters/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CasterMapPeer)->Name("BM_ShadowMap1000Casters/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DrawCastersOfLight<true>)->Name("BM_DrawShadows1000Casters/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
// The peer of this pair is the engine's own built-in caster drawing, not a hand-written GL loop.
BENCHMARK(DrawCastersOfLight<false>)->Name("BM_DrawShadows1000Casters/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
// The set-up pair makes no GL device and keeps the library's default clock and time unit.
BENCHMARK(ShadowSetupMorix)->Name("BM_ShadowMapSetup10k/Morix");
BENCHMARK(ShadowSetupPeer)->Name("BM_ShadowMapSetup10k/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
