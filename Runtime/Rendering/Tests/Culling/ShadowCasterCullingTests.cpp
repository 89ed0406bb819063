// Shadow-caster culling against references written apart from the engine: frustum corners
// from the camera's own definition, a separating-axis test between a caster's box swept along
// (or away from) the light and the camera frustum, per-caster rules one at a time, and a
// recording stand-in of the occlusion runtime.
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/NodeCulling.h"
#include "Runtime/Rendering/Culling/ShadowedLightRecord.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Runtime/Rendering/Tests/Fixtures/CullingTestScene.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds cameras, lights and casters from plain numbers, runs the shadow culling on them, and
// compares the result with geometry worked out separately. TestCamera feeds the engine its
// matrices and also gives the view's corners, from which the convex-hull helpers decide whether a
// swept caster box meets the view. Most tests prepare the camera's record first, then attach
// sources and add lights, schedule the culling and wait on each record's fence before reading
// lists. References are mostly one-sided: a caster that matters must be kept, while keeping too
// many is allowed. ShadowOcclusionStandIn replaces the occlusion interface while it lives and
// records the calls made to it.
constexpr float kPi = 3.14159265358979f;

// ---- Cameras described by position, basis and projection values.

struct TestCamera
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f forward = Vector3f(0.0f, 0.0f, 1.0f);
    Vector3f upHint = Vector3f(0.0f, 1.0f, 0.0f);
    float fieldOfView = 60.0f;
    float aspect = 1.5f;
    float nearClip = 0.5f;
    float farClip = 100.0f;
    float orthographicSize = 10.0f;
    bool orthographic = false;

    // With forward (0, 0, 1) and hint (0, 1, 0) this gives (-1, 0, 0) and Up gives (0, 1, 0), so
    // Right, Up and -forward form a right-handed basis. Forward must not be parallel to upHint,
    // since their cross product would then have no direction.
    Vector3f Right() const { return Normalize(Cross(Normalize(forward), upHint)); }
    // Needs no normalizing of its own, as the cross product of two perpendicular unit vectors has
    // unit length.
    Vector3f Up() const { return Cross(Right(), Normalize(forward)); }

    // The eight corners of the view volume cut at farDistance, from the definition alone.
    std::vector<Vector3f> Corners(float nearDistance, float farDistance) const
    {
        // The loop order fixes the index bits that other helpers rely on: bit 0 is the sign of Up,
        // bit 1 the sign of Right and bit 2 near or far. Corner 5 is therefore far, left and top.
        std::vector<Vector3f> corners;
        const Vector3f f = Normalize(forward);
        for (float d : {nearDistance, farDistance})
        {
            // Dividing by 360 halves the angle and turns it into radians at once. A field of view
            // of 60 at distance 100 gives h = 100 * tan(30 degrees) = 57.7 and, with aspect 1.5, w
            // = 86.6. An orthographic volume has the same h at both distances.
            const float h = orthographic ? orthographicSize : d * std::tan(fieldOfView * kPi / 360.0f);
            const float w = h * aspect;
            for (float sx : {-1.0f, 1.0f})
                for (float sy : {-1.0f, 1.0f})
                    corners.push_back(position + f * d + Right() * (sx * w) + Up() * (sy * h));
        }
        return corners;
    }

    // Derives the matrices, the planes and the LOD values from the same few numbers Corners uses,
    // so the engine and the reference describe one view volume. Both outputs are overwritten, so a
    // caller changes parameters after this call.
    void Fill(CameraView& data, NodeCullParameters& parameters) const
    {
        Matrix4x4f cameraToWorld;
        // The view looks down its negative z axis, hence the negated forward as third axis.
        cameraToWorld.SetPositionAndBasis(position, Right(), Up(), -Normalize(forward));
        Matrix4x4f worldToCamera;
        cameraToWorld.InvertFull(worldToCamera);
        Matrix4x4f projection;
        if (orthographic)
            projection.SetOrtho(-orthographicSize * aspect, orthographicSize * aspect, -orthographicSize, orthographicSize, nearClip, farClip);
        else
            projection.SetPerspective(fieldOfView, aspect, nearClip, farClip);
        const Matrix4x4f worldToClip = projection * worldToCamera;
        Plane planes[6];
        ExtractFrustumPlanes(worldToClip, planes);
        data = CameraView();
        data.cameraToWorld = cameraToWorld;
        data.worldToClip = worldToClip;
        data.cullingMatrix = worldToClip;
        data.projection = projection;
        data.position = position;
        data.pixelWidth = 300.0f;
        data.pixelHeight = 200.0f;
        data.nearClip = nearClip;
        data.farClip = farClip;
        data.fieldOfView = fieldOfView;
        data.aspect = aspect;
        data.orthographicSize = orthographicSize;
        data.orthographic = orthographic;
        // The far plane's normal points back into the view, so its distance is farClip plus the
        // camera's position along forward. A camera at z = 5 looking down +z with far clip 100 has
        // plane distance 105, which leaves an offset of 5.
        data.layerFarPlaneOffset = planes[5].distance - farClip;
        LodCameraParameters lod;
        lod.isOrthographic = orthographic ? 1 : 0;
        lod.cameraPosition = position;
        lod.fieldOfView = fieldOfView;
        lod.orthographicSize = orthographicSize;
        lod.cameraPixelHeight = 200;
        parameters.Init(lod, 0xFFFFFFFFu, planes, 6);
        parameters.worldToClipMatrix = worldToClip;
        // The vertex-lit path makes CullShadowCasters schedule nothing, as the edge test further
        // down checks, so the forward path is needed to get lists at all.
        parameters.renderingPath = kCameraRenderingPathForward;
    }
};

// ---- Separating axes between two convex point sets.

// A short list of vectors held in place: the brute-force references build hundreds of
// thousands of hulls, which heap-held lists would spend most of their time allocating.
template<size_t Capacity>
class VectorList
{
public:
    VectorList() = default;
    // Also serves assignments from a braced list: a temporary list is built here and then copied
    // by the built-in assignment.
    VectorList(std::initializer_list<Vector3f> items)
    {
        for (const Vector3f& item : items)
            push_back(item);
    }
    // Lets a list of another capacity be copied in, such as 8 box corners into 16 hull points. A
    // template does not replace the built-in copy assignment, so lists of equal capacity still
    // copy as a whole.
    template<size_t Other>
    VectorList& operator=(const VectorList<Other>& other)
    {
        // The count goes back to zero first, so the old items are overwritten and not appended to.
        m_Count = 0;
        for (const Vector3f& item : other)
            push_back(item);
        return *this;
    }
    void push_back(const Vector3f& item)
    {
        // Checked before the write, so that a hull that outgrows its list stops the run at once
        // and does not spoil neighbouring memory.
        if (m_Count == Capacity)
            std::abort(); // a hull of more elements than the references make
        m_Items[m_Count++] = item;
    }
    size_t size() const { return m_Count; }
    const Vector3f* data() const { return m_Items; }
    const Vector3f& operator[](size_t i) const { return m_Items[i]; }
    const Vector3f* begin() const { return m_Items; }
    const Vector3f* end() const { return m_Items + m_Count; }

private:
    // Items at m_Count and beyond hold nothing meaningful; size, end and push_back rely on the
    // count alone.
    Vector3f m_Items[Capacity];
    size_t m_Count = 0;
};

// Up to 16 points (a box and its moved copy), 12 edge directions (a hexahedron's) and 55
// face normals (the cross products of a swept box's 11 edge directions).
struct ConvexHullPoints
{
    VectorList<16> points;
    VectorList<12> edges; // every edge direction of the hull (a superset is fine)
    VectorList<55> faces; // every face normal of the hull (a superset is fine)
};

// True when some axis separates the sets by more than margin; a set of axes that includes
// every face normal of both and every cross product of their edges finds a gap when one exists.
// The axes are tried as they are made and each point is projected once: the brute-force
// references call this hundreds of thousands of times.
bool Separated(const ConvexHullPoints& a, const ConvexHullPoints& b, float margin)
{
    const auto separates = [&a, &b, margin](Vector3f axis) {
        const float length = Magnitude(axis);
        // Parallel edges give a cross product of about zero, which has no direction to test.
        // Skipping it can at most overlook a gap, in which case the sets count as touching.
        if (length < 1e-6f)
            return false;
        axis = axis / length;
        // The declarators are initialised from left to right, so maxA, minB and maxB can build on
        // minA. Each range starts inverted, from plus to minus infinity, and the first point sets
        // both of its ends.
        float minA = std::numeric_limits<float>::infinity(), maxA = -minA, minB = minA, maxB = -minA;
        const Vector3f* pointsA = a.points.data();
        for (size_t i = 0, count = a.points.size(); i < count; ++i)
        {
            const float d = Dot(axis, pointsA[i]);
            minA = d < minA ? d : minA;
            maxA = maxA < d ? d : maxA;
        }
        const Vector3f* pointsB = b.points.data();
        for (size_t i = 0, count = b.points.size(); i < count; ++i)
        {
            const float d = Dot(axis, pointsB[i]);
            minB = d < minB ? d : minB;
            maxB = maxB < d ? d : maxB;
        }
        // The margin also counts a slight overlap as separated: with maxA = 5.005, minB = 5 and
        // margin 0.01, 5.005 < 5.01 holds. Borderline casters are thus not demanded of the engine,
        // whose rounding may fall the other way.
        return maxA < minB + margin || maxB < minA + margin;
    };
    // Face normals are tried before the edge pairs, and the first axis that separates ends the
    // search.
    for (const VectorList<55>* faces : {&a.faces, &b.faces})
        for (size_t i = 0, count = faces->size(); i < count; ++i)
            if (separates((*faces)[i]))
                return true;
    const Vector3f* edgesA = a.edges.data();
    const Vector3f* edgesB = b.edges.data();
    for (size_t i = 0, countA = a.edges.size(); i < countA; ++i)
        for (size_t j = 0, countB = b.edges.size(); j < countB; ++j)
            if (separates(Cross(edgesA[i], edgesB[j])))
                return true;
    // No axis showed a gap, so the sets are taken to overlap. With a complete set of axes this is
    // exact for convex sets.
    return false;
}

// A hexahedron given by its 8 corners (near quad then far quad, index bits x, y, near/far).
ConvexHullPoints Hexahedron(const std::vector<Vector3f>& c)
{
    // Expects exactly the corner order that TestCamera::Corners makes; with another order the
    // index tables below would name diagonals as edges.
    ConvexHullPoints hull;
    for (const Vector3f& corner : c)
        hull.points.push_back(corner);
    // The two indices of a pair differ in one bit: the first four pairs in bit 0, the next four in
    // bit 1 and the last four in bit 2, which runs from near to far.
    const int pairs[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& p : pairs)
        hull.edges.push_back(c[p[1]] - c[p[0]]);
    // Three corners per face are enough for its normal. Whether the normal points in or out does
    // not matter, since Separated looks for a gap on both sides of an axis.
    const int faces[6][3] = {{0, 1, 2}, {4, 5, 6}, {0, 1, 4}, {2, 3, 6}, {0, 2, 4}, {1, 3, 5}};
    for (const auto& f : faces)
        hull.faces.push_back(Cross(c[f[1]] - c[f[0]], c[f[2]] - c[f[0]]));
    return hull;
}

using BoxCornerList = VectorList<8>;

// Index bits 0, 1 and 2 choose the sign of x, y and z, so corner 5 is (+x, -y, +z). SweptBox pairs
// corner i with moved point i, so moved points must be made by walking this list in order.
BoxCornerList BoxCorners(const AABB& box)
{
    BoxCornerList corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(box.m_Center + Vector3f((i & 1) ? box.m_Extent.x : -box.m_Extent.x, (i & 2) ? box.m_Extent.y : -box.m_Extent.y,
                                                  (i & 4) ? box.m_Extent.z : -box.m_Extent.z));
    return corners;
}

