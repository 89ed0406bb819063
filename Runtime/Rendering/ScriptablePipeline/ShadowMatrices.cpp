// Shadow matrices of a scriptable cull: stable-fit directional cascades, spot views and cube
// faces, with the culling primitives of each split.
#include "Runtime/Rendering/ScriptablePipeline/ShadowMatrices.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/FrustumGeometry.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"

namespace morix
{
// Computes the view and projection matrices of one shadow map, and what its casters are culled
// against, for directional, spot and point lights. Each entry point first resets its outputs, then
// uses FindShadowLight to wait for the light jobs and check the index and type, and returns false
// when the light does not qualify. The directional path is the long one: split table, stretched
// shadow distance, slice of the camera frustum, bounding sphere, then an orthographic box snapped
// to texels. Spot and point lights take their matrices straight from the light's data.
static_assert(sizeof(ShadowSplitData) == 180, "the managed ShadowSplitData is 180 bytes");
// The offsets pin the layout shared with managed code: 4 bytes, then 160 bytes of planes, then 16
// bytes of sphere, 180 in all. Adding or reordering a field here needs the same change on the
// managed side.
static_assert(offsetof(ShadowSplitData, cullingPlanes) == 4);
static_assert(offsetof(ShadowSplitData, cullingSphere) == 164);

namespace
{
// Marks a split without a culling sphere. Spot and point splits keep this value; a directional
// split overwrites it.
constexpr float kNoSphereRadius = -std::numeric_limits<float>::infinity();
// Makes the diagonal normals below unit length: 0.7071 squared, twice, is 1.
constexpr float kHalfSqrt2 = 0.70710677f;

// Rows x, y, z of each cube face's view rotation.
constexpr float kCubeFaceRows[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};
constexpr float kCubePlaneNormals[12][3] = {
    {kHalfSqrt2, kHalfSqrt2, 0},  {kHalfSqrt2, -kHalfSqrt2, 0},  {kHalfSqrt2, 0, kHalfSqrt2},  {kHalfSqrt2, 0, -kHalfSqrt2},
    {-kHalfSqrt2, kHalfSqrt2, 0}, {-kHalfSqrt2, -kHalfSqrt2, 0}, {-kHalfSqrt2, 0, kHalfSqrt2}, {-kHalfSqrt2, 0, -kHalfSqrt2},
    {0, kHalfSqrt2, kHalfSqrt2},  {0, kHalfSqrt2, -kHalfSqrt2},  {0, -kHalfSqrt2, kHalfSqrt2}, {0, -kHalfSqrt2, -kHalfSqrt2},
};
// Indices into the normals above, four for each face. Face 0 takes 0 to 3, whose positive sides
// together hold the points where x, measured from the light, is at least as large as both |y| and
// |z|. The face order must match kCubeFaceRows.
constexpr int kCubeFacePlanes[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 4, 8, 9}, {1, 5, 10, 11}, {2, 6, 8, 10}, {3, 7, 9, 11}};

// Runs first in each entry point, so that a caller that ignores a false result still finds defined
// values.
void ResetOutputs(Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split)
{
    view = Matrix4x4f::identity;
    projection = Matrix4x4f::identity;
    split = ShadowSplitData();
    split.cullingSphere = Vector4f(0.0f, 0.0f, 0.0f, kNoSphereRadius);
}

// The visible light when the index is in range, has a shadow-caster record and the type.
const VisibleLight* FindShadowLight(CullResults& results, int32_t index, LightType type)
{
    // The visible lights may still be being written by jobs, so the wait must come before the
    // first read, including the size check.
    SyncJobGroup(results.lightFence);
    if (index < 0 || size_t(index) >= results.visibleLights.entries.size())
        return nullptr;
    const VisibleLight& light = results.visibleLights.entries[size_t(index)];
    if (light.shadowedLightIndex < 0 || size_t(light.shadowedLightIndex) >= results.shadowedLights.size() || light.lightData == nullptr ||
        light.lightData->type != type)
        return nullptr;
    return &light;
}

// Written as a negated test so that a box with a NaN also counts as empty. A box of a single point
// does not.
bool IsEmptyBox(const MinMaxAABB& box) { return !(box.m_Min.x <= box.m_Max.x && box.m_Min.y <= box.m_Max.y && box.m_Min.z <= box.m_Max.z); }

// The stable-fit stretch of the shadow distance; true with the rebuilt projection's inverse
// (the slices are then taken in camera space).
bool StableFitScale(const ShadowCullData& data, Matrix4x4f& inverseProjection, float& scale)
{
    scale = 1.0f;
    if (!data.projection.InvertFull(inverseProjection))
        return false;
    // Adding up each row multiplies the inverse by (1, 1, 1, 1), the far corner in clip space.
    // Dividing by the fourth sum then gives that corner in camera space.
    float sums[4] = {};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            sums[row] += inverseProjection.Get(row, column);
    if (!(std::fabs(sums[3]) > 1e-7f))
        return false;
    const Vector3f corner(sums[0] / sums[3], sums[1] / sums[3], sums[2] / sums[3]);
    const float t = data.projectionFar != 0.0f ? Magnitude(corner) / data.projectionFar : 0.0f;
    const float q = ShadowCullSphereFraction(data.orthographic != 0, data.fieldOfView);
    // The larger root of a quadratic: at this scale the frustum's corner edge meets a sphere whose
    // centre lies q of the shadow distance ahead and whose radius is the remaining 1 - q. With q =
    // 0.5, t = 1 gives 1 and t = 1.25 gives 1 / 1.5625 = 0.64.
    if (t > 0.0f)
        scale = (q + std::sqrt(q * q + t * t * (1.0f - 2.0f * q))) / (t * t);
    return true;
}

float LocalShadowNearPlane(const LightRenderData& light)
{
    // One hundredth of the range, at most 0.1, but never below the light's own near plane. Range 5
    // gives 0.05 and range 50 gives 0.1; a light near plane of 0.2 wins over both.
    return std::max(std::min(0.01f * light.range, 0.1f), light.shadows.m_NearPlane);
}
} // namespace

