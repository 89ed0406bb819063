#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"

#include <cmath>
#include <cstring>

#include "Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"
#include "Modules/Animation/BindingTables/BindingScratch.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace
{
// One unit in the last place below float(180 / pi): the degrees of the Euler defaults.
constexpr float kBindingSetRadiansToDegrees = 57.295776f;
constexpr float kBindingSetTrimTolerance = 1e-5f;

enum class SlotFamily : uint8_t
{
    kNone,
    kPosition,
    kRotation,
    kScale,
};

SlotFamily FamilyOf(uint32_t property)
{
    switch (property)
    {
        case kTransformPropertyPosition: return SlotFamily::kPosition;
        case kTransformPropertyRotation:
        case kTransformPropertyEulerAngles: return SlotFamily::kRotation;
        case kTransformPropertyScale: return SlotFamily::kScale;
        default: return SlotFamily::kNone;
    }
}

// The slot counters of the slot rule.
struct FamilySlots
{
    int32_t position = 0;
    int32_t rotation = 0;
    int32_t scale = 0;

    // The entry's slot in its family (advancing it), -1 for a kind without one.
    int32_t Take(uint32_t property)
    {
        switch (FamilyOf(property))
        {
            case SlotFamily::kPosition: return position++;
            case SlotFamily::kRotation: return rotation++;
            case SlotFamily::kScale: return scale++;
            default: return -1;
        }
    }
};

void SetNodeSlot(SkeletonNodeValueSlots& slots, uint32_t property, int32_t slot)
{
    switch (FamilyOf(property))
    {
        case SlotFamily::kPosition: slots.m_PositionIndex = slot; break;
        case SlotFamily::kRotation: slots.m_QuaternionIndex = slot; break;
        case SlotFamily::kScale: slots.m_ScaleIndex = slot; break;
        default: break;
    }
}

size_t AlignUp(size_t size, size_t alignment) { return (size + alignment - 1) & ~(alignment - 1); }

// The kept count of transform bindings: the animated ones, then every constant one up to the
// last whose constant differs from the current value (current answers false for none).
template<class Current>
uint64_t TrimConstantBindings(const GenericBindingTable& table, bool trimConstants, Current&& current)
{
    if (!trimConstants)
        return table.transformCount;
    uint64_t kept = table.animatedTransformCount;
    uint64_t cursor = 0;
    for (uint64_t i = table.animatedTransformCount; i < table.transformCount; ++i)
    {
        const uint32_t property = table.transformBindings[i].kind;
        const int32_t n = GetBindingComponentCount(property);
        float value[4] = {0, 0, 0, 0};
        if (cursor + uint64_t(n) <= table.constantCount && current(table.transformBindings[i], value))
        {
            for (int32_t k = 0; k < n; ++k)
            {
                const float difference = std::fabs(table.constantValues[cursor + uint64_t(k)] - value[k]);
                if (difference > kBindingSetTrimTolerance || std::isnan(difference))
                    kept = i + 1;
            }
        }
        cursor += uint64_t(n);
    }
    return kept;
}

// The record and its arrays in one 64-aligned block, each array on an 8-byte boundary.
AnimatorBindingSet* AllocateSet(const GenericBindingTable& table, uint64_t transformEntries, uint64_t maskBytes, BlobAllocator& allocator)
{
    const size_t record = AlignUp(sizeof(AnimatorBindingSet), 8);
    const size_t transforms = AlignUp(sizeof(BoundProperty) * size_t(transformEntries), 8);
    const size_t elements = AlignUp(sizeof(uint32_t) * size_t(transformEntries), 8);
    const size_t mask = AlignUp(size_t(maskBytes), 8);
    const size_t floats = sizeof(BoundProperty) * size_t(table.floatCount);
    const size_t pptrs = sizeof(BoundProperty) * size_t(table.pptrCount);
    const size_t ints = sizeof(BoundProperty) * size_t(table.intCount);
    auto* block = static_cast<uint8_t*>(allocator.Allocate(record + transforms + elements + mask + floats + pptrs + ints, 64));
    if (block == nullptr)
        return nullptr;
    auto* set = reinterpret_cast<AnimatorBindingSet*>(block);
    std::memset(static_cast<void*>(set), 0, sizeof(AnimatorBindingSet));
    uint8_t* at = block + record;
    const auto take = [&at](size_t bytes) {
        uint8_t* start = at;
        at += bytes;
        return start;
    };
    set->transformCount = transformEntries;
    set->transformEntries = transformEntries != 0 ? new (take(transforms)) BoundProperty[size_t(transformEntries)] : nullptr;
    set->transformElements = transformEntries != 0 ? reinterpret_cast<uint32_t*>(take(elements)) : nullptr;
    for (uint64_t i = 0; i < transformEntries; ++i)
        set->transformElements[i] = AnimatorBindingSet::kNoTransformElement;
    set->scaleMaskCount = maskBytes;
    set->scaleMask = maskBytes != 0 ? take(mask) : nullptr;
    if (set->scaleMask != nullptr)
        std::memset(set->scaleMask, 0, size_t(maskBytes));
    set->floatCount = table.floatCount;
    set->floatCurves = table.floatCount != 0 ? new (take(floats)) BoundProperty[size_t(table.floatCount)] : nullptr;
    set->pptrCount = table.pptrCount;
    set->pptrCurves = table.pptrCount != 0 ? new (take(pptrs)) BoundProperty[size_t(table.pptrCount)] : nullptr;
    set->intCount = table.intCount;
    set->intCurves = table.intCount != 0 ? new (take(ints)) BoundProperty[size_t(table.intCount)] : nullptr;
    set->rootPositionSlot = -1;
    set->rootRotationSlot = -1;
    set->rootScaleSlot = -1;
    return set;
}

// Floats, then object references, then ints; a curve without a transform, or that its bind
// refuses, stays cleared.
template<class FindTransform>
void BindCurves(AnimatorBindingSet& set, const GenericBindingTable& table, FindTransform&& findTransform)
{
    const auto bind = [&](const GenericBinding* bindings, BoundProperty* curves, uint64_t count, bool reference) {
        for (uint64_t i = 0; i < count; ++i)
        {
            curves[i] = BoundProperty();
            Transform* transform = findTransform(bindings[i].path);
            if (transform == nullptr)
                continue;
            const TypeRecord* type = reference ? BindGenericPPtrCurve(bindings[i], *transform, curves[i])
                                               : BindGenericFloatCurve(bindings[i], *transform, curves[i]);
            if (type == nullptr)
                curves[i] = BoundProperty();
        }
    };
    bind(table.floatBindings, set.floatCurves, table.floatCount, false);
    bind(table.pptrBindings, set.pptrCurves, table.pptrCount, true);
    bind(table.intBindings, set.intCurves, table.intCount, false);
}

BindingValueStore* CreateBindingValueStore(const ClipCurveMapSet& clipSet, uint32_t valueCount, const AvatarConstant& avatar,
                                           BlobAllocator& allocator)
{
    auto* store = static_cast<BindingValueStore*>(allocator.Allocate(sizeof(BindingValueStore), 8));
    if (store == nullptr)
        return nullptr;
    *store = BindingValueStore{nullptr, nullptr, 0, nullptr, &clipSet};
    const uint32_t nodeCount = avatar.m_AvatarSkeleton.IsNull() ? 0 : avatar.m_AvatarSkeleton->m_Count;
    bool failed = false;
    if (nodeCount != 0)
    {
        store->nodeSlots = static_cast<SkeletonNodeValueSlots*>(allocator.Allocate(sizeof(SkeletonNodeValueSlots) * nodeCount, 4));
        failed = store->nodeSlots == nullptr;
        if (!failed)
        {
            store->nodeCount = nodeCount;
            for (uint32_t i = 0; i < nodeCount; ++i)
                store->nodeSlots[i] = SkeletonNodeValueSlots();
        }
    }
    if (!failed)
    {
        store->valueConstant = ValueArrayConstantAlloc(kFloatType, valueCount, allocator);
        failed = store->valueConstant == nullptr;
    }
    if (!failed)
    {
        if (valueCount != 0)
            std::memcpy(store->valueConstant->m_ValueArray.data(), clipSet.values->m_ValueArray.data(), sizeof(ValueConstant) * valueCount);
        store->values = ValueArrayAlloc(*store->valueConstant, allocator);
        failed = store->values == nullptr;
    }
    if (failed)
    {
        ValueArrayConstantFree(store->valueConstant, allocator);
        allocator.Deallocate(store->nodeSlots);
        allocator.Deallocate(store);
        return nullptr;
    }
    return store;
}

void DestroyBindingValueStore(BindingValueStore* store, BlobAllocator& allocator)
{
    if (store == nullptr)
        return;
    ValueArrayFree(store->values, allocator);
    ValueArrayConstantFree(store->valueConstant, allocator);
    allocator.Deallocate(store->nodeSlots);
    allocator.Deallocate(store);
}

void ForEachTarget(const AnimatorBindingSet& set, void (*visit)(Object*, void*), void* user)
{
    for (uint64_t i = 0; i < set.transformCount; ++i)
        visit(set.transformEntries[i].target, user);
    for (uint64_t i = 0; i < set.floatCount; ++i)
        visit(set.floatCurves[i].target, user);
    for (uint64_t i = 0; i < set.intCount; ++i)
        visit(set.intCurves[i].target, user);
    for (uint64_t i = 0; i < set.pptrCount; ++i)
        visit(set.pptrCurves[i].target, user);
}

uint32_t KeptValueCount(const GenericBindingTable& table, uint64_t kept)
{
    return table.clipSet->values->m_ValueArray.size() - uint32_t(table.transformCount - kept);
}

int32_t TruncateTowardZero(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The avatar's default pose value of the node a path names; false when it names none.
bool DefaultPoseProperty(const AvatarConstant& avatar, const TransformBinding& binding, float out[4])
{
    if (avatar.m_AvatarSkeleton.IsNull() || avatar.m_AvatarSkeletonPose.IsNull())
        return false;
    const int32_t node = SkeletonFindNode(*avatar.m_AvatarSkeleton, binding.path);
    if (node < 0 || uint32_t(node) >= avatar.m_AvatarSkeletonPose->m_Count)
        return false;
    const xform& x = avatar.m_AvatarSkeletonPose->m_X[size_t(node)];
    switch (binding.kind)
    {
        case kTransformPropertyPosition: out[0] = x.t.x, out[1] = x.t.y, out[2] = x.t.z; break;
        case kTransformPropertyRotation: out[0] = x.q.x, out[1] = x.q.y, out[2] = x.q.z, out[3] = x.q.w; break;
        case kTransformPropertyScale: out[0] = x.s.x, out[1] = x.s.y, out[2] = x.s.z; break;
        case kTransformPropertyEulerAngles:
        {
            const Vector3f euler = QuaternionToEuler(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), kOrderZXY);
            out[0] = euler.x * kBindingSetRadiansToDegrees;
            out[1] = euler.y * kBindingSetRadiansToDegrees;
            out[2] = euler.z * kBindingSetRadiansToDegrees;
            break;
        }
        default: break;
    }
    return true;
}
} // namespace

