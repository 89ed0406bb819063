#pragma once
// Test helpers for real Transform trees: access to the serialized copies of the local values
// (which only the loaders and the storage builder write), and a checker that compares a
// tree's storage with its transforms' links and reports the first mismatch as text.
// Everything here walks without recursion, so it also serves 10,000-deep chains.

#include <string>
#include <vector>

#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix::test
{
// The serialized copies, reached through members a derived class may name.
struct TransformSerializedFields : Transform
{
    static constexpr Vector3f Transform::*kPosition = &TransformSerializedFields::m_LocalPosition;
    static constexpr Quaternionf Transform::*kRotation = &TransformSerializedFields::m_LocalRotation;
    static constexpr Vector3f Transform::*kScale = &TransformSerializedFields::m_LocalScale;
};

inline Vector3f& SerializedPosition(Transform& transform) { return transform.*TransformSerializedFields::kPosition; }
inline Quaternionf& SerializedRotation(Transform& transform) { return transform.*TransformSerializedFields::kRotation; }
inline Vector3f& SerializedScale(Transform& transform) { return transform.*TransformSerializedFields::kScale; }

// The transforms under root in depth-first pre-order, children in m_Children order.
inline std::vector<Transform*> PreOrder(Transform& root)
{
    std::vector<Transform*> order;
    std::vector<std::pair<Transform*, uint32_t>> path{{&root, 0}};
    order.push_back(&root);
    while (!path.empty())
    {
        auto& [transform, next] = path.back();
        if (next < transform->GetChildCount())
        {
            Transform* child = transform->GetChild(next++);
            order.push_back(child);
            path.emplace_back(child, 0);
            continue;
        }
        path.pop_back();
    }
    return order;
}

// "" when root's storage holds exactly its tree: element 0 is root, the depth-first chain
// follows the pre-order of m_Children, parents, subtree sizes and bindings agree, and the
// free chain holds the remaining slots.
inline std::string CheckTransformStorage(Transform& root)
{
    const TransformHierarchy* hierarchy = root.GetHierarchy();
    if (hierarchy == nullptr)
        return "root has no storage";
    if (root.GetElementIndex() != 0)
        return "root is not element 0";
    const std::vector<Transform*> order = PreOrder(root);
    if (hierarchy->subtreeSizes[0] != order.size())
        return "root's subtree size " + std::to_string(hierarchy->subtreeSizes[0]) + " for " + std::to_string(order.size()) + " transforms";
    std::vector<uint32_t> positionOfElement(hierarchy->capacity, UINT32_MAX);
    int32_t element = 0;
    int32_t previous = -1;
    for (size_t position = 0; position < order.size(); ++position)
    {
        if (element < 0 || static_cast<uint32_t>(element) >= hierarchy->capacity)
            return "chain ends early at position " + std::to_string(position);
        if (positionOfElement[static_cast<size_t>(element)] != UINT32_MAX)
            return "chain loops at position " + std::to_string(position);
        positionOfElement[static_cast<size_t>(element)] = static_cast<uint32_t>(position);
        const Transform* transform = order[position];
        if (hierarchy->transforms[element] != transform)
            return "element at position " + std::to_string(position) + " holds another transform";
        if (transform->GetHierarchy() != hierarchy || transform->GetElementIndex() != element)
            return "transform at position " + std::to_string(position) + " is bound elsewhere";
        if (hierarchy->prevIndices[element] != previous)
            return "prev link wrong at position " + std::to_string(position);
        const Transform* parent = transform->GetParent();
        const int32_t expectedParent = position == 0 ? -1 : parent->GetElementIndex();
        if (hierarchy->parentIndices[element] != expectedParent)
            return "parent index wrong at position " + std::to_string(position);
        previous = element;
        element = hierarchy->nextIndices[element];
    }
    if (element != -1)
        return "chain runs past the tree";
    // Subtree sizes: each element's run ends where the next transform outside it starts.
    std::vector<uint32_t> sizes(order.size(), 1);
    for (size_t position = order.size(); position-- > 1;)
    {
        const int32_t parentElement = order[position]->GetParent()->GetElementIndex();
        sizes[positionOfElement[static_cast<size_t>(parentElement)]] += sizes[position];
    }
    for (size_t position = 0; position < order.size(); ++position)
    {
        if (hierarchy->subtreeSizes[order[position]->GetElementIndex()] != sizes[position])
            return "subtree size wrong at position " + std::to_string(position);
    }
    uint32_t freeCount = 0;
    for (int32_t free = hierarchy->firstFree; free != -1 && freeCount <= hierarchy->capacity; free = hierarchy->nextIndices[free])
        ++freeCount;
    if (freeCount + order.size() != hierarchy->capacity)
        return "free chain holds " + std::to_string(freeCount) + " slots";
    return "";
}
} // namespace morix::test
