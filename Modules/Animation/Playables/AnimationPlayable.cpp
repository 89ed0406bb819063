/*
 * Implements the shared tree behaviour of animation playables and the weighted mix that blends
 * several inputs into one output. The walks repeat an operation on the inputs that
 * ResolveAnimationInput finds, so control runs depth first from the root, and the two passes write
 * into the output handed down by the caller. A mix counts its usable inputs, then clears, passes
 * through, or prepares, blends and finishes; those last three steps must keep their order because
 * sums and weights build up between them. An output made by AnimationEvaluationOutputAlloc goes
 * back through AnimationEvaluationOutputFree with the same allocator.
 */
#include "Modules/Animation/Playables/AnimationPlayable.h"

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Director/PlayablePorts.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"

namespace morix
{
namespace
{
// Relies on the type tag instead of a dynamic cast, so a class that reports Animation must derive
// from AnimationPlayable. The pointer is dereferenced at once, so callers filter null first.
AnimationPlayable* AsAnimation(Playable* playable)
{
    return playable->GetType() == PlayableType::Animation ? static_cast<AnimationPlayable*>(playable) : nullptr;
}
} // namespace

AnimationPlayable::AnimationPlayable() : Playable(PlayableType::Animation), m_Allocator(kMemAnimation) {}

bool AnimationPlayable::ConnectInput(Playable* source, int32_t port)
{
    const bool connected = Playable::ConnectInput(source, port);
    // Raised whatever the base call returned; it stays up until PrepareEvaluation or
    // SetInputsChanged lowers it.
    m_InputsChanged = true;
    return connected;
}

void AnimationPlayable::OnDestroy()
{
    // A virtual call, so a subclass releases its own binding storage while the base playable is
    // still intact.
    DeallocateBindings();
    Playable::OnDestroy();
}

void AnimationPlayable::Bind(const AnimationEvaluationConstant& constant) { AllocateBindings(constant); }

void AnimationPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                          AnimationEvaluationOutput& output)
{
    // The inputs share one output and run in port order without weights, so with several inputs a
    // later one works on what an earlier one left. Classes that need blending override this and
    // call the weighted mix.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* resolved = ResolveAnimationInput(this, i))
            resolved->ProcessRootMotion(constant, input, output);
}

void AnimationPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                         AnimationEvaluationOutput& output)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* resolved = ResolveAnimationInput(this, i))
            resolved->ProcessAnimation(constant, input, output);
}

void AnimationPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* resolved = ResolveAnimationInput(this, i))
            resolved->CollectAnimationClips(clips);
}

void AnimationPlayable::PrepareEvaluation()
{
    // The walk lowers the flag over the whole resolved subtree, so HasInputChanges starts from a
    // clean state for the next frame.
    m_InputsChanged = false;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = ResolveAnimationInput(this, i))
            input->PrepareEvaluation();
}

void AnimationPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& events, float weight)
{
    // Weights multiply down the tree: an incoming 0.5 through a port of weight 0.4 reaches the
    // input as 0.2. Inputs of weight 0 are still visited, with weight 0.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* resolved = ResolveAnimationInput(this, i))
            resolved->CollectAnimationEvents(events, weight * GetInputWeight(i));
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimationPlayable*>& controllers)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* resolved = ResolveAnimationInput(this, i))
            resolved->CollectControllerPlayables(controllers);
}

void AnimationPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& clips)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* resolved = ResolveAnimationInput(this, i))
            resolved->CollectClipPlayables(clips);
}

void AnimationPlayable::RegisterControllerUser(ObjectUserList& user)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* resolved = ResolveAnimationInput(this, i))
            resolved->RegisterControllerUser(user);
}

void AnimationPlayable::AllocateBindings(const AnimationEvaluationConstant&)
{
    // Binding answers this playable's own request only; the subtree flag set by RequestRebind is
    // not touched here. An override that keeps storage still has to get these two flags updated,
    // for instance by calling this method.
    m_Bound = true;
    m_NeedsBind = false;
}

void AnimationPlayable::DeallocateBindings() { m_Bound = false; }

