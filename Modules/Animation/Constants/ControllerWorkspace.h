#pragma once
// The run-time records a controller playable owns besides its ControllerMemory: the
// ControllerInput (the animator's speed and one pending jump or cross-fade per layer), the
// ControllerWorkspace (per state machine a workspace and an output record, one flag per bool
// or trigger value, the motion-set weights) and the blend-tree scratch records a state machine
// workspace holds per motion set (BlendTreeInput, BlendTreeOutput, BlendTreeWorkspace).
//
// Plain records, not blobs and never stored. Every array is sized once from the constant, for
// the largest state machine, motion set and blend tree, so that evaluation never allocates.
// Each creator takes the allocator and returns null, with what it made given back, when the
// allocator refuses; each destroyer gives every piece back through the same allocator and
// accepts null.
//
// Threads: created and destroyed on the main thread; during an evaluation one job works on the
// records of one controller playable.

#include <cstdint>

#include "Foundation/Math/Vector2.h"
#include "Runtime/Serialization/BlobAllocator.h"

namespace morix
{
struct ControllerConstant;
struct StateMachineConstant;
struct StateMachineOutput;
struct StateMachineWorkspace;
struct ValueArray;
struct ValueArrayConstant;

// One pending play or cross-fade request of a layer; all zero while none is pending.
struct GotoStateInfo
{
    // The first state whose name, path or full path id equals it is taken; 0 is the destination
    // of a transition that just fired.
    int32_t m_StateID = 0;
    float m_NormalizedTimeOffset = 0.0f;
    float m_TimeOffset = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionTime = 0.0f;
    // The time offset and the duration are in seconds.
    bool m_FixedTime = false;
};

struct ControllerInput
{
    float m_SpeedFactor = 1.0f;
    // Set and read by the animator.
    void* m_AnimatorReference = nullptr;
    void* m_PlayableReference = nullptr;
    // One per layer; null without layers.
    GotoStateInfo* m_GotoStateInfos = nullptr;
};

struct ControllerWorkspace
{
    StateMachineWorkspace** m_StateMachineWorkspaces = nullptr;
    StateMachineOutput** m_StateMachineOutputs = nullptr;
    // One per bool or trigger value, indexed like the values' bools; set when a transition
    // consumed a trigger. Null when the controller has none.
    uint8_t* m_ValueFlags = nullptr;
    uint32_t m_StateMachineCount = 0;
    // One per motion set of the largest state machine; null when no machine has motion sets.
    float* m_MotionSetWeights = nullptr;
    // Not part of the record the evaluation reads: the counts the arrays were made for.
    uint32_t m_ValueFlagCount = 0;
    uint32_t m_MotionSetWeightCount = 0;
};

// Where a blend tree reads its parameters; set by the state machine before each evaluation.
struct BlendTreeInput
{
    const ValueArrayConstant* m_Values = nullptr;
    const ValueArray* m_ValueArray = nullptr;
};

// One weighted leaf of an evaluated blend tree. kEndOfLeaves as the clip index ends the list.
struct BlendTreeLeafEntry
{
    static constexpr uint32_t kEndOfLeaves = 0xFFFFFFFFu;

    float m_Weight = 0.0f;
    uint32_t m_ClipIndex = 0;
    // 1 / the leaf's duration (1 for a duration of 0): multiplies the state's speed.
    float m_TimeScale = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    // The leaves before this one in the node array, weighted or not: the clip's evaluation slot.
    int32_t m_LeafNumber = 0;
};

struct BlendTreeOutput
{
    BlendTreeLeafEntry* m_Leaves = nullptr;
    uint32_t m_LeafCapacity = 0;
    // The weighted clip length of the blend, stretched when the active leaves carry less than
    // full weight.
    float m_Duration = 0.0f;
};

// Scratch of one evaluation; every array holds m_Capacity entries (null when 0).
struct BlendTreeWorkspace
{
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    float* m_Scratch = nullptr;
    // Per child of a 2D node: the polar or the relative input.
    Vector2f* m_ChildPairs = nullptr;
    uint32_t m_Capacity = 0;
};

ControllerInput* CreateControllerInput(const ControllerConstant& constant, BlobAllocator& allocator);
void DestroyControllerInput(ControllerInput* input, BlobAllocator& allocator);

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, BlobAllocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, BlobAllocator& allocator);

// The largest node count of a blend tree over every state and motion set of the machine.
uint32_t StateMachineMaxBlendTreeNodeCount(const StateMachineConstant& machine);

BlendTreeInput* CreateBlendTreeInput(BlobAllocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, BlobAllocator& allocator);
// Entries {0, 0, 1, false, 0, 0}; count 0 gives null entries.
BlendTreeOutput* CreateBlendTreeOutput(uint32_t count, BlobAllocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, BlobAllocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t count, BlobAllocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, BlobAllocator& allocator);
} // namespace morix
