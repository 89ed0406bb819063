// How the Animation component's states become values on its bound curves: the state order
// (layer, then name, both descending), the layer weighting (a higher layer takes up to the
// whole weight, lower ones what is left), per-curve masks of at most 32 contributing states
// so that weights are computed once per distinct mask, the additive pass relative to each
// clip's first key and the synchronisation of layers in normalised time.
#include "Modules/Animation/Legacy/Animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
namespace
{
// The float nearest pi / 180.
constexpr float kBlendDegreesToRadians = 0.0174532924f;
constexpr uint32_t kLegacyBindEnumField = 11;

// The gate for the normal blend pass. Additive states are refused here and picked up by
// ApplyAdditiveCurves under the same clip, enabled and weight tests, so no state counts in both
// passes.
bool Contributing(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > 0.0001f && state.GetBlendMode() == kAnimationBlendModeBlend;
}

// A state's curve array runs parallel to m_BoundProperties: one index names both the property and
// the curve that drives it. The array as a whole or a single entry may be null.
bool HasCurve(const AnimationState& state, size_t index) { return state.GetCurveArray() != nullptr && state.GetCurveArray()[index] != nullptr; }

bool NameGreater(const String& a, const String& b)
{
    // Bytes are compared over the shared length, and on a tie the longer name is greater, so
    // "run2" comes before "run" in the descending order. Equal names give false both ways, as a
    // sort predicate must.
    const size_t common = std::min(a.size(), b.size());
    const int order = std::memcmp(a.c_str(), b.c_str(), common);
    return order != 0 ? order > 0 : a.size() > b.size();
}

// The layer rule over the considered states (weights of the others become 0).
void ComputeLayerWeights(AnimationState* const* states, size_t count, const bool* considered, float* weights)
{
    // Worked case: weight 0.3 on layer 1 above weight 1 on layer 0. The upper state gets 0.3 and
    // leaves 0.7, so the lower one gets 1 * 0.7. All count entries of weights are written, which
    // lets callers pass uninitialised memory.
    float remaining = 1.0f;
    bool pending = false;
    for (size_t i = 0; i < count; ++i)
    {
        weights[i] = 0.0f;
        pending |= considered[i];
    }
    // Groups from the highest layer down; the done marks are the weights already set.
    dynamic_array<uint8_t> done(kMemTempAlloc);
    done.resize_initialized(count, 0);
    while (pending)
    {
        // The starting 0 means nothing until found is set, so layers with negative numbers are
        // found as well.
        int32_t layer = 0;
        bool found = false;
        for (size_t i = 0; i < count; ++i)
            if (considered[i] && !done[i] && (!found || states[i]->GetLayer() > layer))
            {
                layer = states[i]->GetLayer();
                found = true;
            }
        if (!found)
            break;
        float sum = 0.0f;
        for (size_t i = 0; i < count; ++i)
            if (considered[i] && !done[i] && states[i]->GetLayer() == layer)
                sum += states[i]->GetWeight();
        // Dividing by at least 1 scales down an overfull layer but leaves a light one alone.
        // Weights 1 and 1 get a factor of 0.5 and leave nothing below; a single 0.25 stays 0.25
        // and leaves 0.75. The factor has to be taken before remaining is reduced.
        const float factor = remaining / std::max(sum, 1.0f);
        remaining = std::max(0.0f, remaining - sum * remaining);
        for (size_t i = 0; i < count; ++i)
            if (considered[i] && !done[i] && states[i]->GetLayer() == layer)
            {
                weights[i] = states[i]->GetWeight() * factor;
                done[i] = 1;
            }
    }
    float total = 0.0f;
    for (size_t i = 0; i < count; ++i)
        total += weights[i];
    // Whatever share no layer used is spread over the result so that it adds up to 1: a lone state
    // of weight 0.25 is scaled by 4 and drives the curve fully. A total near zero yields zeros
    // instead of a huge scale.
    const float scale = total > 0.0001f ? 1.0f / total : 0.0f;
    for (size_t i = 0; i < count; ++i)
        weights[i] *= scale;
}

Vector3f EvaluateVector(void* curve, float time)
{
    AnimationCurveVector3::Cache cache;
    return static_cast<AnimationCurveVector3*>(curve)->EvaluateClamp(time, &cache);
}

Quaternionf EulerRotation(const Vector3f& degrees)
{
    return EulerToQuaternion(Vector3f(degrees.x * kBlendDegreesToRadians, degrees.y * kBlendDegreesToRadians, degrees.z * kBlendDegreesToRadians),
                             kOrderZXY);
}

Quaternionf EvaluateRotation(void* curve, uint32_t bindType, float time)
{
    // The bind type decides what the untyped pointer is cast to: Euler curves are vector curves in
    // degrees, the rest are quaternion curves. Passing the wrong type would misread the curve.
    if (bindType == kLegacyBindLocalEuler)
        return EulerRotation(EvaluateVector(curve, time));
    AnimationCurveQuaternion::Cache cache;
    return static_cast<AnimationCurveQuaternion*>(curve)->EvaluateClamp(time, &cache);
}

float EvaluateFloat(void* curve, float time)
{
    AnimationCurve::Cache cache;
    return static_cast<AnimationCurve*>(curve)->EvaluateClamp(time, &cache);
}

Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    // Rotations that cancel out leave a length near 0, and dividing by it would give unusable
    // components.
    const float length = std::sqrt(Dot(q, q));
    return length < 0.00001f ? Quaternionf::identity() : Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

bool NotifiesTarget(uint32_t bindType)
{
    return bindType == kLegacyBindFloatField || bindType == kLegacyBindBoolField || bindType == kLegacyBindIntField ||
           bindType == kLegacyBindEnumField;
}

// One bound curve over the states that take part (take[i]); false when none did.
bool BlendBoundCurve(const LegacyBoundProperty& bound, size_t index, AnimationState* const* states, const float* weights,
                     const bool* take, size_t count, uint64_t writeMask)
{
    // The caller guarantees that each taken state has a curve at index, since the entry is used
    // without a null test. With no state taken, nothing is written and the target keeps its value.
    const uint32_t kind = bound.GetKind();
    bool any = false;
    switch (kind)
    {
        case kLegacyBindLocalPosition:
        case kLegacyBindLocalScale:
        {
            Vector3f value(0.0f, 0.0f, 0.0f);
            for (size_t i = 0; i < count; ++i)
                if (take[i])
                {
                    value = value + EvaluateVector(states[i]->GetCurveArray()[index], states[i]->GetWrappedTime()) * weights[i];
                    any = true;
                }
            if (!any)
                return false;
            Transform* transform = static_cast<Transform*>(bound.target);
            if (kind == kLegacyBindLocalPosition)
                transform->SetLocalPositionForSystem(value, writeMask);
            else
                transform->SetLocalScaleForSystem(value, writeMask);
            return true;
        }
        case kLegacyBindLocalRotation:
        case kLegacyBindLocalEuler:
        {
            Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
            for (size_t i = 0; i < count; ++i)
                if (take[i])
                {
                    const Quaternionf q = EvaluateRotation(states[i]->GetCurveArray()[index], kind, states[i]->GetWrappedTime());
                    // q and -q are the same rotation, but adding them would cancel. Flipping q to
                    // the side of the running sum avoids that; for the first state the dot product
                    // is 0 and the sign stays positive.
                    const float sign = Dot(sum, q) < 0.0f ? -1.0f : 1.0f;
                    sum = sum + q * (sign * weights[i]);
                    any = true;
                }
            if (!any)
                return false;
            static_cast<Transform*>(bound.target)->SetLocalRotationForSystem(NormalizedOrIdentity(sum), writeMask);
            return true;
        }
        default: break;
    }
    float value = 0.0f;
    if (kind == kLegacyBindEnumField)
    {
        // One state's value: averaging enumeration values means nothing.
        float heaviest = 0.0001f;
        bool chosen = false;
        for (size_t i = 0; i < count; ++i)
            if (take[i])
            {
                any = true;
                // The comparison is strict, so on equal weights the state earlier in the order
                // wins, which after SortStates means the higher layer or the greater name.
                if (weights[i] > heaviest)
                {
                    heaviest = weights[i];
                    value = EvaluateFloat(states[i]->GetCurveArray()[index], states[i]->GetWrappedTime());
                    chosen = true;
                }
            }
        if (!chosen)
            value = 0.0f;
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
            if (take[i])
            {
                value += EvaluateFloat(states[i]->GetCurveArray()[index], states[i]->GetWrappedTime()) * weights[i];
                any = true;
            }
    }
    if (!any)
        return false;
    SetLegacyBoundFloat(bound, value);
    return true;
}

// One awake call per run of curves of one target.
struct TargetNotifier
{
    // Points into m_BoundProperties, so that array must not be resized while a blend pass runs.
    const LegacyBoundProperty* last = nullptr;