// The box and its copy moved (directional) or scaled away from the light, with every edge
// direction and face normal such a hull can have.
ConvexHullPoints SweptBox(const AABB& box, const BoxCornerList& moved, const Vector3f* along)
{
    ConvexHullPoints hull;
    const BoxCornerList corners = BoxCorners(box);
    // Eight corners and their eight moved copies fill the 16 point slots exactly.
    hull.points = corners;
    for (const Vector3f& point : moved)
        hull.points.push_back(point);
    hull.edges = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    // Three box axes and eight sweep directions make 11 edges. In the directional case the same
    // vector goes in eight times; the cross products of those repeats are zero and are skipped as
    // axes later.
    for (size_t i = 0; i < corners.size(); ++i)
        hull.edges.push_back(along != nullptr ? *along : moved[i] - corners[i]);
    // Pairs of 11 edges give 11 * 10 / 2 = 55 cross products, just the capacity of faces. One more
    // edge would make push_back abort.
    for (size_t i = 0; i < hull.edges.size(); ++i)
        for (size_t j = i + 1; j < hull.edges.size(); ++j)
            hull.faces.push_back(Cross(hull.edges[i], hull.edges[j]));
    return hull;
}

enum class TestLightKind
{
    Directional,
    Point,
    Spot,
};

// Tests fill this by position, in the order kind, position, forward, range, spotAngle, so the
// fields must not be reordered. For a directional light the reference reads only forward, and
// spotAngle is the full cone angle in degrees.
struct TestLight
{
    TestLightKind kind = TestLightKind::Directional;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f forward = Vector3f(0.0f, -1.0f, 0.0f);
    float range = 30.0f;
    float spotAngle = 50.0f;
};

// Can the box throw a shadow into the view volume (corners)? Directional: the box swept along
// the light by far; point and spot: the box scaled away from the light as far as the range
// keeps it in reach. A spot also needs the box inside its cone's pyramid.
bool ShadowReachesView(const AABB& box, const TestLight& light, const ConvexHullPoints& view, float sweep, float margin)
{
    // Filled in BoxCorners order in both cases below, because SweptBox matches the points by
    // index.
    BoxCornerList moved;
    if (light.kind == TestLightKind::Directional)
    {
        // The sweep has to be long enough to carry a box across the whole scene; one that ends
        // before the view would report a shadow as missing it.
        const Vector3f along = light.forward * sweep;
        for (const Vector3f& c : BoxCorners(box))
            moved.push_back(c + along);
        return !Separated(SweptBox(box, moved, &along), view, margin);
    }
    // Measured to the nearest point of the box, so a large box that only touches the range still
    // counts, and a light inside the box gives 0.
    const float nearest = std::sqrt(SqrDistancePointAABB(light.position, box));
    if (nearest >= light.range)
        return false;
    if (light.kind == TestLightKind::Spot)
    {
        const Vector3f f = Normalize(light.forward);
        // The helper axis switches from y to x when the light points nearly straight up or down,
        // since a cross product with a nearly parallel vector has no reliable direction.
        const Vector3f right = Normalize(Cross(f, std::fabs(f.y) < 0.9f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0)));
        const Vector3f up = Cross(right, f);
        // Half the pyramid's width at full range: a range of 45 and an angle of 70 degrees give 45
        // * tan(35 degrees) = 31.5.
        const float half = light.range * std::tan(light.spotAngle * kPi / 360.0f);
        ConvexHullPoints pyramid;
        // The apex has to be point 0, since the loop over points 1 to 4 subtracts it to get the
        // side edges.
        pyramid.points.push_back(light.position);
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f})
                pyramid.points.push_back(light.position + f * light.range + right * (sx * half) + up * (sy * half));
        for (int i = 1; i < 5; ++i)
            pyramid.edges.push_back(pyramid.points[i] - pyramid.points[0]);
        // With four side edges and the two base directions there are six edges and 6 * 5 / 2 = 15
        // face candidates, well within the list sizes.
        pyramid.edges.push_back(right);
        pyramid.edges.push_back(up);
        for (size_t i = 0; i < pyramid.edges.size(); ++i)
            for (size_t j = i + 1; j < pyramid.edges.size(); ++j)
                pyramid.faces.push_back(Cross(pyramid.edges[i], pyramid.edges[j]));
        ConvexHullPoints boxHull;
        boxHull.points = BoxCorners(box);
        // For an axis-aligned box the three axes serve both as edge directions and as face
        // normals; their lengths do not matter, because Separated normalizes each axis.
        boxHull.edges = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        boxHull.faces = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        if (Separated(boxHull, pyramid, margin))
            return false;
    }
    // The farthest corner decides the scale, which carries that corner out to the range.
    float farthest = 0.0f;
    for (const Vector3f& c : BoxCorners(box))
        farthest = std::max(farthest, Magnitude(c - light.position));
    // At range 30 with the farthest corner 10 away the copy is scaled by 3; with that corner 40
    // away the scale stays 1, so the box is not shrunk toward the light. A zero distance means a
    // point box at the light, where the division has to be avoided.
    const float scale = farthest > 0.0f ? std::max(1.0f, light.range / farthest) : 1.0f;
    for (const Vector3f& c : BoxCorners(box))
        moved.push_back(light.position + (c - light.position) * scale);
    // No common direction is passed, because each corner moves along its own ray from the light
    // and so adds its own edge.
    return !Separated(SweptBox(box, moved, nullptr), view, margin);
}

// ---- Cull results with lights.

struct LightOwner
{
    explicit LightOwner(const TestLight& light)
    {
        // Create hands over a reference that the destructor releases. Entries in visible light
        // lists hold references of their own, so this object and the results can go away in either
        // order.
        data = LightRenderData::Create(kMemTempAlloc);
        data->type = light.kind == TestLightKind::Directional ? LightType::Directional
                     : light.kind == TestLightKind::Point    ? LightType::Point
                                                             : LightType::Spot;
        const Vector3f f = Normalize(light.forward);
        // Has the same switch of helper axis as the pyramid above. Right, up and forward are
        // perpendicular unit vectors here, with forward as the third axis, so light space looks
        // down its positive z.
        const Vector3f right = Normalize(Cross(std::fabs(f.y) < 0.9f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0), f));
        const Vector3f up = Cross(f, right);
        data->localToWorld.SetPositionAndBasis(light.position, right, up, f);
        // The inverse is filled in here as well, because the spot frustum test takes worldToLocal
        // from this data.
        data->localToWorld.InvertFull(data->worldToLocal);
        data->range = light.range;
        data->spotAngle = light.spotAngle;
        data->shadows.m_Type = 1;
    }
    ~LightOwner() { data->Release(); }
    // A copy would release the same reference a second time.
    LightOwner(const LightOwner&) = delete;
    LightOwner& operator=(const LightOwner&) = delete;
    LightRenderData* data = nullptr;
};

// Adds a visible shadowed light (its entry takes a reference) and its record.
void AddShadowedLight(CullResults& results, LightRenderData* data, const TestLight& light)
{
    VisibleLight entry;
    // Taken before the pointer is stored, so the entry owns a reference separate from the
    // LightOwner's. Adding one light twice gives two entries with a reference each.
    data->AddRef();
    entry.lightData = data;
    entry.visible = true;
    entry.shadowsInView = true;
    entry.lightType = static_cast<int32_t>(data->type);
    entry.position = light.position;
    entry.range = light.range;
    results.visibleLights.entries.push_back(entry);
    ShadowedLightRecord record;
    // Read after push_back, so size - 1 is the entry just added: the first light gets index 0.
    record.lightIndex = static_cast<int32_t>(results.visibleLights.entries.size()) - 1;
    // Adding a record may move the earlier ones, so tests take references to records only after
    // their last light is in.
    results.shadowedLights.push_back(record);
}

// Has to run before a test attaches sources or sets masks, because Fill initialises
// results.parameters anew. A shadowProjection of 1 is the stable fit, which turns the culling
// sphere on; 0 leaves it off.
void PrepareCameraData(CullResults& results, const TestCamera& camera, float shadowDistance, int32_t shadowProjection = 0)
{
    CameraView cameraData;
    camera.Fill(cameraData, results.parameters);
    PrepareShadowCullData(cameraData, results, shadowProjection, EnsureShadowCullData(results), shadowDistance);
}

void WaitForCasters(CullResults& results)
{
    // Each record has a fence of its own, and its caster lists may be read only once that fence is
    // done, so each of them is waited on.
    for (ShadowedLightRecord& record : results.shadowedLights)
        SyncJobGroup(record.fence);
}

std::vector<int32_t> Indices(const VisibleIndexList& list) { return std::vector<int32_t>(list.indices, list.indices + list.size); }

Vector3f RandomUnit(std::mt19937& random)
{
    // Three normal values of equal spread give directions spread evenly over the sphere, which
    // three uniform coordinates would not. The standard leaves open how the distribution draws
    // them, so one seed can give other directions with another standard library.
    std::normal_distribution<float> normal(0.0f, 1.0f);
    Vector3f v;
    // Draws again when the vector is so short that dividing by its length would be unreliable.
    do
        v = Vector3f(normal(random), normal(random), normal(random));
    while (SqrMagnitude(v) < 1e-4f);
    return Normalize(v);
}

// ---- The camera's record: culling sphere, fade and range.

TEST(ShadowCullData, SphereFractionFollowsTheFieldOfView)
{
    struct Case
    {
        bool orthographic;
        float fieldOfView;
        float expected;
    };
    // For a perspective camera the fraction is 0.4 * (1 - fov / 180): 60 gives 0.2667 and 180
    // gives 0. Beyond that the formula turns negative and is held at 0, while -30 would give
    // 0.4667 and is held at 0.4. An orthographic camera gets 0.4 whatever its angle.
    const Case cases[] = {{true, 60.0f, 0.4f}, {true, 170.0f, 0.4f}, {false, 60.0f, 0.4f * 2.0f / 3.0f}, {false, 180.0f, 0.0f},
                          {false, 240.0f, 0.0f}, {false, -30.0f, 0.4f}};
    for (const Case& c : cases)
        EXPECT_NEAR(ShadowCullSphereFraction(c.orthographic, c.fieldOfView), c.expected, 1e-6f) << c.orthographic << " " << c.fieldOfView;
}

TEST(ShadowCullData, StableFitPutsTheSphereAheadOfTheCamera)
{
    TestCamera camera;
    camera.position = Vector3f(3.0f, 4.0f, 5.0f);
    camera.forward = Normalize(Vector3f(1.0f, 0.0f, 1.0f));
    camera.fieldOfView = 60.0f;
    CullResults results;
    PrepareCameraData(results, camera, 60.0f, 1);
    const ShadowCullData& data = *results.shadowCullData;
    // The fraction 0.2667 puts the centre 16 ahead of the camera and leaves a radius of 44, so the
    // sphere ends at 16 + 44 = 60, just at the shadow distance.
    const float f = 0.4f * (1.0f - 60.0f / 180.0f);
    const Vector3f centre = camera.position + camera.forward * (f * 60.0f);
    EXPECT_NEAR(Magnitude(data.shadowCullCenter - centre), 0.0f, 1e-3f);
    EXPECT_NEAR(data.shadowCullRadius, (1.0f - f) * 60.0f, 1e-3f);
    EXPECT_NEAR(data.shadowCullSquareRadius, data.shadowCullRadius * data.shadowCullRadius, 1e-2f);
    Vector4f sphere;
    float distance = 0.0f, radius = 0.0f;
    GetShadowCullSphere(data, sphere, distance, radius);
    // The w component tells whether the sphere is in use: 1 here, and 0 in the test without stable
    // fit.
    EXPECT_FLOAT_EQ(sphere.w, 1.0f);
    EXPECT_NEAR(sphere.x, centre.x, 1e-3f);
    EXPECT_FLOAT_EQ(distance, 60.0f);
    EXPECT_FLOAT_EQ(radius, data.shadowCullRadius);
    // The far plane sits at the shadow distance along the view; its copy for the shadow code too.
    const Vector3f atShadowDistance = camera.position + camera.forward * 60.0f;
    EXPECT_NEAR(Dot(data.shadowCullPlanes[5].normal, atShadowDistance) + data.shadowCullPlanes[5].distance, 0.0f, 1e-3f);
    EXPECT_NEAR(Dot(data.shadowPlanes[5].normal, atShadowDistance) + data.shadowPlanes[5].distance, 0.0f, 1e-3f);
    // The shadow distance of 60 over the camera's default far clip of 100.
    EXPECT_NEAR(data.shadowFarRatio, 0.6f, 1e-6f);
    EXPECT_NEAR(Magnitude(data.viewDirection - camera.forward), 0.0f, 1e-5f);
    // The record points at the parameters inside these results and holds no copy, so it is valid
    // only while the results live and stay in place.
    EXPECT_EQ(data.cullParameters, &results.parameters);
}

