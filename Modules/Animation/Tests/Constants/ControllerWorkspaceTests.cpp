/*
 * Checks the other records made from a controller constant: the input, the workspace and the blend
 * tree buffers inside the workspace. Each is created from a constant or a bare count, has its
 * sizes and starting values compared, is destroyed, and must leave no live block in its allocator.
 * Another test refuses the allocations of each create function one at a time. The last one needs
 * only a constant and looks up the blend tree that a state uses for a motion set.
 */
#include "Modules/Animation/Constants/ControllerWorkspace.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Modules/Animation/Constants/BlendTreeConstant.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"
#include "Modules/Animation/Tests/Fixtures/ControllerShapes.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MachineShape;
using test::RecordingBlobAllocator;

// The requests follow the layers and not the machines: both rounds have one machine, yet zero
// layers give no array and three layers give three entries.
TEST(ControllerInput, HoldsSpeedOneAndOneZeroRequestPerLayer)
{
    BlockBlobAllocator constants(kMemTempAlloc);
    for (uint32_t layers : {0u, 3u})
    {
        const ControllerConstant* constant =
            test::BuildShapedController(constants, std::vector<float>(layers, 1.0f), {MachineShape{1, 0, {{-1}}}}, {});
        RecordingBlobAllocator allocator;
        ControllerInput* input = CreateControllerInput(*constant, allocator);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->m_SpeedFactor, 1.0f);
        EXPECT_EQ(input->m_AnimatorReference, nullptr);
        EXPECT_EQ(input->m_PlayableReference, nullptr);
        EXPECT_EQ(input->m_GotoStateInfos == nullptr, layers == 0);
        for (uint32_t i = 0; i < layers; ++i)
        {
            const GotoStateInfo& info = input->m_GotoStateInfos[i];
            EXPECT_EQ(info.m_StateID, 0);
            EXPECT_EQ(info.m_NormalizedTimeOffset + info.m_TimeOffset + info.m_TransitionDuration + info.m_TransitionTime, 0.0f);
            EXPECT_FALSE(info.m_FixedTime);
        }
        DestroyControllerInput(input, allocator);
        EXPECT_EQ(allocator.Live(), 0);
    }
}

