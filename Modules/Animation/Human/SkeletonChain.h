#pragma once
// The walk the chain conversions share: a node and its ancestors up to and including a stop
// node (or a root, when the stop is no ancestor), visited parents first, the order a recursion
// "parent, then the node" takes, without its depth on the stack.

#include <algorithm>
#include <cstdint>

#include "Modules/Animation/Human/Skeleton.h"

namespace morix
{
template<class Visit>
void ForEachChainNodeParentsFirst(const Skeleton& skeleton, int32_t node, int32_t stop, Visit visit)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    constexpr int32_t kBuffered = 64;
    int32_t chain[kBuffered];
    int32_t length = 0;
    for (int32_t n = node;; n = nodes[n].m_ParentId)
    {
        if (length < kBuffered)
            chain[length] = n;
        ++length;
        if (n == stop || nodes[n].m_ParentId < 0)
            break;
    }
    // A longer chain finds each of its upper links by walking up from the node.
    for (int32_t k = length - 1; k >= kBuffered; --k)
    {
        int32_t n = node;
        for (int32_t step = 0; step < k; ++step)
            n = nodes[n].m_ParentId;
        visit(n);
    }
    for (int32_t k = std::min(length, kBuffered) - 1; k >= 0; --k)
        visit(chain[k]);
}
} // namespace morix
