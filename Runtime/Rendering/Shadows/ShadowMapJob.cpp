/*
 * Prepares everything needed to draw one light's shadow map: its size and format, the list of
 * casters with their passes, and the matrices of each cascade, cube face or spot view.
 * PrepareShadowMapJob runs first, waits for the light's caster culling, fills the settings and the
 * node queue, and then submits ShadowMapSetupJob. The setup job collects casters and their bounds
 * from the queue before it computes projections, because directional cascades are fitted to those
 * bounds. Its results may be read only once setupHandle has finished. Jobs are reference counted,
 * and the last release waits for outstanding work before the memory goes.
 */
#include "Runtime/Rendering/Shadows/ShadowMapJob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/FrustumGeometry.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/Renderers/VisibleRendererCallbacks.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Compares exactly with the start values of a box that has not been grown. One untouched corner is
// enough to count as empty; growing by a finite box or point replaces both corners.
bool IsEmptyCorner(const MinMaxAABB& box)
{
    return box.m_Min == Vector3f(kInfinity, kInfinity, kInfinity) || box.m_Max == Vector3f(-kInfinity, -kInfinity, -kInfinity);
}

void Grow(MinMaxAABB& box, const AABB& other)
{
    const Vector3f low = other.GetMin();
    const Vector3f high = other.GetMax();
    box.m_Min = Vector3f(std::min(box.m_Min.x, low.x), std::min(box.m_Min.y, low.y), std::min(box.m_Min.z, low.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, high.x), std::max(box.m_Max.y, high.y), std::max(box.m_Max.z, high.z));
}

// Growing an empty box by its first point makes both corners equal to that point, since any finite
// number is below +infinity and above -infinity. No separate first-point case is needed.
void Grow(MinMaxAABB& box, const Vector3f& point)
{
    box.m_Min = Vector3f(std::min(box.m_Min.x, point.x), std::min(box.m_Min.y, point.y), std::min(box.m_Min.z, point.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, point.x), std::max(box.m_Max.y, point.y), std::max(box.m_Max.z, point.z));
}

// Gives 1 for 0 and 1, 1024 for 1000, and leaves 1024 as it is. The stop at 0x80000000 matters:
// one more shift would give 0, and the loop would never end.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t size = 1;
    while (size < value && size < 0x80000000u)
        size <<= 1;
    return size;
}

// Rows r, u, b of each cube face.
const Vector3f kFaceRows[kShadowCubeFaceCount][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// Flips the sign of clip-space z, so a depth z / w of -1 becomes 1 and 1 becomes -1. After
// GetShadowTextureBias the near plane then lies at 1 and the far plane at 0, as a reversed depth
// buffer stores them.
void NegateDepthRow(Matrix4x4f& projection)
{
    for (int column = 0; column < 4; ++column)
        projection.Get(2, column) = -projection.Get(2, column);
}

// Leaves the cascade with an invertible placeholder projection rather than unset matrices. The
// valid flag is what callers go by: CalculateDirectionalShadows then writes neither a split sphere
// nor a shadow matrix for this cascade.
void MakeInvalidCascade(ShadowCascade& cascade)
{
    cascade.lightToWorld = Matrix4x4f::identity;
    cascade.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    cascade.valid = false;
}

// Stable fit: the factor that stretches the shadow distance so that the cascades' spheres
// cover the view's far corner (true with the inverse of the stable projection, whose camera
// space the slices are then taken in); else false and a factor of 1.
bool StableFitScale(const ShadowMapJob& job, Matrix4x4f& inverseProjection, float& scale)
{
    scale = 1.0f;
    if (job.shadowProjection != 1 || !job.stableProjection.InvertFull(inverseProjection))
        return false;
    // The far corner of the projection: the inverse's first three rows summed over the four
    // columns, over the sum of its fourth row.
    float sums[4] = {};
    // Summing a row over its four columns is the same as multiplying the matrix by (1, 1, 1, 1),
    // the clip-space far corner. The fourth sum is the divisor w; the negated comparison below
    // also turns away a NaN.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            sums[row] += inverseProjection.Get(row, column);
    if (!(std::fabs(sums[3]) > 1e-7f))
        return false;
    const ShadowCullData& data = job.cullData;
    const Vector3f corner(sums[0] / sums[3], sums[1] / sums[3], sums[2] / sums[3]);
    const float t = data.projectionFar != 0.0f ? Magnitude(corner) / data.projectionFar : 0.0f;
    const float q = ShadowCullSphereFraction(data.orthographic != 0, data.fieldOfView);
    // The positive root x of t²x² - 2qx = 1 - 2q. The far corner, at distance t per unit of depth
    // and scaled by x, then lies on a sphere centred at depth q with radius 1 - q, in units of the
    // shadow distance. With t = 1.25 and q = 0.5 the root is (0.5 + 0.5) / 1.5625 = 0.64; with t =
    // 1 it is 1 for q up to 1.
    if (t > 0.0f)
        scale = (q + std::sqrt(q * q + t * t * (1.0f - 2.0f * q))) / (t * t);
    return true;
}

// The light-space box the cascade's map covers: the slice clipped to the casters and
// receivers, or (stable fit, slices in camera space) the slice's bounding sphere, which the
// cascade records. False when the clipped slice is empty.
bool CascadeLightExtents(const ShadowMapJob& job, const Vector3f (&slice)[8], const Vector3f& forward, const Matrix4x4f& worldToLight,
                         bool cameraSpaceCorners, ShadowCascade& cascade, MinMaxAABB& extents)
{
    extents = MinMaxAABB(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity));
    // World-space slices take the tight fit: the clipped volume's points are moved into light
    // space and boxed. Its size changes with the view and with the objects in it, unlike the
    // sphere fit below.
    if (!cameraSpaceCorners)
    {
        dynamic_array<Vector3f> hull(kMemTempJobAlloc);
        // The slice is clipped to the receivers and casters together, so that every caster
        // between the slice and the light stays inside the map's depth range.
        MinMaxAABB clipBox = job.casterBounds;
        // An empty receiver box must be left out, since its infinite corners would blow the clip
        // box up to infinite size.
        if (!IsEmptyCorner(job.receiverBounds))
        {
            Grow(clipBox, job.receiverBounds.m_Min);
            Grow(clipBox, job.receiverBounds.m_Max);
        }
        CalculateShadowCasterVolumePoints(slice, forward, clipBox, hull);
        if (hull.empty())
            return false;
        for (const Vector3f& point : hull)
            Grow(extents, worldToLight.MultiplyPoint3(point));
        return true;
    }
    // The sphere is found in camera space, where the slice does not change as the camera moves or
    // turns, so its radius stays constant. Only its centre is then taken to world space.
    Vector3f centre;
    float radius = 0.0f;
    GetFrustumSliceBoundingSphere(slice, centre, radius);
    // Replaces the split distance set by the caller with the depth the sphere really reaches, held
    // to the shadow distance. With a centre depth of 30, a radius of 20 and a shadow distance of
    // 40 the result is min(40, 50) = 40.
    cascade.splitFar = std::min(job.cullData.shadowDistance, std::fabs(centre.z) + radius);
    const Vector3f worldCentre = job.stableCameraToWorld.MultiplyPoint3(centre);
    cascade.sphereCenter = worldCentre;
    cascade.sphereRadius = radius;
    const Vector3f lightCentre = worldToLight.MultiplyPoint3(worldCentre);
    const Vector3f r(radius, radius, radius);
    // A cube of side 2 x radius around the centre, so the map's extent in the world does not
    // depend on how the light or camera is turned.
    extents = MinMaxAABB(lightCentre - r, lightCentre + r);
    return true;
}

