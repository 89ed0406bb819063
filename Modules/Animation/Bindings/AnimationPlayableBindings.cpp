// The animation playables' internal calls: creation into a script's graph, the graph's
// animation outputs and their targets, the clip playable's clip and flags, the layer mixer's
// additive layers and masks and the offset playable's position and rotation. A live playable
// (or output) of another kind behind a handle is never read as one of these: its getters
// answer their neutral value and its setters do nothing.
#include "Modules/Animation/Bindings/AnimationModuleCallFunctions.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Services/PlayableChecks.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Assets/AvatarMask.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Playables/AnimationClipPlayable.h"
#include "Modules/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/Playables/AnimationMotionXToDeltaPlayable.h"
#include "Modules/Animation/Playables/AnimationOffsetPlayable.h"
#include "Modules/Animation/Values/StringToHash.h"

namespace morix
{
namespace
{
// The offset playable behind a checked handle; null for a live playable of another kind,
// which is never read as an offset playable.
AnimationOffsetPlayable* CheckedOffset(const PlayableHandle& handle)
{
    // The check has to come first: it throws for a dead handle, so the kind test below only ever
    // decides between live playables.
    CheckPlayableValid(handle, false);
    Playable* playable = Playable::FromHandle(handle);
    return playable != nullptr && playable->GetScriptClass() == PlayableManagedClass::AnimationOffsetPlayable
               ? static_cast<AnimationOffsetPlayable*>(playable)
               : nullptr;
}
// The class tag and the C++ type are separate template arguments and nothing ties them together,
// so a caller must pass a matching pair; the static_cast relies on the tag alone.
template<class T, PlayableManagedClass kClass>
T* Checked(const PlayableHandle& handle)
{
    CheckPlayableValid(handle, false);
    Playable* playable = Playable::FromHandle(handle);
    return playable != nullptr && playable->GetScriptClass() == kClass ? static_cast<T*>(playable) : nullptr;
}

AnimationClipPlayable* CheckedClip(const PlayableHandle& handle)
{
    return Checked<AnimationClipPlayable, PlayableManagedClass::AnimationClipPlayable>(handle);
}

AnimationLayerMixerPlayable* CheckedLayerMixer(const PlayableHandle& handle)
{
    return Checked<AnimationLayerMixerPlayable, PlayableManagedClass::AnimationLayerMixerPlayable>(handle);
}

// The animation output behind a checked output handle; null for a live output of another kind.
AnimationPlayableOutput* CheckedAnimationOutput(const PlayableOutputHandle& handle)
{
    // Same order as for playables, but with the output's own check: a dead handle throws, while a
    // live output of another kind comes back as null for the caller to handle.
    CheckPlayableOutputValid(handle);
    PlayableOutput* output = PlayableOutput::FromHandle(handle);
    return output != nullptr && output->GetScriptClass() == PlayableManagedClass::AnimationPlayableOutput
               ? static_cast<AnimationPlayableOutput*>(output)
               : nullptr;
}

constexpr int32_t kAnimationOutputKind = static_cast<int32_t>(PlayableType::Animation);
} // namespace

// The cast keeps the 32 bits, so hashes from 0x80000000 up reach scripts as negative numbers;
// 0xFFFFFFFF, for instance, arrives as -1.
int32_t Animator_StringToHash(MonoString* name) { return static_cast<int32_t>(StringToHash(name)); }

// Each creation checks the graph here, with the exceptions scripts see; the creation itself
// then finds it live.
bool AnimationClipPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, MonoObject* clip, PlayableHandle* handle)
{
    CheckPlayableGraphValid(*graph);
    // The clip is passed on as a plain Object, not as an AnimationClip, so its type is not
    // established at this point.
    return AnimationClipPlayable::Create(*graph, NativeOfManaged<Object>(clip), handle);
}

bool AnimationMixerPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, int32_t inputCount, uint8_t, PlayableHandle* handle)
{
    CheckPlayableGraphValid(*graph);
    // The input count is forwarded as the script gave it; no range test happens here. The unnamed
    // parameter must stay in the signature because the managed side passes it.
    return AnimationMixerPlayable::Create(*graph, inputCount, handle);
}

bool AnimationMotionXToDeltaPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, PlayableHandle* handle)
{
    CheckPlayableGraphValid(*graph);
    return AnimationMotionXToDeltaPlayable::Create(*graph, handle);
}

bool AnimationOffsetPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, const Vector3f* position,
                                                           const Quaternionf* rotation, PlayableHandle* handle)
{
    CheckPlayableGraphValid(*graph);
    // Script-side vectors are repacked into the evaluation types component by component, with the
    // quaternion in x, y, z, w order. The rotation is not normalized on the way.
    return AnimationOffsetPlayable::Create(*graph, float3(position->x, position->y, position->z),
                                           float4(rotation->x, rotation->y, rotation->z, rotation->w), handle);
}