using ShadowCullDataOfACamera = test::CameraTestWorld;

TEST_F(ShadowCullDataOfACamera, CameraFillsTheRecordItCulls)
{
    Camera& camera = MakeCamera("Shadowed");
    camera.GetGameObject().QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    camera.SetFarClipPlane(200.0f);
    camera.SetFieldOfView(60.0f);
    CullResults results;
    // This overload reads a real Camera. It must return the record the results own, which the next
    // checks and the second call confirm.
    ShadowCullData* data = PrepareShadowCullData(camera, results, 1, 80.0f);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data, results.shadowCullData);
    EXPECT_NEAR(Magnitude(data->cameraPosition - Vector3f(1.0f, 2.0f, 3.0f)), 0.0f, 1e-4f);
    EXPECT_NEAR(Magnitude(data->viewDirection - Vector3f(0.0f, 0.0f, 1.0f)), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(data->shadowDistance, 80.0f);
    EXPECT_FLOAT_EQ(data->farClip, 200.0f);
    // 80 / 200 = 0.4.
    EXPECT_NEAR(data->shadowFarRatio, 0.4f, 1e-5f);
    // The far plane at the shadow distance, the layer range at the far clip.
    EXPECT_NEAR(Dot(data->shadowCullPlanes[5].normal, Vector3f(1.0f, 2.0f, 83.0f)) + data->shadowCullPlanes[5].distance, 0.0f, 1e-2f);
    // The layer range ends at z = 3 + 200 = 203. A box of extent 0.5 at 202 starts at 201.5 and is
    // in, while one at 206 starts at 205.5 and is out. Both lie far beyond the shadow distance of
    // 80, which plays no part here.
    EXPECT_TRUE(IsBoundsInCameraRange(*data, AABB(Vector3f(1.0f, 2.0f, 202.0f), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_FALSE(IsBoundsInCameraRange(*data, AABB(Vector3f(1.0f, 2.0f, 206.0f), Vector3f(0.5f, 0.5f, 0.5f))));
    const float f = 0.4f * (1.0f - 60.0f / 180.0f);
    EXPECT_NEAR(Magnitude(data->shadowCullCenter - Vector3f(1.0f, 2.0f, 3.0f + f * 80.0f)), 0.0f, 1e-3f);
    // A second call refills the same record.
    EXPECT_EQ(PrepareShadowCullData(camera, results, 0, 50.0f), data);
    EXPECT_FLOAT_EQ(data->shadowDistance, 50.0f);
    // The refill with projection 0 must also clear the sphere flag that the first call, with
    // projection 1, had set.
    EXPECT_EQ(data->useSphereCulling, 0);
}

TEST(ShadowCullData, WithoutStableFitTheSphereIsOff)
{
    TestCamera camera;
    camera.position = Vector3f(3.0f, 4.0f, 5.0f);
    CullResults results;
    PrepareCameraData(results, camera, 50.0f, 0);
    const ShadowCullData& data = *results.shadowCullData;
    EXPECT_EQ(data.useSphereCulling, 0);
    EXPECT_EQ(Magnitude(data.shadowCullCenter), 0.0f);
    // The unused sphere sits at the world origin, not at the camera, with a radius so large that a
    // scene of ordinary size lies inside it.
    EXPECT_FLOAT_EQ(data.shadowCullRadius, 1e15f);
    Vector4f sphere;
    float distance = 0.0f, radius = 0.0f;
    GetShadowCullSphere(data, sphere, distance, radius);
    EXPECT_EQ(sphere.w, 0.0f);
    EXPECT_FLOAT_EQ(radius, 50.0f) << "a disabled sphere reports the shadow distance as its radius";
}

TEST(ShadowCullData, NegativeShadowDistanceIsLoggedAndTakenAsZero)
{
    // The capture has to exist before the call, as the message is logged while the record is
    // prepared.
    test::LogCapture capture;
    CullResults results;
    PrepareCameraData(results, TestCamera(), -5.0f, 1);
    EXPECT_TRUE(capture.Contains("shadow distance"));
    EXPECT_EQ(results.shadowCullData->shadowDistance, 0.0f);
    // The radius is a fraction of the shadow distance, so a distance taken as zero gives zero even
    // with the stable fit on.
    EXPECT_EQ(results.shadowCullData->shadowCullRadius, 0.0f);
}

TEST(ShadowCullData, FadeCoversTheLastFifthBeforeTheFadeEnd)
{
    struct Case
    {
        float strength, distance, fadeEnd;
    };
    // In the second case the fade runs from 40 - 0.2 * 40 = 32 to 40, so z = 1 / 8 and w = -4: at
    // 32 the value is 4 - 4 = 0 and at 40 it is 5 - 4 = 1.
    for (const Case& c : {Case{1.0f, 100.0f, 80.0f}, Case{0.25f, 40.0f, 40.0f}, Case{0.5f, 150.0f, 120.0f}})
    {
        Vector4f fade;
        CalculateLightShadowFade(500.0f, fade, c.strength, c.distance, c.fadeEnd);
        EXPECT_FLOAT_EQ(fade.x, 1.0f - c.strength);
        EXPECT_FLOAT_EQ(fade.y, 500.0f / c.distance);
        // The fade value z * d + w is 0 a fifth of the distance before the end and 1 at it.
        EXPECT_NEAR(fade.z * (c.fadeEnd - 0.2f * c.distance) + fade.w, 0.0f, 1e-5f);
        EXPECT_NEAR(fade.z * c.fadeEnd + fade.w, 1.0f, 1e-5f);
    }
    // Without a usable fade end the fade is constant: z = 0 and w = 1 give 1 at each distance. NaN
    // compares false with everything, so it shows that the check also catches an end that is
    // neither positive nor negative.
    for (const float fadeEnd : {0.0f, -3.0f, std::nanf("")})
    {
        Vector4f fade;
        CalculateLightShadowFade(500.0f, fade, 0.75f, 100.0f, fadeEnd);
        EXPECT_FLOAT_EQ(fade.x, 0.25f);
        EXPECT_TRUE(std::isinf(fade.y) && fade.y > 0.0f);
        EXPECT_EQ(fade.z, 0.0f);
        EXPECT_EQ(fade.w, 1.0f);
    }
    Vector4f fade;
    CalculateLightShadowFade(500.0f, fade, 1.0f, 0.0f, 10.0f);
    EXPECT_TRUE(std::isfinite(fade.z) && fade.w == 1.0f) << "no shadow distance: nothing to fade over, no division by it";
}

TEST(ShadowCullData, BoundsInCameraRangeByFarPlaneOrSphere)
{
    TestCamera camera; // at the origin looking down +z, far clip 100
    CullResults results;
    PrepareCameraData(results, camera, 60.0f, 1);
    ShadowCullData& data = *results.shadowCullData;
    struct Case
    {
        const char* name;
        bool spherical;
        AABB box;
        bool inRange;
    };
    // Sphere: fov 60 gives f = 0.2667, centre z = 16, radius 44.
    const Case cases[] = {
        {"before the far clip", false, AABB(Vector3f(0, 0, 99), Vector3f(0.5f, 0.5f, 0.5f)), true},
        {"reaching over the far clip", false, AABB(Vector3f(0, 0, 100.9f), Vector3f(1, 1, 1)), true},
        {"beyond the far clip", false, AABB(Vector3f(0, 0, 102), Vector3f(1, 1, 1)), false},
        {"beyond the sphere, before the far clip", true, AABB(Vector3f(0, 0, 70), Vector3f(1, 1, 1)), false},
        {"centre inside the sphere", true, AABB(Vector3f(0, 0, 50), Vector3f(0, 0, 0)), true},
        {"box reaching into the sphere", true, AABB(Vector3f(0, 0, 65), Vector3f(6, 6, 6)), true},
        {"beside the sphere", true, AABB(Vector3f(60, 0, 16), Vector3f(10, 10, 10)), false},
    };
    for (const Case& c : cases)
    {
        // Set for each case, because the cases share one record and would otherwise inherit the
        // flag of the case before.
        data.layerCullSpherical = c.spherical ? 1 : 0;
        // Along z the sphere ends at 16 + 44 = 60. The box at 70 starts at 69 and is out, and the
        // one at 65 with extent 6 starts at 59 and is in. The box beside it starts at x = 50,
        // outside the radius of 44. Without the sphere the limit is the far clip: 100.9 - 1 = 99.9
        // is in and 102 - 1 = 101 is out.
        EXPECT_EQ(IsBoundsInCameraRange(data, c.box), c.inRange) << c.name;
    }
}

// ---- Caster planes.

ShadowCasterPlaneInputs PlaneInputs(const ShadowCullData& data, const Vector3f& lightVector, bool directional)
{
    // Takes the inputs from the camera's record, so the tests can call the plane calculation
    // without a light record. The light vector is the light's direction when directional is true
    // and its position otherwise.
    ShadowCasterPlaneInputs inputs;
    inputs.orthographic = data.orthographic != 0;
    inputs.cameraPlanes = data.shadowCullPlanes;
    inputs.clipToWorld = data.clipToWorld;
    inputs.cameraPosition = data.cameraPosition;
    inputs.viewDirection = data.viewDirection;
    inputs.directional = directional;
    inputs.lightVector = lightVector;
    // The ratio of shadow distance to far clip, 50 / 200 = 0.25 in the near-and-far test. It
    // brings the far edges from the far clip in to the shadow distance.
    inputs.farFactor = data.shadowFarRatio;
    return inputs;
}

// Zero on the plane and positive on the side that is kept. With a unit normal it is the distance
// to the plane, which the tolerances in these tests rely on.
float PlaneValue(const Plane& plane, const Vector3f& p) { return Dot(plane.normal, p) + plane.distance; }

// Whether the plane is one of the camera planes (moved or not): those hold their own edges.
bool IsCameraPlane(const ShadowCullData& data, const Plane& plane)
{
    // Compares normals only, so a plane that was moved still matches. A silhouette plane whose
    // normal happens to equal a camera plane's counts as that camera plane too.
    for (const Plane& camera : data.shadowCullPlanes)
        if (Magnitude(camera.normal - plane.normal) < 1e-4f)
            return true;
    return false;
}

bool PlaneHoldsSegment(const Plane& plane, const Vector3f& a, const Vector3f& b, float tolerance)
{
    // Two end points suffice: the plane value changes linearly between them, so it stays within
    // the tolerance along the whole segment.
    return std::fabs(PlaneValue(plane, a)) < tolerance && std::fabs(PlaneValue(plane, b)) < tolerance;
}

TEST(ShadowCasterPlanes, EveryPlaneHoldsTheViewAndPointLightPlanesTheLight)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
    for (int trial = 0; trial < 400; ++trial)
    {
        TestCamera camera;
        camera.position = Vector3f(coordinate(random), coordinate(random), coordinate(random)) * 0.2f;
        camera.forward = RandomUnit(random);
        // Taking the projection by threes and the light kind by twos brings each projection
        // together with both kinds of light within six trials.
        camera.orthographic = trial % 3 == 0;
        camera.fieldOfView = 20.0f + static_cast<float>(trial % 7) * 15.0f;
        CullResults results;
        // The shadow distance of 40 is shorter than the far clip of 100, so the planes have to
        // hold the view cut at 40, which is where the corners below are taken.
        PrepareCameraData(results, camera, 40.0f);
        const ShadowCullData& data = *results.shadowCullData;
        const bool directional = trial % 2 == 0;
        const Vector3f light = directional ? RandomUnit(random) : Vector3f(coordinate(random), coordinate(random), coordinate(random));
        ShadowCasterCullingPlanes planes;
        CalculateShadowCasterCullingPlanes(PlaneInputs(data, light, directional), planes);
        ASSERT_LE(planes.count, 10);
        // A convex region that holds all eight corners holds the whole view, so no other points
        // need testing. The small negative limit allows for rounding.
        for (const Vector3f& corner : camera.Corners(camera.nearClip, 40.0f))
            for (int i = 0; i < planes.count; ++i)
                EXPECT_GE(PlaneValue(planes.planes[i], corner), -1e-2f) << "trial " << trial << " plane " << i;
        if (!directional)
        {
            // A caster that shadows the view lies between the light and the view. A plane that
            // shut out the light could cut through that space and drop such a caster.
            for (int i = 0; i < planes.count; ++i)
                EXPECT_GE(PlaneValue(planes.planes[i], light), -1e-2f) << "trial " << trial << ": the light lies outside plane " << i;
        }
    }
}

TEST(ShadowCasterPlanes, LightOnAPlaneGivesNoSilhouetteAlongItsEdges)
{
    TestCamera camera; // looking down +z from the origin
    CullResults results;
    PrepareCameraData(results, camera, 100.0f);
    const ShadowCullData& data = *results.shadowCullData;
    // The tests use the planes by index: 0 is left, 2 is bottom and 5 is far.
    const Plane left = data.shadowCullPlanes[0];
    // A point behind the camera, to the side, moved onto the left plane.
    Vector3f light(-30.0f, 5.0f, -20.0f);
    // Subtracting the normal times the signed distance moves the point straight onto the plane;
    // the assert confirms that rounding left it within 0.001.
    light = light - left.normal * PlaneValue(left, light);
    ASSERT_LT(std::fabs(PlaneValue(left, light)), 1e-3f);
    ShadowCasterCullingPlanes planes;
    CalculateShadowCasterCullingPlanes(PlaneInputs(data, light, false), planes);
    const std::vector<Vector3f> c = camera.Corners(camera.nearClip, 100.0f);
    // Corner bits: 1 = top, 2 = right, 4 = far. The left edges join corners without bit 2.
    const int leftEdges[4][2] = {{0, 4}, {1, 5}, {0, 1}, {4, 5}};
    for (int i = 0; i < planes.count; ++i)
    {
        // The left plane itself holds its edges, so camera planes are passed over and only added
        // silhouette planes are examined.
        if (IsCameraPlane(data, planes.planes[i]))
            continue;
        // A plane through a left edge and a light lying in the left plane would be the left plane
        // again, so an added one could come from nothing but rounding.
        for (const auto& e : leftEdges)
            EXPECT_FALSE(PlaneHoldsSegment(planes.planes[i], c[e[0]], c[e[1]], 1e-2f)) << "plane " << i << " runs along left edge " << e[0] << "-" << e[1];
    }
    // The same light elsewhere does get planes along left edges: the test can see them.
    ShadowCasterCullingPlanes off;
    CalculateShadowCasterCullingPlanes(PlaneInputs(data, light - left.normal * 3.0f, false), off);
    int alongLeft = 0;
    for (int i = 0; i < off.count; ++i)
        for (const auto& e : leftEdges)
            alongLeft += PlaneHoldsSegment(off.planes[i], c[e[0]], c[e[1]], 1e-2f) && !IsCameraPlane(data, off.planes[i]);
    // A control: if the helper failed to recognise such planes, the loop above would pass without
    // proving anything.
    EXPECT_GT(alongLeft, 0);
}

TEST(ShadowCasterPlanes, LightJustBehindAPlaneMovesThePlaneToTheLight)
{
    TestCamera camera;
    CullResults results;
    PrepareCameraData(results, camera, 100.0f);
    const ShadowCullData& data = *results.shadowCullData;
    const Plane bottom = data.shadowCullPlanes[2];
    Vector3f light(4.0f, -20.0f, 50.0f);
    // Shifts the light by its plane value plus 0.005, which leaves it at -0.005, just outside the
    // bottom plane.
    light = light - bottom.normal * (PlaneValue(bottom, light) + 0.005f);
    ASSERT_NEAR(PlaneValue(bottom, light), -0.005f, 1e-4f);
    ShadowCasterCullingPlanes planes;
    CalculateShadowCasterCullingPlanes(PlaneInputs(data, light, false), planes);
    bool found = false;
    for (int i = 0; i < planes.count; ++i)
    {
        // Matched by normal alone, since the plane's distance is what is expected to change.
        if (Magnitude(planes.planes[i].normal - bottom.normal) < 1e-5f)
        {
            found = true;
            // The plane has moved out by 0.005 and now passes through the light. Left in place, it
            // would have the light on its outer side.
            EXPECT_NEAR(PlaneValue(planes.planes[i], light), 0.0f, 1e-4f);
        }
    }
    EXPECT_TRUE(found) << "the bottom plane is kept, moved out to the light";
}

TEST(ShadowCasterPlanes, DirectionalLightAlongAnEdgeAddsNoPlaneForIt)
{
    TestCamera camera;
    CullResults results;
    PrepareCameraData(results, camera, 100.0f);
    const ShadowCullData& data = *results.shadowCullData;
    const std::vector<Vector3f> c = camera.Corners(camera.nearClip, 100.0f);
    // The left-bottom side edge (corners 0 and 4), tilted a hair so that the left plane faces
    // away from the light and the bottom plane toward it.
    const Vector3f edge = Normalize(c[4] - c[0]);
    // A tilt of 1e-5 is large enough to survive float rounding, so the two asserts can confirm its
    // signs. The edge and the light are still so nearly parallel that a plane spanned by them
    // would have an unreliable normal.
    const Vector3f light = Normalize(edge - data.shadowCullPlanes[0].normal * 1e-5f + data.shadowCullPlanes[2].normal * 1e-5f);
    ASSERT_LT(Dot(data.shadowCullPlanes[0].normal, light), 0.0f);
    ASSERT_GE(Dot(data.shadowCullPlanes[2].normal, light), 0.0f);
    ShadowCasterCullingPlanes planes;
    CalculateShadowCasterCullingPlanes(PlaneInputs(data, light, true), planes);
    for (int i = 0; i < planes.count; ++i)
    {
        EXPECT_TRUE(IsCameraPlane(data, planes.planes[i]) || !PlaneHoldsSegment(planes.planes[i], c[0], c[4], 1e-2f))
            << "plane " << i;
    }
    // Tilted clearly, the edge gets its silhouette plane.
    const Vector3f tilted = Normalize(edge - data.shadowCullPlanes[0].normal * 0.1f + data.shadowCullPlanes[2].normal * 0.1f);
    // The same output object is filled again, so the count below belongs to the clear tilt alone.
    CalculateShadowCasterCullingPlanes(PlaneInputs(data, tilted, true), planes);
    int along = 0;
    for (int i = 0; i < planes.count; ++i)
        along += PlaneHoldsSegment(planes.planes[i], c[0], c[4], 1e-2f) && !IsCameraPlane(data, planes.planes[i]) ? 1 : 0;
    EXPECT_EQ(along, 1) << "the silhouette plane of the edge";
}

TEST(ShadowCasterPlanes, SilhouettePlanesFollowTheNearAndFarFactors)
{
    TestCamera camera;
    camera.farClip = 200.0f;
    CullResults results;
    // With the far clip at 200 and the shadow distance at 50 the two possible far edges lie well
    // apart, so a plane can hold only one of them.
    PrepareCameraData(results, camera, 50.0f);
    const ShadowCullData& data = *results.shadowCullData;
    // A light down and back toward the camera: the bottom plane is kept, the far plane not, so
    // the far-bottom edge is a silhouette edge.
    const Vector3f light = Normalize(Vector3f(0.0f, -1.0f, -0.3f));
    ShadowCasterCullingPlanes planes;
    CalculateShadowCasterCullingPlanes(PlaneInputs(data, light, true), planes);
    // The far-bottom edge at the shadow distance carries a plane (not the one at the far clip).
    const std::vector<Vector3f> atShadow = camera.Corners(camera.nearClip, 50.0f);
    const std::vector<Vector3f> atFarClip = camera.Corners(camera.nearClip, 200.0f);
    int atShadowCount = 0, atFarCount = 0;
    for (int i = 0; i < planes.count; ++i)
    {
        // The far plane at the shadow distance holds that edge as well; leaving camera planes out
        // makes the count speak for silhouettes only.
        if (IsCameraPlane(data, planes.planes[i]))
            continue;
        // Corners 4 and 6 are the two far corners at the bottom, left and right.
        atShadowCount += PlaneHoldsSegment(planes.planes[i], atShadow[4], atShadow[6], 1e-2f) ? 1 : 0;
        atFarCount += PlaneHoldsSegment(planes.planes[i], atFarClip[4], atFarClip[6], 1e-2f) ? 1 : 0;
    }
    EXPECT_GE(atShadowCount, 1);
    EXPECT_EQ(atFarCount, 0);
}

TEST(ShadowCasterPlanes, SkippedPlanesAndTheirEdgesAreLeftOut)
{
    TestCamera camera;
    CullResults results;
    PrepareCameraData(results, camera, 100.0f);
    const ShadowCullData& data = *results.shadowCullData;
    ShadowCasterPlaneInputs inputs = PlaneInputs(data, Normalize(Vector3f(0.3f, -1.0f, 0.4f)), true);
    ShadowCasterCullingPlanes all;
    // Calculated before the skip flags are set, as the count to compare with.
    CalculateShadowCasterCullingPlanes(inputs, all);
    for (int side = 0; side < 4; ++side)
        inputs.skip[side] = true;
    // With the four sides and plane 4 skipped, the far plane, index 5, is the only camera plane
    // left.
    inputs.skip[4] = true;
    ShadowCasterCullingPlanes farOnly;
    CalculateShadowCasterCullingPlanes(inputs, farOnly);
    EXPECT_LT(farOnly.count, all.count);
    const std::vector<Vector3f> c = camera.Corners(camera.nearClip, 100.0f);
    for (int i = 0; i < farOnly.count; ++i)
    {
        // Every plane left is the far plane or runs along a far edge.
        const bool farPlane = Magnitude(farOnly.planes[i].normal - data.shadowCullPlanes[5].normal) < 1e-4f;
        const bool farEdge = PlaneHoldsSegment(farOnly.planes[i], c[4], c[5], 1e-2f) || PlaneHoldsSegment(farOnly.planes[i], c[6], c[7], 1e-2f) ||
                             PlaneHoldsSegment(farOnly.planes[i], c[4], c[6], 1e-2f) || PlaneHoldsSegment(farOnly.planes[i], c[5], c[7], 1e-2f);
        EXPECT_TRUE(farPlane || farEdge) << "plane " << i;
    }
}

// ---- Per-caster tests against one rule at a time.

struct CasterScene
{
    // The nodes point at the two renderers inside this object, so it must not be copied or moved
    // once Build has run.
    std::vector<RenderableSceneNode> nodes;
    std::vector<AABB> bounds;
    test::TestRendererCore plain;
    test::TestRendererCore lightmapped;

    void Build(std::mt19937& random, int32_t count)
    {
        // Gives this renderer a lightmap index, which the reference rule sees as
        // GetLightmapIndex(0) >= 0; the plain renderer keeps its default.
        lightmapped.SetLightmapIndex(3, 0);
        std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
        std::uniform_real_distribution<float> size(0.1f, 4.0f);
        nodes.assign(static_cast<size_t>(count), RenderableSceneNode());
        bounds.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
        {
            RenderableSceneNode& node = nodes[static_cast<size_t>(i)];
            // About a third of the nodes share the lightmapped renderer, so the skip rule has
            // casters both to drop and to keep.
            node.renderer = random() % 3 == 0 ? &lightmapped : &plain;
            node.layer = static_cast<int32_t>(random() % 32);
            // The four modes include 0, which casts no shadow, so some nodes fail the very first
            // rule.
            node.SetShadowCastingMode(static_cast<ShadowCastingMode>(random() % 4));
            // The shift of 60 puts the centres at z from 0 to 120, in front of a camera near the
            // origin that looks roughly down +z.
            bounds[static_cast<size_t>(i)] = AABB(Vector3f(coordinate(random), coordinate(random), coordinate(random)) + Vector3f(0, 0, 60),
                                                  Vector3f(size(random), size(random), size(random)));
        }
    }
};

// One rule at a time, as written down: casting, not lightmapped when asked, light layer,
// layer shadow distance along the view or around the camera.
bool ReferenceCasterRules(const ShadowCullData& data, uint32_t lightMask, bool skipLightmapped, const RenderableSceneNode& node, const AABB& box)
{
    if (node.GetShadowCastingMode() == 0)
        return false;
    if (skipLightmapped && node.renderer->GetLightmapIndex(0) >= 0)
        return false;
    // The layer is cut to 0 to 31, because shifting a 32-bit value by 32 or more is undefined.
    if (((lightMask >> (node.layer & 31)) & 1u) == 0)
        return false;
    // A limit of 0 means the layer has none, so it must be answered before the distance tests,
    // which would take it as a distance of zero.
    const float limit = data.layerCullDistances[node.layer & 31];
    if (limit == 0.0f)
        return true;
    // The spherical rule measures to the centre and ignores the box's size, unlike the rule along
    // the view below.
    if (data.layerCullSpherical != 0)
        return Magnitude(box.m_Center - data.cameraPosition) <= limit;
    // The nearest point of the box along the view lies within the limit.
    float nearest = Dot(data.viewDirection, box.m_Center - data.cameraPosition);
    // Subtracts the box's half length along the view direction. Looking down +z at a centre 27
    // ahead with extent 2 gives 25, which a limit of 25 keeps; the 0.001 added to the limit
    // absorbs rounding.
    nearest -= std::fabs(data.viewDirection.x) * box.m_Extent.x + std::fabs(data.viewDirection.y) * box.m_Extent.y +
               std::fabs(data.viewDirection.z) * box.m_Extent.z;
    return nearest <= limit + 1e-3f;
}

TEST(ShadowCasterTests, ByLayerKeepsWhatEachRuleAllows)
{
    std::mt19937 random(11);
    CasterScene scene;
    scene.Build(random, 3000);
    TestCamera camera;
    camera.position = Vector3f(1.0f, 2.0f, -3.0f);
    camera.forward = Normalize(Vector3f(0.2f, 0.1f, 1.0f));
    CullResults results;
    PrepareCameraData(results, camera, 80.0f);
    ShadowCullData& data = *results.shadowCullData;
    // Layers divisible by 3 get no limit. The others differ, from 13 for layer 1 to 103 for layer
    // 31, so reading the wrong layer's limit would show.
    for (int layer = 0; layer < 32; ++layer)
        data.layerCullDistances[layer] = layer % 3 == 0 ? 0.0f : 10.0f + 3.0f * static_cast<float>(layer);
    for (const bool spherical : {false, true})
        for (const bool skip : {false, true})
        {
            data.layerCullSpherical = spherical ? 1 : 0;
            ShadowCasterCullRecord record;
            record.shadowCullData = &data;
            // Lets through layers 0, 2, 4 to 7, 12 to 15, 20 to 23 and 28 to 31.
            record.lightCullingMask = 0xF0F0F0F5u;
            record.skipLightmapped = skip;
            // Rebuilt with each index for each combination, because the cull shrinks the list in
            // place and would otherwise hand the survivors of one combination to the next.
            std::vector<int32_t> storage(scene.nodes.size());
            for (size_t i = 0; i < storage.size(); ++i)
                storage[i] = static_cast<int32_t>(i);
            VisibleIndexList list{storage.data(), static_cast<int32_t>(storage.size()), static_cast<int32_t>(storage.size())};
            CullShadowCastersByLayer(record, scene.nodes.data(), scene.bounds.data(), list);
            std::vector<int32_t> expected;
            for (size_t i = 0; i < scene.nodes.size(); ++i)
                if (ReferenceCasterRules(data, record.lightCullingMask, skip, scene.nodes[i], scene.bounds[i]))
                    expected.push_back(static_cast<int32_t>(i));
            EXPECT_EQ(Indices(list), expected) << "spherical " << spherical << " skip " << skip;
        }
}

TEST(ShadowCasterTests, SphereAndFrustumVariantsAddTheLightVolume)
{
    TestCamera camera;
    CullResults results;
    PrepareCameraData(results, camera, 100.0f);
    test::TestRendererCore renderer;
    renderer.GetRenderData().worldMatrix = Matrix4x4f::identity;
    // Bounds this large reach into any light volume used here, so the renderer's own bounds drop
    // nothing until the test narrows them at the end.
    renderer.GetRenderData().localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1e6f, 1e6f, 1e6f));
    std::vector<RenderableSceneNode> nodes(4);
    for (RenderableSceneNode& node : nodes)
    {
        node.renderer = &renderer;
        node.SetShadowCastingMode(kShadowCastingOn);
    }
    const TestLight spot{TestLightKind::Spot, Vector3f(0, 20, 30), Vector3f(0, -1, 0), 25.0f, 40.0f};
    LightOwner owner(spot);
    AddShadowedLight(results, owner.data, spot);
    // The light stands at y = 20 with range 25. The nearest distances are 19 for box 0, 29 for box
    // 1, 11 for box 2 and 9 for box 3, so the sphere drops box 1 alone. The cone then drops the
    // box beside the light and the one behind it.
    const std::vector<AABB> bounds = {
        AABB(Vector3f(0, 0, 30), Vector3f(1, 1, 1)),    // below the spot, in range
        AABB(Vector3f(0, -10, 30), Vector3f(1, 1, 1)),  // below, out of range
        AABB(Vector3f(12, 20, 30), Vector3f(1, 1, 1)),  // beside the light: in the sphere, outside the cone
        AABB(Vector3f(0, 30, 30), Vector3f(1, 1, 1)),   // behind the light
    };
    // The record a job-light range job builds for this light.
    ShadowCasterCullRecord record;
    record.shadowCullData = results.shadowCullData;
    record.sphereCenter = spot.position;
    record.sphereRadius = spot.range;
    Matrix4x4f projection;
    // An aspect of 1 makes a square pyramid around the cone. The near distance is tiny but not
    // zero, since a perspective matrix cannot be built with a near plane at 0.
    projection.SetPerspective(spot.spotAngle, 1.0f, 0.0001f, spot.range);
    Matrix4x4f flip;
    // Light space looks down positive z and the projection expects negative z, so z is mirrored
    // before projecting. Without this the frustum would open behind the light.
    flip.SetScale(Vector3f(1, 1, -1));
    record.projection = projection * flip;
    record.worldToLight = owner.data->worldToLocal;
    ExtractFrustumPlanes(record.projection * record.worldToLight, record.frustumPlanes);

    int32_t storage[4] = {0, 1, 2, 3};
    VisibleIndexList list{storage, 4, 4};
    CullShadowCastersInSphere(record, nodes.data(), bounds.data(), list);
    EXPECT_EQ(Indices(list), (std::vector<int32_t>{0, 2, 3}));
    // A fresh index array, because the sphere cull has already compacted the first one in place.
    int32_t all[4] = {0, 1, 2, 3};
    VisibleIndexList cone{all, 4, 4};
    CullShadowCastersInFrustum(record, nodes.data(), bounds.data(), cone);
    EXPECT_EQ(Indices(cone), (std::vector<int32_t>{0}));

    // The renderer's own bounds, placed by its world matrix, must pass too.
    renderer.GetRenderData().localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Places the unit bounds at (0, 0, 30), where box 0 is, so both the world box and the placed
    // bounds lie in the cone.
    renderer.GetRenderData().worldMatrix.SetTranslate(Vector3f(0, 0, 30));
    int32_t again[1] = {0};
    VisibleIndexList inCone{again, 1, 1};
    CullShadowCastersInFrustum(record, nodes.data(), bounds.data(), inCone);
    EXPECT_EQ(inCone.size, 1);
    renderer.GetRenderData().worldMatrix.SetTranslate(Vector3f(0, 0, -30));
    // The storage can be used again because the previous call kept its one entry, index 0.
    VisibleIndexList moved{again, 1, 1};
    CullShadowCastersInFrustum(record, nodes.data(), bounds.data(), moved);
    EXPECT_EQ(moved.size, 0) << "the world box says inside, the renderer's placed bounds say outside";
}

