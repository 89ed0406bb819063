#pragma once
// One layer's state machine step. Each update the controller playable calls
// StateMachine::Evaluate once per state machine: the step takes a pending jump to a state,
// tests the transitions that may fire under the running transition's interruption rules,
// starts at most one, advances the states' normalized times and the transition's progress,
// finishes the transition when its progress reaches 1, and tells the layer's state mixers which
// clips play with which weights, speeds, mirroring and times, with their event firing modes.
//
//   StateMachineInput input;   // delta time, speed, parameters, motion-set weights, jump record
//   StateMachine::Evaluate(machine, input, output, memory, workspace);
//
// The state mixers are reached through StateMachineMixer (the controller playable's internal
// state mixer implements it); the output holds one per motion set. Indices read from the memory
// or the constant are checked before use: an index out of range counts as state 0 or as no
// transition.
//
// Threads: one step touches only its own layer's memory, workspace and mixers and the message
// target it is given; which thread runs it is the controller playable's choice.

#include <cstdint>

#include "Modules/Animation/Constants/ControllerWorkspace.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"
#include "Modules/Animation/Evaluation/AnimatorClipTable.h"
#include "Modules/Animation/Events/AnimationEventFiringMode.h"

namespace morix
{
class Object;
struct ConditionConstant;
struct StateConstant;
struct StateMachineConstant;
struct StateMachineMemory;
struct TransitionConstant;
struct ValueArray;
struct ValueArrayConstant;

// Destination indices from 30000 on name selector states.
constexpr uint32_t kSelectorStateIndexBase = 30000;
// Added to m_TransitionType when the destination passed an entry or an exit selector.
constexpr uint32_t kTransitionTypeEntrySelector = 2;
constexpr uint32_t kTransitionTypeExitSelector = 4;

enum StateMixerSide : uint32_t
{
    kStateMixerCurrent = 0,
    kStateMixerNext = 1,
};

// What a playing state writes into one of its clip playables.
struct StateClipPlayback
{
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    bool m_Loop = false;
    // Clip seconds: length x the new normalized time (or x the time parameter), and length x
    // the stored time.
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_NormalizedTime = 0.0f;
    // The state's time parameter, -1 without one.
    float m_TimeParameter = -1.0f;
    float m_StateDuration = 0.0f;
    float m_StateSpeed = 1.0f;
    float m_SpeedModifier = 1.0f;
    bool m_IKOnFeet = false;
    bool m_WriteDefaultValues = false;
    int32_t m_FirstUpdate = 0;
    const StateMachineMemory* m_Memory = nullptr;
};

// One layer's state mixer as the state machine drives it: two sides (current, next), each a
// mixer whose inputs are clip playables and, last, a pose snapshot.
class StateMachineMixer
{
public:
    // The next side becomes current.
    virtual void SwapStates() = 0;
    // Puts the mixer's snapshot in front of the interrupted transition.
    virtual void BeginInterruption(bool footIK, bool currentSideEmpty) = 0;
    // Set by BeginInterruption: the current side then plays nothing of its own.
    virtual bool GetInterruptionFlag() const = 0;
    virtual void RequestSnapshotCapture() = 0;
    // The mixer's weights of its current and next side.
    virtual void SetStateWeights(float current, float next) = 0;

    // Inputs of a side, the snapshot included (it is the last).
    virtual uint32_t GetInputCount(StateMixerSide side) const = 0;
    virtual float GetInputWeight(StateMixerSide side, uint32_t input) const = 0;
    virtual void SetInputWeight(StateMixerSide side, uint32_t input, float weight) = 0;
    virtual void RequestSideSnapshotCapture(StateMixerSide side) = 0;
    // The clip inputs (every input but the last).
    virtual void SetClip(StateMixerSide side, uint32_t input, const Object* clip) = 0;
    virtual AnimationEventFiringMode GetEventFiringMode(StateMixerSide side, uint32_t input) const = 0;
    virtual void SetEventFiringMode(StateMixerSide side, uint32_t input, AnimationEventFiringMode mode) = 0;
    virtual void SetClipPlayback(StateMixerSide side, uint32_t input, const StateClipPlayback& playback) = 0;

protected:
    ~StateMachineMixer() = default;
};

// Where a step may send state-machine messages and learn that it must stop (a behaviour
// destroyed or reset its controller).
class StateMachineMessageTarget
{
public:
    virtual bool CanContinue() = 0;
    virtual void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, uint32_t message) = 0;

protected:
    ~StateMachineMessageTarget() = default;
};

// The state-machine messages a selector sends when a destination passes it.
constexpr uint32_t kStateMachineEnterMessage = 32;
constexpr uint32_t kStateMachineExitMessage = 64;

struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    float m_Speed = 1.0f;
    const ValueArray* m_Values = nullptr;
    // One per motion set of the machine.
    const float* m_MotionSetWeights = nullptr;
    GotoStateInfo* m_GotoStateInfo = nullptr;
    StateMachineMessageTarget* m_MessageTarget = nullptr;
    int32_t m_LayerIndex = 0;
    // 1 on the first update.
    int32_t m_FirstUpdate = 0;
    const AnimatorClipTable* m_Clips = nullptr;
};

namespace StateMachine
{
void Evaluate(const StateMachineConstant& machine, const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
              StateMachineWorkspace& workspace);
// Binds and advances the current state without testing transitions; each motion set's auto
// weight is then 1 when the current side has a weighted input, else 0.
void EvaluateInitialState(const StateMachineConstant& machine, const StateMachineInput& input, StateMachineOutput& output,
                          StateMachineMemory& memory, StateMachineWorkspace& workspace);
// The first state whose full path, path or name id equals id; -1 for none.
int32_t FindStateIndex(const StateMachineConstant& machine, uint32_t id);
// The running transition (any-state list when the source is -1); null when none or out of range.
const TransitionConstant* GetActiveTransition(const StateMachineConstant& machine, const StateMachineMemory& memory);
bool IsAnyStateTransition(const StateMachineMemory& memory);
bool MustStop(const StateMachineInput& input);

// One condition against the parameters.
bool TestCondition(const ConditionConstant& condition, const ValueArrayConstant* constant, const ValueArray* values);
// Exit time and conditions of one transition between the state's old and new normalized times.
bool TestTransition(const TransitionConstant& transition, const ValueArrayConstant* constant, const ValueArray* values, float oldTime,
                    float newTime, float& overshoot);
} // namespace StateMachine
} // namespace morix
