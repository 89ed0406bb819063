/*
 * Decides which lights matter to a camera and builds the list of light entries for rendering.
 * GatherLightsForCulling filters the registered lights, returns the directional ones and writes
 * spots and points into parallel arrays sharing one index. ScheduleLightCullJobs then sorts those
 * local lights into a visible and a near list on range jobs, which also work out screen
 * rectangles. AddVisibleDirectionalLights and AddVisibleLocalLights append the entries, the latter
 * only once the jobs are done, as it reads their lists. The light arrays must be allocated before
 * the gathering and the index lists after it, because the lists are sized by the gathered count.
 * References to the light records are taken while gathering and move into the entries.
 */
#include "Runtime/Rendering/Culling/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
constexpr int32_t kMinimumLightsPerRange = 16;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool IsMixedShadowmask(const VisibleLight& entry)
{
    return entry.lightmapBakeType == kLightmapBakeMixed && entry.mixedLightingMode == kMixedLightingShadowmask;
}

// Ranks candidates for the main light. Shadows multiply the score by 16, so a shadowed light of
// luminance 0.5 scores 8 and beats an unshadowed one of luminance 7.
float DirectionalScore(const LightRenderData& data)
{
    const float luminance = GetWeightedLuminance(data);
    return data.shadows.m_Type != 0 ? luminance * 16.0f : luminance;
}

// The fields every entry copies from its light.
void CopyLightFields(const LightRenderData& data, VisibleLight& entry)
{
    const LightmapBakeMode mode = data.GetBakingMode();
    entry.probeOcclusionLightIndex = data.bakingOutput.probeOcclusionLightIndex;
    entry.occlusionMaskChannel = data.bakingOutput.occlusionMaskChannel;
    entry.lightmapBakeType = mode.lightmapBakeType;
    entry.mixedLightingMode = mode.mixedLightingMode;
    entry.isBaked = data.bakingOutput.isBaked;
    entry.bakeModeForRendering = data.GetBakeModeForRendering();
    entry.cullingMask = data.cullingMask;
    entry.hasCookie = data.HasCookie();
    entry.renderMode = data.renderMode;
    entry.lightType = static_cast<int32_t>(data.type);
    entry.weightedLuminance = GetWeightedLuminance(data);
    entry.position = data.GetPosition();
    entry.range = data.GetEffectiveRange();
}

// The spot light's apex and the four corners of its far face.
void GetSpotPyramid(const LightRenderData& data, Vector3f points[5])
{
    const float range = data.range;
    // Half the width of the far face. A range of 10 with a cotangent of 2 gives 5; a zero
    // cotangent gives a face of no width instead of a division by zero. Points 1 to 4 go round the
    // face in order, which lets the screen rectangle code use them directly as a polygon.
    const float side = data.spotCotangent != 0.0f ? range / data.spotCotangent : 0.0f;
    points[0] = data.GetPosition();
    points[1] = data.localToWorld.MultiplyPoint3(Vector3f(-side, -side, range));
    points[2] = data.localToWorld.MultiplyPoint3(Vector3f(side, -side, range));
    points[3] = data.localToWorld.MultiplyPoint3(Vector3f(side, side, range));
    points[4] = data.localToWorld.MultiplyPoint3(Vector3f(-side, side, range));
}

// Polygons of at most 4 points clipped by one plane gain at most one point per plane.
constexpr int kMaxPolygonPoints = 8;

// Keeps the part of a convex polygon where the plane value is zero or more, and returns its point
// count, 0 when all of it lies behind. Each edge adds its start point if that is in front, and the
// crossing point if its ends lie on different sides.
int ClipPolygon(const Vector3f* points, int count, const Vector3f& normal, float distance, Vector3f* out)
{
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = points[i];
        const Vector3f& b = points[(i + 1) % count];
        const float da = Dot(normal, a) + distance;
        const float db = Dot(normal, b) + distance;
        if (da >= 0.0f)
            out[written++] = a;
        if ((da >= 0.0f) != (db >= 0.0f))
        {
            // The ends lie on different sides, so the divisor cannot be zero. With da = 3 and db =
            // -1, t is 3 / 4: the crossing lies three quarters of the way to b.
            const float t = da / (da - db);
            out[written++] = a + (b - a) * t;
        }
    }
    return written;
}

// Shared by all range jobs of one cull. Each job writes the counts at its own index, so they need
// no lock; CombineLightCullRanges reads them afterwards and frees the record.
struct LightCullRangeJob
{
    LightCullJobData* job = nullptr;
    uint32_t rangeCount = 0;
    JobRange ranges[kMaxJobRanges];
    uint32_t visibleCounts[kMaxJobRanges] = {};
    uint32_t nearCounts[kMaxJobRanges] = {};
};