void ReadTransformProperty(const Transform& transform, uint32_t property, float out[4])
{
    switch (property)
    {
        case kTransformPropertyPosition:
        {
            const Vector3f p = transform.GetLocalPosition();
            out[0] = p.x, out[1] = p.y, out[2] = p.z;
            break;
        }
        case kTransformPropertyRotation:
        {
            const Quaternionf q = transform.GetLocalRotation();
            out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
            break;
        }
        case kTransformPropertyScale:
        {
            const Vector3f s = transform.GetLocalScale();
            out[0] = s.x, out[1] = s.y, out[2] = s.z;
            break;
        }
        case kTransformPropertyEulerAngles:
        {
            // The curve's own rotation order is not consulted.
            const Vector3f euler = QuaternionToEuler(transform.GetLocalRotation(), kOrderZXY);
            out[0] = euler.x * kBindingSetRadiansToDegrees;
            out[1] = euler.y * kBindingSetRadiansToDegrees;
            out[2] = euler.z * kBindingSetRadiansToDegrees;
            break;
        }
        default: break;
    }
}

void AnimatorBindingSet::ReadDefaultValues(AnimatorBindingSet& set, const AvatarConstant& avatar, bool fromTransforms)
{
    if (set.valueStore == nullptr)
        return;
    ValueArray& values = *set.valueStore->values;
    if (fromTransforms)
    {
        FamilySlots slots;
        for (uint64_t i = 0; i < set.transformCount; ++i)
        {
            const BoundProperty& entry = set.transformEntries[i];
            const uint32_t property = uint32_t(entry.kind);
            const int32_t slot = slots.Take(property);
            if (entry.target == nullptr || slot < 0)
                continue;
            const Transform& transform = *static_cast<const Transform*>(entry.target);
            switch (FamilyOf(property))
            {
                case SlotFamily::kPosition:
                {
                    const Vector3f p = transform.GetLocalPosition();
                    values.m_PositionValues[size_t(slot)] = float3(p.x, p.y, p.z, 0.0f);
                    break;
                }
                case SlotFamily::kRotation:
                {
                    const Quaternionf q = transform.GetLocalRotation();
                    values.m_QuaternionValues[size_t(slot)] = float4(q.x, q.y, q.z, q.w);
                    break;
                }
                case SlotFamily::kScale:
                {
                    const Vector3f s = transform.GetLocalScale();
                    values.m_ScaleValues[size_t(slot)] = float3(s.x, s.y, s.z, 0.0f);
                    break;
                }
                default: break;
            }
        }
    }
    else if (!avatar.m_AvatarSkeleton.IsNull() && !avatar.m_AvatarSkeletonPose.IsNull() && set.valueStore->nodeSlots != nullptr &&
             avatar.m_AvatarSkeletonPose->m_Count >= avatar.m_AvatarSkeleton->m_Count)
        SkeletonPoseToValues(*avatar.m_AvatarSkeleton, *avatar.m_AvatarSkeletonPose, set.valueStore->nodeSlots, values);

    for (uint64_t i = 0; i < set.floatCount; ++i)
        if (set.floatCurves[i].kind != kBoundPropertyNone)
            values.m_FloatValues[size_t(i)] = GetBoundFloatValue(set.floatCurves[i]);
    for (uint64_t i = 0; i < set.pptrCount; ++i)
        if (set.pptrCurves[i].kind != kBoundPropertyNone)
            values.m_IntValues[size_t(set.intCount + i)] = GetBoundPPtrValue(set.pptrCurves[i]);
    for (uint64_t i = 0; i < set.intCount; ++i)
        if (set.intCurves[i].kind != kBoundPropertyNone)
            values.m_IntValues[size_t(i)] = TruncateTowardZero(GetBoundFloatValue(set.intCurves[i]));
}

