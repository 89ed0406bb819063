#include "Modules/Animation/Assets/AnimationModuleBindings.h"

#include <cstdint>

#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Services/PlayableChecks.h"
#include "Modules/Animation/Bindings/StringToHash.h"
#include "Modules/Animation/Clips/AnimationClipBindings.h"
#include "Modules/Animation/Playables/AnimationClipPlayable.h"

namespace morix
{
namespace
{
// The graph is checked here, with the exceptions scripts see; the creation itself then finds it live.
bool AnimationClipPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, MonoObject* clip, PlayableHandle* handle)
{
    CheckPlayableGraphValid(*graph);
    return AnimationClipPlayable::Create(*graph, NativeOfManaged<Object>(clip), handle);
}

// Both classes hash names the same way; the hash crosses as a signed 32-bit integer.
int32_t Animator_StringToHash(MonoString* name) { return static_cast<int32_t>(StringToHash(name)); }

#define MORIX_ANIMATION_MODULE_CALLS(CALL)                                                                                                 \
    CALL("Animator", StringToHash, Animator_StringToHash)                                                                                  \
    CALL("Animations.AnimatorControllerPlayable", StringToHash, Animator_StringToHash)                                                     \
    CALL("Animations.AnimationClipPlayable", CreateHandleInternal_Injected, AnimationClipPlayable_CreateHandleInternal_Injected)
MORIX_DEFINE_BINDING_TABLES(kAnimationModule, MORIX_ANIMATION_MODULE_CALLS)
} // namespace

void RegisterAnimationModuleBindings()
{
    RegisterInternalCallTable(kAnimationModuleNames, kAnimationModuleFunctions);
    RegisterAnimationClipBindings();
}
} // namespace morix
