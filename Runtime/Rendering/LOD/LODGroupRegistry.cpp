/*
 * Keeps one record per registered LOD group in a dense array and picks, for each camera, the bit
 * mask of levels to draw and their fade. A group's relative heights are turned into distances
 * once, when its record is filled, so selection only compares a scaled camera distance with them.
 * Slot 0 is a reserved zero record, which lets index 0 mean "not registered". Every camera state
 * holds mask and fade arrays parallel to the records, so adding, removing and clearing must change
 * them all together. Transform changes reach the records through UpdateChangedLODGroups, and
 * GetLODVisibility recomputes a camera's arrays when its last result is old enough.
 */
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Foundation/Containers/VersionedIndexPool.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/Renderers/LODSetVisibility.h"

namespace morix
{
namespace
{
// May be null: Init and Destroy both test it, and a registry initialised without the pool has set
// index 0 and holds no slot.
constinit VersionedIndexPool* s_LODSetIndexPool = nullptr;
constinit LODGroupRegistry* s_MainRegistry = nullptr;

void CreateLODSetIndexPoolAtStartup(void*) { CreateLODSetIndexPool(); }
void DestroyLODSetIndexPoolAtCleanup(void*) { DestroyLODSetIndexPool(); }
void CreateLODGroupRegistryAtStartup(void*) { CreateLODGroupRegistry(); }
void DestroyLODGroupRegistryAtCleanup(void*) { DestroyLODGroupRegistry(); }
// The pool has its own initialise order because the registry's Init takes a slot from it and its
// Destroy gives the slot back. The pool must therefore exist before the registry and outlive it.
const RegisterRuntimeInitializeAndCleanup s_LODSetIndexPoolRegistration(&CreateLODSetIndexPoolAtStartup, &DestroyLODSetIndexPoolAtCleanup,
                                                                        kRuntimeInitializeOrderRegistries);
const RegisterRuntimeInitializeAndCleanup s_LODGroupRegistryRegistration(&CreateLODGroupRegistryAtStartup,
                                                                         &DestroyLODGroupRegistryAtCleanup, kRuntimeInitializeOrderDefault);

// The value of slot 0 and the starting value of each added record. The vector is set by hand so
// that the result does not depend on its default constructor.
LODGroupRecord ZeroLODGroupRecord()
{
    LODGroupRecord record{};
    record.worldReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    return record;
}

// Finds the group's place in its transform hierarchy. When it returns false, out is left untouched
// and must not be read.
bool GetLODGroupElement(const LODGroup& group, TransformHierarchyHandle& out)
{
    GameObject* gameObject = group.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr || transform->GetHierarchy() == nullptr)
        return false;
    out = transform->GetHierarchyHandle();
    return true;
}

// Exactly one renderer in the last LOD, and it is a billboard renderer (or derived).
bool HasLODBillboardTail(const LODGroup& group)
{
    const int32_t count = group.GetLODCount();
    if (count <= 0)
        return false;
    const LOD& last = group.GetLOD(count - 1);
    if (last.renderers.size() != 1 || last.renderers[0].renderer == 0)
        return false;
    // Looking the type up by name avoids depending on the billboard class here; when no such type
    // is registered, no group has a billboard tail.
    const TypeRecord* billboard = FindTypeByName("BillboardRenderer");
    if (billboard == nullptr)
        return false;
    Object* object = DereferenceInstanceID(last.renderers[0].renderer);
    return object != nullptr && object->IsDerivedFrom(billboard);
}

// The local reference point carried up the parent chain: scale, rotate, add at each level.
void UpdateLODGroupReferencePoints(void* userData, uint32_t, const TransformHierarchyHandle* handles, const uint64_t*, uint32_t count)
{
    LODGroupRegistry& registry = *static_cast<LODGroupRegistry*>(userData);
    for (uint32_t k = 0; k < count; ++k)
    {
        const TransformHierarchy& hierarchy = *handles[k].hierarchy;
        Transform* transform = hierarchy.transforms[handles[k].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        LODGroup* group = gameObject != nullptr ? gameObject->QueryComponent<LODGroup>() : nullptr;
        if (group == nullptr)
            continue;
        // Index 0 is the reserved slot, so a group holding it is not registered and has no record
        // to write.
        const uint32_t index = group->GetLODGroupIndex();
        if (index == 0 || index >= registry.GetRecordCount())
            continue;
        Vector3f point = group->GetLocalReferencePoint();
        // Each pass takes the point from an element's local space to its parent's, and index -1
        // ends the walk above the root. With scale 2, no rotation and position (5, 0, 0), the
        // point (1, 0, 0) becomes (7, 0, 0), which is the input for the parent.
        for (int32_t element = static_cast<int32_t>(handles[k].index); element != -1; element = hierarchy.parentIndices[element])
        {
            const TransformTRS& trs = hierarchy.localTRS[element];
            point = Vector3f(point.x * trs.scale.x, point.y * trs.scale.y, point.z * trs.scale.z);
            point = RotateVectorByQuat(Quaternionf(trs.rotation.x, trs.rotation.y, trs.rotation.z, trs.rotation.w), point);
            point = point + Vector3f(trs.position.x, trs.position.y, trs.position.z);
        }
        // Only the point is written. Thresholds and fades depend on the world size, and scale
        // changes rebuild those through UpdateLODGroup.
        registry.GetRecord(index).worldReferencePoint = point;
    }
}
} // namespace

uint32_t GetLODFadeBits(float fade) { return std::bit_cast<uint32_t>(fade); }
float LODFadeFromBits(uint32_t bits) { return std::bit_cast<float>(bits); }
// Clears bit 1 before comparing, so two patterns that differ only in that bit both pass. The test
// is on bits, not on float values.
bool IsAnimatedLODFade(float fade) { return (GetLODFadeBits(fade) & ~2u) == kLODFadeAnimatedBits; }

// Turns relative heights into distances by worldSize / height: size 2 with heights 0.5, 0.25 and
// 0.1 gives thresholds 4, 8 and 20. It leaves the record's group and forced mask alone. The result
// is true when the eighth level has renderers and should fade out, which the eight-bit mask cannot
// express.
bool FillLODGroupRecord(LODGroupRecord& record, const LODGroupRecordSource& source, const Vector3f& worldReferencePoint, float worldSize)
{
    // Data that skipped the consistency check never indexes past the eight slots.
    const int32_t n = std::clamp(source.lodCount, 0, kMaximumLODLevels);
    record.worldReferencePoint = worldReferencePoint;
    record.worldSize = worldSize;
    record.lodCount = static_cast<uint32_t>(n);
    record.cullDistance = 0.0f;
    std::fill(std::begin(record.thresholds), std::end(record.thresholds), 0.0f);
    std::fill(std::begin(record.fades), std::end(record.fades), 0.0f);
    if (n == 0)
        return false;

    // Levels before this index use the percentage fade, the rest a band or an animation. With four
    // levels in percentage mode it is 3, or 2 with a billboard tail, so the level before the
    // billboard cross-fades into it. The max keeps it at 0 for a single level, and in other modes
    // all levels cross-fade.
    int32_t crossFadeStart = 0;
    if (source.fadeMode == kLODFadeModePercentage)
        crossFadeStart = source.billboardTail ? std::max(n, 2) - 2 : n - 1;
    // A world size of almost zero squeezes the thresholds together, so such a group switches
    // without fading.
    const bool fades = std::fabs(worldSize) > 1e-6f && source.fadeMode != kLODFadeModeNone;
    const float* h = source.screenRelativeHeights;
    const float* w = source.fadeTransitionWidths;
    float cullDistance = worldSize / h[0];
    bool cannotFadeToCulled = false;
    for (int32_t i = 0; i < n; ++i)
    {
        record.fades[i] = 0.0f;
        record.thresholds[i] = worldSize / h[i];
        // Takes the largest threshold rather than the last, because nothing here requires the
        // heights to descend.
        cullDistance = std::max(cullDistance, record.thresholds[i]);
        if (!fades)
            continue;
        if (i < crossFadeStart)
        {
            record.fades[i] = LODFadeFromBits(kLODFadePercentageBits);
            continue;
        }
        if (source.animateCrossFading)
        {
            // Only levels after the start level animate from their predecessor. The start level
            // has either no predecessor or one that uses the percentage fade.
            record.fades[i] = LODFadeFromBits(i > crossFadeStart ? kLODFadeAnimatedFromPreviousBits : kLODFadeAnimatedBits);
            // Index 7 already uses the top bit of the mask, so no bit is left for the culled state
            // that the last level would fade into.
            if (i > 6)
            {
                cannotFadeToCulled = source.lastLODHasRenderers;
                break;
            }
            continue;
        }
        if (i > 6)
        {
            cannotFadeToCulled = source.lastLODHasRenderers;
            break;
        }
        // A width of almost zero leaves the fade at 0, which means a hard switch at the threshold.
        if (w[i] > 1e-5f)
        {
            const float previous = i == 0 ? 1.0f : h[i - 1];
            // The band is the stretch of distance before the threshold in which the fade runs.
            // With size 1, heights 0.5 then 0.25 and width 0.5, the second level ends at 4 and its
            // band starts at 1 / 0.375, about 2.67, so the band is about 1.33. Heights that do not
            // descend can make it negative, and it is then stored as 0.
            const float band = worldSize / h[i] - worldSize / ((previous - h[i]) * w[i] + h[i]);
            record.fades[i] = band > 0.0f ? band : 0.0f;
        }
    }
    record.cullDistance = cullDistance;
    return cannotFadeToCulled;
}

namespace
{
// Past the cull distance (or the last level): nothing, or with an animated fade on the last
// level the cross-fade from it into culled, one step per call.
[[gnu::always_inline]] inline void SelectCulledLOD(const LODGroupRecord& record, uint32_t n, uint8_t& mask, float& fade, float step)
{
    // The test for 0 must come first because fades[n - 1] is read after it. Eight levels leave no
    // bit for the culled state, so they vanish at once.
    if (n == 0 || n > 7 || !IsAnimatedLODFade(record.fades[n - 1]))
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    // Culled is treated as one more level past the last: with three levels the last is bit 4 and
    // culled is bit 8, a bit that no LOD of the group owns.
    const uint8_t culled = static_cast<uint8_t>(1u << n);
    const uint8_t last = static_cast<uint8_t>(1u << (n - 1));
    // Without a time step a fade could never advance, so the culled state is taken directly.
    if (step <= 0.0f)
    {
        mask = culled;
        fade = 0.0f;
    }
    else if (mask == last)
    {
        // The fade belongs to the nearer level of the pair, here the last LOD, so it starts at 1
        // and falls to 0 over the following calls.
        mask = static_cast<uint8_t>(last | culled);
        fade = 1.0f;
    }
    else if (mask == (last | culled))
    {
        fade -= step;
        if (fade <= 0.0f)
        {
            mask = culled;
            fade = 0.0f;
        }
    }
    else
    {
        // Reached when already culled, and when the group jumps here from a level other than the
        // last or from an empty mask. None of these has a fade to run.
        mask = culled;
        fade = 0.0f;
    }
}

// An animated fade into level bit b: a cross-fade begun (or one step further) from the
// previous level (when the level's fade animates from it) or from the next one. False when
// the mask is neither, and the level is then simply selected.
[[gnu::always_inline]] inline bool StepAnimatedLODFade(uint8_t b, uint32_t bits, uint8_t& mask, float& fade, float step)
{
    // FillLODGroupRecord gives this marker only to levels after the start one, never to level 0,
    // so in its records b >> 1 is not 0.
    if (bits == kLODFadeAnimatedFromPreviousBits)
    {
        const uint8_t previous = static_cast<uint8_t>(b >> 1);
        if (mask == previous)
        {
            mask = static_cast<uint8_t>(b | previous);
            // The camera is moving away: the nearer, previous level starts fully visible and its
            // fade falls. With a step of 0.2 it reaches 0 after five further calls, give or take
            // rounding.
            fade = 1.0f;
            return true;
        }
        if (mask == (b | previous))
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                mask = b;
                fade = 0.0f;
            }
            return true;
        }
    }
    // The top bit has no next level; shifted left, it would fall out of the eight-bit mask.
    if (b != 0x80)
    {
        const uint8_t next = static_cast<uint8_t>(b << 1);
        if (mask == next)
        {
            mask = static_cast<uint8_t>(b | next);
            // The camera is coming closer: this level is now the nearer one of the pair, so its
            // fade starts at 0 and rises to 1.
            fade = 0.0f;
            return true;
        }
        // Also catches a fade that is turned round halfway. If level 0 was fading into level 1 and
        // had reached 0.6 when the camera came back, the fade climbs again from 0.6 instead of
        // restarting.
        if (mask == (b | next))
        {
            fade += step;
            if (fade >= 1.0f)
            {
                mask = b;
                // A finished fade is stored as 0 together with a single-bit mask, the same state
                // as a plain selection.
                fade = 0.0f;
            }
            return true;
        }
    }
    return false;
}