void ComputeShadowSplitTable(float nearClip, float shadowDistance, int32_t splitCount, const Vector3f& splitRatio, ShadowSplitTable& out)
{
    // Near 1, distance 101, two splits and a first ratio of 0.1 give distances 1, 11, 101 and
    // fractions 0, 0.1, 1. Split i lies between entries i and i + 1.
    out = ShadowSplitTable();
    const int32_t count = std::clamp(splitCount, 1, kMaxScriptableShadowSplits);
    const float ratio[3] = {splitRatio.x, splitRatio.y, splitRatio.z};
    out.distances[0] = nearClip;
    out.fractions[0] = 0.0f;
    for (int32_t i = 1; i < count; ++i)
    {
        out.distances[i] = ratio[i - 1] * (shadowDistance - nearClip) + nearClip;
        out.fractions[i] = ratio[i - 1];
    }
    out.distances[count] = shadowDistance;
    out.fractions[count] = 1.0f;
    // Entries past the last split go on growing by one percent, 101 to 102.01 in that example, so
    // the rest of the table does not stay at zero.
    for (int32_t i = count + 1; i <= kMaxScriptableShadowSplits; ++i)
    {
        out.distances[i] = out.distances[i - 1] * 1.01f;
        out.fractions[i] = out.fractions[i - 1] * 1.01f;
    }
}

