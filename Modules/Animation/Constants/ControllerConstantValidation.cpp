/*
 * Walks a controller blob from the root down, through state machines, states, blend trees and
 * nodes, and then checks the layers and values against what that walk has established. Each finder
 * returns a fixed text for the first broken rule and null when none is broken, and its caller
 * passes the text up unchanged. Null records are ruled out or filled in before anything
 * dereferences them, so the order of the checks matters. The walk writes to the blob as it goes:
 * records made on the way stay there even when a later rule fails.
 */
#include "Modules/Animation/Constants/ControllerConstantValidation.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Modules/Animation/Constants/ControllerConstant.h"

namespace morix
{
namespace
{
// Constructs the record only when the pointer is null, so a stored one is left as it was. False
// means that the allocator gave nothing.
template<class T>
bool EnsureRecord(OffsetPtr<T>& pointer, BlobAllocator& allocator)
{
    if (pointer.IsNull())
        pointer = allocator.Construct<T>(alignof(T));
    return !pointer.IsNull();
}

// An empty array passes. Callers run this before they dereference the elements, because their
// loops do not test for null again.
template<class T>
bool AllRecordsPresent(const BlobArray<OffsetPtr<T>>& array)
{
    for (const OffsetPtr<T>& element : array)
        if (element.IsNull())
            return false;
    return true;
}

// Compares in 64 bits because the expected length may be a square. With 65536 children the pair
// count is 4294967296, which would wrap to 0 in 32 bits and let an empty array pass.
bool HasLength(uint32_t count, uint64_t expected) { return static_cast<uint64_t>(count) == expected; }

// Checks one node against its place in the tree. nodeIndex must be the node's own position in the
// tree's node array, since the child rule compares against it.
const char* FindNodeFault(BlendTreeNodeConstant& node, uint32_t nodeIndex, uint32_t nodeCount, BlobAllocator& allocator)
{
    // All three records are made whatever the blend type is, because the 2D record is dereferenced
    // below for every node and the other two by their own case.
    if (!EnsureRecord(node.m_Blend1dData, allocator) || !EnsureRecord(node.m_Blend2dData, allocator) ||
        !EnsureRecord(node.m_BlendDirectData, allocator))
        return "a blend-tree node's data could not be made";
    const uint32_t childCount = node.m_ChildCount;
    const uint32_t* children = node.m_ChildIndices.Get();
    if (childCount != 0 && children == nullptr)
        return "a blend-tree node lacks its children";
    for (uint32_t i = 0; i < childCount; ++i)
    {
        // Children must have a higher index than their parent, so following them can never loop.
        // In a tree of 5 nodes, node 2 may name only 3 or 4, and node 4 can have no children at
        // all.
        if (children[i] <= nodeIndex || children[i] >= nodeCount)
            return "a blend-tree node's child is not after it inside its tree";
    }
    const uint64_t n = childCount;
    const Blend2dDataConstant& data2d = *node.m_Blend2dData;
    // The blend type decides which arrays must match the child count. Arrays that belong to
    // another type are not measured.
    switch (node.m_BlendType)
    {
        case kBlendTreeSimple1D:
            if (!HasLength(node.m_Blend1dData->m_ChildThresholdArray.size(), n))
                return "a 1D node's thresholds are not one per child";
            break;
        case kBlendTreeDirect:
            if (!HasLength(node.m_BlendDirectData->m_ChildBlendEventIDArray.size(), n))
                return "a direct node's parameters are not one per child";
            break;
        case kBlendTreeSimpleDirectional2D:
        case kBlendTreeFreeformDirectional2D:
        case kBlendTreeFreeformCartesian2D:
            // With 3 children, every 2D type needs 3 positions. Freeform directional also needs 3
            // magnitudes and 9 entries in each pair array, freeform cartesian needs the 9 pair
            // entries but no magnitudes, and simple directional needs neither.
            if (!HasLength(data2d.m_ChildPositionArray.size(), n))
                return "a 2D node's positions are not one per child";
            if (node.m_BlendType == kBlendTreeFreeformDirectional2D && !HasLength(data2d.m_ChildMagnitudeArray.size(), n))
                return "a 2D node's magnitudes are not one per child";
            if (node.m_BlendType != kBlendTreeSimpleDirectional2D &&
                (!HasLength(data2d.m_ChildPairVectorArray.size(), n * n) || !HasLength(data2d.m_ChildPairAvgMagInvArray.size(), n * n)))
                return "a 2D node's pair data are not one per pair of children";
            break;
        // Other types have no array of their own to measure here, but still go through the
        // neighbour check below.
        default: break;
    }
    // Neighbour lists are optional; when present there is one per child, naming children.
    const uint32_t listCount = data2d.m_ChildNeighborListArray.size();
    if (listCount != 0 && !HasLength(listCount, n))
        return "a 2D node's neighbour lists are not one per child";
    // Runs for every blend type, not only the 2D ones. A list may be empty; with 3 children its
    // entries must be 0, 1 or 2.
    for (const MotionNeighborList& list : data2d.m_ChildNeighborListArray)
    {
        for (uint32_t neighbour : list.m_NeighborArray)
            if (neighbour >= childCount)
                return "a 2D node's neighbour is not one of its children";
    }
    return nullptr;
}

// Checks what hangs below one state: its transitions' conditions, its blend-tree indices and its
// trees. Null transitions and trees are rejected first because the loops dereference them.
const char* FindStateFault(StateConstant& state, uint32_t motionSetCount, BlobAllocator& allocator)
{
    if (!AllRecordsPresent(state.m_TransitionConstantArray) || !AllRecordsPresent(state.m_BlendTreeConstantArray))
        return "a state lacks a record";
    for (const OffsetPtr<TransitionConstant>& transition : state.m_TransitionConstantArray)
        if (!AllRecordsPresent(transition->m_ConditionConstantArray))
            return "a transition lacks a condition";
    // motionSetCount is the owning machine's count, so this ties the state's index array to a
    // number stored elsewhere in the blob.
    if (state.m_BlendTreeConstantIndexArray.size() != motionSetCount)
        return "a state's blend-tree indices are not one per motion set";
    const uint32_t treeCount = state.m_BlendTreeConstantArray.size();
    for (int32_t index : state.m_BlendTreeConstantIndexArray)
    {
        // -1 is accepted and names no tree. Other negatives are rejected before the cast, which
        // would turn them into large unsigned numbers. With 2 trees, -1, 0 and 1 pass while -2 and
        // 2 fail.
        if (index != -1 && (index < 0 || static_cast<uint32_t>(index) >= treeCount))
            return "a state's blend-tree index names no tree";
    }
    // Goes over the stored trees rather than the indices, so a tree that no motion set names is
    // checked too.
    for (const OffsetPtr<BlendTreeConstant>& tree : state.m_BlendTreeConstantArray)
    {
        if (!AllRecordsPresent(tree->m_NodeArray))
            return "a blend tree lacks a node";
        const uint32_t nodeCount = tree->m_NodeArray.size();
        for (uint32_t j = 0; j < nodeCount; ++j)
            if (const char* fault = FindNodeFault(*tree->m_NodeArray[j], j, nodeCount, allocator))
                return fault;
    }
    return nullptr;
}

// Checks the machine's own records and numbers before it descends into the states. layerCount is
// the controller's, and is used only for the limit on a machine without states.
const char* FindStateMachineFault(StateMachineConstant& machine, uint32_t layerCount, BlobAllocator& allocator)
{
    if (!AllRecordsPresent(machine.m_StateConstantArray) || !AllRecordsPresent(machine.m_AnyStateTransitionConstantArray) ||
        !AllRecordsPresent(machine.m_SelectorStateConstantArray))
        return "a state machine lacks a record";
    for (const OffsetPtr<TransitionConstant>& transition : machine.m_AnyStateTransitionConstantArray)
        if (!AllRecordsPresent(transition->m_ConditionConstantArray))
            return "a transition lacks a condition";
    for (const OffsetPtr<SelectorStateConstant>& selector : machine.m_SelectorStateConstantArray)
    {
        if (!AllRecordsPresent(selector->m_TransitionConstantArray))
            return "a selector state lacks a transition";
        for (const OffsetPtr<SelectorTransitionConstant>& transition : selector->m_TransitionConstantArray)
        {
            // The loop runs on the stored condition count, not on an array size. A count of 0
            // therefore passes even when the condition array is null, while any other count needs
            // the array and each counted entry.
            for (uint32_t i = 0; i < transition->m_ConditionCount; ++i)
                if (transition->m_ConditionConstantArray.IsNull() || transition->m_ConditionConstantArray[i].IsNull())
                    return "a selector transition lacks a condition";
        }
    }
    // A machine without states keeps its stored default of 0: nothing is entered.
    const uint32_t stateCount = machine.m_StateConstantArray.size();
    if (machine.m_DefaultState >= stateCount && !(stateCount == 0 && machine.m_DefaultState == 0))
        return "a state machine's default state is not one of its states";
    // Each state stores one tree index per motion set, so states bound the count by their bytes;
    // without states only the layers do (each motion set is a layer's), and a stored count past
    // them would make every memory of this controller allocate that many weights.
    if (stateCount == 0 && machine.m_MotionSetCount > std::max<uint32_t>(layerCount, 1))
        return "a state machine without states has more motion sets than the controller has layers";
    // Comes last because each state is measured against the machine's motion set count.
    for (const OffsetPtr<StateConstant>& state : machine.m_StateConstantArray)
        if (const char* fault = FindStateFault(*state, machine.m_MotionSetCount, allocator))
            return fault;
    return nullptr;
}

// The number of slots a value kind has in the default values; -1 for kinds that take none.
int64_t SlotCount(const ValueArray& values, uint32_t type)
{
    // The 64-bit result holds any 32-bit array size and still leaves -1 free as a marker.
    switch (type)
    {
        case kFloatType: return values.m_FloatValues.size();
        case kIntType: return values.m_IntValues.size();
        // Bools and triggers share one array, so an index of either kind is measured against the
        // same size.
        case kBoolType:
        case kTriggerType: return values.m_BoolValues.size();
        case kPositionType: return values.m_PositionValues.size();
        case kQuaternionType: return values.m_QuaternionValues.size();
        case kScaleType: return values.m_ScaleValues.size();
        default: return -1;
    }
}
} // namespace

// The order carries the proof: first the value records and the null checks, then the machines,
// then the layers that index into those machines, and last the values that index into the
// defaults.
const char* FindControllerConstantFault(ControllerConstant& constant, BlobAllocator& allocator)
{
    if (!EnsureRecord(constant.m_Values, allocator) || !EnsureRecord(constant.m_DefaultValues, allocator))
        return "the value records could not be made";
    if (!AllRecordsPresent(constant.m_LayerArray) || !AllRecordsPresent(constant.m_StateMachineArray))
        return "the controller lacks a record";
    // A fault inside any machine ends the check, even when no layer uses that machine.
    for (const OffsetPtr<StateMachineConstant>& machine : constant.m_StateMachineArray)
        if (const char* fault = FindStateMachineFault(*machine, constant.m_LayerArray.size(), allocator))
            return fault;
    const uint32_t machineCount = constant.m_StateMachineArray.size();
    for (const OffsetPtr<LayerConstant>& layer : constant.m_LayerArray)
    {
        if (!EnsureRecord(layer->m_SkeletonMask, allocator))
            return "a layer's skeleton mask could not be made";
        // Has to come before the motion set test, which uses this index to reach the machine.
        if (layer->m_StateMachineIndex >= machineCount)
            return "a layer's state machine is not one of the controller's";
        // A machine with 2 motion sets accepts 0 and 1. One with a count of 0 cannot be used by
        // any layer.
        if (layer->m_StateMachineMotionSetIndex >= constant.m_StateMachineArray[layer->m_StateMachineIndex]->m_MotionSetCount)
            return "a layer's motion set is not one of its state machine's";
    }
    const ValueArray& defaults = *constant.m_DefaultValues;
    for (const ValueConstant& value : constant.m_Values->m_ValueArray)
    {
        // A kind without slots gives -1 and is skipped, whatever its index is. With 3 default
        // floats, a float value may use slots 0 to 2. If the defaults were only just made they are
        // empty, so any value of a kind that has slots fails.
        const int64_t slots = SlotCount(defaults, value.m_Type);
        if (slots >= 0 && value.m_Index >= slots)
            return "a value's slot is outside the default values";
    }
    return nullptr;
}

// Adds the error log to the check. It may fill in missing records just as the check does, so the
// blob can change even when the result is false.
bool ValidateControllerConstant(ControllerConstant& constant, BlobAllocator& allocator, const char* ownerName, int32_t ownerInstanceID)
{
    const char* fault = FindControllerConstantFault(constant, allocator);
    if (fault == nullptr)
        return true;
    // A null owner name is printed as an empty text, since %s needs a valid pointer.
    MORIX_LOG_ERROR_OBJECT(ownerInstanceID, "AnimatorController '%s': the stored controller is damaged (%s); it is not used",
                           ownerName != nullptr ? ownerName : "", fault);
    return false;
}
} // namespace morix
