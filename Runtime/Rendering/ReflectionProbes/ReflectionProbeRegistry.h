#pragma once
// The registry of enabled reflection probes and the blending rules render nodes use. Every
// frame (and after a default reflection change) RebuildProbeData gives each registered cube
// probe a data index and a compact record (bounds, cubemap, decode values, box projection,
// importance) and builds the default record from the scene's default reflection. A camera's
// cull copies the data set; per node, GetRenderNodeProbeBlend picks at most two probes and the
// weight of the first.
//
// Threads: registration, rebuild and the per-frame update on the main thread;
// ComputeBlendData and GetRenderNodeProbeBlend on any thread over a copy nothing changes.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Camera;
class ReflectionProbe;
struct ReflectionProbeRenderFunctions;
class RenderTexture;
class Texture;
class Transform;

// How a renderer uses reflection probes (the top two bits of its probe flag byte).
enum ReflectionProbeUsage : int32_t
{
    kReflectionProbeUsageOff = 0,
    kReflectionProbeUsageBlendProbes = 1,
    kReflectionProbeUsageBlendProbesAndSkybox = 2,
    kReflectionProbeUsageSimple = 3,
};

// The steps of a realtime refresh.
enum ReflectionProbeRefreshStep : int32_t
{
    kReflectionProbeStepRenderFaces = 0,
    kReflectionProbeStepFilterFirstMip = 1,
    kReflectionProbeStepFilterAndFinish = 2,
    kReflectionProbeStepFullRefresh = 3,
};
constexpr int32_t kReflectionProbeAllFaces = 63;

// One queued step. The probe is held by instance ID and looked up again after every render, so
// that a probe a script destroys from inside its own capture ends its task; 0 marks a task
// dropped while the queues ran.
struct ReflectionProbeRefreshTask
{
    InstanceID probe = 0;
    int32_t faceMask = kReflectionProbeAllFaces;
    int32_t step = kReflectionProbeStepFullRefresh;
};

// Two cube render textures probes of one description share in turn.
struct ReflectionProbeRenderContext
{
    Hash128 descriptorHash;
    bool free = true;
    RenderTexture* first = nullptr;
    RenderTexture* second = nullptr;
    bool ownsTextures = true;
    // The two textures' instance IDs: the end of the game may destroy them before the registry,
    // which then finds them gone (0: deleted through the pointers).
    InstanceID firstID = 0;
    InstanceID secondID = 0;
};

// Probe-camera renders in progress; the sky gives no sun colour while it is not 0.
extern int32_t ReflectionProbeRenderDepth;

struct ReflectionProbeRecord
{
    int32_t textureID = 0;
    Vector4f hdrDecode;
    Vector3f boxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    float blendDistance = 0.0f;
    Matrix4x4f localToWorld = Matrix4x4f::Identity();
    int32_t importance = 0;
    InstanceID textureInstanceID = 0;
    uint8_t boxProjection = 0;
    InstanceID probeInstanceID = 0;
    uint8_t visible = 1;
    uint64_t sceneCullingMask = 0;
};

struct ReflectionProbeSample
{
    AABB bounds;
    int32_t textureID = 0;
    Vector4f hdrDecode;
    Vector3f probePosition = Vector3f(0.0f, 0.0f, 0.0f);
    float boxProjection = 0.0f;
};

// The first sample carries blendFactor of the result, the second the rest.
struct ReflectionProbeBlendData
{
    ReflectionProbeSample samples[2];
    float blendFactor = 0.0f;
};

struct ReflectionProbeBlendInfo
{
    ReflectionProbe* probe = nullptr;
    float weight = 0.0f;
};

struct ReflectionProbeDataSet
{
    explicit ReflectionProbeDataSet(MemoryLabel label) : bounds(label), data(label) {}

    dynamic_array<AABB> bounds;
    dynamic_array<ReflectionProbeRecord> data;
    ReflectionProbeBlendData defaultBlend;

    void CopyFrom(const ReflectionProbeDataSet& other);
    // The node's one or two probes (usage 1 to 3, pinned index -1 for none).
    void ComputeBlendData(const AABB& sampleBounds, int64_t pinnedIndex, int32_t pinnedImportance, int32_t usage,
                          ReflectionProbeBlendData& out) const;
};

// The overlap of two boxes, at least 1e-5 when they touch; -1 when apart.
float ComputeOverlapVolume(const AABB& a, const AABB& b);
// The weight of the first of two candidates (second weight 0 and importance -1 for none).
float ComputeProbeBlendFactor(int32_t importance1, const AABB& bounds1, float weight1, int32_t importance2, const AABB& bounds2,
                              float weight2, const AABB& sampleBounds, int32_t usage);
