#pragma once
// What the tests reach inside a NavMesh: counters and slot fields that only long runs would
// otherwise bring to their edges.

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
struct NavMeshTestAccess
{
    static void SetChangeCounter(NavMesh& mesh, uint32_t value) { mesh.m_ChangeCounter = value; }
    static void SetTileGeneration(NavMesh& mesh, int tile, uint32_t generation) { mesh.m_Tiles[tile].generation = generation; }
};
} // namespace morix
