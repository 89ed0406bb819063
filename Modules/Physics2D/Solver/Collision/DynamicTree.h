#pragma once
// A dynamic bounding-volume tree of fat boxes: leaves are proxies with client data, internal
// nodes hold the union of their children's boxes, and per-node rotations keep it balanced.

#include <cstdint>

#include "Modules/Physics2D/Solver/Collision/GrowableStack.h"
#include "Modules/Physics2D/Solver/Common/Math.h"

namespace morix
{
constexpr int32_t b2_nullNode = -1;

struct b2TreeNode
{
    bool IsLeaf() const { return child1 == b2_nullNode; }

    // A leaf's fat box, or the union of the children's boxes.
    b2AABB aabb;
    void* userData;
    union
    {
        int32_t parent;
        // On the free list: the next free node.
        int32_t next;
    };
    int32_t child1;
    int32_t child2;
    // 0 for a leaf, -1 for a free node.
    int32_t height;
};

class b2DynamicTree
{
public:
    b2DynamicTree();
    ~b2DynamicTree();
    b2DynamicTree(const b2DynamicTree&) = delete;
    b2DynamicTree& operator=(const b2DynamicTree&) = delete;

    // The leaf's box is aabb grown by b2_aabbExtension on every side.
    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    // False while aabb stays inside the fat box; otherwise the leaf is re-inserted with a box
    // stretched by b2_aabbMultiplier times the displacement, and true.
    bool MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement);

    void* GetUserData(int32_t proxyId) const { return m_nodes[proxyId].userData; }
    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_nodes[proxyId].aabb; }

    // callback->QueryCallback(id) for each leaf whose fat box overlaps aabb; false ends the walk.
    template<typename T>
    void Query(T* callback, const b2AABB& aabb) const;
    // callback->RayCastCallback(input, id) for each leaf the ray may hit: 0 ends the walk, a
    // positive value becomes the ray's maxFraction, a negative one leaves the ray as it was.
    template<typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const;

    int32_t GetHeight() const { return m_root == b2_nullNode ? 0 : m_nodes[m_root].height; }
    int32_t GetMaxBalance() const;
    float GetAreaRatio() const;
    void RebuildBottomUp();
    void ShiftOrigin(const b2Vec2& newOrigin);

    // The node storage as it stands, for checks (ids index it; free nodes have height -1).
    const b2TreeNode* GetNodes() const { return m_nodes; }
    int32_t GetNodeCapacity() const { return m_nodeCapacity; }
    int32_t GetNodeCount() const { return m_nodeCount; }
    int32_t GetRoot() const { return m_root; }

private:
    int32_t AllocateNode();
    void FreeNode(int32_t node);
    void InsertLeaf(int32_t leaf);
    void RemoveLeaf(int32_t leaf);
    int32_t Balance(int32_t index);

    int32_t m_root;
    b2TreeNode* m_nodes;
    int32_t m_nodeCount;
    int32_t m_nodeCapacity;
    int32_t m_freeList;
};

template<typename T>
inline void b2DynamicTree::Query(T* callback, const b2AABB& aabb) const
{
    b2GrowableStack<int32_t, 256> stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        const int32_t nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode* node = m_nodes + nodeId;
        if (!b2TestOverlap(node->aabb, aabb))
            continue;
        if (node->IsLeaf())
        {
            if (!callback->QueryCallback(nodeId))
                return;
            continue;
        }
        // A stack that cannot grow ends the walk with what it found.
        if (!stack.Push(node->child1) || !stack.Push(node->child2))
            return;
    }
}

template<typename T>
inline void b2DynamicTree::RayCast(T* callback, const b2RayCastInput& input) const
{
    const b2Vec2 p1 = input.p1;
    const b2Vec2 p2 = input.p2;
    b2Vec2 r = p2 - p1;
    r.Normalize();
    // The ray's normal and its absolute value, for the separating axis test.
    const b2Vec2 v = b2Cross(1.0f, r);
    const b2Vec2 absV = b2Abs(v);

    float maxFraction = input.maxFraction;
    b2AABB segmentAABB;
    {
        const b2Vec2 t = p1 + maxFraction * (p2 - p1);
        segmentAABB.lowerBound = b2Min(p1, t);
        segmentAABB.upperBound = b2Max(p1, t);
    }

    b2GrowableStack<int32_t, 256> stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        const int32_t nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode* node = m_nodes + nodeId;
        if (!b2TestOverlap(node->aabb, segmentAABB))
            continue;
        // |dot(v, p1 - c)| > dot(|v|, h): the line misses the box.
        const b2Vec2 c = node->aabb.GetCenter();
        const b2Vec2 h = node->aabb.GetExtents();
        const float separation = std::fabs(b2Dot(v, p1 - c)) - b2Dot(absV, h);
        if (separation > 0.0f)
            continue;
        if (node->IsLeaf())
        {
            b2RayCastInput subInput;
            subInput.p1 = input.p1;
            subInput.p2 = input.p2;
            subInput.maxFraction = maxFraction;
            const float value = callback->RayCastCallback(subInput, nodeId);
            if (value == 0.0f)
                return;
            if (value > 0.0f)
            {
                maxFraction = value;
                const b2Vec2 t = p1 + maxFraction * (p2 - p1);
                segmentAABB.lowerBound = b2Min(p1, t);
                segmentAABB.upperBound = b2Max(p1, t);
            }
            continue;
        }
        if (!stack.Push(node->child1) || !stack.Push(node->child2))
            return;
    }
}
} // namespace morix
