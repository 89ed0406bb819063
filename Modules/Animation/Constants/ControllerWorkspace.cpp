/*
 * Allocates and releases the working objects that go with evaluating a controller and its blend
 * trees, sized from the constant or from a count the caller gives. Every create function returns
 * either a finished object or null, having released what it had made before the refusal. Counts
 * and capacities are written only after their arrays exist, so a nonzero count means the storage
 * is there. Each object must go back through its matching destroy function with the allocator that
 * made it.
 */
#include "Modules/Animation/Constants/ControllerWorkspace.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Modules/Animation/Constants/BlendTreeConstant.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"

namespace morix
{
namespace
{
// Null has two meanings here: zero bytes were asked for, or the allocator refused. Callers
// therefore ask only for sizes above 0 and can treat null as a failure.
void* AllocateZeroedRecordBytes(size_t bytes, size_t alignment, BlobAllocator& allocator)
{
    if (bytes == 0)
        return nullptr;
    void* storage = allocator.Allocate(bytes, alignment);
    if (storage != nullptr)
        std::memset(storage, 0, bytes);
    return storage;
}

// Runs the default constructor on every element, so records start with their own member defaults
// rather than plain zero bytes. A count of 0 gives null just as a refusal does, so callers test
// the count first.
template<class T>
T* ConstructRecordArray(uint32_t count, BlobAllocator& allocator)
{
    if (count == 0)
        return nullptr;
    void* storage = allocator.Allocate(sizeof(T) * size_t(count), alignof(T));
    if (storage == nullptr)
        return nullptr;
    T* first = static_cast<T*>(storage);
    for (uint32_t i = 0; i < count; ++i)
        new (first + i) T();
    return first;
}
} // namespace

// Makes one goto record per layer. A controller without layers gets an input with no record array,
// which is not a failure.
ControllerInput* CreateControllerInput(const ControllerConstant& constant, BlobAllocator& allocator)
{
    ControllerInput* input = allocator.Construct<ControllerInput>(8);
    if (input == nullptr)
        return nullptr;
    const uint32_t layerCount = constant.m_LayerArray.size();
    if (layerCount != 0)
    {
        input->m_GotoStateInfos = ConstructRecordArray<GotoStateInfo>(layerCount, allocator);
        if (input->m_GotoStateInfos == nullptr)
        {
            // Only the input itself exists at this point, so it is released directly.
            allocator.Deallocate(input);
            return nullptr;
        }
    }
    return input;
}

void DestroyControllerInput(ControllerInput* input, BlobAllocator& allocator)
{
    if (input == nullptr)
        return;
    // The array goes first because its pointer is read from the input.
    allocator.Deallocate(input->m_GotoStateInfos);
    allocator.Deallocate(input);
}

// Finds the node count that buffers need to serve any state of the machine, one tree at a time.
// Trees of 3, 7 and 5 nodes give 7, and a machine without trees gives 0.
uint32_t StateMachineMaxBlendTreeNodeCount(const StateMachineConstant& machine)
{
    uint32_t largest = 0;
    for (const OffsetPtr<StateConstant>& state : machine.m_StateConstantArray)
    {
        if (state.IsNull())
            continue;
        // Asks for the tree of each motion set, so the result covers the trees found that way and
        // not every tree stored in the state.
        for (uint32_t motionSet = 0; motionSet < machine.m_MotionSetCount; ++motionSet)
        {
            if (const BlendTreeConstant* tree = GetStateBlendTree(*state, motionSet))
                largest = std::max(largest, tree->m_NodeArray.size());
        }
    }
    return largest;
}

// Builds the arrays of pointers first, then the shared weights, the objects of each machine and
// the value flags. A refusal stops the later allocations and ends in DestroyControllerWorkspace.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, BlobAllocator& allocator)
{
    ControllerWorkspace* workspace = allocator.Construct<ControllerWorkspace>(8);
    if (workspace == nullptr)
        return nullptr;
    const uint32_t machineCount = constant.m_StateMachineArray.size();
    bool complete = true;
    if (machineCount != 0)
    {
        // The outputs array first, then the workspaces array.
        workspace->m_StateMachineOutputs = static_cast<StateMachineOutput**>(AllocateZeroedRecordBytes(sizeof(void*) * machineCount, 8, allocator));
        workspace->m_StateMachineWorkspaces =
            static_cast<StateMachineWorkspace**>(AllocateZeroedRecordBytes(sizeof(void*) * machineCount, 8, allocator));
        complete = workspace->m_StateMachineOutputs != nullptr && workspace->m_StateMachineWorkspaces != nullptr;
        // Set only when both arrays exist, because the destroy function indexes both up to this
        // count. If just one was allocated the count stays at its default, and that array is still
        // released through its own pointer.
        if (complete)
            workspace->m_StateMachineCount = machineCount;
    }
    // One weight array serves all machines, so it takes the largest motion set count and not the
    // sum: machines with 1 and 3 motion sets need 3 weights.
    uint32_t motionSets = 0;
    for (const OffsetPtr<StateMachineConstant>& machine : constant.m_StateMachineArray)
        if (!machine.IsNull())
            motionSets = std::max(motionSets, machine->m_MotionSetCount);
    if (complete && motionSets != 0)
    {
        workspace->m_MotionSetWeights = static_cast<float*>(AllocateZeroedRecordBytes(sizeof(float) * motionSets, 4, allocator));
        complete = workspace->m_MotionSetWeights != nullptr;
        if (complete)
        {
            std::memset(workspace->m_MotionSetWeights, 0, sizeof(float) * motionSets);
            workspace->m_MotionSetWeightCount = motionSets;
        }
    }
    for (uint32_t i = 0; complete && i < workspace->m_StateMachineCount; ++i)
    {
        const StateMachineConstant* machine = constant.m_StateMachineArray[i].Get();
        // A null machine leaves both of its slots null from the zero fill, and is not a failure.
        if (machine == nullptr)
            continue;
        // The output and the workspace get the same node count, so both are sized for the
        // machine's largest tree.
        const uint32_t nodeCount = StateMachineMaxBlendTreeNodeCount(*machine);
        workspace->m_StateMachineOutputs[i] = CreateStateMachineOutput(*machine, nodeCount, allocator);
        workspace->m_StateMachineWorkspaces[i] = CreateStateMachineWorkspace(*machine, nodeCount, allocator);
        // Tested after both calls, so one of the pair may exist without the other. Both results
        // are already in their slots, where the cleanup finds them.
        complete = workspace->m_StateMachineOutputs[i] != nullptr && workspace->m_StateMachineWorkspaces[i] != nullptr;
    }
    // Bools and triggers get one byte each in a common array. A controller with 2 bools, 1 trigger
    // and 4 floats needs 3 flags.
    uint32_t flagCount = 0;
    if (const ValueArrayConstant* values = constant.m_Values.Get())
    {
        for (const ValueConstant& value : values->m_ValueArray)
            if (value.m_Type == kBoolType || value.m_Type == kTriggerType)
                ++flagCount;
    }
    if (complete && flagCount != 0)
    {
        workspace->m_ValueFlags = static_cast<uint8_t*>(AllocateZeroedRecordBytes(flagCount, 1, allocator));
        complete = workspace->m_ValueFlags != nullptr;
        if (complete)
            workspace->m_ValueFlagCount = flagCount;
    }
    if (!complete)
    {
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

// Also takes a workspace whose creation stopped part way, where slots and arrays may still be
// null.
void DestroyControllerWorkspace(ControllerWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        // The output is given back with a single call, while the machine's workspace goes through
        // its own destroy function. Both must happen before the pointer arrays are released below.
        allocator.Deallocate(workspace->m_StateMachineOutputs[i]);
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspaces[i], allocator);
    }
    allocator.Deallocate(workspace->m_MotionSetWeights);
    allocator.Deallocate(workspace->m_ValueFlags);
    allocator.Deallocate(workspace->m_StateMachineWorkspaces);
    allocator.Deallocate(workspace->m_StateMachineOutputs);
    // Last, since every pointer above is read from this object.
    allocator.Deallocate(workspace);
}

BlendTreeInput* CreateBlendTreeInput(BlobAllocator& allocator) { return allocator.Construct<BlendTreeInput>(8); }

void DestroyBlendTreeInput(BlendTreeInput* input, BlobAllocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}

// count is the number of leaves the output can hold. With 0 the caller gets a valid output without
// a leaf array, so a null result always means a refusal.
BlendTreeOutput* CreateBlendTreeOutput(uint32_t count, BlobAllocator& allocator)
{
    BlendTreeOutput* output = allocator.Construct<BlendTreeOutput>(8);
    if (output == nullptr || count == 0)
        return output;
    output->m_Leaves = ConstructRecordArray<BlendTreeLeafEntry>(count, allocator);
    if (output->m_Leaves == nullptr)
    {
        allocator.Deallocate(output);
        return nullptr;
    }
    // Written after the array exists, so the capacity never promises leaves that have no storage.
    output->m_LeafCapacity = count;
    return output;
}

// Null is accepted and does nothing. The leaf array goes before the output that holds its pointer.
void DestroyBlendTreeOutput(BlendTreeOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    allocator.Deallocate(output->m_Leaves);
    allocator.Deallocate(output);
}

// Makes four arrays of count entries each, all starting at zero. A count of 0 gives a workspace
// without arrays, which is not a failure.
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t count, BlobAllocator& allocator)
{
    BlendTreeWorkspace* workspace = allocator.Construct<BlendTreeWorkspace>(8);
    if (workspace == nullptr || count == 0)
        return workspace;
    workspace->m_NodeWeights = static_cast<float*>(AllocateZeroedRecordBytes(sizeof(float) * count, 4, allocator));
    workspace->m_ChildWeights = static_cast<float*>(AllocateZeroedRecordBytes(sizeof(float) * count, 4, allocator));
    workspace->m_Scratch = static_cast<float*>(AllocateZeroedRecordBytes(sizeof(float) * count, 4, allocator));
    workspace->m_ChildPairs = static_cast<Vector2f*>(AllocateZeroedRecordBytes(sizeof(Vector2f) * count, 4, allocator));
    // All four requests are made before any is tested, so any mix of them may have failed. The
    // destroy function takes back those that succeeded.
    if (workspace->m_NodeWeights == nullptr || workspace->m_ChildWeights == nullptr || workspace->m_Scratch == nullptr ||
        workspace->m_ChildPairs == nullptr)
    {
        DestroyBlendTreeWorkspace(workspace, allocator);
        return nullptr;
    }
    // One capacity stands for all four arrays, so they must keep the same length.
    workspace->m_Capacity = count;
    return workspace;
}

// Does not depend on the capacity, which is still unset when creation fails and calls this.
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    allocator.Deallocate(workspace->m_NodeWeights);
    allocator.Deallocate(workspace->m_ChildWeights);
    allocator.Deallocate(workspace->m_Scratch);
    allocator.Deallocate(workspace->m_ChildPairs);
    allocator.Deallocate(workspace);
}
} // namespace morix
