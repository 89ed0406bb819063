// The animation playables' internal calls: creation into a script's graph and the offset
// playable's position and rotation.
#include "Modules/Animation/Bindings/AnimationModuleCallFunctions.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Services/PlayableChecks.h"
#include "Modules/Animation/Bindings/StringToHash.h"
#include "Modules/Animation/Playables/AnimationClipPlayable.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/Playables/AnimationMotionXToDeltaPlayable.h"
#include "Modules/Animation/Playables/AnimationOffsetPlayable.h"

namespace morix
{
namespace
{
// The offset playable behind a checked handle; null for a live playable of another kind,
// which is never read as an offset playable.
AnimationOffsetPlayable* CheckedOffset(const PlayableHandle& handle)
{
    CheckPlayableValid(handle, false);
    Playable* playable = Playable::FromHandle(handle);
    return playable != nullptr && playable->GetScriptClass() == PlayableManagedClass::AnimationOffsetPlayable
               ? static_cast<AnimationOffsetPlayable*>(playable)
               : nullptr;
}
} // namespace

int32_t Animator_StringToHash(MonoString* name) { return static_cast<int32_t>(StringToHash(name)); }

// Each creation checks the graph here, with the exceptions scripts see; the creation itself
// then finds it live.
bool AnimationClipPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, MonoObject* clip, PlayableHandle* handle)
{
    CheckPlayableGraphValid(*graph);
    return AnimationClipPlayable::Create(*graph, NativeOfManaged<Object>(clip), handle);
}

bool AnimationMixerPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, int32_t inputCount, uint8_t, PlayableHandle* handle)
{
    CheckPlayableGraphValid(*graph);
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
    return AnimationOffsetPlayable::Create(*graph, float3(position->x, position->y, position->z),
                                           float4(rotation->x, rotation->y, rotation->z, rotation->w), handle);
}

void AnimationOffsetPlayable_GetPositionInternal_Injected(PlayableHandle* handle, Vector3f* position)
{
    const AnimationOffsetPlayable* offset = CheckedOffset(*handle);
    const float3 p = offset != nullptr ? offset->GetPosition() : float3(0.0f, 0.0f, 0.0f);
    *position = Vector3f(p.x, p.y, p.z);
}

void AnimationOffsetPlayable_SetPositionInternal_Injected(PlayableHandle* handle, const Vector3f* position)
{
    if (AnimationOffsetPlayable* offset = CheckedOffset(*handle))
        offset->SetPosition(float3(position->x, position->y, position->z));
}

void AnimationOffsetPlayable_GetRotationInternal_Injected(PlayableHandle* handle, Quaternionf* rotation)
{
    const AnimationOffsetPlayable* offset = CheckedOffset(*handle);
    const float4 q = offset != nullptr ? offset->GetRotation() : float4(0.0f, 0.0f, 0.0f, 1.0f);
    *rotation = Quaternionf(q.x, q.y, q.z, q.w);
}

void AnimationOffsetPlayable_SetRotationInternal_Injected(PlayableHandle* handle, const Quaternionf* rotation)
{
    if (AnimationOffsetPlayable* offset = CheckedOffset(*handle))
        offset->SetRotation(float4(rotation->x, rotation->y, rotation->z, rotation->w));
}
} // namespace morix
