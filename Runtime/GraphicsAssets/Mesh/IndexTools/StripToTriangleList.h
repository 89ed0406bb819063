#pragma once
// Triangle strips as triangle lists. In a strip of n indices position i (0 to n - 3) is the
// triangle (s[i], s[i+1], s[i+2]); odd positions have their winding reversed, so their list
// form is (s[i+1], s[i], s[i+2]); positions with two equal indices are degenerate and skipped.
// Fewer than 3 indices make nothing.
//
// Pure functions over the caller's arrays: any thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
// The destination has room for 3 x CountStripTriangles indices.
void StripToTriangleList(const uint32_t* strip, uint32_t count, uint32_t* destination);
void StripToTriangleList(const uint16_t* strip, uint32_t count, uint32_t* destination);
void StripToTriangleList(const uint16_t* strip, uint32_t count, uint16_t* destination);

uint32_t CountStripTriangles(const uint16_t* strip, uint32_t count);
uint32_t CountStripTriangles(const uint32_t* strip, uint32_t count);

// The strip's triangles appended to a list (the new entries start as zeros).
void AppendStripAsTriangleList(const uint16_t* strip, uint32_t count, dynamic_array<uint16_t>& list);
void AppendStripAsTriangleList(const uint16_t* strip, uint32_t count, dynamic_array<uint32_t>& list);
void AppendStripAsTriangleList(const uint32_t* strip, uint32_t count, dynamic_array<uint32_t>& list);
} // namespace morix