    void Wrote(const LegacyBoundProperty& bound)
    {
        if (!NotifiesTarget(bound.GetKind()))
            return;
        // A run ends when a different target is written. Targets A, A, B notify A once at the
        // first write to B, and B in Finish; A, B, A would notify A twice. Kinds that do not
        // notify never end a run.
        if (last != nullptr && last->target != bound.target)
            NotifyLegacyBoundTarget(*last);
        if (last == nullptr || last->target != bound.target)
            last = &bound;
    }
    void Finish()
    {
        // The last run has no following write to close it, so leaving out this call would lose its
        // notification.
        if (last != nullptr)
            NotifyLegacyBoundTarget(*last);
    }
};
} // namespace

void Animation::SortStates()
{
    // Being stable, the sort keeps states with the same layer and name in their previous relative
    // order, so ties do not change from one sort to the next.
    std::stable_sort(m_States.begin(), m_States.end(), [](const AnimationState* x, const AnimationState* y) {
        if (x->GetLayer() != y->GetLayer())
            return x->GetLayer() > y->GetLayer();
        return NameGreater(x->GetName(), y->GetName());
    });
    m_RebuildFlags &= ~kAnimationResortStates;
    // Mask bits stand for positions in the active list, and those may have moved. A count of 0
    // makes UpdateActiveStates rebuild the masks as soon as any state contributes.
    m_ActiveStateCount = 0;
}