// The cascade's texel size, its eye snapped to whole texels, its depth range and matrices over
// the light-space extents. False when the view cannot be inverted.
bool FinishDirectionalCascade(const ShadowMapJob& job, const MinMaxAABB& extents, Matrix4x4f lightToWorld, const Vector3f& right,
                              const Vector3f& up, const Vector3f& forward, ShadowCascade& cascade)
{
    Vector3f size = extents.m_Max - extents.m_Min;
    // With several cascades in one map the box gets ten texels' worth of extra width and height. A
    // box 100 wide on a tile of 1000 texels grows by 10 x 0.1 to 101. The texel sizes below are
    // taken from the enlarged box, so this must come first.
    if (job.cascadeCount > 1)
    {
        size.y += 10.0f * (size.y / static_cast<float>(std::max(job.tileHeight, 1)));
        size.x += 10.0f * (size.x / static_cast<float>(std::max(job.tileWidth, 1)));
    }
    cascade.texelHeight = size.y / static_cast<float>(std::max(job.tileHeight, 1));
    cascade.texelWidth = size.x / static_cast<float>(std::max(job.tileWidth, 1));

    // Snapping the eye to whole texels along the light's right and up axes keeps the map's
    // texels fixed in the world as the camera moves.
    const Vector3f W = lightToWorld.MultiplyPoint3(extents.GetCenter());
    // The remainder is taken in double precision because the dot product can be large beside a
    // texel. For a position of 10.3 along the axis and a texel of 0.25 it is 0.05, which puts the
    // eye at 10.25. A texel size of 0 skips the division.
    const double dx =
        cascade.texelWidth > 0.0f ? std::fmod(static_cast<double>(Dot(right, W)), static_cast<double>(cascade.texelWidth)) : 0.0;
    const double dy =
        cascade.texelHeight > 0.0f ? std::fmod(static_cast<double>(Dot(up, W)), static_cast<double>(cascade.texelHeight)) : 0.0;
    // The eye sits 1.2 half depths behind the box centre. For a depth of 100 that is 60 back, so
    // the box spans distances 10 to 110 from the eye.
    const Vector3f eye = W - right * static_cast<float>(dx) - up * static_cast<float>(dy) - forward * (size.z * 0.5f) * 1.2f;
    lightToWorld.SetPosition(eye);
    cascade.lightToWorld = lightToWorld;

    // Continuing with a depth of 100, near is 5 and far is 115, which leaves a margin of 5 on both
    // sides of the box. Each unit of near plane offset pulls the near plane back by 10, so an
    // offset of 2 gives -15; an orthographic projection accepts a negative near distance.
    cascade.depthNear = size.z * 0.5f * 0.1f - std::max(job.nearPlaneOffset, 0.0f) * 10.0f;
    cascade.depthFar = size.z * 0.5f * 2.3f;
    cascade.projection.SetOrtho(-size.x * 0.5f, size.x * 0.5f, -size.y * 0.5f, size.y * 0.5f, cascade.depthNear, cascade.depthFar);

    Matrix4x4f negatedZ = lightToWorld;
    // The light's frame has +z forward while the projection expects a view looking along -z, so
    // the z axis is flipped before the inversion.
    negatedZ.SetColumn(2, -negatedZ.GetColumn(2));
    if (!negatedZ.InvertAffine(cascade.view))
        return false;
    // Only this copy is reversed. cascade.projection keeps its ordinary depth direction, while
    // viewProjection and worldToShadow carry the device's.
    Matrix4x4f deviceProjection = cascade.projection;
    if (job.reversedDepth)
        NegateDepthRow(deviceProjection);
    cascade.viewProjection = deviceProjection * cascade.view;
    cascade.worldToShadow = GetShadowTextureBias() * cascade.viewProjection;
    return true;
}

