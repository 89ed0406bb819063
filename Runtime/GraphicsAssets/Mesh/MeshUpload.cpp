// The device copy of a mesh: one buffer per vertex stream, the index buffer (quads and strips
// as triangle lists appended after the mesh's own indices), the vertex layout, and the skin
// buffers GPU skinning reads.
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/QuadIndices.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Mesh/IndexTools/StripToTriangleList.h"
#include "Runtime/GraphicsAssets/Mesh/MeshIndexAccess.h"

namespace morix
{
namespace
{
// Device buffer targets the mesh asks for.
constexpr int32_t kMeshBufferTargetVertices = 1;
constexpr int32_t kMeshBufferTargetIndices = 2;
constexpr int32_t kMeshBufferTargetSkin = 4;
// Given to a stream only while GPU skinning is active, the mesh has skin data and the stream holds
// a skinned channel; otherwise the plain vertex target is used, with id 0.
constexpr int32_t kMeshBufferTargetSkinnedVertices = 5;
// Streams holding any of these are read by GPU skinning: position, normal, tangent.
constexpr uint32_t kMeshSkinnedChannels = 0x83;

// A descriptor as the device keeps it: size, target, usage, the second usage flag (in the
// descriptor's flags word), the element stride (which the device reads: an index buffer of
// stride 4 holds 32-bit indices), buffer id.
GfxBufferDesc MakeMeshBufferDesc(uint64_t size, int32_t target, int32_t usage, int32_t secondUsage, int32_t stride, uint64_t id)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.usage = usage;
    desc.stride = stride;
    desc.flags = secondUsage;
    desc.reserved = static_cast<int32_t>(id);
    return desc;
}

// The buffer id takes part in the match, so a stream that gets a different id from one upload to
// the next is recreated even when its size and stride are unchanged.
bool SameUploadDesc(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    return a.size == b.size && a.target == b.target && a.usage == b.usage && a.stride == b.stride && a.flags == b.flags &&
           a.reserved == b.reserved;
}

// Only dynamic buffers are refilled in place.
bool KeepsUploadBuffer(const GfxBuffer* buffer, const GfxBufferDesc& desc)
{
    // UploadToGpu passes usage 1 for dynamic meshes and 0 for the rest, so a static buffer is
    // always recreated. A dynamic stream of 100 vertices at stride 32 is 3200 bytes and is
    // refilled while that holds; with 101 vertices the size is 3232 and a new buffer replaces it.
    return buffer != nullptr && SameUploadDesc(buffer->desc, desc) && (desc.usage == 1 || desc.usage == 2);
}

// Decides both the target of the skinned vertex streams and that of the skin buffers, so the two
// have to keep asking this one function to agree.
bool GpuSkinningActive()
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    return caps.hasGPUSkinning && (caps.shaderCaps & kShaderRequireCompute) != 0;
}

// A float whose exponent bits are all ones is an infinity or a NaN. Testing the bits also works
// where the compiler is allowed to assume that floats are finite, which can fold an ordinary
// comparison away.
bool AbnormalBoundsValue(float squaredLength)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &squaredLength, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u;
}

template<class Index>
void AppendQuadsAsTriangles(const Index* quads, uint32_t count, dynamic_array<uint8_t>& list)
{
    // Indices left over after the last whole quad are dropped: 10 indices give 2 quads, so 12
    // indices are appended, 24 bytes in the 16-bit form.
    const uint32_t quadCount = count / 4;
    const size_t first = list.size();
    list.resize_uninitialized(first + size_t(quadCount) * 6 * sizeof(Index));
    // A size other than the one asked for means the list did not grow. Nothing is written then,
    // and the caller, which takes its index count from the growth, records 0.
    if (list.size() != first + size_t(quadCount) * 6 * sizeof(Index))
        return;
    QuadsToTriangles(quads, quadCount, reinterpret_cast<Index*>(list.data() + first));
}

