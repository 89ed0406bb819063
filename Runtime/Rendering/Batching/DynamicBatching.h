#pragma once
// Dynamic batching of render-node runs: many small meshes are transformed into world space on
// the job workers, written with rebased 16-bit indices into the device's dynamic geometry buffer
// and drawn per group with one call and an identity world matrix.
//
//     DrawDynamicBatch(device, queue, entries, count, shaderChannels, batchChannels,
//                      firstMesh->vertexData.GetChannelFormats(), kMeshTopologyTriangles);
//
// The caller chooses the run: mesh nodes whose meshes have index bytes and sub-meshes, carry the
// dynamic-batching flag, give the same batch channel mask (FillChannelMaskGaps of the shader's
// channels, restricted to the mesh's) and the same colour/texture-coordinate formats as the first
// mesh (MeshSharedData::MatchesChannelFormats), share one topology (not line strips), and have no
// odd negative scale. The batch holds one reference on each mesh it reads until every group has
// been drawn, and gives it back through the device.
//
// Threads: DrawDynamicBatch on the thread that draws the nodes, through its device; the combine
// jobs on the job workers, each writing only its own record's regions.

#include <cstdint>

#include "Runtime/Rendering/Renderers/BatchEntry.h"

namespace morix
{
class GfxDevice;
class RenderNodeQueue;
struct ChannelFormats;
enum MeshTopology : int32_t;

// Draws the run of count entries (count > 0). formats: the first mesh's channel formats, used
// for the channels of the batch mask; channels the shader and the device need that the batch
// lacks are added with default values.
void DrawDynamicBatch(GfxDevice& device, const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count,
                      uint32_t shaderChannelMask, uint32_t batchChannelMask, const ChannelFormats& formats, MeshTopology topology);
// The same with the chunk budget of the given job worker count (max(32000 / workers, 4000)
// indices per chunk; 0 counts as one worker). DrawDynamicBatch passes GetJobWorkerCount().
void DrawDynamicBatchForWorkers(GfxDevice& device, const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count,
                                uint32_t shaderChannelMask, uint32_t batchChannelMask, const ChannelFormats& formats, MeshTopology topology,
                                int32_t workerCount);
} // namespace morix
