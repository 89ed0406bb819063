/*
 * Builds a flat binary tree of boxes by recursion: a range's box is appended, its items are sorted
 * and halved, then both halves follow it in the array.
 */
#include "Modules/AI/NavMesh/Carving/TriangleTree.h"

#include <algorithm>

namespace morix
{
void BuildTriangleTree(dynamic_array<TriangleTreeNode>& nodes, TriangleTreeItem* items, int start, int end)
{
    if (end <= start)
        return;
    const size_t self = nodes.size();
    TriangleTreeNode node{items[start].boundsMin, items[start].boundsMax, 0};
    for (int i = start + 1; i < end; ++i)
    {
        node.boundsMin = Min(node.boundsMin, items[i].boundsMin);
        node.boundsMax = Max(node.boundsMax, items[i].boundsMax);
    }
    if (end - start == 1)
    {
        node.index = items[start].index;
        nodes.push_back(node);
        return;
    }
    nodes.push_back(node);
    const Vector3f extent = node.boundsMax - node.boundsMin;
    const int axis = extent.z > std::max(extent.x, extent.y) ? 2 : extent.y > extent.x ? 1 : 0;
    std::sort(items + start, items + end, [axis](const TriangleTreeItem& a, const TriangleTreeItem& b) {
        return (a.boundsMin[axis] + a.boundsMax[axis]) * 0.5f < (b.boundsMin[axis] + b.boundsMax[axis]) * 0.5f;
    });
    const int mid = start + (end - start) / 2;
    BuildTriangleTree(nodes, items, start, mid);
    BuildTriangleTree(nodes, items, mid, end);
    // The index is minus the number of descendants: three items give five nodes and a root index
    // of -4. The node is reached through self because the recursive calls may have moved the
    // array.
    nodes[self].index = -int32_t(nodes.size() - self - 1);
}
} // namespace morix
