/*
 * Assembles controller, layer and blend tree records in a caller's blob allocator and releases
 * them again. Nodes are made first, then a tree pointing at them; layers and state machines
 * likewise exist before the controller that joins them. Each builder checks every allocation, and
 * those that make several pieces attach each one to its record as they go, so that a failure can
 * be undone from the record alone. Release works from the inside out, because the offsets to inner
 * pieces are stored in the outer ones.
 */
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"

#include <new>

#include "Runtime/Serialization/FieldRenames.h"
#include "Modules/Animation/Constants/BlendTreeConstant.h"
#include "Modules/Animation/Constants/BlobRecordBuilding.h"
#include "Modules/Animation/Constants/ControllerConstant.h"

namespace morix
{
namespace
{
// Copies the indices through a temporary array, then points the node at the copy. A null source
// with a nonzero count succeeds and leaves the node with no children, since the count is taken
// from the array and not from the argument.
bool CopyChildIndices(BlendTreeNodeConstant& node, uint32_t count, const uint32_t* indices, BlobAllocator& allocator)
{
    BlobArray<uint32_t> children;
    if (!CopyIntoBlobArray(children, count, indices, allocator))
        return false;
    node.m_ChildCount = children.size();
    // Assigned from the raw pointer because offsets are self-relative: the node's field needs its
    // own distance to the storage, not the temporary's.
    node.m_ChildIndices = children.data();
    return true;
}

} // namespace

ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount,
                                             StateMachineConstant* const* stateMachines, ValueArrayConstant* values,
                                             ValueArray* defaultValues, BlobAllocator& allocator)
{
    ControllerConstant* constant = allocator.Construct<ControllerConstant>(8);
    if (constant == nullptr)
        return nullptr;
    if (!PointTo(constant->m_LayerArray, layerCount, layers, allocator) ||
        !PointTo(constant->m_StateMachineArray, stateMachineCount, stateMachines, allocator))
    {
        // A refused array is left null and is skipped by the release. If the layer array was made
        // and the state machine array refused, just the layer array and the record go back.
        DestroyControllerConstant(constant, allocator);
        return nullptr;
    }
    constant->m_Values = values;
    constant->m_DefaultValues = defaultValues;
    return constant;
}

void DestroyControllerConstant(ControllerConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // Just the offset arrays are released; the layers and state machines they point to are not
    // followed.
    GiveBack(constant->m_LayerArray, allocator);
    GiveBack(constant->m_StateMachineArray, allocator);
    allocator.Deallocate(constant);
}

LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, BlobAllocator& allocator)
{
    LayerConstant* layer = allocator.Construct<LayerConstant>(8);
    if (layer == nullptr)
        return nullptr;
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    // The controller memory starts each layer at its default weight: a built layer plays in full.
    layer->m_DefaultWeight = 1.0f;
    layer->m_Binding = 0;
    return layer;
}

void DestroyLayerConstant(LayerConstant* layer, BlobAllocator& allocator)
{
    if (layer != nullptr)
        allocator.Deallocate(layer);
}

BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipIndex, BlobAllocator& allocator)
{
    BlendTreeNodeConstant* leaf = CreateBlendTreeLeafNode(clipIndex, false, 1.0f, 0.0f, allocator);
    if (leaf == nullptr)
        return nullptr;
    // The tree's node array takes its entries from a list of one, the address of the local
    // pointer.
    BlendTreeConstant* tree = CreateBlendTreeConstant(&leaf, 1, allocator);
    // A failed tree constructor leaves its nodes with the caller, so the leaf has to be released
    // here.
    if (tree == nullptr)
        DestroyBlendTreeNodeConstant(leaf, allocator);
    return tree;
}

BlendTreeNodeConstant* CreateBlendTreeNode1D(uint32_t blendEventID, uint32_t childCount, const uint32_t* childIndices,
                                             const float* thresholds, BlobAllocator& allocator)
{
    BlendTreeNodeConstant* node = allocator.Construct<BlendTreeNodeConstant>(8);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = kBlendTreeSimple1D;
    node->m_BlendEventID = blendEventID;
    // Each step runs only if the one before succeeded: refused child indices give null data, and
    // null data makes the node incomplete.
    bool complete = CopyChildIndices(*node, childCount, childIndices, allocator);
    Blend1dDataConstant* data = complete ? allocator.Construct<Blend1dDataConstant>(8) : nullptr;
    // Attached before the thresholds are copied, so that the node's destructor finds the record if
    // that copy fails.
    node->m_Blend1dData = data;
    // Thresholds are parallel to the children: 3 children read 3 floats from the source. A null
    // source leaves the array empty and still counts as complete.
    complete = data != nullptr && CopyIntoBlobArray(data->m_ChildThresholdArray, childCount, thresholds, allocator);
    if (!complete)
    {
        DestroyBlendTreeNodeConstant(node, allocator);
        return nullptr;
    }
    return node;
}

