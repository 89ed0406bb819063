/*
 * Prepares what a particle geometry job needs, in two stages. PrepareRenderSettings copies
 * renderer, system and camera state into a record's snapshots, and PrepareMeshes lists the meshes
 * and decides how many particles fit the index range. Later PrepareParticleJob completes the same
 * record from the particle store: it sorts, computes colours and sheet frames, and finishes the
 * sheet word and normals. The second stage changes the render snapshot in place, so it must run
 * after the first and once per filled record. Matrices are treated as affine throughout, with 0,
 * 0, 0, 1 as the last row.
 */
#include "Modules/ParticleSystem/Renderer/ParticleRenderPreparation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Geometry/MeshParticleGeometry.h"
#include "Modules/ParticleSystem/Geometry/ParticleRenderScratch.h"
#include "Modules/ParticleSystem/Particles/ParticleTextureSheetView.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"

namespace morix
{
namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kBillboardNormalFactor = 0.70710677f;

Vector3f Rotate(const Matrix4x4f& m, const Vector3f& v) { return m.MultiplyVector3(v); }

// Zero for a vector of length at most 0.00001.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    // A NaN length fails the comparison as well and so gives the zero vector.
    const float length = std::sqrt(Dot(v, v));
    return length > 0.00001f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// The 3x4 product a * b with the last row 0, 0, 0, 1.
Matrix4x4f AffineProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    out.SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // Only the translation column picks up a's own translation, because b's last row is
            // taken as 0, 0, 0, 1 and never read.
            float sum = c == 3 ? a(r, 3) : 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += a(r, k) * b(k, c);
            out(r, c) = sum;
        }
    return out;
}

// The inverse of an affine matrix (3x3 inverse, translation through it); identity when singular.
Matrix4x4f AffineInverse(const Matrix4x4f& m)
{
    const float a = m(0, 0), b = m(0, 1), c = m(0, 2);
    const float d = m(1, 0), e = m(1, 1), f = m(1, 2);
    const float g = m(2, 0), h = m(2, 1), i = m(2, 2);
    const float determinant = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    Matrix4x4f out;
    out.SetIdentity();
    // Also catches a determinant that overflowed or is NaN, so no infinities spread into the
    // snapshot; the caller cannot tell this identity from a real one.
    if (determinant == 0.0f || !std::isfinite(determinant))
        return out;
    const float s = 1.0f / determinant;
    const float inverse[3][3] = {{(e * i - f * h) * s, (c * h - b * i) * s, (b * f - c * e) * s},
                                 {(f * g - d * i) * s, (a * i - c * g) * s, (c * d - a * f) * s},
                                 {(d * h - e * g) * s, (b * g - a * h) * s, (a * e - b * d) * s}};
    for (int r = 0; r < 3; ++r)
    {
        float translation = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            out(r, k) = inverse[r][k];
            // The inverse translation is minus the inverse 3x3 times the old translation: a scale
            // of 2 with translation (6, 0, 0) inverts to a scale of 0.5 with translation (-3, 0,
            // 0).
            translation -= inverse[r][k] * m(k, 3);
        }
        out(r, 3) = translation;
    }
    return out;
}

} // namespace

// Reduces the camera to the two factors the size limits use. An orthographic view of size 5 has
// factor 10, its full height in world units; a perspective one keeps 2 and the vertical scale of
// its projection, which is 1 for a 90 degree field of view.
ParticleCameraState MakeParticleCameraState(Camera& camera)
{
    ParticleCameraState state;
    state.orthographic = camera.GetOrthographic();
    state.velocity = camera.GetVelocity();
    if (state.orthographic)
    {
        state.viewSizeFactor = 2.0f * camera.GetOrthographicSize();
        state.projectionFactor = 1.0f;
    }
    else
    {
        state.viewSizeFactor = 2.0f;
        state.projectionFactor = camera.GetProjectionMatrix()(1, 1);
    }
    return state;
}

