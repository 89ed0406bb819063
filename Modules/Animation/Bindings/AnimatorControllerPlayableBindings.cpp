// The internal calls of "MorixEngine.Animations.AnimatorControllerPlayable": creation into a
// script's graph, and the controller queries and commands on the playable behind a handle. A
// live playable of another kind behind the handle is never read as a controller playable: the
// queries answer their neutral value and the commands do nothing.
#include "Modules/Animation/Bindings/AnimationModuleCallFunctions.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Services/PlayableChecks.h"
#include "Modules/Animation/Controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Records/AnimationModuleClassTable.h"
#include "Modules/Animation/Records/AnimatorClipInfo.h"
#include "Modules/Animation/Values/StringToHash.h"

namespace morix
{
namespace
{
// The common entry of the queries and commands below: it turns a script's handle into a controller
// playable, or null when there is none to use. The handle is dereferenced at once, so its address
// must not be null. Callers have to test the result before using it.
AnimatorControllerPlayable* CheckedController(const PlayableHandle* handle)
{
    // The handle is checked before it is resolved, so that the lookup below works on a handle that
    // has already been vetted.
    CheckPlayableValid(*handle, false);
    Playable* playable = Playable::FromHandle(*handle);
    // static_cast verifies nothing at run time, so the script class is compared first; without the
    // test, another playable's memory would be read through this type. The comparison is for
    // equality, so a playable that reports any other class, however closely related, gives null.
    return playable != nullptr && playable->GetScriptClass() == PlayableManagedClass::AnimatorControllerPlayable
               ? static_cast<AnimatorControllerPlayable*>(playable)
               : nullptr;
}

// The length goes along with the pointer, so the text is not measured by its first zero byte.
MonoString* ToManaged(const String& text) { return NewManagedStringWithLength(text.c_str(), uint32_t(text.length())); }

// A parameter call's result reported unless it succeeded; by the name as given or by hash.
void ReportByName(const AnimatorControllerPlayable& playable, uint32_t result, MonoString* name)
{
    // The managed name is converted only on the failing path, which keeps successful calls free of
    // a string copy. The converted text is a temporary that lives until the end of this statement,
    // so the playable may read the pointer during the call but must not keep it.
    if (result != kAnimatorParameterDone)
        playable.ReportParameterErrorByName(result, ConvertManagedStringArgument(name).c_str());
}

// Takes playable, result and key in the same order as ReportByName, which is what lets
// ControlledByCurve work with either of them.
void ReportByID(const AnimatorControllerPlayable& playable, uint32_t result, int32_t id)
{
    if (result != kAnimatorParameterDone)
        playable.ReportParameterErrorByID(result, id);
}

// The clips of a layer's current or next state as scripts receive them. The element class is
// asked for first: the throw runs no destructors, so nothing is held yet.
MonoArray* ClipInfoArray(const PlayableHandle* handle, int32_t layer, bool current)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    const AnimationModuleClassTable* table = GetAnimationModuleClassTable();
    MonoClass* element = table != nullptr ? table->Get(kAnimationClassAnimatorClipInfo) : nullptr;
    if (element == nullptr)
    {
        ThrowArgumentException("Cannot unmarshal. No scripting class type for element!");
        return nullptr;
    }
    // This array has a destructor to run, so it is created only after the class check above has
    // passed.
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    // Without a controller playable the list stays empty and an array of length 0 is requested, so
    // the neutral answer takes the same path as a real one.
    if (playable != nullptr)
        playable->GetAnimatorClipInfo(layer, current, clips);
    // The element size is that of the struct scripts see, not of the native AnimatorClipInfo. The
    // two are different types, which is why the elements are converted one by one below and not
    // copied as a block.
    MonoArray* array = NewManagedArray(element, int32_t(sizeof(AnimatorClipInfoForScripts)), clips.size());
    // The null test belongs to the loop condition, so an array that could not be made skips the
    // conversion and null is returned. Both the allocation and the element address must use the
    // same size, or the elements would land at wrong offsets.
    for (size_t i = 0; array != nullptr && i < clips.size(); ++i)
        ConvertAnimatorClipInfo(clips[i], *static_cast<AnimatorClipInfoForScripts*>(
                                              ManagedArrayElementAddress(array, int32_t(i), sizeof(AnimatorClipInfoForScripts))));
    return array;
}

// The curve query: true for a curve-driven parameter, false for a free one, else reported.
template<class Report, class Key>
bool ControlledByCurve(const AnimatorControllerPlayable& playable, uint32_t id, Report report, Key key)
{
    // The result code carries the answer itself: curve-driven means yes, done means no, and
    // anything else is a failure.
    const uint32_t result = playable.IsParameterControlledByCurve(id);
    // This case has to leave before the report, because the reporters treat every code other than
    // done as an error and would complain about a plain yes.
    if (result == kAnimatorParameterCurveDriven)
        return true;
    // The reporter ignores the done code, so a free parameter passes through silently. A failure
    // is reported and also ends in false, so the return value alone does not separate the two.
    report(playable, result, key);
    return false;
}
} // namespace