// The level the metric falls in, from startLevel on, and its fade: banded near the level's
// threshold, the percentage across the level, or the animated cross-fade.
[[gnu::always_inline]] inline void SelectLODInPlace(const LODGroupRecord& record, uint32_t startLevel, uint32_t startBit, uint8_t& mask,
                                                    float& fade, float metric, float step)
{
    const uint32_t n = std::min<uint32_t>(record.lodCount, kMaximumLODLevels);
    // The metric grows with distance, so reaching the cull distance means too small to draw. A
    // start level past the group's last one leaves no level to pick and also ends up culled.
    if (metric >= record.cullDistance || startLevel >= n)
    {
        SelectCulledLOD(record, n, mask, fade, step);
        return;
    }

    uint32_t i = startLevel;
    uint32_t bit = startBit;
    while (metric >= record.thresholds[i])
    {
        ++i;
        bit <<= 1;
        // Possible although the metric is below the cull distance, when a skipped level has the
        // largest threshold. With thresholds 10 and 5, start level 1 and metric 7, the cull
        // distance is 10 but no level from 1 on reaches 7.
        if (i == n)
        {
            mask = 0;
            fade = 0.0f;
            return;
        }
    }
    const uint8_t b = static_cast<uint8_t>(bit);
    const float f = record.fades[i];
    const uint32_t bits = GetLODFadeBits(f);
    // A positive fade is a band width. The percentage and animated markers must not compare
    // greater than 0, or they would be taken for one here.
    if (f > 0.0f)
    {
        const float band = record.thresholds[i] - metric;
        if (f > band)
        {
            // Both levels are drawn inside the band, and the fade is the share of it still ahead.
            // With threshold 4, band 1.33 and metric 3 the fade is about 0.75. After the last
            // level the second bit is the culled one.
            mask = static_cast<uint8_t>(b | (b << 1));
            fade = band / f;
        }
        else
        {
            mask = b;
            fade = 0.0f;
        }
        return;
    }
    if (bits == kLODFadePercentageBits)
    {
        mask = b;
        // Level 0 has no earlier threshold, so its range starts at worldSize, the distance at
        // which the relative height is 1. With size 1 and threshold 2, a metric of 1.5 gives a
        // fade of 0.5.
        const float low = i == 0 ? record.worldSize : record.thresholds[i - 1];
        fade = (metric - low) / (record.thresholds[i] - low);
        return;
    }
    // Animated levels depend on the mask and fade left by the previous call, so callers must pass
    // the same storage each time. With no step, or no neighbouring level in the mask, the level is
    // selected directly.
    if (IsAnimatedLODFade(f) && step > 0.0f && StepAnimatedLODFade(b, bits, mask, fade, step))
        return;
    mask = b;
    fade = 0.0f;
}
} // namespace

