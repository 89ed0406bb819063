/*
 * Combines the results of several input playables into one output, layer by layer from input 0
 * upward. Editing calls change the per-layer records and ask for a rebind where a change affects
 * binding data; AllocateBindings then turns those records into per-layer results, value masks and
 * root-motion flags. ProcessRootMotion and ProcessAnimation have each input evaluate into its own
 * result, cut that result's mask down to what the layer may write, and blend it into the output by
 * port weight. Records and binding arrays share the input index, so both passes first check that
 * their counts agree with the input count and leave the output cleared when they don't.
 */
#include "Modules/Animation/Playables/AnimationLayerMixerPlayable.h"

#include <cstring>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Animation/Assets/AvatarMask.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"

namespace morix
{
namespace
{
// The hand bits of a human mask's second word: the left and the right fingers.
constexpr uint32_t kLeftHandWord1Bit = 1u << 28;
constexpr uint32_t kRightHandWord1Bit = 1u << 29;

// The human mask is set to full explicitly, so a layer that was never given a mask lets every body
// part through.
AnimationLayerRecord NewRecord()
{
    AnimationLayerRecord record;
    record.humanMask = HumanPoseMaskFull();
    return record;
}

bool HasEntries(const SkeletonMask* mask) { return mask != nullptr && mask->m_Data.size() > 0; }

// Lets AllocateBindings note once per layer that masking would change nothing, which spares each
// pass the AND. Arrays without entries count as passing, so a mask over an empty value set passes
// too.
bool MaskPassesAll(const ValueArrayMask& mask)
{
    for (const BlobArray<bool>* array :
         {&mask.m_PositionValues, &mask.m_QuaternionValues, &mask.m_ScaleValues, &mask.m_FloatValues, &mask.m_IntValues})
        for (bool passes : *array)
            if (!passes)
                return false;
    return true;
}

// Whether a value of that ID may be written by a layer with this transform mask: an entry of
// weight above 0 with the ID as its path hash; ID 0 any entry of weight above 0.
bool TransformMaskPasses(const SkeletonMask& mask, uint32_t id)
{
    for (const SkeletonMaskElement& element : mask.m_Data)
        if (element.m_Weight > 0.0f && (id == 0 || element.m_PathHash == id))
            return true;
    return false;
}

// Path hash of the avatar's root-motion node. Success is reported through found because 0 is also
// what a failure returns. The index is tested for negative before the unsigned cast; otherwise -1
// would turn into a huge number and only the range test would catch it.
uint32_t RootMotionPathHash(const AvatarConstant* avatar, bool& found)
{
    found = false;
    if (avatar == nullptr || avatar->m_RootMotionBoneIndex < 0)
        return 0;
    const Skeleton* skeleton = avatar->m_AvatarSkeleton.Get();
    if (skeleton == nullptr || static_cast<uint32_t>(avatar->m_RootMotionBoneIndex) >= skeleton->m_Count || skeleton->m_ID.IsNull())
        return 0;
    found = true;
    return skeleton->m_ID.Get()[avatar->m_RootMotionBoneIndex];
}

// The layer's entry for a path hash: its weight, or none.
bool MaskWeightOf(const SkeletonMask& mask, uint32_t hash, float& weight)
{
    // The first entry with the hash decides, even when its weight is 0, whereas
    // TransformMaskPasses accepts any matching entry above 0. With two entries for one hash,
    // weights 0 then 1, this gives 0 and the other gives true. Without a match, weight is left as
    // the caller set it.
    for (const SkeletonMaskElement& element : mask.m_Data)
        if (element.m_PathHash == hash)
        {
            weight = element.m_Weight;
            return true;
        }
    return false;
}
} // namespace

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable() : m_LayerResults(kMemDynamicArray), m_Records(kMemDynamicArray) {}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    // Binding arrays and transform masks both come from the playable's allocator and are held by
    // raw pointers, so they have to be returned by hand before the members go away.
    DeallocateBindings();
    for (AnimationLayerRecord& record : m_Records)
        SkeletonMaskFree(record.transformMask, GetAllocator());
    m_Records.clear();
}

// Returns false when the graph handle resolves to nothing or the playable can't be added. The
// handle argument may be null, in which case the mixer is still created.
bool AnimationLayerMixerPlayable::Create(const PlayableGraphHandle& graphHandle, PlayableHandle* handle)
{
    PlayableGraph* graph = PlayableGraph::FromHandle(graphHandle);
    if (graph == nullptr)
        return false;
    AnimationLayerMixerPlayable* mixer = AddAnimationPlayable<AnimationLayerMixerPlayable>(*graph);
    if (mixer == nullptr)
        return false;
    if (handle != nullptr)
        *handle = mixer->GetHandle();
    return true;
}

