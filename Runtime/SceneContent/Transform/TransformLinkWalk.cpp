#include "Runtime/SceneContent/Transform/TransformLinkWalk.h"

#include <algorithm>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
namespace
{
// Up to this many entries the repeated-entry test compares pairs; longer lists are sorted.
constexpr size_t kPairwiseCompareLimit = 32;

bool AppearsBefore(const dynamic_array<Transform*>& children, size_t index)
{
    for (size_t i = 0; i < index; ++i)
    {
        if (children[i] == children[index])
            return true;
    }
    return false;
}
} // namespace

TransformAncestorWalk::TransformAncestorWalk(const Transform* start) : m_Current(start), m_Checkpoint(start) {}

const Transform* TransformAncestorWalk::Next()
{
    if (m_Current == nullptr)
        return nullptr;
    const Transform* next = m_Current->GetParent();
    if (next != nullptr && next == m_Checkpoint)
    {
        m_LoopMember = next;
        m_Current = nullptr;
        return nullptr;
    }
    // The checkpoint jumps to the walker after 1, 2, 4, ... steps; a walker that meets it
    // again has gone round a loop.
    if (++m_Steps == m_Lap)
    {
        m_Checkpoint = next;
        m_Lap *= 2;
        m_Steps = 0;
    }
    m_Current = next;
    return next;
}

bool IsOnParentLoop(const Transform& transform)
{
    // The walker passes the start again before it can notice a loop through the start.
    TransformAncestorWalk walk(&transform);
    while (const Transform* ancestor = walk.Next())
    {
        if (ancestor == &transform)
            return true;
    }
    return walk.LoopMember() == &transform;
}

bool HasRepeatedChildEntries(const dynamic_array<Transform*>& children)
{
    const size_t count = children.size();
    if (count < 2)
        return false;
    if (count <= kPairwiseCompareLimit)
    {
        for (size_t i = 1; i < count; ++i)
        {
            if (AppearsBefore(children, i))
                return true;
        }
        return false;
    }
    dynamic_array<Transform*> sorted(children.begin(), children.end(), kMemTempAlloc);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

void CollectTreeChildren(const Transform& parent, const Transform& walkStart, dynamic_array<Transform*>& output)
{
    const dynamic_array<Transform*>& children = parent.GetChildrenInternal();
    const bool repeated = HasRepeatedChildEntries(children);
    for (size_t i = 0; i < children.size(); ++i)
    {
        Transform* child = children[i];
        if (child == nullptr || child == &walkStart || child->GetParent() != &parent)
            continue;
        if (repeated && AppearsBefore(children, i))
            continue;
        output.push_back(child);
    }
}
} // namespace morix