BlendTreeNodeConstant* CreateBlendTreeNodeDirect(uint32_t childCount, const uint32_t* childIndices, const uint32_t* childBlendEventIDs,
                                                 bool normalizedBlendValues, BlobAllocator& allocator)
{
    BlendTreeNodeConstant* node = allocator.Construct<BlendTreeNodeConstant>(8);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = kBlendTreeDirect;
    bool complete = CopyChildIndices(*node, childCount, childIndices, allocator);
    BlendDirectDataConstant* data = complete ? allocator.Construct<BlendDirectDataConstant>(8) : nullptr;
    // As in the 1D node, the record is attached early so that a failed copy of the parameter ids
    // releases it with the node.
    node->m_BlendDirectData = data;
    complete = data != nullptr && CopyIntoBlobArray(data->m_ChildBlendEventIDArray, childCount, childBlendEventIDs, allocator);
    if (!complete)
    {
        DestroyBlendTreeNodeConstant(node, allocator);
        return nullptr;
    }
    // Data cannot be null here, since a node without it was already given back above.
    data->m_NormalizedBlendValues = normalizedBlendValues;
    return node;
}

// Blend type, parameter ids and child fields keep their defaults, so a leaf has no children and no
// blend data; the clip index is what tells it from a blending node.
BlendTreeNodeConstant* CreateBlendTreeLeafNode(uint32_t clipIndex, bool mirror, float duration, float cycleOffset, BlobAllocator& allocator)
{
    BlendTreeNodeConstant* node = allocator.Construct<BlendTreeNodeConstant>(8);
    if (node == nullptr)
        return nullptr;
    node->m_ClipID = clipIndex;
    node->m_Duration = duration;
    node->m_CycleOffset = cycleOffset;
    node->m_Mirror = mirror;
    return node;
}

BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t nodeCount, BlobAllocator& allocator)
{
    BlendTreeConstant* tree = allocator.Construct<BlendTreeConstant>(8);
    if (tree == nullptr)
        return nullptr;
    if (!PointTo(tree->m_NodeArray, nodeCount, nodes, allocator))
    {
        // The refused array is null, so the record is all there is to release; the nodes still
        // belong to the caller.
        allocator.Deallocate(tree);
        return nullptr;
    }
    return tree;
}

void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, BlobAllocator& allocator)
{
    if (node == nullptr)
        return;
    GiveBack(node->m_ChildIndices, allocator);
    // Data records a node never received are null and skipped, which lets one destructor serve
    // leaves, blending nodes and half-built nodes.
    if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
    {
        GiveBack(data->m_ChildThresholdArray, allocator);
        allocator.Deallocate(data);
    }
    if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
    {
        GiveBack(data->m_ChildBlendEventIDArray, allocator);
        allocator.Deallocate(data);
    }
    if (Blend2dDataConstant* data = node->m_Blend2dData.Get())
    {
        GiveBack(data->m_ChildPositionArray, allocator);
        GiveBack(data->m_ChildMagnitudeArray, allocator);
        GiveBack(data->m_ChildPairVectorArray, allocator);
        GiveBack(data->m_ChildPairAvgMagInvArray, allocator);
        // Each neighbor list owns an array of its own, which must go before the array holding the
        // lists, where its offset is stored.
        for (const MotionNeighborList& list : data->m_ChildNeighborListArray)
            GiveBack(list.m_NeighborArray, allocator);
        GiveBack(data->m_ChildNeighborListArray, allocator);
        allocator.Deallocate(data);
    }
    allocator.Deallocate(node);
}

void DestroyBlendTreeConstant(BlendTreeConstant* tree, BlobAllocator& allocator)
{
    if (tree == nullptr)
        return;
    // Null entries are ignored by the node destructor. A node listed twice would be released
    // twice, so a tree must list each node once.
    for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
        DestroyBlendTreeNodeConstant(node.Get(), allocator);
    GiveBack(tree->m_NodeArray, allocator);
    allocator.Deallocate(tree);
}

void RegisterControllerConstantRenames() { RegisterBuiltinFieldRenames("ControllerConstant"); }
} // namespace morix