void SelectLOD(const LODGroupRecord& record, uint32_t startLevel, uint32_t startBit, uint8_t& mask, float& fade, float metric, float step)
{
    SelectLODInPlace(record, startLevel, startBit, mask, fade, metric, step);
}

// ---- The registry.

LODGroupRegistry::LODGroupRegistry(MemoryLabel label, uint32_t maximumRecords)
    : m_Label(label)
    , m_MaximumRecords(maximumRecords)
    , m_Records(label)
    , m_CameraStates(label)
{
}

// Running Destroy a second time does nothing more, so the registry may already have been destroyed
// explicitly.
LODGroupRegistry::~LODGroupRegistry() { Destroy(); }

void LODGroupRegistry::Init(MemoryLabel label)
{
    // Must come before the label changes, because camera states are deleted under the label they
    // were allocated with.
    Destroy();
    m_Label = label;
    m_Records.SetLabel(label);
    m_CameraStates.SetLabel(label);
    m_LODSetIndex = 0;
    m_HoldsSetIndex = false;
    if (s_LODSetIndexPool != nullptr)
    {
        const uint32_t slot = s_LODSetIndexPool->Allocate();
        // The pool returns 0 for failure, so slots count from 1 while set indices count from 0.
        // The flag tells a held index 0 from no index at all.
        if (slot != 0)
        {
            m_LODSetIndex = static_cast<int32_t>(slot) - 1;
            m_HoldsSetIndex = true;
        }
    }
    m_LODBias = 1.0f;
    m_MaximumLODLevel = 0;
    m_CrossFadeAnimationDuration = 0.5f;
    // Fills the reserved slot. Without it the first group would get index 0, which callers read as
    // not registered.
    m_Records.push_back(ZeroLODGroupRecord());
}

