// A height mesh from hostile bytes through the height query's check and its sampling. Layout:
// vertex, index and node counts (uint16 each), cell size and climb (floats), the vertices
// (three floats), indices (int32), nodes (min, max, i, n), the bounds (centre, extent), then
// query points (three floats) to the end. What must hold: no read outside the mesh's arrays, no
// leak; a mesh the check refuses answers no height, an accepted one answers each point with a
// height no higher than the point plus the climb.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Foundation/Startup/FoundationLayer.h"
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"

namespace
{
using namespace morix;

struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    template<class T>
    bool Read(T& out)
    {
        if (size - at < sizeof(T))
            return false;
        std::memcpy(&out, data + at, sizeof(T));
        at += sizeof(T);
        return true;
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static const char* arguments[] = {*argc > 0 ? (*argv)[0] : "fuzz", "-systemallocator"};
    morix::InitializeFoundationLayer(2, arguments);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader reader{data, size};
    uint16_t vertexCount = 0, indexCount = 0, nodeCount = 0;
    float cellSize = 0.0f, climb = 0.0f;
    if (!reader.Read(vertexCount) || !reader.Read(indexCount) || !reader.Read(nodeCount) || !reader.Read(cellSize) || !reader.Read(climb))
        return 0;
    dynamic_array<HeightMeshData> meshes(kMemAI);
    HeightMeshData& mesh = meshes.emplace_back();
    for (uint16_t i = 0; i < vertexCount; ++i)
    {
        Vector3f v;
        if (!reader.Read(v))
            return 0;
        mesh.m_Vertices.push_back(v);
    }
    for (uint16_t i = 0; i < indexCount; ++i)
    {
        int32_t index;
        if (!reader.Read(index))
            return 0;
        mesh.m_Indices.push_back(index);
    }
    for (uint16_t i = 0; i < nodeCount; ++i)
    {
        HeightMeshBVNode node;
        if (!reader.Read(node.min) || !reader.Read(node.max) || !reader.Read(node.i) || !reader.Read(node.n))
            return 0;
        mesh.m_Nodes.push_back(node);
    }
    if (!reader.Read(mesh.m_Bounds.m_Center) || !reader.Read(mesh.m_Bounds.m_Extent))
        return 0;
    const bool sound = IsHeightMeshSound(mesh);
    dynamic_array<HeightmapData> heightmaps(kMemDynamicArray);
    HeightMeshQuery query;
    query.AddSurface(1, meshes, heightmaps, cellSize, climb, "fuzz");
    Vector3f point;
    while (reader.Read(point))
    {
        Vector3f p = point;
        const bool found = query.GetHeight(p);
        if (found && !sound)
            __builtin_trap();
        if (found && !(p.y < point.y + (climb > 0.0f ? climb : 0.0f) || !(std::isfinite(point.y) && std::isfinite(climb))))
            __builtin_trap();
    }
    return 0;
}