TEST(ShadowCasterTests, SkipLightmappedFollowsShadowMaskAndBaking)
{
    NodeCullParameters parameters;
    struct Case
    {
        uint8_t shadowMask;
        int32_t channel;
        int32_t bakingClass;
        bool skip;
    };
    // There are two separate reasons to skip. A mask channel counts only while the shadow mask is
    // on, so {1, 2, 0} skips but {0, 2, 0} and {1, -1, 0} do not. A baking class of 1 or 2 is
    // enough by itself.
    const Case cases[] = {{0, -1, 0, false}, {1, -1, 0, false}, {0, 2, 0, false}, {1, 2, 0, true}, {0, -1, 1, true}, {0, -1, 2, true}};
    for (const Case& c : cases)
    {
        parameters.shadowMaskFlag = c.shadowMask;
        VisibleLight light;
        light.occlusionMaskChannel = c.channel;
        light.bakeModeForRendering = c.bakingClass;
        EXPECT_EQ(ShouldSkipLightmappedCasters(parameters, light), c.skip) << int(c.shadowMask) << " " << c.channel << " " << c.bakingClass;
    }
}

// ---- Scheduling.

struct CasterSources
{
    // The nodes point at the one renderer in this object and Attach hands out the arrays'
    // addresses, so the object has to stay in place until the jobs that read it are done.
    std::vector<RenderableSceneNode> nodes[kNodeSourceCount];
    std::vector<AABB> bounds[kNodeSourceCount];
    test::TestRendererCore renderer;