bool AnimationPlayable::HasInputChanges() const
{
    // The own flag is tested first, which spares the recursive walk when this node already knows
    // the answer.
    if (m_InputsChanged)
        return true;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (const AnimationPlayable* input = ResolveAnimationInput(this, i); input != nullptr && input->HasInputChanges())
            return true;
    return false;
}

bool AnimationPlayable::HasMotionXToDelta() const
{
    // The base class only asks its inputs; a subclass that makes deltas itself answers true and so
    // ends the search.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (const AnimationPlayable* input = ResolveAnimationInput(this, i); input != nullptr && input->HasMotionXToDelta())
            return true;
    return false;
}

// Follows one port index upstream until it meets an animation playable. The index is checked again
// at each step, because a playable in between may have fewer ports: port 2 through a script
// playable with two inputs gives null.
AnimationPlayable* ResolveAnimationInput(const Playable* p, int32_t port)
{
    // Connect refuses cycles, so a look-through chain always ends.
    while (p != nullptr)
    {
        if (port < 0 || port >= p->GetInputCount())
            return nullptr;
        Playable* q = p->GetInput(port).source;
        // Must come before AsAnimation, which reads the type through the pointer.
        if (!IsPlayablePeer(q))
            return nullptr;
        if (AnimationPlayable* animation = AsAnimation(q))
            return animation;
        p = q;
    }
    return nullptr;
}

// Sets the bind flag on p, then climbs the outputs to find the topmost animation playable and
// flags its subtree. For a chain A to B to C, a request on A marks A for binding and C for a
// subtree rebind; B stays unmarked.
void RequestRebind(AnimationPlayable* p)
{
    if (p == nullptr)
        return;
    p->SetNeedsBind(true);
    Playable* current = p;
    for (;;)
    {
        // With several outputs there is no single top to mark, so the climb ends with only p
        // flagged.
        if (current->GetOutputCount() > 1)
            return;
        Playable* parent = current->GetOutputCount() == 1 ? current->GetOutput(0).destination : nullptr;
        // The reserved peer stands in a port without being a playable to climb into, so it must be
        // caught before its type is read.
        if (parent == ReservedPeer())
            return;
        if (parent == nullptr)
        {
            if (current->GetType() != PlayableType::Animation)
                return;
            break;
        }
        // The climb stops below a parent of another category; current is then the top of the
        // animation chain.
        if (parent->GetType() != PlayableType::Animation)
            break;
        current = parent;
    }
    // When p is itself the top, its own bind flag is enough and the subtree flag stays as it was.
    if (current != p)
        static_cast<AnimationPlayable*>(current)->SetSubtreeNeedsBind(true);
}

// Builds the pieces the constant calls for, and either all of them exist on return or none do. A
// root motion constant that is not humanoid gets values, mask and motion record; a humanoid one
// also gets a pose, and a second pose when layers do not affect the mass centre.
bool AnimationEvaluationOutputAlloc(const AnimationEvaluationConstant& constant, BlobAllocator& allocator,
                                    AnimationEvaluationOutput& output, const ValueArray* shape)
{
    // Overwrites the members without freeing them, so the caller must not pass an output that
    // still owns storage.
    output = AnimationEvaluationOutput();
    // A constant without values (a controller that never woke has no binding table) makes no
    // output rather than reading through a null table.
    if (shape != nullptr)
    {
        output.values = ValueArrayAllocLike(*shape, allocator);
        output.mask = ValueArrayMaskAllocLike(*shape, allocator);
    }
    else if (constant.valueConstant != nullptr)
    {
        output.values = ValueArrayAlloc(*constant.valueConstant, allocator);
        output.mask = ValueArrayMaskAlloc(*constant.valueConstant, allocator);
    }
    // Turns false on the first failure and stays false, while the later pieces are still tried;
    // the cleanup at the end copes with whichever ones exist.
    bool made = output.values != nullptr && output.mask != nullptr;
    if (constant.rootMotion || constant.humanoid)
    {
        output.rootMotion = allocator.Construct<RootMotionRecord>(alignof(RootMotionRecord));
        if (output.rootMotion != nullptr)
            MotionOutputReset(*output.rootMotion);
        made = made && output.rootMotion != nullptr;
    }
    if (constant.humanoid)
    {
        output.humanPose = allocator.Construct<HumanPose>(alignof(HumanPose));
        if (output.humanPose != nullptr)
            HumanPoseReset(*output.humanPose);
        made = made && output.humanPose != nullptr;
        if (!constant.layersAffectMassCenter)
        {
            output.secondHumanPose = allocator.Construct<HumanPose>(alignof(HumanPose));
            if (output.secondHumanPose != nullptr)
                HumanPoseReset(*output.secondHumanPose);
            made = made && output.secondHumanPose != nullptr;
        }
    }
    if (!made)
        AnimationEvaluationOutputFree(output, allocator);
    return made;
}

