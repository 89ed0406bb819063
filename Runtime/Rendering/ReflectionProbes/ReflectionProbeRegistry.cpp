/*
 * Keeps the registered reflection probes, turns the cube ones into flat per-probe records and
 * picks the two samples and blend factor that light a node. A rebuild fills the records from the
 * live probes; the blend then works on those records alone, while the closest-probe query walks
 * the probes themselves. Refresh requests wait in an immediate queue or a time-sliced one, and a
 * per-frame update drains them through a borrowed render function table. Each task acquires a
 * pooled render context, draws faces, filters mips or copies the result back. While the queues
 * run, scheduling is refused and removals merely mark tasks, so the lists keep their length.
 * Engine callbacks reach the one registry through a static pointer.
 */
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureDecodeValues.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRenderFunctions.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
// The one instance, set by InitializeReflectionProbeRegistry and nulled by
// CleanupReflectionProbeRegistry. The callbacks below carry no context argument, so they go
// through this pointer and test it first.
ReflectionProbeRegistry* s_Registry = nullptr;

// Declared ahead because the registry's destructor uses it before its definition further down.
void DeleteContext(ReflectionProbeRenderContext* context);

// 0x3727C5AC: touching boxes still count as overlapping.
constexpr float kMinimumOverlap = 1e-5f;

// One probe under consideration by ComputeBlendData. The weight is an overlap volume in world
// units, except for a pinned probe, which gets a plain 1.
struct ReflectionProbeCandidate
{
    // Position in the parallel bounds and data arrays, valid until the next rebuild.
    int64_t index;
    float weight;
    int32_t importance;
};

// The overlap of two min/max boxes: the comparisons and arithmetic of IntersectAABBMinMax, in
// line, so that the blend converts the node's box once rather than once per probe.
inline float OverlapVolumeMinMax(const Vector3f& aMin, const Vector3f& aMax, const Vector3f& bMin, const Vector3f& bMax)
{
    // Example: boxes from 0 to 2 and from 1 to 3 on every axis overlap by 1 on each, so the result
    // is 1. If they share just a face, one size is 0 and the product is raised to the minimum,
    // which still passes the callers' "volume > 0" test.
    float size[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        // One separated axis is enough to rule out an overlap. The -1 keeps a miss distinct from a
        // touch.
        if (aMin[axis] > bMax[axis] || bMin[axis] > aMax[axis])
            return -1.0f;
        const float low = aMin[axis] > bMin[axis] ? aMin[axis] : bMin[axis];
        const float high = aMax[axis] < bMax[axis] ? aMax[axis] : bMax[axis];
        size[axis] = high - low;
    }
    return std::max(size[0] * size[1] * size[2], kMinimumOverlap);
}

// A node's candidates: a few overlap it as a rule, so they stay on the stack and only a long
// list moves to the thread's temporary memory.
class CandidateList
{
public:
    void push_back(const ReflectionProbeCandidate& candidate)
    {
        if (m_Count < kInlineCount)
        {
            m_Inline[m_Count++] = candidate;
            return;
        }
        // The 33rd candidate triggers the move: the 32 inline entries are copied first, then the
        // new one is appended. From then on the spilled array holds the whole list, so its size
        // and m_Count stay equal.
        if (m_Spilled.empty())
            m_Spilled.assign(m_Inline, m_Inline + kInlineCount);
        m_Spilled.push_back(candidate);
        ++m_Count;
    }
    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    // Chooses the storage in use at the time of the call. A later push_back may move the entries,
    // so take pointers and references only once the list is complete.
    ReflectionProbeCandidate* begin() { return m_Spilled.empty() ? m_Inline : m_Spilled.data(); }
    ReflectionProbeCandidate* end() { return begin() + m_Count; }
    const ReflectionProbeCandidate& operator[](size_t index) { return begin()[index]; }

private:
    static constexpr size_t kInlineCount = 32;
    ReflectionProbeCandidate m_Inline[kInlineCount];
    size_t m_Count = 0;
    dynamic_array<ReflectionProbeCandidate> m_Spilled{kMemTempAlloc};
};

float SquaredDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Importance first, then a clearly larger weight, then the nearer centre.
bool ComesFirst(int32_t importanceA, float weightA, const Vector3f& centreA, int32_t importanceB, float weightB, const Vector3f& centreB,
                const Vector3f& sampleCentre)
{
    if (importanceA != importanceB)
        return importanceA > importanceB;
    // Weights that differ by less than about 0.0032 count as equal here, since the difference is
    // squared before the test. For example, 1.000 and 1.002 give 0.000004 and fall through to the
    // distance, while 1.00 and 1.01 give 0.0001 and are decided by weight.
    const float difference = weightA - weightB;
    if (difference * difference > 1e-5f)
        return weightA > weightB;
    return SquaredDistance(centreA, sampleCentre) < SquaredDistance(centreB, sampleCentre);
}

// The comparison is inclusive, so two identical boxes contain each other; ComputeProbeBlendFactor
// then takes whichever containment test it makes first.
bool Contains(const AABB& outer, const AABB& inner)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    return innerMin.x >= outerMin.x && innerMin.y >= outerMin.y && innerMin.z >= outerMin.z && innerMax.x <= outerMax.x &&
           innerMax.y <= outerMax.y && innerMax.z <= outerMax.z;
}

// Grows a box-projected sample so that it encloses the node.
void EncloseSample(ReflectionProbeSample& sample, const AABB& sampleBounds)
{
    // Samples without box projection keep the probe's own bounds. The negated form also turns away
    // a NaN.
    if (!(sample.boxProjection > 0.0f))
        return;
    Vector3f low = sample.bounds.GetMin(), high = sample.bounds.GetMax();
    const Vector3f nodeLow = sampleBounds.GetMin(), nodeHigh = sampleBounds.GetMax();
    low = Vector3f(std::min(low.x, nodeLow.x), std::min(low.y, nodeLow.y), std::min(low.z, nodeLow.z));
    high = Vector3f(std::max(high.x, nodeHigh.x), std::max(high.y, nodeHigh.y), std::max(high.z, nodeHigh.z));
    sample.bounds = MinMaxAABB(low, high).ToAABB();
}