void AnimationLayerMixerPlayable::SyncLayerRecords()
{
    const size_t count = static_cast<size_t>(GetInputCount());
    // Records own their transform masks through a raw pointer, so masks of layers past the new
    // count are freed before resize drops them. Going from 4 inputs to 2 frees the masks of
    // records 2 and 3 and keeps records 0 and 1 as they were.
    for (size_t i = count; i < m_Records.size(); ++i)
        SkeletonMaskFree(m_Records[i].transformMask, GetAllocator());
    const size_t previous = m_Records.size();
    m_Records.resize(count);
    for (size_t i = previous; i < count; ++i)
        m_Records[i] = NewRecord();
    // The per-layer binding arrays were sized for the old count. Until a rebind replaces them, the
    // count check in both passes fails and the mixer contributes nothing.
    RequestRebind(this);
}

// Called by the setters before they index m_Records, so a valid layer index finds its record even
// if the input count changed by another route. A rebind is asked for only on a real difference.
void AnimationLayerMixerPlayable::SyncIfNeeded()
{
    if (m_Records.size() != static_cast<size_t>(GetInputCount()))
        SyncLayerRecords();
}

void AnimationLayerMixerPlayable::SetInputCount(int32_t count)
{
    // The base call goes first because the sync reads the count back through GetInputCount.
    AnimationPlayable::SetInputCount(count);
    SyncIfNeeded();
}

bool AnimationLayerMixerPlayable::ConnectInput(Playable* source, int32_t port)
{
    const bool connected = AnimationPlayable::ConnectInput(source, port);
    if (connected)
        SyncIfNeeded();
    return connected;
}

void AnimationLayerMixerPlayable::SetInputWeight(int32_t port, float weight)
{
    SyncIfNeeded();
    AnimationPlayable::SetInputWeight(port, weight);
    // Synced again so the records match whatever input count the base call leaves. A port outside
    // the records is then ignored here.
    SyncIfNeeded();
    if (port >= 0 && static_cast<size_t>(port) < m_Records.size())
        m_Records[static_cast<size_t>(port)].weight = weight;
}

void AnimationLayerMixerPlayable::OnDestroy()
{
    for (AnimationLayerRecord& record : m_Records)
    {
        SkeletonMaskFree(record.transformMask, GetAllocator());
        // Cleared because the destructor walks the same records again and would otherwise free the
        // mask a second time.
        record.transformMask = nullptr;
    }
    AnimationPlayable::OnDestroy();
}

// Changes only the record's weight, which gates event collection. The blend in both passes uses
// the port weight, which SetInputWeight sets along with the record.
void AnimationLayerMixerPlayable::SetLayerWeight(int32_t index, float weight)
{
    SyncIfNeeded();
    if (AnimationLayerRecord* record = GetLayerRecord(index))
        record->weight = weight;
}

bool AnimationLayerMixerPlayable::IsLayerAdditive(int32_t index) const
{
    const AnimationLayerRecord* record = GetLayerRecord(index);
    return record != nullptr && record->additive;
}

// No rebind is needed: both passes read the flag from the record each time they run.
void AnimationLayerMixerPlayable::SetLayerAdditive(int32_t index, bool additive)
{
    SyncIfNeeded();
    if (AnimationLayerRecord* record = GetLayerRecord(index))
        record->additive = additive;
}

void AnimationLayerMixerPlayable::SetLayerMask(int32_t index, const HumanPoseMask& humanMask, const SkeletonMask* transformMask)
{
    SyncIfNeeded();
    AnimationLayerRecord* record = GetLayerRecord(index);
    if (record == nullptr)
        return;
    record->humanMask = humanMask;
    SkeletonMaskFree(record->transformMask, GetAllocator());
    record->transformMask =
        HasEntries(transformMask) ? SkeletonMaskAlloc(transformMask->m_Data.size(), transformMask->m_Data.data(), GetAllocator()) : nullptr;
    // The layer's value mask and root-motion flag are worked out from the transform mask at
    // binding, so a new one has no effect until the rebind. The human mask is read from the record
    // on each pass and doesn't depend on it.
    RequestRebind(this);
}

void AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(int32_t index, const AvatarMask& mask)
{
    // A temporary: SetLayerMask keeps its own copy under the playable's allocator.
    HeapBlobAllocator scratch(kMemTempAlloc);
    SkeletonMask* transformMask = mask.GetSkeletonMask(scratch);
    SetLayerMask(index, mask.GetHumanPoseMask(), transformMask);
    // Freed through the same allocator that made it; the layer has its own copy by now.
    SkeletonMaskFree(transformMask, scratch);
}

const AnimationLayerRecord* AnimationLayerMixerPlayable::GetLayerRecord(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_Records.size() ? &m_Records[static_cast<size_t>(index)] : nullptr;
}

AnimationLayerRecord* AnimationLayerMixerPlayable::GetLayerRecord(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < m_Records.size() ? &m_Records[static_cast<size_t>(index)] : nullptr;
}

// Bounded by the layer count of the last binding, not by the current input count. Null before
// binding, and also for a layer bound without a value layout.
const ValueArrayMask* AnimationLayerMixerPlayable::GetLayerValueMask(int32_t index) const
{
    return index >= 0 && index < m_LayerCount ? m_LayerValueMasks[index] : nullptr;
}

bool AnimationLayerMixerPlayable::GetLayerRootMotion(int32_t index) const
{
    return index >= 0 && index < m_LayerCount && m_LayerRootMotion[index] != 0;
}

// Frees each result's parts before the result itself, since the pointers to them live inside it.
// Entries can be null where an allocation failed.
void AnimationLayerMixerPlayable::FreeLayerResults()
{
    for (AnimationEvaluationOutput* result : m_LayerResults)
    {
        if (result == nullptr)
            continue;
        AnimationEvaluationOutputFree(*result, GetAllocator());
        GetAllocator().Deallocate(result);
    }
    m_LayerResults.clear();
}