// Returns the pieces to the allocator that made them. Resetting the output at the end leaves null
// members, so freeing the same output again finds nothing to release.
void AnimationEvaluationOutputFree(AnimationEvaluationOutput& output, BlobAllocator& allocator)
{
    ValueArrayMaskFree(output.mask, allocator);
    ValueArrayFree(output.values, allocator);
    // The pieces are released as raw memory with no destructor run, so these record types must not
    // come to own resources.
    for (void* piece :
         {static_cast<void*>(output.rootMotion), static_cast<void*>(output.humanPose), static_cast<void*>(output.secondHumanPose)})
        if (piece != nullptr)
            allocator.Deallocate(piece);
    output = AnimationEvaluationOutput();
}

namespace
{
// A humanoid constant uses the motion record even when root motion itself is off, which matches
// what the allocation makes.
bool HasMotion(const AnimationEvaluationConstant& constant) { return constant.rootMotion || constant.humanoid; }

const HumanPoseMask& LayerMaskOf(const AnimationEvaluationInput& input)
{
    // Built once on first use and then shared, so the returned reference outlives the call.
    static const HumanPoseMask kFull = HumanPoseMaskFull();
    return input.layerMask != nullptr ? *input.layerMask : kFull;
}

const ValueArray* DefaultsOf(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input)
{
    // An additive layer has no defaults to fall back on: filling a missing share with default
    // values would add them on top of the layers below.
    if (input.additive)
        return nullptr;
    return input.defaultValuesOverride != nullptr ? input.defaultValuesOverride : constant.defaultValues;
}

void ClearRootSlots(const AnimationEvaluationConstant& constant, ValueArrayMask& mask)
{
    if (constant.hasRootValues)
        ValueArrayMaskClearTQS(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, mask);
}

} // namespace

// Gives the result of a root pass with no usable input. Value slots are only unmarked in the mask
// and their numbers stay; the mask must exist, so output has to come from a successful allocation.
void ClearRootPass(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output)
{
    ClearRootSlots(constant, *output.mask);
    if (input.writeValues)
        ValueArrayMaskClearFloats(*output.mask);
    if (output.rootMotion != nullptr)
        MotionOutputReset(*output.rootMotion);
    output.rootMotionValid = 0;
}

void PrepareRootPass(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output)
{
    // A sum has to start from zero, so this uses the blend clear and not the reset to defaults
    // that ClearRootPass uses.
    if (HasMotion(constant) && output.rootMotion != nullptr)
        MotionOutputClearForBlend(*output.rootMotion);
    ClearRootSlots(constant, *output.mask);
    if (input.writeValues)
        ValueArrayMaskClearFloats(*output.mask);
}

void BlendRootPassInput(AnimationEvaluationOutput& output, const AnimationEvaluationConstant& constant,
                        const AnimationEvaluationInput& input, const AnimationEvaluationOutput& inputResult, ValueArrayWeight& weights,
                        float weight)
{
    // One input with valid root motion is enough to make the mix valid, whatever its weight.
    output.rootMotionValid |= inputResult.rootMotionValid;
    if (HasMotion(constant) && output.rootMotion != nullptr && inputResult.rootMotion != nullptr)
        MotionOutputBlendAdd(*output.rootMotion, *inputResult.rootMotion, constant.rootMotion, constant.humanoid, LayerMaskOf(input),
                             weight);
    if (constant.hasRootValues)
        ValueArrayBlendAddTQS(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, *inputResult.values,
                              *inputResult.mask, *output.values, weight, *output.mask, weights);
    if (input.writeValues)
        ValueArrayBlendAddFloats(*inputResult.values, *inputResult.mask, *output.values, *output.mask, weights, weight);
}