// The bounds come separately because they live in the array beside the records. The position is
// the translation of the probe's matrix, with no box offset added.
void FillSample(const AABB& bounds, const ReflectionProbeRecord& record, ReflectionProbeSample& sample)
{
    sample.bounds = bounds;
    sample.textureID = record.textureID;
    sample.hdrDecode = record.hdrDecode;
    sample.probePosition = record.localToWorld.GetPosition();
    sample.boxProjection = record.boxProjection != 0 ? 1.0f : 0.0f;
}

// A missing texture becomes the black cube, so a sample that uses the result has an ID to bind and
// contributes no light.
int32_t TextureIDOrBlackCube(const Texture* texture)
{
    return texture != nullptr ? static_cast<int32_t>(texture->GetTextureID()) : static_cast<int32_t>(GetBlackCubeTextureID());
}

// Adapter for the render settings change list, which takes a plain function rather than a method.
void ForwardDefaultReflection(InstanceID cubemap, float intensity)
{
    if (s_Registry != nullptr)
        s_Registry->SetDefaultReflection(cubemap, intensity);
}
} // namespace

// ---- Blending.

float ComputeOverlapVolume(const AABB& a, const AABB& b) { return OverlapVolumeMinMax(a.GetMin(), a.GetMax(), b.GetMin(), b.GetMax()); }

// Returns the share of the first probe, between it and the second one or the skybox; the remainder
// belongs to the other side. Pass a weight2 of 0 when there is no second probe. Both weights must
// be overlap volumes with the same sample bounds, because they are divided by that box's volume.
float ComputeProbeBlendFactor(int32_t importance1, const AABB& bounds1, float weight1, int32_t importance2, const AABB& bounds2,
                              float weight2, const AABB& sampleBounds, int32_t usage)
{
    const Vector3f& extent = sampleBounds.GetExtent();
    // Extents are half sizes, hence the factor 8: an extent of 1 on each axis is a box of volume
    // 8. The floor keeps a flat node, such as a plane with zero height, from dividing by zero.
    const float volume = std::max(8.0f * extent.x * extent.y * extent.z, kMinimumOverlap);
    if (weight2 > 0.0f)
    {
        // The more important probe gets the part of the node it covers. With a node volume of 8
        // and a weight1 of 6 its share is 0.75, and the less important one fills the remaining
        // 0.25.
        if (importance1 > importance2)
            return weight1 / volume;
        if (importance1 < importance2)
            return 1.0f - weight2 / volume;
        // At equal importance a probe nested inside the other is treated as the more specific one,
        // so its coverage sets the split just as a higher importance would.
        if (Contains(bounds2, bounds1))
            return weight1 / volume;
        if (Contains(bounds1, bounds2))
            return 1.0f - weight2 / volume;
        // Neither box encloses the other, so the volumes are weighed against each other: 6 and 2
        // give 0.75. The sum is above zero because weight2 is.
        return weight1 / (weight1 + weight2);
    }
    // With a lone probe this usage lets the skybox fill the uncovered part: covering 2 of 8 gives
    // 0.25. The clamp matters for callers whose weight is not bounded by the node's volume. Other
    // usages give the probe everything.
    if (usage == kReflectionProbeUsageBlendProbesAndSkybox)
        return std::clamp(weight1 / volume, 0.0f, 1.0f);
    return 1.0f;
}

Vector4f ComputeHDRDecodeValues(const Texture* texture, float intensity)
{
    // Without a texture the intensity has no effect: the values are those for usage 0 and colour
    // space 0.
    if (texture == nullptr)
        return GetTextureDecodeValues(0, 0);
    const int32_t colorSpace = GetActiveColorSpace();
    // The texture's own colour space mode counts only when the project renders in linear space;
    // otherwise the flag is 0 whatever the texture says.
    const int32_t linearFlag = colorSpace == kColorSpaceLinear ? texture->GetColorSpaceMode() : 0;
    return GetTextureDecodeValuesWithIntensity(texture->GetUsageMode(), linearFlag, colorSpace, intensity);
}

void ReflectionProbeDataSet::CopyFrom(const ReflectionProbeDataSet& other)
{
    // Elements are copied into this set's own arrays, so a later rebuild of the source leaves the
    // copy as it was.
    bounds.assign(other.bounds.begin(), other.bounds.end());
    data.assign(other.data.begin(), other.data.end());
    defaultBlend = other.defaultBlend;
}

void ReflectionProbeDataSet::ComputeBlendData(const AABB& sampleBounds, int64_t pinnedIndex, int32_t pinnedImportance, int32_t usage,
                                              ReflectionProbeBlendData& out) const
{
    // Bounds and records are read with the same index, so the shorter array sets the limit.
    const int64_t probeCount = static_cast<int64_t>(std::min(bounds.size(), data.size()));
    if (probeCount == 0)
    {
        out = defaultBlend;
        return;
    }
    CandidateList candidates;
    // A pinned index comes from an anchor that carries a probe. That probe wins without any
    // overlap test, even if it lies far from the node.
    if (pinnedIndex >= 0)
    {
        // An index from an older rebuild that no longer exists picks nothing.
        if (pinnedIndex < probeCount)
            candidates.push_back({pinnedIndex, 1.0f, pinnedImportance});
        // Forces the factor to 1 below, so a pinned probe is not blended with the skybox.
        usage = kReflectionProbeUsageSimple;
    }
    else
    {
        const Vector3f sampleMin = sampleBounds.GetMin(), sampleMax = sampleBounds.GetMax();
        for (int64_t i = 0; i < probeCount; ++i)
        {
            const AABB& probeBounds = bounds[static_cast<size_t>(i)];
            const float volume = OverlapVolumeMinMax(probeBounds.GetMin(), probeBounds.GetMax(), sampleMin, sampleMax);
            // A miss is -1 and drops out here; a touching box has the small minimum volume and
            // stays in.
            if (volume > 0.0f)
                candidates.push_back({i, volume, data[static_cast<size_t>(i)].importance});
        }
    }
    // Reached when no box meets the node or when the pinned index is out of range.
    if (candidates.empty())
    {
        out = defaultBlend;
        return;
    }
    // The centre serves only as the tie-break between probes of equal importance and nearly equal
    // weight.
    const Vector3f sampleCentre = sampleBounds.GetCenter();
    std::sort(candidates.begin(), candidates.end(), [&](const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b) {
        return ComesFirst(a.importance, a.weight, bounds[static_cast<size_t>(a.index)].GetCenter(), b.importance, b.weight,
                          bounds[static_cast<size_t>(b.index)].GetCenter(), sampleCentre);
    });

    // Safe to hold as a reference because nothing is pushed into the list after the sort.
    const ReflectionProbeCandidate& best = candidates[0];
    const AABB& bestBounds = bounds[static_cast<size_t>(best.index)];
    FillSample(bestBounds, data[static_cast<size_t>(best.index)], out.samples[0]);
    // Only the first two candidates reach the output. If there is just one, the second slot takes
    // the default reflection, which is what a skybox blend fades to.
    const bool hasSecond = candidates.size() >= 2;
    if (hasSecond)
        FillSample(bounds[static_cast<size_t>(candidates[1].index)], data[static_cast<size_t>(candidates[1].index)], out.samples[1]);
    else
        out.samples[1] = defaultBlend.samples[1];

    // The blend factor is the share of samples[0]. The -1 importance and zero weight in the last
    // branch stand for "no second probe".
    if (usage == kReflectionProbeUsageSimple)
        out.blendFactor = 1.0f;
    else if (hasSecond)
        out.blendFactor = ComputeProbeBlendFactor(best.importance, bestBounds, best.weight, candidates[1].importance,
                                                  bounds[static_cast<size_t>(candidates[1].index)], candidates[1].weight, sampleBounds, usage);
    else
        out.blendFactor = ComputeProbeBlendFactor(best.importance, bestBounds, best.weight, -1, AABB(), 0.0f, sampleBounds, usage);

    // Only the output samples grow. The stored probe bounds are shared by every node and stay as
    // they are.
    EncloseSample(out.samples[0], sampleBounds);
    EncloseSample(out.samples[1], sampleBounds);
}

