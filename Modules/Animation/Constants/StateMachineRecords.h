#pragma once
// The per-state-machine run-time records the controller records are made of: a state machine's
// memory, its workspace (per motion set one set of blend-tree scratch records, sized for the
// machine's largest blend tree) and its output record, and the lookup of a state's blend tree
// for a motion set. The state machine evaluation that fills them builds on these.
//
// Creators return null, with what they made given back, when the allocator refuses; destroyers
// accept null.
//
// Threads: created and destroyed on the main thread; one evaluation job at a time uses them.

#include <cstdint>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Constants/ControllerWorkspace.h"

namespace morix
{
struct BlendTreeConstant;
struct StateConstant;
struct StateMachineConstant;
struct StateMachineMemory;
class StateMachineMixer;

// Per motion set of a state machine: the records one blend-tree evaluation uses.
struct BlendTreeScratchSet
{
    BlendTreeInput** m_Inputs = nullptr;
    BlendTreeOutput** m_Outputs = nullptr;
    BlendTreeWorkspace** m_Workspaces = nullptr;
    uint32_t m_Count = 0;
};

struct StateMachineWorkspace
{
    BlendTreeScratchSet* m_MotionSets = nullptr;
    // Set by the state machine evaluation.
    const ValueArrayConstant* m_Values = nullptr;
    uint8_t* m_TriggerMask = nullptr;
    // The node count the scratch records were sized for.
    uint32_t m_LeafCapacity = 0;
    // Set once the machine warned that its selectors loop.
    bool m_SelectorLoopWarned = false;
};

// State event codes of the output: none yet.
constexpr int32_t kStateEventNone = 128;

struct StateMachineOutput
{
    int32_t m_CurrentStateEvent = kStateEventNone;
    int32_t m_NextStateEvent = kStateEventNone;
    int32_t m_InterruptionEvent = kStateEventNone;
    // The layer's state mixer playables, one per motion set; filled by the controller playable.
    int32_t m_StateMixerCount = 0;
    StateMachineMixer* const* m_StateMixers = nullptr;
    bool m_IKOnFeet = false;
    bool m_PoseSnapshotHasPose = false;
    bool m_InterruptedThisStep = false;
    bool m_TransitionFinished = false;
};

// The defaults of a state machine memory, then one zero weight per motion set of the machine
// and the machine's default state as the current state.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& machine, BlobAllocator& allocator);
// Gives back the weight array, then the record.
void DestroyStateMachineMemory(StateMachineMemory* memory, BlobAllocator& allocator);

// Per motion set one BlendTreeInput, one BlendTreeOutput and one BlendTreeWorkspace, the last
// two sized for nodeCount.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& machine, uint32_t nodeCount, BlobAllocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, BlobAllocator& allocator);

// The three event firing modes 128, every flag false.
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& machine, uint32_t nodeCount, BlobAllocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, BlobAllocator& allocator);

// The state's blend tree for the motion set; null for an index of -1, an index outside the
// state's arrays or a null entry.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSetIndex);
} // namespace morix
