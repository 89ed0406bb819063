#pragma once
// Mesh particles: every particle, in draw order, becomes a transformed copy of one mesh (the
// first of the list, or one of up to four picked by the particle's own seed), its vertices
// written by the mesh vertex writers and its triangles appended with the particle's first vertex
// number added. The particle's matrix comes from the render alignment (the fixed one of view,
// world or local, or per particle towards the camera or along the velocity), its rotation (three
// angles turned z, x, then y, or an angle about its axis), its size and the system scale; the
// pivot is added in mesh space (x, -z, y) times the size, before the matrix.
//
// Copies stop before the particle whose vertices would reach the index limit (65535 without
// 32-bit index buffers) or pass the range the preparation reserved; reserved indices left over
// are written as degenerate triangles, so the draw never reads unwritten memory.
//
// A geometry job's worker thread: reads the store, the meshes and the snapshots, writes only
// the system's vertex and index ranges. Stream rows up to 2000 bytes live on the stack.

#include <cstdint>

#include "Modules/ParticleSystem/Geometry/ParticleRenderRecords.h"
#include "Modules/ParticleSystem/Particles/ParticleTextureSheetView.h"

namespace morix
{
class ParticleStore;
struct ParticleRenderScratch;

struct MeshParticleGeometryInput
{
    const MeshParticleList* meshes = nullptr;
    const ParticleRenderSnapshot* render = nullptr;
    const ParticleParameterSnapshot* parameters = nullptr;
    const ParticleStore* store = nullptr;
    const ParticleRenderScratch* scratch = nullptr;
    // The texture sheet (its sprites in sprite mode) and whether the shape module turns particles
    // towards their direction (their three angles are then negated).
    ParticleTextureSheetView sheet;
    bool alignToDirection = false;
    uint8_t* vertices = nullptr;
    // In the list's index format.
    void* indices = nullptr;
    // The reserved range: vertices of the snapshot's stride and indices.
    uint32_t vertexCapacity = 0;
    uint32_t indexCapacity = 0;
    bool has32BitIndexBuffers = true;
};

struct MeshParticleGeometryResult
{
    uint32_t particles = 0;
    uint32_t vertices = 0;
    uint32_t indices = 0;
};

MeshParticleGeometryResult GenerateMeshParticleGeometry(const MeshParticleGeometryInput& input);
MeshParticleGeometryResult GenerateRandomMeshParticleGeometry(const MeshParticleGeometryInput& input);

// The mesh of a particle among count (1 to 4): the first k with k w <= r <= (k + 1) w in single
// precision, w = 1 / count and r the particle's draw of seed - 1135456673; a draw in no interval
// takes the last mesh.
uint32_t PickMeshParticleEntry(uint32_t seed, uint32_t count);
} // namespace morix