void ComputeProbeSampleBounds(const Transform* anchor, const AABB& rendererBounds, AABB& sampleBounds, int16_t& pinnedIndex,
                              int16_t& pinnedImportance)
{
    // -1 means nothing is pinned; callers test the index before they use the importance.
    pinnedIndex = -1;
    pinnedImportance = -1;
    if (anchor == nullptr)
    {
        sampleBounds = rendererBounds;
        return;
    }
    // An anchor whose object carries a cube probe selects that probe outright, and the node keeps
    // its own bounds.
    if (const GameObject* gameObject = anchor->GetGameObjectPtr())
    {
        const ReflectionProbe* probe = gameObject->QueryComponent<ReflectionProbe>();
        // A data index of 0 or more means the probe had a record at the last rebuild. A probe
        // without one cannot be looked up by index, so the anchor then acts as a plain position.
        if (probe != nullptr && probe->GetType() == kReflectionProbeTypeCube && probe->GetDataIndex() >= 0)
        {
            sampleBounds = rendererBounds;
            pinnedIndex = static_cast<int16_t>(probe->GetDataIndex());
            pinnedImportance = probe->GetImportance();
            return;
        }
    }
    // No terrain module in this player: an anchor places the renderer's extent at its position.
    sampleBounds = AABB(anchor->GetPosition(), rendererBounds.GetExtent());
}

void GetClosestReflectionProbes(const AABB& rendererBounds, const Transform* anchor, int32_t usage,
                                dynamic_array<ReflectionProbeBlendInfo>& out)
{
    if (usage == kReflectionProbeUsageOff)
        return;
    out.clear();
    AABB sampleBounds;
    int16_t pinnedIndex = -1, pinnedImportance = -1;
    ComputeProbeSampleBounds(anchor, rendererBounds, sampleBounds, pinnedIndex, pinnedImportance);
    // A pinned index is set only after the anchor, its game object and its probe were all found,
    // which is why the next line follows that chain without null checks.
    if (pinnedIndex >= 0)
    {
        out.push_back({anchor->GetGameObjectPtr()->QueryComponent<ReflectionProbe>(), 1.0f});
        return;
    }
    const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    if (registry == nullptr)
        return;
    dynamic_array<AABB> probeBounds(kMemTempAlloc);
    // Walks the live probes instead of the records, so each probe's current bounds and importance
    // are used and probes that are not of the cube type can take part.
    for (ReflectionProbe* probe : registry->GetProbes())
    {
        const AABB bounds = probe->GetBounds();
        const float volume = ComputeOverlapVolume(bounds, sampleBounds);
        // For now the weight holds an overlap volume. After the sort it is overwritten with a
        // blend share.
        if (volume > 0.0f)
            out.push_back({probe, volume});
    }
    const Vector3f sampleCentre = sampleBounds.GetCenter();
    std::sort(out.begin(), out.end(), [&](const ReflectionProbeBlendInfo& a, const ReflectionProbeBlendInfo& b) {
        return ComesFirst(a.probe->GetImportance(), a.weight, a.probe->GetBounds().GetCenter(), b.probe->GetImportance(), b.weight,
                          b.probe->GetBounds().GetCenter(), sampleCentre);
    });
    if (out.empty())
        return;
    // The nearest match takes the full weight. The others stay in the list with 0, so a caller can
    // still see which probes overlap.
    if (usage == kReflectionProbeUsageSimple)
    {
        out[0].weight = 1.0f;
        for (size_t i = 1; i < out.size(); ++i)
            out[i].weight = 0.0f;
        return;
    }
    // The factor is computed from both raw volumes before either weight is replaced; writing
    // out[0].weight earlier would feed a share into a formula that expects a volume.
    const ReflectionProbe& first = *out[0].probe;
    float factor;
    if (out.size() >= 2)
        factor = ComputeProbeBlendFactor(first.GetImportance(), first.GetBounds(), out[0].weight, out[1].probe->GetImportance(),
                                         out[1].probe->GetBounds(), out[1].weight, sampleBounds, usage);
    else
        factor = ComputeProbeBlendFactor(first.GetImportance(), first.GetBounds(), out[0].weight, -1, AABB(), 0.0f, sampleBounds, usage);
    out[0].weight = factor;
    // The two shares add up to 1: a factor of 0.75 leaves 0.25. With a single entry the remainder
    // is not stored anywhere.
    if (out.size() >= 2)
        out[1].weight = 1.0f - factor;
    for (size_t i = 2; i < out.size(); ++i)
        out[i].weight = 0.0f;
}