// One cascade tile of a directional light: the camera's slice of the shadow distance, the
// light's frame around the casters, the light-space extents and the cascade's matrices.
void CalculateDirectionalCascade(ShadowMapJob& job, int32_t k, ShadowCascade& cascade)
{
    cascade = ShadowCascade();
    if (IsEmptyCorner(job.casterBounds))
    {
        MakeInvalidCascade(cascade);
        return;
    }
    const ShadowCullData& data = job.cullData;
    float scale = 1.0f;
    Matrix4x4f inverseProjection;
    // Decides the space of everything that follows: true means the corners and the slice are in
    // camera space and the sphere fit is used, false means world space and the tight fit. The same
    // flag must reach CascadeLightExtents.
    const bool cameraSpaceCorners = StableFitScale(job, inverseProjection, scale);
    const float near = data.projectionNear;
    const float far = data.projectionFar;
    // The part of the near-to-far range that the shadows cover. Near 1, far 1001 and a shadow
    // distance of 151 give 0.15 at scale 1. A shadow distance at or before the near plane gives no
    // usable range, and the comparison below also rejects NaN.
    const float s = far != near ? (scale * data.shadowDistance - near) / (far - near) : 0.0f;
    if (!(s > 1e-5f))
    {
        MakeInvalidCascade(cascade);
        return;
    }
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(cameraSpaceCorners ? inverseProjection : data.clipToWorld, corners);
    // Split fractions run over the shadow distance, the corners over the whole view, so the two
    // are multiplied. With s = 0.15 and fractions 0.25 and 0.5 the slice lies between 0.0375 and
    // 0.075 of the way from the near to the far corners.
    const float f0 = job.splitFractions[k] * s;
    const float f1 = job.splitFractions[k + 1] * s;
    cascade.splitNear = (far - near) * f0 + near;
    cascade.splitFar = (far - near) * f1 + near;
    Vector3f slice[8];
    GetFrustumSliceCorners(corners, f0, f1, slice);

    const Matrix4x4f& lightMatrix = job.lightData->localToWorld;
    const Vector3f right = NormalizeSafe(lightMatrix.GetAxisX());
    const Vector3f up = NormalizeSafe(lightMatrix.GetAxisY());
    const Vector3f forward = NormalizeSafe(lightMatrix.GetAxisZ());

    // Half the diagonal of the caster box, which bounds it in any direction. The frame placed with
    // it is provisional: the extents are measured in it and turned back to world space through it,
    // so its position cancels out, and FinishDirectionalCascade sets the final eye.
    const float h = Magnitude(job.casterBounds.m_Max - job.casterBounds.m_Min) * 0.5f;
    Matrix4x4f lightToWorld;
    lightToWorld.SetPositionAndBasis(job.casterBounds.GetCenter() - forward * h * 1.2f, right, up, forward);
    Matrix4x4f worldToLight;
    MinMaxAABB extents;
    // The order counts, as each step uses the result of the one before: the inverse, then the
    // extents measured with it, then the matrices over those extents. The first failure makes the
    // cascade invalid.
    if (!lightToWorld.InvertAffine(worldToLight) ||
        !CascadeLightExtents(job, slice, forward, worldToLight, cameraSpaceCorners, cascade, extents) ||
        !FinishDirectionalCascade(job, extents, lightToWorld, right, up, forward, cascade))
    {
        MakeInvalidCascade(cascade);
        return;
    }
    cascade.valid = true;
}

void CalculateDirectionalShadows(ShadowMapJob& job)
{
    // One cascade fills the map, two lie side by side and four form a 2 x 2 grid.
    // PrepareShadowMapJob has already halved the height for two, so a map of 4096 x 2048 gives two
    // square tiles of 2048.
    job.columns = job.cascadeCount == 2 || job.cascadeCount == 4 ? 2 : 1;
    job.rows = job.cascadeCount == 4 ? 2 : 1;
    job.tileWidth = job.width / job.columns;
    job.tileHeight = job.height / job.rows;
    job.producedCascades = 0;
    for (int32_t row = 0; row < job.rows; ++row)
    {
        for (int32_t column = 0; column < job.columns; ++column)
        {
            const int32_t k = row * job.columns + column;
            if (k >= job.cascadeCount)
                break;
            ShadowCascade& cascade = job.cascades[k];
            CalculateDirectionalCascade(job, k, cascade);
            // A cascade that came out invalid keeps the empty sphere, which holds no point.
            if (cascade.valid)
                job.splitSpheres[k] = Vector4f(cascade.sphereCenter.x, cascade.sphereCenter.y, cascade.sphereCenter.z,
                                               cascade.sphereRadius * cascade.sphereRadius);
            // Invalid cascades are counted too, so that index k means the same cascade in the
            // tiles, the spheres, the culling records and the mask bits.
            ++job.producedCascades;
        }
    }

    // The cascade culling works on its own compact array of bounds and masks. Entries stand in the
    // same order as job.casters, and the masks are copied back by index afterwards.
    dynamic_array<ShadowCasterCascadeCaster> cascadeCasters(kMemTempJobAlloc);
    cascadeCasters.resize_uninitialized(job.casters.size());
    for (size_t i = 0; i < job.casters.size(); ++i)
        cascadeCasters[i] = ShadowCasterCascadeCaster{job.casters[i].bounds, job.casters[i].cascadeMask};
    ShadowCascadeInfo infos[kMaxShadowCascades];
    for (int32_t k = 0; k < job.producedCascades; ++k)
    {
        const ShadowCascade& cascade = job.cascades[k];
        infos[k].enabled = cascade.valid ? 1 : 0;
        infos[k].sphereCenter = cascade.sphereCenter;
        infos[k].sphereRadius = cascade.sphereRadius;
        infos[k].nearDistance = cascade.splitNear;
        infos[k].farDistance = cascade.splitFar;
    }
    if (job.producedCascades > 0 && !cascadeCasters.empty())
    {
        CullShadowCasterCascades(cascadeCasters.data(), static_cast<int32_t>(cascadeCasters.size()), infos, job.producedCascades,
                                 job.lightData->localToWorld, job.direction, job.cullData, job.shadowProjection);
        for (size_t i = 0; i < job.casters.size(); ++i)
            job.casters[i].cascadeMask = cascadeCasters[i].cascadeMask;
    }

    for (int32_t k = 0; k < job.producedCascades; ++k)
    {
        if (!job.cascades[k].valid)
            continue;
        const int32_t column = k % job.columns;
        const int32_t row = k / job.columns;
        // Scales and shifts the cascade's 0 to 1 coordinates into its tile. Cascade 3 of 4 has
        // column 1 and row 1, so u = 0.2 becomes 0.2 x 0.5 + 0.5 = 0.6. Invalid cascades keep the
        // matrix that ResetWorldToShadow gave them.
        Matrix4x4f tile = Matrix4x4f::identity;
        tile.Get(0, 0) = 1.0f / static_cast<float>(job.columns);
        tile.Get(1, 1) = 1.0f / static_cast<float>(job.rows);
        tile.Get(0, 3) = static_cast<float>(column) / static_cast<float>(job.columns);
        tile.Get(1, 3) = static_cast<float>(row) / static_cast<float>(job.rows);
        job.worldToShadow[k] = tile * job.cascades[k].worldToShadow;
    }
}