void CullLightsJob(void* userData, uint32_t index)
{
    LightCullRangeJob& record = *static_cast<LightCullRangeJob*>(userData);
    LightCullJobData& job = *record.job;
    const JobRange& range = record.ranges[index];
    const int32_t first = static_cast<int32_t>(range.start);
    int32_t visible = 0;
    int32_t nearby = 0;
    CullLightRange(job, first, first + static_cast<int32_t>(range.count), visible, nearby);
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (visible > 0 && occlusion != nullptr && occlusion->CullLightsWithOcclusion != nullptr && job.results != nullptr &&
        job.results->sceneCullOutput.useOcclusion)
    {
        JobRange visibleRange{static_cast<uint64_t>(first), static_cast<uint64_t>(visible), range.rangeCount};
        occlusion->CullLightsWithOcclusion(&job, visibleRange);
        // The occlusion step reports the survivors through the range's count. Taking the smaller
        // value keeps a range from claiming more list entries than CullLightRange wrote.
        visible = std::min(visible, static_cast<int32_t>(visibleRange.count));
    }
    record.visibleCounts[index] = static_cast<uint32_t>(visible);
    record.nearCounts[index] = static_cast<uint32_t>(nearby);
}

// Range jobs leave gaps, as each writes from its own start. If ranges starting at 0 and 20 found 3
// and 2 lights, their indices sit at 0 to 2 and 20 to 21 and are packed into 0 to 4. The counts in
// the job data are final only after this, and the record is gone.
void CombineLightCullRanges(void* userData)
{
    LightCullRangeJob* record = static_cast<LightCullRangeJob*>(userData);
    LightCullJobData& job = *record->job;
    job.visibleCount = static_cast<int32_t>(
        CompactRangeResults(job.visibleList, sizeof(int32_t), record->ranges, record->visibleCounts, record->rangeCount));
    job.nearCount =
        static_cast<int32_t>(CompactRangeResults(job.nearList, sizeof(int32_t), record->ranges, record->nearCounts, record->rangeCount));
    MORIX_DELETE(record, kMemTempJobAlloc);
}
} // namespace

// ---- The job record.

LightCullJobData::LightCullJobData() : extraLights(kMemTempJobAlloc) {}

LightCullJobData::~LightCullJobData()
{
    ReleaseLights();
    FreeLocalLists();
    extraLights.Release();
}

// Carves five arrays out of one block. They are ordered by falling alignment, vectors, then
// pointers, then 4-byte values, so each starts aligned without padding. For 10 lights in stereo
// with 8-byte pointers that is 160 + 320 + 80 + 40 + 40 = 640 bytes. A count of zero or less
// allocates nothing.
void LightCullJobData::AllocateLightArrays(int32_t count, bool stereoCull)
{
    capacity = std::max(count, 0);
    eyeCount = stereoCull ? 2 : 1;
    if (capacity == 0)
        return;
    const size_t n = static_cast<size_t>(capacity);
    const size_t rectBytes = sizeof(Vector4f) * n * static_cast<size_t>(eyeCount);
    const size_t size = sizeof(Vector4f) * n + rectBytes + sizeof(LightRenderData*) * n + sizeof(float) * n + sizeof(int32_t) * n;
    block = MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, size, 16);
    uint8_t* cursor = static_cast<uint8_t*>(block);
    spheres = reinterpret_cast<Vector4f*>(cursor);
    cursor += sizeof(Vector4f) * n;
    rects = reinterpret_cast<Vector4f*>(cursor);
    cursor += rectBytes;
    lightData = reinterpret_cast<LightRenderData**>(cursor);
    cursor += sizeof(LightRenderData*) * n;
    weights = reinterpret_cast<float*>(cursor);
    cursor += sizeof(float) * n;
    eyeMasks = reinterpret_cast<int32_t*>(cursor);
    // Zeroing makes unused light slots null, which ReleaseLights and the assembly loops take as
    // "no light here".
    std::memset(block, 0, size);
}