// Fills both snapshots of a record, so that the job need not read the renderer or the camera. For
// meshes it may first switch on the store's rotation axis, so it has to run before a job that
// reads this store is scheduled.
void ParticleSystemRenderer::PrepareRenderSettings(ParticleSystem& system, const ParticleCameraState& camera, const Matrix4x4f& worldToCamera,
                                                   ParticleRenderSnapshot& render, ParticleParameterSnapshot& parameters)
{
    // Mesh particles turn about their own axes.
    if (m_RenderMode == kParticleSystemRenderMesh && !system.GetParticles().hasRotationAxis)
        system.GetParticles().EnableRotationAxis();

    parameters.renderMode = m_RenderMode;
    parameters.sortMode = m_SortMode;
    parameters.minParticleSize = m_MinParticleSize;
    parameters.maxParticleSize = m_MaxParticleSize;
    parameters.cameraVelocityScale = m_CameraVelocityScale;
    parameters.velocityScale = m_VelocityScale;
    parameters.lengthScale = m_LengthScale;
    parameters.sortingFudge = m_SortingFudge;
    parameters.normalDirection = m_NormalDirection;
    parameters.renderAlignment = m_RenderAlignment;
    parameters.pivot = m_Pivot;
    parameters.useCustomVertexStreams = m_UseCustomVertexStreams;
    parameters.usesNoiseTotalStreams = usesNoiseTotalStreams;
    parameters.usesNoiseSampleStreams = usesNoiseSampleStreams;
    parameters.layoutHash = layoutHash;
    parameters.trailLightingKey = trailLightingKey;
    // The size is that of the snapshot's array, so the renderer's array must be at least as large;
    // the same holds for the active streams below.
    std::memcpy(parameters.vertexStreams, m_VertexStreams, sizeof(parameters.vertexStreams));
    std::memcpy(parameters.activeVertexStreams, activeVertexStreams, sizeof(parameters.activeVertexStreams));
    parameters.vertexStride = vertexStride;
    parameters.customVertexBytes = customVertexBytes;
    parameters.texCoordStreamCount = texCoordStreamCount;
    parameters.maxMeshExtent = m_MaxMeshExtent;
    for (int k = 0; k < 4; ++k)
        parameters.meshCache[k] = m_MeshCache[k];
    // The shape module's align-to-direction turns particles in the system's space: it comes with
    // the shape module's settings, which the plain module does not hold yet.

    const ParticleSystemSettings& settings = system.GetSettings();
    const ParticleSystemState& state = system.GetState();
    render.worldToCamera = worldToCamera;
    render.cameraToWorld = AffineInverse(worldToCamera);
    // Particles simulated in world space are stored there already; applying the system's matrix
    // would move them twice.
    if (settings.moveWithTransform == kParticleSimulationWorld)
        render.particleToWorld.SetIdentity();
    else
        render.particleToWorld = state.localToWorld;
    render.localAlignment.SetIdentity();
    if (parameters.renderAlignment == kParticleAlignLocal)
    {
        const Transform* transform = system.GetGameObjectPtr() != nullptr ? system.GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
        // Takes only the rotation, so the transform's scale does not enter the alignment. Without
        // a game object or transform the identity set above remains.
        if (transform != nullptr)
            render.localAlignment = QuaternionToMatrix4x4(transform->GetRotation());
    }
    render.particleToCamera = AffineProduct(worldToCamera, render.particleToWorld);
    // The third row of the matrix: its dot product with (x, y, z, 1) is a particle's camera-space
    // depth, without a full transform.
    render.depthRow = Vector4f(render.particleToCamera(2, 0), render.particleToCamera(2, 1), render.particleToCamera(2, 2),
                               render.particleToCamera(2, 3));
    // Stored unrotated here; PrepareParticleJob turns it into camera space.
    render.cameraVelocity = camera.velocity;
    render.systemScale = state.emitterScale;

    // Size limits: world size = depth * slope + constant.
    float minimum = 0.0f;
    float maximum = 0.0f;
    if (camera.orthographic)
    {
        // Without perspective the limit does not depend on depth: a view factor of 10 and a
        // maximum of 0.5 allow 5 world units anywhere.
        render.minSizeSlope = render.maxSizeSlope = 0.0f;
        minimum = render.minSizeConstant = camera.viewSizeFactor * m_MinParticleSize;
        maximum = render.maxSizeConstant = camera.viewSizeFactor * m_MaxParticleSize;
    }
    else
    {
        render.minSizeConstant = render.maxSizeConstant = 0.0f;
        // The minus sign makes sizes positive, as depth in front of the camera is negative. With
        // factors 2 and 1, a maximum of 0.5 gives slope -1, so at depth -10 a particle may be 10
        // units, half of the 20 units visible there.
        minimum = render.minSizeSlope = m_MinParticleSize * -camera.viewSizeFactor / camera.projectionFactor;
        maximum = render.maxSizeSlope = m_MaxParticleSize * -camera.viewSizeFactor / camera.projectionFactor;
    }
    // A degenerate camera's limits: a minimum that is not a finite number becomes 0, a maximum
    // -1 (which, as the orthographic constant, means no limit).
    if (!std::isfinite(minimum))
        (camera.orthographic ? render.minSizeConstant : render.minSizeSlope) = 0.0f;
    if (!std::isfinite(maximum))
        (camera.orthographic ? render.maxSizeConstant : render.maxSizeSlope) = -1.0f;

    int32_t tilesX = 1;
    int32_t tilesY = 1;
    system.GetTextureSheetTiles(tilesX, tilesY);
    // Columns sit in the low bits and rows above them; the masks keep a large count from spilling
    // into its neighbour. The channel bits and flags are added by PrepareParticleJob.
    render.sheetWord = (static_cast<uint32_t>(tilesX) & kParticleSheetColumnsMask) |
                       ((static_cast<uint32_t>(tilesY) & kParticleSheetColumnsMask) << kParticleSheetRowsShift);
}

