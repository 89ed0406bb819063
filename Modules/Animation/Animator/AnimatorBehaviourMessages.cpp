// The state-machine behaviour messages of an Animator's controller playables, delivered at the
// fixed points of its passes (mask 7 after the events of the state pass, 8 in the root-motion
// step, 16 in a layer's IK callbacks), the script queries for those behaviours, and the lookup
// of the behaviours' message methods.
#include "Modules/Animation/Animator/AnimatorBehaviourMessages.h"

#include "Modules/Animation/Animator/Animator.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/ScriptMessageMethods.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Assets/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/ControllerWorkspace.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Records/AnimationModuleClassTable.h"

namespace morix
{
namespace
{
// The raw playable pointers cannot tell whether their object still exists, so liveness is asked of
// a handle taken earlier.
bool HandleLive(const PlayableHandle& handle) { return Playable::FromHandle(handle) != nullptr; }

// The controller playables below every bound output's source, collected afresh in output order.
void CollectBoundControllerPlayables(const dynamic_array<AnimatorBoundOutput>& outputs, dynamic_array<AnimatorControllerPlayable*>& out)
{
    dynamic_array<AnimationPlayable*> found(kMemTempAlloc);
    for (const AnimatorBoundOutput& record : outputs)
    {
        // An output whose source is gone, destroyed or of another playable type adds nothing. The
        // type check is also what makes the static_cast below valid.
        Playable* playable = Playable::FromHandle(record.source);
        if (playable != nullptr && !playable->IsDestroyed() && playable->GetType() == PlayableType::Animation)
            static_cast<AnimationPlayable*>(playable)->CollectControllerPlayables(found);
    }
    // The collected list is typed by the base class, so the script class decides which entries may
    // be downcast.
    for (AnimationPlayable* playable : found)
        if (playable->GetScriptClass() == PlayableManagedClass::AnimatorControllerPlayable)
            out.push_back(static_cast<AnimatorControllerPlayable*>(playable));
}

// True when the id resolves to a MonoBehaviour that has a script instance. Id 0 is answered
// without a lookup, and the type is checked before the cast.
bool HasScriptInstance(InstanceID id)
{
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()))
        return false;
    return static_cast<MonoBehaviour*>(object)->GetInstance() != nullptr;
}
} // namespace