// Both lists have room for all local lights. Range jobs write at their range's own offset, so a
// shorter list would be overrun. AddVisibleLocalLights also moves lights from the visible to the
// near list; as a light is in at most one of them, the near list still cannot overflow.
void LightCullJobData::AllocateLocalLists()
{
    if (localLightCount <= 0)
        return;
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(localLightCount);
    visibleList = static_cast<int32_t*>(MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
    nearList = static_cast<int32_t*>(MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
}

void LightCullJobData::FreeLocalLists()
{
    MORIX_FREE(kMemTempJobAlloc, visibleList);
    MORIX_FREE(kMemTempJobAlloc, nearList);
    visibleList = nullptr;
    nearList = nullptr;
}

void LightCullJobData::ReleaseLights()
{
    // Drops the references that no entry took over. This has to come before the block is freed,
    // because the lightData array lies inside it.
    for (int32_t i = 0; i < localLightCount && lightData != nullptr; ++i)
        if (lightData[i] != nullptr)
            lightData[i]->Release();
    localLightCount = 0;
    MORIX_FREE(kMemTempJobAlloc, block);
    block = nullptr;
    lightData = nullptr;
    spheres = nullptr;
    rects = nullptr;
    weights = nullptr;
    eyeMasks = nullptr;
    capacity = 0;
}

// ---- Gathering and directional lights.

bool IsLightValidForMask(const LightRenderData& data, uint32_t cullingMask)
{
    if (data.GetBakeModeForRendering() == 2)
        return false;
    if ((static_cast<uint32_t>(data.cullingMask) & cullingMask) == 0)
        return false;
    // Written as a negated comparison so that a NaN intensity is rejected too, along with negative
    // and very small ones.
    if (!(data.intensity >= 0.001f))
        return false;
    return data.IsRenderable();
}

// The channel weights add up to 1, so a white light's luminance equals its intensity. Colour (1,
// 0.5, 0) at intensity 2 gives (0.3 + 0.295) * 2 = 1.19.
float GetWeightedLuminance(const LightRenderData& data)
{
    return (0.3f * data.color.r + 0.59f * data.color.g + 0.11f * data.color.b) * data.intensity;
}

// Returns the number of directional lights and sets localLightCount to the number of spots and
// points. The output arrays are written without a bounds check, so the caller must size them for
// all registered lights.
int32_t GatherLightsForCulling(Light** directionalOut, LightRenderData** lightData, Vector4f* spheres, uint8_t* shadowBytes,
                               const ShadowCullData& shadowCullData, const NodeCullParameters& parameters, int32_t& localLightCount)
{
    localLightCount = 0;
    int32_t directionalCount = 0;
    LightRegistry* registry = GetLightRegistry();
    if (registry == nullptr)
        return 0;
    // A light's up-to-date step may update every moved light: collect first, then walk.
    dynamic_array<Light*> lights(kMemTempAlloc);
    registry->GetAllLights(lights);
    for (Light* light : lights)
    {
        GameObject* gameObject = light->GetGameObjectPtr();
        if (gameObject == nullptr || (gameObject->GetSceneCullingMask() & parameters.sceneMask) == 0)
            continue;
        // Has to run before the light's data is read, or the filters and the culling sphere would
        // work from stale values.
        light->EnsureUpToDate();
        const LightRenderData& data = light->GetLightData();
        if (!IsLightValidForMask(data, shadowCullData.cullingMask))
            continue;
        if (data.type == LightType::Directional)
        {
            directionalOut[directionalCount++] = light;
            continue;
        }
        if (data.type != LightType::Spot && data.type != LightType::Point)
        {
            MORIX_LOG_ERROR_OBJECT(light->GetInstanceID(), "Unsupported light type");
            continue;
        }
        float radius = data.GetEffectiveRange();
        // The sphere is centred on the apex, and the rim of a spot's far face is farther from
        // there than the range. An inverse cosine of 1.25 turns a range of 10 into a radius of
        // 12.5.
        if (data.type == LightType::Spot)
            radius *= data.spotInverseCosine;
        const Vector3f position = data.GetPosition();
        const int32_t index = localLightCount++;
        // Takes a reference that keeps the record alive while the jobs read it. It ends either in
        // ReleaseLights or in a light entry, through TakeGatheredReference.
        lightData[index] = light->AcquireLightData();
        spheres[index] = Vector4f(position.x, position.y, position.z, radius);
        // Set only for lights whose shadows are at full strength: a strength of 0.9 still gives 0.
        shadowBytes[index] = data.shadows.m_Type != 0 && data.shadows.m_Strength >= 1.0f ? 1 : 0;
    }
    return directionalCount;
}

void SetupDirectionalLightEntry(Light& light, VisibleLight& entry)
{
    light.EnsureUpToDate();
    LightRenderData* data = light.AcquireLightData();
    entry.lightData = data;
    CopyLightFields(*data, entry);
    entry.shadowsInView = true;
    entry.visible = true;
    // A directional light has no position or reach, so it gets unbounded extents and, below, the
    // full screen as its rectangle for both eyes.
    entry.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(kInfinity, kInfinity, kInfinity));
    entry.shadowedLightIndex = -1;
    entry.screenRects[0] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    entry.screenRects[1] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    data->ReadCookieRecord(entry.cookie);
    entry.offScreen = false;
    entry.fadeWeight = 1.0f;
}

// Appends all given directional lights, the main one first and the others in their given order. A
// first walk picks the main light by score, because its place in the list must be known before
// anything is appended.
void AddVisibleDirectionalLights(Light* const* directional, int32_t count, VisibleLightList& lights)
{
    lights.hasMainLight = false;
    lights.someDirectionalHasShadows = false;
    Light* main = nullptr;
    // Starts below zero so that a black light, scoring 0, can still become the main light. The
    // strict comparison below lets the earlier light win a tie.
    float best = -1.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const LightRenderData& data = directional[i]->GetLightData();
        if (data.shadows.m_Type != 0)
            lights.someDirectionalHasShadows = true;
        // Such a light cannot become the main one, but it is still appended and its shadows have
        // already been counted.
        if (data.renderMode == 2)
            continue;
        const float score = DirectionalScore(data);
        if (score > best)
        {
            best = score;
            main = directional[i];
        }
    }
    auto append = [&lights](Light& light) {
        VisibleLight& entry = lights.entries.emplace_back();
        SetupDirectionalLightEntry(light, entry);
        if (IsMixedShadowmask(entry))
            lights.mainMixed = true;
    };
    if (main != nullptr)
    {
        append(*main);
        lights.hasMainLight = true;
    }
    for (int32_t i = 0; i < count; ++i)
        if (directional[i] != main)
            append(*directional[i]);
    lights.directionalCount = static_cast<uint64_t>(count);
}

