#pragma once
// State machine constants built at run time: conditions, transitions, selector transitions and
// states, states and machines. Arrays of values are a count and an offset to their first
// element; arrays of records hold one offset per record (null for a missing one). The builders
// take ordinary pointers and store self-relative offsets, so the records referred to must stay
// where they are while the referring record lives.
//
// A destroy gives back the record's own arrays and then the record; the records it points to
// (a state's blend trees, a transition's conditions, a machine's states) are destroyed by their
// own destroy. A destroy of null does nothing. A create returns null, with what it made given
// back, when the allocator refuses. The allocator comes last.
//
// Threads: the thread owning the allocator builds and destroys; evaluation jobs only read.

#include <cstdint>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Constants/StateMachineConstant.h"

namespace morix
{
// m_EventID is kept for modes 1 to 4, 6 and 7, m_EventThreshold for 3, 4, 6 and 7; m_ExitTime 0.
ConditionConstant* CreateConditionConstant(ConditionMode mode, uint32_t eventID, float threshold, BlobAllocator& allocator);
void DestroyConditionConstant(ConditionConstant* condition, BlobAllocator& allocator);

// Every field but the condition array comes from settings.
TransitionConstant* CreateTransitionConstant(uint32_t conditionCount, ConditionConstant* const* conditions, const TransitionConstant& settings,
                                             BlobAllocator& allocator);
void DestroyTransitionConstant(TransitionConstant* transition, BlobAllocator& allocator);

SelectorTransitionConstant* CreateSelectorTransitionConstant(uint32_t destination, uint32_t conditionCount,
                                                             ConditionConstant* const* conditions, BlobAllocator& allocator);
void DestroySelectorTransitionConstant(SelectorTransitionConstant* transition, BlobAllocator& allocator);

SelectorStateConstant* CreateSelectorStateConstant(uint32_t transitionCount, SelectorTransitionConstant* const* transitions,
                                                   uint32_t fullPathID, bool isEntry, BlobAllocator& allocator);
void DestroySelectorStateConstant(SelectorStateConstant* selector, BlobAllocator& allocator);

// trees holds one entry per motion set (null where the motion set has none): the index array
// gets per motion set the next free position of the tree array, or -1, and the tree array only
// the given trees, in order. The ids, parameter ids, speed, cycle offset and flags come from
// settings.
StateConstant* CreateStateConstant(uint32_t transitionCount, TransitionConstant* const* transitions, uint32_t motionSetCount,
                                   BlendTreeConstant* const* trees, const StateConstant& settings, BlobAllocator& allocator);
void DestroyStateConstant(StateConstant* state, BlobAllocator& allocator);

StateMachineConstant* CreateStateMachineConstant(uint32_t stateCount, StateConstant* const* states, uint32_t anyStateTransitionCount,
                                                 TransitionConstant* const* anyStateTransitions, uint32_t selectorCount,
                                                 SelectorStateConstant* const* selectors, uint32_t defaultState, uint32_t motionSetCount,
                                                 BlobAllocator& allocator);
void DestroyStateMachineConstant(StateMachineConstant* machine, BlobAllocator& allocator);
} // namespace morix