bool Animation::UpdateActiveStates()
{
    // Collects the contributing states in sorted order and gives each bound property a bit mask of
    // those that have a curve for it. True means the list and masks are ready for
    // BlendMaskedCurves; false means the states do not fit, and BlendCurves, which has no such
    // limit, can handle them.
    int32_t count = 0;
    bool changed = false;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        AnimationState* state = m_States[i];
        if (!Contributing(*state))
            continue;
        if (count == static_cast<int32_t>(kMaxActiveStates))
        {
            m_ActiveStateCount = 0;
            return false;
        }
        if (m_ActiveStates[count] != state)
            changed = true;
        m_ActiveStates[count++] = state;
        // A full list with states still to come gives up at once, without testing whether those
        // would contribute.
        if (count == static_cast<int32_t>(kMaxActiveStates) && i + 1 < m_States.size())
        {
            m_ActiveStateCount = 0;
            return false;
        }
    }
    // The masks are kept while the same states stay active in the same order. A change in the
    // curve arrays alone is not noticed here.
    if (!changed && count == m_ActiveStateCount)
        return true;
    m_ActiveStateCount = count;
    for (size_t j = 0; j < m_BoundProperties.size(); ++j)
    {
        // If the states at positions 0 and 2 have this curve, the mask is 1 + 4 = 5.
        uint32_t mask = 0;
        for (int32_t i = 0; i < count; ++i)
            if (HasCurve(*m_ActiveStates[i], j))
                mask |= 1u << i;
        m_BoundProperties[j].stateMask = mask;
    }
    return true;
}