// The workspace's own weight array takes the largest motion set count of all machines, while the
// buffers of each machine take the largest tree of that machine.
TEST(ControllerWorkspace, IsSizedForTheLargestMachineMotionSetAndTreeWithOneFlagPerBoolOrTrigger)
{
    struct Row
    {
        const char* name;
        std::vector<MachineShape> machines;
        std::vector<uint32_t> values;
        uint32_t flags;
        uint32_t motionSets;
        std::vector<uint32_t> nodeCounts;
    };
    // In the trees row the first machine has trees of 3, 7, 2 and 5 nodes, so its capacity is 7;
    // the second has only trees of one node, and the third has no states and gets 0. Motion set
    // counts of 2, 3 and 1 give 3 weights. In the bools row five values give 3 flags, as the float
    // and the int get none.
    const Row rows[] = {
        {"no machines, no values", {}, {}, 0, 0, {}},
        {"two bools and a trigger", {MachineShape{1, 0, {{-1}}}}, {kBoolType, kFloatType, kTriggerType, kBoolType, kIntType}, 3, 1, {0}},
        {"no trees", {MachineShape{2, 0, {{-1, -1}, {-1, -1}}}}, {kFloatType}, 0, 2, {0}},
        // The largest node count over every state and motion set, per machine.
        {"trees",
         {MachineShape{2, 0, {{3, -1}, {-1, 7}, {2, 5}}}, MachineShape{3, 0, {{1, 1, -1}}}, MachineShape{1, 0, {}}},
         {kTriggerType},
         1,
         3,
         {7, 1, 0}},
    };
    for (const Row& row : rows)
    {
        BlockBlobAllocator constants(kMemTempAlloc);
        const ControllerConstant* constant = test::BuildShapedController(constants, {1.0f}, row.machines, row.values);
        RecordingBlobAllocator allocator;
        ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
        ASSERT_NE(workspace, nullptr) << row.name;
        EXPECT_EQ(workspace->m_StateMachineCount, row.machines.size()) << row.name;
        EXPECT_EQ(workspace->m_ValueFlags == nullptr, row.flags == 0) << row.name;
        EXPECT_EQ(workspace->m_ValueFlagCount, row.flags) << row.name;
        EXPECT_EQ(workspace->m_MotionSetWeights == nullptr, row.motionSets == 0) << row.name;
        EXPECT_EQ(workspace->m_MotionSetWeightCount, row.motionSets) << row.name;
        for (uint32_t i = 0; i < row.flags; ++i)
            EXPECT_EQ(workspace->m_ValueFlags[i], 0) << row.name;
        for (uint32_t m = 0; m < workspace->m_StateMachineCount; ++m)
        {
            const StateMachineOutput* output = workspace->m_StateMachineOutputs[m];
            ASSERT_NE(output, nullptr);
            // The three events start at 128, so a record that was merely cleared to zero would
            // fail here.
            EXPECT_EQ(output->m_CurrentStateEvent, 128);
            EXPECT_EQ(output->m_NextStateEvent, 128);
            EXPECT_EQ(output->m_InterruptionEvent, 128);
            EXPECT_EQ(output->m_StateMixerCount, 0);
            const StateMachineWorkspace* machine = workspace->m_StateMachineWorkspaces[m];
            ASSERT_NE(machine, nullptr);
            EXPECT_EQ(machine->m_LeafCapacity, row.nodeCounts[m]) << row.name << " " << m;
            // The create call only makes room; it attaches no values and no trigger mask.
            EXPECT_EQ(machine->m_Values, nullptr);
            EXPECT_EQ(machine->m_TriggerMask, nullptr);
            ASSERT_NE(machine->m_MotionSets, nullptr);
            // The machine's own count and not the maximum: the third machine of the trees row has
            // 1 here, although the workspace holds 3 weights.
            EXPECT_EQ(machine->m_MotionSets->m_Count, row.machines[m].motionSets);
            for (uint32_t k = 0; k < machine->m_MotionSets->m_Count; ++k)
            {
                const BlendTreeOutput* leaves = machine->m_MotionSets->m_Outputs[k];
                const BlendTreeWorkspace* scratch = machine->m_MotionSets->m_Workspaces[k];
                EXPECT_EQ(machine->m_MotionSets->m_Inputs[k]->m_Values, nullptr);
                // Every motion set gets the full capacity of its machine, even if its own trees
                // are smaller. In the trees row both sets of the first machine get 7, though the
                // first set has no tree above 3 nodes.
                EXPECT_EQ(leaves->m_LeafCapacity, row.nodeCounts[m]);
                EXPECT_EQ(leaves->m_Leaves == nullptr, row.nodeCounts[m] == 0);
                EXPECT_EQ(scratch->m_Capacity, row.nodeCounts[m]);
                EXPECT_EQ(scratch->m_NodeWeights == nullptr, row.nodeCounts[m] == 0);
                EXPECT_EQ(scratch->m_ChildPairs == nullptr, row.nodeCounts[m] == 0);
            }
        }
        DestroyControllerWorkspace(workspace, allocator);
        EXPECT_EQ(allocator.Live(), 0) << row.name;
    }
}

