#include "Modules/Animation/Playables/AnimationPlayable.h"

#include "Runtime/Foundation/Memory/MemoryLabel.h"
#include "Runtime/Director/PlayablePorts.h"
#include "Modules/Animation/Evaluation/ValueArrayOperations.h"

namespace morix
{
namespace
{
AnimationPlayable* AsAnimation(Playable* playable)
{
    return playable->GetType() == PlayableType::Animation ? static_cast<AnimationPlayable*>(playable) : nullptr;
}
} // namespace

AnimationPlayable::AnimationPlayable() : Playable(PlayableType::Animation), m_Allocator(kMemAnimation) {}

bool AnimationPlayable::ConnectInput(Playable* source, int32_t port)
{
    const bool connected = Playable::ConnectInput(source, port);
    m_InputsChanged = true;
    return connected;
}

void AnimationPlayable::OnDestroy()
{
    DeallocateBindings();
    Playable::OnDestroy();
}

void AnimationPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                         AnimationEvaluationOutput& output)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* resolved = ResolveAnimationInput(this, i))
            resolved->ProcessAnimation(constant, input, output);
}

void AnimationPlayable::PrepareEvaluation()
{
    m_InputsChanged = false;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = ResolveAnimationInput(this, i))
            input->PrepareEvaluation();
}

void AnimationPlayable::AllocateBindings()
{
    m_Bound = true;
    m_NeedsBind = false;
}

void AnimationPlayable::DeallocateBindings() { m_Bound = false; }

bool AnimationPlayable::HasInputChanges() const
{
    if (m_InputsChanged)
        return true;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (const AnimationPlayable* input = ResolveAnimationInput(this, i); input != nullptr && input->HasInputChanges())
            return true;
    return false;
}

bool AnimationPlayable::HasMotionXToDelta() const
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (const AnimationPlayable* input = ResolveAnimationInput(this, i); input != nullptr && input->HasMotionXToDelta())
            return true;
    return false;
}

AnimationPlayable* ResolveAnimationInput(const Playable* p, int32_t port)
{
    // Connect refuses cycles, so a look-through chain always ends.
    while (p != nullptr)
    {
        if (port < 0 || port >= p->GetInputCount())
            return nullptr;
        Playable* q = p->GetInput(port).source;
        if (!IsPlayablePeer(q))
            return nullptr;
        if (AnimationPlayable* animation = AsAnimation(q))
            return animation;
        p = q;
    }
    return nullptr;
}

void RequestRebind(AnimationPlayable* p)
{
    if (p == nullptr)
        return;
    p->SetNeedsBind(true);
    Playable* current = p;
    for (;;)
    {
        if (current->GetOutputCount() > 1)
            return;
        Playable* parent = current->GetOutputCount() == 1 ? current->GetOutput(0).destination : nullptr;
        if (parent == ReservedPeer())
            return;
        if (parent == nullptr)
        {
            if (current->GetType() != PlayableType::Animation)
                return;
            break;
        }
        if (parent->GetType() != PlayableType::Animation)
            break;
        current = parent;
    }
    if (current != p)
        static_cast<AnimationPlayable*>(current)->SetSubtreeNeedsBind(true);
}

namespace
{
AnimationPlayable* MixCandidate(const Playable& p, int32_t port, float& weight)
{
    weight = p.GetInputWeight(port);
    if (!(weight > 0.0f))
        return nullptr;
    AnimationPlayable* resolved = ResolveAnimationInput(&p, port);
    return resolved != nullptr && resolved->GetDelay() <= 0.0 ? resolved : nullptr;
}
} // namespace

void WeightedMixAnimation(const Playable& p, const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationEvaluationOutput& output)
{
    // A first count finds the cases that need no scratch at all.
    int32_t count = 0;
    AnimationPlayable* first = nullptr;
    float firstWeight = 0.0f;
    for (int32_t i = 0; i < p.GetInputCount(); ++i)
    {
        float weight = 0.0f;
        if (AnimationPlayable* candidate = MixCandidate(p, i, weight))
        {
            if (count++ == 0)
                first = candidate, firstWeight = weight;
        }
    }
    if (count == 0)
    {
        ValueArrayMaskClear(*output.mask);
        output.humanPoseValid = 0;
        return;
    }
    if (count == 1 && firstWeight == 1.0f)
    {
        first->ProcessAnimation(constant, input, output);
        return;
    }

    AnimationAllocator scratch(kMemTempJobAlloc);
    AnimationPlayable** candidates = static_cast<AnimationPlayable**>(scratch.Allocate(sizeof(AnimationPlayable*) * count, alignof(void*)));
    float* weights = static_cast<float*>(scratch.Allocate(sizeof(float) * count, alignof(float)));
    ValueArrayWeight* accumulated = ValueArrayWeightAlloc(*constant.valueConstant, scratch);
    AnimationEvaluationOutput result;
    result.values = ValueArrayAlloc(*constant.valueConstant, scratch);
    result.mask = ValueArrayMaskAlloc(*constant.valueConstant, scratch);
    if (candidates != nullptr && weights != nullptr && accumulated != nullptr && result.values != nullptr && result.mask != nullptr)
    {
        int32_t gathered = 0;
        for (int32_t i = 0; i < p.GetInputCount() && gathered < count; ++i)
        {
            float weight = 0.0f;
            if (AnimationPlayable* candidate = MixCandidate(p, i, weight))
                candidates[gathered] = candidate, weights[gathered++] = weight;
        }
        ValueArrayMaskClear(*output.mask);
        output.humanPoseValid = 0;
        for (int32_t i = 0; i < gathered; ++i)
        {
            ValueArrayMaskClear(*result.mask);
            result.humanPoseValid = 0;
            candidates[i]->ProcessAnimation(constant, input, result);
            ValueArrayBlendAdd(*result.values, *result.mask, *output.values, *output.mask, *accumulated, weights[i]);
            output.humanPoseValid |= result.humanPoseValid;
        }
        const ValueArray* defaults = input.additive ? nullptr : input.defaultValuesOverride != nullptr ? input.defaultValuesOverride : constant.defaultValues;
        ValueArrayBlendEnd(defaults, *output.mask, *accumulated, *output.values);
    }
    ValueArrayMaskFree(result.mask, scratch);
    ValueArrayFree(result.values, scratch);
    ValueArrayWeightFree(accumulated, scratch);
    scratch.Deallocate(weights);
    scratch.Deallocate(candidates);
}

bool ConnectAnimationInput(AnimationPlayable* source, AnimationPlayable* destination, int32_t sourcePort, int32_t destinationPort)
{
    const bool connected = Playable::Connect(source, sourcePort, destination, destinationPort);
    if (source != nullptr)
        source->SetInputsChanged(false);
    if (destination != nullptr)
        destination->SetInputsChanged(false);
    return connected;
}

void DisconnectAnimationInput(AnimationPlayable* playable, int32_t port)
{
    if (playable == nullptr)
        return;
    Playable::DisconnectInputPort(playable, port);
    playable->SetInputsChanged(false);
}
} // namespace morix