// Uses the same score and the same render mode exclusion as the main light choice, but over all
// registered lights, with no test of culling masks. Returns null if none qualifies.
Light* FindBrightestDirectionalLight()
{
    LightRegistry* registry = GetLightRegistry();
    if (registry == nullptr)
        return nullptr;
    Light* brightest = nullptr;
    float best = -1.0f;
    registry->ForEachLight([&](Light& light) {
        const LightRenderData& data = light.GetLightData();
        if (data.type != LightType::Directional || data.renderMode == 2)
            return;
        const float score = DirectionalScore(data);
        if (score > best)
        {
            best = score;
            brightest = &light;
        }
    });
    return brightest;
}

// The light chosen in the render settings wins, whatever its type or brightness. Without one, or
// if its object is gone or not a Light, the brightest directional light is used.
Light* FindSunLight()
{
    if (const RenderSettings* settings = GetRenderSettings(); settings != nullptr && settings->GetSunID() != 0)
    {
        Object* object = FindInInstanceIDMap(settings->GetSunID(), false);
        if (object != nullptr && object->IsDerivedFrom(&Light::s_TypeRecord))
            return static_cast<Light*>(object);
    }
    return FindBrightestDirectionalLight();
}

// ---- Context and extra sources.

void InitLightCullContext(const CullResults& results, LightCullJobData& job)
{
    (void)results;
    const ShadowCullData& data = *job.shadowCullData;
    LightCullContext& context = job.context;
    context.viewPlaneNormal = data.viewDirection;
    // With this distance, Dot(normal, point) + distance is the point's depth in front of the
    // camera. A camera at z = 5 looking along +z gives -5, so a point at z = 12 has depth 7.
    context.viewPlaneDistance = -Dot(data.viewDirection, data.cameraPosition);
    context.farDistance = data.farClip;
    context.shadowsPossible = data.shadowDistance > data.nearClip;
    context.cullingMask = data.cullingMask;
}

// Lets the callbacks add further lights. Spots are asked for before points, and
// AddVisibleLocalLights relies on that order: it takes the first visibleSpotCount entries as spots
// and those after them as points.
void CollectExtraLightSources(LightCullJobData& job, CullResults& results, VisibleLightList& extraLights)
{
    int32_t spotCount = 0;
    int32_t pointCount = 0;
    const auto& callbacks = GetEngineCallbacks().lightProbeProxyUpdate;
    if (!callbacks.IsEmpty())
    {
        callbacks.Invoke(&job, &results, &extraLights, &spotCount, static_cast<int32_t>(LightType::Spot));
        callbacks.Invoke(&job, &results, &extraLights, &pointCount, static_cast<int32_t>(LightType::Point));
    }
    // A negative count becomes 0; converted directly to an unsigned type it would turn into a huge
    // number.
    extraLights.visibleSpotCount = static_cast<uint64_t>(std::max(spotCount, 0));
    extraLights.visiblePointCount = static_cast<uint64_t>(std::max(pointCount, 0));
}

