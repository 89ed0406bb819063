/*
 * Poses a hierarchy once from a clip at a single time and keeps nothing between calls. An Animator
 * on the object gets the first try; if it declines, the clip's curves are walked in a fixed order:
 * rotation, Euler, position, scale, then floats. Each usable curve becomes a text key, the key is
 * bound below the root, and the value at the wrapped time is written to the target. Where two
 * groups share a target the later one wins, so the order matters.
 */
#include "Modules/Animation/Legacy/ClipSampling.h"

#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorPasses.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/CurveKeyMap.h"
#include "Modules/Animation/Legacy/LegacyCurveBinding.h"

namespace morix
{
namespace
{
// One unit in the last place above the float nearest pi / 180.
constexpr float kSampleDegreesToRadians = 0.017453294f;

// Hands back the target only when the bound kind lies in the run from local position to local
// Euler. A Transform key gets such a kind only with the transform itself as target, which makes
// the cast valid. On null the caller skips the curve.
Transform* BoundTransform(const CurveBindingKey& key, Transform& root, LegacyBoundProperty& bound)
{
    if (!BindLegacyCurve(key, bound, root) || bound.target == nullptr)
        return nullptr;
    const uint32_t kind = bound.GetKind();
    return kind >= kLegacyBindLocalPosition && kind <= kLegacyBindLocalEuler ? static_cast<Transform*>(bound.target) : nullptr;
}

// Id 0, an id that finds no object and an object of another type all give null, so the key then
// names no script.
MonoScript* SampledCurveScript(InstanceID id)
{
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(MonoScript::GetStaticTypeRecord()) ? static_cast<MonoScript*>(object) : nullptr;
}
} // namespace

bool SampleClipWithAnimator(Animator& animator, AnimationClip& clip, float time) { return SampleAnimatorClip(animator, clip, time); }

void SampleAnimation(GameObject& gameObject, AnimationClip& clip, ClipWrapMode wrapMode, float time)
{
    const float wrapped = WrapAnimationTime(clip.GetRange(), wrapMode, time);
    Transform* root = gameObject.QueryTransform();
    if (root == nullptr)
        return;
    if (Animator* animator = gameObject.QueryComponent<Animator>(); animator != nullptr && SampleClipWithAnimator(*animator, clip, time))
        return;
    // The message does not end the call: the curves below are still sampled.
    if (!clip.IsLegacy())
        MORIX_LOG_ERROR_OBJECT(gameObject.GetInstanceID(),
                               "Non-Legacy animations cannot be sampled outside the Editor without an Animator. If you want to sample this "
                               "clip outside the Editor, add an Animator Component to this GameObject");

    const TypeRecord* transformType = Transform::GetStaticTypeRecord();
    for (QuaternionCurve& curve : clip.GetRotationCurves())
    {
        if (!curve.curve.HasValidRange())
            continue;
        LegacyBoundProperty bound;
        uint32_t hash = 0;
        // The local hash starts at 0, so it is computed for this key and then dropped; the curve
        // keeps nothing from this call.
        const CurveBindingKey key = MakeCurveBindingKey(curve.path.c_str(), transformType, "m_LocalRotation", nullptr, hash);
        Transform* target = BoundTransform(key, *root, bound);
        if (target == nullptr)
            continue;
        AnimationCurveQuaternion::Cache cache;
        Quaternionf q = curve.curve.EvaluateClamp(wrapped, &cache);
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // The evaluated quaternion need not have unit length, so it is scaled back: (0, 0, 0, 2)
        // has length 2 and becomes (0, 0, 0, 1). Below 0.00001 there is no usable direction left
        // to divide out, so the identity is used.
        q = length < 0.00001f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
        target->SetLocalRotationForSystem(q, 0);
    }
    for (Vector3Curve& curve : clip.GetEulerCurves())
    {
        if (!curve.curve.HasValidRange())
            continue;
        LegacyBoundProperty bound;
        uint32_t hash = 0;
        // Bound under the rotation name because only the transform is wanted from the binding; the
        // angles are converted here.
        const CurveBindingKey key = MakeCurveBindingKey(curve.path.c_str(), transformType, "m_LocalRotation", nullptr, hash);
        Transform* target = BoundTransform(key, *root, bound);
        if (target == nullptr)
            continue;
        AnimationCurveVector3::Cache cache;
        const Vector3f degrees = curve.curve.EvaluateClamp(wrapped, &cache);
        const Vector3f radians(degrees.x * kSampleDegreesToRadians, degrees.y * kSampleDegreesToRadians, degrees.z * kSampleDegreesToRadians);
        // 90 degrees arrive as about 1.5708 radians. The curve carries its own rotation order;
        // another order would turn the same three angles into a different pose.
        target->SetLocalRotationForSystem(EulerToQuaternion(radians, static_cast<RotationOrder>(curve.curve.GetRotationOrder())), 0);
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        AnimationClip::Vector3Curves& curves = pass == 0 ? clip.GetPositionCurves() : clip.GetScaleCurves();
        const char* attribute = pass == 0 ? "m_LocalPosition" : "m_LocalScale";
        for (Vector3Curve& curve : curves)
        {
            if (!curve.curve.HasValidRange())
                continue;
            LegacyBoundProperty bound;
            uint32_t hash = 0;
            const CurveBindingKey key = MakeCurveBindingKey(curve.path.c_str(), transformType, attribute, nullptr, hash);
            Transform* target = BoundTransform(key, *root, bound);
            if (target == nullptr)
                continue;
            AnimationCurveVector3::Cache cache;
            const Vector3f value = curve.curve.EvaluateClamp(wrapped, &cache);
            if (pass == 0)
                target->SetLocalPositionForSystem(value, 0);
            else
                target->SetLocalScaleForSystem(value, 0);
        }
    }
    for (FloatCurve& curve : clip.GetFloatCurves())
    {
        if (!curve.curve.HasValidRange())
            continue;
        LegacyBoundProperty bound;
        uint32_t hash = 0;
        const CurveBindingKey key =
            MakeCurveBindingKey(curve.path.c_str(), curve.classType, curve.attribute.c_str(), SampledCurveScript(curve.script), hash);
        if (!BindLegacyCurve(key, bound, *root))
            continue;
        const uint32_t kind = bound.GetKind();
        // One float cannot fill a whole position, rotation or scale, so a float curve bound to one
        // of these is passed over.
        if (kind >= kLegacyBindLocalPosition && kind <= kLegacyBindLocalEuler)
            continue;
        AnimationCurve::Cache cache;
        SetLegacyBoundFloat(bound, curve.curve.EvaluateClamp(wrapped, &cache));
        NotifyLegacyBoundTarget(bound);
    }
    // Queued once for the whole pose, after the last write.
    root->QueueChangeDispatch();
}
} // namespace morix
