#pragma once
// The walks an Animator hands its evaluation constant to the playables of a bound tree with, and
// the copy of an avatar memory blob into one block.
//
// Each walk visits the root, then depth first in input-port order every animation playable that
// ResolveAnimationInput finds (looking through playables of other kinds; empty ports skipped).
// A playable's input count is read after its own operation ran, so a port that operation adds is
// visited too. The walks keep their own stack: they have no depth limit and end because a graph
// refuses links that would close a cycle.
//
// Threads: main thread.

#include <cstddef>

#include "Runtime/Serialization/BlobAllocator.h"

namespace morix
{
class AnimationPlayable;
struct AnimationEvaluationConstant;
struct AvatarEvalMemory;

// AllocateBindings on each playable; after a playable's subtree its subtree-needs-bind flag is
// cleared.
void BindPlayableTree(AnimationPlayable& root, const AnimationEvaluationConstant& constant);
// DeallocateBindings then AllocateBindings on each playable; flags cleared as above.
void RebindPlayableTree(AnimationPlayable& root, const AnimationEvaluationConstant& constant);
// DeallocateBindings on each playable; flags are left as they are.
void UnbindPlayableTree(AnimationPlayable& root);

// A contiguous copy of the blob (its size pass and blob writer through a "DynamicArray" buffer
// reserving the measured size rounded up to 16), in one 16-aligned block of the allocator; the
// written size goes to size. Null, size still set, when the allocator refuses.
AvatarEvalMemory* CopyAvatarMemoryBlob(const AvatarEvalMemory& memory, BlobAllocator& allocator, size_t& size);
} // namespace morix