// Returns false only when the list needs 32-bit indices and the device has none; the entries are
// filled even then. Having no usable mesh counts as success with an empty list.
bool ParticleSystemRenderer::PrepareMeshes(MeshParticleList& list, const ParticleStore& store, bool device32BitIndices)
{
    list = MeshParticleList();
    uint32_t n = 0;
    // Stops at the first empty slot, so with meshes in slots 0 and 2 only the one in slot 0 is
    // used.
    while (n < 4 && m_MeshCache[n] != nullptr && m_MeshCache[n]->GetVertexCount() != 0)
        ++n;
    if (n == 0)
        return true;
    bool converted = false;
    for (uint32_t k = 0; k < n; ++k)
    {
        Mesh& mesh = *m_MeshCache[k];
        MeshParticleEntry& entry = list.entries[k];
        entry.sharedData = mesh.AcquireSharedData();
        entry.vertexCount = mesh.GetVertexCount();
        if (!m_MeshTriangleLists[k].empty())
        {
            // Points into the renderer's own list, which must stay unchanged as long as the entry
            // is in use. These indices are 4 bytes wide, and their presence forces 32-bit output
            // below.
            entry.indices = m_MeshTriangleLists[k].data();
            entry.indexCount = static_cast<uint32_t>(m_MeshTriangleLists[k].size());
            entry.indexSize = 4;
            converted = true;
        }
        else if (entry.sharedData != nullptr)
        {
            entry.indices = entry.sharedData->indexBuffer.data();
            entry.indexSize = entry.sharedData->indexFormat == kMeshIndexFormat32 ? 4 : 2;
            entry.indexCount = static_cast<uint32_t>(entry.sharedData->indexBuffer.size() / entry.indexSize);
        }
    }
    list.count = n;
    const size_t particles = store.GetCount();
    list.indexFormat = m_MeshCache[0]->GetIndexFormat() == kMeshIndexFormat32 ? ParticleIndexFormat::k32Bit : ParticleIndexFormat::k16Bit;
    // The product is formed in 64 bits so that it cannot wrap. A mesh of 500 vertices drawn 200
    // times needs 100000 vertices, which raises a 16-bit mesh to 32-bit output where the device
    // allows it.
    if (converted || (device32BitIndices && static_cast<uint64_t>(list.entries[0].vertexCount) * particles > 65535u))
        list.indexFormat = ParticleIndexFormat::k32Bit;

    const uint64_t limit = device32BitIndices ? 4294967295u : 65535u;
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    uint64_t vertices = 0;
    uint64_t indices = 0;
    size_t accepted = 0;
    // Accepts particles in store order and stops at the first that does not fit, even if a later,
    // smaller mesh would. With 24 vertices each and the 16-bit limit, 2730 particles make 65520
    // vertices; one more would reach 65544, past 65535.
    for (; accepted < particles; ++accepted)
    {
        // The same draw as the mesh writers'.
        const uint32_t pick = PickMeshParticleEntry(seeds[accepted], n);
        if (vertices + list.entries[pick].vertexCount >= limit)
            break;
        vertices += list.entries[pick].vertexCount;
        indices += list.entries[pick].indexCount;
    }
    list.vertexCount = static_cast<uint32_t>(vertices);
    // The vertex sum stays below the limit by the loop's test, but the index sum has no such bound
    // and is clamped instead.
    list.indexCount = static_cast<uint32_t>(std::min<uint64_t>(indices, 0xFFFFFFFFu));
    list.acceptedParticles = static_cast<uint32_t>(accepted);
    // Warns only about a partial cut; when not even the first particle fits, the list ends up with
    // zero accepted particles and no message.
    if (accepted < particles && accepted > 0)
    {
        const size_t wanted = std::max<size_t>(particles * list.entries[0].vertexCount, static_cast<uint32_t>(limit + 1));
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds limit of %d)",
                                 wanted, static_cast<int32_t>(limit));
    }
    return !(list.indexFormat == ParticleIndexFormat::k32Bit && !device32BitIndices);
}