// Returns true as soon as a playable has been added to the graph, even if no usable controller
// came with it. On a false return the handle has not been written, so the caller must look at the
// result before using it.
bool AnimatorControllerPlayable_CreateHandleInternal_Injected(PlayableGraphHandle* graph, MonoObject* controller, PlayableHandle* handle)
{
    CheckPlayableGraphValid(*graph);
    PlayableGraph* target = PlayableGraph::FromHandle(*graph);
    if (target == nullptr)
        return false;
    AnimatorControllerPlayable* playable = AddAnimationPlayable<AnimatorControllerPlayable>(*target);
    if (playable == nullptr)
        return false;
    // The handle is filled in before the controller is looked at, so the script can reach the new
    // playable whatever the controller turns out to be.
    if (handle != nullptr)
        *handle = playable->GetHandle();
    Object* object = NativeOfManaged<Object>(controller);
    // The type is tested before the downcast, since the script object could stand for another kind
    // of native object. A wrong type is treated like a missing controller: runtime becomes null
    // and creation goes on.
    RuntimeAnimatorController* runtime = object != nullptr && object->IsDerivedFrom(RuntimeAnimatorController::GetStaticTypeRecord())
                                             ? static_cast<RuntimeAnimatorController*>(object)
                                             : nullptr;
    // Both setters receive the same pointer, null included, so the controller in use and the
    // recorded asset reference agree from the start.
    playable->SetAnimatorController(runtime);
    playable->SetAssetReference(runtime);
    return true;
}

MonoObject* AnimatorControllerPlayable_GetAnimatorControllerInternal(PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    return playable != nullptr ? GetOrCreateManagedObject(playable->GetAnimatorController()) : nullptr;
}

int32_t AnimatorControllerPlayable_GetLayerCountInternal(PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    return playable != nullptr ? playable->GetLayerCount() : 0;
}

MonoString* AnimatorControllerPlayable_GetLayerNameInternal(PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    // The neutral answer is an empty String sent through the same conversion as a real name.
    return ToManaged(playable != nullptr ? playable->GetLayerName(layer) : String(kMemString));
}

int32_t AnimatorControllerPlayable_GetLayerIndexInternal(PlayableHandle* handle, MonoString* name)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    // The neutral answer is -1 and not 0, because 0 is itself the index of a layer.
    if (playable == nullptr)
        return -1;
    // The converted name is kept in a local so that the pointer and the length passed below come
    // from one string that is still alive during the lookup.
    const String text = ConvertManagedStringArgument(name);
    return playable->GetLayerIndex(text.c_str(), text.length());
}

float AnimatorControllerPlayable_GetLayerWeightInternal(PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    // The neutral weight imitates a controller with just its base layer in effect: layer 0 answers
    // 1.0f, while layer 2, or a bad index such as -1, answers 0.0f.
    return playable != nullptr ? playable->GetLayerWeight(layer) : (layer == 0 ? 1.0f : 0.0f);
}

void AnimatorControllerPlayable_SetLayerWeightInternal(PlayableHandle* handle, int32_t layer, float weight)
{
    // Neither the layer nor the weight is checked or clamped here; both reach the playable as the
    // script gave them.
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        playable->SetLayerWeight(layer, weight);
}

void AnimatorControllerPlayable_GetCurrentAnimatorStateInfoInternal_Injected(PlayableHandle* handle, int32_t layer, AnimatorStateInfo* info)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    // The query fills a local that is copied out at the end, so the script's struct is overwritten
    // on every path that gets there. With no controller playable it receives the
    // default-constructed value and not whatever its memory held before.
    AnimatorStateInfo cleared;
    if (playable != nullptr)
        playable->GetAnimatorStateInfo(layer, AnimatorStateSelector::kCurrent, cleared);
    *info = cleared;
}

