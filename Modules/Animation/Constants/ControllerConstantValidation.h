#pragma once
// The check a controller blob read from stored data passes before anyone sees it. The evaluation
// indexes arrays with the blob's own numbers without looking, so every index it will follow is
// proved to be inside its array here: children after their node and inside the tree, the 1D,
// direct and 2D data sized for the node's children, neighbours below the child count, each state's
// blend-tree indices one per motion set and naming a tree or -1, default states, layers' state
// machines and motion sets, and every value's slot in the default values. Records a tolerant read
// of old data left null (node data, skeleton masks, the value records) are given empty defaults.
//
// Threads: the thread that read the blob, before it is published.

#include <cstdint>

#include "Runtime/Serialization/BlobAllocator.h"

namespace morix
{
struct ControllerConstant;

// The first rule broken, as a short text; null when the blob is sound. Missing records are made
// from the allocator; a record that cannot be made breaks the check.
const char* FindControllerConstantFault(ControllerConstant& constant, BlobAllocator& allocator);
// The same, logging one error that names the owner and the fault; true when the blob is sound.
bool ValidateControllerConstant(ControllerConstant& constant, BlobAllocator& allocator, const char* ownerName, int32_t ownerInstanceID = 0);
} // namespace morix
