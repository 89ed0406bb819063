/*
 * Keeps boxes in a binary tree whose leaves are the proxies and whose internal nodes bound their
 * two children. Nodes live in one growing array, are named by index and are recycled through a
 * free list; a height of -1 marks a free one. Insertion picks a sibling by perimeter cost, and
 * both insertion and removal then walk up to the root, rotating and refitting each ancestor. A
 * move is a removal and a new insertion under the same id, skipped while the stored enlarged box
 * still contains the new one.
 */
#include "Modules/Physics2D/Solver/Collision/DynamicTree.h"

#include <cstring>

namespace morix
{
namespace
{
// Has to be at least 1: the constructor makes node 0 the free head, and growth works by doubling.
constexpr int32_t kInitialNodeCapacity = 16;

// Chains the nodes from first to capacity - 1 in ascending order and ends the list. It needs first
// < capacity, since the last node is written in any case.
void LinkFreeNodes(b2TreeNode* nodes, int32_t first, int32_t capacity)
{
    for (int32_t i = first; i < capacity - 1; ++i)
    {
        nodes[i].next = i + 1;
        nodes[i].height = -1;
    }
    nodes[capacity - 1].next = b2_nullNode;
    nodes[capacity - 1].height = -1;
}
} // namespace

b2DynamicTree::b2DynamicTree()
{
    m_root = b2_nullNode;
    m_nodeCapacity = kInitialNodeCapacity;
    m_nodeCount = 0;
    m_nodes = static_cast<b2TreeNode*>(b2Alloc(m_nodeCapacity * int32_t(sizeof(b2TreeNode))));
    std::memset(static_cast<void*>(m_nodes), 0, size_t(m_nodeCapacity) * sizeof(b2TreeNode));
    LinkFreeNodes(m_nodes, 0, m_nodeCapacity);
    m_freeList = 0;
}

b2DynamicTree::~b2DynamicTree() { b2Free(m_nodes); }

// Takes the head of the free list and returns it as a childless node of height 0. The box is not
// reset, so the caller has to set it.
int32_t b2DynamicTree::AllocateNode()
{
    if (m_freeList == b2_nullNode)
    {
        // Every node is taken: double the array; node ids stay valid, node pointers do not.
        b2TreeNode* oldNodes = m_nodes;
        m_nodeCapacity *= 2;
        m_nodes = static_cast<b2TreeNode*>(b2Alloc(m_nodeCapacity * int32_t(sizeof(b2TreeNode))));
        // An empty free list means m_nodeCount equals the old capacity, so this copies the whole
        // old array. Growing from 16 to 32 then links nodes 16 to 31 and makes 16 the new head.
        std::memcpy(static_cast<void*>(m_nodes), oldNodes, size_t(m_nodeCount) * sizeof(b2TreeNode));
        std::memset(static_cast<void*>(m_nodes + m_nodeCount), 0, size_t(m_nodeCapacity - m_nodeCount) * sizeof(b2TreeNode));
        b2Free(oldNodes);
        LinkFreeNodes(m_nodes, m_nodeCount, m_nodeCapacity);
        m_freeList = m_nodeCount;
    }
    const int32_t nodeId = m_freeList;
    m_freeList = m_nodes[nodeId].next;
    m_nodes[nodeId].parent = b2_nullNode;
    m_nodes[nodeId].child1 = b2_nullNode;
    m_nodes[nodeId].child2 = b2_nullNode;
    m_nodes[nodeId].height = 0;
    m_nodes[nodeId].userData = nullptr;
    ++m_nodeCount;
    return nodeId;
}

// The freed node becomes the head, so it is the next one handed out. The height of -1 is what
// makes the array scans pass over it.
void b2DynamicTree::FreeNode(int32_t nodeId)
{
    m_nodes[nodeId].next = m_freeList;
    m_nodes[nodeId].height = -1;
    m_freeList = nodeId;
    --m_nodeCount;
}

// The stored box is larger than the given one by the extension on each side, so small movements
// need no change to the tree. With an extension of 0.1, a span of 0 to 1 is kept as -0.1 to 1.1.
int32_t b2DynamicTree::CreateProxy(const b2AABB& aabb, void* userData)
{
    const int32_t proxyId = AllocateNode();
    const b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    m_nodes[proxyId].aabb.lowerBound = aabb.lowerBound - r;
    m_nodes[proxyId].aabb.upperBound = aabb.upperBound + r;
    m_nodes[proxyId].userData = userData;
    m_nodes[proxyId].height = 0;
    InsertLeaf(proxyId);
    return proxyId;
}

// The id must be that of a leaf, and unlinking comes first because freeing overwrites the node's
// link fields.
void b2DynamicTree::DestroyProxy(int32_t proxyId)
{
    RemoveLeaf(proxyId);
    FreeNode(proxyId);
}

// Returns whether the leaf was reinserted; the proxy id stays the same either way. The test uses
// the tight new box against the stored enlarged one.
bool b2DynamicTree::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    if (m_nodes[proxyId].aabb.Contains(aabb))
        return false;

