// The read of a stored controller memory over hostile bytes, checked against its controller. The
// first byte picks the memory's read: bit 0 the tolerant read under the memory's own tree
// instead of the binary one. The rest is the stream of a controller (the stored size and the
// controller, as the controller asset holds it) followed by the stream of a memory. A controller
// its check accepts gets fresh run-time records (memory, input, workspace) and every blend tree
// of every state is evaluated with them, with the parameter values of the read memory when that
// memory fits the controller. A fitting memory is walked as the state machine walks it and
// flattened into one block: the sanitizer stops on any index that leaves its array.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/SerializationLayer.h"
#include "Runtime/Serialization/Tests/Fixtures/BlobFamily.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Constants/ControllerConstantValidation.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/ControllerWorkspace.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"
#include "Modules/Animation/Evaluation/BlendTreeEvaluation.h"
#include "Modules/Animation/Tests/Fixtures/ControllerDump.h"

namespace
{
using namespace morix;

// LLVMFuzzerInitialize sets this to a static tree before the first input arrives. The tolerant
// read dereferences it without a null check.
TypeTree* g_MemoryTree = nullptr;

// The caller must have had ValidateControllerMemory accept this memory for this same controller,
// because no index or pointer is checked here. The returned sum has no meaning of its own; it
// gives the values read a use.
float WalkMemory(const ControllerMemory& memory, const ControllerConstant& constant)
{
    float sum = static_cast<float>(memory.m_FirstEval) + (memory.m_InPlayback ? 1.0f : 0.0f);
    // The bound comes from the memory, yet the same index goes into the controller's machine
    // array, so the two arrays must have the same length.
    for (uint32_t i = 0; i < memory.m_StateMachineMemory.size(); ++i)
    {
        const StateMachineMemory& machineMemory = *memory.m_StateMachineMemory[i];
        const StateMachineConstant& machine = *constant.m_StateMachineArray[i];
        for (float weight : machineMemory.m_MotionSetAutoWeightArray)
            sum += weight;
        // With no states there is no index that could be looked up, whatever the four state fields
        // hold, so the machine is left after its weights.
        if (machine.m_StateConstantArray.empty())
            continue;
        for (uint32_t index : {machineMemory.m_CurrentStateIndex, machineMemory.m_NextStateIndex, machineMemory.m_ExitStateIndex,
                               machineMemory.m_InterruptedStateIndex})
            sum += static_cast<float>(machine.m_StateConstantArray[index]->m_NameID);
        // This index is signed, and a negative value means there is no source state to look up.
        if (machineMemory.m_TransitionSourceStateIndex >= 0)
            sum += static_cast<float>(machine.m_StateConstantArray[machineMemory.m_TransitionSourceStateIndex]->m_PathID);
    }
    for (float weight : memory.m_LayerWeights)
        sum += weight;
    const ValueArray& values = *memory.m_Values;
    // The type picks one of the value arrays and m_Index is a position inside that array, not in
    // m_ValueArray. The position of the record in this loop therefore says nothing about where its
    // value is stored.
    for (const ValueConstant& value : constant.m_Values->m_ValueArray)
    {
        if (value.m_Type == kFloatType)
            sum += values.m_FloatValues[value.m_Index];
        else if (value.m_Type == kIntType)
            sum += static_cast<float>(values.m_IntValues[value.m_Index]);
        else if (value.m_Type == kBoolType || value.m_Type == kTriggerType)
            sum += values.m_BoolValues[value.m_Index] ? 1.0f : 0.0f;
        else if (value.m_Type == kPositionType)
            sum += values.m_PositionValues[value.m_Index].x;
        else if (value.m_Type == kQuaternionType)
            sum += values.m_QuaternionValues[value.m_Index].w;
        else if (value.m_Type == kScaleType)
            sum += values.m_ScaleValues[value.m_Index].z;
    }
    return sum;
}

// Every tree of every state through the records made for the controller.
float EvaluateEveryTree(const ControllerConstant& constant, const ValueArray* values, BlobAllocator& allocator)
{
    ControllerMemory* memory = CreateControllerMemory(constant, allocator);
    ControllerInput* input = CreateControllerInput(constant, allocator);
    ControllerWorkspace* workspace = CreateControllerWorkspace(constant, allocator);
    float sum = 0.0f;
    // The destroy calls at the end stand outside this branch, so they also run when one of the
    // records could not be made.
    if (memory != nullptr && workspace != nullptr)
    {
        for (uint32_t m = 0; m < workspace->m_StateMachineCount; ++m)
        {
            const StateMachineConstant& machine = *constant.m_StateMachineArray[m];
            const BlendTreeScratchSet& sets = *workspace->m_StateMachineWorkspaces[m]->m_MotionSets;
            for (uint32_t set = 0; set < sets.m_Count; ++set)
            {
                // Input, output and workspace belong to the motion set and are reused for each
                // state of the machine, so an output has to be summed before the next tree is
                // evaluated into it.
                BlendTreeInput& treeInput = *sets.m_Inputs[set];
                treeInput.m_Values = constant.m_Values.Get();
                // The values are borrowed. Without a fitting read memory the trees run on the
                // values of the memory created above, so an accepted controller is evaluated
                // either way.
                treeInput.m_ValueArray = values != nullptr ? values : memory->m_Values.Get();
                for (const OffsetPtr<StateConstant>& state : machine.m_StateConstantArray)
                {
                    const BlendTreeConstant* tree = GetStateBlendTree(*state, set);
                    if (tree == nullptr)
                        continue;
                    BlendTreeOutput& output = *sets.m_Outputs[set];
                    EvaluateBlendTree(*tree, treeInput, output, *sets.m_Workspaces[set], nullptr);
                    sum += output.m_Duration;
                    // The capacity test must come first: a completely filled list has no end
                    // entry, and looking for one at m_Leaves[m_LeafCapacity] would read past the
                    // array.
                    for (uint32_t i = 0; i < output.m_LeafCapacity && output.m_Leaves[i].m_ClipIndex != BlendTreeLeafEntry::kEndOfLeaves;
                         ++i)
                        sum += output.m_Leaves[i].m_Weight + static_cast<float>(output.m_Leaves[i].m_LeafNumber);
                }
            }
        }
    }
    // Released in the reverse order of creation, with the allocator that made them.
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerInput(input, allocator);
    DestroyControllerMemory(memory, allocator);
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSerializationLayer);
    RegisterTypeConversions();
    // Static because g_MemoryTree keeps its address after this function has returned. The
    // description is needed just while the tree is built.
    static TypeTree tree;
    ControllerMemory description;
    test::BuildBlobTypeTree(description, tree);
    g_MemoryTree = &tree;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The copy drops the selector byte, so the offsets below, consumed included, count from the
    // byte after it.
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    test::ControllerBlobOwner owner;
    // The limit follows the input length: 100 stream bytes give a limit of 1600.
    owner.m_ReservationLimit = 16 * bytes.size();
    uint64_t consumed = 0;
    {
        MemoryStreamCacheReader cache(bytes);
        BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, &owner.m_Allocator);
        transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
        owner.Transfer(transfer);
        consumed = transfer.GetCacheReader().EndReading();
        if (transfer.GetCacheReader().IsOutOfBounds())
            return 0;
    }
    // A stream may hold no controller at all, hence the null test. The evaluation and the walk
    // below index the controller's arrays directly, so nothing may use it before this check has
    // passed.
    if (owner.m_Controller == nullptr || !ValidateControllerConstant(*owner.m_Controller, owner.m_Allocator, "fuzz"))
        return 0;
    const ControllerConstant& constant = *owner.m_Controller;

    // A controller read that ran out of bounds has already returned, which keeps consumed within
    // the buffer. The remainder may be empty, and then the memory is read from zero bytes.
    const dynamic_array<uint8_t> memoryBytes(bytes.begin() + consumed, bytes.end(), kMemTempAlloc);
    // Declared before the memory because what the read allocates comes from here and must outlive
    // the last walk over it.
    LinearBlobAllocator reading(kMemTempAlloc);
    ControllerMemory read;
    if ((data[0] & 1) != 0)
        test::ReadBlobWithTypeTree(*g_MemoryTree, memoryBytes, read, reading, kTransferOptionNone);
    else
    {
        MemoryStreamCacheReader cache(memoryBytes);
        BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, &reading);
        transfer.GetCacheReader().InitRead(cache, 0, memoryBytes.size());
        read.Transfer(transfer);
        transfer.GetCacheReader().EndReading();
    }
    HeapBlobAllocator heap(kMemTempAlloc);
    const bool fits = ValidateControllerMemory(read, constant, "fuzz");
    // Volatile keeps the optimizer from dropping the evaluation and the walks, whose results are
    // otherwise unused.
    volatile float sum = EvaluateEveryTree(constant, fits ? read.m_Values.Get() : nullptr, heap);
    if (fits)
    {
        sum = sum + WalkMemory(read, constant);
        ControllerMemory* flat = BuildBlob(read, heap);
        if (flat != nullptr)
        {
            // The flattened copy has to pass the same check before it is walked, since WalkMemory
            // relies on it. The other label tells its messages apart from those of the first
            // check.
            if (ValidateControllerMemory(*flat, constant, "flattened"))
                sum = sum + WalkMemory(*flat, constant);
            // The copy is a single block, so one call frees all of it.
            heap.Deallocate(flat);
        }
    }
    (void)sum;
    return 0;
}