// Sends the state codes selected by mask to the behaviours of the controller playables and returns
// whether a dispatch reported true. A negative onlyLayer means all layers. An early return still
// hands back what was gathered so far.
bool Animator::SendStateMachineMessages(uint32_t mask, int32_t onlyLayer)
{
    // Scripts called below may add or remove bound outputs: walk a copy.
    dynamic_array<AnimatorControllerPlayable*> playables(kMemTempAlloc);
    playables.assign(m_ControllerPlayables.begin(), m_ControllerPlayables.end());
    // Handles are taken up front, index for index with the copied pointers, so that a pointer is
    // used later only after its handle is found live.
    dynamic_array<PlayableHandle> handles(kMemTempAlloc);
    for (AnimatorControllerPlayable* playable : playables)
        handles.push_back(playable->GetHandle());

    bool result = false;
    for (size_t p = 0; p < playables.size(); ++p)
    {
        // A playable that died during an earlier dispatch ends the whole call, not just its own
        // turn, and so does an Animator that lost its bindings.
        if (!IsInitialized() || !HandleLive(handles[p]))
            return result;
        AnimatorControllerPlayable* playable = playables[p];
        const ControllerConstant* constant = playable->GetControllerConstant();
        // Only a playable whose state machines have run has due messages; a paused one keeps the
        // codes of its last step, which are not sent again.
        const ControllerMemory* memory = playable->GetControllerMemory();
        if (constant == nullptr || playable->GetBehaviourInstances().empty() || memory == nullptr ||
            memory->m_FirstEval == kControllerFirstEvalPending || playable->GetPlayState() == int32_t(PlayState::Paused))
            continue;
        // Re-read after every dispatch: a script may have released the records.
        auto still = [&]() { return IsInitialized() && HandleLive(handles[p]) && playable->GetControllerWorkspace() != nullptr; };
        // still() comes first because the count is read through the workspace it checks. Layers
        // are grouped by state machine, and layers may share one: with layers 0, 1 and 2 on
        // machines 0, 1 and 0, the order is layer 0, 2, 1.
        for (uint32_t machine = 0; still() && machine < playable->GetControllerWorkspace()->m_StateMachineCount; ++machine)
        {
            // This count is taken once for each machine. Since a script may change the constant
            // meanwhile, the layer is tested again below against the constant as it is then.
            const uint32_t layerCount =
                playable->GetControllerConstant() != nullptr ? playable->GetControllerConstant()->m_LayerArray.size() : 0;
            for (uint32_t layer = 0; layer < layerCount; ++layer)
            {
                // The sign test has to precede the conversion, as -1 would become 4294967295 and
                // match no layer.
                if (onlyLayer >= 0 && layer != uint32_t(onlyLayer))
                    continue;
                if (!still())
                    return result;
                const ControllerConstant* current = playable->GetControllerConstant();
                if (current == nullptr || layer >= current->m_LayerArray.size() ||
                    current->m_LayerArray[layer]->m_StateMachineIndex != machine)
                    continue;
                // A code is a set of message bits, of which only those in mask go out: code 12
                // sends 4 under mask 7 and 8 under mask 8. The state info is fetched at the moment
                // of sending, and a slot that yields none drops its message.
                auto send = [&](int32_t code, AnimatorStateSelector slot) {
                    const uint32_t bits = uint32_t(code) & mask;
                    if (bits == 0 || !still())
                        return;
                    AnimatorStateInfo info;
                    if (!playable->GetAnimatorStateInfo(int32_t(layer), slot, info))
                        return;
                    StateMachineBehaviourDispatcher dispatcher(this, playable, *playable);
                    result |= dispatcher.SendStateMessage(info, int32_t(layer), bits);
                };
                // Everything needed from the output is copied before the first send, because a
                // script run by that send may release the workspace this reference points into.
                const StateMachineOutput& output = *playable->GetControllerWorkspace()->m_StateMachineOutputs[machine];
                const bool finished = output.m_TransitionFinished;
                const int32_t currentCode = output.m_CurrentStateEvent;
                const int32_t interruptionCode = output.m_InterruptionEvent;
                const int32_t nextCode = output.m_NextStateEvent;
                // Once a transition has finished, the state that was current is reached through
                // kExit and the one that was next through kCurrent. For a finished move from A to
                // B, currentCode goes with A and nextCode with B; while the move is under way the
                // same two are kCurrent and kNext.
                send(currentCode, finished ? AnimatorStateSelector::kExit : AnimatorStateSelector::kCurrent);
                if (!still())
                    return result;
                send(interruptionCode, AnimatorStateSelector::kInterrupted);
                if (!still())
                    return result;
                // No check follows this send, because both enclosing loops call still() before
                // they touch the playable again.
                send(nextCode, finished ? AnimatorStateSelector::kCurrent : AnimatorStateSelector::kNext);
            }
        }
    }
    return result;
}

// Returns the first match in bound-output order. The playables are collected anew from the outputs
// rather than taken from m_ControllerPlayables.
MonoBehaviour* Animator::GetBehaviour(MonoClass* type)
{
    dynamic_array<AnimatorControllerPlayable*> playables(kMemTempAlloc);
    CollectBoundControllerPlayables(m_BoundOutputs, playables);
    for (AnimatorControllerPlayable* playable : playables)
        if (MonoBehaviour* behaviour = playable->GetBehaviour(type))
            return behaviour;
    return nullptr;
}

// Joins the results of the playables in output order without removing duplicates, so an id
// reported by two playables appears twice.
dynamic_array<InstanceID> Animator::GetBehaviours(MonoClass* type)
{
    dynamic_array<InstanceID> found(kMemDynamicArray);
    dynamic_array<AnimatorControllerPlayable*> playables(kMemTempAlloc);
    CollectBoundControllerPlayables(m_BoundOutputs, playables);
    for (AnimatorControllerPlayable* playable : playables)
    {
        const dynamic_array<InstanceID> some = playable->GetBehaviours(type);
        found.insert(found.end(), some.begin(), some.end());
    }
    return found;
}

