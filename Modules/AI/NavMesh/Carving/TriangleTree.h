#pragma once
// The bounding-volume tree over one polygon's detail triangles, which the carving walks to skip
// the triangles an obstacle cannot reach. Any thread, no shared state.

#include "Foundation/Containers/DynamicArray.h"
#include "Modules/AI/NavMesh/Carving/CarveTypes.h"

namespace morix
{
// Appends the tree over items [start, end) to nodes, depth first; the items of the range are
// reordered. Each node splits on its box's longest axis (z over y over x on ties), at the middle
// item after sorting by box centre.
void BuildTriangleTree(dynamic_array<TriangleTreeNode>& nodes, TriangleTreeItem* items, int start, int end);
} // namespace morix