// Two kinds of weight meet here. The weights array holds a sum per value, while totalWeight is one
// sum for the motion record: with inputs of 0.6 and 0.4, a float written only by the first has a
// sum of 0.6 and takes the missing 0.4 from the defaults, yet the total is 1.0.
void FinishRootPass(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output,
                    const ValueArrayWeight& weights, float totalWeight)
{
    const ValueArray* defaults = DefaultsOf(constant, input);
    if (constant.hasRootValues)
        ValueArrayBlendEndTQS(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, defaults, *output.mask,
                              weights, *output.values);
    if (input.writeValues)
        ValueArrayBlendEndFloats(defaults, *output.mask, weights, *output.values);
    if (HasMotion(constant) && output.rootMotion != nullptr)
        MotionOutputBlendEnd(*output.rootMotion, constant.rootMotion, constant.humanoid, LayerMaskOf(input), totalWeight);
}

void ClearPosePass(AnimationEvaluationOutput& output)
{
    ValueArrayMaskClear(*output.mask);
    // Either pose may be null: neither exists without a humanoid constant, and the second exists
    // only when layers leave the mass centre alone.
    for (HumanPose* pose : {output.humanPose, output.secondHumanPose})
        if (pose != nullptr)
            HumanPoseReset(*pose);
    output.humanPoseValid = 0;
}

void PreparePosePass(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput& output)
{
    ValueArrayMaskClear(*output.mask);
    if (constant.humanoid)
        for (HumanPose* pose : {output.humanPose, output.secondHumanPose})
            if (pose != nullptr)
                HumanPoseZero(*pose);
}

void BlendPosePassInput(AnimationEvaluationOutput& output, const AnimationEvaluationConstant& constant,
                        const AnimationEvaluationOutput& inputResult, ValueArrayWeight& weights, float weight)
{
    // Generic values are blended for every kind of constant; the rest of the step concerns human
    // poses alone.
    ValueArrayBlendAdd(*inputResult.values, *inputResult.mask, *output.values, *output.mask, weights, weight);
    if (!constant.humanoid)
        return;
    // Foot IK is on for the mix as soon as one blended input asks for it; it is not weighted.
    output.applyFootIK = output.applyFootIK || inputResult.applyFootIK;
    output.humanPoseValid |= inputResult.humanPoseValid;
    if (output.humanPose != nullptr && inputResult.humanPose != nullptr)
        HumanPoseAccumulate(*output.humanPose, *inputResult.humanPose, weight);
    if (output.secondHumanPose != nullptr && inputResult.secondHumanPose != nullptr)
        HumanPoseAccumulate(*output.secondHumanPose, *inputResult.secondHumanPose, weight);
}

void FinishPosePass(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output,
                    const ValueArrayWeight& weights, float totalWeight)
{
    ValueArrayBlendEnd(DefaultsOf(constant, input), *output.mask, weights, *output.values);
    if (constant.humanoid)
        for (HumanPose* pose : {output.humanPose, output.secondHumanPose})
            if (pose != nullptr)
                HumanPoseAccumulateEnd(*pose, &totalWeight);
}

namespace
{
// Decides whether a port takes part in the mix. The weight is read from the port of p itself, also
// when the resolved playable sits behind one of another category, whose own port weights are not
// consulted. It is written even when null is returned.
AnimationPlayable* MixCandidate(const Playable& p, int32_t port, float& weight)
{
    weight = p.GetInputWeight(port);
    // Written as a negated comparison so that NaN is refused along with zero and negative weights.
    if (!(weight > 0.0f))
        return nullptr;
    AnimationPlayable* resolved = ResolveAnimationInput(&p, port);
    return resolved != nullptr && resolved->GetDelay() <= 0.0 ? resolved : nullptr;
}

enum class MixPass
{
    RootMotion,
    Pose,
};

// The call is virtual, so an input that is itself a mixer starts its own mix here with the output
// it is given.
void RunPass(MixPass pass, AnimationPlayable& playable, const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
             AnimationEvaluationOutput& output)
{
    if (pass == MixPass::RootMotion)
        playable.ProcessRootMotion(constant, input, output);
    else
        playable.ProcessAnimation(constant, input, output);
}

// Runs one pass over the usable inputs of p. For port weights 0.5, 0 and 0.25 the count is 2; both
// inputs are evaluated in turn into the scratch result, added with 0.5 and 0.25, and the finish
// step receives a total of 0.75.
void WeightedMix(MixPass pass, const Playable& p, const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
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
        if (pass == MixPass::RootMotion)
            ClearRootPass(constant, input, output);
        else
            ClearPosePass(output);
        return;
    }
    // The comparison is exact on purpose of the result: a lone input at 0.5 must take the long
    // way, where the finish step supplies the other half from the defaults.
    if (count == 1 && firstWeight == 1.0f)
    {
        RunPass(pass, *first, constant, input, output);
        return;
    }