// Counts first, grows the list by exactly that much, then converts. CountStripTriangles and
// StripToTriangleList must agree on the number of triangles, because the output room is sized from
// the first and filled by the second.
template<class Index>
uint32_t AppendStripAsTriangles(const Index* strip, uint32_t count, dynamic_array<uint8_t>& list)
{
    const uint32_t triangles = CountStripTriangles(strip, count);
    const size_t first = list.size();
    list.resize_uninitialized(first + size_t(triangles) * 3 * sizeof(Index));
    if (list.size() != first + size_t(triangles) * 3 * sizeof(Index))
        return 0;
    // The converter writes 32-bit indices whatever the strip's own type is, so they land in a
    // temporary array and are narrowed into the list afterwards.
    dynamic_array<uint32_t> wide(kMemTempAlloc);
    wide.resize_uninitialized(size_t(triangles) * 3);
    if (wide.size() != size_t(triangles) * 3)
        return 0;
    StripToTriangleList(strip, count, wide.data());
    Index* out = reinterpret_cast<Index*>(list.data() + first);
    for (size_t i = 0; i < wide.size(); ++i)
        out[i] = static_cast<Index>(wide[i]);
    return triangles * 3;
}
} // namespace

// Returns true when the mesh was emptied, which tells UploadToGpu to stop. Squaring widens the
// test: a finite center component of 2e19 squares to 4e38, beyond the float range, and so counts
// as abnormal too.
bool Mesh::ClearIfBoundsAbnormal()
{
    const Vector3f center = m_LocalAABB.GetCenter();
    const float squaredLength = center.x * center.x + center.y * center.y + center.z * center.z;
    if (!AbnormalBoundsValue(squaredLength))
        return false;
    const Vector3f extent = m_LocalAABB.GetExtent();
    MORIX_LOG_ERROR("Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to errors "
                    "exporting.\nMesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, %.2f). Please make sure the mesh is exported "
                    "without any errors.",
                    GetName(), double(center.x - extent.x), double(center.y - extent.y), double(center.z - extent.z),
                    double(center.x + extent.x), double(center.y + extent.y), double(center.z + extent.z));
    // Without this reset the same bounds would be found abnormal, and logged, again on the next
    // upload.
    m_LocalAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    Clear(true);
    return true;
}

// Leaves listCopy empty unless the indices are dirty and a quad or strip topology is present;
// UploadIndexBuffer reads an empty copy as the order to use the mesh's own bytes. Besides filling
// the copy, it records in each converted submesh where its triangle list starts and how many
// indices it has.
void Mesh::BuildTriangleListCopy(dynamic_array<uint8_t>& listCopy)
{
    if ((m_DirtyFlags & kMeshDirtyIndices) == 0 || m_SharedData->GetIndexCount() == 0 || m_SharedData->subMeshes.empty() ||
        !(HasTopology(kMeshTopologyQuads) || HasTopology(kMeshTopologyTriangleStrip)))
        return;
    const uint32_t indexSize = m_SharedData->GetIndexSize();
    // The mesh's own indices come first and unchanged, so byte offsets into the mesh's index data
    // stay valid in the combined buffer.
    listCopy.assign(m_SharedData->indexBuffer.begin(), m_SharedData->indexBuffer.end());
    // The loop writes list ranges into the submeshes, which must not show up in other meshes
    // sharing this data. The reference below is taken only afterwards, since unsharing can replace
    // m_SharedData.
    UnshareDataIfShared();
    MeshSharedData& data = *m_SharedData;
    const bool wide = data.indexFormat == kMeshIndexFormat32;
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
    {
        SubMesh& entry = data.subMeshes[s];
        const uint32_t count = GetSubMeshStoredIndexCount(s);
        // Points into the mesh's own indices and not into listCopy, so it stays valid when
        // appending makes listCopy reallocate.
        const uint8_t* indices = GetSubMeshIndexPointer(s);
        const size_t before = listCopy.size();
        // listFirstByte holds 32 bits, so a list that would start beyond that range is not made.
        if (indices == nullptr || before > std::numeric_limits<uint32_t>::max())
            continue;
        if (entry.topology == kMeshTopologyQuads && count >= 4)
        {
            if (wide)
                AppendQuadsAsTriangles(reinterpret_cast<const uint32_t*>(indices), count, listCopy);
            else
                AppendQuadsAsTriangles(reinterpret_cast<const uint16_t*>(indices), count, listCopy);
            // With 12 own 16-bit indices forming 3 quads, the copy starts at 24 bytes and grows by
            // 36 to 60. The submesh then gets first byte 24 and (60 - 24) / 2 = 18 indices.
            entry.listFirstByte = static_cast<uint32_t>(before);
            entry.listIndexCount = static_cast<uint32_t>((listCopy.size() - before) / indexSize);
        }
        else if (entry.topology == kMeshTopologyTriangleStrip && count >= 3)
        {
            const uint32_t listed = wide ? AppendStripAsTriangles(reinterpret_cast<const uint32_t*>(indices), count, listCopy)
                                         : AppendStripAsTriangles(reinterpret_cast<const uint16_t*>(indices), count, listCopy);
            entry.listFirstByte = static_cast<uint32_t>(before);
            entry.listIndexCount = listed;
        }
    }
}