// Removes slot 0 as well, so Init must run again before any group is added.
void LODGroupRegistry::Destroy()
{
    while (!m_CameraStates.empty())
        FreeCameraState(m_CameraStates.size() - 1);
    if (m_HoldsSetIndex && s_LODSetIndexPool != nullptr)
        s_LODSetIndexPool->Free(static_cast<uint32_t>(m_LODSetIndex + 1));
    m_HoldsSetIndex = false;
    m_CameraStates.ReleaseStorage();
    m_Records.ReleaseStorage();
}

void LODGroupRegistry::Reserve(size_t count)
{
    m_Records.reserve(count);
    for (CameraLODState* state : m_CameraStates)
    {
        state->masks.reserve(count);
        state->fades.reserve(count);
    }
}

void LODGroupRegistry::Clear()
{
    // Keeps the reserved slot and the camera states, whose arrays are cut to the same length as
    // the records.
    m_Records.resize_initialized(1, ZeroLODGroupRecord());
    m_Records[0] = ZeroLODGroupRecord();
    for (CameraLODState* state : m_CameraStates)
    {
        state->masks.resize_initialized(1, 0);
        state->fades.resize_initialized(1, 0.0f);
    }
}

uint32_t LODGroupRegistry::AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, bool setTransformInterest, float worldSize)
{
    // The limit counts the reserved slot, so a maximum of 4 allows three groups.
    if (m_Records.size() >= m_MaximumRecords)
    {
        MORIX_LOG_WARNING_OBJECT(group.GetInstanceID(), "%s", "Reaching maximum allowed number of LODGroups. Skipping.");
        return 0;
    }
    const uint32_t index = static_cast<uint32_t>(m_Records.size());
    m_Records.push_back(ZeroLODGroupRecord());
    TransformHierarchyHandle element;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (setTransformInterest && dispatch != nullptr && GetLODGroupElement(group, element))
    {
        const int32_t systems[] = {m_PositionRotationSystem, m_ScaleSystem};
        for (int32_t system : systems)
        {
            // A system index of -1 means that system is not registered with the dispatch.
            if (system != -1)
                dispatch->SetSystemInterested(*element.hierarchy, static_cast<int32_t>(element.index), system, true);
        }
    }
    UpdateLODGroup(index, group, worldReferencePoint, worldSize);
    // Keeps the arrays as long as the records. Growing them may move their storage, so pointers
    // handed out earlier by GetLODVisibility must not be used after a group is added.
    for (CameraLODState* state : m_CameraStates)
    {
        state->masks.push_back(0);
        state->fades.push_back(0.0f);
    }
    // UpdateLODGroup never touches the forced mask, so a forced LOD survives refreshes and its
    // starting value is set here.
    m_Records[index].forcedLODMask = 0;
    return index;
}