    void Build(std::mt19937& random, const int32_t (&counts)[kNodeSourceCount], const TestCamera& camera, float spread)
    {
        // Very large local bounds keep the renderer's own bounds out of the result, which leaves
        // the world boxes to decide.
        renderer.GetRenderData().localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1e6f, 1e6f, 1e6f));
        std::uniform_real_distribution<float> coordinate(-spread, spread);
        std::uniform_real_distribution<float> size(0.05f, 3.0f);
        for (int k = 0; k < kNodeSourceCount; ++k)
        {
            nodes[k].assign(static_cast<size_t>(counts[k]), RenderableSceneNode());
            bounds[k].resize(static_cast<size_t>(counts[k]));
            for (int32_t i = 0; i < counts[k]; ++i)
            {
                nodes[k][static_cast<size_t>(i)].renderer = &renderer;
                nodes[k][static_cast<size_t>(i)].SetShadowCastingMode(kShadowCastingOn);
                // Spread around the camera on each side, so casters behind it and beside it are
                // tested as well.
                bounds[k][static_cast<size_t>(i)] =
                    AABB(camera.position + Vector3f(coordinate(random), coordinate(random), coordinate(random)), Vector3f(size(random), size(random), size(random)));
            }
        }
    }
    void Attach(NodeCullParameters& parameters)
    {
        // Sets all the sources, the empty ones too with a count of 0, so nothing stays from an
        // earlier scene.
        for (int k = 0; k < kNodeSourceCount; ++k)
            parameters.sources[k] = NodeSource{bounds[k].data(), nodes[k].data(), static_cast<int32_t>(nodes[k].size())};
    }
};

// The parameter is the worker count. Each test sets it before scheduling, so the same expectations
// hold with no workers and with several.
class ShadowCasterScheduling : public testing::TestWithParam<int32_t>
{
};