// ---- The registry.

ReflectionProbeRegistry::ReflectionProbeRegistry()
    : m_Probes(kMemRenderer)
    , m_RenderContexts(kMemRenderer)
    , m_ImmediateTasks(kMemRenderer)
    , m_TimeSlicedTasks(kMemRenderer)
    , m_ProbeData(kMemRenderer)
{
    // Gives the set a usable default at once, since ComputeBlendData returns it for as long as
    // there are no probes.
    ComputeDefaultBlendData();
}

ReflectionProbeRegistry::~ReflectionProbeRegistry()
{
    // Contexts still in use belong to probes that are going too.
    for (ReflectionProbeRenderContext* context : m_RenderContexts)
        DeleteContext(context);
}

// The whole set is rebuilt because the default blend stores the texture ID and decode values
// already worked out from both arguments.
void ReflectionProbeRegistry::SetDefaultReflection(InstanceID texture, float intensity)
{
    m_DefaultTexture = texture;
    m_DefaultIntensity = intensity;
    RebuildProbeData();
}

// The fallback flag is raised in two cases: when no default is set, and when the ID is set but
// resolves to no texture.
Texture* ReflectionProbeRegistry::GetDefaultTexture(bool& usedFallback) const
{
    usedFallback = false;
    if (Texture* texture = m_DefaultTexture != 0 ? PPtr<Texture>::FromInstanceID(m_DefaultTexture).Get() : nullptr)
        return texture;
    usedFallback = true;
    return BuiltinBlackCubeTexture();
}

Vector4f ReflectionProbeRegistry::GetDefaultDecodeValues() const
{
    bool usedFallback = false;
    return ComputeHDRDecodeValues(GetDefaultTexture(usedFallback), m_DefaultIntensity);
}

// Adding a probe twice has no effect. The probe gets its record and data index at the next
// RebuildProbeData, not here.
void ReflectionProbeRegistry::AddProbe(ReflectionProbe& probe)
{
    if (!IsRegistered(probe))
        m_Probes.push_back(&probe);
}

bool ReflectionProbeRegistry::IsRegistered(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

void ReflectionProbeRegistry::RemoveProbe(InstanceID probeID)
{
    // The list holds raw pointers and reads the ID through them, so a probe has to be removed
    // before it is destroyed.
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        if (m_Probes[i]->GetInstanceID() != probeID)
            continue;
        ReflectionProbe* probe = m_Probes[i];
        // The record itself stays in the data set until the next rebuild; clearing the index only
        // cuts the probe's link to it.
        probe->SetDataIndex(-1);
        // The last entry fills the gap, so the list order changes: removing B from A, B, C, D
        // leaves A, D, C. The data indices of the other probes remain correct because the record
        // arrays are not touched.
        m_Probes[i] = m_Probes.back();
        m_Probes.pop_back();
        // While the queues run their lists are being walked: the tasks are only marked.
        auto drop = [&](dynamic_array<ReflectionProbeRefreshTask>& tasks) {
            // ID 0 is the mark for a dropped task: ResolveRegisteredProbe finds nothing for it and
            // PurgeDroppedTasks erases it.
            for (ReflectionProbeRefreshTask& task : tasks)
                if (task.probe == probeID)
                    task.probe = 0;
        };
        drop(m_ImmediateTasks);
        drop(m_TimeSlicedTasks);
        // The flag is up only when no queue is being walked, so erasing is possible right away.
        // Otherwise ProcessRefreshQueues purges once it has finished.
        if (m_SchedulingAllowed)
            PurgeDroppedTasks();
        // The context belongs to the registry and goes back to the pool for another probe. The
        // probe just loses its pointer.
        if (probe->m_RenderContext != nullptr && !probe->m_RenderContext->free)
            probe->m_RenderContext->free = true;
        probe->m_RenderContext = nullptr;
        return;
    }
}

void ReflectionProbeRegistry::ComputeDefaultBlendData()
{
    const Texture* texture = m_DefaultTexture != 0 ? PPtr<Texture>::FromInstanceID(m_DefaultTexture).Get() : nullptr;
    ReflectionProbeSample sample;
    const float infinity = std::numeric_limits<float>::infinity();
    // Infinite extents, as the default reflection has no place in the scene and covers everything.
    sample.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(infinity, infinity, infinity));
    sample.textureID = TextureIDOrBlackCube(texture);
    sample.hdrDecode = ComputeHDRDecodeValues(texture, m_DefaultIntensity);
    // Both slots hold the same sample, so the result is the default reflection whatever the blend
    // factor says.
    m_ProbeData.defaultBlend.samples[0] = sample;
    m_ProbeData.defaultBlend.samples[1] = sample;
    m_ProbeData.defaultBlend.blendFactor = 0.0f;
}

void ReflectionProbeRegistry::RebuildProbeData()
{
    m_ProbeData.bounds.clear();
    m_ProbeData.data.clear();
    m_ProbeData.bounds.reserve(m_Probes.size());
    m_ProbeData.data.reserve(m_Probes.size());
    ComputeDefaultBlendData();
    for (ReflectionProbe* probe : m_Probes)
    {
        // Only cube probes get a record, so indices count those alone: a cube, a card and a cube
        // receive 0, -1 and 1.
        if (probe->GetType() != kReflectionProbeTypeCube)
        {
            probe->SetDataIndex(-1);
            continue;
        }
        // The empty slots are pushed first because UpdateProbeData ignores an index beyond the end
        // of the arrays.
        const int64_t index = static_cast<int64_t>(m_ProbeData.bounds.size());
        m_ProbeData.bounds.push_back(AABB());
        m_ProbeData.data.push_back(ReflectionProbeRecord());
        UpdateProbeData(*probe, index);
    }
}

