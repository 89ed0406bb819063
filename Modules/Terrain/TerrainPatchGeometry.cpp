/*
 * Builds the index data for a terrain patch of 17 by 17 vertices, one variant for each combination
 * of full and stitched sides. A request by mask goes to a cache that builds a triangle list on
 * first use, turns it into a strip where possible and keeps the result until clean-up. The
 * start-up pass must have created the cache before a record can be had. The records can also be
 * expanded back to triangle lists, and the matching vertex channel layout is built here too.
 */
#include "Modules/Terrain/TerrainPatchGeometry.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/GraphicsAssets/Mesh/IndexTools/StripToTriangleList.h"
#include "Runtime/GraphicsAssets/Mesh/IndexTools/Stripifier.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"

namespace morix
{
namespace
{
// A triangle as three (a, b) grid positions.
struct PatchTriangle
{
    // Positions run from 0 to 16, so eight bits each are enough and the constant table stays
    // compact.
    int8_t a0, b0, a1, b1, a2, b2;
};

// A corner block: the two sides it borders (the X side's bit, then the Z side's) and its
// triangles when both sides are stitched (4), only the X side (3), only the Z side (3).
struct CornerBlock
{
    // A set bit in the mask means the side is full, a clear bit that it is stitched. With both
    // sides full no block is used, because the regular grid then reaches the corner.
    int32_t xBit;
    int32_t zBit;
    PatchTriangle both[4];
    PatchTriangle xOnly[3];
    PatchTriangle zOnly[3];
};

// In the order they are appended: (x-1, z+1), (x+1, z+1), (x-1, z-1), (x+1, z-1).
constexpr CornerBlock kCornerBlocks[4] = {
    {kTerrainPatchEdgeBeforeX,
     kTerrainPatchEdgeAfterZ,
     {{0, 14, 1, 15, 1, 14}, {1, 15, 2, 16, 2, 15}, {0, 16, 1, 15, 0, 14}, {2, 16, 1, 15, 0, 16}},
     {{1, 15, 1, 14, 0, 14}, {0, 16, 1, 15, 0, 14}, {1, 15, 0, 16, 1, 16}},
     {{0, 16, 1, 15, 0, 15}, {1, 15, 2, 16, 2, 15}, {2, 16, 1, 15, 0, 16}}},
    {kTerrainPatchEdgeAfterX,
     kTerrainPatchEdgeAfterZ,
     {{15, 15, 16, 14, 15, 14}, {14, 16, 15, 15, 14, 15}, {15, 15, 16, 16, 16, 14}, {15, 15, 14, 16, 16, 16}},
     {{15, 14, 15, 15, 16, 14}, {15, 15, 16, 16, 16, 14}, {16, 16, 15, 15, 15, 16}},
     {{15, 15, 16, 16, 16, 15}, {14, 16, 15, 15, 14, 15}, {15, 15, 14, 16, 16, 16}}},
    {kTerrainPatchEdgeBeforeX,
     kTerrainPatchEdgeBeforeZ,
     {{1, 1, 0, 2, 1, 2}, {2, 0, 1, 1, 2, 1}, {1, 1, 0, 0, 0, 2}, {1, 1, 2, 0, 0, 0}},
     {{1, 2, 1, 1, 0, 2}, {1, 1, 0, 0, 0, 2}, {0, 0, 1, 1, 1, 0}},
     {{1, 1, 0, 0, 0, 1}, {2, 0, 1, 1, 2, 1}, {1, 1, 2, 0, 0, 0}}},
    {kTerrainPatchEdgeAfterX,
     kTerrainPatchEdgeBeforeZ,
     {{16, 2, 15, 1, 15, 2}, {15, 1, 14, 0, 14, 1}, {16, 0, 15, 1, 16, 2}, {14, 0, 15, 1, 16, 0}},
     {{15, 1, 15, 2, 16, 2}, {16, 0, 15, 1, 16, 2}, {15, 1, 16, 0, 15, 0}},
     {{16, 0, 15, 1, 16, 1}, {15, 1, 14, 0, 14, 1}, {14, 0, 15, 1, 16, 0}}},
};

void Append(dynamic_array<uint16_t>& out, int a0, int b0, int a1, int b1, int a2, int b2)
{
    out.push_back(TerrainPatchVertex(a0, b0));
    out.push_back(TerrainPatchVertex(a1, b1));
    out.push_back(TerrainPatchVertex(a2, b2));
}

void Append(dynamic_array<uint16_t>& out, const PatchTriangle* triangles, int count)
{
    for (int i = 0; i < count; ++i)
        Append(out, triangles[i].a0, triangles[i].b0, triangles[i].a1, triangles[i].b1, triangles[i].a2, triangles[i].b2);
}

// The records live from the start-up pass to the clean-up; each is filled on its first request.
struct PatchIndexCache
{
    TerrainPatchIndexRecord* records = nullptr;
    uint32_t builds = 0;
};
// Initialised at compile time, so it is ready before the constructor of any static object runs,
// including the registration below.
constinit PatchIndexCache s_Cache;

void CreatePatchIndexRecords(void*)
{
    // A repeated start-up call keeps the existing records, whose pointers may already have been
    // handed out.
    if (s_Cache.records != nullptr)
        return;
    s_Cache.records =
        static_cast<TerrainPatchIndexRecord*>(MORIX_MALLOC(kMemTerrain, sizeof(TerrainPatchIndexRecord) * kTerrainPatchEdgeMaskCount));
    for (int32_t mask = 0; mask < kTerrainPatchEdgeMaskCount; ++mask)
        new (&s_Cache.records[mask]) TerrainPatchIndexRecord();
}

void ReleasePatchIndexRecords(void*)
{
    if (s_Cache.records == nullptr)
        return;
    // The index arrays are separate allocations and must be freed before the array of records that
    // points to them.
    for (int32_t mask = 0; mask < kTerrainPatchEdgeMaskCount; ++mask)
        FreeTerrainPatchIndexRecord(s_Cache.records[mask]);
    MORIX_FREE(kMemTerrain, s_Cache.records);
    // With the pointer null, later requests return null and a new start-up pass can create the
    // records again.
    s_Cache.records = nullptr;
}

// Constructing this static object registers the pair; nothing else in the code calls the two
// functions.
const RegisterRuntimeInitializeAndCleanup s_PatchIndexRegistration(&CreatePatchIndexRecords, &ReleasePatchIndexRecords,
                                                                   kRuntimeInitializeOrderDefault);

// The triangle list is temporary. Counting here, and not on each request, makes the build count
// show how often the cache had to do work.
void FillRecord(int32_t mask, TerrainPatchIndexRecord& record)
{
    dynamic_array<uint16_t> list(kMemTempAlloc);
    BuildTerrainPatchTriangleList(mask, list);
    FillTerrainPatchIndexRecord(list, record);
    ++s_Cache.builds;
}
} // namespace

void BuildTerrainPatchTriangleList(int32_t mask, dynamic_array<uint16_t>& out)
{
    out.clear();
    if (mask < 0 || mask >= kTerrainPatchEdgeMaskCount)
    {
        MORIX_LOG_ERROR("Terrain patch edge mask %d is outside 0..15", mask);
        return;
    }
    // Room for the largest case, all sides full: 16 * 16 cells of two triangles, 512 in all, or
    // 1536 indices. Stitching lowers this; with all four sides stitched there are 72 side, 16
    // corner and 392 inner triangles, 480 in all.
    out.reserve(3 * 512);
    const bool stitchedBeforeX = (mask & kTerrainPatchEdgeBeforeX) == 0, stitchedAfterX = (mask & kTerrainPatchEdgeAfterX) == 0;
    const bool stitchedAfterZ = (mask & kTerrainPatchEdgeAfterZ) == 0, stitchedBeforeZ = (mask & kTerrainPatchEdgeBeforeZ) == 0;
    // Each step covers two cells along the side with three triangles and skips the odd border
    // vertex, so the edge matches a neighbour with half as many vertices. For c = 0 the border
    // runs from (0, 2) straight to (0, 4), and (0, 3) is unused. The steps span 2 to 14; the
    // corner blocks fill the rest.
    for (int c = 0; stitchedBeforeX && c <= 10; c += 2)
    {
        Append(out, 1, c + 2, 0, c + 2, 1, c + 3);
        Append(out, 0, c + 2, 0, c + 4, 1, c + 3);
        Append(out, 0, c + 4, 1, c + 4, 1, c + 3);
    }
    for (int c = 0; stitchedAfterX && c <= 10; c += 2)
    {
        Append(out, 15, c + 2, 15, c + 3, 16, c + 2);
        Append(out, 16, c + 2, 15, c + 3, 16, c + 4);
        Append(out, 16, c + 4, 15, c + 3, 15, c + 4);
    }
    for (int c = 0; stitchedAfterZ && c <= 10; c += 2)
    {
        Append(out, c + 2, 16, c + 3, 15, c + 2, 15);
        Append(out, c + 3, 15, c + 2, 16, c + 4, 16);
        Append(out, c + 4, 16, c + 4, 15, c + 3, 15);
    }
    for (int c = 0; stitchedBeforeZ && c <= 10; c += 2)
    {
        Append(out, c + 2, 0, c + 2, 1, c + 3, 1);
        Append(out, c + 3, 1, c + 4, 0, c + 2, 0);
        Append(out, c + 4, 0, c + 3, 1, c + 4, 1);
    }
    for (const CornerBlock& corner : kCornerBlocks)
    {
        const bool xStitched = (mask & corner.xBit) == 0, zStitched = (mask & corner.zBit) == 0;
        if (xStitched && zStitched)
            Append(out, corner.both, 4);
        else if (xStitched)
            Append(out, corner.xOnly, 3);
        else if (zStitched)
            Append(out, corner.zOnly, 3);
    }
    // The regular grid gives up one row or column of cells for each stitched side, which the loops
    // and corner blocks above have filled. Stitching the side before X alone starts a at 1 and
    // leaves 15 * 16 cells.
    const int a0 = stitchedBeforeX ? 1 : 0, a1 = stitchedAfterX ? 15 : 16;
    const int b0 = stitchedBeforeZ ? 1 : 0, b1 = stitchedAfterZ ? 15 : 16;
    for (int b = b0; b < b1; ++b)
        for (int a = a0; a < a1; ++a)
        {
            // Two triangles per cell, wound the same way as those of the stitched sides, so the
            // whole patch faces one way.
            Append(out, a, b, a, b + 1, a + 1, b + 1);
            Append(out, a, b, a + 1, b + 1, a + 1, b);
        }
}

// Null means a mask outside 0 to 15 or a cache that does not exist at the time. Otherwise the
// record stays in place until clean-up, so callers may keep the pointer until then but must not
// free it.
const TerrainPatchIndexRecord* GetTerrainPatchIndexRecord(int32_t mask)
{
    if (mask < 0 || mask >= kTerrainPatchEdgeMaskCount)
    {
        MORIX_LOG_ERROR("Terrain patch edge mask %d is outside 0..15", mask);
        return nullptr;
    }
    if (s_Cache.records == nullptr)
        return nullptr;
    TerrainPatchIndexRecord& record = s_Cache.records[mask];
    if (record.indices == nullptr)
        FillRecord(mask, record);
    return &record;
}

void FillTerrainPatchIndexRecord(const dynamic_array<uint16_t>& list, TerrainPatchIndexRecord& record)
{
    // Frees what the record held, so it can be refilled without a leak. The record must therefore
    // be default-initialised or filled earlier, and an empty list leaves it empty.
    FreeTerrainPatchIndexRecord(record);
    if (list.empty())
        return;
    // Stripify works on 32-bit indices, so the list is widened for it. The values started out as
    // 16-bit ones, so narrowing them again below loses nothing.
    dynamic_array<uint32_t> wide(kMemTempAlloc);
    wide.resize_uninitialized(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        wide[i] = list[i];
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    // Where no single strip comes out the list itself is kept, so that the patch still draws.
    const bool stripped = Stripify(wide.data(), static_cast<uint32_t>(wide.size()), strip) && !strip.empty();
    const dynamic_array<uint32_t>& stored = stripped ? strip : wide;
    record.indices = static_cast<uint16_t*>(MORIX_MALLOC(kMemTerrain, sizeof(uint16_t) * stored.size()));
    for (size_t i = 0; i < stored.size(); ++i)
        record.indices[i] = static_cast<uint16_t>(stored[i]);
    record.count = static_cast<uint32_t>(stored.size());
    record.isTriangleList = !stripped;
}

void FreeTerrainPatchIndexRecord(TerrainPatchIndexRecord& record)
{
    if (record.indices != nullptr)
        MORIX_FREE(kMemTerrain, record.indices);
    // Resetting the pointer and count makes a second call on the same record do nothing.
    record = TerrainPatchIndexRecord();
}

// Gives a plain triangle list whichever form the record has, so callers need not look at the flag.
// An empty record gives an empty list.
void GetTerrainPatchIndexRecordTriangles(const TerrainPatchIndexRecord& record, dynamic_array<uint16_t>& out)
{
    out.clear();
    if (record.count == 0 || record.indices == nullptr)
        return;
    if (record.isTriangleList)
        out.assign(record.indices, record.indices + record.count);
    else
        AppendStripAsTriangleList(record.indices, record.count, out);
}

void GetTerrainPatchTriangleList(int32_t mask, dynamic_array<uint16_t>& out)
{
    out.clear();
    if (const TerrainPatchIndexRecord* record = GetTerrainPatchIndexRecord(mask))
        GetTerrainPatchIndexRecordTriangles(*record, out);
}

uint32_t GetTerrainPatchIndexBuildCount() { return s_Cache.builds; }

uint32_t BuildTerrainPatchChannelLayout(ChannelLayout& out)
{
    ChannelLayout table;
    const int32_t mask = kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTexCoord0;
    const uint32_t stride = BuildDefaultChannelLayout(mask, DefaultChannelFormats, table);
    // The second UV channel points at the same bytes as the first, so shaders reading either get
    // the same coordinates. The alias is added after the stride is computed, so the vertex does
    // not grow.
    table[kShaderChannelTexCoord1] = table[kShaderChannelTexCoord0];
    ChannelLayout::Assign(out, table);
    return stride;
}
} // namespace morix
