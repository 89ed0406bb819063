/*
 * Builds the changing state of a played controller in separate allocations, releases it, and
 * checks a given memory against its constant. Creation attaches each piece to the root as soon as
 * it exists, so a failure at any point can be undone by the ordinary destroy function. The check
 * compares counts before it indexes, then goes through each machine and finally the value arrays.
 * Both sides lay values out by kind, with bools and triggers in one array.
 */
#include "Modules/Animation/Constants/ControllerMemory.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"

namespace morix
{
namespace
{
// Expected slot counts by storage kind, ready to be compared index by index with the sizes of a
// stored ValueArray.
struct MemoryValueSlots
{
    // Index 0 is position, 1 quaternion, 2 scale, 3 float, 4 int and 5 bool. The stored sizes in
    // FindControllerMemoryFault are listed in the same order, so the two must change together.
    uint32_t counts[6] = {};
};

// Slots per storage kind in the order of ValueArray's arrays.
MemoryValueSlots CountMemoryValueSlots(const ValueArrayConstant* constant)
{
    MemoryValueSlots result;
    // No value description means all zero counts, which matches the empty value array that
    // CreateControllerMemory makes in that case.
    if (constant == nullptr)
        return result;
    for (const ValueConstant& value : constant->m_ValueArray)
    {
        // Counts values by type and does not look at their slot index. Two floats, a bool and a
        // trigger give 0, 0, 0, 2, 0, 2.
        switch (value.m_Type)
        {
            case kPositionType: ++result.counts[0]; break;
            case kQuaternionType: ++result.counts[1]; break;
            case kScaleType: ++result.counts[2]; break;
            case kFloatType: ++result.counts[3]; break;
            case kIntType: ++result.counts[4]; break;
            case kBoolType:
            case kTriggerType: ++result.counts[5]; break;
            default: break;
        }
    }
    return result;
}

// An empty array may have null data. A count above 0 with null data fails, because indexing it
// would read through null.
template<class T>
bool MemoryArrayIsWhole(const BlobArray<T>& array)
{
    return array.size() == 0 || array.data() != nullptr;
}

// With 4 states, 0 to 3 pass. With none, only 0 passes, which is the value the index fields start
// with.
bool MemoryStateIndexInside(uint32_t index, uint32_t stateCount) { return index < stateCount || (stateCount == 0 && index == 0); }

// Compares one machine's memory with its constant. Both must be non-null, which the caller has
// already tested.
const char* FindStateMachineMemoryFault(const StateMachineMemory& memory, const StateMachineConstant& machine)
{
    if (memory.m_MotionSetAutoWeightArray.size() != machine.m_MotionSetCount || !MemoryArrayIsWhole(memory.m_MotionSetAutoWeightArray))
        return "a state machine memory's motion sets are not its machine's";
    const uint32_t stateCount = machine.m_StateConstantArray.size();
    if (!MemoryStateIndexInside(memory.m_CurrentStateIndex, stateCount) || !MemoryStateIndexInside(memory.m_NextStateIndex, stateCount) ||
        !MemoryStateIndexInside(memory.m_ExitStateIndex, stateCount) || !MemoryStateIndexInside(memory.m_InterruptedStateIndex, stateCount))
        return "a state machine memory names a state outside its machine";
    // This index is signed and starts at -1, which passes as no source state. The cast is reached
    // only for values from 0 up. In a machine without states, only -1 passes.
    if (memory.m_TransitionSourceStateIndex < -1 ||
        (memory.m_TransitionSourceStateIndex >= 0 && static_cast<uint32_t>(memory.m_TransitionSourceStateIndex) >= stateCount))
        return "a state machine memory's transition source is outside its machine";
    return nullptr;
}
} // namespace

// Each step runs only while complete is true, so the first refusal skips the rest and leads to the
// cleanup at the end.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, BlobAllocator& allocator)
{
    ControllerMemory* memory = allocator.Construct<ControllerMemory>(8);
    if (memory == nullptr)
        return nullptr;
    const uint32_t layerCount = constant.m_LayerArray.size();
    const uint32_t machineCount = constant.m_StateMachineArray.size();
    bool complete = true;
    if (machineCount != 0)
    {
        // Every entry null first, so that a failure part way frees only what was made.
        void* entries = allocator.Allocate(sizeof(OffsetPtr<StateMachineMemory>) * size_t(machineCount), 8);
        complete = entries != nullptr;
        if (complete)
        {
            OffsetPtr<StateMachineMemory>* first = static_cast<OffsetPtr<StateMachineMemory>*>(entries);
            // Allocate returns raw bytes, so each entry is constructed in place. Only then is the
            // array attached to the root, where the destroy function walks it.
            for (uint32_t i = 0; i < machineCount; ++i)
                new (first + i) OffsetPtr<StateMachineMemory>();
            memory->m_StateMachineMemory.Assign(first, machineCount);
        }
    }
    if (complete && layerCount != 0)
    {
        float* weights = static_cast<float*>(allocator.Allocate(sizeof(float) * size_t(layerCount), 4));
        complete = weights != nullptr;
        if (complete)
        {
            // The zeros remain for a layer whose record is null, since the loop that copies
            // default weights skips it.
            std::memset(weights, 0, sizeof(float) * size_t(layerCount));
            memory->m_LayerWeights.Assign(weights, layerCount);
        }
    }
    if (complete)
    {
        // A constant built without a value description has no values: an empty value array.
        memory->m_Values =
            constant.m_Values.Get() != nullptr ? ValueArrayAlloc(*constant.m_Values, allocator) : allocator.Construct<ValueArray>(8);
        complete = !memory->m_Values.IsNull();
        // The copy needs the arrays to be laid out already, so it follows the allocation. Without
        // stored defaults the values stay as the allocation left them.
        if (complete && constant.m_DefaultValues.Get() != nullptr)
            ValueArrayCopy(*constant.m_DefaultValues, *memory->m_Values);
    }
    for (uint32_t i = 0; complete && i < layerCount; ++i)
    {
        if (const LayerConstant* layer = constant.m_LayerArray[i].Get())
            memory->m_LayerWeights[i] = layer->m_DefaultWeight;
    }
    for (uint32_t i = 0; complete && i < machineCount; ++i)
    {
        const StateMachineConstant* machine = constant.m_StateMachineArray[i].Get();
        // A null machine does not count as a failure: its entry stays null and creation goes on.
        // FindControllerMemoryFault would reject such a memory.
        if (machine == nullptr)
            continue;
        memory->m_StateMachineMemory[i] = CreateStateMachineMemory(*machine, allocator);
        // A null result ends the loop through its condition, leaving the later entries null.
        complete = !memory->m_StateMachineMemory[i].IsNull();
    }
    if (!complete)
    {
        // Frees the pieces attached so far together with the root, so the caller gets either a
        // whole memory or null.
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

// Also serves a half-built memory, so any piece may be absent. The root goes last because the
// pointers to all the other pieces are read from it.
void DestroyControllerMemory(ControllerMemory* memory, BlobAllocator& allocator)
{
    if (memory == nullptr)
        return;
    // The machine memories are released before the array that holds their pointers. Entries that
    // creation never reached are null here.
    for (OffsetPtr<StateMachineMemory>* entry = OffsetPtrArrayBegin(memory->m_StateMachineMemory);
         entry != OffsetPtrArrayEnd(memory->m_StateMachineMemory); ++entry)
        DestroyStateMachineMemory(entry->Get(), allocator);
    ValueArrayFree(memory->m_Values.Get(), allocator);
    if (memory->m_LayerWeights.data() != nullptr)
        allocator.Deallocate(memory->m_LayerWeights.data());
    if (memory->m_StateMachineMemory.data() != nullptr)
        allocator.Deallocate(memory->m_StateMachineMemory.data());
    allocator.Deallocate(memory);
}

const char* FindControllerMemoryFault(const ControllerMemory& memory, const ControllerConstant& constant)
{
    const uint32_t machineCount = constant.m_StateMachineArray.size();
    // Equal machine counts let the loop below use one index for both arrays.
    if (memory.m_StateMachineMemory.size() != machineCount || !MemoryArrayIsWhole(memory.m_StateMachineMemory))
        return "the state machine count is not the controller's";
    if (memory.m_LayerWeights.size() != constant.m_LayerArray.size() || !MemoryArrayIsWhole(memory.m_LayerWeights))
        return "the layer count is not the controller's";
    for (uint32_t i = 0; i < machineCount; ++i)
    {
        const StateMachineConstant* machine = constant.m_StateMachineArray[i].Get();
        const StateMachineMemory* machineMemory = memory.m_StateMachineMemory[i].Get();
        // Null on either side is a fault, so the per-machine check can take references.
        if (machine == nullptr || machineMemory == nullptr)
            return "a state machine memory is missing";
        if (const char* fault = FindStateMachineMemoryFault(*machineMemory, *machine))
            return fault;
    }
    const ValueArray* values = memory.m_Values.Get();
    if (values == nullptr)
        return "the values are missing";
    const MemoryValueSlots expected = CountMemoryValueSlots(constant.m_Values.Get());
    // The order of this list must follow MemoryValueSlots, not the order of the type constants.
    const uint32_t stored[6] = {values->m_PositionValues.size(), values->m_QuaternionValues.size(), values->m_ScaleValues.size(),
                                values->m_FloatValues.size(),    values->m_IntValues.size(),        values->m_BoolValues.size()};
    for (int kind = 0; kind < 6; ++kind)
        if (stored[kind] != expected.counts[kind])
            return "the values are not laid out for the controller";
    // Matching counts say nothing about the storage behind them, so each array that has entries
    // must also have data.
    if (!MemoryArrayIsWhole(values->m_PositionValues) || !MemoryArrayIsWhole(values->m_QuaternionValues) ||
        !MemoryArrayIsWhole(values->m_ScaleValues) || !MemoryArrayIsWhole(values->m_FloatValues) ||
        !MemoryArrayIsWhole(values->m_IntValues) || !MemoryArrayIsWhole(values->m_BoolValues))
        return "the values lack their storage";
    return nullptr;
}

// Changes neither argument. On a misfit it logs one error and returns false, and what happens to
// the memory is up to the caller.
bool ValidateControllerMemory(const ControllerMemory& memory, const ControllerConstant& constant, const char* ownerName)
{
    const char* fault = FindControllerMemoryFault(memory, constant);
    if (fault == nullptr)
        return true;
    MORIX_LOG_ERROR("Animator controller memory of '%s' does not fit its controller (%s); it is not used",
                    ownerName != nullptr ? ownerName : "", fault);
    return false;
}
} // namespace morix
