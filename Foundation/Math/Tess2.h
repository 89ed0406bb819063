#pragma once
// The part of libtess2's C interface the outline tessellation calls (Debian ships the library
// as libtess2-tulip-5.4 without a header). Coordinates are floats and indices ints; an
// element slot that is not used holds kTessUndefined. The engine does not link the library:
// GetTess2 opens it at the first tessellation (Foundation/Platform/FirstUseLibrary.h).

extern "C"
{
    struct TESStesselator;
    struct TESSalloc;

    // A null allocator selects the library's default.
    TESStesselator* tessNewTess(TESSalloc* allocator);
    void tessDeleteTess(TESStesselator* tessellator);
    // count vertices of size coordinates each, stride bytes apart.
    void tessAddContour(TESStesselator* tessellator, int size, const void* pointer, int stride, int count);
    // Returns 1 on success. normal may be null (computed from the input).
    int tessTesselate(TESStesselator* tessellator, int windingRule, int elementType, int polySize, int vertexSize, const float* normal);
    int tessGetVertexCount(TESStesselator* tessellator);
    const float* tessGetVertices(TESStesselator* tessellator);
    const int* tessGetVertexIndices(TESStesselator* tessellator);
    int tessGetElementCount(TESStesselator* tessellator);
    const int* tessGetElements(TESStesselator* tessellator);
}

namespace morix
{
constexpr int kTessWindingOdd = 0;
constexpr int kTessWindingNonZero = 1;
constexpr int kTessPolygons = 0;
constexpr int kTessUndefined = ~0;

struct Tess2Functions
{
    decltype(&tessNewTess) newTess;
    decltype(&tessDeleteTess) deleteTess;
    decltype(&tessAddContour) addContour;
    decltype(&tessTesselate) tesselate;
    decltype(&tessGetVertexCount) getVertexCount;
    decltype(&tessGetVertices) getVertices;
    decltype(&tessGetElementCount) getElementCount;
    decltype(&tessGetElements) getElements;
};
// The process's libtess2 (any thread); null, logged once, when it is not there.
const Tess2Functions* GetTess2();
} // namespace morix
