#pragma once
// A stand-in for transforms in tests of the hierarchy storage: nodes with a parent, ordered
// children, serialized local values and the element they are bound to. The storage only
// ever holds the nodes' addresses as Transform pointers; the tree access below answers for
// them as the component does for real transforms. Also a checker of the storage's
// invariants that reports the first broken one as text.

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "Runtime/SceneContent/Transform/TransformHierarchy.h"

namespace morix::test
{
struct TestTransformNode
{
    TestTransformNode* parent = nullptr;
    std::vector<TestTransformNode*> children;
    TransformHierarchy* hierarchy = nullptr;
    int32_t element = -1;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation = Quaternionf::identity();
    Vector3f scale{1.0f, 1.0f, 1.0f};
    int32_t id = 0;
};

inline TestTransformNode* AsNode(Transform* transform) { return reinterpret_cast<TestTransformNode*>(transform); }
inline Transform* AsTransform(TestTransformNode* node) { return reinterpret_cast<Transform*>(node); }

class TestTransformTree
{
public:
    TestTransformTree() = default;
    TestTransformTree(const TestTransformTree&) = delete;
    TestTransformTree& operator=(const TestTransformTree&) = delete;
    // Every hierarchy a node is still bound to is freed with the tree (tests that destroy a
    // hierarchy themselves leave no node bound to it).
    ~TestTransformTree() { DestroyHierarchies(); }

    // Node i is a child of node parents[i] (-1: a root), appended to its children in order.
    void AddNodes(const std::vector<int>& parents)
    {
        for (int parent : parents)
            AddNode(parent >= 0 ? &m_Nodes[static_cast<size_t>(parent)] : nullptr);
    }

    TestTransformNode* AddNode(TestTransformNode* parent)
    {
        m_Nodes.emplace_back();
        TestTransformNode* node = &m_Nodes.back();
        node->id = static_cast<int32_t>(m_Nodes.size()) - 1;
        node->parent = parent;
        if (parent != nullptr)
            parent->children.push_back(node);
        return node;
    }

    TestTransformNode& Node(size_t index) { return m_Nodes[index]; }
    size_t Size() const { return m_Nodes.size(); }

    // The access the storage builds through; new elements take the nodes' serialized values.
    static TransformTreeAccess Access()
    {
        TransformTreeAccess access;
        access.getChildCount = [](void*, Transform* transform) { return static_cast<uint32_t>(AsNode(transform)->children.size()); };
        access.getChild = [](void*, Transform* transform, uint32_t index) { return AsTransform(AsNode(transform)->children[index]); };
        access.getCurrentElement = [](void*, Transform* transform) {
            const TestTransformNode* node = AsNode(transform);
            return node->hierarchy != nullptr ? TransformHierarchyHandle{node->hierarchy, static_cast<uint32_t>(node->element)}
                                              : TransformHierarchyHandle{};
        };
        access.initializeNewElement = [](void*, Transform* transform, TransformHierarchy& hierarchy, uint32_t element) {
            const TestTransformNode* node = AsNode(transform);
            hierarchy.SetLocalTRS(static_cast<int32_t>(element), node->position, node->rotation, node->scale);
        };
        access.bindElement = [](void*, Transform* transform, TransformHierarchy& hierarchy, uint32_t element) {
            AsNode(transform)->hierarchy = &hierarchy;
            AsNode(transform)->element = static_cast<int32_t>(element);
        };
        return access;
    }

    TransformHierarchy* Build(size_t rootIndex, uint64_t newElementBits)
    {
        return TransformHierarchy::BuildForTree(AsTransform(&m_Nodes[rootIndex]), kMemTransform, newElementBits, Access());
    }