    RemoveLeaf(proxyId);

    // Grown by the margin, then stretched ahead of the motion.
    b2AABB b = aabb;
    const b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    b.lowerBound = b.lowerBound - r;
    b.upperBound = b.upperBound + r;
    // Only the side facing the motion is stretched: with a multiplier of 2, a displacement of (3,
    // -1) adds 6 to the upper x and takes 2 from the lower y.
    const b2Vec2 d = b2_aabbMultiplier * displacement;
    if (d.x < 0.0f)
        b.lowerBound.x += d.x;
    else
        b.upperBound.x += d.x;
    if (d.y < 0.0f)
        b.lowerBound.y += d.y;
    else
        b.upperBound.y += d.y;
    m_nodes[proxyId].aabb = b;

    InsertLeaf(proxyId);
    return true;
}

// Expects an allocated leaf with its box already set. Inserting next to a sibling costs one
// additional internal node.
void b2DynamicTree::InsertLeaf(int32_t leaf)
{
    if (m_root == b2_nullNode)
    {
        m_root = leaf;
        m_nodes[m_root].parent = b2_nullNode;
        return;
    }

    // The best sibling by the perimeter cost of the union and of the enlarged ancestors.
    const b2AABB leafAABB = m_nodes[leaf].aabb;
    int32_t index = m_root;
    while (!m_nodes[index].IsLeaf())
    {
        const int32_t child1 = m_nodes[index].child1;
        const int32_t child2 = m_nodes[index].child2;
        const float area = m_nodes[index].aabb.GetPerimeter();
        b2AABB combinedAABB;
        combinedAABB.Combine(m_nodes[index].aabb, leafAABB);
        const float combinedArea = combinedAABB.GetPerimeter();

        // A new parent of this node and the leaf.
        const float cost = 2.0f * combinedArea;
        // What pushing the leaf further down adds to this node.
        const float inheritanceCost = 2.0f * (combinedArea - area);

        // Descending into a leaf would create a new parent there, so the whole union counts; an
        // internal child only counts its growth. Say this node's perimeter goes from 20 to 24:
        // stopping costs 48 and the inherited part is 8. A leaf child with a union of 12 costs 20,
        // an internal child growing from 14 to 17 costs 11, so the search enters the latter.
        auto descendCost = [&](int32_t child) {
            b2AABB aabb;
            aabb.Combine(leafAABB, m_nodes[child].aabb);
            if (m_nodes[child].IsLeaf())
                return aabb.GetPerimeter() + inheritanceCost;
            return aabb.GetPerimeter() - m_nodes[child].aabb.GetPerimeter() + inheritanceCost;
        };
        const float cost1 = descendCost(child1);
        const float cost2 = descendCost(child2);

        // Stops only when strictly cheaper than both children; on a tie the search goes on down.
        if (cost < cost1 && cost < cost2)
            break;
        index = cost1 < cost2 ? child1 : child2;
    }
    const int32_t sibling = index;

    const int32_t oldParent = m_nodes[sibling].parent;
    // This may move the node array, so the code around it holds indices rather than pointers, and
    // leafAABB is a copy.
    const int32_t newParent = AllocateNode();
    m_nodes[newParent].parent = oldParent;
    m_nodes[newParent].userData = nullptr;
    m_nodes[newParent].aabb.Combine(leafAABB, m_nodes[sibling].aabb);
    m_nodes[newParent].height = m_nodes[sibling].height + 1;
    if (oldParent != b2_nullNode)
    {
        if (m_nodes[oldParent].child1 == sibling)
            m_nodes[oldParent].child1 = newParent;
        else
            m_nodes[oldParent].child2 = newParent;
    }
    else
    {
        m_root = newParent;
    }
    m_nodes[newParent].child1 = sibling;
    m_nodes[newParent].child2 = leaf;
    m_nodes[sibling].parent = newParent;
    m_nodes[leaf].parent = newParent;

    // Rebalance and refit the ancestors.
    index = m_nodes[leaf].parent;
    // Runs from the bottom up because each height and box is computed from the children's. Balance
    // may put another node on top of the subtree, so the walk goes on from the index it returns.
    while (index != b2_nullNode)
    {
        index = Balance(index);
        const int32_t child1 = m_nodes[index].child1;
        const int32_t child2 = m_nodes[index].child2;
        m_nodes[index].height = 1 + b2Max(m_nodes[child1].height, m_nodes[child2].height);
        m_nodes[index].aabb.Combine(m_nodes[child1].aabb, m_nodes[child2].aabb);
        index = m_nodes[index].parent;
    }
}