constexpr int32_t kCasterPrefetchDistance = 4;

// Turns the queue's nodes into casters, each owning a run of consecutive entries in job.passes,
// and gathers the bounds the cascades are fitted to. A node outside the camera's shadow planes
// still becomes a caster; only its box goes to a separate set of bounds.
void CollectCasters(ShadowMapJob& job)
{
    const ShadowCullData& data = job.cullData;
    MinMaxAABB outside(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity));
    const int32_t count = job.queue.GetNodeCount();
    // Neighbouring nodes mostly share a material: its sub-shader and whether that has a
    // shadow-caster pass are looked up once per run of the same material and shader.
    const SharedMaterialData* lastMaterial = nullptr;
    const Shader* lastMaterialShader = nullptr;
    int32_t lastSubShader = -1;
    // One pass per node is an estimate. More material slots make the pass array grow, which does
    // no harm because casters refer to their passes by index and not by pointer.
    job.casters.reserve(job.casters.size() + static_cast<size_t>(count));
    job.passes.reserve(job.passes.size() + static_cast<size_t>(count));
    for (int32_t index = 0; index < count; ++index)
    {
        const RenderNode& node = job.queue.GetNode(index);
        if (index + kCasterPrefetchDistance < count)
        {
            // Each node spans several cache lines; the loop reads three of them.
            const RenderNode& ahead = job.queue.GetNode(index + kCasterPrefetchDistance);
            __builtin_prefetch(&ahead.renderData.worldAABB);
            __builtin_prefetch(&ahead.materialCount);
            __builtin_prefetch(&ahead.materials);
        }
        const AABB& box = node.renderData.worldAABB;
        const bool inside = job.lightType != LightType::Directional || IntersectAABBFrustum(box, data.shadowCullPlanes);
        const uint64_t first = job.passes.size();
        const int32_t subMeshCount = node.renderData.staticBatchSubMeshCount;
        for (int32_t slot = 0; slot < node.materialCount; ++slot)
        {
            SharedMaterialData* material = node.materials != nullptr ? node.materials[slot].sharedData : nullptr;
            if (material == nullptr || material->shader == nullptr)
                continue;
            Shader* shader = data.replacementShader != nullptr ? data.replacementShader : material->shader;
            int32_t subShader = -1;
            // The remembered result may be -1, so a run of nodes whose material has no caster pass
            // skips the lookup as well. The material's own shader is compared, not the
            // replacement, which stays the same for the whole loop.
            if (material == lastMaterial && material->shader == lastMaterialShader)
                subShader = lastSubShader;
            else
            {
                if (data.replacementShader != nullptr)
                    subShader = FindReplacementSubShader(material->shader, data.replacementShader, data.replacementTag, *material);
                else
                    subShader = shader->GetActiveSubShaderIndex();
                if (subShader >= 0 && shader->GetShadowCasterPass(subShader, nullptr) == nullptr)
                    subShader = -1;
                lastMaterial = material;
                lastMaterialShader = material->shader;
                lastSubShader = subShader;
            }
            if (subShader < 0)
                continue;
            ShadowCasterPass pass;
            pass.subShaderIndex = subShader;
            // In a static batch, slots past the last sub-mesh reuse the last one: with first
            // sub-mesh 10, 3 sub-meshes and slot 4 the result is 10 + min(4, 2) = 12. With a
            // sub-mesh count of 0 the slot is added as it is.
            pass.subMeshIndex = node.renderData.staticBatchFirstSubMesh + (subMeshCount != 0 ? std::min(slot, subMeshCount - 1) : slot);
            pass.shader = shader;
            pass.material = material;
            job.passes.push_back(pass);
        }
        if (job.passes.size() == first)
            continue;
        ShadowCaster caster;
        // Points into the queue's node and copies nothing, so the queue must keep its nodes in
        // place for as long as the casters are in use.
        caster.bounds = &box;
        caster.nodeIndex = static_cast<uint32_t>(index);
        // Bit 0 is the single map of a spot light or of an uncascaded directional light. The
        // cascade culling rewrites the mask for directional lights.
        caster.cascadeMask = 1;
        caster.firstPass = first;
        caster.endPass = job.passes.size();
        job.casters.push_back(caster);
        Grow(inside ? job.casterBounds : outside, box);
    }
    // With no caster inside the camera's shadow planes the bounds of all of them are used.
    if (IsEmptyCorner(job.casterBounds))
        job.casterBounds = outside;
}

// Leaves matrices that send every point to texture coordinate (0, 0) with w = 1, at the near
// plane's depth: 0 ordinarily, 1 with reversed depth. Cascades that are not produced keep this
// value.
void ResetWorldToShadow(ShadowMapJob& job)
{
    for (Matrix4x4f& matrix : job.worldToShadow)
    {
        matrix.SetZero();
        if (job.reversedDepth)
            matrix.Get(2, 3) = 1.0f;
        matrix.Get(3, 3) = 1.0f;
    }
}