void AnimatorControllerPlayable_GetNextAnimatorStateInfoInternal_Injected(PlayableHandle* handle, int32_t layer, AnimatorStateInfo* info)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    // Follows the same steps as the current-state query; only the selector differs, so a change to
    // one usually belongs in the other.
    AnimatorStateInfo cleared;
    if (playable != nullptr)
        playable->GetAnimatorStateInfo(layer, AnimatorStateSelector::kNext, cleared);
    *info = cleared;
}

void AnimatorControllerPlayable_GetAnimatorTransitionInfoInternal_Injected(PlayableHandle* handle, int32_t layer,
                                                                           AnimatorTransitionInfo* info)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    // A transition belongs to the layer as a whole, so there is no selector, but the result is
    // copied out on the same terms as a state info.
    AnimatorTransitionInfo cleared;
    if (playable != nullptr)
        playable->GetAnimatorTransitionInfo(layer, cleared);
    *info = cleared;
}

int32_t AnimatorControllerPlayable_GetAnimatorClipInfoCountInternal(PlayableHandle* handle, int32_t layer, uint8_t current)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    return playable != nullptr ? playable->GetAnimatorClipInfoCount(layer, current != 0) : 0;
}

MonoArray* AnimatorControllerPlayable_GetCurrentAnimatorClipInfoInternal(PlayableHandle* handle, int32_t layer)
{
    return ClipInfoArray(handle, layer, true);
}

MonoArray* AnimatorControllerPlayable_GetNextAnimatorClipInfoInternal(PlayableHandle* handle, int32_t layer)
{
    return ClipInfoArray(handle, layer, false);
}

bool AnimatorControllerPlayable_IsInTransitionInternal(PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    return playable != nullptr && playable->IsInTransition(layer);
}

int32_t AnimatorControllerPlayable_GetParameterCountInternal(PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    if (playable == nullptr)
        return 0;
    // Counting builds the full parameter list and throws it away again, so a script that asks for
    // the count in a loop condition pays for the list on each pass.
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    playable->GetParameters(parameters);
    return int32_t(parameters.size());
}

MonoString* AnimatorControllerPlayable_ResolveHashInternal(PlayableHandle* handle, int32_t hash)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    return ToManaged(playable != nullptr ? playable->ResolveHash(hash) : String(kMemString));
}

bool AnimatorControllerPlayable_HasStateInternal(PlayableHandle* handle, int32_t layer, int32_t stateID)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    return playable != nullptr && playable->HasState(layer, stateID);
}

void AnimatorControllerPlayable_PlayInternal(PlayableHandle* handle, int32_t stateID, int32_t layer, float normalizedTime)
{
    // Playing is a move to the state with a duration of zero. The arguments also change order,
    // since GotoState wants the layer first: state 7, layer 1, time 0.5 becomes GotoState(1, 7,
    // 0.5, 0, 0).
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        playable->GotoState(layer, stateID, normalizedTime, 0.0f, 0.0f);
}

void AnimatorControllerPlayable_PlayInFixedTimeInternal(PlayableHandle* handle, int32_t stateID, int32_t layer, float fixedTime)
{
    // Has the same shape as PlayInternal, but the time goes to the fixed-time variant, so the two
    // calls must not be merged: both take a float and would accept the wrong unit.
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        playable->GotoStateInFixedTime(layer, stateID, fixedTime, 0.0f, 0.0f);
}

void AnimatorControllerPlayable_CrossFadeInternal(PlayableHandle* handle, int32_t stateID, int32_t layer, float transitionDuration,
                                                  float normalizedTime)
{
    // Two swaps happen here: layer before state, and start time before duration. State 7, layer 1,
    // duration 0.25, time 0.5 becomes GotoState(1, 7, 0.5, 0.25, 0). The two floats would compile
    // in either order.
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        playable->GotoState(layer, stateID, normalizedTime, transitionDuration, 0.0f);
}

void AnimatorControllerPlayable_CrossFadeInFixedTimeInternal(PlayableHandle* handle, int32_t stateID, int32_t layer,
                                                             float transitionDuration, float fixedTime)
{
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        playable->GotoStateInFixedTime(layer, stateID, fixedTime, transitionDuration, 0.0f);
}

// The parameter calls: by hash or by name (hashed as StringToHash); getters answer the value
// the operation wrote (0 or false on failure).
void AnimatorControllerPlayable_SetFloatID(PlayableHandle* handle, int32_t id, float value)
{
    // The cast keeps the bits of the id, so a negative id from the script still finds its hash.
    // The report gets the signed original, the number the script knows.
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByID(*playable, playable->SetFloat(uint32_t(id), value), id);
}