void LODGroupRegistry::RemoveLODGroup(uint32_t index)
{
    if (index == 0 || index >= m_Records.size())
        return;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    TransformHierarchyHandle element;
    LODGroup* group = m_Records[index].group;
    // The interest test skips groups that were added without transform interest. The scale
    // interest was set together with the other one, so it is dropped under the same test.
    if (group != nullptr && dispatch != nullptr && m_PositionRotationSystem != -1 && GetLODGroupElement(*group, element) &&
        dispatch->IsSystemInterested(*element.hierarchy, static_cast<int32_t>(element.index), m_PositionRotationSystem))
    {
        dispatch->SetSystemInterested(*element.hierarchy, static_cast<int32_t>(element.index), m_PositionRotationSystem, false);
        if (m_ScaleSystem != -1)
            dispatch->SetSystemInterested(*element.hierarchy, static_cast<int32_t>(element.index), m_ScaleSystem, false);
    }
    const size_t last = m_Records.size() - 1;
    // The last record fills the gap: removing index 2 of records 0 to 4 moves record 4 to 2, and
    // its group is told so. SetLODGroupIndex runs before the copy, so it must not read the record
    // at the new index.
    if (last != index && m_Records[last].group != nullptr)
        m_Records[last].group->SetLODGroupIndex(index);
    m_Records[index] = m_Records[last];
    m_Records.pop_back();
    for (CameraLODState* state : m_CameraStates)
    {
        // Moves the last group's mask and fade along with its record, so a cross-fade in progress
        // goes on under the new index.
        state->masks[index] = state->masks[last];
        state->fades[index] = state->fades[last];
        state->masks.pop_back();
        state->fades.pop_back();
    }
}