void BuildCasterNodes(ShadowMapJob& job, const ShadowedLightRecord& record)
{
    RenderNodeSceneData scene[kNodeSourceCount];
    RenderNodeVisibleList lists[kNodeSourceCount];
    const NodeSource* sources = record.lightParameters.sources;
    for (int i = 0; i < kNodeSourceCount; ++i)
    {
        scene[i] = RenderNodeSceneData{sources[i].bounds, sources[i].nodes, sources[i].count};
        lists[i] = RenderNodeVisibleList{record.casterLists[i].indices, record.casterLists[i].size, 0};
    }
    // With a job system the queue is built by jobs from the scene arrays and the visible index
    // lists. The direct path below reads the same lists, skips indices outside the node array and
    // leaves out renderers that are about to be removed.
    if (GetJobQueue() != nullptr)
    {
        EndBuildRenderNodeQueue(BeginBuildRenderNodeQueue(job.queue, scene, lists, nullptr, kRenderNodeQueueNone, nullptr));
        return;
    }
    // Without a job system the build's jobs would never run: the casters are added here.
    dynamic_array<RendererCore*> renderers(kMemTempAlloc);
    for (int i = 0; i < kNodeSourceCount; ++i)
        for (int32_t k = 0; k < lists[i].count; ++k)
        {
            const int32_t nodeIndex = lists[i].indices[k];
            if (nodeIndex < 0 || nodeIndex >= scene[i].nodeCount)
                continue;
            const RenderableSceneNode& node = scene[i].nodes[nodeIndex];
            if (node.renderer != nullptr && !node.IsRemovalPending())
                renderers.push_back(node.renderer);
        }
    job.queue.AddRenderers(renderers.data(), static_cast<int32_t>(renderers.size()), nullptr);
}

// Dependent jobs may still read the queue, so they are finished before the destructor clears it.
// The deletion uses the same allocator label as the creation in PrepareShadowMapJob.
void DestroyShadowMapJob(ShadowMapJob* job)
{
    job->queue.SyncDependentJobs();
    MORIX_DELETE(job, kMemTempJobAlloc);
}
} // namespace

ShadowMapJob::ShadowMapJob(LightRenderData& light)
    : lightData(&light)
    , receiverBounds(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity))
    , casterBounds(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity))
{
    // The job holds its own reference to the light, given back in the destructor, so the setup job
    // can read the light after the caller has let go of it.
    light.AddRef();
    // The fourth component is a squared radius. No squared distance is below -infinity, so a
    // sphere left like this contains nothing.
    for (Vector4f& sphere : splitSpheres)
        sphere = Vector4f(0.0f, 0.0f, 0.0f, -kInfinity);
    for (Matrix4x4f& matrix : worldToShadow)
        matrix.SetZero();
    for (int i = 0; i < kShadowCubeFaceCount; ++i)
    {
        faceViews[i] = Matrix4x4f::identity;
        faceProjections[i] = Matrix4x4f::identity;
        faceDirections[i] = Vector3f(0.0f, 0.0f, 0.0f);
    }
}

ShadowMapJob::~ShadowMapJob()
{
    // The setup job reads the queue's nodes and the light, so it must end before either is given
    // up.
    if (setupHandle.IsSet())
        setupHandle.Wait();
    queue.Clear();
    if (lightData != nullptr)
        lightData->Release();
}

void ReleaseShadowMapJob(ShadowMapJob* job)
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder. The
    // acquire-release order makes the other holders' writes visible to the thread that destroys
    // the job. Null is ignored.
    if (job == nullptr || job->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    DestroyShadowMapJob(job);
}

// Fractions run from 0 at the near plane to 1 at the shadow distance. With near 1, distance 101
// and four-way splits 0.1, 0.3 and 0.5, the distances are 1, 11, 31, 51 and 101. Returns the
// number of cascades, 1, 2 or 4.
int32_t ComputeShadowCascadeSplits(const ShadowCascadeSplitInputs& inputs, float distances[kMaxShadowCascades + 1],
                                   float fractions[kMaxShadowCascades + 1])
{
    int32_t count = 1;
    // A quality setting of 3 falls to 2 cascades, as the map is laid out only for 1, 2 or 4.
    // Orthographic cameras and tiers without cascades use one.
    if (inputs.directional && !inputs.orthographic && inputs.tierCascades)
        count = inputs.qualityCascades >= 4 ? 4 : (inputs.qualityCascades >= 2 ? 2 : 1);
    fractions[0] = 0.0f;
    distances[0] = inputs.nearPlane;
    if (count == 2)
        fractions[1] = inputs.twoSplit;
    else if (count == 4)
    {
        fractions[1] = inputs.fourSplit.x;
        fractions[2] = inputs.fourSplit.y;
        fractions[3] = inputs.fourSplit.z;
    }
    fractions[count] = 1.0f;
    for (int32_t i = 1; i < count; ++i)
        distances[i] = fractions[i] * (inputs.shadowDistance - inputs.nearPlane) + inputs.nearPlane;
    distances[count] = inputs.shadowDistance;
    // Entries past the last cascade keep rising by one percent each, so the arrays stay in
    // increasing order. With 2 cascades and a distance of 100, entry 3 is 101 and entry 4 is
    // 102.01.
    for (int32_t i = count + 1; i <= kMaxShadowCascades; ++i)
    {
        distances[i] = distances[i - 1] * 1.01f;
        fractions[i] = fractions[i - 1] * 1.01f;
    }
    return count;
}

// A custom resolution is held only to the device's texture limit and 8192, while the usual sizes
// also depend on video memory, with 480 MB as the border. A directional light at shift 0 may reach
// 4096 even below that border.
int32_t GetShadowMapSizeLimit(LightType type, int32_t customResolution, int32_t shift, const GraphicsCapabilities& caps)
{
    const bool bigMemory = caps.videoMemoryMB >= 480.0f;
    const bool custom = customResolution > 0;
    switch (type)
    {
        case LightType::Directional:
        {
            const int32_t start = std::min(caps.maxRenderTextureSize, 8192);
            return custom ? start : std::min(start, bigMemory || shift == 0 ? 4096 : 2048);
        }
        case LightType::Point:
        {
            const int32_t start = std::min(caps.maxCubemapSize, 8192);
            return custom ? start : std::min(start, bigMemory ? 1024 : 512);
        }
        case LightType::Spot:
        {
            const int32_t start = std::min(caps.maxRenderTextureSize, 8192);
            return custom ? start : std::min(start, bigMemory ? 2048 : 1024);
        }
        default: return 8192;
    }
}

