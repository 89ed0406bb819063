#pragma once
// The geometry every drawn heightmap patch shares: a grid of 17 x 17 vertices (vertex (a, b),
// a along the terrain's X and b along Z, is index 17a + b) in one 32-byte stream (position,
// normal, texture coordinate 0, and texture coordinate 1 as a second entry over the same bytes,
// so that lightmaps are laid over the heightmap), and one triangle list per edge mask.
//
// Edge mask bit 0 is the side toward x - 1 (a = 0), bit 1 toward x + 1 (a = 16), bit 2 toward
// z + 1 (b = 16), bit 3 toward z - 1 (b = 0). A set bit is a full side; a clear bit is stitched
// to a neighbour one level coarser and uses only the 9 even vertices of that side, so the two
// patches meet without cracks. Every list covers the 16 x 16 quads once with 512 - 8s triangles
// for s stitched sides, all wound one way ((0,0) -> (0,1) -> (1,1) in (X, Z)).
//
// The 16 stored forms are built on first request and shared by every terrain and camera: a
// strip each, or the triangle list itself where the stripifier cannot make one strip of it (the
// patch still draws). A runtime entry of order 0 makes the records and frees them at shut-down.
//
// Threads: main thread (the records are built on first request without a lock).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
struct ChannelLayout;

constexpr int32_t kTerrainPatchCells = 16;
constexpr int32_t kTerrainPatchSide = 17;
constexpr int32_t kTerrainPatchVertexCount = kTerrainPatchSide * kTerrainPatchSide;
constexpr int32_t kTerrainPatchEdgeMaskCount = 16;

enum TerrainPatchEdgeBits : int32_t
{
    kTerrainPatchEdgeBeforeX = 1,
    kTerrainPatchEdgeAfterX = 2,
    kTerrainPatchEdgeAfterZ = 4,
    kTerrainPatchEdgeBeforeZ = 8,
    kTerrainPatchEdgesFull = 15,
};

constexpr uint16_t TerrainPatchVertex(int32_t a, int32_t b) { return static_cast<uint16_t>(kTerrainPatchSide * a + b); }

// The triangles of the mask in their building order (side strips, corner blocks, interior),
// three indices each, into out (emptied first). A mask outside 0..15 gives none (logged).
void BuildTerrainPatchTriangleList(int32_t mask, dynamic_array<uint16_t>& out);

// One mask's stored indices: a strip, or a triangle list where no single strip could be made.
struct TerrainPatchIndexRecord
{
    uint32_t count = 0;
    uint16_t* indices = nullptr;
    bool isTriangleList = false;
};

// Stores a triangle list in an empty record: as one strip, or as the list itself when the
// stripifier makes no single strip of it. The record's array is under the "Terrain" label
// (FreeTerrainPatchIndexRecord gives it back).
void FillTerrainPatchIndexRecord(const dynamic_array<uint16_t>& list, TerrainPatchIndexRecord& record);
void FreeTerrainPatchIndexRecord(TerrainPatchIndexRecord& record);
// The record's triangles as a list (a strip turned back, degenerate triangles dropped), into out
// (emptied first).
void GetTerrainPatchIndexRecordTriangles(const TerrainPatchIndexRecord& record, dynamic_array<uint16_t>& out);

// The mask's stored form, built on its first request; null for a mask outside 0..15 (logged)
// or outside the start-up and clean-up passes.
const TerrainPatchIndexRecord* GetTerrainPatchIndexRecord(int32_t mask);
// The mask's triangle list as drawn: the stored strip turned back into a list (degenerate
// triangles dropped), into out (emptied first).
void GetTerrainPatchTriangleList(int32_t mask, dynamic_array<uint16_t>& out);
// How many stored forms have been built since start-up (each mask once).
uint32_t GetTerrainPatchIndexBuildCount();

// The patch stream's channel table (position, normal, texture coordinate 0 at running offsets
// from the default formats, texture coordinate 1 the same entry as 0) into out; the stride.
uint32_t BuildTerrainPatchChannelLayout(ChannelLayout& out);
} // namespace morix