void LODGroupRegistry::UpdateLODGroup(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    if (index >= m_Records.size())
        return;
    // Limits the count before the fixed arrays are filled, since the group's own list may hold
    // more than eight levels.
    const int32_t count = std::min(group.GetLODCount(), kMaximumLODLevels);
    float heights[kMaximumLODLevels] = {};
    float widths[kMaximumLODLevels] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        heights[i] = group.GetLOD(i).screenRelativeHeight;
        widths[i] = group.GetLOD(i).fadeTransitionWidth;
    }
    LODGroupRecordSource source;
    source.lodCount = count;
    source.screenRelativeHeights = heights;
    source.fadeTransitionWidths = widths;
    source.fadeMode = group.GetFadeMode();
    source.animateCrossFading = group.GetAnimateCrossFading();
    source.billboardTail = HasLODBillboardTail(group);
    // Only a full set of eight levels matters here, as shorter groups still have a free bit for
    // the culled state.
    source.lastLODHasRenderers = count == kMaximumLODLevels && !group.GetLOD(kMaximumLODLevels - 1).renderers.empty();
    LODGroupRecord& record = m_Records[index];
    record.group = &group;
    if (FillLODGroupRecord(record, source, worldReferencePoint, worldSize))
        MORIX_LOG_WARNING_OBJECT(group.GetInstanceID(), "Cross-fading from LOD%d to Culled is disabled.", kMaximumLODLevels - 1);
}

void LODGroupRegistry::SetForcedLODMask(uint32_t index, uint8_t mask)
{
    // The reserved slot is never forced, so a call for an unregistered group has no effect.
    if (index != 0 && index < m_Records.size())
        m_Records[index].forcedLODMask = mask;
}

CameraLODState* LODGroupRegistry::FindCameraState(InstanceID cameraInstanceID)
{
    for (CameraLODState* state : m_CameraStates)
    {
        if (state->cameraInstanceID == cameraInstanceID)
            return state;
    }
    return nullptr;
}

void LODGroupRegistry::GetLODVisibility(LODSetVisibility& out, InstanceID cameraInstanceID, const LodCameraParameters& parameters,
                                        float deltaTime)
{
    CameraLODState* state = FindCameraState(cameraInstanceID);
    bool isNew = false;
    if (state == nullptr)
    {
        state = MORIX_NEW(CameraLODState, m_Label, m_Label);
        state->cameraInstanceID = cameraInstanceID;
        state->masks.resize_initialized(m_Records.size(), 0);
        state->fades.resize_initialized(m_Records.size(), 0.0f);
        m_CameraStates.push_back(state);
        isNew = true;
    }
    // A new state is computed at once: within the first millisecond of the launch clock its
    // zero time would otherwise leave every group hidden for the camera's first cull.
    const double now = SecondsSinceLaunch();
    // Calls inside the interval return the stored arrays unchanged, so repeated requests by one
    // camera within it advance the fades only once.
    if (isNew || now - state->lastUpdateTime > kLODVisibilityUpdateInterval)
    {
        state->lastUpdateTime = now;
        ComputeLODs(parameters, state->masks.data(), state->fades.data(), deltaTime);
    }
    // The caller gets pointers into the camera state, not copies. They last until a group is added
    // or the state is freed; the count includes the reserved slot.
    out.masks = state->masks.data();
    out.fades = state->fades.data();
    out.count = m_Records.size();
}