int32_t CalculateShadowMapSize(const ShadowCullData& data, LightType type, const Vector2f& rectSize, int32_t shift,
                               int32_t customResolution, const GraphicsCapabilities& caps)
{
    if (type != LightType::Directional && type != LightType::Point && type != LightType::Spot)
        return 128;
    // Keeps the shifts below defined: shifting a 32-bit value by a negative amount or by 32 or
    // more is undefined.
    shift = std::clamp(shift, 0, 31);
    uint32_t pow2 = 0;
    int32_t size = 0;
    // A custom size is rounded up to a power of two and is not reduced by the quality shift: 1000
    // gives 1024 at any shift.
    if (customResolution > 0)
    {
        pow2 = NextPowerOfTwo(static_cast<uint32_t>(customResolution));
        size = static_cast<int32_t>(pow2);
    }
    else if (type == LightType::Directional)
    {
        // Sized from the longer edge of the view. 1920 x 3.8 is about 7296, rounded up to 8192; a
        // shift of 1 gives 4096, which the limit may cut further.
        const int32_t edge = static_cast<int32_t>(std::max(data.viewWidth, data.viewHeight));
        const int32_t scaled = static_cast<int32_t>(static_cast<float>(edge) * 3.8f);
        pow2 = NextPowerOfTwo(static_cast<uint32_t>(std::max(scaled, 0)));
        size = static_cast<int32_t>(pow2 >> shift);
    }
    else
    {
        // Sized from the light's rectangle on screen. A spot light covering 0.25 of a view 1920
        // wide has 480 pixels, doubled to 960 and rounded up to 1024; a shift of 2 makes it 256. A
        // point light skips the doubling and gets 512 before the shift.
        float pixels = std::max(rectSize.y * data.viewHeight, rectSize.x * data.viewWidth);
        if (type == LightType::Spot)
            pixels *= 2.0f;
        pow2 = NextPowerOfTwo(static_cast<uint32_t>(std::max(static_cast<int32_t>(pixels), 0)));
        size = static_cast<int32_t>(pow2 >> shift);
    }
    const int32_t limit = GetShadowMapSizeLimit(type, customResolution, shift, caps);
    if (type == LightType::Directional)
        return pow2 < 32 ? 32 : std::min(size, limit);
    return pow2 <= 15 ? 16 : std::min(size, limit);
}

int32_t CalculateShadowMapSize(const ShadowCullData& data, LightType type, const Vector2f& rectSize, int32_t shift,
                               int32_t customResolution)
{
    return CalculateShadowMapSize(data, type, rectSize, shift, customResolution, GraphicsCapabilitiesInstance());
}

// Maps clip coordinates from -1..1 to 0..1 on x, y and z by 0.5 x value + 0.5, so -1 gives 0 and 0
// gives 0.5. It stands leftmost in the products, to act after the projection.
Matrix4x4f GetShadowTextureBias()
{
    Matrix4x4f bias = Matrix4x4f::identity;
    for (int i = 0; i < 3; ++i)
    {
        bias.Get(i, i) = 0.5f;
        bias.Get(i, 3) = 0.5f;
    }
    return bias;
}

// One percent of the range, at most 0.1, but never below the light's own setting. With a setting
// of 0.02, a range of 5 gives 0.05 and a range of 50 gives 0.1; a setting of 0.2 wins in both
// cases.
float GetLocalShadowNearPlane(float range, float shadowNearPlane) { return std::max(std::min(0.01f * range, 0.1f), shadowNearPlane); }

void CalculatePointShadowFace(int32_t face, const Vector3f& position, float nearPlane, float farPlane, Matrix4x4f& view,
                              Matrix4x4f& projection, Vector3f& direction)
{
    face = std::clamp(face, 0, kShadowCubeFaceCount - 1);
    const Vector3f* rows = kFaceRows[face];
    Matrix4x4f rotation;
    rotation.SetBasisTransposed(rows[0], rows[1], rows[2]);
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    // The translation acts first and brings the light to the origin, then the rows turn the world
    // into the face's axes. The view looks along the negated third row: face 0 has (-1, 0, 0)
    // there, so its direction is +x. Six views of 90 degrees with aspect 1 meet at their edges and
    // cover all directions.
    view = rotation * translation;
    projection.SetPerspective(90.0f, 1.0f, nearPlane, farPlane);
    direction = -rows[2];
}

void CalculateShadowProjections(ShadowMapJob& job)
{
    // Comes before the early return, so that a job without casters still has defined shadow
    // matrices.
    ResetWorldToShadow(job);
    if (job.casters.empty())
        return;
    switch (job.lightType)
    {
        case LightType::Point:
        {
            // The far plane lies one percent beyond the range, 10.1 for a range of 10. The face
            // projections are stored with ordinary depth, whatever job.reversedDepth says.
            const float near = GetLocalShadowNearPlane(job.range, job.shadowNearPlane);
            for (int32_t face = 0; face < kShadowCubeFaceCount; ++face)
                CalculatePointShadowFace(face, job.position, near, 1.01f * job.range, job.faceViews[face], job.faceProjections[face],
                                         job.faceDirections[face]);
            break;
        }
        case LightType::Spot:
        {
            Matrix4x4f flip;
            // The light's local space has +z forward and the projection expects -z, so z is
            // mirrored after the transform to light space.
            flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
            job.spotWorldToLight = flip * job.lightData->worldToLocal;
            job.spotProjection.SetPerspectiveCotan(job.lightData->spotCotangent, GetLocalShadowNearPlane(job.range, job.shadowNearPlane),
                                                   job.range);
            // spotProjection itself stays unreversed; only the copy used for the lookup matrix
            // follows the device's depth direction. Read right to left, the product below goes
            // from world to light to clip to texture space.
            Matrix4x4f deviceProjection = job.spotProjection;
            if (job.reversedDepth)
                NegateDepthRow(deviceProjection);
            job.worldToShadow[0] = GetShadowTextureBias() * deviceProjection * job.spotWorldToLight;
            break;
        }
        case LightType::Directional: CalculateDirectionalShadows(job); break;
        default: break;
    }
}