bool ComputeDirectionalShadowMatricesAndCullingPrimitives(CullResults& results, int32_t visibleLightIndex, int32_t splitIndex,
                                                          int32_t splitCount, const Vector3f& splitRatio, int32_t shadowResolution,
                                                          float nearPlaneOffset, Matrix4x4f& view, Matrix4x4f& projection,
                                                          ShadowSplitData& split)
{
    ResetOutputs(view, projection, split);
    const VisibleLight* light = FindShadowLight(results, visibleLightIndex, LightType::Directional);
    // A split index from 0 up to below the count also proves the count is at least 1, so the
    // table's clamp changes nothing here.
    if (light == nullptr || splitIndex < 0 || splitIndex >= splitCount || splitCount > kMaxScriptableShadowSplits ||
        results.shadowCullData == nullptr)
        return false;
    ShadowedLightRecord& record = results.shadowedLights[size_t(light->shadowedLightIndex)];
    // casterBounds is read below, so the job group behind this record's fence has to finish first.
    SyncJobGroup(record.fence);
    const ShadowCullData& data = *results.shadowCullData;

    ShadowSplitTable table;
    ComputeShadowSplitTable(data.nearClip, data.shadowDistance, splitCount, splitRatio, table);

    if (IsEmptyBox(record.casterBounds))
    {
        // Without casters the result is false, yet the projection is still a valid small box that
        // can be inverted.
        projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
        return false;
    }

    float scale = 1.0f;
    Matrix4x4f inverseProjection;
    const bool cameraSpaceCorners = StableFitScale(data, inverseProjection, scale);
    const float projectionNear = data.projectionNear;
    const float projectionFar = data.projectionFar;
    // Where the stretched shadow distance falls between the near and far corners. Near 1, far
    // 1001, distance 101 and scale 1 give 0.1, and a split from 0.1 to 1 then covers 0.01 to 0.1
    // of the frustum's edges.
    const float s =
        projectionFar != projectionNear ? (scale * data.shadowDistance - projectionNear) / (projectionFar - projectionNear) : 0.0f;
    // Written this way round, the test also rejects a NaN.
    if (!(s > 0.00001f))
        return false;

    Vector3f corners[8];
    GetFrustumCornersFromMatrix(cameraSpaceCorners ? inverseProjection : data.clipToWorld, corners);
    Vector3f slice[8];
    GetFrustumSliceCorners(corners, table.fractions[splitIndex] * s, table.fractions[splitIndex + 1] * s, slice);

    const Matrix4x4f& lightMatrix = light->lightData->localToWorld;
    const Vector3f right = NormalizeSafe(lightMatrix.GetAxisX());
    const Vector3f up = NormalizeSafe(lightMatrix.GetAxisY());
    const Vector3f forward = NormalizeSafe(lightMatrix.GetAxisZ());
    const float h = Magnitude(record.casterBounds.m_Max - record.casterBounds.m_Min) * 0.5f;
    Matrix4x4f lightToWorld;
    // Only the axes set here last into the view; the position is replaced once the eye has been
    // snapped.
    lightToWorld.SetPositionAndBasis((record.casterBounds.m_Min + record.casterBounds.m_Max) * 0.5f - forward * h * 1.2f, right, up,
                                     forward);
    Matrix4x4f worldToLight;
    if (!lightToWorld.InvertAffine(worldToLight))
        return false;

    Vector3f centre;
    float radius = 0.0f;
    // In camera space the slice depends on the projection and the split but not on where the
    // camera stands or looks. The radius, and with it the texel size, therefore stays the same as
    // the camera moves.
    GetFrustumSliceBoundingSphere(slice, centre, radius);
    // Corners from the inverse view-projection are already in world space.
    const Vector3f worldCentre = cameraSpaceCorners ? data.cameraToWorld.MultiplyPoint3(centre) : centre;
    split.cullingSphere = Vector4f(worldCentre.x, worldCentre.y, worldCentre.z, radius);

    float width = 2.0f * radius;
    float height = 2.0f * radius;
    const float depth = 2.0f * radius;
    const float resolution = static_cast<float>(std::max(shadowResolution, 1));
    if (splitCount >= 2)
    {
        // Ten extra texels in each direction: radius 10 at resolution 1000 widens 20 to 20.2. This
        // comes before the snapping, which must use the final texel size. The culling sphere keeps
        // the unwidened radius.
        width += width / resolution * 10.0f;
        height += height / resolution * 10.0f;
    }

    // Snapping the eye to whole texels along the light's right and up axes keeps the map's
    // texels fixed in the world while the camera moves.
    const Vector3f W = lightToWorld.MultiplyPoint3(worldToLight.MultiplyPoint3(worldCentre));
    // The remainder is what gets taken off: with texels of 0.5, a position of 7.3 leaves 0.3 and
    // moves to 7.0. Doubles keep the remainder usable far from the origin.
    const double dx = std::fmod(static_cast<double>(Dot(right, W)), static_cast<double>(width / resolution));
    const double dy = std::fmod(static_cast<double>(Dot(up, W)), static_cast<double>(height / resolution));
    lightToWorld.SetPosition(W - right * static_cast<float>(dx) - up * static_cast<float>(dy) - forward * (depth * 0.5f) * 1.2f);

    // The eye sits 1.2 radii before the centre, so 0.1 to 2.3 radii covers the sphere with a tenth
    // of a radius to spare at both ends. For radius 10 the sphere spans 2 to 22 and the planes are
    // 1 and 23. A positive offset pulls the near plane towards the light, even behind the eye,
    // which an orthographic projection allows; a negative one counts as 0.
    const float zNear = depth * 0.5f * 0.1f - std::max(nearPlaneOffset, 0.0f) * 10.0f;
    const float zFar = depth * 0.5f * 2.3f;
    projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, zNear, zFar);

    Matrix4x4f negatedZ = lightToWorld;
    // View space looks down negative z, so the forward axis is turned round before inverting.
    negatedZ.SetColumn(2, -negatedZ.GetColumn(2));
    if (!negatedZ.InvertFull(view))
    {
        view = Matrix4x4f::identity;
        projection = Matrix4x4f::identity;
        return false;
    }
    return true;
}