// Unlinks the leaf and frees its parent, which would be left with one child. The leaf itself stays
// allocated, so MoveProxy can insert it again and DestroyProxy has to free it.
void b2DynamicTree::RemoveLeaf(int32_t leaf)
{
    if (leaf == m_root)
    {
        m_root = b2_nullNode;
        return;
    }

    const int32_t parent = m_nodes[leaf].parent;
    const int32_t grandParent = m_nodes[parent].parent;
    const int32_t sibling = m_nodes[parent].child1 == leaf ? m_nodes[parent].child2 : m_nodes[parent].child1;

    // The parent was the root: the sibling becomes the whole tree, and no ancestor is left to
    // refit.
    if (grandParent == b2_nullNode)
    {
        m_root = sibling;
        m_nodes[sibling].parent = b2_nullNode;
        FreeNode(parent);
        return;
    }

    // The sibling takes the parent's place.
    if (m_nodes[grandParent].child1 == parent)
        m_nodes[grandParent].child1 = sibling;
    else
        m_nodes[grandParent].child2 = sibling;
    m_nodes[sibling].parent = grandParent;
    FreeNode(parent);

    int32_t index = grandParent;
    while (index != b2_nullNode)
    {
        index = Balance(index);
        const int32_t child1 = m_nodes[index].child1;
        const int32_t child2 = m_nodes[index].child2;
        m_nodes[index].aabb.Combine(m_nodes[child1].aabb, m_nodes[child2].aabb);
        m_nodes[index].height = 1 + b2Max(m_nodes[child1].height, m_nodes[child2].height);
        index = m_nodes[index].parent;
    }
}

// A left or right rotation when A's subtrees differ in height by more than one; the root of
// the subtree afterwards.
int32_t b2DynamicTree::Balance(int32_t iA)
{
    // Pointers may be held throughout this method because nothing in it allocates a node.
    b2TreeNode* A = m_nodes + iA;
    // Below height 2 both children are leaves, so there is nothing to rotate.
    if (A->IsLeaf() || A->height < 2)
        return iA;

    const int32_t iB = A->child1;
    const int32_t iC = A->child2;
    b2TreeNode* B = m_nodes + iB;
    b2TreeNode* C = m_nodes + iC;
    const int32_t balance = C->height - B->height;

    // C up.
    if (balance > 1)
    {
        const int32_t iF = C->child1;
        const int32_t iG = C->child2;
        b2TreeNode* F = m_nodes + iF;
        b2TreeNode* G = m_nodes + iG;

        // C takes A's place under the old parent, and A becomes C's first child. A->parent has to
        // be read into C before it is overwritten.
        C->child1 = iA;
        C->parent = A->parent;
        A->parent = iC;
        if (C->parent != b2_nullNode)
        {
            if (m_nodes[C->parent].child1 == iA)
                m_nodes[C->parent].child1 = iC;
            else
                m_nodes[C->parent].child2 = iC;
        }
        else
        {
            m_root = iC;
        }

        // The taller grandchild stays directly under C and the shorter one fills A's free slot.
        // With B at 0, F at 1 and G at 0, A drops from height 3 to 1 and C ends at 2.
        if (F->height > G->height)
        {
            C->child2 = iF;
            A->child2 = iG;
            G->parent = iA;
            // A is refitted before C, since C's box and height now depend on A's.
            A->aabb.Combine(B->aabb, G->aabb);
            C->aabb.Combine(A->aabb, F->aabb);
            A->height = 1 + b2Max(B->height, G->height);
            C->height = 1 + b2Max(A->height, F->height);
        }
        else
        {
            C->child2 = iG;
            A->child2 = iF;
            F->parent = iA;
            A->aabb.Combine(B->aabb, F->aabb);
            C->aabb.Combine(A->aabb, G->aabb);
            A->height = 1 + b2Max(B->height, F->height);
            C->height = 1 + b2Max(A->height, G->height);
        }
        return iC;
    }

    // B up.
    if (balance < -1)
    {
        const int32_t iD = B->child1;
        const int32_t iE = B->child2;
        b2TreeNode* D = m_nodes + iD;
        b2TreeNode* E = m_nodes + iE;

        // The mirror case: B rises, and the slot it leaves in A is child1 instead of child2.
        B->child1 = iA;
        B->parent = A->parent;
        A->parent = iB;
        if (B->parent != b2_nullNode)
        {
            if (m_nodes[B->parent].child1 == iA)
                m_nodes[B->parent].child1 = iB;
            else
                m_nodes[B->parent].child2 = iB;
        }
        else
        {
            m_root = iB;
        }

        if (D->height > E->height)
        {
            B->child2 = iD;
            A->child1 = iE;
            E->parent = iA;
            A->aabb.Combine(C->aabb, E->aabb);
            B->aabb.Combine(A->aabb, D->aabb);
            A->height = 1 + b2Max(C->height, E->height);
            B->height = 1 + b2Max(A->height, D->height);
        }
        else
        {
            B->child2 = iE;
            A->child1 = iD;
            D->parent = iA;
            A->aabb.Combine(C->aabb, D->aabb);
            B->aabb.Combine(A->aabb, E->aabb);
            A->height = 1 + b2Max(C->height, D->height);
            B->height = 1 + b2Max(A->height, E->height);
        }
        return iB;
    }

    return iA;
}