void AnimationLayerMixerPlayable::AllocateBindings(const AnimationEvaluationConstant& constant)
{
    if (IsBound())
        return;
    SyncIfNeeded();
    AnimationAllocator& allocator = GetAllocator();
    const int32_t n = GetInputCount();
    if (m_LayerResults.size() != static_cast<size_t>(n))
    {
        FreeLayerResults();
        for (int32_t i = 0; i < n; ++i)
        {
            AnimationEvaluationOutput* result = allocator.Construct<AnimationEvaluationOutput>(alignof(AnimationEvaluationOutput));
            if (result != nullptr && !AnimationEvaluationOutputAlloc(constant, allocator, *result))
            {
                // A failed AnimationEvaluationOutputAlloc has already given back the parts it
                // made, so only the record is left to release.
                allocator.Deallocate(result);
                result = nullptr;
            }
            // A failed result is stored as null instead of being left out, so that index i still
            // means layer i. The passes skip such a layer.
            m_LayerResults.push_back(result);
        }
    }
    const Human* human = constant.avatar != nullptr ? constant.avatar->m_Human.Get() : nullptr;
    m_HasLeftHand = human != nullptr && human->m_HasLeftHand;
    m_HasRightHand = human != nullptr && human->m_HasRightHand;
    bool hasRootMotionNode = false;
    const uint32_t rootMotionHash = RootMotionPathHash(constant.avatar, hasRootMotionNode);
    if (n > 0)
    {
        m_LayerValueMasks = static_cast<ValueArrayMask**>(allocator.Allocate(sizeof(ValueArrayMask*) * size_t(n), alignof(void*)));
        // One block holds two byte arrays of n entries: the root-motion flags, then the passes-all
        // flags. With 3 layers, bytes 0 to 2 are the former and bytes 3 to 5 the latter.
        m_LayerRootMotion = static_cast<uint8_t*>(allocator.Allocate(2 * size_t(n), 1));
        // Both blocks or neither. On failure m_LayerCount stays 0, so the passes see a count
        // mismatch instead of reading arrays that don't exist.
        if (m_LayerValueMasks != nullptr && m_LayerRootMotion != nullptr)
        {
            std::memset(m_LayerValueMasks, 0, sizeof(ValueArrayMask*) * size_t(n));
            // Root motion starts allowed and is narrowed only by a transform mask with entries; a
            // layer without one keeps the 1.
            std::memset(m_LayerRootMotion, 1, size_t(n));
            m_LayerMaskPassesAll = m_LayerRootMotion + n;
            std::memset(m_LayerMaskPassesAll, 0, size_t(n));
            m_LayerCount = n;
            for (int32_t i = 0; i < n; ++i)
            {
                // The layer's values start at the rest pose, so slots its input never writes hold
                // a defined value.
                if (m_LayerResults[i] != nullptr && m_LayerResults[i]->values != nullptr && constant.defaultValues != nullptr)
                    ValueArrayCopy(*constant.defaultValues, *m_LayerResults[i]->values);
                // Without a binding table (a controller that never woke) a layer has no mask.
                ValueArrayMask* mask =
                    constant.valueConstant != nullptr ? ValueArrayMaskAlloc(*constant.valueConstant, allocator) : nullptr;
                m_LayerValueMasks[i] = mask;
                if (mask == nullptr)
                    continue;
                ValueArrayMaskFill(*mask, true);
                const SkeletonMask* transforms = m_Records[i].transformMask;
                if (HasEntries(transforms))
                {
                    // Each bound value finds its slot through its type's array and its index
                    // there. Float values take the default branch and keep the true set by the
                    // fill, so a transform mask doesn't restrict them.
                    for (const ValueConstant& value : constant.valueConstant->m_ValueArray)
                    {
                        const bool passes = TransformMaskPasses(*transforms, value.m_ID);
                        switch (value.m_Type)
                        {
                            case kPositionType: mask->m_PositionValues[value.m_Index] = passes; break;
                            case kQuaternionType: mask->m_QuaternionValues[value.m_Index] = passes; break;
                            case kScaleType: mask->m_ScaleValues[value.m_Index] = passes; break;
                            case kIntType: mask->m_IntValues[value.m_Index] = passes; break;
                            default: break;
                        }
                    }
                    float weight = 0.0f;
                    // Layer 0 may give generic root motion whatever its mask says. A higher layer
                    // with a transform mask needs an entry for the root-motion node with weight
                    // above 0; when the avatar has no such node, the flag becomes 0.
                    m_LayerRootMotion[i] =
                        i == 0 || (hasRootMotionNode && MaskWeightOf(*transforms, rootMotionHash, weight) && weight > 0.0f);
                }
                m_LayerMaskPassesAll[i] = MaskPassesAll(*mask) ? 1 : 0;
            }
        }
        else
        {
            allocator.Deallocate(m_LayerValueMasks);
            allocator.Deallocate(m_LayerRootMotion);
            m_LayerValueMasks = nullptr;
            m_LayerRootMotion = nullptr;
            m_LayerMaskPassesAll = nullptr;
        }
    }
    AnimationPlayable::AllocateBindings(constant);
}

void AnimationLayerMixerPlayable::DeallocateBindings()
{
    AnimationAllocator& allocator = GetAllocator();
    // The masks go first, while the pointer array and its count are still valid.
    for (int32_t i = 0; i < m_LayerCount; ++i)
        ValueArrayMaskFree(m_LayerValueMasks[i], allocator);
    if (m_LayerValueMasks != nullptr)
        allocator.Deallocate(m_LayerValueMasks);
    if (m_LayerRootMotion != nullptr)
        allocator.Deallocate(m_LayerRootMotion);
    m_LayerValueMasks = nullptr;
    m_LayerRootMotion = nullptr;
    // Only cleared, never freed by itself: it points into the m_LayerRootMotion block released
    // above.
    m_LayerMaskPassesAll = nullptr;
    m_LayerCount = 0;
    FreeLayerResults();
    AnimationPlayable::DeallocateBindings();
}

void AnimationLayerMixerPlayable::RestrictToLayerMask(int32_t layer, ValueArrayMask& mask) const
{
    // The null test covers layers bound without a value layout. The AND can only clear bits in the
    // given mask, so a value the input didn't write is never marked as written here.
    if (m_LayerValueMasks[layer] != nullptr && m_LayerMaskPassesAll[layer] == 0)
        ValueArrayMaskAnd(*m_LayerValueMasks[layer], mask);
}

const ValueArray* AnimationLayerMixerPlayable::BaseValues(const AnimationEvaluationConstant& constant,
                                                          const AnimationEvaluationInput& input)
{
    return input.defaultValuesOverride != nullptr ? input.defaultValuesOverride : constant.defaultValues;
}

void AnimationLayerMixerPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                                    AnimationEvaluationOutput& output)
{
    // Motion records matter for generic root motion or for a humanoid. Values matter in this pass
    // when the root transform has slots, even in a root-only evaluation with writeValues off.
    const bool motion = constant.rootMotion || constant.humanoid;
    const bool values = constant.hasRootValues || input.writeValues;
    const int32_t count = GetInputCount();
    const bool bound = m_LayerCount == count && static_cast<int32_t>(m_Records.size()) == count;
    // A single override layer has nothing below it to blend with, so its input writes directly
    // into the output. An additive layer takes the general path, because it has to be added onto
    // the base values.
    if (count == 1 && bound && !m_Records[0].additive)
    {
        AnimationPlayable* only = ResolveAnimationInput(this, 0);
        if (only == nullptr)
            return;
        AnimationEvaluationInput layer = input;
        layer.layerMask = &m_Records[0].humanMask;
        layer.additive = false;
        only->ProcessRootMotion(constant, layer, output);
        // The layer's own result receives a copy of what the output got, limited to the parts in
        // use: the motion record, the root slots, and the full values and mask when writeValues is
        // set.
        AnimationEvaluationOutput* kept = m_LayerResults[0];
        if (kept == nullptr)
            return;
        if (motion && kept->rootMotion != nullptr && output.rootMotion != nullptr)
            MotionOutputCopy(*kept->rootMotion, *output.rootMotion, constant.rootMotion, constant.humanoid, m_Records[0].humanMask);
        kept->rootMotionValid = output.rootMotionValid;
        if (!values)
            return;
        RestrictToLayerMask(0, *output.mask);
        if (constant.hasRootValues)
        {
            ValueArrayCopyTQS(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, *output.values,
                              *kept->values);
            ValueArrayMaskCopyTQS(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, *output.mask,
                                  *kept->mask);
        }
        if (input.writeValues)
        {
            ValueArrayCopy(*output.values, *kept->values);
            ValueArrayMaskCopy(*output.mask, *kept->mask);
        }
        return;
    }

    // Motion and mask are cleared before the count check, so a mixer without inputs or with stale
    // bindings reports nothing written. rootMotionValid isn't cleared here; layers are OR-ed onto
    // the value the caller passed in.
    if (output.rootMotion != nullptr)
        MotionOutputReset(*output.rootMotion);
    ValueArrayMaskClear(*output.mask);
    if (count == 0 || !bound)
        return;
    const ValueArray* base = BaseValues(constant, input);
    for (int32_t i = 0; i < count; ++i)
    {
        const float w = GetInputWeight(i);
        AnimationPlayable* layerInput = w > 0.0f ? ResolveAnimationInput(this, i) : nullptr;
        AnimationEvaluationOutput* result = m_LayerResults[i];
        // Nothing is evaluated for a layer of weight 0 or less, one without a resolved input, one
        // whose input is still waiting out its delay, or one without a result. The layers below
        // show through unchanged.
        if (layerInput == nullptr || layerInput->GetDelay() > 0.0 || result == nullptr)
            continue;
        const AnimationLayerRecord& record = m_Records[i];
        AnimationEvaluationInput layer = input;
        layer.layerMask = &record.humanMask;
        layer.additive = record.additive;
        // Results are reused from pass to pass. Without clearing the mask and the flag, a value or
        // motion that the input no longer writes would be blended again from an earlier pass.
        ValueArrayMaskClear(*result->mask);
        result->rootMotionValid = 0;
        layerInput->ProcessRootMotion(constant, layer, *result);
        if (values)
        {
            RestrictToLayerMask(i, *result->mask);
            // With writeValues off, only the root position, rotation and scale slots are blended.
            if (input.writeValues)
                ValueArrayBlendLayer(*base, *result->values, *result->mask, record.additive, *output.values, *output.mask, w);
            else
                ValueArrayBlendLayerTQS(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, *base,
                                        *result->values, *result->mask, w, record.additive, *output.values, *output.mask);
        }
        // Additive layers don't blend into the motion record. For the others, the generic part
        // also needs the layer's root-motion flag from binding, while the humanoid part is
        // governed by the human mask.
        if (result->rootMotionValid != 0 && !record.additive && motion && output.rootMotion != nullptr && result->rootMotion != nullptr)
            MotionOutputLerp(*output.rootMotion, *result->rootMotion, constant.rootMotion && m_LayerRootMotion[i] != 0, constant.humanoid,
                             record.humanMask, w);
        output.rootMotionValid |= result->rootMotionValid;
    }
}

void AnimationLayerMixerPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                                   AnimationEvaluationOutput& output)
{
    const int32_t count = GetInputCount();
    const bool bound = m_LayerCount == count && static_cast<int32_t>(m_Records.size()) == count;
    if (count == 1 && bound && !m_Records[0].additive)
    {
        AnimationPlayable* only = ResolveAnimationInput(this, 0);
        if (only == nullptr)
            return;
        const HumanPoseMask& mask = m_Records[0].humanMask;
        AnimationEvaluationInput layer = input;
        layer.layerMask = &mask;
        layer.additive = false;
        only->ProcessAnimation(constant, layer, output);
        // The restriction comes after the evaluation because the mask is filled in by the input.
        RestrictToLayerMask(0, *output.mask);
        // No copy into the layer's own result: the layered passes clear a result's mask and
        // valid flags before its layer evaluates into it and read only what it then wrote, so
        // nothing reads what a pose pass left there.
        if (m_LayerResults[0] == nullptr)
            return;
        if (constant.humanoid && output.humanPose != nullptr)
            HumanPoseApplyMask(*output.humanPose, mask);
        return;
    }

    ValueArrayMaskClear(*output.mask);
    // Poses are optional and may be null. Those present are reset so that the layers blend onto a
    // known start instead of the previous pass's pose.
    for (HumanPose* pose : {output.humanPose, output.secondHumanPose})
        if (pose != nullptr)
            HumanPoseReset(*pose);
    if (count == 0 || !bound)
        return;
    const ValueArray* base = BaseValues(constant, input);
    for (int32_t i = 0; i < count; ++i)
    {
        const float w = GetInputWeight(i);
        AnimationPlayable* layerInput = w > 0.0f ? ResolveAnimationInput(this, i) : nullptr;
        AnimationEvaluationOutput* result = m_LayerResults[i];
        if (layerInput == nullptr || layerInput->GetDelay() > 0.0 || result == nullptr)
            continue;
        const AnimationLayerRecord& record = m_Records[i];
        AnimationEvaluationInput layer = input;
        layer.layerMask = &record.humanMask;
        layer.additive = record.additive;
        ValueArrayMaskClear(*result->mask);
        result->humanPoseValid = 0;
        result->applyFootIK = false;
        layerInput->ProcessAnimation(constant, layer, *result);
        RestrictToLayerMask(i, *result->mask);
        // Order matters, as each layer works on what the lower ones left. If a float stands at 10,
        // an override layer with value 20 and weight 0.25 moves it to 12.5, while an additive
        // layer with value 4 and the same weight gives 11. Where no layer below wrote the value,
        // the blend starts from base.
        ValueArrayBlendLayer(*base, *result->values, *result->mask, record.additive, *output.values, *output.mask, w);
        if (constant.humanoid && result->humanPoseValid != 0 && output.humanPose != nullptr && result->humanPose != nullptr)
        {
            // One contributing layer that wants foot IK is enough to switch it on for the whole
            // output.
            output.applyFootIK = output.applyFootIK || result->applyFootIK;
            // Works on a copy, so dropping the bits of a hand the avatar lacks doesn't alter the
            // layer's stored mask. With both hand bits set, word1 has 0x30000000; without a left
            // hand 0x20000000 remains.
            HumanPoseMask mask = record.humanMask;
            if (!m_HasLeftHand)
                mask.word1 &= ~kLeftHandWord1Bit;
            if (!m_HasRightHand)
                mask.word1 &= ~kRightHandWord1Bit;
            auto blend = record.additive ? &HumanPoseAddMasked : &HumanPoseBlendMasked;
            blend(*output.humanPose, *result->humanPose, mask, w);
            // The second pose is blended only when both sides have one and bit 0 of the layer's
            // human mask is set.
            if (output.secondHumanPose != nullptr && result->secondHumanPose != nullptr && mask.Test(0))
                blend(*output.secondHumanPose, *result->secondHumanPose, mask, w);
            output.humanPoseValid |= result->humanPoseValid;
        }
    }
}

void AnimationLayerMixerPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& events, float weight)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        const AnimationLayerRecord* record = GetLayerRecord(i);
        // Written as a negated comparison so that a NaN weight is skipped along with zero and
        // negative ones.
        if (record == nullptr || !(record->weight > 0.0f))
            continue;
        if (AnimationPlayable* resolved = ResolveAnimationInput(this, i))
            resolved->CollectAnimationEvents(events, weight * GetInputWeight(i));
    }
}
} // namespace morix
