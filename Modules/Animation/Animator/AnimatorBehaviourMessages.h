#pragma once
// The lookup routines of the state machine behaviour messages in the script method table
// (positions 22 to 28). The table calls a routine once per position when it builds a script
// class's entry, and only when the class or one of its bases has a method of that name:
//
//     RegisterScriptMessageMethod(22, &FindStateMessageMethod, "OnStateEnter");
//
// A routine finds the method again by name in the class and its bases, stopping before
// "StateMachineBehaviour" (whose empty virtual methods are never used), and checks its
// parameters against the message's two lists: (Animator, AnimatorStateInfo, Int32) and the same
// with AnimatorControllerPlayable last for the five state messages; (Animator, Int32) and the
// same with the playable last for the two state machine messages. A method whose parameter
// count fits neither list is dropped with the count error of the shorter list, since the
// dispatcher would call it with fewer arguments than it declares.
//
// Threads: the thread that builds the script cache (main or loading thread).

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class Object;

// "OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove" and "OnStateIK".
MonoMethod* FindStateMessageMethod(MonoMethod* method, MonoClass* klass, Object* script);
// "OnStateMachineEnter" and "OnStateMachineExit".
MonoMethod* FindStateMachineMessageMethod(MonoMethod* method, MonoClass* klass, Object* script);
} // namespace morix
