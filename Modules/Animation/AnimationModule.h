#pragma once
// The animation module's registration, run once from the player's module list, and its life:
//
//   RegisterAnimationModule   its binding registration into the bindings list, its
//                             initialisation and its clean-up into the module callback lists
//                             (RegisterModuleCallbacks, in that order, without user data), and
//                             the seven state-machine behaviour messages into the script
//                             message table (positions 22 to 28), before any script cache is
//                             built. Its classes register from one ordered list
//                             (Modules/Animation/AnimationClasses.inc) with the classes' pass.
//   AnimationModuleInitialize the pose-job hook, the module's service record in the Animation
//                             slot, the script-cache callback, the human curve channel table
//                             and the field renames of older controller and avatar data.
//   AnimationModuleCleanup    the script-cache callback, the hook and the record go again, and
//                             the channel names are freed.
//
// AnimationOnScriptCacheCreated marks a new script cache whose class is a state-machine
// behaviour, and one whose class carries SharedBetweenAnimatorsAttribute (the classes of the
// module's assembly; a cache made without them keeps both flags false).
//
// Main thread, during start-up and shutdown.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class Object;

void RegisterAnimationModule();
// The classes of Modules/Animation/AnimationClasses.inc in its order (the classes' pass runs it).
void RegisterAnimationClasses();
// The seven messages into the script message table, with their lookup routines
// (AnimatorBehaviourMessages.h; part of RegisterAnimationModule).
void RegisterStateMachineBehaviourMessages();
void AnimationModuleInitialize();
void AnimationModuleCleanup();
// The script-cache callback (its entry carries no user data); cacheEntry is a MonoScriptCache.
void AnimationOnScriptCacheCreated(void* cacheEntry, intptr_t value);
} // namespace morix