    void DestroyHierarchies()
    {
        std::set<TransformHierarchy*> hierarchies;
        for (TestTransformNode& node : m_Nodes)
        {
            if (node.hierarchy != nullptr)
                hierarchies.insert(node.hierarchy);
            node.hierarchy = nullptr;
            node.element = -1;
        }
        for (TransformHierarchy* hierarchy : hierarchies)
            TransformHierarchy::Destroy(hierarchy);
    }

private:
    std::deque<TestTransformNode> m_Nodes;
};

// What the component does after the storage moved elements: for the subtree run starting at
// element, the node learns its element and the parent index follows the node's parent
// (element 0 is the root: -1).
inline void RebindTestElements(TransformHierarchy& hierarchy, int32_t element)
{
    const uint32_t count = hierarchy.subtreeSizes[element];
    int32_t current = element;
    for (uint32_t i = 0; i < count && current != -1; ++i)
    {
        TestTransformNode* node = AsNode(hierarchy.transforms[current]);
        node->hierarchy = &hierarchy;
        node->element = current;
        current = hierarchy.nextIndices[current];
    }
    current = element;
    for (uint32_t i = 0; i < count && current != -1; ++i)
    {
        TestTransformNode* node = AsNode(hierarchy.transforms[current]);
        hierarchy.parentIndices[current] = current == 0 || node->parent == nullptr ? -1 : node->parent->element;
        current = hierarchy.nextIndices[current];
    }
}

// Checks the chains, parents, subtree sizes and bindings of a hierarchy in one pass over each
// chain; answers "" when every invariant holds, else the first broken one.
inline std::string CheckTransformHierarchy(const TransformHierarchy& hierarchy)
{
    const uint32_t capacity = hierarchy.capacity;
    std::vector<int> seen(capacity, 0);
    if (capacity == 0)
        return hierarchy.firstFree == -1 ? "" : "empty hierarchy with a free head";
    const uint32_t used = hierarchy.subtreeSizes[0];
    if (hierarchy.parentIndices[0] != -1 || hierarchy.prevIndices[0] != -1)
        return "element 0 has a parent or a predecessor";
    struct Open
    {
        int32_t element;
        uint32_t end;
    };
    std::vector<Open> open;
    uint32_t position = 0;
    int32_t previous = -1;
    for (int32_t element = 0; element != -1; element = hierarchy.nextIndices[element], ++position)
    {
        if (element < 0 || static_cast<uint32_t>(element) >= capacity || seen[static_cast<size_t>(element)]++ != 0)
            return "depth-first chain leaves the slots or loops at position " + std::to_string(position);
        if (hierarchy.prevIndices[element] != previous)
            return "prev link of element " + std::to_string(element) + " is wrong";
        while (!open.empty() && open.back().end <= position)
            open.pop_back();
        const int32_t expectedParent = open.empty() ? -1 : open.back().element;
        if (position > 0 && open.empty())
            return "element " + std::to_string(element) + " lies outside the root's run";
        if (hierarchy.parentIndices[element] != expectedParent)
            return "element " + std::to_string(element) + " has parent " + std::to_string(hierarchy.parentIndices[element]) +
                   " but lies in the run of " + std::to_string(expectedParent);
        const uint32_t end = position + hierarchy.subtreeSizes[element];
        if (hierarchy.subtreeSizes[element] == 0 || (!open.empty() && end > open.back().end))
            return "subtree of element " + std::to_string(element) + " overruns its parent's run";
        const TestTransformNode* node = AsNode(hierarchy.transforms[element]);
        if (node->hierarchy != &hierarchy || node->element != element)
            return "node of element " + std::to_string(element) + " is bound elsewhere";
        open.push_back(Open{element, end});
        previous = element;
    }
    if (position != used)
        return "chain holds " + std::to_string(position) + " elements, the root's size says " + std::to_string(used);
    uint32_t freeCount = 0;
    previous = -1;
    for (int32_t element = hierarchy.firstFree; element != -1; element = hierarchy.nextIndices[element], ++freeCount)
    {
        if (element < 0 || static_cast<uint32_t>(element) >= capacity || seen[static_cast<size_t>(element)]++ != 0)
            return "free chain leaves the slots or meets a used element";
        if (hierarchy.prevIndices[element] != previous)
            return "free chain prev link of element " + std::to_string(element) + " is wrong";
        previous = element;
    }
    if (used + freeCount != capacity)
        return "used and free elements do not add up to the capacity";
    return "";
}

// The nodes of a hierarchy's depth-first chain, by id.
inline std::vector<int32_t> ChainNodeIds(const TransformHierarchy& hierarchy)
{
    std::vector<int32_t> ids;
    for (int32_t element = 0; element != -1 && ids.size() <= hierarchy.capacity; element = hierarchy.nextIndices[element])
        ids.push_back(AsNode(hierarchy.transforms[element])->id);
    return ids;
}
} // namespace morix::test