// Finds the behaviours attached to one state of one layer. The hash arrives signed and is used as
// its unsigned bit pattern, so -1 looks up 4294967295.
dynamic_array<InstanceID> Animator::GetBehavioursByKey(int32_t fullPathHash, int32_t layer)
{
    dynamic_array<InstanceID> found(kMemDynamicArray);
    // PrepareBoundPlayables sets this flag from the playables' behaviour lists; while it is false
    // no controller is consulted.
    if (!m_HasStateMachineBehaviours)
        return found;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        RuntimeAnimatorController* controller = playable->GetAnimatorController();
        if (playable->GetBehaviourInstances().empty() || !playable->IsInitialized() || controller == nullptr)
            continue;
        const StateMachineBehaviourVectorDescription& description = controller->GetStateMachineBehaviourVectorDescription();
        StateKey key;
        key.m_StateID = uint32_t(fullPathHash);
        key.m_LayerIndex = layer;
        // The lookup has two steps: the range selects positions in the index list, and the numbers
        // found there select instances. A range with start 4 and count 2 reads positions 4 and 5;
        // if they hold 7 and 1, the result comes from instances[7] and instances[1].
        const StateRange range = FindStateMachineBehaviourRange(description, key);
        const StateMachineBehaviourList& instances = playable->GetBehaviourInstances();
        for (uint32_t i = 0; i < range.m_Count; ++i)
        {
            // A position past the list ends the loop, as later positions lie past it too. An index
            // past the instances is only skipped, because the next one may still be valid.
            const size_t at = size_t(range.m_StartIndex) + i;
            if (at >= description.m_StateMachineBehaviourIndices.size())
                break;
            const uint32_t index = description.m_StateMachineBehaviourIndices[at];
            if (index >= instances.size())
                continue;
            const InstanceID id = instances[index].m_InstanceID;
            // Entries whose object or script instance is gone are left out, so the result can be
            // shorter than the range.
            if (HasScriptInstance(id))
                found.push_back(id);
        }
    }
    return found;
}

namespace
{
// Selects the parameter lists a method is checked against; only the State lists contain an
// AnimatorStateInfo.
enum class BehaviourMessageKind
{
    State,
    StateMachine,
};

// The method that the message uses for the class, or null (having logged a failed check).
MonoMethod* FindBehaviourMessageMethod(BehaviourMessageKind kind, MonoMethod* method, MonoClass* klass, Object* script)
{
    // Without the module's assembly nothing sends these messages.
    const AnimationModuleClassTable* table = GetAnimationModuleClassTableIfLoaded();
    if (method == nullptr || klass == nullptr || table == nullptr)
        return nullptr;
    MonoClass* behaviour = table->Get(kAnimationClassStateMachineBehaviour);
    if (klass == behaviour)
        return nullptr;
    // Only the name of the method passed in is used. The search starts again from klass, so the
    // method returned may be a different one.
    MonoMethod* found = FindMethodInClassHierarchy(GetManagedMethodName(method), klass, behaviour);
    if (found == nullptr)
        return nullptr;
    const CorlibClassTable* corlib = GetCorlibClassTable();
    MonoClass* animator = table->Get(kAnimationClassAnimator);
    MonoClass* playable = table->Get(kAnimationClassAnimatorControllerPlayable);
    MonoClass* integer = corlib != nullptr ? corlib->int32Class : nullptr;
    // Each array holds the longer form with the playable last, so a smaller count turns the same
    // array into the shorter form.
    MonoClass* const stateList[] = {animator, table->Get(kAnimationClassAnimatorStateInfo), integer, playable};
    MonoClass* const machineList[] = {animator, integer, playable};
    MonoClass* const* expected = kind == BehaviourMessageKind::State ? stateList : machineList;
    // State methods take 3 or 4 parameters and state machine methods 2 or 3. A State method
    // declaring 4 is checked with count 4, one declaring 5 with count 3.
    const int32_t shorter = kind == BehaviourMessageKind::State ? 3 : 2;
    // Another count is checked as the shorter list, which refuses it with the count error.
    const int32_t count = GetManagedMethodParamCount(found) == shorter + 1 ? shorter + 1 : shorter;
    return CheckMethodParameters(found, klass, expected, count, script, GetMonoManagerInstance()) ? found : nullptr;
}
} // namespace

MonoMethod* FindStateMessageMethod(MonoMethod* method, MonoClass* klass, Object* script)
{
    return FindBehaviourMessageMethod(BehaviourMessageKind::State, method, klass, script);
}

MonoMethod* FindStateMachineMessageMethod(MonoMethod* method, MonoClass* klass, Object* script)
{
    return FindBehaviourMessageMethod(BehaviourMessageKind::StateMachine, method, klass, script);
}
} // namespace morix