void Animation::BlendMaskedCurves()
{
    // Relies on the list and masks left by UpdateActiveStates; with an active count of 0 nothing
    // is written.
    const uint64_t writeMask = WriteMask();
    const size_t count = static_cast<size_t>(m_ActiveStateCount);
    float weights[kMaxActiveStates];
    bool take[kMaxActiveStates];
    uint32_t weightsFor = 0;
    bool computed = false;
    TargetNotifier notifier;
    for (size_t j = 0; j < m_BoundProperties.size(); ++j)
    {
        const LegacyBoundProperty& bound = m_BoundProperties[j];
        // Only the latest mask is remembered, so the saving comes from neighbouring properties
        // with equal masks: 3, 3, 1, 3 computes the weights three times.
        if (!computed || bound.stateMask != weightsFor)
        {
            weightsFor = bound.stateMask;
            computed = true;
            for (size_t i = 0; i < count; ++i)
                take[i] = (weightsFor & (1u << i)) != 0;
            ComputeLayerWeights(m_ActiveStates, count, take, weights);
        }
        // A property that no active state drives is left untouched instead of being reset to zero.
        if (bound.stateMask == 0 || bound.bindType == kLegacyBindNone)
            continue;
        if (BlendBoundCurve(bound, j, m_ActiveStates, weights, take, count, writeMask))
            notifier.Wrote(bound);
    }
    notifier.Finish();
}

void Animation::BlendCurves()
{
    const uint64_t writeMask = WriteMask();
    const size_t count = m_States.size();
    dynamic_array<float> weights(kMemTempAlloc);
    weights.resize_uninitialized(count);
    dynamic_array<uint8_t> considered(kMemTempAlloc);
    considered.resize_initialized(count, 0);
    dynamic_array<uint8_t> take(kMemTempAlloc);
    take.resize_initialized(count, 0);
    TargetNotifier notifier;
    for (size_t j = 0; j < m_BoundProperties.size(); ++j)
    {
        const LegacyBoundProperty& bound = m_BoundProperties[j];
        if (bound.bindType == kLegacyBindNone)
            continue;
        // Weighting is done per curve: a state on a high layer without this curve takes no weight
        // from the lower layers that have it.
        for (size_t i = 0; i < count; ++i)
            considered[i] = Contributing(*m_States[i]) && HasCurve(*m_States[i], j);
        ComputeLayerWeights(m_States.data(), count, reinterpret_cast<const bool*>(considered.data()), weights.data());
        // States covered completely by higher layers end up with weight 0, and dropping them here
        // saves evaluating their curves.
        for (size_t i = 0; i < count; ++i)
            take[i] = considered[i] && weights[i] > 0.0001f;
        if (BlendBoundCurve(bound, j, m_States.data(), weights.data(), reinterpret_cast<const bool*>(take.data()), count, writeMask))
            notifier.Wrote(bound);
    }
    notifier.Finish();
}