bool ComputeSpotShadowMatricesAndCullingPrimitives(CullResults& results, int32_t visibleLightIndex, Matrix4x4f& view,
                                                   Matrix4x4f& projection, ShadowSplitData& split)
{
    ResetOutputs(view, projection, split);
    const VisibleLight* light = FindShadowLight(results, visibleLightIndex, LightType::Spot);
    if (light == nullptr)
        return false;
    const LightRenderData& data = *light->lightData;
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    // The flip stands on the left so that it acts after the move into light space: a point 5 units
    // ahead of the light ends at z = -5. The split keeps its reset values.
    view = flipZ * data.worldToLocal;
    projection.SetPerspectiveCotan(data.spotCotangent, LocalShadowNearPlane(data), data.range);
    return true;
}

bool ComputePointShadowMatricesAndCullingPrimitives(CullResults& results, int32_t visibleLightIndex, int32_t cubeFace,
                                                    float fieldOfViewBias, Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split)
{
    ResetOutputs(view, projection, split);
    const VisibleLight* light = FindShadowLight(results, visibleLightIndex, LightType::Point);
    // The face indexes both cube tables, so it must be within 0 to 5.
    if (light == nullptr || cubeFace < 0 || cubeFace >= 6)
        return false;
    const LightRenderData& data = *light->lightData;
    const Vector3f position = data.GetPosition();
    const float(&rows)[3][3] = kCubeFaceRows[cubeFace];
    Matrix4x4f rotation;
    rotation.SetBasisTransposed(Vector3f(rows[0][0], rows[0][1], rows[0][2]), Vector3f(rows[1][0], rows[1][1], rows[1][2]),
                                Vector3f(rows[2][0], rows[2][1], rows[2][2]));
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    view = rotation * translation;

    split.cullingPlaneCount = 4;
    for (int i = 0; i < 4; ++i)
    {
        const float* n = kCubePlaneNormals[kCubeFacePlanes[cubeFace][i]];
        const Vector3f normal(n[0], n[1], n[2]);
        // The offset puts the plane through the light itself. The four planes stay at 45 degrees
        // whatever the field-of-view bias is.
        split.cullingPlanes[i] = Plane(normal, -Dot(normal, position));
    }
    // A positive bias opens each face beyond 90 degrees, so neighbouring faces overlap at their
    // edges. The far plane lies one percent past the range, 10.1 for a range of 10.
    projection.SetPerspective(90.0f + fieldOfViewBias, 1.0f, LocalShadowNearPlane(data), data.range * 1.01f);
    return true;
}
} // namespace morix
