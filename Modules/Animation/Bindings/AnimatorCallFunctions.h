/*
 * Gives native code a plain C++ signature for each of these internal calls, so that a list can tie
 * it to its managed method. A call on a script object takes that object first as a MonoObject
 * pointer; strings, arrays and types travel as Mono objects too, while vectors, quaternions and
 * playable handles cross by address. Many operations come in pairs, by hash and by name, or for
 * the current and the next state. Mono binds internal calls through untyped pointers, so argument
 * order, width and return type must match the managed declaration: a mismatch still compiles and
 * breaks the call at run time.
 */
#pragma once
// The native functions of the Animator's internal calls and its neighbours' (AnimatorClipInfo,
// RuntimeAnimatorController, the controller playable's two classic calls, AnimatorUtility),
// for the module's list of calls. The receiver rule of the module holds unless a comment says
// otherwise.
//
// Main thread, inside internal calls made by scripts.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Animation/Assets/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"

namespace morix
{
// Only the address of a mask passes through this header, so a forward declaration is enough; code
// that reads the mask's fields needs the full type.
struct MatchTargetWeightMask;

// IsControlled, set_recorderStartTime and set_recorderStopTime check nothing;
// INTERNAL_CALL_InternalGetCurrentGraph never throws.
bool Animator_get_logWarnings(MonoObject* self);
// Flags come in as uint8_t although they go out as bool. A managed bool arrives as one byte, and a
// C++ bool holding anything but 0 or 1 is undefined, so a body can take the byte and compare it
// with zero: a 2 then counts as true.
void Animator_set_logWarnings(MonoObject* self, uint8_t value);
bool Animator_get_fireEvents(MonoObject* self);
void Animator_set_fireEvents(MonoObject* self, uint8_t value);
// Modes cross as plain int32_t, so the signature puts no bound on them; an integer that matches no
// known mode can still arrive in the setter.
int32_t Animator_get_cullingMode(MonoObject* self);
void Animator_set_cullingMode(MonoObject* self, int32_t value);
int32_t Animator_get_updateMode(MonoObject* self);
void Animator_set_updateMode(MonoObject* self, int32_t value);
bool Animator_get_hasTransformHierarchy(MonoObject* self);
bool Animator_get_applyRootMotion(MonoObject* self);
void Animator_set_applyRootMotion(MonoObject* self, uint8_t value);
bool Animator_get_linearVelocityBlending(MonoObject* self);
void Animator_set_linearVelocityBlending(MonoObject* self, uint8_t value);
bool Animator_get_layersAffectMassCenter(MonoObject* self);
void Animator_set_layersAffectMassCenter(MonoObject* self, uint8_t value);
float Animator_get_leftFeetBottomHeight(MonoObject* self);
float Animator_get_rightFeetBottomHeight(MonoObject* self);
bool Animator_get_allowConstantClipSamplingOptimization(MonoObject* self);
void Animator_set_allowConstantClipSamplingOptimization(MonoObject* self, uint8_t value);
bool Animator_get_hasRootMotion(MonoObject* self);
bool Animator_get_isRootPositionOrRotationControlledByCurves(MonoObject* self);
float Animator_get_humanScale(MonoObject* self);
bool Animator_get_isInitialized(MonoObject* self);
bool Animator_get_isOptimizable(MonoObject* self);
bool Animator_get_isHuman(MonoObject* self);
float Animator_get_playbackTime(MonoObject* self);
void Animator_set_playbackTime(MonoObject* self, float value);
float Animator_get_recorderStartTime(MonoObject* self);
float Animator_get_recorderStopTime(MonoObject* self);
int32_t Animator_get_recorderMode(MonoObject* self);
bool Animator_get_hasBoundPlayables(MonoObject* self);
int32_t Animator_get_layerCount(MonoObject* self);
float Animator_get_feetPivotActive(MonoObject* self);
void Animator_set_feetPivotActive(MonoObject* self, float value);
float Animator_get_pivotWeight(MonoObject* self);
bool Animator_get_isMatchingTarget(MonoObject* self);
float Animator_get_speed(MonoObject* self);
void Animator_set_speed(MonoObject* self, float value);
bool Animator_get_stabilizeFeet(MonoObject* self);
void Animator_set_stabilizeFeet(MonoObject* self, uint8_t value);
float Animator_get_gravityWeight(MonoObject* self);
int32_t Animator_get_parameterCount(MonoObject* self);
bool Animator_CheckIfInIKPassInternal(MonoObject* self);
void Animator_StartRecording(MonoObject* self, int32_t value);
void Animator_InterruptMatchTarget(MonoObject* self, uint8_t value);
// Vectors and quaternions are passed by address instead of by value. A const pointer marks input
// that the call reads, a non-const one marks storage of the caller that the call fills in.
void Animator_INTERNAL_set_rootPosition(MonoObject* self, const Vector3f* value);
void Animator_INTERNAL_set_rootRotation(MonoObject* self, const Quaternionf* value);
// The result travels through value and the return type stays void, so nothing in the signature
// tells the caller whether the storage was written.
void Animator_INTERNAL_get_rootPosition(MonoObject* self, Vector3f* value);
void Animator_INTERNAL_get_rootRotation(MonoObject* self, Quaternionf* value);
void Animator_INTERNAL_get_deltaPosition(MonoObject* self, Vector3f* value);
void Animator_INTERNAL_get_deltaRotation(MonoObject* self, Quaternionf* value);
void Animator_INTERNAL_get_velocity(MonoObject* self, Vector3f* value);
void Animator_INTERNAL_get_angularVelocity(MonoObject* self, Vector3f* value);
void Animator_INTERNAL_get_pivotPosition(MonoObject* self, Vector3f* value);
void Animator_INTERNAL_get_targetPosition(MonoObject* self, Vector3f* value);
void Animator_INTERNAL_get_targetRotation(MonoObject* self, Quaternionf* value);
void Animator_INTERNAL_CALL_GetBodyPositionInternal(MonoObject* self, Vector3f* value);
void Animator_INTERNAL_CALL_SetBodyPositionInternal(MonoObject* self, const Vector3f* value);
void Animator_INTERNAL_CALL_GetBodyRotationInternal(MonoObject* self, Quaternionf* value);
void Animator_INTERNAL_CALL_SetBodyRotationInternal(MonoObject* self, const Quaternionf* value);
void Animator_INTERNAL_CALL_SetLookAtPositionInternal(MonoObject* self, const Vector3f* value);
void Animator_Update(MonoObject* self, float);
void Animator_ClearInternalControllerPlayable(MonoObject* self);
void Animator_StopRecording(MonoObject* self);
void Animator_StartPlayback(MonoObject* self);
void Animator_StopPlayback(MonoObject* self);
void Animator_ApplyBuiltinRootMotion(MonoObject* self);
// The layer is a signed index straight from the script. Values such as -1, or one past the last
// layer, can therefore arrive here and in the other calls that take a layer.
bool Animator_IsInTransition(MonoObject* self, int32_t layer);
void Animator_SetTarget(MonoObject* self, int32_t target, float normalizedTime);
// The start time comes before the target time, and both are floats, so a swapped pair would
// compile without a warning. The body part is a bare integer between the pointers, which leaves
// its range to the body of the call.
void Animator_INTERNAL_CALL_MatchTarget(MonoObject* self, const Vector3f* position, const Quaternionf* rotation, int32_t bodyPart,
                                        const MatchTargetWeightMask* mask, float startNormalizedTime, float targetNormalizedTime);
float Animator_GetLayerWeight(MonoObject* self, int32_t layer);
void Animator_SetLayerWeight(MonoObject* self, int32_t layer, float weight);
bool Animator_HasState(MonoObject* self, int32_t layer, int32_t stateID);
int32_t Animator_GetCurrentAnimatorClipInfoCount(MonoObject* self, int32_t layer);
int32_t Animator_GetNextAnimatorClipInfoCount(MonoObject* self, int32_t layer);
// The goal calls and the hint calls below number different things, yet both indexes are int32_t,
// so the compiler cannot catch a hint passed where a goal is wanted.
void Animator_INTERNAL_CALL_GetIKPositionInternal(MonoObject* self, int32_t goal, Vector3f* value);
void Animator_INTERNAL_CALL_SetIKPositionInternal(MonoObject* self, int32_t goal, const Vector3f* value);
void Animator_INTERNAL_CALL_GetIKRotationInternal(MonoObject* self, int32_t goal, Quaternionf* value);
void Animator_INTERNAL_CALL_SetIKRotationInternal(MonoObject* self, int32_t goal, const Quaternionf* value);
float Animator_GetIKPositionWeightInternal(MonoObject* self, int32_t goal);
void Animator_SetIKPositionWeightInternal(MonoObject* self, int32_t goal, float weight);
float Animator_GetIKRotationWeightInternal(MonoObject* self, int32_t goal);
void Animator_SetIKRotationWeightInternal(MonoObject* self, int32_t goal, float weight);
void Animator_INTERNAL_CALL_GetIKHintPositionInternal(MonoObject* self, int32_t hint, Vector3f* value);
void Animator_INTERNAL_CALL_SetIKHintPositionInternal(MonoObject* self, int32_t hint, const Vector3f* value);
// The getter and the setter of this weight are spelt differently, HintWeightPosition against
// IKHintPositionWeight, so a search for one spelling misses the other.
float Animator_GetHintWeightPositionInternal(MonoObject* self, int32_t hint);
void Animator_SetIKHintPositionWeightInternal(MonoObject* self, int32_t hint, float weight);
bool Animator_IsControlled(MonoObject*);
void Animator_set_recorderStartTime(MonoObject*, float);
void Animator_set_recorderStopTime(MonoObject*, float);
// The id is the hash of a parameter's name, carried in a signed integer because that is what the
// script holds. A hash with its top bit set shows up as negative and is still valid: 0x80000001
// arrives as -2147483647, and a conversion to uint32_t gives back the same bits. A test such as id
// < 0 would reject good parameters.
void Animator_SetFloatID(MonoObject* self, int32_t id, float value);
void Animator_SetIntegerID(MonoObject* self, int32_t id, int32_t value);
void Animator_SetBoolID(MonoObject* self, int32_t id, uint8_t value);
void Animator_SetTriggerID(MonoObject* self, int32_t id);
void Animator_ResetTriggerID(MonoObject* self, int32_t id);
// Three floats in a row follow the id: the value, then the damping time, then the time step. The
// step comes from the caller as an argument, and no type guards the order.
void Animator_SetFloatIDDamp(MonoObject* self, int32_t id, float value, float dampTime, float deltaTime);
float Animator_GetFloatID(MonoObject* self, int32_t id);
int32_t Animator_GetIntegerID(MonoObject* self, int32_t id);
bool Animator_GetBoolID(MonoObject* self, int32_t id);
// The same operations as the ID group, keyed by the name itself. The separate names, in place of
// overloads, let the address of each function be taken without a cast to choose between two
// signatures.
void Animator_SetFloatString(MonoObject* self, MonoString* name, float value);
void Animator_SetIntegerString(MonoObject* self, MonoString* name, int32_t value);
void Animator_SetBoolString(MonoObject* self, MonoString* name, uint8_t value);
void Animator_SetTriggerString(MonoObject* self, MonoString* name);
void Animator_ResetTriggerString(MonoObject* self, MonoString* name);
void Animator_SetFloatStringDamp(MonoObject* self, MonoString* name, float value, float dampTime, float deltaTime);
float Animator_GetFloatString(MonoObject* self, MonoString* name);
int32_t Animator_GetIntegerString(MonoObject* self, MonoString* name);
bool Animator_GetBoolString(MonoObject* self, MonoString* name);
bool Animator_IsParameterControlledByCurveID(MonoObject* self, int32_t id);
bool Animator_IsParameterControlledByCurveString(MonoObject* self, MonoString* name);
// The state comes before the layer, the reverse of HasState. Both are int32_t, so exchanging them
// compiles and addresses another state on another layer.
void Animator_Play(MonoObject* self, int32_t stateID, int32_t layer, float normalizedTime);
void Animator_PlayInFixedTime(MonoObject* self, int32_t stateID, int32_t layer, float fixedTime);
// The duration stands before the start time. The last argument has no counterpart in the
// controller playable's CrossFadeInternal, which hands GotoState a fixed 0.0f in that place.
void Animator_CrossFade(MonoObject* self, int32_t stateID, int32_t layer, float transitionDuration, float normalizedTime,
                        float normalizedTransitionTime);
void Animator_CrossFadeInFixedTime(MonoObject* self, int32_t stateID, int32_t layer, float transitionDuration, float fixedTime,
                                   float normalizedTransitionTime);
void Animator_Rebind(MonoObject* self);
void Animator_SetLookAtWeightInternal(MonoObject* self, float weight, float bodyWeight, float headWeight, float eyesWeight,
                                      float clampWeight);
void Animator_INTERNAL_CALL_SetBoneLocalRotationInternal(MonoObject* self, int32_t humanBoneID, const Quaternionf* rotation);
MonoObject* Animator_GetBoneTransformInternal(MonoObject* self, int32_t humanBoneID);
bool Animator_IsBoneTransform(MonoObject* self, MonoObject* transform);
// The struct itself is the return value, so its layout has to agree with the managed struct field
// by field. The controller playable's calls for the same data write through a pointer instead.
AnimatorStateInfo Animator_GetCurrentAnimatorStateInfo(MonoObject* self, int32_t layer);
AnimatorStateInfo Animator_GetNextAnimatorStateInfo(MonoObject* self, int32_t layer);
AnimatorTransitionInfo Animator_GetAnimatorTransitionInfo(MonoObject* self, int32_t layer);
MonoArray* Animator_GetCurrentAnimatorClipInfo(MonoObject* self, int32_t layer);
MonoArray* Animator_GetNextAnimatorClipInfo(MonoObject* self, int32_t layer);
// One call serves both states here, with the current flag choosing between them, where the array
// forms above are two functions. The void return means that the clips go to the caller through the
// list it passes in.
void Animator_GetAnimatorClipInfoInternal(MonoObject* self, int32_t layer, uint8_t current, MonoObject* list);
MonoArray* Animator_get_parameters(MonoObject* self);
// The wanted class arrives as a System.Type object, not as a MonoClass, so the body has to unwrap
// it before it can compare classes.
MonoObject* Animator_GetBehaviour(MonoObject* self, MonoReflectionType* type);
MonoArray* Animator_InternalGetBehaviours(MonoObject* self, MonoReflectionType* type);
MonoArray* Animator_InternalGetBehavioursByKey(MonoObject* self, int32_t fullPathHash, int32_t layer, MonoReflectionType* type);
void Animator_INTERNAL_CALL_InternalGetCurrentGraph(MonoObject* self, PlayableGraphHandle* graph);
int32_t Animator_GetLayerIndex(MonoObject* self, MonoString* name);
MonoString* Animator_GetLayerName(MonoObject* self, int32_t layer);
MonoString* Animator_ResolveHash(MonoObject* self, int32_t hash);
MonoString* Animator_GetStats(MonoObject* self);
MonoObject* Animator_get_avatar(MonoObject* self);
MonoObject* Animator_get_runtimeAnimatorController(MonoObject* self);
MonoObject* Animator_get_avatarRoot(MonoObject* self);
void Animator_set_avatar(MonoObject* self, MonoObject* avatar);
void Animator_set_runtimeAnimatorController(MonoObject* self, MonoObject* controller);
// There is no script object to check here, only an instance ID. An ID can outlive the object it
// names, so a lookup may find nothing.
MonoObject* AnimatorClipInfo_ClipInstanceToScriptingObject(int32_t instanceID);
MonoArray* RuntimeAnimatorController_get_animationClips(MonoObject* self);
// The receiver is a playable handle, a struct passed by address, so the checks made on a
// MonoObject receiver do not apply to this call or the next.
void AnimatorControllerPlayable_INTERNAL_CALL_GetAnimatorClipInfoInternal(PlayableHandle* handle, int32_t layer, uint8_t current,
                                                                          MonoObject* list);
MonoArray* AnimatorControllerPlayable_INTERNAL_CALL_GetParametersArrayInternal(PlayableHandle* handle);
// The game object is an ordinary argument of a static method here, not the object the call is made
// on.
void AnimatorUtility_OptimizeTransformHierarchy(MonoObject* gameObject, MonoArray* exposedTransforms);
void AnimatorUtility_DeoptimizeTransformHierarchy(MonoObject* gameObject);
} // namespace morix
