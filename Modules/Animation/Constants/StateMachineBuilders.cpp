/*
 * Builds the constants of a state machine from the bottom up: conditions go into transitions,
 * transitions and blend trees into states, and states, any-state transitions and selectors into
 * the machine. A create takes the record first, then links its arrays, the step that can still
 * fail, and copies the plain values last, so a refusal leaves only memory to give back. Nothing
 * here keeps track of the records linked in: a destroy drops the offsets to them, so the caller
 * needs pointers of its own to destroy those records too.
 */
#include "Modules/Animation/Constants/StateMachineBuilders.h"

#include <cstring>
#include <new>

#include "Modules/Animation/Constants/BlobRecordBuilding.h"

namespace morix
{
namespace
{
// The range test counts on the modes from kConditionIf to kConditionLess having consecutive
// values: a mode numbered in between would keep its event too.
bool ConditionKeepsEvent(ConditionMode mode)
{
    return (mode >= kConditionIf && mode <= kConditionLess) || mode == kConditionEquals || mode == kConditionNotEqual;
}

// Each mode listed here also passes ConditionKeepsEvent, so a threshold is not stored without its
// event. kConditionIf is left out: given event 42 and threshold 0.5, it stores 42 and 0.
bool ConditionKeepsThreshold(ConditionMode mode)
{
    return mode == kConditionGreater || mode == kConditionLess || mode == kConditionEquals || mode == kConditionNotEqual;
}
} // namespace

ConditionConstant* CreateConditionConstant(ConditionMode mode, uint32_t eventID, float threshold, BlobAllocator& allocator)
{
    ConditionConstant* condition = allocator.Construct<ConditionConstant>(4);
    if (condition == nullptr)
        return nullptr;
    condition->m_ConditionMode = mode;
    // A value the mode has no use for is stored as 0 and not as given, so conditions that differ
    // only in such a value end up with equal fields.
    condition->m_EventID = ConditionKeepsEvent(mode) ? eventID : 0;
    condition->m_EventThreshold = ConditionKeepsThreshold(mode) ? threshold : 0.0f;
    condition->m_ExitTime = 0.0f;
    return condition;
}

void DestroyConditionConstant(ConditionConstant* condition, BlobAllocator& allocator)
{
    if (condition != nullptr)
        allocator.Deallocate(condition);
}

TransitionConstant* CreateTransitionConstant(uint32_t conditionCount, ConditionConstant* const* conditions, const TransitionConstant& settings,
                                             BlobAllocator& allocator)
{
    TransitionConstant* transition = allocator.Construct<TransitionConstant>(8);
    if (transition == nullptr)
        return nullptr;
    // On failure the record goes back by itself, without DestroyTransitionConstant: its only array
    // is the one that could not be made.
    if (!PointTo(transition->m_ConditionConstantArray, conditionCount, conditions, allocator))
    {
        allocator.Deallocate(transition);
        return nullptr;
    }
    // Copied field by field, because assigning settings as a whole would also replace the
    // condition array linked above. A field added to TransitionConstant needs a line here, or it
    // silently keeps its initial value.
    transition->m_DestinationState = settings.m_DestinationState;
    transition->m_FullPathID = settings.m_FullPathID;
    transition->m_ID = settings.m_ID;
    transition->m_UserID = settings.m_UserID;
    transition->m_TransitionDuration = settings.m_TransitionDuration;
    transition->m_TransitionOffset = settings.m_TransitionOffset;
    transition->m_ExitTime = settings.m_ExitTime;
    transition->m_HasExitTime = settings.m_HasExitTime;
    transition->m_HasFixedDuration = settings.m_HasFixedDuration;
    transition->m_InterruptionSource = settings.m_InterruptionSource;
    transition->m_OrderedInterruption = settings.m_OrderedInterruption;
    transition->m_CanTransitionToSelf = settings.m_CanTransitionToSelf;
    return transition;
}

void DestroyTransitionConstant(TransitionConstant* transition, BlobAllocator& allocator)
{
    if (transition == nullptr)
        return;
    // The array has to go first: its address is known only through the record, which must not be
    // read once it is given back.
    GiveBack(transition->m_ConditionConstantArray.m_Data, allocator);
    allocator.Deallocate(transition);
}

SelectorTransitionConstant* CreateSelectorTransitionConstant(uint32_t destination, uint32_t conditionCount,
                                                             ConditionConstant* const* conditions, BlobAllocator& allocator)
{
    SelectorTransitionConstant* transition = allocator.Construct<SelectorTransitionConstant>(8);
    if (transition == nullptr)
        return nullptr;
    // Unlike the other records, this one keeps its count in a field beside the array pointer.
    // PointTo therefore takes both fields, and the destroy passes the pointer itself and not an
    // m_Data.
    if (!PointTo(transition->m_ConditionConstantArray, transition->m_ConditionCount, conditionCount, conditions, allocator))
    {
        allocator.Deallocate(transition);
        return nullptr;
    }
    transition->m_Destination = destination;
    return transition;
}

void DestroySelectorTransitionConstant(SelectorTransitionConstant* transition, BlobAllocator& allocator)
{
    if (transition == nullptr)
        return;
    GiveBack(transition->m_ConditionConstantArray, allocator);
    allocator.Deallocate(transition);
}

SelectorStateConstant* CreateSelectorStateConstant(uint32_t transitionCount, SelectorTransitionConstant* const* transitions,
                                                   uint32_t fullPathID, bool isEntry, BlobAllocator& allocator)
{
    SelectorStateConstant* selector = allocator.Construct<SelectorStateConstant>(8);
    if (selector == nullptr)
        return nullptr;
    if (!PointTo(selector->m_TransitionConstantArray, transitionCount, transitions, allocator))
    {
        allocator.Deallocate(selector);
        return nullptr;
    }
    selector->m_FullPathID = fullPathID;
    selector->m_IsEntry = isEntry;
    return selector;
}

void DestroySelectorStateConstant(SelectorStateConstant* selector, BlobAllocator& allocator)
{
    if (selector == nullptr)
        return;
    GiveBack(selector->m_TransitionConstantArray.m_Data, allocator);
    allocator.Deallocate(selector);
}

// The three arrays are made in turn, and complete carries the first refusal past the remaining
// steps to the single cleanup below. The trees argument may be null even when motionSetCount is
// not 0; each motion set then gets index -1 and no tree array is made.
StateConstant* CreateStateConstant(uint32_t transitionCount, TransitionConstant* const* transitions, uint32_t motionSetCount,
                                   BlendTreeConstant* const* trees, const StateConstant& settings, BlobAllocator& allocator)
{
    StateConstant* state = allocator.Construct<StateConstant>(8);
    if (state == nullptr)
        return nullptr;
    // Counted ahead so that the tree array gets exactly one entry per given tree. A null trees
    // leaves the count at 0.
    uint32_t treeCount = 0;
    for (uint32_t i = 0; trees != nullptr && i < motionSetCount; ++i)
        treeCount += trees[i] != nullptr ? 1 : 0;
    bool complete = PointTo(state->m_TransitionConstantArray, transitionCount, transitions, allocator);
    if (complete && motionSetCount != 0)
    {
        int32_t* indices = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * size_t(motionSetCount), 4));
        complete = indices != nullptr;
        if (complete)
        {
            int32_t next = 0;
            // For trees {A, null, B} the indices become {0, -1, 1}, and the tree array made below
            // holds {A, B}. Both loops must skip the same entries, or the indices would name the
            // wrong trees.
            for (uint32_t i = 0; i < motionSetCount; ++i)
                indices[i] = trees != nullptr && trees[i] != nullptr ? next++ : -1;
            state->m_BlendTreeConstantIndexArray.Assign(indices, motionSetCount);
        }
    }
    if (complete && treeCount != 0)
    {
        void* storage = allocator.Allocate(sizeof(OffsetPtr<BlendTreeConstant>) * size_t(treeCount), 8);
        complete = storage != nullptr;
        if (complete)
        {
            OffsetPtr<BlendTreeConstant>* entries = static_cast<OffsetPtr<BlendTreeConstant>*>(storage);
            uint32_t next = 0;
            for (uint32_t i = 0; i < motionSetCount; ++i)
            {
                // No null test on trees itself is needed: treeCount is above 0 only when trees was
                // given.
                if (trees[i] == nullptr)
                    continue;
                // The storage is raw, so each entry is constructed before it is assigned to. It is
                // filled at its final address because the stored offset counts from the entry
                // itself.
                new (entries + next) OffsetPtr<BlendTreeConstant>();
                entries[next++] = trees[i];
            }
            state->m_BlendTreeConstantArray.Assign(entries, treeCount);
        }
    }
    if (!complete)
    {
        // Each array is assigned to the state only after its storage was obtained and filled, so
        // the destroy finds finished arrays, or fields still as Construct left them. The blend
        // trees and transitions passed in are untouched and remain the caller's.
        DestroyStateConstant(state, allocator);
        return nullptr;
    }
    state->m_NameID = settings.m_NameID;
    state->m_PathID = settings.m_PathID;
    state->m_FullPathID = settings.m_FullPathID;
    state->m_TagID = settings.m_TagID;
    state->m_SpeedParamID = settings.m_SpeedParamID;
    state->m_MirrorParamID = settings.m_MirrorParamID;
    state->m_CycleOffsetParamID = settings.m_CycleOffsetParamID;
    state->m_TimeParamID = settings.m_TimeParamID;
    state->m_Speed = settings.m_Speed;
    state->m_CycleOffset = settings.m_CycleOffset;
    state->m_IKOnFeet = settings.m_IKOnFeet;
    state->m_WriteDefaultValues = settings.m_WriteDefaultValues;
    state->m_Loop = settings.m_Loop;
    state->m_Mirror = settings.m_Mirror;
    return state;
}