// Brings the four stream slots in line with the vertex data: each is refilled, recreated or
// emptied. Buffers are made and deleted through device, while buffer ids come from backend. It
// reads from held, the data UploadToGpu keeps a reference to.
void Mesh::UploadVertexStreams(GfxDevice& device, GfxDevice& backend, const MeshSharedData& held, int32_t usage, int32_t secondUsage)
{
    MeshBuffers& buffers = *m_Buffers;
    const VertexData& vertices = held.vertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    // Skin buffers belong to the previous vertices. Once dropped, they are built anew when
    // GetSkinBuffer is next asked for them.
    ReleaseSkinBuffers();
    const bool skinnedOnGpu = GpuSkinningActive() && !held.skin.empty();
    for (int stream = 0; stream < 4; ++stream)
    {
        const StreamInfo& info = vertices.GetStream(stream);
        GfxBuffer* existing = buffers.GetVertexStream(stream).buffer;
        // A stream without channels, vertices or bytes must not keep an old buffer, because
        // GetVertexBuffers takes a non-null slot as a stream to bind.
        if (info.channelMask == 0 || vertexCount == 0 || vertices.GetDataPtr() == nullptr)
        {
            if (existing != nullptr)
                device.DeleteBuffer(existing);
            buffers.SetVertexStream(stream, nullptr, 0);
            continue;
        }
        const bool readBySkinning = skinnedOnGpu && (info.channelMask & kMeshSkinnedChannels) != 0;
        const uint64_t id = readBySkinning ? backend.CreateBufferID() : 0;
        // The stride is widened before the multiplication, so a large mesh does not wrap the size
        // at 32 bits.
        const GfxBufferDesc desc = MakeMeshBufferDesc(uint64_t(info.stride) * vertexCount,
                                                      readBySkinning ? kMeshBufferTargetSkinnedVertices : kMeshBufferTargetVertices, usage,
                                                      secondUsage, info.stride, id);
        const uint8_t* source = vertices.GetDataPtr() + info.offset;
        GfxBuffer* buffer = existing;
        if (KeepsUploadBuffer(existing, desc))
            device.UpdateBuffer(existing, source, static_cast<size_t>(desc.size));
        else
        {
            if (existing != nullptr)
                device.DeleteBuffer(existing);
            buffer = device.CreateBuffer(desc, source);
            if (buffer != nullptr)
                device.SetBufferName(buffer, GetName());
        }
        // Stores null when creation failed; the old buffer is already deleted by then, so the slot
        // must not go on pointing to it.
        buffers.SetVertexStream(stream, buffer, info.stride);
    }
    // The layout depends on the channels alone. Without a manager it is null, and GetVertexBuffers
    // then reports that there is nothing to draw.
    MeshVertexFormatManager* manager = GetMeshVertexFormatManager();
    buffers.SetVertexLayout(manager != nullptr ? manager->GetLayout(vertices.GetChannels()) : nullptr);
}

