// A tile blob from hostile bytes carved by obstacles read from the input's tail, through the
// carving jobs' tile cut (its surface at the world's origin). The first byte gives the obstacle count (0 to 3); each obstacle is 29 bytes
// at the end: its shape byte, centre (3 floats), turn about the up axis (1 float) and half
// extents (3 floats). What must hold: no read outside the blob, no leak, no overflowing index;
// a blob the mesh would refuse is a wrong format; a carved result passes the mesh's tile check
// and is accepted and removed again by a mesh.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/FoundationLayer.h"
#include "Modules/AI/Geometry/ObstacleShapes.h"
#include "Modules/AI/NavMesh/Carving/CarveTile.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshTileData.h"

namespace
{
using namespace morix;

constexpr size_t kObstacleBytes = 29;

float ReadFloat(const uint8_t* at)
{
    float value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static const char* arguments[] = {*argc > 0 ? (*argv)[0] : "fuzz", "-systemallocator"};
    morix::InitializeFoundationLayer(2, arguments);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const size_t count = data[0] % 4;
    if (size < 1 + count * kObstacleBytes)
        return 0;
    std::vector<CarveShape> obstacles;
    const uint8_t* tail = data + size - count * kObstacleBytes;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* at = tail + i * kObstacleBytes;
        const float angle = ReadFloat(at + 13);
        const float c = std::cos(angle), s = std::sin(angle);
        CarveShape o;
        o.shape = int32_t(at[0] % 3);
        o.center = Vector3f(ReadFloat(at + 1), ReadFloat(at + 5), ReadFloat(at + 9));
        o.axisX = Vector3f(c, 0, s);
        o.axisY = Vector3f(0, 1, 0);
        o.axisZ = Vector3f(-s, 0, c);
        o.extents = Vector3f(ReadFloat(at + 17), ReadFloat(at + 21), ReadFloat(at + 25));
        const Vector3f half = o.shape == 0 ? CapsuleWorldExtents(o.extents, o.axisX, o.axisY, o.axisZ)
                                           : BoxWorldExtents(o.extents, o.axisX, o.axisY, o.axisZ);
        o.boundsMin = o.center - half;
        o.boundsMax = o.center + half;
        obstacles.push_back(o);
    }
    const size_t blobSize = size - 1 - count * kObstacleBytes;
    auto* blob = static_cast<uint8_t*>(MORIX_MALLOC(kMemAI, blobSize > 0 ? blobSize : 1));
    std::memcpy(blob, data + 1, blobSize);
    uint8_t* carved = nullptr;
    int32_t carvedSize = 0;
    const CarveTileStatus result = CarveTile(&carved, &carvedSize, blob, int32_t(blobSize), obstacles.data(), int32_t(obstacles.size()),
                                             2.0f, 0.3f, 0.5f / 64.0f, Vector3f(0, 0, 0), Quaternionf::identity());
    // Only a carved tile has a blob; the store fails only when memory runs out.
    if ((carved != nullptr) != (result == kCarveTileCarved && carvedSize > 0) || result == kCarveTileRetry)
        std::abort();
    if (carved != nullptr)
    {
        NavMeshTileHeader header;
        std::memcpy(&header, carved, sizeof(header));
        NavMeshTileLayout layout{};
        if (!ComputeNavMeshTileLayout(header, layout) || layout.size != uint64_t(carvedSize) ||
            !ValidateNavMeshTileSections(carved, header, layout))
            std::abort();
        NavMesh mesh;
        NavMeshBuildSettings settings;
        const int surface = mesh.AddSurface(1, settings, Vector3f(0, 0, 0), Quaternionf::identity());
        PolygonRef ref = 0;
        const NavMeshStatus added = mesh.AddTile(carved, int(carvedSize), kNavMeshTileNoFlags, surface, &ref);
        if (NavMeshStatusFailed(added))
        {
            fprintf(stderr, "AddTile %x polys %d verts %d\n", added, header.polygonCount, header.vertexCount);
            std::abort();
        }
        mesh.RemoveTile(ref, surface, nullptr, nullptr);
        MORIX_FREE(kMemAI, carved);
    }
    MORIX_FREE(kMemAI, blob);
    return 0;
}