void Animation::ApplyAdditiveCurves()
{
    dynamic_array<AnimationState*> additive(kMemTempAlloc);
    // Additive states bypass the layer rule: each one applies its own weight, whatever its layer.
    for (AnimationState* state : m_States)
        if (state->GetBlendMode() == kAnimationBlendModeAdditive && state->GetClip() != nullptr && state->GetEnabled() &&
            state->GetWeight() > 0.0001f)
            additive.push_back(state);
    if (additive.empty())
        return;
    const uint64_t writeMask = WriteMask();
    for (size_t j = 0; j < m_BoundProperties.size(); ++j)
    {
        const LegacyBoundProperty& bound = m_BoundProperties[j];
        const uint32_t kind = bound.GetKind();
        // The range test relies on the four transform kinds being numbered in one block from
        // position to Euler. Fields of other kinds get no additive motion.
        if (kind < kLegacyBindLocalPosition || kind > kLegacyBindLocalEuler)
            continue;
        Transform* transform = static_cast<Transform*>(bound.target);
        bool any = false;
        if (kind == kLegacyBindLocalPosition || kind == kLegacyBindLocalScale)
        {
            // Starts from what the transform holds now, so the normal blend has to be written
            // first. A second run without a fresh blend would add the offsets again.
            Vector3f value = kind == kLegacyBindLocalPosition ? transform->GetLocalPosition() : transform->GetLocalScale();
            for (AnimationState* state : additive)
            {
                if (!HasCurve(*state, j))
                    continue;
                AnimationCurveVector3& curve = *static_cast<AnimationCurveVector3*>(state->GetCurveArray()[j]);
                const float w = std::min(state->GetWeight(), 1.0f);
                // Only the distance from the first key is added. With 1.0 in that key, 1.5 now and
                // a weight of 0.5, the value grows by 0.25. Weights above 1 count as 1.
                value = value + (EvaluateVector(&curve, state->GetWrappedTime()) - curve.GetKey(0).value) * w;
                any = true;
            }
            if (!any)
                continue;
            if (kind == kLegacyBindLocalPosition)
                transform->SetLocalPositionForSystem(value, writeMask);
            else
                transform->SetLocalScaleForSystem(value, writeMask);
            continue;
        }
        Quaternionf value = transform->GetLocalRotation();
        for (AnimationState* state : additive)
        {
            if (!HasCurve(*state, j))
                continue;
            void* curve = state->GetCurveArray()[j];
            const Quaternionf first = kind == kLegacyBindLocalEuler ? EulerRotation(static_cast<AnimationCurveVector3*>(curve)->GetKey(0).value)
                                                                     : static_cast<AnimationCurveQuaternion*>(curve)->GetKey(0).value;
            // The rotation that leads from the first key to the current one, which is the
            // quaternion counterpart of the subtraction above.
            Quaternionf d = Conjugate(first) * EvaluateRotation(curve, kind, state->GetWrappedTime());
            // Of the two signs for the same rotation, the one with w >= 0 lies nearer to identity,
            // so the fade below takes the short way round.
            if (d.w < 0.0f)
                d = d * -1.0f;
            const float w = std::min(state->GetWeight(), 1.0f);
            // Moves from identity towards d by the weight: 0 gives (0, 0, 0, 1) and 1 gives d. For
            // d = (0, 0, 0.6, 0.8) and 0.5 this is (0, 0, 0.3, 0.9) before it is normalised.
            d = NormalizedOrIdentity(Quaternionf(d.x * w, d.y * w, d.z * w, (d.w - 1.0f) * w + 1.0f));
            // Quaternion products depend on their order, so several additive states are applied in
            // the order of m_States.
            value = value * d;
            any = true;
        }
        if (any)
            transform->SetLocalRotationForSystem(NormalizedOrIdentity(value), writeMask);
    }
}

void Animation::SyncLayerTime(int32_t layer)
{
    // Gives the enabled states of a layer one common normalised time and speed, the weighted means
    // of their own. Lengths 2 and 4, both at time 1 with equal weights, stand at 0.5 and 0.25; the
    // mean 0.375 moves them to 0.75 and 1.5.
    double weightSum = 0.0;
    double timeSum = 0.0;
    double speedSum = 0.0;
    for (const AnimationState* state : m_States)
    {
        if (!state->GetEnabled() || state->GetLayer() != layer)
            continue;
        const float length = state->GetLength();
        // A state of length 0 has no normalised time to share.
        if (length == 0.0f)
            continue;
        // A negative weight counts as 0, so it cannot pull the mean outside the range of the
        // states.
        const double w = std::max(state->GetWeight(), 0.0f);
        weightSum += w;
        timeSum += state->GetTime() / length * w;
        speedSum += static_cast<double>(state->GetSpeed()) / length * w;
    }
    const float totalWeight = static_cast<float>(weightSum);
    // Without any real weight there is no mean to follow, so times and speeds stay as they are;
    // this also keeps the divisions below away from 0.
    if (totalWeight <= 0.0001f)
        return;
    const float normalizedTime = static_cast<float>(timeSum / weightSum);
    const float normalizedSpeed = static_cast<float>(speedSum / weightSum);
    for (AnimationState* state : m_States)
    {
        // Weight is not tested here: an enabled state of weight 0 had no say in the mean but is
        // still moved along, so it is already in step when it fades in.
        if (!state->GetEnabled() || state->GetLayer() != layer || state->GetLength() == 0.0f)
            continue;
        // Multiplying by the state's own length turns the shared rate back into that clip's speed,
        // so clips of different length finish a cycle together.
        state->SetEffectiveSpeed(normalizedSpeed * state->GetLength());
        state->SetTime(normalizedTime * state->GetLength());
    }
}
} // namespace morix