void LODGroupRegistry::ComputeLODs(const LodCameraParameters& parameters, uint8_t* masks, float* fades, float deltaTime) const
{
    float size;
    // The visible height at distance 1, or the full view height when orthographic. A 90 degree
    // field of view gives 2 * tan(45 degrees) = 2.
    if (parameters.isOrthographic != 0)
        size = 2.0f * parameters.orthographicSize;
    else
        size = 2.0f * std::tan(parameters.fieldOfView / 360.0f * 2.0f * 3.1415927f * 0.5f);
    // Dividing by the bias shrinks every metric: in perspective, a bias of 2 keeps each level up
    // to twice the distance.
    size = size / m_LODBias;
    fades[0] = 0.0f;
    // A negative level counts as 0: the start bit must name a LOD.
    const uint32_t level = static_cast<uint32_t>(std::max(m_MaximumLODLevel, 0));
    // The shift is capped so that the bit stays within the mask. A level above 7 is not below any
    // group's level count, so SelectLODInPlace culls before using the bit.
    const uint32_t startBit = 1u << std::min<uint32_t>(level, 7);
    const float step = deltaTime / m_CrossFadeAnimationDuration;
    const bool orthographic = parameters.isOrthographic != 0;
    const Vector3f camera = parameters.cameraPosition;
    const float sizeSquared = size * size;
    const size_t count = m_Records.size();
    // The metrics of a run of records first, in a loop without branches, so that their square
    // roots overlap; then the selection of each.
    constexpr size_t kRun = 256;
    float metrics[kRun];
    for (size_t first = 1; first < count; first += kRun)
    {
        const size_t run = std::min(kRun, count - first);
        const LODGroupRecord* records = m_Records.data() + first;
        if (orthographic)
        {
            // Distance does not change the size on screen in an orthographic view, so all groups
            // share one metric.
            std::fill(metrics, metrics + run, size);
        }
        else
        {
            for (size_t k = 0; k < run; ++k)
            {
                const float dx = records[k].worldReferencePoint.x - camera.x;
                const float dy = records[k].worldReferencePoint.y - camera.y;
                const float dz = records[k].worldReferencePoint.z - camera.z;
                // Equals distance times size, in the same unit as the thresholds. At distance 10
                // with size 2 the metric is 20, exactly the threshold of a group of size 2 at
                // height 0.1, since it then fills 2 / 20 of the view.
                metrics[k] = std::sqrt((dx * dx + dy * dy + dz * dz) * sizeSquared);
            }
        }
        for (size_t k = 0; k < run; ++k)
        {
            const size_t g = first + k;
            // A forced mask bypasses the cull distance, the start level and the fades, and is
            // written as it stands.
            if (records[k].forcedLODMask != 0)
            {
                masks[g] = records[k].forcedLODMask;
                fades[g] = 0.0f;
                continue;
            }
            SelectLODInPlace(records[k], level, startBit, masks[g], fades[g], metrics[k], step);
        }
    }
}

// Fills the gap with the last state, so the order of cameras is not kept and a loop that frees
// must look at the same position again.
void LODGroupRegistry::FreeCameraState(size_t position)
{
    MORIX_DELETE(m_CameraStates[position], m_Label);
    m_CameraStates[position] = m_CameraStates.back();
    m_CameraStates.pop_back();
}

void LODGroupRegistry::RemoveCamera(InstanceID cameraInstanceID)
{
    for (size_t i = 0; i < m_CameraStates.size(); ++i)
    {
        if (m_CameraStates[i]->cameraInstanceID == cameraInstanceID)
        {
            FreeCameraState(i);
            // Stopping at the first match is enough, because GetLODVisibility adds a state only
            // when the camera has none.
            return;
        }
    }
}

void LODGroupRegistry::PruneStaleCameras() { PruneStaleCamerasAt(SecondsSinceLaunch()); }

