/*
 * Picks the transform that best stands for an avatar's skeleton root. FindAvatarRoot flattens the
 * hierarchy into a list and scores its transforms in that order, either by matching skeleton nodes
 * level by level along their paths or by comparing the names of direct children. The path match
 * carries a running CRC-32 state down the tree, so each level hashes just one more name. Both
 * scans use explicit stacks instead of recursion.
 */
#include "Modules/Animation/BindingTables/AvatarRootSearch.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"
#include "Modules/Animation/Human/Skeleton.h"

namespace morix
{
namespace
{
// Has to equal the empty state AppendPathHash tests for; otherwise the first name would get a
// leading slash and no ID would match.
constexpr uint32_t kRootSearchEmptyState = 0xFFFFFFFFu;

// One level of the skeleton match: the transform standing for node, the next candidate child
// node and the children found so far (the rotation of the child search).
struct MatchFrame
{
    Transform* transform;
    int32_t node;
    uint32_t state;
    int32_t nextChild;
    uint32_t found;
};
} // namespace

void CollectHierarchy(Transform& root, dynamic_array<Transform*>& out)
{
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(&root);
    while (!stack.empty())
    {
        Transform* transform = stack.back();
        stack.pop_back();
        out.push_back(transform);
        // Pushed last to first, so child 0 is popped next. The list order matters to
        // FindAvatarRoot, where the earlier of two equal candidates wins.
        for (uint32_t i = transform->GetChildCount(); i-- > 0;)
            stack.push_back(transform->GetChild(i));
    }
}

Transform* FindChildByPathHash(Transform& parent, uint32_t parentState, uint32_t id, uint32_t start, uint32_t& childState)
{
    const uint32_t count = parent.GetChildCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        // With 4 children and start 3 the order is 3, 0, 1, 2. The sum is 64-bit so it cannot
        // wrap, and without children the modulo is never reached.
        Transform* child = parent.GetChild(uint32_t((uint64_t(start) + i) % count));
        const uint32_t state = AppendPathHash(parentState, child->GetName());
        // IDs are compared with the inverted state, but the uninverted one is returned, because
        // only that can be extended by deeper names.
        if (~state == id)
        {
            childState = state;
            return child;
        }
    }
    return nullptr;
}

int32_t CountSkeletonMatches(Transform& transform, const Skeleton& skeleton, int32_t node, uint32_t state)
{
    const int32_t count = static_cast<int32_t>(skeleton.m_Count);
    if (node < 0 || node >= count)
        return 0;
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const uint32_t* ids = skeleton.m_ID.Get();
    // Children come after their parent (a parent at or after its node, as stored data may
    // have, is no parent here), so each level looks only further on and the walk ends.
    int32_t score = 0;
    dynamic_array<MatchFrame> stack(kMemTempAlloc);
    stack.push_back(MatchFrame{&transform, node, state, node + 1, 0});
    while (!stack.empty())
    {
        MatchFrame& frame = stack.back();
        int32_t child = frame.nextChild;
        while (child < count && nodes[child].m_ParentId != frame.node)
            ++child;
        if (child >= count)
        {
            stack.pop_back();
            continue;
        }
        frame.nextChild = child + 1;
        uint32_t childState = 0;
        Transform* match = FindChildByPathHash(*frame.transform, frame.state, ids[child], frame.found, childState);
        // An unmatched node gets no frame, so its whole subtree adds nothing. The current frame
        // stays and goes on with its next child node.
        if (match == nullptr)
            continue;
        ++frame.found;
        ++score;
        // The frame reference dies with the push.
        stack.push_back(MatchFrame{match, child, childState, child + 1, 0});
    }
    return score;
}

int32_t CountSkeletonNameMatches(Transform& transform, const Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount)
{
    const uint32_t count = std::min(skeleton.m_Count, nameIDs != nullptr ? nameIDCount : 0u);
    int32_t score = 0;
    for (uint32_t c = 0; c < transform.GetChildCount(); ++c)
    {
        const char* name = transform.GetChild(c)->GetName();
        const uint32_t hash = ComputeCrc32(name, std::strlen(name));
        // There is no early exit: a child whose hash occurs twice among the IDs adds 2.
        for (uint32_t i = 0; i < count; ++i)
            if (nameIDs[i] == hash)
                ++score;
    }
    return score;
}

Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount, Transform& root, bool hierarchyMode)
{
    dynamic_array<Transform*> hierarchy(kMemTempAlloc);
    hierarchy.reserve(size_t(skeleton.m_Count) * 2);
    CollectHierarchy(root, hierarchy);
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const uint32_t* ids = skeleton.m_ID.Get();
    // Missing node or ID arrays give count 0, so every candidate scores 0 and the result is null.
    const int32_t count = nodes != nullptr && ids != nullptr ? static_cast<int32_t>(skeleton.m_Count) : 0;
    Transform* best = nullptr;
    int32_t bestScore = 0;
    for (size_t i = 0; i < hierarchy.size(); ++i)
    {
        Transform& candidate = *hierarchy[i];
        int32_t score = 0;
        if (hierarchyMode)
        {
            uint32_t found = 0;
            // Node 0 is the skeleton root, which the candidate itself stands for; its name is
            // neither compared nor part of the paths.
            for (int32_t j = 1; j < count; ++j)
            {
                if (nodes[j].m_ParentId != 0)
                    continue;
                uint32_t state = 0;
                Transform* child = FindChildByPathHash(candidate, kRootSearchEmptyState, ids[j], found, state);
                if (child == nullptr)
                    continue;
                score += 1 + CountSkeletonMatches(*child, skeleton, j, state);
                ++found;
            }
        }
        else if (count != 0)
            score = CountSkeletonNameMatches(candidate, skeleton, nameIDs, nameIDCount);
        if (score > bestScore)
        {
            bestScore = score;
            best = &candidate;
        }
        // A candidate's descendants follow it in the list, so later candidates have fewer
        // transforms to match. With 10 transforms, 4 remain after i = 5, and a best score of 4
        // ends the search.
        if (size_t(bestScore) >= hierarchy.size() - i - 1)
            break;
    }
    return best;
}
} // namespace morix