float AnimatorControllerPlayable_GetFloatID(PlayableHandle* handle, int32_t id)
{
    float value = 0.0f;
    // The getter runs while the arguments are evaluated, so value is already written when the
    // reporter starts and when it is returned below.
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByID(*playable, playable->GetFloat(uint32_t(id), value), id);
    // A 0 does not tell a missing parameter from one whose value is 0; only the report does.
    return value;
}

void AnimatorControllerPlayable_SetIntegerID(PlayableHandle* handle, int32_t id, int32_t value)
{
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByID(*playable, playable->SetInteger(uint32_t(id), value), id);
}

int32_t AnimatorControllerPlayable_GetIntegerID(PlayableHandle* handle, int32_t id)
{
    int32_t value = 0;
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByID(*playable, playable->GetInteger(uint32_t(id), value), id);
    return value;
}

void AnimatorControllerPlayable_SetBoolID(PlayableHandle* handle, int32_t id, uint8_t value)
{
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByID(*playable, playable->SetBool(uint32_t(id), value != 0), id);
}

bool AnimatorControllerPlayable_GetBoolID(PlayableHandle* handle, int32_t id)
{
    bool value = false;
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByID(*playable, playable->GetBool(uint32_t(id), value), id);
    return value;
}

void AnimatorControllerPlayable_SetTriggerID(PlayableHandle* handle, int32_t id)
{
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByID(*playable, playable->SetTrigger(uint32_t(id)), id);
}

void AnimatorControllerPlayable_ResetTriggerID(PlayableHandle* handle, int32_t id)
{
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByID(*playable, playable->ResetTrigger(uint32_t(id)), id);
}

bool AnimatorControllerPlayable_IsParameterControlledByCurveID(PlayableHandle* handle, int32_t id)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    // The id is passed twice: unsigned as the key of the lookup, signed for the report. Without a
    // controller playable the second half is not evaluated and nothing is reported.
    return playable != nullptr && ControlledByCurve(*playable, uint32_t(id), &ReportByID, id);
}

void AnimatorControllerPlayable_SetFloatString(PlayableHandle* handle, MonoString* name, float value)
{
    // The lookup uses the hash, while the name goes along for the report, so an error can show the
    // text the script used. The hash is computed anew on each call, a cost the ID form does not
    // have.
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByName(*playable, playable->SetFloat(StringToHash(name), value), name);
}

float AnimatorControllerPlayable_GetFloatString(PlayableHandle* handle, MonoString* name)
{
    float value = 0.0f;
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByName(*playable, playable->GetFloat(StringToHash(name), value), name);
    return value;
}

void AnimatorControllerPlayable_SetIntegerString(PlayableHandle* handle, MonoString* name, int32_t value)
{
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByName(*playable, playable->SetInteger(StringToHash(name), value), name);
}

int32_t AnimatorControllerPlayable_GetIntegerString(PlayableHandle* handle, MonoString* name)
{
    int32_t value = 0;
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByName(*playable, playable->GetInteger(StringToHash(name), value), name);
    return value;
}

void AnimatorControllerPlayable_SetBoolString(PlayableHandle* handle, MonoString* name, uint8_t value)
{
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByName(*playable, playable->SetBool(StringToHash(name), value != 0), name);
}

bool AnimatorControllerPlayable_GetBoolString(PlayableHandle* handle, MonoString* name)
{
    bool value = false;
    // The name is read twice only on failure: once for its hash, and then as text for the report.
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByName(*playable, playable->GetBool(StringToHash(name), value), name);
    return value;
}

void AnimatorControllerPlayable_SetTriggerString(PlayableHandle* handle, MonoString* name)
{
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByName(*playable, playable->SetTrigger(StringToHash(name)), name);
}

void AnimatorControllerPlayable_ResetTriggerString(PlayableHandle* handle, MonoString* name)
{
    if (AnimatorControllerPlayable* playable = CheckedController(handle))
        ReportByName(*playable, playable->ResetTrigger(StringToHash(name)), name);
}

bool AnimatorControllerPlayable_IsParameterControlledByCurveString(PlayableHandle* handle, MonoString* name)
{
    AnimatorControllerPlayable* playable = CheckedController(handle);
    // The key here is the managed string, where the ID form passes an integer; ControlledByCurve
    // is a template so that one body can serve both key types.
    return playable != nullptr && ControlledByCurve(*playable, StringToHash(name), &ReportByName, name);
}
} // namespace morix
