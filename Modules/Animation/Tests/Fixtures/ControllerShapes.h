#pragma once
// Small controller constants of a given shape, built in place in a blob allocator for the
// tests of the controller's run-time records: layers with their default weights, state machines
// with their motion sets, default states and per state the node count of its blend tree for
// each motion set (-1 for none), and values of the given types with defaults.

#include <cstdint>
#include <vector>

#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Tests/Fixtures/ControllerBlobs.h"

namespace morix::test
{
struct MachineShape
{
    uint32_t motionSets = 1;
    uint32_t defaultState = 0;
    // Per state, per motion set: the node count of its tree, or -1 for none.
    std::vector<std::vector<int>> stateTrees;
};

inline ControllerConstant* BuildShapedController(BlobAllocator& allocator, const std::vector<float>& layerWeights,
                                                 const std::vector<MachineShape>& machines, const std::vector<uint32_t>& valueTypes)
{
    ControllerConstant* constant = allocator.Construct<ControllerConstant>(8);
    MakeRecords(allocator, constant->m_LayerArray, static_cast<uint32_t>(layerWeights.size()));
    for (size_t i = 0; i < layerWeights.size(); ++i)
        constant->m_LayerArray[i]->m_DefaultWeight = layerWeights[i];
    MakeRecords(allocator, constant->m_StateMachineArray, static_cast<uint32_t>(machines.size()));
    for (size_t m = 0; m < machines.size(); ++m)
    {
        StateMachineConstant& machine = *constant->m_StateMachineArray[m];
        machine.m_MotionSetCount = machines[m].motionSets;
        machine.m_DefaultState = machines[m].defaultState;
        MakeRecords(allocator, machine.m_StateConstantArray, static_cast<uint32_t>(machines[m].stateTrees.size()));
        for (size_t s = 0; s < machines[m].stateTrees.size(); ++s)
        {
            StateConstant& state = *machine.m_StateConstantArray[s];
            const std::vector<int>& trees = machines[m].stateTrees[s];
            int32_t* indices = AllocateBlobElements(allocator, state.m_BlendTreeConstantIndexArray, static_cast<uint32_t>(trees.size()));
            uint32_t given = 0;
            for (int nodes : trees)
                given += nodes >= 0 ? 1 : 0;
            MakeRecords(allocator, state.m_BlendTreeConstantArray, given);
            uint32_t next = 0;
            for (size_t k = 0; k < trees.size(); ++k)
            {
                indices[k] = trees[k] >= 0 ? static_cast<int32_t>(next) : -1;
                if (trees[k] >= 0)
                    MakeRecords(allocator, state.m_BlendTreeConstantArray[next++]->m_NodeArray, static_cast<uint32_t>(trees[k]));
            }
        }
    }
    constant->m_Values = ValueArrayConstantAllocFromTypes(valueTypes.data(), static_cast<uint32_t>(valueTypes.size()), allocator);
    constant->m_DefaultValues = ValueArrayAlloc(*constant->m_Values, allocator);
    return constant;
}
} // namespace morix::test