void AnimationPlayableExtensions_SetAnimatedPropertiesInternal(PlayableHandle* handle, MonoObject* clip)
{
    // Unlike the typed calls below, this one has no kind test: the binding belongs to the Playable
    // base, so a live playable of whatever kind takes it.
    CheckPlayableValid(*handle, false);
    if (Playable* playable = Playable::FromHandle(*handle))
        playable->SetAnimationBinding(NativeOfManaged<AnimationClip>(clip));
}

MonoObject* AnimationClipPlayable_GetAnimationClipInternal(PlayableHandle* handle)
{
    // The handle is checked before anything is read, so a dead handle throws, whereas a live
    // playable of another kind gives null. A script therefore can't tell that null from a clip
    // playable without a clip.
    const AnimationClipPlayable* clip = CheckedClip(*handle);
    return clip != nullptr ? GetOrCreateManagedObject(clip->GetClip()) : nullptr;
}

bool AnimationClipPlayable_GetApplyFootIKInternal(PlayableHandle* handle)
{
    const AnimationClipPlayable* clip = CheckedClip(*handle);
    // The null test short-circuits, so another kind of playable reads as false.
    return clip != nullptr && clip->GetApplyFootIK();
}

void AnimationClipPlayable_SetApplyFootIKInternal(PlayableHandle* handle, uint8_t apply)
{
    // Flags cross from scripts as a byte; comparing with 0 turns every non-zero value into true.
    if (AnimationClipPlayable* clip = CheckedClip(*handle))
        clip->SetApplyFootIK(apply != 0);
}

bool AnimationClipPlayable_GetRemoveStartOffsetInternal(PlayableHandle* handle)
{
    const AnimationClipPlayable* clip = CheckedClip(*handle);
    return clip != nullptr && clip->GetRemoveStartOffset();
}

void AnimationClipPlayable_SetRemoveStartOffsetInternal(PlayableHandle* handle, uint8_t remove)
{
    if (AnimationClipPlayable* clip = CheckedClip(*handle))
        clip->SetRemoveStartOffset(remove != 0);
}

bool AnimationLayerMixerPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, PlayableHandle* handle)
{
    CheckPlayableGraphValid(*graph);
    return AnimationLayerMixerPlayable::Create(*graph, handle);
}

bool AnimationLayerMixerPlayable_IsLayerAdditiveInternal(PlayableHandle* handle, uint32_t layer)
{
    const AnimationLayerMixerPlayable* mixer = CheckedLayerMixer(*handle);
    // The unsigned layer becomes signed here without a range test: 4294967295 reaches the mixer as
    // -1. Refusing layers outside its count is left to the mixer.
    return mixer != nullptr && mixer->IsLayerAdditive(static_cast<int32_t>(layer));
}

void AnimationLayerMixerPlayable_SetLayerAdditiveInternal(PlayableHandle* handle, uint32_t layer, uint8_t additive)
{
    if (AnimationLayerMixerPlayable* mixer = CheckedLayerMixer(*handle))
        mixer->SetLayerAdditive(static_cast<int32_t>(layer), additive != 0);
}

void AnimationLayerMixerPlayable_SetLayerMaskFromAvatarMaskInternal(PlayableHandle* handle, uint32_t layer, MonoObject* mask)
{
    // The handle is resolved before the mask, so a dead handle throws even when the mask is null
    // and nothing would have been changed.
    AnimationLayerMixerPlayable* mixer = CheckedLayerMixer(*handle);
    const AvatarMask* avatarMask = NativeOfManaged<AvatarMask>(mask);
    // A null or destroyed mask is refused: the layer keeps the masks it has.
    if (mixer != nullptr && avatarMask != nullptr)
        mixer->SetLayerMaskFromAvatarMask(static_cast<int32_t>(layer), *avatarMask);
}

bool AnimationPlayableGraphExtensions_InternalCreateAnimationOutput(PlayableGraphHandle* graph, MonoString* name,
                                                                    PlayableOutputHandle* handle)
{
    CheckPlayableGraphValid(*graph);
    // The graph is looked up before the output is allocated, so the early return has nothing to
    // free.
    PlayableGraph* owner = PlayableGraph::FromHandle(*graph);
    if (owner == nullptr)
        return false;
    // The hash the Animator's layers and states use: CRC-32 of the UTF-8 name, a null name as "".
    AnimationPlayableOutput* output = MORIX_NEW(AnimationPlayableOutput, kMemDirector, StringToHash(name), owner);
    // From here the output is part of the graph, which is also what destroys it later, so this
    // function never deletes it. The script receives only a handle.
    owner->AddOutput(*output);
    *handle = output->GetHandle();
    return true;
}

