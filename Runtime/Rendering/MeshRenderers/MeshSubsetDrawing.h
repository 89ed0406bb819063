#pragma once
// Drawing one sub-mesh of a mesh with the pass already applied: the shared path of the
// immediate script draws and the command buffers' mesh draws.
//
// Threads: the thread that renders, with that thread's device.

#include <cstdint>

namespace morix
{
class Mesh;
struct MeshDrawSource;

// Device buffers of a mesh edited since its last upload are brought up to date first.
void PrepareMeshDrawSource(MeshDrawSource& source, Mesh& mesh, Mesh* streamsMesh);
bool HasMeshVertexData(const MeshDrawSource& source);
// One sub-mesh of a prepared source (the index clamped to the last as unsigned, so a negative
// one takes the last).
void DrawMeshSubset(const MeshDrawSource& source, const Mesh& mesh, uint32_t channelMask, int32_t subMeshIndex);
// The same with the vertex streams of a second mesh bound after the first's.
void DrawMeshSubsetWithStreams(uint32_t channelMask, Mesh& mesh, int32_t subMeshIndex, Mesh* additionalStreams);
} // namespace morix
