/*
 * Runs three walks over a tree of animation playables (bind, rebind and unbind) through one loop
 * with an explicit stack, and copies an avatar memory blob for the recording code. The public
 * functions differ only in the kind and constant they pass. A playable is handled before its
 * inputs, and its flag is cleared after them.
 */
#include "Modules/Animation/Animator/AnimatorPlayableTree.h"

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Playables/AnimationPlayable.h"

namespace morix
{
namespace
{
enum class TreeWalkKind
{
    kBind,
    kRebind,
    kUnbind,
};

void VisitTreePlayable(AnimationPlayable& playable, const AnimationEvaluationConstant* constant, TreeWalkKind kind)
{
    // A rebind takes both branches, releasing the old bindings before new ones are allocated. An
    // unbind comes with a null constant, so the second branch must stay closed to it.
    if (kind != TreeWalkKind::kBind)
        playable.DeallocateBindings();
    if (kind != TreeWalkKind::kUnbind)
        playable.AllocateBindings(*constant);
}

struct TreeWalkFrame
{
    AnimationPlayable* playable;
    int32_t nextPort;
};

void WalkPlayableTree(AnimationPlayable& root, const AnimationEvaluationConstant* constant, TreeWalkKind kind)
{
    dynamic_array<TreeWalkFrame> stack(kMemTempAlloc);
    VisitTreePlayable(root, constant, kind);
    stack.push_back(TreeWalkFrame{&root, 0});
    while (!stack.empty())
    {
        // This reference points into the stack, and a push may move the storage. The port is
        // therefore advanced before the push, and the frame is not touched after it.
        TreeWalkFrame& frame = stack.back();
        AnimationPlayable& playable = *frame.playable;
        if (frame.nextPort < playable.GetInputCount())
        {
            AnimationPlayable* input = ResolveAnimationInput(&playable, frame.nextPort++);
            if (input == nullptr)
                continue;
            VisitTreePlayable(*input, constant, kind);
            stack.push_back(TreeWalkFrame{input, 0});
            continue;
        }
        if (kind != TreeWalkKind::kUnbind)
            playable.SetSubtreeNeedsBind(false);
        stack.pop_back();
    }
}
} // namespace

void BindPlayableTree(AnimationPlayable& root, const AnimationEvaluationConstant& constant)
{
    WalkPlayableTree(root, &constant, TreeWalkKind::kBind);
}

void RebindPlayableTree(AnimationPlayable& root, const AnimationEvaluationConstant& constant)
{
    WalkPlayableTree(root, &constant, TreeWalkKind::kRebind);
}

void UnbindPlayableTree(AnimationPlayable& root) { WalkPlayableTree(root, nullptr, TreeWalkKind::kUnbind); }

AvatarEvalMemory* CopyAvatarMemoryBlob(const AvatarEvalMemory& memory, BlobAllocator& allocator, size_t& size)
{
    return CopyBlobImage(memory, allocator, size);
}
} // namespace morix