// ---- Range jobs.

void CullLightRange(LightCullJobData& job, int32_t first, int32_t end, int32_t& visibleCount, int32_t& nearCount)
{
    const NodeCullParameters& parameters = *job.parameters;
    visibleCount = 0;
    nearCount = 0;
    for (int32_t l = first; l < end; ++l)
    {
        job.eyeMasks[l] = 0;
        const Vector4f& sphere = job.spheres[l];
        const Vector3f centre(sphere.x, sphere.y, sphere.z);
        const float d = GetSmallestPlaneViolation(centre, parameters.cullingPlanes, parameters.cullingPlaneCount);
        const float r = sphere.w;
        // Three cases by the distance d outside the planes. With r = 10, d below 10 is visible, 10
        // up to 20 is near, and anything farther is dropped. A zero radius fails both tests unless
        // d is negative, so the weight's division by r never sees zero.
        if (d < r)
        {
            // Indices go in from the range's own start, which keeps parallel jobs out of each
            // other's part of the list.
            job.visibleList[first + visibleCount++] = l;
            if (job.lightData[l] != nullptr)
                CalculateLightScreenRect(*job.shadowCullData, *job.lightData[l], job.eyeCount, &job.rects[l * job.eyeCount],
                                         job.eyeMasks[l]);
        }
        else if (d < 2.0f * r)
        {
            job.nearList[first + nearCount++] = l;
            // Fades from 1 where the sphere just touches the view to 0 at twice the radius: with r
            // = 10, d = 15 gives 0.5.
            job.weights[l] = 1.0f - (d - r) / r;
        }
    }
}

// Resets the counts first, so having no local lights leaves a valid empty result and the fence
// untouched. Otherwise the job data and its arrays must stay alive until the fence is done, and
// the lists and counts may not be read before then.
void ScheduleLightCullJobs(JobGroupHandle& fence, const JobGroupHandle& dependency, LightCullJobData& job)
{
    job.visibleCount = 0;
    job.nearCount = 0;
    if (job.localLightCount <= 0)
        return;
    LightCullRangeJob* record = MORIX_NEW(LightCullRangeJob, kMemTempJobAlloc);
    record->job = &job;
    record->rangeCount = SplitWorkIntoJobRanges(record->ranges, job.localLightCount, kMinimumLightsPerRange);
    if (GetJobQueue() == nullptr)
    {
        // Without a job system (tools, tests) the ranges run here, in order.
        for (uint32_t r = 0; r < record->rangeCount; ++r)
            CullLightsJob(record, r);
        CombineLightCullRanges(record);
        return;
    }
    // The combine step frees the record and may run at any time from here on, so the record must
    // not be touched after this call.
    fence.SubmitIterationsAfterOrRunHere(&CullLightsJob, record, record->rangeCount, dependency, &CombineLightCullRanges,
                                         kJobFlagStartAtOnce);
}

// ---- Entries.

void CalculateLightScreenRect(const ShadowCullData& shadowCullData, const LightRenderData& data, Vector4f* rects, int32_t& eyeMask)
{
    CalculateLightScreenRect(shadowCullData, data, shadowCullData.stereo != 0 ? 2 : 1, rects, eyeMask);
}

