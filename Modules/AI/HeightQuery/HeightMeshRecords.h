#pragma once
// The height records baked navigation data carries beside its tiles: triangle meshes of the real
// walkable ground with a box tree, and the terrains whose heightmaps give the ground height. The
// data asset stores them (and defines their transfer); the height query reads them in place.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
// A node of a height mesh's box tree, stored depth first, parent first. A leaf (i >= 0) holds the
// n triangles from triangle i on; an inner node holds minus the number of nodes below it, so
// stepping forward by -i reaches the last node of its subtree.
struct HeightMeshBVNode
{
    static constexpr const char* kTypeName = "HeightMeshBVNode";
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Vector3f min;
    Vector3f max;
    int32_t i = 0;
    int32_t n = 0;
};

struct HeightMeshData
{
    static constexpr const char* kTypeName = "HeightMeshData";
    static constexpr bool kTriviallyRelocatable = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    HeightMeshData() : m_Vertices(kMemDynamicArray), m_Indices(kMemDynamicArray), m_Nodes(kMemDynamicArray) {}

    dynamic_array<Vector3f> m_Vertices;
    dynamic_array<int32_t> m_Indices; // three per triangle
    dynamic_array<HeightMeshBVNode> m_Nodes;
    AABB m_Bounds;
};

// A terrain under the data: its position in the data's space and its terrain data object.
struct HeightmapData
{
    static constexpr const char* kTypeName = "HeightmapData";
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Vector3f position;
    InstanceID terrainData = 0;
};
} // namespace morix