void AnimationPlayableGraphExtensions_InternalSyncUpdateAndTimeMode(PlayableGraphHandle* graph, MonoObject* animator)
{
    CheckPlayableGraphValid(*graph);
    PlayableGraph* owner = PlayableGraph::FromHandle(*graph);
    // A missing Animator is an ordinary case and returns quietly, but only after the graph check
    // above, which still throws for a dead graph.
    const Animator* target = NativeOfManaged<Animator>(animator);
    if (owner == nullptr || target == nullptr)
        return;
    // The one mode drives two independent settings. UnscaledTime gives unscaled time and phase 3,
    // AnimatePhysics gives game time and phase 0, and every other mode gives game time and phase
    // 3. Both are written on each call, so values from an earlier mode don't linger.
    const AnimatorUpdateMode mode = target->GetUpdateMode();
    owner->SetTimeUpdateMode(mode == AnimatorUpdateMode::UnscaledTime ? GraphTimeUpdateMode::UnscaledGameTime
                                                                      : GraphTimeUpdateMode::GameTime);
    // Animate-physics graphs step in the fixed-step phase (0), the others in the frame update (3).
    owner->SetUpdatePhase(mode == AnimatorUpdateMode::AnimatePhysics ? 0 : 3);
}

void AnimationPlayableGraphExtensions_InternalDestroyOutput(PlayableGraphHandle*, PlayableOutputHandle* handle)
{
    // Only the output is checked: it is destroyed by the graph it belongs to, whatever graph came.
    CheckPlayableOutputValid(*handle);
    // The owner is taken from the output itself, which is why the graph parameter is unnamed. An
    // output without a graph is left alone.
    if (PlayableOutput* output = PlayableOutput::FromHandle(*handle))
        if (PlayableGraph* owner = output->GetGraph())
            owner->DestroyOutput(*handle);
}

int32_t AnimationPlayableGraphExtensions_InternalAnimationOutputCount(PlayableGraphHandle* graph)
{
    CheckPlayableGraphValid(*graph);
    const PlayableGraph* owner = PlayableGraph::FromHandle(*graph);
    // Counts outputs of the animation kind only, so the result can be smaller than the graph's
    // total. It is the upper bound for the index taken by the getter below.
    return owner != nullptr ? owner->GetOutputCountByType(kAnimationOutputKind) : 0;
}

bool AnimationPlayableGraphExtensions_InternalGetAnimationOutput(PlayableGraphHandle* graph, int32_t index, PlayableOutputHandle* handle)
{
    CheckPlayableGraphValid(*graph);
    const PlayableGraph* owner = PlayableGraph::FromHandle(*graph);
    // The index counts animation outputs, not all outputs: in a graph holding another kind, then
    // animation A, then animation B, index 1 means B. Negative values are stopped here and never
    // reach the graph.
    PlayableOutput* output = owner != nullptr && index >= 0 ? owner->GetOutputByType(kAnimationOutputKind, index) : nullptr;
    // Returning before the write leaves the script's handle as it was, so the result has to be
    // tested before the handle is used.
    if (output == nullptr)
        return false;
    *handle = output->GetHandle();
    return true;
}

MonoObject* AnimationPlayableOutput_InternalGetTarget(PlayableOutputHandle* handle)
{
    const AnimationPlayableOutput* output = CheckedAnimationOutput(*handle);
    // Null has two meanings here: an output of another kind, or an animation output that has no
    // target.
    return output != nullptr ? GetOrCreateManagedObject(output->GetTarget()) : nullptr;
}

void AnimationPlayableOutput_InternalSetTarget(PlayableOutputHandle* handle, MonoObject* animator)
{
    // The Animator is not tested for null, so passing none hands SetTarget a null target instead
    // of being ignored, unlike the layer mask call.
    if (AnimationPlayableOutput* output = CheckedAnimationOutput(*handle))
        output->SetTarget(NativeOfManaged<Animator>(animator));
}

void AnimationOffsetPlayable_GetPositionInternal_Injected(PlayableHandle* handle, Vector3f* position)
{
    const AnimationOffsetPlayable* offset = CheckedOffset(*handle);
    // The result is written in either case, so the script's vector never keeps old contents after
    // a live handle was read.
    const float3 p = offset != nullptr ? offset->GetPosition() : float3(0.0f, 0.0f, 0.0f);
    *position = Vector3f(p.x, p.y, p.z);
}

void AnimationOffsetPlayable_SetPositionInternal_Injected(PlayableHandle* handle, const Vector3f* position)
{
    // The position pointer is read only once the playable proved to be an offset playable; for
    // another kind neither side is touched.
    if (AnimationOffsetPlayable* offset = CheckedOffset(*handle))
        offset->SetPosition(float3(position->x, position->y, position->z));
}

void AnimationOffsetPlayable_GetRotationInternal_Injected(PlayableHandle* handle, Quaternionf* rotation)
{
    const AnimationOffsetPlayable* offset = CheckedOffset(*handle);
    // The fallback is the identity rotation with w = 1; four zeros would not be a valid rotation
    // for a script to use.
    const float4 q = offset != nullptr ? offset->GetRotation() : float4(0.0f, 0.0f, 0.0f, 1.0f);
    *rotation = Quaternionf(q.x, q.y, q.z, q.w);
}

void AnimationOffsetPlayable_SetRotationInternal_Injected(PlayableHandle* handle, const Quaternionf* rotation)
{
    // The four components are stored as given, in the same order the getter returns them; no
    // normalization takes place here.
    if (AnimationOffsetPlayable* offset = CheckedOffset(*handle))
        offset->SetRotation(float4(rotation->x, rotation->y, rotation->z, rotation->w));
}
} // namespace morix