// Bounds the light's hull on screen for each eye. The hull is clipped against a plane near the
// camera, since points behind the camera would project to wrong places; the rest is projected,
// bounded, clamped to the screen and mapped to 0..1. A bit in eyeMask is set for each eye with a
// rectangle that has an area.
void CalculateLightScreenRect(const ShadowCullData& shadowCullData, const LightRenderData& data, int32_t eyeCount, Vector4f* rects,
                              int32_t& eyeMask)
{
    eyeMask = 0;
    for (int32_t e = 0; e < eyeCount; ++e)
        rects[e] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);

    // The hull's corners: the spot's pyramid (apex first) or the point light's cube.
    Vector3f corners[8];
    int cornerCount = 0;
    if (data.type == LightType::Spot)
    {
        GetSpotPyramid(data, corners);
        cornerCount = 5;
    }
    else if (data.type == LightType::Point)
    {
        const Vector3f c = data.GetPosition();
        const float r = data.range;
        // The three low bits of the index choose the signs of x, y and z: corner 5 is (+r, -r,
        // +r). The face table further down depends on this numbering.
        for (int i = 0; i < 8; ++i)
            corners[i] = Vector3f(c.x + ((i & 1) ? r : -r), c.y + ((i & 2) ? r : -r), c.z + ((i & 4) ? r : -r));
        cornerCount = 8;
    }
    else
    {
        return;
    }

    // The clip plane just in front of the camera's near plane.
    const Vector3f normal = shadowCullData.viewDirection;
    const Vector3f onPlane = shadowCullData.cameraPosition + normal * shadowCullData.projectionNear;
    float distance = -Dot(normal, onPlane);
    // Moves the plane slightly forward, in proportion to the size of the values, to stay ahead of
    // rounding errors. A range of 10 and a distance of -100 move it by 110 * 0.0001 = 0.011.
    distance -= (data.GetEffectiveRange() + std::fabs(distance)) * 0.0001f;

    // A hull wholly in front of the plane clips to its own faces, whose points are the corners:
    // the corners alone are projected then (the same bounds, a third of the work).
    bool wholeInFront = true;
    for (int i = 0; i < cornerCount; ++i)
        wholeInFront = wholeInFront && Dot(normal, corners[i]) + distance >= 0.0f;

    // Otherwise the hull as polygons of at most four points, each clipped.
    Vector3f clipped[6][kMaxPolygonPoints];
    int clippedSizes[6] = {};
    int polygonCount = 0;
    if (wholeInFront)
    {
        // Here the first slot holds a loose set of points, not a polygon, which is enough for
        // finding bounds. The cube's eight corners just fill it, so kMaxPolygonPoints cannot go
        // below 8.
        for (int i = 0; i < cornerCount; ++i)
            clipped[0][i] = corners[i];
        clippedSizes[0] = cornerCount;
        polygonCount = 1;
    }
    else
    {
        Vector3f polygons[6][4];
        int polygonSizes[6] = {};
        if (data.type == LightType::Spot)
        {
            for (int i = 0; i < 4; ++i)
                polygons[0][i] = corners[1 + i];
            polygonSizes[0] = 4;
            // The sides are triangles from the apex to two neighbouring face corners. The modulo
            // closes the ring: the last side, i = 3, uses corners 4 and 1.
            for (int i = 0; i < 4; ++i)
            {
                polygons[1 + i][0] = corners[0];
                polygons[1 + i][1] = corners[1 + i];
                polygons[1 + i][2] = corners[1 + (i + 1) % 4];
                polygonSizes[1 + i] = 3;
            }
            polygonCount = 5;
        }
        else
        {
            // Neighbouring indices in a row differ in one bit, so each row walks along the cube's
            // edges. Listing 0, 1, 2, 3 instead of 0, 1, 3, 2 would make a self-crossing polygon.
            const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
            for (int f = 0; f < 6; ++f)
            {
                for (int i = 0; i < 4; ++i)
                    polygons[f][i] = corners[faces[f][i]];
                polygonSizes[f] = 4;
            }
            polygonCount = 6;
        }
        for (int p = 0; p < polygonCount; ++p)
            clippedSizes[p] = ClipPolygon(polygons[p], polygonSizes[p], normal, distance, clipped[p]);
    }

    for (int32_t e = 0; e < eyeCount; ++e)
    {
        const Matrix4x4f& worldToClip = eyeCount > 1 ? shadowCullData.stereoMatrices[e] : shadowCullData.worldToClip;
        float minX = kInfinity;
        float minY = kInfinity;
        float maxX = -kInfinity;
        float maxY = -kInfinity;
        for (int p = 0; p < polygonCount; ++p)
        {
            for (int i = 0; i < clippedSizes[p]; ++i)
            {
                const Vector3f& point = clipped[p][i];
                const Vector4f h = worldToClip.MultiplyVector4(Vector4f(point.x, point.y, point.z, 1.0f));
                float x = 0.0f;
                float y = 0.0f;
                // A point with almost no w cannot be divided; it counts as the centre of the
                // screen.
                if (std::fabs(h.w) > 1e-7f)
                {
                    x = h.x / h.w;
                    y = h.y / h.w;
                }
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
        // The clamp also settles the empty cases. A hull clipped away entirely leaves the minimum
        // at 1 and the maximum at -1, and one to the right of the screen, from 1.5 to 2, becomes 1
        // to 1. Both are skipped below, which leaves the zero rectangle and the eye's bit unset.
        minX = std::clamp(minX, -1.0f, 1.0f);
        minY = std::clamp(minY, -1.0f, 1.0f);
        maxX = std::clamp(maxX, -1.0f, 1.0f);
        maxY = std::clamp(maxY, -1.0f, 1.0f);
        if (maxX <= minX || maxY <= minY)
            continue;
        // From -1..1 to a corner and size in 0..1: bounds of -0.5 to 0.5 become a start of 0.25
        // and a size of 0.5.
        rects[e] = Vector4f((minX + 1.0f) * 0.5f, (minY + 1.0f) * 0.5f, (maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
        eyeMask |= 1 << e;
    }
}

void SetupLocalLightEntry(const LightCullContext& context, const ShadowCullData& shadowCullData, const Vector4f& sphere,
                          const Vector4f* rects, bool stereo, bool visible, float fadeWeight, VisibleLight& entry)
{
    // The caller must have set entry.lightData already; everything else is derived from it and the
    // arguments.
    const LightRenderData& data = *entry.lightData;
    CopyLightFields(data, entry);
    entry.shadowedLightIndex = -1;
    entry.visible = visible;
    entry.stereo = stereo;
    entry.screenRects[0] = rects != nullptr ? rects[0] : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    entry.screenRects[1] = rects != nullptr && stereo ? rects[1] : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    entry.fadeWeight = fadeWeight;
    entry.boundingSphere = sphere;
    // Keeps what the caller passed. The far distance test below clears entry.visible without
    // changing this flag.
    entry.offScreen = !visible;
    entry.cookie = data.cookieData;

    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float c = context.PlaneValue(centre);
    const float r = sphere.w;
    float closest = 0.0f;
    if (data.type == LightType::Spot)
    {
        Vector3f pyramid[5];
        GetSpotPyramid(data, pyramid);
        // The smallest and largest depth among the pyramid's five points; low and high collect
        // their bounding box in the same walk.
        float m = kInfinity;
        float M = -kInfinity;
        Vector3f low = pyramid[0];
        Vector3f high = pyramid[0];
        for (const Vector3f& point : pyramid)
        {
            const float value = context.PlaneValue(point);
            m = std::min(m, value);
            M = std::max(M, value);
            low = Min(low, point);
            high = Max(high, point);
        }
        entry.crossesNearPlane = m <= shadowCullData.nearClip * 1.001f;
        entry.crossesFarPlane = M >= shadowCullData.farClip * 0.999f;
        // Both values are lower limits for the light's nearest depth, so the larger one is the
        // better estimate. For a spot at depth 10 with radius 20 that points away from the camera,
        // the sphere gives -10 but the pyramid gives 10.
        closest = std::max(c - r, m);
        if (closest > context.farDistance)
        {
            entry.visible = false;
            entry.screenRects[0] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
            entry.screenRects[1] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        }
        entry.bounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
    }
    else
    {
        entry.bounds = AABB(centre, Vector3f(r, r, r));
        // The plane tests use a wider radius than the light's own. At depth 12 with radius 10 the
        // result is 12 - 12.7 = -0.7, so the light counts as crossing the near plane although its
        // sphere starts at depth 2.
        entry.crossesNearPlane = c - 1.27f * r <= shadowCullData.nearClip * 1.001f;
        entry.crossesFarPlane = c + 1.27f * r >= shadowCullData.farClip * 0.999f;
        closest = c - r;
    }

    if (shadowCullData.shadowDistance <= closest || !context.shadowsPossible || !entry.visible)
    {
        entry.shadowsInView = false;
        return;
    }
    entry.shadowsInView = true;
    if (shadowCullData.useSphereCulling != 0)
    {
        // Shadows stay in view if the two spheres touch or overlap and the bounds are in the
        // camera's range as well. The squares are compared to avoid a root: radii 5 and 20 give a
        // limit of 625.
        const float reach = r + shadowCullData.shadowCullRadius;
        if (SqrMagnitude(centre - shadowCullData.shadowCullCenter) > reach * reach || !IsBoundsInCameraRange(shadowCullData, entry.bounds))
            entry.shadowsInView = false;
    }
}

namespace
{
// How many lights ahead the assembly asks for a light's record: the records were last written
// on other threads (the gathering took their references, the range jobs read them), so each is
// a cache miss here, and asking early lets those misses overlap.
constexpr int32_t kRecordPrefetchDistance = 4;

void PrefetchLightRecord(const LightRenderData* data)
{
    // Slots become null once an entry has taken the light, so the later walks over the lists do
    // meet them.
    if (data == nullptr)
        return;
    const char* bytes = reinterpret_cast<const char*>(data);
    // One request per 64 bytes covers the whole record. The arguments ask for write access and for
    // keeping the data in all cache levels.
    for (size_t offset = 0; offset < sizeof(LightRenderData); offset += 64)
        __builtin_prefetch(bytes + offset, 1, 3);
}

// A light gets at most one local entry, and the job's reference, which the stage's end would
// drop, goes with it: the counts when the stage ends are those of a new reference per entry and
// the job's released, without two atomic changes of a record that other threads last wrote.
void TakeGatheredReference(LightCullJobData& job, int32_t l, VisibleLight& entry)
{
    entry.lightData = job.lightData[l];
    // The null keeps ReleaseLights from dropping the same reference again, and makes later passes
    // skip this light.
    job.lightData[l] = nullptr;
}

void PrefetchListedLight(const LightCullJobData& job, const int32_t* list, int32_t count, int32_t i)
{
    // The check keeps the look-ahead inside the list: with 10 lights, i = 5 asks for the last one
    // and i = 6 asks for nothing.
    if (i + kRecordPrefetchDistance < count)
        PrefetchLightRecord(job.lightData[list[i + kRecordPrefetchDistance]]);
}
} // namespace

// Appends in a fixed order: visible spots, visible points, off-screen spots, off-screen points,
// with the extra lights at the end of their type's visible group. The four counts are how a reader
// finds these groups, so the order and the counts must change together.
void AddVisibleLocalLights(LightCullJobData& job, VisibleLightList& lights)
{
    lights.localMixed = false;
    const VisibleLightList& extra = job.extraLights;
    // Limits the reported counts to the entries that exist. With 5 entries and counts of 4 spots
    // and 3 points, 4 and 1 are used.
    const uint64_t extraSpot = std::min<uint64_t>(extra.visibleSpotCount, extra.entries.size());
    const uint64_t extraPoint = std::min<uint64_t>(extra.visiblePointCount, extra.entries.size() - extraSpot);
    const bool stereo = job.eyeCount > 1;
    const LightType passes[2] = {LightType::Spot, LightType::Point};
    uint64_t visibleCounts[2] = {};
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int32_t i = 0; i < job.visibleCount; ++i)
        {
            PrefetchListedLight(job, job.visibleList, job.visibleCount, i);
            const int32_t l = job.visibleList[i];
            LightRenderData* data = job.lightData[l];
            if (data == nullptr || data->type != passes[pass])
                continue;
            if (job.eyeMasks[l] == 0)
            {
                // Nothing of it on screen: it lights the view as an off-screen light.
                job.nearList[job.nearCount++] = l;
                // Full weight, as the light does reach the view volume. Its reference stays in the
                // job for now, and the off-screen loop below takes it, which is why that loop must
                // run after both visible passes.
                job.weights[l] = 1.0f;
                continue;
            }
            VisibleLight& entry = lights.entries.emplace_back();
            TakeGatheredReference(job, l, entry);
            SetupLocalLightEntry(job.context, *job.shadowCullData, job.spheres[l], &job.rects[l * job.eyeCount], stereo, true, 1.0f, entry);
            if (IsMixedShadowmask(entry))
                lights.localMixed = true;
            ++visibleCounts[pass];
        }
        const uint64_t first = pass == 0 ? 0 : extraSpot;
        const uint64_t end = pass == 0 ? extraSpot : extraSpot + extraPoint;
        for (uint64_t i = first; i < end; ++i)
        {
            const VisibleLight& source = extra.entries[i];
            // The job's extra list keeps its own reference and gives it up on its own, so the copy
            // needs another one.
            if (source.lightData != nullptr)
                source.lightData->AddRef();
            lights.entries.push_back(source);
            ++visibleCounts[pass];
        }
    }
    lights.visibleSpotCount = visibleCounts[0];
    lights.visiblePointCount = visibleCounts[1];

    uint64_t offScreenCounts[2] = {};
    const Vector4f zero[2] = {Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector4f(0.0f, 0.0f, 0.0f, 0.0f)};
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int32_t i = 0; i < job.nearCount; ++i)
        {
            PrefetchListedLight(job, job.nearList, job.nearCount, i);
            const int32_t l = job.nearList[i];
            LightRenderData* data = job.lightData[l];
            if (data == nullptr || data->type != passes[pass])
                continue;
            VisibleLight& entry = lights.entries.emplace_back();
            TakeGatheredReference(job, l, entry);
            // Passing visible as false also turns the entry's shadows off. The zero rectangles
            // mark it as covering no part of the screen, and the weight is the fade from the range
            // job or the 1 set above.
            SetupLocalLightEntry(job.context, *job.shadowCullData, job.spheres[l], zero, false, false, job.weights[l], entry);
            ++offScreenCounts[pass];
        }
    }
    lights.offScreenSpotCount = offScreenCounts[0];
    lights.offScreenPointCount = offScreenCounts[1];
}
} // namespace morix
