#pragma once
// Controller constants built at run time rather than read from a controller asset: a
// ControllerConstant joining ready-made layers, state machines and values, layers, blend trees
// and their nodes. The playables turn a single clip into a one-layer, one-state controller with
// these, so that the state machine machinery plays it.
//
// Every constructor allocates through the allocator it is given and every destructor gives back
// through the same one. The pieces a constant or a tree refers to are not copied: they must stay
// where they are while it lives (the offsets are self-relative), and its destructor leaves them
// alone. A constructor returns null, with what it made given back, when the allocator refuses.
//
// Threads: the thread that owns the allocator builds and destroys; the results are read-only for
// the evaluation jobs.

#include <cstdint>
#include <cstring>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Runtime/Serialization/OffsetPtr.h"

namespace morix
{
struct BlendTreeConstant;
struct BlendTreeNodeConstant;
struct ControllerConstant;
struct LayerConstant;
struct StateMachineConstant;
struct ValueArray;
struct ValueArrayConstant;

ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount,
                                             StateMachineConstant* const* stateMachines, ValueArrayConstant* values,
                                             ValueArray* defaultValues, BlobAllocator& allocator);
// Gives back the two pointer arrays and the record; null does nothing.
void DestroyControllerConstant(ControllerConstant* constant, BlobAllocator& allocator);

// The default layer with the two indices, full default weight and binding 0.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, BlobAllocator& allocator);
void DestroyLayerConstant(LayerConstant* layer, BlobAllocator& allocator);

// One leaf node playing the clip at duration 1.
BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipIndex, BlobAllocator& allocator);
BlendTreeNodeConstant* CreateBlendTreeNode1D(uint32_t blendEventID, uint32_t childCount, const uint32_t* childIndices,
                                             const float* thresholds, BlobAllocator& allocator);
BlendTreeNodeConstant* CreateBlendTreeNodeDirect(uint32_t childCount, const uint32_t* childIndices, const uint32_t* childBlendEventIDs,
                                                 bool normalizedBlendValues, BlobAllocator& allocator);
BlendTreeNodeConstant* CreateBlendTreeLeafNode(uint32_t clipIndex, bool mirror, float duration, float cycleOffset,
                                               BlobAllocator& allocator);
// A tree referring to the nodes (null entries stay null).
BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t nodeCount, BlobAllocator& allocator);
// Gives back everything a node constructor made (child indices, the 1D, direct and 2D data with
// their arrays), then the node.
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, BlobAllocator& allocator);
// Destroys each node, then the node array and the record; null does nothing.
void DestroyBlendTreeConstant(BlendTreeConstant* tree, BlobAllocator& allocator);

// The array gets count zeroed 4-byte elements, or null (count still stored) when count is 0 or
// the allocator refuses.
template<class T>
void InitZeroedBlobArray(BlobArray<T>& array, uint32_t count, BlobAllocator& allocator)
{
    static_assert(sizeof(T) == 4, "an array of 4-byte elements");
    array.m_Count = count;
    array.m_Data = nullptr;
    if (count == 0)
        return;
    void* storage = allocator.Allocate(sizeof(T) * size_t(count), 4);
    if (storage == nullptr)
        return;
    std::memset(storage, 0, sizeof(T) * size_t(count));
    array.m_Data = static_cast<T*>(storage);
}

// The former names of ControllerConstant's layer fields, for the tolerant read of old data. Run
// once at the animation module's start-up.
void RegisterControllerConstantRenames();
} // namespace morix
