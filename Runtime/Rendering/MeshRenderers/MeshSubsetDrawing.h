#pragma once
// Drawing one sub-mesh of a mesh with the pass already applied: the shared path of the
// immediate script draws and the command buffers' mesh draws.
//
// Threads: the thread that renders, with that thread's device.

#include <cstdint>

namespace morix
{
class GfxDevice;
class Mesh;
class ShaderPropertyStore;
struct GfxBuffer;
struct MeshDrawSource;

// Device buffers of a mesh edited since its last upload are brought up to date first.
void PrepareMeshDrawSource(MeshDrawSource& source, Mesh& mesh, Mesh* streamsMesh);
bool HasMeshVertexData(const MeshDrawSource& source);
// One sub-mesh of a prepared source (the index clamped to the last as unsigned, so a negative
// one takes the last).
void DrawMeshSubset(const MeshDrawSource& source, const Mesh& mesh, uint32_t channelMask, int32_t subMeshIndex);
// The same with the vertex streams of a second mesh bound after the first's.
void DrawMeshSubsetWithStreams(uint32_t channelMask, Mesh& mesh, int32_t subMeshIndex, Mesh* additionalStreams);

// Indirect draws count their instances from "morix_BaseInstanceID" 0: a draw of another kind
// may have left its own first instance behind.
void ResetDrawBaseInstance(GfxDevice& device);
// One sub-mesh of a prepared source (an index past the last takes the last) with the counts
// the arguments buffer holds at the offset; the properties, when given, go to the device once
// the draw can be made. False when the source yields no draw.
bool DrawMeshSubsetIndirect(const MeshDrawSource& source, uint32_t channelMask, uint32_t subMeshIndex,
                            const ShaderPropertyStore* properties, GfxBuffer* arguments, uint32_t argumentsOffset);
} // namespace morix
