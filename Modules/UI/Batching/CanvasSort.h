#pragma once
// Draw depths and draw order of a canvas's elements. UI draws in hierarchy order, but two
// elements need that order kept only where they overlap: each flat element is tested against
// the elements placed before it on a uniform grid of cells and takes the lowest depth that keeps
// it above every element it overlaps (or the depth of overlapping elements it would batch with).
// Non-flat elements and nested canvases are barriers: each goes above everything before it and,
// followed by a flat element, starts a new section with an empty grid. Then the elements are
// ordered by depth, material, texture and array position.
//
// Overlap is strict (touching edges do not overlap). An element whose cells are not finite or
// would span more than 2^20 cells is treated as a barrier, so a huge or broken element cannot
// stall the job; the order stays right, only its batching is lost.
//
// Threads: any thread (a job worker); scratch comes from the calling thread's temporary
// allocator and is freed before return; only the arguments are touched.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Vector4.h"
#include "Modules/UI/Batching/RenderElement.h"

namespace morix
{
// 0 when b may be drawn in one batch with a, else the bit of the first failing test: 1 b not
// flat, 2 b a nested canvas, 4 materials differ, 8 clipping flags differ, 16 textures differ, 32
// alpha-8 flags differ, 64 clip rects differ (only with clipping on).
int32_t CompareElementsForBatching(const RenderElement& a, const RenderElement& b);
// Each of the four floats within 1e-6 (absolute).
bool ClipRectsEqual(const Vector4f& a, const Vector4f& b);
// The draw order of two keys: depth, material (signed), texture (unsigned), element index.
bool ElementSortKeyLess(const ElementSortKey& a, const ElementSortKey& b);
// Writes the count elements into sorted in draw order; cellSize is at least 1.
void SortRenderElements(const RenderElement* elements, size_t count, RenderElement* sorted, int32_t cellSize);
// The depths alone, in element order (what the sort orders by), for callers that inspect them.
void AssignElementDepths(const RenderElement* elements, size_t count, int32_t cellSize, ElementSortKey* keys);
} // namespace morix