void Mesh::UploadIndexBuffer(GfxDevice& device, const MeshSharedData& held, const dynamic_array<uint8_t>& listCopy, int32_t usage,
                             int32_t secondUsage)
{
    MeshBuffers& buffers = *m_Buffers;
    const uint32_t indexSize = held.GetIndexSize();
    const bool fromCopy = !listCopy.empty();
    const uint8_t* source = fromCopy ? listCopy.data() : held.indexBuffer.data();
    // Counts whole indices in whichever bytes go up. In the quad case of 60 bytes this gives 30
    // indices: the 12 original ones followed by the 18 of the list.
    const uint64_t count = (fromCopy ? listCopy.size() : held.indexBuffer.size()) / indexSize;
    GfxBuffer* existing = buffers.GetIndexBuffer();
    if (held.GetIndexCount() == 0 || count == 0)
    {
        if (existing != nullptr)
            device.DeleteBuffer(existing);
        buffers.SetIndexBuffer(nullptr);
        return;
    }
    const GfxBufferDesc desc =
        MakeMeshBufferDesc(count * indexSize, kMeshBufferTargetIndices, usage, secondUsage, static_cast<int32_t>(indexSize), 0);
    if (KeepsUploadBuffer(existing, desc))
        device.UpdateBuffer(existing, source, static_cast<size_t>(desc.size));
    else
    {
        if (existing != nullptr)
            device.DeleteBuffer(existing);
        GfxBuffer* buffer = device.CreateBuffer(desc, source);
        if (buffer != nullptr)
            device.SetBufferName(buffer, GetName());
        buffers.SetIndexBuffer(buffer);
    }
}

// Order matters here. The bounds check can empty the mesh, the list copy can replace m_SharedData,
// and only then is the data retained and the buffers written. The vertex and index parts run
// independently, each by its own dirty bit.
void Mesh::UploadToGpu()
{
    // Bounds that are not finite mean broken vertices: the mesh is emptied, nothing goes up.
    if (ClearIfBoundsAbnormal())
        return;
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return; // the dirty bits stay for a later upload
    GfxDevice* backend = BackendGfxDevice() != nullptr ? BackendGfxDevice() : device;

    // Quads and strips get a triangle-list form after a copy of the index bytes; the mesh's own
    // bytes are never written.
    dynamic_array<uint8_t> listCopy(kMemTempAlloc);
    BuildTriangleListCopy(listCopy);

    // The device may read the bytes it is given until it lets this reference go.
    MeshSharedData* held = m_SharedData;
    RetainMeshSharedData(held);
    // The stream and index slots are about to be overwritten, so buffers shared with another mesh
    // have to be separated first.
    UnshareMeshBuffersIfShared();
    const int32_t usage = (m_DirtyFlags & kMeshDynamic) != 0 ? 1 : 0;
    const int32_t secondUsage = (m_DirtyFlags & kMeshSecondaryUsageHint) != 0 ? 1 : 0;
    if ((m_DirtyFlags & kMeshDirtyVertices) != 0)
        UploadVertexStreams(*device, *backend, *held, usage, secondUsage);
    // The index buffer: the list copy when there is one, else the mesh's own bytes.
    if ((m_DirtyFlags & kMeshDirtyIndices) != 0)
        UploadIndexBuffer(*device, *held, listCopy, usage, secondUsage);

    // Clears just the two dirty bits. The dynamic and secondary usage flags live in the same byte
    // and must survive for the next upload.
    m_DirtyFlags &= static_cast<uint8_t>(~(kMeshDirtyVertices | kMeshDirtyIndices));
    ReleaseSkinBuffers();
    // Hands over the reference taken by RetainMeshSharedData, which is why no release follows
    // here.
    device->ReleaseMeshGpuData(held);
}