TEST(BlendTreeScratch, EntriesStartAsEmptyLeavesAndACountOfZeroGivesNullArrays)
{
    RecordingBlobAllocator allocator;
    BlendTreeOutput* output = CreateBlendTreeOutput(4, allocator);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->m_LeafCapacity, 4u);
    EXPECT_EQ(output->m_Duration, 0.0f);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const BlendTreeLeafEntry& leaf = output->m_Leaves[i];
        EXPECT_EQ(leaf.m_Weight, 0.0f);
        EXPECT_EQ(leaf.m_ClipIndex, 0u);
        // The one leaf field that starts at 1, so clearing the memory to zero is not enough to
        // make an entry.
        EXPECT_EQ(leaf.m_TimeScale, 1.0f);
        EXPECT_FALSE(leaf.m_Mirror);
        EXPECT_EQ(leaf.m_CycleOffset, 0.0f);
        EXPECT_EQ(leaf.m_LeafNumber, 0);
    }
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(4, allocator);
    ASSERT_NE(workspace, nullptr);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(workspace->m_NodeWeights[i] + workspace->m_ChildWeights[i] + workspace->m_Scratch[i] + workspace->m_ChildPairs[i].x +
                      workspace->m_ChildPairs[i].y,
                  0.0f);
    // A capacity of 0 still gives a record, only without arrays, so it has to be destroyed like
    // the others.
    BlendTreeOutput* empty = CreateBlendTreeOutput(0, allocator);
    EXPECT_EQ(empty->m_Leaves, nullptr);
    EXPECT_EQ(empty->m_LeafCapacity, 0u);
    BlendTreeWorkspace* emptyWorkspace = CreateBlendTreeWorkspace(0, allocator);
    EXPECT_EQ(emptyWorkspace->m_NodeWeights, nullptr);
    EXPECT_EQ(emptyWorkspace->m_ChildWeights, nullptr);
    EXPECT_EQ(emptyWorkspace->m_Scratch, nullptr);
    EXPECT_EQ(emptyWorkspace->m_ChildPairs, nullptr);
    for (BlendTreeOutput* o : {output, empty})
        DestroyBlendTreeOutput(o, allocator);
    for (BlendTreeWorkspace* w : {workspace, emptyWorkspace})
        DestroyBlendTreeWorkspace(w, allocator);
    // Null is accepted by all three. The refusal test below relies on this when it destroys
    // whatever a create returned.
    DestroyBlendTreeInput(nullptr, allocator);
    DestroyBlendTreeOutput(nullptr, allocator);
    DestroyBlendTreeWorkspace(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// Every creator, each with every one of its requests refused in turn: null, nothing left.
TEST(ControllerRecords, ARefusedAllocationAtAnyStepGivesNullAndLeavesNothing)
{
    BlockBlobAllocator constants(kMemTempAlloc);
    // Layers, motion sets, trees, a bool and a trigger are all present, because an array with a
    // count of zero is left null and would give no request to refuse.
    const ControllerConstant* constant =
        test::BuildShapedController(constants, {1.0f, 0.5f}, {MachineShape{2, 1, {{2, -1}, {-1, 3}}}, MachineShape{1, 0, {{4}}}},
                                    {kBoolType, kTriggerType, kFloatType});
    const StateMachineConstant& machine = *constant->m_StateMachineArray[0];
    struct Row
    {
        const char* name;
        // Returns whether the create succeeded. The destroy runs in either case, with null after a
        // refusal, so a block still live afterwards was left behind by the pair.
        std::function<bool(BlobAllocator&)> createAndDestroy;
    };
    const Row rows[] = {
        {"input",
         [&](BlobAllocator& a) {
             ControllerInput* made = CreateControllerInput(*constant, a);
             DestroyControllerInput(made, a);
             return made != nullptr;
         }},
        {"workspace",
         [&](BlobAllocator& a) {
             ControllerWorkspace* made = CreateControllerWorkspace(*constant, a);
             DestroyControllerWorkspace(made, a);
             return made != nullptr;
         }},
        {"machine memory",
         [&](BlobAllocator& a) {
             StateMachineMemory* made = CreateStateMachineMemory(machine, a);
             DestroyStateMachineMemory(made, a);
             return made != nullptr;
         }},
        {"machine workspace",
         [&](BlobAllocator& a) {
             StateMachineWorkspace* made = CreateStateMachineWorkspace(machine, 3, a);
             DestroyStateMachineWorkspace(made, a);
             return made != nullptr;
         }},
        {"tree output",
         [&](BlobAllocator& a) {
             BlendTreeOutput* made = CreateBlendTreeOutput(3, a);
             DestroyBlendTreeOutput(made, a);
             return made != nullptr;
         }},
        {"tree workspace",
         [&](BlobAllocator& a) {
             BlendTreeWorkspace* made = CreateBlendTreeWorkspace(3, a);
             DestroyBlendTreeWorkspace(made, a);
             return made != nullptr;
         }},
    };
    for (const Row& row : rows)
        test::ExpectEveryRefusalGivesBack(row.name, row.createAndDestroy);
}

// The lookup takes two steps: the motion set picks an entry of the index array, and that entry
// picks a tree. Here {2, -1, 5} stores two trees, of 2 and 5 nodes, at 0 and 1, so motion set 2
// leads to tree 1.
TEST(StateMachineRecords, AStatesBlendTreeIsFoundByMotionSetAndNoneOutsideItsArrays)
{
    BlockBlobAllocator constants(kMemTempAlloc);
    const ControllerConstant* constant = test::BuildShapedController(constants, {}, {MachineShape{3, 0, {{2, -1, 5}}}}, {});
    // Taken by non-const reference, as the index array and the tree array are changed below.
    StateConstant& state = *constant->m_StateMachineArray[0]->m_StateConstantArray[0];
    ASSERT_NE(GetStateBlendTree(state, 0), nullptr);
    EXPECT_EQ(GetStateBlendTree(state, 0)->m_NodeArray.size(), 2u);
    EXPECT_EQ(GetStateBlendTree(state, 1), nullptr);
    EXPECT_EQ(GetStateBlendTree(state, 2)->m_NodeArray.size(), 5u);
    EXPECT_EQ(GetStateBlendTree(state, 3), nullptr);
    // 9 lies past the two stored trees, and the lookup has to answer null instead of reading
    // beyond the array.
    state.m_BlendTreeConstantIndexArray[0] = 9;
    EXPECT_EQ(GetStateBlendTree(state, 0), nullptr);
    // An index in range can still lead to a null tree: motion set 2 goes through entry 1 and
    // returns that null.
    state.m_BlendTreeConstantArray[1] = nullptr;
    EXPECT_EQ(GetStateBlendTree(state, 2), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
