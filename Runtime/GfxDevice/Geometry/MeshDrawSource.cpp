/*
 * Turns a recorded mesh draw into what the device binds: an index buffer, up to four vertex
 * streams, a vertex declaration and an index range. FillStreams does the shared work, appending
 * the mesh's streams, then the second mesh's, the extra normals and finally a stream of default
 * values, while it tracks which channels the data supplies. The declaration is looked up last
 * because it depends on the final channel mask and second layout. PrepareDraw adds the sub-mesh's
 * range, and Release ends the record's hold on the geometry.
 */
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"

namespace morix
{
namespace
{
// Tessellation stages: strips are then drawn from their list copy, quads as quads.
constexpr int32_t kDrawSourceHullStage = 4;
constexpr int32_t kDrawSourceDomainStage = 5;

void ReportTooManyDrawStreams(const MeshBuffers& buffers)
{
    // The flag sits in the buffer set, so a draw repeated each frame logs once, while a newly made
    // set can report again.
    if (buffers.MarkTooManyStreamsReported())
        MORIX_LOG_ERROR("Mesh draw: the mesh's streams, its second mesh's, extra normals and default values need more than %d vertex "
                        "streams; the draw is skipped",
                        kMaxMeshDrawStreams);
}
} // namespace

bool MeshDrawStreams::Append(GfxBuffer* buffer, int32_t stride)
{
    // The count may come from a caller's own table (streamsOnly), so both ends are checked before
    // it is used as an index.
    if (streamCount < 0 || streamCount >= kMaxMeshDrawStreams)
        return false;
    streams[streamCount] = Stream{buffer, stride};
    ++streamCount;
    return true;
}

// Missing channels are the requested bits without the present ones. With requested 0b1011 and
// present 0b0011, bit 3 is missing, and a stream is added only if vertexChannelsNeedingData also
// has bit 3. A true result therefore does not mean that a stream was added.
bool AddDefaultVertexStream(GfxDevice* device, MeshDrawStreams& streams, uint32_t vertexCount, uint32_t requestedChannels,
                            uint32_t presentChannels)
{
    // Most draws find every channel they read: the capabilities are not asked then.
    if ((requestedChannels & ~presentChannels) == 0 || device == nullptr ||
        (requestedChannels & ~presentChannels & GraphicsCapabilitiesInstance().vertexChannelsNeedingData) == 0)
        return true;
    uint32_t stride = 0;
    GfxDevice::GetDefaultVertexElement(kDefaultVertexBufferBytes, stride);
    // Clamped to the largest int so that the cast cannot turn a huge count negative.
    const int count = static_cast<int>(std::min<uint32_t>(vertexCount, 0x7FFFFFFFu));
    GfxBuffer* buffer = device->GetDefaultVertexBuffer(kDefaultVertexBufferBytes, count);
    // A device without default buffers feeds the missing channels itself.
    if (buffer == nullptr)
        return true;
    return streams.Append(buffer, static_cast<int32_t>(stride));
}

bool AddDefaultVertexStreamForRange(GfxDevice* device, MeshDrawStreams& streams, const MeshDrawRange& range, uint32_t requestedChannels,
                                    uint32_t presentChannels)
{
    // The default buffer must reach the highest vertex the range can address, not just hold the
    // range's own count: base 100, first 20 and count 30 need 150 vertices. The sum is made in 64
    // bits and then clamped, so it cannot wrap round to a small number.
    const uint64_t vertexCount = uint64_t(range.baseVertex) + range.firstVertex + range.vertexCount;
    return AddDefaultVertexStream(device, streams, static_cast<uint32_t>(std::min<uint64_t>(vertexCount, 0xFFFFFFFFu)), requestedChannels,
                                  presentChannels);
}

void MeshDrawSource::Release()
{
    // The four release functions accept null, so a partly filled record is fine. The override and
    // normals buffers are not counted here, just forgotten. Clearing the record makes a second
    // call harmless.
    ReleaseMeshSharedData(sharedData);
    ReleaseMeshSharedData(secondSharedData);
    ReleaseMeshBuffers(buffers);
    ReleaseMeshBuffers(secondBuffers);
    *this = MeshDrawSource();
}

bool MeshDrawSource::FillStreams(uint32_t channelMask, MeshDrawStreams& out, bool streamsOnly, bool useExtraNormals) const
{
    VertexLayout* layout = buffers != nullptr ? buffers->GetVertexLayout() : nullptr;
    if (layout == nullptr || sharedData == nullptr || sharedData->vertexData.GetVertexCount() == 0)
    {
        out = MeshDrawStreams();
        return false;
    }
    if (!streamsOnly)
    {
        out.indexBuffer = buffers->GetIndexBuffer();
        out.streamCount = 0;
    }

    bool fits = true;
    uint32_t present = sharedData->vertexData.GetChannelMask();
    // Streams are taken up to the first empty slot. Once an Append fails, the short circuit stops
    // further ones and fits stays false, which refuses the whole draw below.
    for (int stream = 0; stream < 4 && buffers->GetVertexStream(stream).buffer != nullptr; ++stream)
        fits = fits && out.Append(buffers->GetVertexStream(stream).buffer, buffers->GetVertexStream(stream).stride);
    if (stream0Override != nullptr)
    {
        // The override takes the place of the mesh's first stream with its stride.
        out.streams[0].buffer = stream0Override;
        // A mesh without vertex buffers leaves the count at 0, and the override would then not be
        // counted as a stream.
        if (out.streamCount == 0)
            out.streamCount = 1;
    }

    const VertexLayout* secondLayout = nullptr;
    if (secondBuffers != nullptr && secondBuffers->GetVertexStream(0).buffer != nullptr)
    {
        for (int stream = 0; stream < 4 && secondBuffers->GetVertexStream(stream).buffer != nullptr; ++stream)
            fits = fits && out.Append(secondBuffers->GetVertexStream(stream).buffer, secondBuffers->GetVertexStream(stream).stride);
        // Channels the second mesh supplies count as present, so no default stream is added for
        // them.
        if (secondSharedData != nullptr)
            present |= secondSharedData->vertexData.GetChannelMask();
        secondLayout = secondBuffers->GetVertexLayout();
    }

    if (useExtraNormals && extraNormals != nullptr && out.streamCount < kMaxMeshDrawStreams)
    {
        // The normals are read with stream 0's stride, so their buffer must be spaced the same
        // way: with a stride of 32, one normal every 32 bytes.
        out.Append(extraNormals, out.streams[0].stride);
        // Marks normals as both requested and present: the declaration then includes them and the
        // default stream does not stand in for them.
        channelMask |= kShaderChannelMaskNormal;
        present |= kShaderChannelMaskNormal;
        // The normals stream reads as the predefined normals-only layout: Float x3 at offset 0.
        MeshVertexFormatManager* manager = GetMeshVertexFormatManager();
        secondLayout = manager != nullptr ? manager->GetLayoutForChannels(kShaderChannelMaskNormal) : nullptr;
    }

    if (!streamsOnly && fits)
    {
        // Runs after every other source has added to present; any earlier, it could add defaults
        // for channels that a later stream supplies.
        fits = AddDefaultVertexStream(CurrentGfxDevice(), out, sharedData->vertexData.GetVertexCount(), channelMask, present);
        if (fits)
            out.declaration = layout->GetVertexDeclaration(channelMask, secondLayout, kVertexLayoutFlagsNone);
    }
    if (!fits)
    {
        ReportTooManyDrawStreams(*buffers);
        // A refused draw leaves an empty table, so no partial set of streams can be bound.
        out = MeshDrawStreams();
        return false;
    }
    return out.indexBuffer != nullptr || out.streamCount != 0;
}

bool MeshDrawSource::PrepareStreams(uint32_t channelMask, MeshDrawStreams& out, bool streamsOnly, bool useExtraNormals) const
{
    return FillStreams(channelMask, out, streamsOnly, useExtraNormals);
}

bool MeshDrawSource::PrepareDraw(uint32_t channelMask, uint32_t subMesh, MeshDrawStreams& out, MeshDrawRange& range, bool streamsOnly) const
{
    if (!FillStreams(channelMask, out, streamsOnly, false))
        return false;
    const dynamic_array<SubMesh>& subMeshes = sharedData->subMeshes;
    // Also keeps size() - 1 below from wrapping round. On this return out is already filled but
    // range is untouched, so callers must go by the result.
    if (subMeshes.empty())
        return false;
    const SubMesh& entry = subMeshes[std::min<size_t>(subMesh, subMeshes.size() - 1)];

    GfxDevice* device = CurrentGfxDevice();
    const bool tessellating = device != nullptr && (device->IsShaderActive(static_cast<ShaderStage>(kDrawSourceHullStage)) ||
                                                    device->IsShaderActive(static_cast<ShaderStage>(kDrawSourceDomainStage)));
    // Picks the index form. Without tessellation quads use their triangle-list copy and strips
    // draw as they are; with a hull or domain stage active it is the other way round. The other
    // topologies use their own indices in both cases.
    const bool fromListCopy = tessellating ? entry.topology == kMeshTopologyTriangleStrip : entry.topology == kMeshTopologyQuads;
    range = MeshDrawRange();
    // The cast relies on GfxPrimitiveType numbering its values as MeshTopology does; a change to
    // one enum must be matched in the other.
    range.topology = fromListCopy ? kPrimitiveTriangles : static_cast<GfxPrimitiveType>(entry.topology);
    range.firstIndexByte = fromListCopy ? entry.listFirstByte : entry.firstByte;
    range.indexCount = fromListCopy ? entry.listIndexCount : entry.indexCount;
    // The vertex range is the same for both index forms; just the topology, first byte and index
    // count differ.
    range.baseVertex = entry.baseVertex;
    range.firstVertex = entry.firstVertex;
    range.vertexCount = entry.vertexCount;
    return true;
}
} // namespace morix