void AnimatorBindingSet::RegisterDestroyCallbacks(AnimatorBindingSet& set)
{
    ForEachTarget(
        set,
        [](Object* target, void* user) {
            if (target != nullptr && !Object::HasEventCallback(target, &AnimatorBindingSet::OnTargetDestroyed, user))
                Object::AddEventCallback(target, &AnimatorBindingSet::OnTargetDestroyed, user);
        },
        &set);
}

void AnimatorBindingSet::OnTargetDestroyed(void* userData, Object* object, ObjectEventKind eventKind)
{
    if (eventKind != kObjectEventDestroyed)
        return;
    auto& set = *static_cast<AnimatorBindingSet*>(userData);
    for (uint64_t i = 0; i < set.transformCount; ++i)
    {
        BoundProperty& entry = set.transformEntries[i];
        if (entry.target == object)
            entry.value = nullptr, entry.binder = nullptr, entry.target = nullptr;
    }
    for (auto [curves, count] :
         {std::pair{set.floatCurves, set.floatCount}, std::pair{set.intCurves, set.intCount}, std::pair{set.pptrCurves, set.pptrCount}})
        for (uint64_t i = 0; i < count; ++i)
            if (curves[i].target == object)
                curves[i] = BoundProperty();
}

AnimatorBindingSet* CreateAnimatorBindingSet(const GenericBindingTable& table, Transform& root, const AvatarConstant& avatar,
                                             bool trimConstants, BlobAllocator& allocator)
{
    dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
    CollectTransformPaths(root, 0xFFFFFFFFu, walk, &avatar, TransformPathLookup::kSkeletonIDs);

    // The walk entry of every transform binding; a human bone of a human avatar stays unbound
    // (retargeting drives it).
    const bool human = AvatarConstantIsHumanoid(avatar);
    const int32_t* reverse = avatar.m_HumanSkeletonReverseIndexArray.Get();
    const uint32_t reverseCount = reverse != nullptr ? avatar.m_HumanSkeletonReverseIndexCount : 0;
    BindingScratch<const TransformPathEntry*> found(size_t(table.transformCount));
    for (uint64_t i = 0; i < table.transformCount; ++i)
    {
        const TransformPathEntry* entry = FindTransformPathEntry(walk, table.transformBindings[i].path);
        if (human && entry != nullptr && entry->nodeIndex >= 0 && uint32_t(entry->nodeIndex) < reverseCount &&
            reverse[entry->nodeIndex] != -1)
            entry = nullptr;
        found[size_t(i)] = entry;
    }
    const uint64_t kept = TrimConstantBindings(table, trimConstants, [&](const TransformBinding& transformBinding, float value[4]) {
        const uint64_t index = uint64_t(&transformBinding - table.transformBindings);
        if (found[size_t(index)] == nullptr)
            return false;
        ReadTransformProperty(*found[size_t(index)]->transform, transformBinding.kind, value);
        return true;
    });

    AnimatorBindingSet* set = AllocateSet(table, kept, 0, allocator);
    if (set == nullptr)
        return nullptr;
    set->constantsAtDefault = trimConstants && kept == table.animatedTransformCount ? 1 : 0;
    FamilySlots slots;
    for (uint64_t i = 0; i < kept; ++i)
    {
        BoundProperty& entry = set->transformEntries[i];
        const uint32_t property = table.transformBindings[i].kind;
        entry.kind = static_cast<BoundPropertyKind>(property);
        entry.target = found[size_t(i)] != nullptr ? found[size_t(i)]->transform : nullptr;
        const int32_t slot = slots.Take(property);
        if (entry.target == &root)
        {
            switch (FamilyOf(property))
            {
                case SlotFamily::kPosition: set->rootPositionSlot = slot; break;
                case SlotFamily::kRotation: set->rootRotationSlot = slot; break;
                case SlotFamily::kScale: set->rootScaleSlot = slot; break;
                default: break;
            }
        }
    }
    BindCurves(*set, table, [&walk](uint32_t path) -> Transform* {
        const TransformPathEntry* entry = FindTransformPathEntry(walk, path);
        return entry != nullptr ? entry->transform : nullptr;
    });
    set->valueStore = CreateBindingValueStore(*table.clipSet, KeptValueCount(table, kept), avatar, allocator);
    if (set->valueStore == nullptr)
    {
        allocator.Deallocate(set);
        return nullptr;
    }
    FamilySlots nodeSlots;
    for (uint64_t i = 0; i < kept; ++i)
    {
        const uint32_t property = table.transformBindings[i].kind;
        const int32_t slot = nodeSlots.Take(property);
        const TransformPathEntry* entry = found[size_t(i)];
        if (entry != nullptr && entry->nodeIndex >= 0 && uint32_t(entry->nodeIndex) < set->valueStore->nodeCount)
            SetNodeSlot(set->valueStore->nodeSlots[entry->nodeIndex], property, slot);
    }
    AnimatorBindingSet::RegisterDestroyCallbacks(*set);
    AnimatorBindingSet::ReadDefaultValues(*set, avatar, true);
    return set;
}