// Runs after PrepareShadowMapJob has filled the job. The light's values are copied first because
// both later steps use them: CollectCasters tests the light type, and the projections need
// position, range and near plane as well as the collected casters and bounds.
void ShadowMapSetupJob(void* userData)
{
    ShadowMapJob& job = *static_cast<ShadowMapJob*>(userData);
    const LightRenderData& light = *job.lightData;
    job.lightType = light.type;
    job.range = light.type == LightType::Area ? light.areaRange : light.range;
    job.shadowType = light.shadows.m_Type;
    job.shadowBias = light.shadows.m_Bias;
    job.shadowNormalBias = light.shadows.m_NormalBias;
    job.shadowNearPlane = light.shadows.m_NearPlane;
    job.position = light.GetPosition();
    job.direction = light.GetForward();
    CollectCasters(job);
    CalculateShadowProjections(job);
}

void InvokeShadowCasterTypeCallbacks(const SceneCullOutput& casterOutput, const NodeSource* sources, const LightRenderData& light,
                                     const ScriptableCullingParameters* camera)
{
    // Leaves early when no renderer type has a callback, so the usual case does not walk the
    // caster lists at all.
    EngineCallbacks& callbacks = GetEngineCallbacks();
    bool anyType = false;
    for (int type = 0; type < EngineCallbacks::kRenderEventCount; ++type)
        anyType = anyType || !callbacks.renderEvents[type].IsEmpty();
    if (!anyType || sources == nullptr)
        return;
    dynamic_array<RendererCore*> perType[EngineCallbacks::kRenderEventCount] = {
        dynamic_array<RendererCore*>(kMemTempAlloc), dynamic_array<RendererCore*>(kMemTempAlloc),
        dynamic_array<RendererCore*>(kMemTempAlloc), dynamic_array<RendererCore*>(kMemTempAlloc),
        dynamic_array<RendererCore*>(kMemTempAlloc), dynamic_array<RendererCore*>(kMemTempAlloc),
        dynamic_array<RendererCore*>(kMemTempAlloc), dynamic_array<RendererCore*>(kMemTempAlloc),
        dynamic_array<RendererCore*>(kMemTempAlloc), dynamic_array<RendererCore*>(kMemTempAlloc),
        dynamic_array<RendererCore*>(kMemTempAlloc), dynamic_array<RendererCore*>(kMemTempAlloc)};
    for (int i = 0; i < kNodeSourceCount; ++i)
    {
        const VisibleIndexList& list = casterOutput.lists[i];
        for (int32_t k = 0; k < list.size; ++k)
        {
            const int32_t nodeIndex = list.indices[k];
            if (nodeIndex < 0 || nodeIndex >= sources[i].count)
                continue;
            RendererCore* renderer = sources[i].nodes[nodeIndex].renderer;
            if (renderer == nullptr)
                continue;
            // Renderers are gathered by type first, so each type's callbacks run once with the
            // whole list. Types beyond the event table, and those without a callback, are dropped
            // here.
            const uint32_t type = static_cast<uint32_t>(renderer->GetRendererType()) & 63u;
            if (type < static_cast<uint32_t>(EngineCallbacks::kRenderEventCount) && !callbacks.renderEvents[type].IsEmpty())
                perType[type].push_back(renderer);
        }
    }
    // Without a camera the record stays zeroed.
    static_assert(std::is_trivially_copyable_v<ScriptableCullingParameters>);
    ScriptableCullingParameters parameters;
    std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
    CameraCullData cullData;
    if (camera != nullptr)
    {
        parameters = *camera;
        cullData.cameraInstanceID = camera->cameraInstanceID;
    }
    // Points at the local record above, so callbacks can use it only during the call.
    cullData.secondaryData = &parameters;
    Matrix4x4f worldToLight = light.worldToLocal;
    for (int type = 0; type < EngineCallbacks::kRenderEventCount; ++type)
        if (!perType[type].empty())
            InvokeVisibleRendererCallbacks(static_cast<uint32_t>(type), perType[type].data(), static_cast<int32_t>(perType[type].size()),
                                           &cullData, &worldToLight);
}

int32_t ChoosePointShadowMapFormat(const GraphicsCapabilities& caps)
{
    const auto supported = [&caps](int32_t format) { return format < kRTFormatCount && caps.supportsRenderTextureFormat[format]; };
    if (caps.hasNativeShadowCubeMap)
        return kShadowFormatShadowmap;
    // Encoded cube maps accept the ARGB32 format or nothing: there is no fall-back to the float
    // formats. Those are tried in the order listed, the first supported one being taken. A result
    // of none makes PrepareShadowMapJob give up the point light's map.
    if (caps.hasEncodedShadowCubeMap)
        return supported(kShadowFormatARGB32) ? kShadowFormatARGB32 : kShadowFormatNone;
    for (const int32_t format : {kShadowFormatRFloatCube, kShadowFormatRGHalfCube, kShadowFormatRHalfCube})
        if (supported(format))
            return format;
    return kShadowFormatNone;
}