// Splits the normal into a fixed part, baseNormal, and the strength of the bend along axisA and
// axisB. It reads worldToCamera and cameraToWorld, so both must be set before.
void ComputeParticleNormalBend(ParticleSystemRenderMode renderMode, float normalDirection, ParticleRenderSnapshot& snapshot)
{
    const Matrix4x4f& view = snapshot.worldToCamera;
    Vector3f a(-1.0f, 0.0f, 0.0f);
    Vector3f b(0.0f, 0.0f, 1.0f);
    if (renderMode == kParticleSystemRenderVertical)
    {
        b = Vector3f(0.0f, 1.0f, 0.0f);
        a = NormalizeOrZero(Cross(b, Rotate(view, Vector3f(0.0f, 0.0f, 1.0f))));
    }
    snapshot.axisA = Rotate(view, a);
    snapshot.axisB = Rotate(view, b);
    Vector3f direction(0.0f, 0.0f, 1.0f);
    if (renderMode == kParticleSystemRenderHorizontal)
        direction = Rotate(view, NormalizeOrZero(Cross(b, a)));
    else if (renderMode == kParticleSystemRenderVertical)
        direction = Rotate(view, NormalizeOrZero(Cross(a, b)));
    // A normalDirection of 1 gives 90 degrees: sine 1 and cosine 0, so the normal is all base and
    // no bend. At 0 the base vanishes and only the bend remains; at 0.5 both weights are 0.7071,
    // and a billboard's bend drops to 0.5 through its extra factor.
    const float theta = 90.0f * normalDirection * kDegreesToRadians;
    snapshot.normalBend = std::cos(theta) * (renderMode == kParticleSystemRenderBillboard ? kBillboardNormalFactor : 1.0f);
    // The direction is in camera space here, where (0, 0, 1) points back at the viewer, so the
    // result is rotated to world space.
    snapshot.baseNormal = Rotate(snapshot.cameraToWorld, direction * std::sin(theta));
}

