#include "Runtime/Rendering/Batching/StaticBatching.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedPass.h"

namespace morix
{
namespace
{
// Ranges kept on the stack; longer runs take a temporary block.
constexpr uint32_t kStaticRangesOnStack = 62;

const SubMesh& ClampedSubMesh(const SubMesh* subMeshes, uint32_t subMeshCount, int32_t index)
{
    const uint32_t last = subMeshCount - 1;
    return subMeshes[index < 0 ? 0u : std::min(static_cast<uint32_t>(index), last)];
}

// Whether the sub-mesh joins the range its predecessor is drawn in: it must follow it in the
// index data, and both be triangle lists (or quads a hull or domain program draws as patches).
// Quads drawn through their triangle-list copies are kept one range each: those copies lie in
// another part of the index data.
bool ContinuesRange(const SubMesh& previous, const SubMesh& current, bool tessellating)
{
    if (current.firstByte != previous.firstByte + 2u * previous.indexCount || current.topology != previous.topology)
        return false;
    return current.topology == kMeshTopologyTriangles || (current.topology == kMeshTopologyQuads && tessellating);
}
} // namespace

void DrawStaticBatch(GfxDevice& device, const SubMesh* subMeshes, uint32_t subMeshCount, const MeshDrawStreams& source,
                     const BatchEntry* entries, uint32_t count, uint32_t shaderChannelMask, Matrix4x4f matrix)
{
    (void)shaderChannelMask; // the declaration of the prepared streams already names the channels
    if (subMeshes == nullptr || subMeshCount == 0 || entries == nullptr || count == 0)
        return;
    device.SetWorldMatrixAndType(matrix, 0);
    const bool tessellating =
        device.IsShaderStageActive(kShaderStageHull) || device.IsShaderStageActive(kShaderStageDomain);

    DrawBuffersRange onStack[kStaticRangesOnStack];
    DrawBuffersRange* ranges = onStack;
    if (count > kStaticRangesOnStack)
    {
        ranges = static_cast<DrawBuffersRange*>(
            MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, sizeof(DrawBuffersRange) * size_t(count), alignof(DrawBuffersRange)));
        if (ranges == nullptr)
            return;
    }

    uint32_t rangeCount = 0;
    const SubMesh* previous = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const SubMesh& subMesh = ClampedSubMesh(subMeshes, subMeshCount, entries[i].subMeshIndex);
        if (previous != nullptr && ContinuesRange(*previous, subMesh, tessellating))
        {
            DrawBuffersRange& range = ranges[rangeCount - 1];
            range.indexCount += subMesh.indexCount;
            const uint32_t end = std::max(range.firstVertex + range.vertexCount, subMesh.firstVertex + subMesh.vertexCount);
            range.firstVertex = std::min(range.firstVertex, subMesh.firstVertex);
            range.vertexCount = end - range.firstVertex;
        }
        else
        {
            DrawBuffersRange& range = ranges[rangeCount++];
            range = DrawBuffersRange();
            const bool fromListCopy =
                tessellating ? subMesh.topology == kMeshTopologyTriangleStrip : subMesh.topology == kMeshTopologyQuads;
            range.topology = fromListCopy ? kPrimitiveTriangles : static_cast<GfxPrimitiveType>(subMesh.topology);
            range.firstIndexByte = fromListCopy ? subMesh.listFirstByte : subMesh.firstByte;
            range.indexCount = fromListCopy ? subMesh.listIndexCount : subMesh.indexCount;
            range.baseVertex = subMesh.baseVertex;
            range.firstVertex = subMesh.firstVertex;
            range.vertexCount = subMesh.vertexCount;
        }
        previous = &subMesh;
    }

    GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
    int strides[kMaxMeshDrawStreams] = {};
    const int streamCount = std::clamp(source.streamCount, 0, kMaxMeshDrawStreams);
    for (int s = 0; s < streamCount; ++s)
    {
        buffers[s] = source.streams[s].buffer;
        strides[s] = source.streams[s].stride;
    }
    device.DrawMeshBuffers(source.indexBuffer, buffers, strides, streamCount, ranges, static_cast<int>(rangeCount), source.declaration, 1);
    if (ranges != onStack)
        MORIX_FREE(kMemTempAlloc, ranges);
}
} // namespace morix
