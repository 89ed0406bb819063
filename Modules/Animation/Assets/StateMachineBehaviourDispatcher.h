#pragma once
// StateMachineBehaviourDispatcher: turns an animator's report about one of its states (entered,
// left, updated, moved, posed) or one of its state machines (entered, left) into calls of the
// matching method on every enabled behaviour the controller registers for that state, in
// registration order:
//
//     StateMachineBehaviourDispatcher dispatcher(animator, controllerPlayable, source);
//     dispatcher.SendStateMessage(stateInfo, layer, kStateMachineMessageStateEnter);
//
// The source (implemented where the controller is played) tells whether messages may go on and
// hands out the controller's behaviour instance IDs and its table of behaviour ranges. Both are
// asked for again after every managed call: a script may swap the controller, which frees the
// table the previous answer pointed into. A behaviour method that takes one parameter more
// than the message's base arguments also receives the controller playable's handle.
//
// Main thread; managed calls are made on the calling thread.

#include <cstdint>

#include "Runtime/Mono/Runtime/ManagedCallArgs.h"
#include "Runtime/Mono/Scripts/ScriptMessageMethods.h"
#include "Modules/Animation/Assets/AnimatorController.h"

namespace morix
{
class Object;
class Playable;

// The messages, by the bit the animator's state machine reports them with; each names its
// method and the script cache position the module registered the method at (start-up).
enum StateMachineMessage : uint32_t
{
    kStateMachineMessageStateEnter = 1,
    kStateMachineMessageStateExit = 2,
    kStateMachineMessageStateUpdate = 4,
    kStateMachineMessageStateMove = 8,
    kStateMachineMessageStateIK = 16,
    kStateMachineMessageMachineEnter = 32,
    kStateMachineMessageMachineExit = 64,
};

struct StateMachineMessageEntry
{
    StateMachineMessage message;
    const char* methodName;
    int32_t scriptCachePosition;
};
// clang-format off
inline constexpr StateMachineMessageEntry kStateMachineMessages[] = {
    {kStateMachineMessageStateEnter, "OnStateEnter", 22},
    {kStateMachineMessageStateExit, "OnStateExit", 23},
    {kStateMachineMessageStateUpdate, "OnStateUpdate", 24},
    {kStateMachineMessageStateMove, "OnStateMove", 25},
    {kStateMachineMessageStateIK, "OnStateIK", 26},
    {kStateMachineMessageMachineEnter, "OnStateMachineEnter", 27},
    {kStateMachineMessageMachineExit, "OnStateMachineExit", 28},
};
// clang-format on
// The script cache position of a message id; -1 for any other id.
int32_t GetStateMachineMessagePosition(uint32_t messageID);

// What the animator reports of one state: nine 32-bit words as scripts receive them
// ("AnimatorStateInfo"); the third is the state's full path hash, its behaviours' key.
struct AnimatorStateInfo
{
    int32_t nameHash = 0;
    int32_t pathHash = 0;
    int32_t fullPathHash = 0;
    float normalizedTime = 0.0f;
    float length = 0.0f;
    float speed = 0.0f;
    float speedMultiplier = 0.0f;
    int32_t tagHash = 0;
    int32_t loop = 0;
};
static_assert(sizeof(AnimatorStateInfo) == 36, "nine words");

// The controller's behaviours as the dispatcher reaches them, in this order of operations.
class StateMachineBehaviourSource
{
public:
    virtual ~StateMachineBehaviourSource() = default;
    // False once messages must stop; asked before every call.
    virtual bool IsValid() = 0;
    // The source's own readiness for its state machine step; the dispatcher does not ask it.
    virtual bool IsReadyForStateMachineStep() = 0;
    // The behaviour instance IDs the description's indices refer to; null for none.
    virtual const StateMachineBehaviourList* GetBehaviours(const StateKey& key, const ManagedCallArgs& arguments, uint32_t messageID,
                                                           bool isStateMessage) = 0;
    // The controller's table of behaviour ranges; null for none.
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourDescription() = 0;
};

class StateMachineBehaviourDispatcher
{
public:
    // owner: the animator, whose managed object is every message's first argument and whose
    // instance ID the warnings name. controllerPlayable: whose handle the longer methods get
    // (null passes a null handle).
    StateMachineBehaviourDispatcher(Object* owner, Playable* controllerPlayable, StateMachineBehaviourSource& source);

    // {owner, state info by address, layer}, keyed by {full path hash, layer}.
    bool SendStateMessage(const AnimatorStateInfo& stateInfo, int32_t layerIndex, uint32_t messageID);
    // {owner, path id}, keyed by {path id, layer}.
    bool SendStateMachineMessage(uint32_t pathID, int32_t layerIndex, uint32_t messageID);
    // True when some behaviour's method returned without a managed exception.
    bool Dispatch(const StateKey& key, const ManagedCallArgs& baseArguments, uint32_t messageID, bool isStateMessage);
    bool IsValid() { return m_Source.IsValid(); }

private:
    Object* m_Owner;
    Playable* m_ControllerPlayable;
    StateMachineBehaviourSource& m_Source;
};
} // namespace morix