// Collects the index buffer, streams and declaration for a draw, uploading first if the mesh is
// dirty and its data is still kept. With appendOnly the streams are added behind those already in
// out, and the index buffer, default stream and declaration are left as the caller had them.
bool Mesh::GetVertexBuffers(MeshDrawStreams& out, uint32_t neededChannels, Mesh* secondMesh, bool appendOnly)
{
    if ((m_IsReadable || m_KeepVertices) && (m_DirtyFlags & (kMeshDirtyVertices | kMeshDirtyIndices)) != 0)
        UploadToGpu();
    VertexLayout* layout = m_Buffers->GetVertexLayout();
    if (layout == nullptr || GetVertexCount() == 0)
    {
        out = MeshDrawStreams();
        return false;
    }
    if (!appendOnly)
    {
        out.indexBuffer = m_Buffers->GetIndexBuffer();
        out.streamCount = 0;
    }
    bool fits = true;
    uint32_t available = GetAvailableChannels();
    // Stops at the first empty slot, so a buffer behind a gap is not bound. Once an Append fails,
    // the short circuit skips the later ones.
    for (int stream = 0; stream < 4 && m_Buffers->GetVertexStream(stream).buffer != nullptr; ++stream)
        fits = fits && out.Append(m_Buffers->GetVertexStream(stream).buffer, m_Buffers->GetVertexStream(stream).stride);
    const VertexLayout* secondLayout = nullptr;
    if (secondMesh != nullptr && secondMesh->m_Buffers->GetVertexStream(0).buffer != nullptr)
    {
        const MeshBuffers& second = *secondMesh->m_Buffers;
        for (int stream = 0; stream < 4 && second.GetVertexStream(stream).buffer != nullptr; ++stream)
            fits = fits && out.Append(second.GetVertexStream(stream).buffer, second.GetVertexStream(stream).stride);
        secondLayout = second.GetVertexLayout();
        // Channels from either mesh count as present when the default stream is worked out from
        // neededChannels.
        available |= secondMesh->GetAvailableChannels();
    }
    if (!appendOnly && fits)
    {
        fits = AddDefaultVertexStream(CurrentGfxDevice(), out, GetVertexCount(), neededChannels, available);
        out.declaration = layout->GetVertexDeclaration(neededChannels, secondLayout, kVertexLayoutFlagsNone);
    }
    if (!fits)
    {
        if (m_Buffers->MarkTooManyStreamsReported())
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Mesh '%s': its vertex streams and default values need more than %d streams", GetName(),
                                   kMaxMeshDrawStreams);
        // A partial set is never handed back. In appendOnly mode this also wipes the streams that
        // earlier calls had put in out.
        out = MeshDrawStreams();
        return false;
    }
    return out.indexBuffer != nullptr || out.streamCount != 0;
}

// Returns the per-vertex weight buffer for 1, 2 or 4 bones, creating it on first use, or null for
// other counts. At four bones the stride is 32 bytes, so 1000 vertices take 32000 bytes.
GfxBuffer* Mesh::GetSkinBuffer(int bonesPerVertex)
{
    int slot = -1;
    int32_t stride = 0;
    switch (bonesPerVertex)
    {
        case 1: slot = 0, stride = 4; break;
        case 2: slot = 1, stride = 16; break;
        case 4: slot = 2, stride = 32; break;
        default: return nullptr;
    }
    if (GetSkinWeights(bonesPerVertex) == nullptr)
        return nullptr;
    MeshDrawStreams current;
    // Called for its upload; the streams it returns are not used. It must precede the cache
    // lookup, since an upload releases the skin buffers.
    GetVertexBuffers(current, GetAvailableChannels(), nullptr, false);
    // Asked again: the upload may have given the mesh a private copy of its data.
    const void* weights = GetSkinWeights(bonesPerVertex);
    if (weights == nullptr)
        return nullptr;
    // Indices without an index buffer mean the mesh did not reach the device, so no skin buffer is
    // made for it.
    if (GetTotalIndexCount() != 0 && m_Buffers->GetIndexBuffer() == nullptr)
        return nullptr;
    if (m_SkinBuffers[slot] != nullptr)
        return m_SkinBuffers[slot];
    GfxDevice* device = CurrentGfxDevice();
    const uint32_t vertexCount = GetVertexCount();
    // The buffer is read for every vertex: a skin shorter than the vertices has none.
    if (device == nullptr || vertexCount == 0 || m_SharedData->skin.size() < vertexCount)
        return nullptr;
    const bool active = GpuSkinningActive();
    const uint64_t id = active ? (BackendGfxDevice() != nullptr ? BackendGfxDevice() : device)->CreateBufferID() : 0;
    const GfxBufferDesc desc =
        MakeMeshBufferDesc(uint64_t(stride) * vertexCount, active ? kMeshBufferTargetSkin : kMeshBufferTargetVertices, 0, 0, stride, id);
    // Usage 0 means the buffer is not refilled in place; it is replaced after ReleaseSkinBuffers.
    // If creation returns null the slot stays empty and the next call tries again.
    m_SkinBuffers[slot] = device->CreateBuffer(desc, weights);
    return m_SkinBuffers[slot];
}
} // namespace morix