// Random cameras and lights over random casters: no caster whose shadow can reach the view is
// dropped, the lists come out ascending, and the share of the others that is dropped is
// printed. The first list is long enough to be split into ranges; four trials take both
// projections and both shadow distances (the brute-force reference is what the test's time
// goes to).
TEST_P(ShadowCasterScheduling, NeverDropsACasterWhoseShadowReachesTheView)
{
    test::ScopedJobWorkers workers(GetParam());
    // The seed depends on the worker count, so each count gets scenes of its own. A failure is
    // repeated by running the same count.
    std::mt19937 random(1234 + static_cast<unsigned>(GetParam()));
    const int32_t counts[kNodeSourceCount] = {9000, 1500, 625, 375, 250};
    int64_t missing = 0, droppable = 0, dropped = 0;
    for (int trial = 0; trial < 4; ++trial)
    {
        TestCamera camera;
        camera.position = Vector3f(0.0f, 0.0f, 0.0f);
        camera.forward = RandomUnit(random);
        // Only trial 2 is orthographic. The shadow distance is 60 in trials 0 and 2, where it
        // equals the far clip, and 35 in trials 1 and 3.
        camera.orthographic = trial % 3 == 2;
        camera.fieldOfView = 40.0f + 10.0f * static_cast<float>(trial % 4);
        camera.farClip = 60.0f;
        camera.orthographicSize = 12.0f;
        const float shadowDistance = trial % 2 == 0 ? 60.0f : 35.0f;
        CasterSources sources;
        sources.Build(random, counts, camera, 90.0f);
        CullResults results;
        PrepareCameraData(results, camera, shadowDistance);
        sources.Attach(results.parameters);
        std::vector<TestLight> lights;
        lights.push_back(TestLight{TestLightKind::Directional, Vector3f(0, 0, 0), RandomUnit(random), 0.0f, 0.0f});
        // At most 25 away from a point 20 ahead of the camera, so with a range of 40 the light can
        // reach into the view.
        const Vector3f pointAt = camera.forward * 20.0f + RandomUnit(random) * 25.0f;
        lights.push_back(TestLight{TestLightKind::Point, pointAt, Vector3f(0, -1, 0), 40.0f, 0.0f});
        const Vector3f spotAt = camera.forward * 10.0f + RandomUnit(random) * 20.0f;
        lights.push_back(TestLight{TestLightKind::Spot, spotAt, Normalize(camera.forward * 20.0f - spotAt), 45.0f, 70.0f});
        std::vector<std::unique_ptr<LightOwner>> owners;
        results.shadowedLights.reserve(6);
        for (const TestLight& light : lights)
        {
            owners.push_back(std::make_unique<LightOwner>(light));
            AddShadowedLight(results, owners.back()->data, light);
        }
        // The point and the spot once more, through the job-light path.
        for (int i = 1; i < 3; ++i)
            AddShadowedLight(results, owners[static_cast<size_t>(i)]->data, lights[static_cast<size_t>(i)]);
        // Records 0 to 2 are culled by caster planes. Records 3 and 4 go through the job-light
        // call, whose end index of 5 is exclusive.
        CullShadowCasters(3, results.parameters, results);
        CullShadowCastersOfJobLights(3, 5, results, results.nodeCullFence);
        WaitForCasters(results);

        // The reference view ends at the shadow distance and not at the far clip, because a shadow
        // beyond that distance need not be drawn.
        const ConvexHullPoints view = Hexahedron(camera.Corners(camera.nearClip, shadowDistance));
        // The point light's reach is the same through both paths: worked out once, for record 1,
        // and taken again for record 3.
        std::vector<uint8_t> pointReaches[kNodeSourceCount];
        for (size_t r = 0; r < results.shadowedLights.size(); ++r)
        {
            const ShadowedLightRecord& record = results.shadowedLights[r];
            // Records 3 and 4 are the point and the spot again, so 3 maps to light 1 and 4 to
            // light 2.
            const TestLight& light = lights[r < 3 ? r : r - 2];
            TestLight reach = light;
            if (r < 3 && light.kind != TestLightKind::Directional)
                reach.kind = TestLightKind::Point; // the caster planes alone know no cone
            for (int k = 0; k < kNodeSourceCount; ++k)
            {
                std::vector<uint8_t>& pointReach = pointReaches[k];
                // Record 1 has to fill this before record 3 reads it, which the ascending loop
                // over r guarantees.
                if (r == 1)
                    pointReach.assign(sources.bounds[k].size(), 0);
                const std::vector<int32_t> kept = Indices(record.casterLists[k]);
                ASSERT_TRUE(std::is_sorted(kept.begin(), kept.end()));
                // In an ascending list equal indices stand side by side, so looking at neighbours
                // finds each duplicate.
                ASSERT_TRUE(std::adjacent_find(kept.begin(), kept.end()) == kept.end());
                // One flag per caster makes the lookup below constant in time; searching the kept
                // list for each of up to 9000 casters would be far slower.
                std::vector<uint8_t> isKept(sources.bounds[k].size(), 0);
                for (int32_t index : kept)
                    isKept[static_cast<size_t>(index)] = 1;
                for (size_t i = 0; i < sources.bounds[k].size(); ++i)
                {
                    const AABB& box = sources.bounds[k][i];
                    // Directional sweeps run far enough to cross the whole scene.
                    const bool reaches = r == 3 ? pointReach[i] != 0 : ShadowReachesView(box, reach, view, 400.0f, 1e-2f);
                    if (r == 1)
                        pointReach[i] = reaches ? 1 : 0;
                    // Only this direction is an error. A caster that is kept without reaching the
                    // view costs time but no shadow, so it is merely counted.
                    if (reaches && isKept[i] == 0)
                    {
                        ++missing;
                        ADD_FAILURE() << "trial " << trial << " light " << r << " list " << k << " caster " << i << " dropped";
                    }
                    if (!reaches)
                    {
                        ++droppable;
                        dropped += isKept[i] == 0 ? 1 : 0;
                    }
                }
            }
        }
        // Ends the test after the first trial with a dropped caster, so later trials do not flood
        // the log.
        ASSERT_EQ(missing, 0);
    }
    // The share is printed for information and has no threshold; the guard avoids dividing by zero
    // when no caster was droppable.
    std::printf("[ shadow casters ] workers %d: %.1f%% of the casters whose shadow misses the view were dropped\n", GetParam(),
                droppable > 0 ? 100.0 * static_cast<double>(dropped) / static_cast<double>(droppable) : 0.0);
    // Keeping each caster would satisfy the checks above, so this makes sure that the culling
    // removes something.
    EXPECT_GT(dropped, 0) << "the planes drop casters at all";
}

// The lists match the per-node tests applied one node at a time, whatever the split.
TEST_P(ShadowCasterScheduling, ListsMatchTheNodeTestsAppliedOneByOne)
{
    test::ScopedJobWorkers workers(GetParam());
    std::mt19937 random(99);
    TestCamera camera;
    camera.forward = Normalize(Vector3f(0.3f, -0.2f, 1.0f));
    CasterScene scene;
    scene.Build(random, 13000);
    CullResults results;
    PrepareCameraData(results, camera, 70.0f);
    // Layers divisible by 4 get a limit of 25 and the others none, so the distance rule takes part
    // in the result.
    for (int layer = 0; layer < 32; ++layer)
        results.shadowCullData->layerCullDistances[layer] = layer % 4 == 0 ? 25.0f : 0.0f;
    results.parameters.sources[1] = NodeSource{scene.bounds.data(), scene.nodes.data(), static_cast<int32_t>(scene.nodes.size())};
    // Source 3 shares the arrays of source 1 but ends at 5000 nodes, so both lists test the same
    // casters with different lengths and splits.
    results.parameters.sources[3] = NodeSource{scene.bounds.data(), scene.nodes.data(), 5000};
    results.shadowCullData->cullingMask = 0xFFFF00FFu;
    results.parameters.shadowMaskFlag = 1;
    const TestLight light{TestLightKind::Directional, Vector3f(0, 0, 0), Normalize(Vector3f(0.2f, -1.0f, 0.3f)), 0.0f, 0.0f};
    LightOwner owner(light);
    AddShadowedLight(results, owner.data, light);
    // Combined with the camera's mask 0xFFFF00FF this leaves 0xFF0F00FF, which shuts out layers 8
    // to 15 and 20 to 23.
    results.visibleLights.entries[0].cullingMask = static_cast<int32_t>(0xFF0FFFFFu);
    // With the shadow mask flag on, a mask channel makes the light skip lightmapped casters, which
    // is why the reference below is called with true.
    results.visibleLights.entries[0].occlusionMaskChannel = 1;
    CullShadowCasters(1, results.parameters, results);
    WaitForCasters(results);

    const ShadowedLightRecord& record = results.shadowedLights[0];
    const ShadowCullData& data = *results.shadowCullData;
    for (int k : {1, 3})
    {
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < results.parameters.sources[k].count; ++i)
        {
            const AABB& box = scene.bounds[static_cast<size_t>(i)];
            const RenderableSceneNode& node = scene.nodes[static_cast<size_t>(i)];
            bool keep = true;
            // The planes come from the record itself, so this test checks the per-node rules and
            // the joining of ranges, not the planes. A box passes when its farthest point along
            // the normal is not behind: for the plane x >= 0, a centre at -2 passes with extent 3
            // (value 1) and fails with extent 1 (value -1).
            for (int p = 0; p < record.lightParameters.cullingPlaneCount; ++p)
                keep = keep && PlaneValue(record.lightParameters.cullingPlanes[p], box.m_Center) +
                                       Dot(Abs(record.lightParameters.cullingPlanes[p].normal), box.m_Extent) >=
                                   0.0f;
            keep = keep && ((0xFFFF00FFu >> (node.layer & 31)) & 1u) != 0;
            keep = keep && ReferenceCasterRules(data, 0xFFFF00FFu & 0xFF0FFFFFu, true, node, box);
            if (keep)
                expected.push_back(i);
        }
        EXPECT_EQ(Indices(record.casterLists[k]), expected) << "list " << k;
    }
    // A source without nodes ends with an empty list.
    EXPECT_EQ(record.casterLists[0].size, 0);
}