    // Local to this call, so nested mixes have scratch of their own.
    AnimationAllocator scratch(kMemTempJobAlloc);
    AnimationPlayable** candidates = static_cast<AnimationPlayable**>(scratch.Allocate(sizeof(AnimationPlayable*) * count, alignof(void*)));
    float* weights = static_cast<float*>(scratch.Allocate(sizeof(float) * count, alignof(float)));
    // Shaped like the destination, whose values were made for the same constant.
    ValueArrayWeight* accumulated = ValueArrayWeightAllocLike(*output.values, scratch);
    AnimationEvaluationOutput result;
    // Passing the destination's values as the shape keeps scratch and output slots matching one to
    // one, which the blend steps rely on.
    const bool made = AnimationEvaluationOutputAlloc(constant, scratch, result, output.values);
    if (candidates != nullptr && weights != nullptr && accumulated != nullptr && made)
    {
        int32_t gathered = 0;
        // The bound on gathered keeps the writes inside arrays sized by the first count. The list
        // is complete before the first input runs.
        for (int32_t i = 0; i < p.GetInputCount() && gathered < count; ++i)
        {
            float weight = 0.0f;
            if (AnimationPlayable* candidate = MixCandidate(p, i, weight))
                candidates[gathered] = candidate, weights[gathered++] = weight;
        }
        if (pass == MixPass::RootMotion)
            PrepareRootPass(constant, input, output);
        else
            PreparePosePass(constant, output);
        float total = 0.0f;
        for (int32_t i = 0; i < gathered; ++i)
        {
            // One result serves all inputs in turn, so the mask and flags are lowered first;
            // otherwise a value or flag left by input 0 would be blended again with the weight of
            // input 1.
            ValueArrayMaskClear(*result.mask);
            result.rootMotionValid = 0;
            result.humanPoseValid = 0;
            result.applyFootIK = false;
            RunPass(pass, *candidates[i], constant, input, result);
            if (pass == MixPass::RootMotion)
                BlendRootPassInput(output, constant, input, result, *accumulated, weights[i]);
            else
                BlendPosePassInput(output, constant, result, *accumulated, weights[i]);
            // The sum is not normalised: weights of 1.0 and 0.5 give the finish step 1.5.
            total += weights[i];
        }
        if (pass == MixPass::RootMotion)
            FinishRootPass(constant, input, output, *accumulated, total);
        else
            FinishPosePass(constant, input, output, *accumulated, total);
    }
    // After a failed allocation the result is already empty, so this call then sees only null
    // members.
    AnimationEvaluationOutputFree(result, scratch);
    ValueArrayWeightFree(accumulated, scratch);
    scratch.Deallocate(weights);
    scratch.Deallocate(candidates);
}
} // namespace

void WeightedMixRootMotion(const Playable& p, const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                           AnimationEvaluationOutput& output)
{
    WeightedMix(MixPass::RootMotion, p, constant, input, output);
}

void WeightedMixAnimation(const Playable& p, const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationEvaluationOutput& output)
{
    WeightedMix(MixPass::Pose, p, constant, input, output);
}

bool ConnectAnimationInput(AnimationPlayable* source, AnimationPlayable* destination, int32_t sourcePort, int32_t destinationPort)
{
    // The flags are lowered after connecting, so one that ConnectInput raises on the way does not
    // remain. This happens whatever Connect returned, so a refused link also lowers them.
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
    // Lowered after the port is emptied, for the same reason as when connecting; the playable it
    // was connected to keeps its flag.
    playable->SetInputsChanged(false);
}
} // namespace morix
