/*
 * Copies evaluated animation values from a ValueArray into the scene objects an AnimatorBindingSet
 * is bound to. Transform entries find their value by counting slots per family during the walk,
 * whereas the root's values use slot indices stored in the set. Float, int and object-reference
 * curves share one loop, which calls a setter for the family and batches the notifications. The
 * transform pass updates the set's element record as it goes, so that a later pass can write
 * straight into the hierarchy.
 */
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"

#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace
{
Vector3f WriteBackVector(const float3& v) { return Vector3f(v.x, v.y, v.z); }
Quaternionf WriteBackQuaternion(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }

// One family's pass: write, and notify each changed target once per run.
template<class Write>
void WriteCurveFamily(const BoundProperty* curves, uint64_t count, Write&& write)
{
    // The last object with a changed value that has not been notified yet. Changes on A, A, B, A
    // notify A, B and then A again; an unchanged curve in between does not end a run.
    Object* pending = nullptr;
    for (uint64_t i = 0; i < count; ++i)
    {
        const BoundProperty& curve = curves[i];
        // An unbound curve is skipped, but i still counts it, so the curves after it keep reading
        // their own slots.
        if (curve.kind == kBoundPropertyNone)
            continue;
        if (!write(curve, i) || curve.target == pending)
            continue;
        if (pending != nullptr)
            NotifyBoundTarget(*pending);
        pending = curve.target;
    }
    if (pending != nullptr)
        NotifyBoundTarget(*pending);
}
} // namespace

void AnimatorBindingSet::WriteTransformValues(const AnimatorBindingSet& set, const ValueArray& values, const Transform* skipped,
                                              uint64_t systemMask, TransformHierarchy* hierarchy)
{
    const float3* positions = values.m_PositionValues.data();
    const float4* rotations = values.m_QuaternionValues.data();
    const float3* scales = values.m_ScaleValues.data();
    uint32_t* elements = set.transformElements;
    // Without the element record there is nothing to look up or update, so the whole pass goes
    // through the transforms.
    if (elements == nullptr)
        hierarchy = nullptr;
    uint32_t position = 0;
    uint32_t rotation = 0;
    uint32_t scale = 0;
    for (uint64_t i = 0; i < set.transformCount; ++i)
    {
        const BoundProperty& entry = set.transformEntries[i];
        Transform* target = static_cast<Transform*>(entry.target);
        const uint32_t kind = uint32_t(entry.kind);
        // Both rotation kinds share the quaternion counter. An unknown kind also lands on it here,
        // but leaves the iteration before the counter moves.
        uint32_t* slot = kind == kTransformPropertyPosition ? &position : kind == kTransformPropertyScale ? &scale : &rotation;
        if (kind != kTransformPropertyPosition && kind != kTransformPropertyScale && kind != kTransformPropertyRotation &&
            kind != kTransformPropertyEulerAngles)
            continue;
        // The slot is taken before the target is checked. With position entries A (no target) and
        // B, A uses up slot 0 and B reads positions[1]; skipping A earlier would hand B the value
        // of A.
        const uint32_t valueIndex = (*slot)++;
        if (target == nullptr || target == skipped)
            continue;
        // A free element holds no transform, so a match is the transform's own element.
        const uint32_t element = hierarchy != nullptr ? elements[i] : kNoTransformElement;
        // The bounds test comes before the array is indexed and also turns away
        // kNoTransformElement. If the element now holds another transform, the comparison fails
        // and the write goes through the target below.
        if (hierarchy != nullptr && element < hierarchy->capacity && hierarchy->transforms[element] == target)
        {
            switch (kind)
            {
                case kTransformPropertyPosition:
                    hierarchy->SetLocalPositionMarking(int32_t(element), WriteBackVector(positions[valueIndex]),
                                                       hierarchy->GetPositionWriteMask() | systemMask);
                    break;
                case kTransformPropertyScale:
                    hierarchy->SetLocalScaleMarking(int32_t(element), WriteBackVector(scales[valueIndex]),
                                                    hierarchy->GetScaleWriteMask() | systemMask);
                    break;
                default:
                    hierarchy->SetLocalRotationMarking(int32_t(element), WriteBackQuaternion(rotations[valueIndex]),
                                                       hierarchy->GetRotationWriteMask() | systemMask);
                    break;
            }
            continue;
        }
        switch (kind)
        {
            case kTransformPropertyPosition: target->SetLocalPositionForSystem(WriteBackVector(positions[valueIndex]), systemMask); break;
            case kTransformPropertyScale: target->SetLocalScaleForSystem(WriteBackVector(scales[valueIndex]), systemMask); break;
            default: target->SetLocalRotationForSystem(WriteBackQuaternion(rotations[valueIndex]), systemMask); break;
        }
        // Records the element for the next pass. A target living in another hierarchy is stored as
        // unknown, so it keeps going through its transform.
        if (hierarchy != nullptr)
            elements[i] = target->GetHierarchy() == hierarchy ? uint32_t(target->GetElementIndex()) : kNoTransformElement;
    }
}