// A camera not updated for longer than one cross-fade is dropped. If it returns it starts from
// empty masks, so its levels appear without a fade.
void LODGroupRegistry::PruneStaleCamerasAt(double now)
{
    size_t i = 0;
    while (i < m_CameraStates.size())
    {
        // The moved-in state is examined at the same place.
        if (static_cast<float>(now - m_CameraStates[i]->lastUpdateTime) > m_CrossFadeAnimationDuration)
            FreeCameraState(i);
        else
            ++i;
    }
}

void LODGroupRegistry::RegisterTransformSystems()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr)
        return;
    // The check for -1 keeps a repeated call from registering a second time. Scale has its own
    // system because it changes the thresholds, while a move or a turn only rewrites the reference
    // point.
    if (m_PositionRotationSystem == -1)
        m_PositionRotationSystem = dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation);
    if (m_ScaleSystem == -1)
        m_ScaleSystem = dispatch->RegisterSystem(kTransformChangeScale);
}

void LODGroupRegistry::UnregisterTransformSystems()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(m_PositionRotationSystem);
        dispatch->UnregisterSystem(m_ScaleSystem);
    }
    m_PositionRotationSystem = -1;
    m_ScaleSystem = -1;
}

// ---- Start-up, clean-up and the per-frame refresh.

LODGroupRegistry* GetLODGroupRegistry() { return s_MainRegistry; }

void CreateLODSetIndexPool()
{
    if (s_LODSetIndexPool != nullptr)
        return;
    // The pool object is allocated under kMemRenderer and must be deleted under the same label;
    // kMemUtility is only passed to the pool itself.
    s_LODSetIndexPool = MORIX_NEW(VersionedIndexPool, kMemRenderer, kMemUtility);
    s_LODSetIndexPool->Init(kMemUtility);
}

void DestroyLODSetIndexPool()
{
    if (s_LODSetIndexPool == nullptr)
        return;
    s_LODSetIndexPool->Reset();
    MORIX_DELETE(s_LODSetIndexPool, kMemRenderer);
    s_LODSetIndexPool = nullptr;
}

uint32_t GetLODSetIndexPoolSize() { return s_LODSetIndexPool != nullptr ? s_LODSetIndexPool->GetCount() : 0; }

void CreateLODGroupRegistry()
{
    if (s_MainRegistry != nullptr)
        return;
    auto* registry = MORIX_NEW(LODGroupRegistry, kMemRenderer, kMemRenderer);
    registry->Init(kMemRenderer);
    s_MainRegistry = registry;
    registry->RegisterTransformSystems();
}

void DestroyLODGroupRegistry()
{
    LODGroupRegistry* registry = s_MainRegistry;
    if (registry == nullptr)
        return;
    // Gives the set index back, so this has to run while the pool still exists.
    registry->Destroy();
    registry->UnregisterTransformSystems();
    s_MainRegistry = nullptr;
    MORIX_DELETE(registry, kMemRenderer);
}

void UpdateChangedLODGroups()
{
    LODGroupRegistry* registry = s_MainRegistry;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (registry == nullptr || dispatch == nullptr)
        return;
    // The dispatch takes a bit mask of systems: system index 3 becomes the mask 8.
    if (registry->GetPositionRotationSystem() != -1)
        dispatch->ForEachChangedHierarchy(uint64_t(1) << registry->GetPositionRotationSystem(), &UpdateLODGroupReferencePoints, registry,
                                          nullptr);
    if (registry->GetScaleSystem() == -1)
        return;
    dynamic_array<TransformHierarchyHandle> changed(kMemTempAlloc);
    dispatch->GetChangedTransforms(registry->GetScaleSystem(), changed);
    for (const TransformHierarchyHandle& handle : changed)
    {
        Transform* transform = handle.hierarchy->transforms[handle.index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        LODGroup* group = gameObject != nullptr ? gameObject->QueryComponent<LODGroup>() : nullptr;
        // A new scale changes the world size and may shift the reference point, so the whole
        // record is rebuilt. Unregistered groups are skipped, as index 0 would overwrite the
        // reserved record.
        if (group != nullptr && group->GetLODGroupIndex() != 0)
            registry->UpdateLODGroup(group->GetLODGroupIndex(), *group, group->GetWorldReferencePoint(), group->GetWorldSpaceSize());
    }
}
} // namespace morix