namespace
{
// The light's casters culled by the scene callbacks, with the renderers the callbacks moved
// brought up to date before the caster-type callbacks see them.
void CullLightCasters(ShadowedLightRecord& record, LightRenderData& lightData, const ScriptableCullingParameters* camera)
{
    SceneCullOutput casterOutput;
    for (int i = 0; i < kNodeSourceCount; ++i)
        casterOutput.lists[i] = record.casterLists[i];
    GetEngineCallbacks().sceneCulling.Invoke(casterOutput, record.lightParameters.sources);
    RenderableScene* scene = GetRenderableScenePtr();
    RendererTransformSync* sync = GetRendererTransformSyncPtr();
    if (scene != nullptr && sync != nullptr)
        sync->UpdateChangedRenderers(*scene);
    InvokeShadowCasterTypeCallbacks(casterOutput, record.lightParameters.sources, lightData, camera);
}

// The cascades' splits and what the quality level and the tier say of the job's shadows.
void FillCascadeSettings(ShadowMapJob& job, const QualitySetting* quality, const TierGraphicsSettings& tier)
{
    // Reads job.cullData and job.lightData, so both must be set before the call. Without a quality
    // level the split inputs keep their own defaults, and the projection mode, shadow quality,
    // distance and offset become 0.
    ShadowCascadeSplitInputs splits;
    splits.directional = job.lightData->type == LightType::Directional;
    splits.orthographic = job.cullData.orthographic != 0;
    splits.tierCascades = tier.useCascadedShadowMaps;
    if (quality != nullptr)
    {
        splits.qualityCascades = quality->shadowCascades;
        splits.twoSplit = quality->shadowCascade2Split;
        splits.fourSplit = quality->shadowCascade4Split;
    }
    splits.nearPlane = job.cullData.nearClip;
    splits.shadowDistance = job.cullData.shadowDistance;
    job.cascadeCount = ComputeShadowCascadeSplits(splits, job.splitDistances, job.splitFractions);

    job.shadowProjection = quality != nullptr ? quality->shadowProjection : 0;
    // Stable fit works in camera space, so the camera's projection and its transform to world
    // space are kept with the job for StableFitScale and CascadeLightExtents.
    if (job.shadowProjection == 1)
    {
        job.stableProjection = job.cullData.projection;
        job.stableCameraToWorld = job.cullData.cameraToWorld;
    }
    for (int32_t k = job.cascadeCount; k < kMaxShadowCascades; ++k)
        job.worldToShadow[k].SetZero();
    job.tierCascades = tier.useCascadedShadowMaps;
    job.qualityShadows = quality != nullptr ? quality->shadows : 0;
    job.qualityShadowDistance = quality != nullptr ? quality->shadowDistance : 0.0f;
    job.nearPlaneOffset = quality != nullptr ? quality->shadowNearPlaneOffset : 0.0f;
}
} // namespace

// Returns null, with nothing left allocated, when there are no usable receiver bounds, no shadow
// cull data or shadow record for the light, no cube map format for a point light, or no caster
// nodes.
ShadowMapJob* PrepareShadowMapJob(CullResults& results, const VisibleLight& light, const AABB& receiverBounds,
                                  const ScriptableCullingParameters* camera)
{
    const MinMaxAABB bounds(receiverBounds);
    if (IsEmptyCorner(bounds) || !std::isfinite(receiverBounds.GetCenter().x) || light.lightData == nullptr ||
        results.shadowCullData == nullptr)
        return nullptr;
    if (light.shadowedLightIndex < 0 || static_cast<size_t>(light.shadowedLightIndex) >= results.shadowedLights.size())
        return nullptr;
    ShadowedLightRecord& record = results.shadowedLights[static_cast<size_t>(light.shadowedLightIndex)];
    // The record's caster lists are filled by jobs behind this fence, so nothing may read them
    // before the wait.
    SyncJobGroup(record.fence);

    // Must precede BuildCasterNodes: callbacks may move renderers, and the nodes should be built
    // from the updated transforms.
    CullLightCasters(record, *light.lightData, camera);

    ShadowMapJob* job = MORIX_NEW(ShadowMapJob, kMemTempJobAlloc, *light.lightData);
    job->receiverBounds = bounds;
    job->cullData = *results.shadowCullData;
    job->cullData.cullParameters = nullptr;
    LightRenderData& lightData = *light.lightData;
    const QualitySetting* quality = GetCurrentQualityLevel();
    const GraphicsSettings& graphics = GetGraphicsSettings();
    const TierGraphicsSettings& tier = graphics.GetTierSettings();
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();

    job->customResolution = lightData.shadows.m_CustomResolution;
    const int32_t resolution =
        lightData.shadows.m_Resolution == -1 ? (quality != nullptr ? quality->shadowResolution : 1) : lightData.shadows.m_Resolution;
    // Each step below the top resolution halves the map: resolution 3 gives shift 0, resolution 0
    // gives shift 3 and an eighth of the size.
    job->resolutionShift = 3 - resolution;

    FillCascadeSettings(*job, quality, tier);

    BuildCasterNodes(*job, record);
    job->depthFormat = tier.prefer32BitShadowMaps ? 2 : 1;

    Vector2f rect(light.screenRects[0].z, light.screenRects[0].w);
    // In stereo the larger extent of the two eyes is taken per axis, because both eyes share one
    // map.
    if (job->cullData.stereo != 0)
        rect = Vector2f(std::max(rect.x, light.screenRects[1].z), std::max(rect.y, light.screenRects[1].w));
    const int32_t size = CalculateShadowMapSize(job->cullData, lightData.type, rect, job->resolutionShift, job->customResolution, caps);
    job->width = size;
    job->height = size;

    if (lightData.type == LightType::Point)
    {
        job->cube = true;
        job->renderTextureFormat = caps.hasRenderToCubemap ? ChoosePointShadowMapFormat(caps) : kShadowFormatNone;
        if (job->renderTextureFormat == kShadowFormatNone)
        {
            DestroyShadowMapJob(job);
            return nullptr;
        }
    }
    else
    {
        // Two cascades stand side by side, so half the height keeps their tiles square.
        if (job->cascadeCount == 2)
            job->height /= 2;
        job->renderTextureFormat = caps.hasNativeShadowMap ? kShadowFormatShadowmap : kShadowFormatDepth;
    }
    if (job->queue.GetNodeCount() == 0)
    {
        DestroyShadowMapJob(job);
        return nullptr;
    }
    // Must be set before the submission, as the setup job reads it for its matrices. From the
    // submission until setupHandle is done the job's results belong to the setup job.
    job->reversedDepth = caps.usesReverseZ;
    job->setupHandle.SubmitOrRunHere(&ShadowMapSetupJob, job, kJobFlagStartAtOnce);
    return job;
}
} // namespace morix