void ReflectionProbeRegistry::UpdateProbeData(ReflectionProbe& probe, int64_t index)
{
    const InstanceID textureID = probe.GetTexture();
    const Texture* texture = textureID != 0 ? PPtr<Texture>::FromInstanceID(textureID).Get() : nullptr;
    // Stored before the check below, so the probe takes the index even if no record is written.
    probe.SetDataIndex(index);
    if (probe.GetType() != kReflectionProbeTypeCube || index < 0 || static_cast<size_t>(index) >= m_ProbeData.data.size())
        return;
    // Bounds and record must be written together, as the blend pairs them by index.
    m_ProbeData.bounds[static_cast<size_t>(index)] = probe.GetBounds();
    ReflectionProbeRecord& record = m_ProbeData.data[static_cast<size_t>(index)];
    record.textureID = TextureIDOrBlackCube(texture);
    record.hdrDecode = ComputeHDRDecodeValues(texture, probe.GetIntensityMultiplier());
    record.boxProjection = probe.GetBoxProjection() ? 1 : 0;
    record.importance = probe.GetImportance();
    // Identity and mask 0 are what a probe without a game object keeps.
    record.localToWorld = Matrix4x4f::Identity();
    record.sceneCullingMask = 0;
    if (GameObject* gameObject = probe.GetGameObjectPtr())
    {
        if (const Transform* transform = gameObject->QueryTransform())
            record.localToWorld = transform->GetLocalToWorldMatrix();
        record.sceneCullingMask = gameObject->GetSceneCullingMask();
    }
    record.boxOffset = probe.GetBoxOffset();
    record.blendDistance = probe.GetBlendDistance();
    // Unlike the probe's own ID, this is 0 when the texture no longer resolves, in step with the
    // black cube chosen above.
    record.textureInstanceID = texture != nullptr ? textureID : 0;
    record.probeInstanceID = probe.GetInstanceID();
    record.visible = 1;
}

// Swaps the texture and its decode values in the existing record and leaves bounds, matrix and
// importance alone, which avoids a full rebuild. A probe without a record is ignored; it picks up
// its texture when it next gets one.
void ReflectionProbeRegistry::UpdateProbeTexture(ReflectionProbe& probe, const Texture* texture)
{
    const int64_t index = probe.GetDataIndex();
    if (probe.GetType() != kReflectionProbeTypeCube || index < 0 || static_cast<size_t>(index) >= m_ProbeData.data.size())
        return;
    ReflectionProbeRecord& record = m_ProbeData.data[static_cast<size_t>(index)];
    record.textureID = TextureIDOrBlackCube(texture);
    record.hdrDecode = ComputeHDRDecodeValues(texture, probe.GetIntensityMultiplier());
}

// ---- Realtime refresh.

int32_t ReflectionProbeRenderDepth = 0;

namespace
{
// Both capabilities are needed: with either missing, the realtime textures are created without
// mips and the filter steps have nothing to do.
bool DeviceSupportsMipMappedCubes()
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    return caps.hasMipMappedRenderTextures && caps.hasRenderToCubemap;
}

// Quantised to 8 bits per channel, alpha 1, as the probe camera clears with it.
ColorRGBA QuantiseBackground(const ColorRGBA& color)
{
    auto channel = [](float value) {
        // NaN has to be caught first, because clamp lets it through and converting it to an
        // integer is undefined. Example: 0.5 becomes 128 after scaling and rounding, and so about
        // 0.502.
        const float clamped = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
        return static_cast<float>(static_cast<int32_t>(clamped * 255.0f + 0.5f)) / 255.0f;
    };
    return ColorRGBA(channel(color.r), channel(color.g), channel(color.b), 1.0f);
}

} // namespace

ReflectionProbeCaptureSettings MakeReflectionProbeCaptureSettings(const ReflectionProbe& probe)
{
    ReflectionProbeCaptureSettings settings;
    // Without a game object or transform the position keeps its default from the settings struct.
    if (const Transform* transform = probe.GetGameObjectPtr() != nullptr ? probe.GetGameObject().QueryTransform() : nullptr)
        settings.position = transform->GetPosition();
    settings.nearClip = probe.GetNearClip();
    settings.farClip = probe.GetFarClip();
    settings.clearFlags = probe.GetClearFlags();
    settings.background = QuantiseBackground(probe.GetBackgroundColor());
    settings.cullingMask = probe.GetCullingMask();
    settings.occlusionCulling = probe.GetUseOcclusionCulling();
    return settings;
}

// Overrides the shadow distance for the lifetime of the object. If there are no quality settings
// or no current level, nothing is changed and the destructor has nothing to undo.
ReflectionProbeShadowDistanceScope::ReflectionProbeShadowDistanceScope(float shadowDistance)
{
    QualitySettings* quality = GetQualitySettingsPtr();
    const QualitySetting* level = GetCurrentQualityLevel();
    if (quality == nullptr || level == nullptr)
        return;
    // The old value has to be read before the setter runs, since the setter replaces it.
    m_Previous = level->shadowDistance;
    m_Set = true;
    quality->SetShadowDistance(shadowDistance);
}

ReflectionProbeShadowDistanceScope::~ReflectionProbeShadowDistanceScope()
{
    if (!m_Set)
        return;
    // The settings are looked up again instead of kept as a pointer, because the capture in
    // between may run other code.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->SetShadowDistance(m_Previous);
}

namespace
{
int32_t CurrentReflectionBounces()
{
    const RenderSettings* settings = GetRenderSettings();
    // Without render settings a single bounce is assumed.
    return settings != nullptr ? settings->GetReflectionBounces() : 1;
}

void ReleaseFreeContextsOnSceneChange(Scene*, Scene*)
{
    // Contexts that a probe still holds survive the scene change; the free ones go together with
    // their textures.
    if (s_Registry != nullptr)
        s_Registry->ReleaseFreeContexts(true);
}

void RefreshAllProbesOnScreenChange(int32_t, int32_t, bool)
{
    if (s_Registry != nullptr)
        s_Registry->RefreshAllProbes();
}

void DeleteContext(ReflectionProbeRenderContext* context)
{
    // A context that gave up its textures frees only itself.
    if (context->ownsTextures)
    {
        for (const auto& [texture, id] : {std::pair{context->first, context->firstID}, std::pair{context->second, context->secondID}})
        {
            // The textures are looked up by ID because they may have been destroyed elsewhere,
            // which would leave the stored pointers dangling. The pointer is used only when no ID
            // was recorded.
            RenderTexture* live = id != 0 ? FindLiveRenderTexture(id) : texture;
            if (live != nullptr)
                Object::Delete(live);
        }
    }
    MORIX_DELETE(context, kMemRenderer);
}
} // namespace