void PrepareParticleJob(ParticleGeometryJobRecord& record, ParticleRenderScratch& scratch)
{
    ParticleRenderSnapshot& render = record.render;
    const ParticleParameterSnapshot& parameters = record.parameters;
    const ParticleStore& store = *record.store;
    // Overwrites the velocity in place, so a second run on the same record would rotate it twice.
    render.cameraVelocity = Rotate(render.worldToCamera, render.cameraVelocity);

    // Sorting needs both a sort mode and scratch room for the entries; otherwise sortedCount is
    // left as it was.
    if (parameters.sortMode != kParticleSortNone && scratch.sortEntries != nullptr)
        scratch.sortedCount = SortParticles(render.particleToCamera, AffineInverse(render.particleToCamera), store,
                                            static_cast<ParticleSortMode>(parameters.sortMode), scratch.sortEntries);

    // The drawn colours and sheet frames: the appearance pass of the colour and texture-sheet
    // modules over the particles' own colours (frames start at the first frame).
    const size_t count = store.GetCount();
    // Clears up to the capacity, not just the particle count, so the padding slots hold defined
    // values too.
    if (scratch.animationValues != nullptr)
        std::fill(scratch.animationValues, scratch.animationValues + scratch.capacity, 0.0f);
    // The test for zero particles also protects the padding below, which reads colors[count - 1].
    if (scratch.colors != nullptr && count != 0)
    {
        if (record.modules != nullptr)
            ParticleSystem::ApplyColorModules(*record.modules, store, reinterpret_cast<uint32_t*>(scratch.colors), scratch.animationValues);
        else
            std::memcpy(static_cast<void*>(scratch.colors), store.Words(kParticleColor), count * sizeof(uint32_t));
        // Repeats the last colour up to the capacity: with 5 particles and room for 8, slots 5 to
        // 7 take the colour of slot 4.
        for (size_t i = count; i < scratch.capacity; ++i)
            scratch.colors[i] = scratch.colors[count - 1];
    }

    const ParticleTextureSheetView sheet = record.modules != nullptr ? GetTextureSheetView(*record.modules) : ParticleTextureSheetView();
    // A count of 0 in the sheet word would divide by zero below, so at least one column and one
    // row are assumed.
    const uint32_t columns = std::max<uint32_t>(render.GetSheetColumns(), 1);
    const uint32_t rows = std::max<uint32_t>(render.GetSheetRows(), 1);
    // With sprites the number of sprites counts, not the grid. Otherwise a sheet of 4 by 2 has 8
    // frames, each 0.25 wide and 0.5 high.
    render.frameCount = sheet.UsesSprites() ? static_cast<float>(sheet.spriteCount) : static_cast<float>(columns * rows);
    render.tileWidth = 1.0f / static_cast<float>(columns);
    render.tileHeight = 1.0f / static_cast<float>(rows);
    const uint32_t channels = static_cast<uint32_t>(sheet.uvChannelMask) & 0x3Fu;
    // Keeps only the tile counts, so channel bits and flags are built from nothing here.
    render.sheetWord &= kParticleSheetColumnsMask | (kParticleSheetColumnsMask << kParticleSheetRowsShift);
    // With no channel selected, the animation and flip flags stay off as well, even if the scratch
    // holds frame values.
    if (channels != 0)
    {
        render.sheetWord |= channels << kParticleSheetChannelsShift;
        if (scratch.animationValues != nullptr)
            render.sheetWord |= kParticleSheetAnimated;
        if (sheet.enabled && (sheet.flipU > 0.0f || sheet.flipV > 0.0f))
            render.sheetWord |= kParticleSheetFlips;
    }
    // Comes after the sheet work but does not depend on it; it needs only the matrices and the
    // renderer's parameters.
    ComputeParticleNormalBend(static_cast<ParticleSystemRenderMode>(parameters.renderMode), parameters.normalDirection, render);
}

} // namespace morix