void DestroyStateConstant(StateConstant* state, BlobAllocator& allocator)
{
    if (state == nullptr)
        return;
    GiveBack(state->m_TransitionConstantArray.m_Data, allocator);
    GiveBack(state->m_BlendTreeConstantIndexArray.m_Data, allocator);
    GiveBack(state->m_BlendTreeConstantArray.m_Data, allocator);
    allocator.Deallocate(state);
}

StateMachineConstant* CreateStateMachineConstant(uint32_t stateCount, StateConstant* const* states, uint32_t anyStateTransitionCount,
                                                 TransitionConstant* const* anyStateTransitions, uint32_t selectorCount,
                                                 SelectorStateConstant* const* selectors, uint32_t defaultState, uint32_t motionSetCount,
                                                 BlobAllocator& allocator)
{
    StateMachineConstant* machine = allocator.Construct<StateMachineConstant>(8);
    if (machine == nullptr)
        return nullptr;
    // The chain stops at the first refusal. If the selector array fails, the state and any-state
    // arrays already exist, hence the full destroy here where the records with one array just give
    // back the record.
    if (!PointTo(machine->m_StateConstantArray, stateCount, states, allocator) ||
        !PointTo(machine->m_AnyStateTransitionConstantArray, anyStateTransitionCount, anyStateTransitions, allocator) ||
        !PointTo(machine->m_SelectorStateConstantArray, selectorCount, selectors, allocator))
    {
        DestroyStateMachineConstant(machine, allocator);
        return nullptr;
    }
    // Both values are stored as given. CreateStateMachineMemory starts in m_DefaultState and sizes
    // its weights from m_MotionSetCount, so the count should agree with the one the states were
    // built with: GetStateBlendTree returns null for a motion set beyond a state's index array.
    machine->m_DefaultState = defaultState;
    machine->m_MotionSetCount = motionSetCount;
    return machine;
}

void DestroyStateMachineConstant(StateMachineConstant* machine, BlobAllocator& allocator)
{
    if (machine == nullptr)
        return;
    GiveBack(machine->m_StateConstantArray.m_Data, allocator);
    GiveBack(machine->m_AnyStateTransitionConstantArray.m_Data, allocator);
    GiveBack(machine->m_SelectorStateConstantArray.m_Data, allocator);
    allocator.Deallocate(machine);
}
} // namespace morix