bool ReflectionProbeRegistry::IsHDRRenderTextureSupported()
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return false;
    const int32_t format = device->GetDefaultHDRRTFormat();
    // The range test comes before the lookup, so a format outside the table is reported as
    // unsupported instead of being used as an index.
    return format >= 0 && format < kRTFormatCount && GraphicsCapabilitiesInstance().supportsRenderTextureFormat[format];
}

// Tasks store IDs and come through here each time, so a probe removed since it was queued yields
// null instead of a stale pointer. The search is linear in the number of probes.
ReflectionProbe* ReflectionProbeRegistry::ResolveRegisteredProbe(InstanceID probeID) const
{
    if (probeID == 0)
        return nullptr;
    for (ReflectionProbe* probe : m_Probes)
        if (probe->GetInstanceID() == probeID)
            return probe;
    return nullptr;
}

void ReflectionProbeRegistry::Update(const ReflectionProbeRenderFunctions* render)
{
    // The order matters. Every-frame probes ask first, so that a refresh they queue can run in
    // this same call; the rebuild follows, so that captures read records matching the registered
    // probes.
    UpdateEveryFrameProbes();
    RebuildProbeData();
    ProcessRefreshQueues(render);
}

void ReflectionProbeRegistry::UpdateEveryFrameProbes()
{
    // A refresh may not add or remove probes; the ids are taken first all the same.
    dynamic_array<InstanceID> everyFrame(kMemTempAlloc);
    // Probes in other modes, or with another refresh mode, wait for someone to request them.
    for (ReflectionProbe* probe : m_Probes)
        if (probe->GetMode() == kReflectionProbeModeRealtime && probe->GetRefreshMode() == kReflectionProbeRefreshEveryFrame)
            everyFrame.push_back(probe->GetInstanceID());
    for (InstanceID id : everyFrame)
        if (ReflectionProbe* probe = ResolveRegisteredProbe(id))
            probe->RenderProbe(probe->GetTimeSlicingMode(), 0, false);
}

void ReflectionProbeRegistry::ScheduleRefresh(int32_t step, ReflectionProbe& probe, int32_t faceMask)
{
    if (!IsRegistered(probe))
        return;
    // The flag is down while ProcessRefreshQueues walks its lists. A request from inside a capture
    // would append to them, so it is refused with a warning.
    if (!m_SchedulingAllowed)
    {
        MORIX_LOG_WARNING_OBJECT(probe.GetInstanceID(),
                                 "Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been detected.",
                                 probe.GetName());
        return;
    }
    if (step == kReflectionProbeStepFullRefresh)
    {
        // One pending full refresh per probe is enough, so a repeated request is dropped along
        // with its face mask. Tasks already taken carry ID 0 and do not match.
        for (const ReflectionProbeRefreshTask& task : m_ImmediateTasks)
            if (task.probe == probe.GetInstanceID() && task.step == kReflectionProbeStepFullRefresh)
                return;
        probe.m_RefreshInProgress = true;
        m_ImmediateTasks.push_back({probe.GetInstanceID(), faceMask, step});
        return;
    }
    // The other steps are not checked for duplicates: a time-sliced refresh is a sequence and each
    // entry in it counts.
    m_TimeSlicedTasks.push_back({probe.GetInstanceID(), faceMask, step});
}

// Queues a partial capture behind the steps already waiting. As one time-sliced task runs per call
// of ProcessRefreshQueues, six requests of one face each take six calls.
void ReflectionProbeRegistry::ScheduleFaceRender(ReflectionProbe& probe, int32_t faceMask)
{
    if (!IsRegistered(probe))
        return;
    if (!m_SchedulingAllowed)
    {
        MORIX_LOG_WARNING_OBJECT(probe.GetInstanceID(),
                                 "Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been detected.",
                                 probe.GetName());
        return;
    }
    m_TimeSlicedTasks.push_back({probe.GetInstanceID(), faceMask, kReflectionProbeStepRenderFaces});
}

void ReflectionProbeRegistry::ProcessRefreshQueues(const ReflectionProbeRenderFunctions* render)
{
    const QualitySetting* quality = GetCurrentQualityLevel();
    m_CachedQualityFlag = quality != nullptr ? quality->realtimeReflectionProbes : 1;
    // With realtime probes switched off, the queues are left as they are and their tasks wait
    // until the quality level allows them again.
    if (m_CachedQualityFlag == 0)
        return;
    m_SchedulingAllowed = 0;
    // Borrowed for this call only and reset at the end. RenderProbeFaces and FilterMips treat a
    // null table as nothing to draw.
    m_Render = render;
    // No realtime GI runs in this player: its lighting always counts as ready, so on-awake
    // probes never wait.
    const bool lightingReady = true;
    for (size_t i = 0; i < m_ImmediateTasks.size();)
    {
        // Taken as a copy, because the queue entry is cleared before the task runs.
        const ReflectionProbeRefreshTask task = m_ImmediateTasks[i];
        const ReflectionProbe* probe = ResolveRegisteredProbe(task.probe);
        if (probe != nullptr && probe->GetRefreshMode() == kReflectionProbeRefreshOnAwake && !lightingReady)
        {
            ++i;
            continue;
        }
        // Marked taken before it runs: a removal from inside the render leaves it as it is.
        m_ImmediateTasks[i].probe = 0;
        ExecuteTask(task);
        ++i;
    }
    // Only the front task runs, which spreads the cost: a sequence of four steps finishes after
    // four calls.
    if (!m_TimeSlicedTasks.empty())
    {
        const ReflectionProbeRefreshTask task = m_TimeSlicedTasks[0];
        m_TimeSlicedTasks[0].probe = 0;
        ExecuteTask(task);
    }
    // The purge comes last, once no index into the lists is in use, and before scheduling opens
    // again.
    PurgeDroppedTasks();
    m_Render = nullptr;
    m_SchedulingAllowed = 1;
}

// Erasing shifts the entries, so this must not run while a queue is being walked.
void ReflectionProbeRegistry::PurgeDroppedTasks()
{
    auto dropped = [](const ReflectionProbeRefreshTask& task) { return task.probe == 0; };
    m_ImmediateTasks.erase(std::remove_if(m_ImmediateTasks.begin(), m_ImmediateTasks.end(), dropped), m_ImmediateTasks.end());
    // Only the front of the FIFO runs per frame: the first dropped entries go, the order stays.
    m_TimeSlicedTasks.erase(std::remove_if(m_TimeSlicedTasks.begin(), m_TimeSlicedTasks.end(), dropped), m_TimeSlicedTasks.end());
}

