#include "Runtime/Rendering/Batching/DynamicBatching.h"

#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
void DrawDynamicBatch(GfxDevice& device, const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count,
                      uint32_t shaderChannelMask, uint32_t, const ChannelFormats&, MeshTopology)
{
    // Each node drawn on its own until the combined path is in.
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(static_cast<int32_t>(entries[i].nodeIndex));
        const MeshDrawSource* source = static_cast<const MeshDrawSource*>(node.customData);
        if (source == nullptr || source->sharedData == nullptr)
            continue;
        MeshDrawStreams streams;
        MeshDrawRange range;
        const uint32_t subMesh = entries[i].subMeshIndex < 0 ? 0u : static_cast<uint32_t>(entries[i].subMeshIndex);
        if (!source->PrepareDraw(shaderChannelMask, subMesh, streams, range, false))
            continue;
        GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
        int strides[kMaxMeshDrawStreams] = {};
        for (int s = 0; s < streams.streamCount && s < kMaxMeshDrawStreams; ++s)
        {
            buffers[s] = streams.streams[s].buffer;
            strides[s] = streams.streams[s].stride;
        }
        device.SetWorldMatrixAndType(node.renderData.worldMatrix, node.renderData.transformType);
        device.DrawMeshBuffers(streams.indexBuffer, buffers, strides, streams.streamCount, &range, 1, streams.declaration, 1);
    }
}
} // namespace morix