TEST_P(ShadowCasterScheduling, CasterBoundsOnlyForTheScriptablePipeline)
{
    test::ScopedJobWorkers workers(GetParam());
    std::mt19937 random(5);
    TestCamera camera;
    const int32_t counts[kNodeSourceCount] = {0, 9000, 0, 300, 0};
    CasterSources sources;
    sources.Build(random, counts, camera, 70.0f);
    const TestLight light{TestLightKind::Directional, Vector3f(0, 0, 0), Normalize(Vector3f(0.1f, -1.0f, 0.2f)), 0.0f, 0.0f};
    LightOwner owner(light);
    for (const bool scriptable : {false, true})
    {
        CullResults results;
        PrepareCameraData(results, camera, 60.0f);
        sources.Attach(results.parameters);
        results.parameters.scriptablePipeline = scriptable ? 1 : 0;
        AddShadowedLight(results, owner.data, light);
        CullShadowCasters(1, results.parameters, results);
        WaitForCasters(results);
        const ShadowedLightRecord& record = results.shadowedLights[0];
        // The empty box has its minimum at plus infinity and its maximum at minus infinity, so the
        // first caster sets both ends.
        MinMaxAABB expected = MakeEmptyMinMaxAABB();
        for (int k = 0; k < kNodeSourceCount; ++k)
            for (int32_t index : Indices(record.casterLists[k]))
            {
                // Minimum and maximum give the same result in any order, so the comparison below
                // can be exact however the jobs split the casters.
                expected.m_Min = Min(expected.m_Min, sources.bounds[k][static_cast<size_t>(index)].GetMin());
                expected.m_Max = Max(expected.m_Max, sources.bounds[k][static_cast<size_t>(index)].GetMax());
            }
        // With no casters kept, the two cases could not be told apart, as the box would be empty
        // either way.
        ASSERT_GT(record.casterLists[1].size + record.casterLists[3].size, 0);
        if (scriptable)
        {
            EXPECT_EQ(record.casterBounds.m_Min, expected.m_Min);
            EXPECT_EQ(record.casterBounds.m_Max, expected.m_Max);
        }
        else
        {
            EXPECT_TRUE(std::isinf(record.casterBounds.m_Min.x) && record.casterBounds.m_Min.x > 0.0f) << "the box stays empty";
            EXPECT_TRUE(std::isinf(record.casterBounds.m_Max.x) && record.casterBounds.m_Max.x < 0.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ShadowCasterScheduling, testing::Values(0, 2, 8));

TEST(ShadowCasterSchedulingEdges, NothingIsScheduledWithoutWork)
{
    TestCamera camera;
    const TestLight light{TestLightKind::Directional, Vector3f(0, 0, 0), Vector3f(0, -1, 0), 0.0f, 0.0f};
    LightOwner owner(light);
    std::mt19937 random(3);
    const int32_t counts[kNodeSourceCount] = {0, 100, 0, 0, 0};
    CasterSources sources;
    sources.Build(random, counts, camera, 30.0f);
    struct Case
    {
        const char* name;
        bool nodes;
        CameraRenderingPath renderingPath;
        int32_t recordCount;
    };
    // Each case takes away one condition and leaves the others in place, so an empty result has a
    // single cause.
    for (const Case& c : {Case{"empty scene", false, kCameraRenderingPathForward, 1}, Case{"rendering path 0", true, kCameraRenderingPathVertexLit, 1},
                          Case{"no records", true, kCameraRenderingPathForward, 0}})
    {
        CullResults results;
        PrepareCameraData(results, camera, 50.0f);
        if (c.nodes)
            sources.Attach(results.parameters);
        results.parameters.renderingPath = c.renderingPath;
        AddShadowedLight(results, owner.data, light);
        CullShadowCasters(c.recordCount, results.parameters, results);
        const ShadowedLightRecord& record = results.shadowedLights[0];
        // The fence is read without waiting: an unset fence already means that nothing was
        // scheduled.
        EXPECT_FALSE(record.fence.IsSet()) << c.name;
        for (const VisibleIndexList& list : record.casterLists)
            EXPECT_EQ(list.indices, nullptr) << c.name << ": no lists were made";
    }
    // Lights without the camera's record are refused with a message.
    test::LogCapture capture;
    // These results skip PrepareCameraData and so have no shadow record. The rendering path is set
    // by hand, since otherwise its value and not the missing record could be what stops the
    // culling.
    CullResults results;
    sources.Attach(results.parameters);
    results.parameters.renderingPath = kCameraRenderingPathForward;
    AddShadowedLight(results, owner.data, light);
    CullShadowCasters(1, results.parameters, results);
    EXPECT_TRUE(capture.Contains("shadow culling record"));
    EXPECT_EQ(results.shadowedLights[0].casterLists[1].indices, nullptr);
}

TEST(ShadowCasterSchedulingEdges, LightParametersTakeTheCasterPlanes)
{
    TestCamera camera;
    camera.position = Vector3f(2, 3, 4);
    camera.orthographic = true;
    CullResults results;
    PrepareCameraData(results, camera, 50.0f);
    // Changed after the camera's record was prepared. The check below compares the light's mask
    // with the mask held by that record.
    results.parameters.cullingMask = 0x00FF00FFu;
    const TestLight light{TestLightKind::Point, Vector3f(5, 30, 20), Vector3f(0, -1, 0), 40.0f, 0.0f};
    LightOwner owner(light);
    AddShadowedLight(results, owner.data, light);
    std::mt19937 random(1);
    const int32_t counts[kNodeSourceCount] = {10, 20, 30, 40, 50};
    CasterSources sources;
    sources.Build(random, counts, camera, 30.0f);
    sources.Attach(results.parameters);
    ShadowedLightRecord& record = results.shadowedLights[0];
    PrepareLightShadowCullingParameters(record, results.visibleLights.entries[0], results.parameters, *results.shadowCullData);
    ShadowCasterCullingPlanes planes;
    ShadowCasterPlaneInputs inputs = PlaneInputs(*results.shadowCullData, light.position, false);
    CalculateShadowCasterCullingPlanes(inputs, planes);
    ASSERT_EQ(record.lightParameters.cullingPlaneCount, planes.count);
    // An exact comparison is right, since the same calculation runs on the same inputs both times.
    for (int i = 0; i < planes.count; ++i)
        EXPECT_EQ(record.lightParameters.cullingPlanes[i].normal, planes.planes[i].normal);
    EXPECT_EQ(record.lightParameters.lodParameters.isOrthographic, 1);
    EXPECT_EQ(record.lightParameters.lodParameters.cameraPosition, camera.position);
    EXPECT_EQ(record.lightParameters.cullingMask, results.shadowCullData->cullingMask);
    // Each list gets room for its whole source, so a job could keep every node without running out
    // of space.
    for (int k = 0; k < kNodeSourceCount; ++k)
        EXPECT_EQ(record.casterLists[k].capacity, counts[k]);
}

// ---- With occlusion data: a recording stand-in of the runtime.

// The stand-in's culler keeps the casters whose box, swept along the light, meets a receiver
// it was given, within the light's caster planes; every call is recorded.
class ShadowOcclusionStandIn
{
public:
    // What one light's culler was given. rangeBeforeCompute remembers a range job that ran too
    // early, so the test can check the job order after the fact.
    struct Culler
    {
        std::vector<MinMaxAABB> receivers;
        Vector3f forward;
        bool computed = false;
        bool rangeBeforeCompute = false;
    };

    ShadowOcclusionStandIn()
    {
        s_Current = this;
        m_Interface.CreateShadowCasterCuller = []() {
            // Cullers may be created from jobs, hence the lock. Each lives in its own allocation,
            // so the returned handle stays valid when the vector grows.
            std::lock_guard<std::mutex> lock(s_Current->m_Mutex);
            s_Current->m_Cullers.push_back(std::make_unique<Culler>());
            return reinterpret_cast<ShadowCasterCuller*>(s_Current->m_Cullers.back().get());
        };
        m_Interface.DestroyShadowCasterCuller = [](ShadowCasterCuller*) {
            std::lock_guard<std::mutex> lock(s_Current->m_Mutex);
            ++s_Current->destroyed;
        };
        m_Interface.ComputeShadowCasterCuller = [](ShadowCasterCuller* handle, const OcclusionVisibility* visibility, const NodeCullParameters&,
                                                   const Vector3f& forward, const MinMaxAABB* receivers, int32_t count) {
            Culler& culler = *reinterpret_cast<Culler*>(handle);
            EXPECT_EQ(visibility, s_Current->visibility);
            // Copied, because the range jobs read the receivers after this call has returned.
            culler.receivers.assign(receivers, receivers + count);
            culler.forward = forward;
            culler.computed = true;
            return 0;
        };
        m_Interface.CullShadowCastersWithOcclusion = [](void* jobData, const JobRange& range, uint32_t) {
            const ShadowCasterCullJobData& job = *static_cast<const ShadowCasterCullJobData*>(jobData);
            Culler& culler = *reinterpret_cast<Culler*>(job.culler);
            if (!culler.computed)
                culler.rangeBeforeCompute = true;
            const NodeSource& source = job.lightParameters->sources[job.listIndex];
            // Each range writes from its own start, so ranges that run at the same time do not
            // touch each other's output. The count returned tells how many entries of the slice
            // are in use.
            int32_t* out = job.output->indices + range.start;
            int32_t kept = 0;
            for (uint64_t i = range.start; i < range.start + range.count; ++i)
            {
                const AABB& box = source.bounds[i];
                // The light's planes are tested first, so a caster outside them is dropped
                // whatever receivers there are.
                if (!IntersectAABBPlanes(box, job.lightParameters->cullingPlanes, job.lightParameters->cullingPlaneCount))
                    continue;
                bool shadows = false;
                for (const MinMaxAABB& receiver : culler.receivers)
                {
                    // The box moved along the light in steps, against the receiver box.
                    for (float t = 0.0f; t <= 100.0f && !shadows; t += 0.5f)
                    {
                        // The caster at y = 40 with extent 1 first meets the receiver whose top is
                        // at -1.5 when t = 40.5. Steps of 0.5 cannot jump past a receiver here, as
                        // the boxes in the test are at least 1 thick.
                        const Vector3f c = box.m_Center + culler.forward * t;
                        shadows = c.x + box.m_Extent.x >= receiver.m_Min.x && c.x - box.m_Extent.x <= receiver.m_Max.x &&
                                  c.y + box.m_Extent.y >= receiver.m_Min.y && c.y - box.m_Extent.y <= receiver.m_Max.y &&
                                  c.z + box.m_Extent.z >= receiver.m_Min.z && c.z - box.m_Extent.z <= receiver.m_Max.z;
                    }
                }
                if (shadows)
                    out[kept++] = static_cast<int32_t>(i);
            }
            return kept;
        };
        // The previous interface is remembered for the destructor, and the new one is installed
        // last, when its functions are in place.
        m_Saved = GetOcclusionCullingInterface();
        SetOcclusionCullingInterface(&m_Interface);
    }
    ~ShadowOcclusionStandIn()
    {
        SetOcclusionCullingInterface(m_Saved);
        s_Current = nullptr;
    }
    ShadowOcclusionStandIn(const ShadowOcclusionStandIn&) = delete;
    ShadowOcclusionStandIn& operator=(const ShadowOcclusionStandIn&) = delete;

    // Reads without the lock, so it may be called only after the casters have been waited for.
    const Culler& CullerAt(size_t i) const { return *m_Cullers[i]; }
    size_t CullerCount() const { return m_Cullers.size(); }

    // A made-up address that is compared but not read through. It shows that the same visibility
    // reaches each culler.
    OcclusionVisibility* visibility = reinterpret_cast<OcclusionVisibility*>(0x1000);
    int destroyed = 0;

private:
    static inline ShadowOcclusionStandIn* s_Current = nullptr;
    OcclusionCullingInterface m_Interface;
    const OcclusionCullingInterface* m_Saved = nullptr;
    std::mutex m_Mutex;
    std::vector<std::unique_ptr<Culler>> m_Cullers;
};

class ShadowCasterOcclusion : public testing::TestWithParam<int32_t>
{
};

TEST_P(ShadowCasterOcclusion, CasterOutOfViewShadowingAVisibleReceiverIsKept)
{
    test::ScopedJobWorkers workers(GetParam());
    ShadowOcclusionStandIn runtime;
    TestCamera camera; // looking down +z
    test::TestRendererCore renderer;
    // Dynamic list: 0 a receiver in view, 1 a caster high above it (out of view), 2 a caster
    // high above and far to the side (its shadow meets no receiver). Intermediate list: 0 a
    // second receiver in view.
    std::vector<RenderableSceneNode> dynamicNodes(3), intermediateNodes(1);
    for (auto* list : {&dynamicNodes, &intermediateNodes})
        for (RenderableSceneNode& node : *list)
        {
            node.renderer = &renderer;
            node.SetShadowCastingMode(kShadowCastingOn);
        }
    const std::vector<AABB> dynamicBounds = {AABB(Vector3f(0, -2, 20), Vector3f(3, 0.5f, 3)), AABB(Vector3f(0, 40, 20), Vector3f(1, 1, 1)),
                                             AABB(Vector3f(200, 40, 20), Vector3f(1, 1, 1))};
    const std::vector<AABB> intermediateBounds = {AABB(Vector3f(5, 0, 30), Vector3f(1, 1, 1))};
    const TestLight light{TestLightKind::Directional, Vector3f(0, 0, 0), Vector3f(0, -1, 0), 0.0f, 0.0f};
    LightOwner owner(light);
    {
        CullResults results;
        PrepareCameraData(results, camera, 60.0f);
        results.parameters.sources[1] = NodeSource{dynamicBounds.data(), dynamicNodes.data(), 3};
        results.parameters.sources[2] = NodeSource{intermediateBounds.data(), intermediateNodes.data(), 1};
        // The lists have to be allocated before the indices are written, as the test fills in by
        // hand what a node cull would have left.
        results.AllocateOutputLists(results.parameters.sources);
        // What the camera's node cull saw: the two receivers.
        results.sceneCullOutput.lists[1].indices[0] = 0;
        results.sceneCullOutput.lists[1].size = 1;
        results.sceneCullOutput.lists[2].indices[0] = 0;
        results.sceneCullOutput.lists[2].size = 1;
        results.sceneCullOutput.useOcclusion = true;
        results.sceneCullOutput.occlusionVisibility = runtime.visibility;
        AddShadowedLight(results, owner.data, light);
        // The same light twice gives two records, and each must get a culler of its own.
        AddShadowedLight(results, owner.data, light);
        CullShadowCasters(2, results.parameters, results);
        WaitForCasters(results);

        ASSERT_EQ(runtime.CullerCount(), 2u);
        for (size_t r = 0; r < 2; ++r)
        {
            const ShadowOcclusionStandIn::Culler& culler = runtime.CullerAt(r);
            EXPECT_TRUE(culler.computed);
            EXPECT_FALSE(culler.rangeBeforeCompute) << "range jobs ran before their culler";
            EXPECT_EQ(culler.forward, light.forward);
            // The order follows the sources: the dynamic receiver comes first and the intermediate
            // one second.
            ASSERT_EQ(culler.receivers.size(), 2u) << "the visible receivers of both lists, by their global index";
            EXPECT_EQ(culler.receivers[0].m_Min, dynamicBounds[0].GetMin());
            EXPECT_EQ(culler.receivers[0].m_Max, dynamicBounds[0].GetMax());
            EXPECT_EQ(culler.receivers[1].m_Min, intermediateBounds[0].GetMin());
            const ShadowedLightRecord& record = results.shadowedLights[r];
            EXPECT_EQ(reinterpret_cast<const void*>(record.culler), reinterpret_cast<const void*>(&culler));
            EXPECT_EQ(Indices(record.casterLists[1]), (std::vector<int32_t>{0, 1})) << "the hidden caster above is kept, the one aside not";
            // The second receiver is a caster too and meets its own box at t = 0.
            EXPECT_EQ(Indices(record.casterLists[2]), (std::vector<int32_t>{0}));
        }
        // Results free the visibility they hold, and this address was not allocated, so it is
        // taken out before the block destroys them.
        results.sceneCullOutput.occlusionVisibility = nullptr;
    }
    // Counted after the block, because the cullers are released only when the results go away.
    EXPECT_EQ(runtime.destroyed, 2) << "the cull results destroy the cullers";
}

INSTANTIATE_TEST_SUITE_P(Workers, ShadowCasterOcclusion, testing::Values(0, 2, 8));

// ---- Cascades.

struct CascadeSetup
{
    // Holds a camera with its shadow record, up to four cascades along its view and a light basis.
    // Tests may alter cascades afterwards. The record points into results, so an object of this
    // type should stay where it was built.
    TestCamera camera;
    CullResults results;
    ShadowCascadeInfo cascades[4];
    Matrix4x4f lightMatrix;
    Vector3f direction = Normalize(Vector3f(0.3f, -1.0f, 0.4f));

    explicit CascadeSetup(int32_t count)
    {
        camera.farClip = 100.0f;
        PrepareCameraData(results, camera, 80.0f, 1);
        // Five ends bound four cascades: 0.5 to 8, 8 to 20, 20 to 45 and 45 to 80. The count must
        // not exceed 4, while a single cascade runs to 80 in one piece.
        const float ends[5] = {camera.nearClip, 8.0f, 20.0f, 45.0f, 80.0f};
        for (int32_t i = 0; i < count; ++i)
        {
            cascades[i].enabled = 1;
            cascades[i].nearDistance = ends[i];
            cascades[i].farDistance = count == 1 ? 80.0f : ends[i + 1];
            const float middle = 0.5f * (cascades[i].nearDistance + cascades[i].farDistance);
            // The centre lies halfway along the slab, at 14 from the camera for cascade 1, and the
            // radius reaches the farthest corner, so the sphere encloses the slab.
            cascades[i].sphereCenter = camera.position + camera.forward * middle;
            const std::vector<Vector3f> corners = camera.Corners(cascades[i].nearDistance, cascades[i].farDistance);
            float radius = 0.0f;
            for (const Vector3f& c : corners)
                radius = std::max(radius, Magnitude(c - cascades[i].sphereCenter));
            cascades[i].sphereRadius = radius;
        }
        const Vector3f f = direction;
        // The direction must not be parallel to z, since this cross product would then have no
        // direction.
        const Vector3f right = Normalize(Cross(Vector3f(0, 0, 1), f));
        const Vector3f up = Cross(f, right);
        lightMatrix.SetBasis(right, up, f);
    }
};

TEST(ShadowCascades, OneCascadeWithoutStableFitLeavesTheMasks)
{
    CascadeSetup setup(1);
    const AABB box(Vector3f(0, 0, 10), Vector3f(1, 1, 1));
    ShadowCasterCascadeCaster casters[2] = {{&box, 0xABu}, {&box, 0x5u}};
    // The last argument is the shadow projection, 0 for no stable fit. With one cascade there is
    // then nothing to decide, so both incoming masks must come back unchanged.
    CullShadowCasterCascades(casters, 2, setup.cascades, 1, setup.lightMatrix, setup.direction, *setup.results.shadowCullData, 0);
    EXPECT_EQ(casters[0].cascadeMask, 0xABu);
    EXPECT_EQ(casters[1].cascadeMask, 0x5u);
}

TEST(ShadowCascades, OneCascadeWithStableFitStartsEmptyAndGainsBitZero)
{
    CascadeSetup setup(1);
    const AABB inside(Vector3f(0, 0, 30), Vector3f(1, 1, 1));
    const AABB aside(Vector3f(500, 0, 30), Vector3f(1, 1, 1));
    // The masks start with bits that belong to no cascade here. The results 1 and 0 prove that the
    // old mask is cleared before bits are added.
    ShadowCasterCascadeCaster casters[2] = {{&inside, 0xF0u}, {&aside, 0xF0u}};
    CullShadowCasterCascades(casters, 2, setup.cascades, 1, setup.lightMatrix, setup.direction, *setup.results.shadowCullData, 1);
    EXPECT_EQ(casters[0].cascadeMask, 1u);
    EXPECT_EQ(casters[1].cascadeMask, 0u);
}

TEST(ShadowCascades, FourCascadesStartFullAndLoseOnlyCascadesTheShadowCannotReach)
{
    CascadeSetup setup(4);
    const ShadowCullData& data = *setup.results.shadowCullData;
    std::mt19937 random(21);
    std::uniform_real_distribution<float> coordinate(-70.0f, 70.0f);
    std::uniform_real_distribution<float> size(0.1f, 4.0f);
    std::vector<AABB> boxes;
    for (int i = 0; i < 4000; ++i)
        boxes.push_back(AABB(Vector3f(coordinate(random), coordinate(random) + 20.0f, coordinate(random) + 50.0f),
                             Vector3f(size(random), size(random), size(random))));
    boxes.push_back(AABB(Vector3f(0, 0, 50), Vector3f(500, 500, 500)));
    std::vector<ShadowCasterCascadeCaster> casters;
    // Each caster holds the address of its box, so boxes must be complete before this loop;
    // growing it later would leave those addresses invalid. The masks start at 0, so the 15
    // expected below comes from the call itself.
    for (const AABB& box : boxes)
        casters.push_back(ShadowCasterCascadeCaster{&box, 0u});
    CullShadowCasterCascades(casters.data(), static_cast<int32_t>(casters.size()), setup.cascades, 4, setup.lightMatrix, setup.direction, data, 0);
    EXPECT_EQ(casters.back().cascadeMask, 15u) << "a caster filling everything keeps every cascade";
    int cleared = 0;
    // Each cascade's slab of the view, as wide as the whole view.
    ConvexHullPoints slabs[4];
    for (int c = 0; c < 4; ++c)
        slabs[c] = Hexahedron(setup.camera.Corners(setup.cascades[c].nearDistance, setup.cascades[c].farDistance));
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        // Only the four bits of the four cascades may be set.
        ASSERT_EQ(casters[i].cascadeMask & ~15u, 0u);
        for (int c = 0; c < 4; ++c)
        {
            // The cascade's slab and the box swept along the light across it.
            const ConvexHullPoints& slab = slabs[c];
            // The kind is Directional by default, so setting the direction is enough.
            TestLight light;
            light.forward = setup.direction;
            const bool reaches = ShadowReachesView(boxes[i], light, slab, 400.0f, 1e-2f);
            // One-sided again: a bit that stays set for a cascade out of reach is allowed, but a
            // bit cleared for one the shadow reaches is not.
            EXPECT_TRUE(!reaches || (casters[i].cascadeMask & (1u << c)) != 0u) << "caster " << i << " cascade " << c;
            cleared += (casters[i].cascadeMask & (1u << c)) == 0 ? 1 : 0;
        }
    }
    // Leaving each mask at 15 would pass the loop above, so at least one bit has to have been
    // cleared.
    EXPECT_GT(cleared, 0) << "the cascade planes clear bits at all";
}

TEST(ShadowCascades, SweptSphereInsideCascadeZeroGetsNoLaterBit)
{
    CascadeSetup setup(2);
    // Cascade 1's sphere holds cascade 0's: a small caster in the middle of cascade 0 meets both.
    // It also starts where cascade 0 starts, so that its planes keep the caster too.
    setup.cascades[1].sphereCenter = setup.cascades[0].sphereCenter;
    // Three times the radius around the same centre, so whatever lies inside sphere 0 lies inside
    // sphere 1 as well.
    setup.cascades[1].sphereRadius = setup.cascades[0].sphereRadius * 3.0f;
    setup.cascades[1].nearDistance = setup.cascades[0].nearDistance;
    const AABB box(setup.cascades[0].sphereCenter, Vector3f(0.1f, 0.1f, 0.1f));
    // At 1.5 radii from the centre this caster is outside sphere 0 and inside sphere 1. The
    // light's direction has a positive z part, so the sweep carries it farther from sphere 0 and
    // it cannot gain bit 0.
    const AABB farther(setup.cascades[0].sphereCenter + Vector3f(0, 0, setup.cascades[0].sphereRadius * 1.5f), Vector3f(0.1f, 0.1f, 0.1f));
    ShadowCasterCascadeCaster casters[2] = {{&box, 0u}, {&farther, 0u}};
    CullShadowCasterCascades(casters, 2, setup.cascades, 2, setup.lightMatrix, setup.direction, *setup.results.shadowCullData, 1);
    EXPECT_EQ(casters[0].cascadeMask & 1u, 1u);
    EXPECT_EQ(casters[0].cascadeMask & 2u, 0u) << "the walk stops in cascade 0";
    EXPECT_EQ(casters[1].cascadeMask & 1u, 0u);

    // A direction that is not unit length does not turn the walk into NaN: it still stops.
    ShadowCasterCascadeCaster again[1] = {{&box, 0u}};
    // Tripling the direction must not change the outcome, so the expected mask is again bit 0
    // alone.
    CullShadowCasterCascades(again, 1, setup.cascades, 2, setup.lightMatrix, setup.direction * 3.0f, *setup.results.shadowCullData, 1);
    EXPECT_EQ(again[0].cascadeMask, 1u);
}

TEST(ShadowCascades, CountOutsideOneToFourIsClampedWithOneMessage)
{
    CascadeSetup setup(4);
    const AABB box(Vector3f(0, 0, 50), Vector3f(500, 500, 500));
    test::LogCapture capture;
    ShadowCasterCascadeCaster casters[1] = {{&box, 0u}};
    // A count of 9 is cut to 4, the number of cascades the setup holds, so nothing is read past
    // the array.
    CullShadowCasterCascades(casters, 1, setup.cascades, 9, setup.lightMatrix, setup.direction, *setup.results.shadowCullData, 0);
    EXPECT_EQ(casters[0].cascadeMask, 15u) << "taken as four cascades";
    CullShadowCasterCascades(casters, 1, setup.cascades, 0, setup.lightMatrix, setup.direction, *setup.results.shadowCullData, 0);
    // The 15 is left over from the first call. A count of 0 becomes one cascade without stable
    // fit, which leaves masks alone.
    EXPECT_EQ(casters[0].cascadeMask, 15u) << "taken as one cascade without stable fit: left as it is";
    int messages = 0;
    // Counted over both calls, so a message from each of them would make this 2 and fail.
    for (const std::string& message : capture.Messages())
        messages += message.find("cascade count") != std::string::npos ? 1 : 0;
    EXPECT_EQ(messages, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