bool ReflectionProbeRegistry::ExecuteTask(const ReflectionProbeRefreshTask& task)
{
    // The result is false when the probe is gone; a step that had nothing to do still counts as
    // done.
    ReflectionProbe* probe = ResolveRegisteredProbe(task.probe);
    if (probe == nullptr)
        return false;
    // The context is acquired by the first step that needs it and stays with the probe across the
    // later steps. It is null without a graphics device; the drawing and filter steps then do
    // nothing, yet finishing still clears the refresh state.
    if (probe->m_RenderContext == nullptr)
        probe->m_RenderContext = AcquireRenderContext(*probe);
    switch (task.step)
    {
    case kReflectionProbeStepRenderFaces:
        RenderProbeFaces(*probe, task.faceMask);
        return true;
    // Filtering is split in two so that time slicing can spread it: this step does mip 1, and the
    // final one does mip 2 and up before it publishes the result.
    case kReflectionProbeStepFilterFirstMip:
        if (probe->m_RenderContext != nullptr)
            FilterMips(*probe->m_RenderContext, 1, 1, false);
        return true;
    case kReflectionProbeStepFilterAndFinish:
        if (probe->m_RenderContext != nullptr)
            FilterMips(*probe->m_RenderContext, 2, -1, true);
        FinishRefresh(*probe);
        return true;
    case kReflectionProbeStepFullRefresh:
    {
        const int32_t bounces = CurrentReflectionBounces();
        const InstanceID id = probe->GetInstanceID();
        for (int32_t bounce = 0; bounce < bounces; ++bounce)
        {
            RenderProbeFaces(*probe, kReflectionProbeAllFaces);
            // The render may have run a script that removed or destroyed the probe.
            probe = ResolveRegisteredProbe(id);
            if (probe == nullptr)
                return false;
            if (probe->m_RenderContext == nullptr)
                probe->m_RenderContext = AcquireRenderContext(*probe);
            if (probe->m_RenderContext != nullptr)
            {
                FilterMips(*probe->m_RenderContext, 1, 1, false);
                FilterMips(*probe->m_RenderContext, 2, -1, true);
            }
            FinishRefresh(*probe);
        }
        return true;
    }
    default:
        return true;
    }
}

void ReflectionProbeRegistry::RenderProbeFaces(ReflectionProbe& probe, int32_t faceMask)
{
    // Read once, so that blanking the records and restoring them stay paired even if the setting
    // changes during the capture.
    const bool oneBounce = CurrentReflectionBounces() == 1;
    if (oneBounce)
    {
        // No probe shows in a first-bounce capture.
        const Vector4f noTexture = ComputeHDRDecodeValues(nullptr, 1.0f);
        // Every record points to the black cube while the capture runs. The rebuild at the end
        // restores them from the live probes.
        for (ReflectionProbeRecord& record : m_ProbeData.data)
        {
            record.textureID = static_cast<int32_t>(GetBlackCubeTextureID());
            record.hdrDecode = noTexture;
        }
    }
    ReflectionProbeRenderContext* context = probe.m_RenderContext;
    if (context != nullptr && context->first != nullptr && m_Render != nullptr)
    {
        RenderTexture& target = *context->first;
        if (probe.GetType() == kReflectionProbeTypeCube && m_Render->renderCubeFaces != nullptr)
        {
            // The old contents may be thrown away only when all six faces are redrawn. A partial
            // mask relies on the faces drawn by earlier steps.
            if (faceMask == kReflectionProbeAllFaces)
                target.DiscardContents();
            const ReflectionProbeCaptureSettings settings = MakeReflectionProbeCaptureSettings(probe);
            // A named object, so the probe's shadow distance holds until the end of the block,
            // after the render call.
            const ReflectionProbeShadowDistanceScope shadows(probe.GetShadowDistance());
            // Above zero exactly while cube faces are being drawn; a nested capture raises it to
            // 2.
            ++ReflectionProbeRenderDepth;
            m_Render->renderCubeFaces(m_ProbeCamera, settings, target, static_cast<uint32_t>(faceMask));
            --ReflectionProbeRenderDepth;
        }
        else if (probe.GetType() == kReflectionProbeTypeCard)
            probe.RenderCard(target);
    }
    // This reads the registered list and not the probe passed in, which the capture may have
    // removed.
    if (oneBounce)
        RebuildProbeData();
}

void ReflectionProbeRegistry::FilterMips(ReflectionProbeRenderContext& context, int32_t firstMip, int32_t lastMip, bool final)
{
    // A card's picture is a 2D texture: the cube convolution does not apply to it.
    if (context.first == nullptr || context.second == nullptr || context.first->GetMipmapCount() <= 1 ||
        context.first->GetDimension() != kTexDimCube)
        return;
    // The filter draws nothing for -1: the real last level is passed.
    if (lastMip < 0)
        lastMip = context.first->GetMipmapCount() - 1;
    // Level 0 is the captured picture itself; the callers here start at 1 or 2.
    if (m_Render != nullptr && m_Render->filterCubemapMips != nullptr)
        m_Render->filterCubemapMips(*context.first, *context.second, kReflectionProbeAllFaces, firstMip, lastMip, final);
}

void ReflectionProbeRegistry::FinishRefresh(ReflectionProbe& probe)
{
    // The copy comes before the record update and before the context is given up, since it still
    // reads the context's textures.
    if (probe.m_RenderContext != nullptr)
        probe.CopyRefreshResult(*probe.m_RenderContext, DeviceSupportsMipMappedCubes());
    else
    {
        // With no context there is nothing to copy, but the refresh must still end: the flag is
        // cleared and the frame noted.
        probe.m_RefreshInProgress = false;
        const TimeManager* time = TimeManagerInstance();
        probe.m_LastCompletedRenderFrame = time != nullptr ? time->GetFrameCount() : 0;
    }
    // A probe without a record, such as a card, has nothing to update.
    if (probe.GetDataIndex() >= 0)
        UpdateProbeData(probe, probe.GetDataIndex());
    probe.m_DataDirty = false;
    // From here another probe with a matching description may take the context, so this probe must
    // let go of its pointer.
    if (probe.m_RenderContext != nullptr)
        probe.m_RenderContext->free = true;
    probe.m_RenderContext = nullptr;
}

