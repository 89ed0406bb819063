#pragma once
// Which lights light one camera's view, and how. The light stage of the scene cull calls, in
// this order: GatherLightsForCulling and AddVisibleDirectionalLights (main thread: registered
// lights are brought up to date with their transforms and referenced), InitLightCullContext
// and CollectExtraLightSources (main thread), ScheduleLightCullJobs (sphere tests over ranges
// of spot and point lights, on workers), and AddVisibleLocalLights in the stage's final job.
// The resulting VisibleLightList holds the directional lights (main light first), the visible
// spot and point lights with their screen rectangles (each pass followed by the extra light
// sources' entries), and the spot and point lights just outside the view with a fade weight.
//
// Every entry and the job record hold counted references to the lights' render data, which a
// light copies before changing it while shared, so the jobs read it without locks.
//
// Threads: as named above; the job record belongs to the stage until its final job frees it.

#include <cstdint>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"

namespace morix
{
class Light;
struct CullResults;
struct LightRenderData;
struct NodeCullParameters;
struct ShadowCullData;

// Built once per cull from the camera's shadow culling record.
struct LightCullContext
{
    // The view plane: a point's value is its depth in front of the camera.
    Vector3f viewPlaneNormal = Vector3f(0.0f, 0.0f, 1.0f);
    float viewPlaneDistance = 0.0f;
    float farDistance = 0.0f;
    bool shadowsPossible = false;
    uint32_t cullingMask = 0;

    float PlaneValue(const Vector3f& point) const { return Dot(viewPlaneNormal, point) + viewPlaneDistance; }
};

// One cull's light record, from "TempJobAlloc"; the per-light arrays share one block sized by
// the number of registered lights.
struct LightCullJobData
{
    LightCullJobData();
    ~LightCullJobData();
    LightCullJobData(const LightCullJobData&) = delete;
    LightCullJobData& operator=(const LightCullJobData&) = delete;

    // Makes the per-light arrays for count lights (two rectangles each when stereo).
    void AllocateLightArrays(int32_t count, bool stereoCull);
    // The visible and near lists, for the gathered local lights.
    void AllocateLocalLists();
    void FreeLocalLists();
    // Drops the reference held on every gathered light and frees the arrays.
    void ReleaseLights();

    LightCullContext context;
    VisibleLightList extraLights;
    const NodeCullParameters* parameters = nullptr;
    CullResults* results = nullptr;
    const ShadowCullData* shadowCullData = nullptr;
    // The scene's node cull as scheduled, for the casters of the lights the job adds.
    JobGroupHandle nodeCullFence;

    void* block = nullptr;
    int32_t capacity = 0;
    int32_t eyeCount = 1;
    LightRenderData** lightData = nullptr;
    Vector4f* spheres = nullptr;
    float* weights = nullptr;
    Vector4f* rects = nullptr;
    int32_t* eyeMasks = nullptr;

    int32_t* visibleList = nullptr;
    int32_t visibleCount = 0;
    int32_t* nearList = nullptr;
    int32_t nearCount = 0;
    int32_t localLightCount = 0;
    bool shadowsEnabled = false;
};

// The validity test of gathering for a culling mask: not fully baked, sharing a bit with the
// mask, intensity of at least 0.001 and a usable extent.
bool IsLightValidForMask(const LightRenderData& data, uint32_t cullingMask);
// (0.3 red + 0.59 green + 0.11 blue) of the light colour, times the intensity.
float GetWeightedLuminance(const LightRenderData& data);

// Walks the registry oldest first. Directional lights go to directionalOut (room for every
// registered light); spot and point lights get a reference, a bounding sphere and a shadow
// byte at the next local index. Returns the directional count.
int32_t GatherLightsForCulling(Light** directionalOut, LightRenderData** lightData, Vector4f* spheres, uint8_t* shadowBytes,
                               const ShadowCullData& shadowCullData, const NodeCullParameters& parameters, int32_t& localLightCount);
// The main light (when there is one) first, then the other directional lights in order.
void AddVisibleDirectionalLights(Light* const* directional, int32_t count, VisibleLightList& lights);
void SetupDirectionalLightEntry(Light& light, VisibleLight& entry);
void InitLightCullContext(const CullResults& results, LightCullJobData& job);
void CollectExtraLightSources(LightCullJobData& job, CullResults& results, VisibleLightList& extraLights);
// One job per range of at least 16 local lights after dependency, then the combine step; runs
// in place without a job queue. The job's visible and near lists and their counts are ready
// after fence.
void ScheduleLightCullJobs(JobGroupHandle& fence, const JobGroupHandle& dependency, LightCullJobData& job);
// The sphere test of local lights first..end-1 into the job's lists at offset first; the
// visible and near counts of the range.
void CullLightRange(LightCullJobData& job, int32_t first, int32_t end, int32_t& visibleCount, int32_t& nearCount);
// Appends the visible spot and point entries (each pass followed by the extra sources'
// entries of its type), then the off-screen spot and point entries. A local light's entry takes
// over the reference the job record holds on it (its slot in the record becomes null), so that
// when the record is freed each light is held by its entry and not by the job.
void AddVisibleLocalLights(LightCullJobData& job, VisibleLightList& lights);
// Fills an entry whose light-data reference is set. rects holds one rectangle, or two when
// stereo; null gives zero rectangles.
void SetupLocalLightEntry(const LightCullContext& context, const ShadowCullData& shadowCullData, const Vector4f& sphere,
                          const Vector4f* rects, bool stereo, bool visible, float fadeWeight, VisibleLight& entry);
// The clamped screen box of the light's clipped and projected hull per eye; bit e of eyeMask
// is set for each eye whose rectangle is not empty.
void CalculateLightScreenRect(const ShadowCullData& shadowCullData, const LightRenderData& data, Vector4f* rects, int32_t& eyeMask);
void CalculateLightScreenRect(const ShadowCullData& shadowCullData, const LightRenderData& data, int32_t eyeCount, Vector4f* rects,
                              int32_t& eyeMask);
// The default sun: the brightest registered directional light of render mode other than 2.
Light* FindBrightestDirectionalLight();
// The render settings' sun when it resolves to a live light, else the default sun.
Light* FindSunLight();
} // namespace morix