// The decode values a probe texture (or none) gets with the intensity.
Vector4f ComputeHDRDecodeValues(const Texture* texture, float intensity);

// The bounds probes are chosen by, and the cube probe the anchor carries (index and importance
// -1 for none).
void ComputeProbeSampleBounds(const Transform* anchor, const AABB& rendererBounds, AABB& sampleBounds, int16_t& pinnedIndex,
                              int16_t& pinnedImportance);
// Every overlapping registered probe with its weight, best first (untouched for usage 0).
void GetClosestReflectionProbes(const AABB& rendererBounds, const Transform* anchor, int32_t usage,
                                dynamic_array<ReflectionProbeBlendInfo>& out);

class ReflectionProbeRegistry
{
public:
    ReflectionProbeRegistry();
    ~ReflectionProbeRegistry();

    // Stores the scene's default reflection and rebuilds the data.
    void SetDefaultReflection(InstanceID texture, float intensity);
    // The default reflection texture, else the black cube with usedFallback set.
    Texture* GetDefaultTexture(bool& usedFallback) const;
    Vector4f GetDefaultDecodeValues() const;

    void AddProbe(ReflectionProbe& probe);
    void RemoveProbe(InstanceID probe);
    bool IsRegistered(const ReflectionProbe& probe) const;
    const dynamic_array<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    void RebuildProbeData();
    void UpdateProbeData(ReflectionProbe& probe, int64_t index);
    // Only the texture id and decode values of a cube probe's entry.
    void UpdateProbeTexture(ReflectionProbe& probe, const Texture* texture);
    // Once per frame, after the cameras that render into textures: every-frame probes start
    // their refreshes, the data is rebuilt, and the queues run, rendering with the functions
    // given (null: refreshes draw nothing).
    void Update(const ReflectionProbeRenderFunctions* render);

    // Realtime refresh.
    void ScheduleRefresh(int32_t step, ReflectionProbe& probe, int32_t faceMask);
    void ScheduleFaceRender(ReflectionProbe& probe, int32_t faceMask);
    void ProcessRefreshQueues(const ReflectionProbeRenderFunctions* render);
    void RefreshAllProbes();
    void ReleaseFreeContexts(bool deleteTextures);
    bool IsSchedulingAllowed() const { return m_SchedulingAllowed != 0; }
    const dynamic_array<ReflectionProbeRefreshTask>& GetImmediateTasks() const { return m_ImmediateTasks; }
    const dynamic_array<ReflectionProbeRefreshTask>& GetTimeSlicedTasks() const { return m_TimeSlicedTasks; }
    const dynamic_array<ReflectionProbeRenderContext*>& GetRenderContexts() const { return m_RenderContexts; }
    InstanceID GetProbeCameraID() const { return m_ProbeCamera; }
    // Whether the device can make its default HDR render-texture format.
    static bool IsHDRRenderTextureSupported();

    const ReflectionProbeDataSet& GetProbeData() const { return m_ProbeData; }

private:
    void ComputeDefaultBlendData();
    void UpdateEveryFrameProbes();
    // False when the task's probe is gone.
    bool ExecuteTask(const ReflectionProbeRefreshTask& task);
    void RenderProbeFaces(ReflectionProbe& probe, int32_t faceMask);
    void FilterMips(ReflectionProbeRenderContext& context, int32_t firstMip, int32_t lastMip, bool final);
    void FinishRefresh(ReflectionProbe& probe);
    friend class ReflectionProbe;
    ReflectionProbeRenderContext* AcquireRenderContext(ReflectionProbe& probe);
    ReflectionProbe* ResolveRegisteredProbe(InstanceID probe) const;
    void PurgeDroppedTasks();

    InstanceID m_DefaultTexture = 0;
    float m_DefaultIntensity = 1.0f;
    InstanceID m_ProbeCamera = 0;
    // The functions of the update running the queues; null outside it.
    const ReflectionProbeRenderFunctions* m_Render = nullptr;
    dynamic_array<ReflectionProbe*> m_Probes;
    int32_t m_CachedQualityFlag = -1;
    uint8_t m_SchedulingAllowed = 1;
    dynamic_array<ReflectionProbeRenderContext*> m_RenderContexts;
    dynamic_array<ReflectionProbeRefreshTask> m_ImmediateTasks;
    // A FIFO: steps are taken from the front.
    dynamic_array<ReflectionProbeRefreshTask> m_TimeSlicedTasks;
    ReflectionProbeDataSet m_ProbeData;
};

// Null before InitializeReflectionProbeRegistry and after its clean-up.
ReflectionProbeRegistry* GetReflectionProbeRegistry();
void InitializeReflectionProbeRegistry();
void CleanupReflectionProbeRegistry();
} // namespace morix
