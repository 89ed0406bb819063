/*
 * Draws one sub-mesh on the calling thread's device from a counted draw record. The record is
 * filled first, after pending mesh edits are uploaded; a draw then asks it for streams and a range
 * and hands those to the device. DrawMeshSubsetWithStreams runs the whole sequence for a single
 * draw, while the other functions leave the record's release to the caller.
 */
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"

#include <algorithm>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"

namespace morix
{
// The uploads come first because filling the record takes the buffers the meshes have at that
// moment. The record must be empty on entry and needs a Release afterwards.
void PrepareMeshDrawSource(MeshDrawSource& source, Mesh& mesh, Mesh* streamsMesh)
{
    if ((mesh.GetDirtyFlags() & (kMeshDirtyVertices | kMeshDirtyIndices)) != 0)
        mesh.UploadToGpu();
    if (streamsMesh != nullptr && (streamsMesh->GetDirtyFlags() & (kMeshDirtyVertices | kMeshDirtyIndices)) != 0)
        streamsMesh->UploadToGpu();
    FillMeshDrawSource(source, mesh, streamsMesh, 0, 0, 0);
}

bool HasMeshVertexData(const MeshDrawSource& source) { return source.buffers != nullptr && source.sharedData != nullptr; }

void DrawMeshSubset(const MeshDrawSource& source, const Mesh& mesh, uint32_t channelMask, int32_t subMeshIndex)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const uint32_t count = mesh.GetSubMeshCount();
    // A sub-mesh index of -1 becomes 4294967295 and is clamped to 3 for a mesh of 4. The zero test
    // is needed because count - 1 would wrap around for an empty mesh.
    const uint32_t subMesh = count == 0 ? 0u : std::min(static_cast<uint32_t>(subMeshIndex), count - 1);
    // This build's primitives have no patch form: a hull or domain program draws the
    // sub-mesh's own range.
    MeshDrawStreams streams;
    MeshDrawRange range;
    if (!source.PrepareDraw(channelMask, subMesh, streams, range, false) || range.vertexCount == 0)
        return;
    // Slots past the source's streams stay null with stride 0.
    GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
    int strides[kMaxMeshDrawStreams] = {};
    for (int i = 0; i < streams.streamCount && i < kMaxMeshDrawStreams; ++i)
    {
        buffers[i] = streams.streams[i].buffer;
        strides[i] = streams.streams[i].stride;
    }
    device->DrawMeshBuffers(streams.indexBuffer, buffers, strides, streams.streamCount, &range, 1, streams.declaration, 1);
}

void DrawMeshSubsetWithStreams(uint32_t channelMask, Mesh& mesh, int32_t subMeshIndex, Mesh* additionalStreams)
{
    MeshDrawSource source;
    PrepareMeshDrawSource(source, mesh, additionalStreams);
    if (HasMeshVertexData(source))
        DrawMeshSubset(source, mesh, channelMask, subMeshIndex);
    // Released even when nothing was drawn, because filling the record takes references whether or
    // not there are buffers.
    source.Release();
}

void ResetDrawBaseInstance(GfxDevice& device)
{
    // The name is looked up once, on the first call, and the ID is reused afterwards.
    static const int32_t baseInstanceID = ShaderPropertyNameToID("morix_BaseInstanceID");
    ShaderPropertyStore* base = ShaderPropertyStore::Create(kMemTempJobAlloc);
    base->SetFloat(baseInstanceID, kShaderPropertyFlagsNone, 0.0f);
    // The store is released right after this call, so the device is given it through the copying
    // form.
    device.SetShaderPropertiesCopied(AsPropertyBlock(*base));
    base->Release();
}

bool DrawMeshSubsetIndirect(const MeshDrawSource& source, uint32_t channelMask, uint32_t subMeshIndex,
                            const ShaderPropertyStore* properties, GfxBuffer* arguments, uint32_t argumentsOffset)
{
    GfxDevice* device = CurrentGfxDevice();
    MeshDrawStreams streams;
    MeshDrawRange range;
    if (device == nullptr || !source.PrepareDraw(channelMask, subMeshIndex, streams, range, false))
        return false;
    // Set only after the draw has been prepared, so a false return leaves the device's properties
    // as they were.
    if (properties != nullptr)
        device->SetShaderPropertiesShared(AsPropertyBlock(*properties));
    GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
    int strides[kMaxMeshDrawStreams] = {};
    for (int s = 0; s < streams.streamCount && s < kMaxMeshDrawStreams; ++s)
    {
        buffers[s] = streams.streams[s].buffer;
        strides[s] = streams.streams[s].stride;
    }
    // Only the topology of the range is used; the index and instance counts come from the
    // arguments buffer.
    device->DrawBuffersIndirect(streams.indexBuffer, buffers, strides, streams.streamCount, streams.declaration, channelMask,
                                range.topology, arguments, argumentsOffset);
    return true;
}
} // namespace morix