AnimatorBindingSet* CreateOptimizedAnimatorBindingSet(const GenericBindingTable& table, Transform& root, const AvatarConstant& avatar,
                                                      const AvatarTransformBindings& exposed, bool trimConstants, BlobAllocator& allocator)
{
    dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
    CollectTransformPaths(root, 0xFFFFFFFFu, walk, &avatar, TransformPathLookup::kSkeletonNameIDs);
    const uint64_t kept = TrimConstantBindings(
        table, trimConstants, [&](const TransformBinding& binding, float value[4]) { return DefaultPoseProperty(avatar, binding, value); });

    // Scale inheritance: nodes named by scale bindings, then down from parent to child; a
    // human bone of a human avatar never inherits. Without a skeleton nothing is flagged.
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const uint32_t nodeCount = skeleton != nullptr ? skeleton->m_Count : 0;
    dynamic_array<uint8_t> inherits(kMemTempAlloc);
    inherits.resize_initialized(nodeCount, 0);
    for (uint64_t i = 0; i < table.transformCount && skeleton != nullptr; ++i)
    {
        if (table.transformBindings[i].kind != kTransformPropertyScale)
            continue;
        const int32_t node = SkeletonFindNode(*skeleton, table.transformBindings[i].path);
        if (node >= 0)
            inherits[size_t(node)] = 1;
    }
    const bool human = AvatarConstantIsHumanoid(avatar);
    const int32_t* reverse = avatar.m_HumanSkeletonReverseIndexArray.Get();
    const uint32_t reverseCount = reverse != nullptr ? avatar.m_HumanSkeletonReverseIndexCount : 0;
    for (uint32_t node = 1; node < nodeCount; ++node)
    {
        if (human && node < reverseCount && reverse[node] != -1)
        {
            inherits[node] = 0;
            continue;
        }
        const int32_t parent = skeleton->m_Node[node].m_ParentId;
        if (parent >= 0 && uint32_t(parent) < node && inherits[size_t(parent)] == 1)
            inherits[node] = 1;
    }

    AnimatorBindingSet* set = AllocateSet(table, 0, exposed.exposedCount, allocator);
    if (set == nullptr)
        return nullptr;
    set->constantsAtDefault = trimConstants && kept == table.animatedTransformCount ? 1 : 0;
    for (uint64_t j = 0; j < exposed.exposedCount; ++j)
    {
        const int32_t node = exposed.exposed[j].nodeIndex;
        set->scaleMask[j] = node >= 0 && uint32_t(node) < nodeCount ? inherits[size_t(node)] : 0;
    }
    BindCurves(*set, table, [&](uint32_t path) -> Transform* {
        if (skeleton == nullptr)
            return nullptr;
        const int32_t node = SkeletonFindNode(*skeleton, path);
        if (node == -1)
            return nullptr;
        for (const TransformPathEntry& entry : walk)
            if (entry.nodeIndex == node)
                return entry.transform;
        return nullptr;
    });
    set->valueStore = CreateBindingValueStore(*table.clipSet, KeptValueCount(table, kept), avatar, allocator);
    if (set->valueStore == nullptr)
    {
        allocator.Deallocate(set);
        return nullptr;
    }
    FamilySlots slots;
    for (uint64_t i = 0; i < kept && skeleton != nullptr; ++i)
    {
        const uint32_t property = table.transformBindings[i].kind;
        const int32_t slot = slots.Take(property);
        const int32_t node = SkeletonFindNode(*skeleton, table.transformBindings[i].path);
        if (node >= 0 && uint32_t(node) < set->valueStore->nodeCount)
            SetNodeSlot(set->valueStore->nodeSlots[node], property, slot);
    }
    AnimatorBindingSet::RegisterDestroyCallbacks(*set);
    AnimatorBindingSet::ReadDefaultValues(*set, avatar, false);
    return set;
}

void DestroyAnimatorBindingSet(AnimatorBindingSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    ForEachTarget(
        *set,
        [](Object* target, void* user) {
            if (target != nullptr)
                Object::RemoveEventCallback(target, &AnimatorBindingSet::OnTargetDestroyed, user);
        },
        set);
    DestroyBindingValueStore(set->valueStore, allocator);
    allocator.Deallocate(set);
}
} // namespace morix
