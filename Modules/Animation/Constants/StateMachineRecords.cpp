/*
 * Makes and frees what one state machine needs while it runs, sized from its constant: the memory
 * with the current state and motion set weights, the workspace with blend tree scratch per motion
 * set, and the output. Pointer arrays start out null, so a half-built workspace can go through the
 * ordinary destroy. GetStateBlendTree finds the tree a state plays for a motion set.
 */
#include "Modules/Animation/Constants/StateMachineRecords.h"

#include <cstring>
#include <new>

#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/StateMachineConstant.h"

namespace morix
{
namespace
{
// Null means either a count of 0 or a refusal, so the caller has to look at the count to tell them
// apart. The zero fill lets a cleanup pass entries that were never filled to destroyers that
// accept null.
template<class T>
T** AllocateScratchPointers(uint32_t count, BlobAllocator& allocator)
{
    if (count == 0)
        return nullptr;
    void* storage = allocator.Allocate(sizeof(T*) * size_t(count), 8);
    if (storage != nullptr)
        std::memset(storage, 0, sizeof(T*) * size_t(count));
    return static_cast<T**>(storage);
}

void DestroyScratchSet(BlendTreeScratchSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->m_Count; ++i)
    {
        if (set->m_Inputs != nullptr)
            DestroyBlendTreeInput(set->m_Inputs[i], allocator);
        if (set->m_Outputs != nullptr)
            DestroyBlendTreeOutput(set->m_Outputs[i], allocator);
        if (set->m_Workspaces != nullptr)
            DestroyBlendTreeWorkspace(set->m_Workspaces[i], allocator);
    }
    allocator.Deallocate(set->m_Inputs);
    allocator.Deallocate(set->m_Outputs);
    allocator.Deallocate(set->m_Workspaces);
    allocator.Deallocate(set);
}
} // namespace

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& machine, BlobAllocator& allocator)
{
    void* storage = allocator.Allocate(sizeof(StateMachineMemory), 8);
    if (storage == nullptr)
        return nullptr;
    // Every field has its default initialiser: no zero fill first (a third of a controller
    // memory's creation went into clearing these records before their defaults were written).
    StateMachineMemory* memory = new (storage) StateMachineMemory;
    const uint32_t count = machine.m_MotionSetCount;
    if (count != 0)
    {
        float* weights = static_cast<float*>(allocator.Allocate(sizeof(float) * size_t(count), 4));
        if (weights == nullptr)
        {
            allocator.Deallocate(memory);
            return nullptr;
        }
        // The allocated storage is raw and no default initialiser reaches it, so the weights are
        // cleared by hand.
        std::memset(weights, 0, sizeof(float) * size_t(count));
        memory->m_MotionSetAutoWeightArray.Assign(weights, count);
    }
    memory->m_CurrentStateIndex = machine.m_DefaultState;
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, BlobAllocator& allocator)
{
    if (memory == nullptr)
        return;
    if (memory->m_MotionSetAutoWeightArray.data() != nullptr)
        allocator.Deallocate(memory->m_MotionSetAutoWeightArray.data());
    allocator.Deallocate(memory);
}

// Every motion set gets an output and a workspace of nodeCount entries, whatever its own trees
// need, so nodeCount must cover the largest tree of the machine; StateMachineMaxBlendTreeNodeCount
// gives that number. Two motion sets and a nodeCount of 5 make two outputs and two workspaces of 5
// entries each.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& machine, uint32_t nodeCount, BlobAllocator& allocator)
{
    StateMachineWorkspace* workspace = allocator.Construct<StateMachineWorkspace>(8);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_LeafCapacity = nodeCount;
    BlendTreeScratchSet* set = allocator.Construct<BlendTreeScratchSet>(8);
    if (set == nullptr)
    {
        allocator.Deallocate(workspace);
        return nullptr;
    }
    // Attached before it is filled, so that DestroyStateMachineWorkspace reaches the set if a
    // later step fails.
    workspace->m_MotionSets = set;
    const uint32_t count = machine.m_MotionSetCount;
    set->m_Inputs = AllocateScratchPointers<BlendTreeInput>(count, allocator);
    set->m_Outputs = AllocateScratchPointers<BlendTreeOutput>(count, allocator);
    set->m_Workspaces = AllocateScratchPointers<BlendTreeWorkspace>(count, allocator);
    bool complete = count == 0 || (set->m_Inputs != nullptr && set->m_Outputs != nullptr && set->m_Workspaces != nullptr);
    // Stored before the loop, since DestroyScratchSet uses it as its bound. If motion set 1 of 3
    // fails, the cleanup frees set 0, whatever was made of set 1, and passes over the nulls of set
    // 2.
    if (complete)
        set->m_Count = count;
    for (uint32_t i = 0; complete && i < count; ++i)
    {
        set->m_Inputs[i] = CreateBlendTreeInput(allocator);
        set->m_Outputs[i] = CreateBlendTreeOutput(nodeCount, allocator);
        set->m_Workspaces[i] = CreateBlendTreeWorkspace(nodeCount, allocator);
        complete = set->m_Inputs[i] != nullptr && set->m_Outputs[i] != nullptr && set->m_Workspaces[i] != nullptr;
    }
    if (!complete)
    {
        DestroyStateMachineWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroyScratchSet(workspace->m_MotionSets, allocator);
    allocator.Deallocate(workspace);
}

StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant&, uint32_t, BlobAllocator& allocator)
{
    return allocator.Construct<StateMachineOutput>(8);
}

void DestroyStateMachineOutput(StateMachineOutput* output, BlobAllocator& allocator)
{
    if (output != nullptr)
        allocator.Deallocate(output);
}

// With indices {0, -1, 1} and trees {A, B}, motion set 2 gives B, while 1 (no tree) and 3 (out of
// range) give null. A tree entry may itself be null, so callers must expect null even for a valid
// index.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSetIndex)
{
    if (motionSetIndex >= state.m_BlendTreeConstantIndexArray.size())
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSetIndex];
    if (index < 0 || static_cast<uint32_t>(index) >= state.m_BlendTreeConstantArray.size())
        return nullptr;
    return state.m_BlendTreeConstantArray[index].Get();
}
} // namespace morix