bool AnimatorBindingSet::HasRootTransformValues(const AnimatorBindingSet& set, bool applyRootMotion)
{
    if (applyRootMotion)
        return set.rootScaleSlot != -1;
    return set.rootPositionSlot != -1 || set.rootRotationSlot != -1 || set.rootScaleSlot != -1;
}

void AnimatorBindingSet::WriteRootTransformValues(const AnimatorBindingSet& set, const ValueArray& values, Transform& root,
                                                  bool applyRootMotion, bool useSystemMask)
{
    uint64_t mask = 0;
    if (useSystemMask)
        if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            mask = dispatch->GetCombinedInterestMask(kTransformChangeAnimation);
    if (!applyRootMotion)
    {
        if (set.rootPositionSlot != -1)
            root.SetLocalPositionForSystem(WriteBackVector(values.m_PositionValues[size_t(set.rootPositionSlot)]), mask);
        if (set.rootRotationSlot != -1)
            root.SetLocalRotationForSystem(WriteBackQuaternion(values.m_QuaternionValues[size_t(set.rootRotationSlot)]), mask);
    }
    // Scale is outside the root motion test, which is why HasRootTransformValues still looks at
    // the scale slot when root motion is applied.
    if (set.rootScaleSlot != -1)
        root.SetLocalScaleForSystem(WriteBackVector(values.m_ScaleValues[size_t(set.rootScaleSlot)]), mask);
    root.QueueChangeDispatch();
}

void AnimatorBindingSet::WriteFloatValues(const AnimatorBindingSet& set, const ValueArray& values)
{
    const float* floats = values.m_FloatValues.data();
    WriteCurveFamily(set.floatCurves, set.floatCount,
                     [floats](const BoundProperty& curve, uint64_t i) { return SetBoundFloatValue(curve, floats[i]); });
}

void AnimatorBindingSet::WriteIntValues(const AnimatorBindingSet& set, const ValueArray& values)
{
    const int32_t* ints = values.m_IntValues.data();
    // Int curves use the same setter as float curves, so the value is converted first: 3 is
    // written as 3.0f.
    WriteCurveFamily(set.intCurves, set.intCount,
                     [ints](const BoundProperty& curve, uint64_t i) { return SetBoundFloatValue(curve, static_cast<float>(ints[i])); });
}

void AnimatorBindingSet::WritePPtrValues(const AnimatorBindingSet& set, const ValueArray& values)
{
    // Object references sit behind the ints in the same array: with intCount 3, reference curve 0
    // reads m_IntValues[3].
    const int32_t* references = values.m_IntValues.data() + set.intCount;
    WriteCurveFamily(set.pptrCurves, set.pptrCount,
                     [references](const BoundProperty& curve, uint64_t i) { return SetBoundPPtrValue(curve, references[i]); });
}
} // namespace morix