// Scans the array instead of walking the tree. Free nodes, leaves and parents of two leaves all
// have a height of at most 1 and are skipped, as they cannot be out of balance.
int32_t b2DynamicTree::GetMaxBalance() const
{
    int32_t maxBalance = 0;
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        const b2TreeNode* node = m_nodes + i;
        if (node->height <= 1)
            continue;
        const int32_t balance = node->child2 == b2_nullNode ? 0 : m_nodes[node->child2].height - m_nodes[node->child1].height;
        maxBalance = b2Max(maxBalance, balance < 0 ? -balance : balance);
    }
    return maxBalance;
}

// The summed perimeters of all nodes in use, relative to the root's. The root and the leaves are
// included, so a tree of one proxy gives 1; lower values mean tighter internal boxes.
float b2DynamicTree::GetAreaRatio() const
{
    if (m_root == b2_nullNode)
        return 0.0f;
    const float rootArea = m_nodes[m_root].aabb.GetPerimeter();
    float totalArea = 0.0f;
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        if (m_nodes[i].height < 0)
            continue;
        totalArea += m_nodes[i].aabb.GetPerimeter();
    }
    return totalArea / rootArea;
}

// Keeps the leaves with their ids and boxes and builds new internal nodes over them. Each join
// compares all remaining pairs, so the work grows with the cube of the number of leaves.
void b2DynamicTree::RebuildBottomUp()
{
    if (m_nodeCount == 0)
        return;
    // Sized before any node is freed, since FreeNode lowers m_nodeCount. There are fewer leaves
    // than nodes in total, or a single one, so the array holds them all.
    int32_t* nodes = static_cast<int32_t*>(b2Alloc(m_nodeCount * int32_t(sizeof(int32_t))));
    if (nodes == nullptr)
        return;
    int32_t count = 0;

    // The leaves, and every internal node freed.
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        if (m_nodes[i].height < 0)
            continue;
        if (m_nodes[i].IsLeaf())
        {
            m_nodes[i].parent = b2_nullNode;
            nodes[count] = i;
            ++count;
        }
        else
        {
            FreeNode(i);
        }
    }

    // Join the pair whose union has the smallest perimeter until one subtree is left.
    while (count > 1)
    {
        float minCost = b2_maxFloat;
        int32_t iMin = -1, jMin = -1;
        for (int32_t i = 0; i < count; ++i)
        {
            const b2AABB& aabbi = m_nodes[nodes[i]].aabb;
            // Starting at i + 1 visits each pair once and keeps iMin below jMin.
            for (int32_t j = i + 1; j < count; ++j)
            {
                b2AABB b;
                b.Combine(aabbi, m_nodes[nodes[j]].aabb);
                const float cost = b.GetPerimeter();
                if (cost < minCost)
                {
                    iMin = i;
                    jMin = j;
                    minCost = cost;
                }
            }
        }

        const int32_t index1 = nodes[iMin];
        const int32_t index2 = nodes[jMin];
        // The internal nodes freed above cover this: n leaves need n - 1 parents, just as many as
        // the old tree had.
        const int32_t parentIndex = AllocateNode();
        b2TreeNode* parent = m_nodes + parentIndex;
        parent->child1 = index1;
        parent->child2 = index2;
        parent->height = 1 + b2Max(m_nodes[index1].height, m_nodes[index2].height);
        parent->aabb.Combine(m_nodes[index1].aabb, m_nodes[index2].aabb);
        parent->parent = b2_nullNode;
        m_nodes[index1].parent = parentIndex;
        m_nodes[index2].parent = parentIndex;

        // The last entry fills the gap at jMin and the new parent replaces iMin. With count 5,
        // iMin 1 and jMin 3, slot 3 takes entry 4, slot 1 takes the parent, and four subtrees
        // remain.
        nodes[jMin] = nodes[count - 1];
        nodes[iMin] = parentIndex;
        --count;
    }

    m_root = nodes[0];
    b2Free(nodes);
}

void b2DynamicTree::ShiftOrigin(const b2Vec2& newOrigin)
{
    // All boxes move by the same amount, so the tree's structure still fits. Free nodes are
    // shifted as well, which has no effect because a box is written anew when its node is taken.
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        m_nodes[i].aabb.lowerBound -= newOrigin;
        m_nodes[i].aabb.upperBound -= newOrigin;
    }
}
} // namespace morix