// Returns a context that the registry owns and the probe borrows until it is marked free. A free
// one with the same description is reused; otherwise a new one is created. Null means there is no
// graphics device.
ReflectionProbeRenderContext* ReflectionProbeRegistry::AcquireRenderContext(ReflectionProbe& probe)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return nullptr;
    // A hostile stored size is clamped before it reaches the hash or an allocation.
    int32_t resolution = std::clamp(probe.GetResolution(), kMinBakedCubemapResolution, kMaxBakedCubemapResolution);
    // If a target texture exists, its width replaces the stored resolution.
    if (Texture* target = probe.GetTargetTexture() != 0 ? PPtr<Texture>::FromInstanceID(probe.GetTargetTexture()).Get() : nullptr)
        resolution = target->GetDataWidth();
    const uint64_t deviceValue = static_cast<uint64_t>(device->GetRenderer());
    const int32_t type = probe.GetType();
    const uint8_t hdr = probe.GetHDR() && IsHDRRenderTextureSupported() ? 1 : 0;
    const int32_t colorSpace = GetActiveColorSpace();
    // sRGB storage applies to low-range textures in linear space; an HDR texture does without it.
    const uint8_t sRGB = colorSpace == kColorSpaceLinear && hdr == 0 ? 1 : 0;
    // Everything that must agree for a context to be reused goes into one hash. Probes of size 128
    // and 256 therefore get separate contexts, while two alike can take turns with one.
    Hash128 hash;
    SpookyHash128(&deviceValue, sizeof(deviceValue), hash);
    SpookyHash128(&type, sizeof(type), hash);
    SpookyHash128(&resolution, sizeof(resolution), hash);
    SpookyHash128(&hdr, sizeof(hdr), hash);
    SpookyHash128(&colorSpace, sizeof(colorSpace), hash);
    SpookyHash128(&sRGB, sizeof(sRGB), hash);
    for (ReflectionProbeRenderContext* context : m_RenderContexts)
    {
        if (context->free && context->descriptorHash == hash)
        {
            context->free = false;
            return context;
        }
    }
    ReflectionProbeRenderContext* context = MORIX_NEW(ReflectionProbeRenderContext, kMemRenderer);
    context->descriptorHash = hash;
    context->free = false;
    context->ownsTextures = true;
    const bool mips = DeviceSupportsMipMappedCubes();
    context->first = probe.CreateRealtimeTexture(mips);
    context->second = probe.CreateRealtimeTexture(mips);
    // The IDs let DeleteContext find out later whether the textures still exist. A texture that
    // could not be created has ID 0, and the drawing code checks the pointers for null.
    context->firstID = context->first != nullptr ? context->first->GetInstanceID() : 0;
    context->secondID = context->second != nullptr ? context->second->GetInstanceID() : 0;
    m_RenderContexts.push_back(context);
    return context;
}

void ReflectionProbeRegistry::ReleaseFreeContexts(bool deleteTextures)
{
    // Compacts in place: contexts in use move to the front and free ones are deleted along the
    // way. For used, free, used the count ends at 2.
    size_t kept = 0;
    for (ReflectionProbeRenderContext* context : m_RenderContexts)
    {
        if (!context->free)
        {
            m_RenderContexts[kept++] = context;
            continue;
        }
        // Giving up ownership first makes DeleteContext free the context alone and leave its
        // textures alive.
        if (!deleteTextures)
            context->ownsTextures = false;
        DeleteContext(context);
    }
    // The new size is at most the old one, so this cuts the tail and exposes no uninitialised
    // entries.
    m_RenderContexts.resize_uninitialized(kept);
}

void ReflectionProbeRegistry::RefreshAllProbes()
{
    // IDs are collected first and each is resolved again, so the loop does not depend on the probe
    // list staying unchanged.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (ReflectionProbe* probe : m_Probes)
        ids.push_back(probe->GetInstanceID());
    const TimeManager* time = TimeManagerInstance();
    for (InstanceID id : ids)
    {
        ReflectionProbe* probe = ResolveRegisteredProbe(id);
        if (probe == nullptr)
            continue;
        // Each probe abandons its current refresh and context before the new request, whatever its
        // mode. Steps of an old time-sliced refresh still in the queue are not removed here.
        probe->m_RefreshInProgress = false;
        if (probe->m_RenderContext != nullptr)
            probe->m_RenderContext->free = true;
        probe->m_RenderContext = nullptr;
        probe->m_TargetTexture = 0;
        probe->m_DataDirty = true;
        ScheduleRefresh(kReflectionProbeStepFullRefresh, *probe, kReflectionProbeAllFaces);
        probe->m_CurrentRenderID = time != nullptr ? time->GetFrameCount() : 0;
    }
}

// Null before initialisation and after cleanup, so callers have to check.
ReflectionProbeRegistry* GetReflectionProbeRegistry() { return s_Registry; }

void InitializeReflectionProbeRegistry()
{
    // A second call does nothing, which also keeps the callbacks from being registered twice.
    if (s_Registry != nullptr)
        return;
    s_Registry = MORIX_NEW(ReflectionProbeRegistry, kMemRenderer);
    GetRenderSettingsChangeLists().defaultReflection.Register(&ForwardDefaultReflection);
    GetEngineCallbacks().activeSceneChanged.Register(&ReleaseFreeContextsOnSceneChange);
    GetEngineCallbacks().screenSizeChanged.Register(&RefreshAllProbesOnScreenChange);
}

void CleanupReflectionProbeRegistry()
{
    if (s_Registry == nullptr)
        return;
    // The callbacks go before the registry, so none can arrive while it is being destroyed. They
    // must match the three registered at initialisation.
    GetRenderSettingsChangeLists().defaultReflection.Unregister(&ForwardDefaultReflection);
    GetEngineCallbacks().activeSceneChanged.Unregister(&ReleaseFreeContextsOnSceneChange);
    GetEngineCallbacks().screenSizeChanged.Unregister(&RefreshAllProbesOnScreenChange);
    MORIX_DELETE(s_Registry, kMemRenderer);
    s_Registry = nullptr;
}
} // namespace morix
