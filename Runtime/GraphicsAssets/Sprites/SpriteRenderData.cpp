/*
 * Keeps a sprite's geometry and device buffers, both reference counted so that copies share them
 * until one is changed. Geometry comes from a quad, a traced outline, caller-supplied vertices and
 * indices, or stored data. UpdateUVs then derives texture coordinates from the positions and the
 * texture's size, and UploadMesh creates device buffers from the result. Two dirty flags drive
 * this: UpdateUVs raises the upload flag, so it should run before UploadMesh. IsReady reports true
 * once both flags are down and the mesh has passed its consistency check.
 */
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"

#include <cstring>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshOutline.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

namespace morix
{
namespace
{
constexpr int32_t kSpriteBufferTargetVertices = 1;
constexpr int32_t kSpriteBufferTargetIndices = 2;

// Transfer leaves sub-meshes, indices and vertices out for these two kinds.
template<class TransferFunction>
inline constexpr bool kIsJsonKind = std::is_same_v<TransferFunction, JsonWriteTransfer> || std::is_same_v<TransferFunction, JsonReadTransfer>;

// A sub-mesh as stored before version 2 may carry "isTriStrip" in place of a topology: any
// non-zero value is a strip.
struct StoredSpriteSubMesh
{
    SubMesh subMesh;

    // Reports the plain sub-mesh name, because this wrapper stands in for SubMesh when stored data
    // is read.
    static const char* GetTypeString() { return "SubMesh"; }
    void Transfer(TypeTreeReadTransfer& transfer)
    {
        transfer.SetVersion(SubMesh::kTransferVersion);
        transfer.Transfer(subMesh.firstByte, "firstByte");
        transfer.Transfer(subMesh.indexCount, "indexCount");
        if (transfer.IsStoredVersionAtMost(1))
        {
            uint32_t isTriStrip = 0;
            transfer.Transfer(isTriStrip, "isTriStrip");
            subMesh.topology = isTriStrip != 0 ? kMeshTopologyTriangleStrip : kMeshTopologyTriangles;
        }
        else
        {
            // The enum goes through a 32-bit integer because that is the form in which the field
            // is transferred.
            int32_t topology = static_cast<int32_t>(subMesh.topology);
            transfer.Transfer(topology, "topology");
            subMesh.topology = static_cast<MeshTopology>(topology);
        }
        transfer.Transfer(subMesh.baseVertex, "baseVertex");
        transfer.Transfer(subMesh.firstVertex, "firstVertex");
        transfer.Transfer(subMesh.vertexCount, "vertexCount");
        transfer.Transfer(subMesh.localAABB, "localAABB");
    }
};

// One vertex of the oldest stored meshes: a position, and at version 1 a texture coordinate.
struct StoredSpriteVertex
{
    Vector3f pos{0.0f, 0.0f, 0.0f};
    // Stays zero for version 2 data, which carries only the position; UpdateUVs computes the real
    // coordinates later.
    Vector2f uv{0.0f, 0.0f};

    static const char* GetTypeString() { return "SpriteVertex"; }
    void Transfer(TypeTreeReadTransfer& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(pos, "pos");
        if (transfer.IsStoredVersionAtMost(1))
            transfer.Transfer(uv, "uv");
    }
};

bool IsFloatChannel(const ChannelInfo& channel, uint8_t minimumComponents)
{
    // The component count is taken from the low four bits of dimension. Callers ask for two, so a
    // three-component position passes as well as a two-component texture coordinate.
    return channel.IsValid() && channel.format == kVertexFormatFloat && (channel.dimension & 0xF) >= minimumComponents;
}

GfxBufferDesc MakeSpriteBufferDesc(uint64_t size, int32_t target)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.usage = 0;
    return desc;
}

// Describes one triangle list from the first index and the first vertex. TransferOldMesh uses it
// for meshes of any size, not only quads. The bounds are left at zero and are not computed from
// the vertices.
void AppendQuadSubMesh(MeshSharedData& mesh, uint32_t indexCount, uint32_t vertexCount)
{
    SubMesh& entry = mesh.subMeshes.emplace_back();
    entry.firstByte = 0;
    entry.indexCount = indexCount;
    entry.topology = kMeshTopologyTriangles;
    entry.baseVertex = 0;
    entry.firstVertex = 0;
    entry.vertexCount = vertexCount;
    entry.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}
} // namespace

SpriteRenderData::SpriteRenderData() : m_Mesh(CreateMeshSharedData(kMemSprites)), m_Buffers(CreateMeshBuffers(kMemSprites)) {}

SpriteRenderData::~SpriteRenderData() { Release(); }

// Shares the mesh and buffers instead of copying them, and takes the dirty flags along because
// they describe that shared state. Methods that change geometry call UnshareMeshData first, which
// keeps the change out of the other copies.
SpriteRenderData::SpriteRenderData(const SpriteRenderData& other)
    : texture(other.texture), alphaTexture(other.alphaTexture), textureRect(other.textureRect), textureRectOffset(other.textureRectOffset),
      atlasRectOffset(other.atlasRectOffset), uvTransform(other.uvTransform), downscaleMultiplier(other.downscaleMultiplier),
      settingsRaw(other.settingsRaw), m_Mesh(other.m_Mesh), m_Buffers(other.m_Buffers), m_UVDirty(other.m_UVDirty),
      m_UploadDirty(other.m_UploadDirty), m_MeshConsistent(other.m_MeshConsistent)
{
    if (m_Mesh != nullptr)
        RetainMeshSharedData(m_Mesh);
    if (m_Buffers != nullptr)
        RetainMeshBuffers(m_Buffers);
}

SpriteRenderData& SpriteRenderData::operator=(const SpriteRenderData& other)
{
    if (this == &other)
        return *this;
    texture = other.texture;
    alphaTexture = other.alphaTexture;
    textureRect = other.textureRect;
    textureRectOffset = other.textureRectOffset;
    atlasRectOffset = other.atlasRectOffset;
    uvTransform = other.uvTransform;
    downscaleMultiplier = other.downscaleMultiplier;
    settingsRaw = other.settingsRaw;
    m_UVDirty = other.m_UVDirty;
    m_UploadDirty = other.m_UploadDirty;
    m_MeshConsistent = other.m_MeshConsistent;
    // Retained before the old mesh is released: when both sides already share one mesh, releasing
    // first could drop its last reference. The buffers below follow the same order.
    if (other.m_Mesh != nullptr)
        RetainMeshSharedData(other.m_Mesh);
    ReleaseMeshSharedData(m_Mesh);
    m_Mesh = other.m_Mesh;
    if (other.m_Buffers != nullptr)
        RetainMeshBuffers(other.m_Buffers);
    if (m_Buffers != nullptr)
        ReleaseMeshBuffers(m_Buffers);
    m_Buffers = other.m_Buffers;
    return *this;
}

// Clears both pointers, so the destructor can run after an explicit call without giving up the
// same references twice.
void SpriteRenderData::Release()
{
    if (m_Buffers != nullptr)
    {
        m_Buffers->ReleaseAll();
        ReleaseMeshBuffers(m_Buffers);
        m_Buffers = nullptr;
    }
    ReleaseMeshSharedData(m_Mesh);
    m_Mesh = nullptr;
}

// Takes over the caller's reference to the new mesh. Null, as from a copy that failed, keeps the
// current mesh.
void SpriteRenderData::ReplaceMesh(MeshSharedData* mesh)
{
    if (mesh == nullptr)
        return;
    ReleaseMeshSharedData(m_Mesh);
    m_Mesh = mesh;
}

void SpriteRenderData::ReplaceBuffersWithFresh()
{
    // Created before the old set is released, so a failed creation leaves the current buffers in
    // place.
    MeshBuffers* fresh = CreateMeshBuffers(kMemVertexData);
    if (fresh == nullptr)
        return;
    if (m_Buffers != nullptr)
        ReleaseMeshBuffers(m_Buffers);
    m_Buffers = fresh;
}

// Takes over only the geometry; textures, rectangles, uvTransform and settings stay as they are.
void SpriteRenderData::CopyMeshFrom(const SpriteRenderData& other)
{
    if (other.m_Mesh != nullptr)
        ReplaceMesh(CopyMeshSharedData(*other.m_Mesh));
    // The copied vertices bring their texture coordinates with them, so only the device buffers
    // have to be rebuilt.
    m_UploadDirty = true;
    m_UVDirty = false;
}

// Adds a reference that the caller must give back with ReleaseMeshSharedData. Holding it keeps
// this mesh alive and makes a later UnshareMeshData work on a copy, so the holder goes on seeing
// the old geometry.
MeshSharedData* SpriteRenderData::AcquireMeshData() const
{
    if (m_Mesh != nullptr)
        RetainMeshSharedData(m_Mesh);
    return m_Mesh;
}

void SpriteRenderData::UnshareMeshData()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = CreateMeshSharedData(kMemSprites);
        return;
    }
    // A count above one means another copy or a holder from AcquireMeshData can see this mesh.
    // With a count of one it is changed in place.
    if (m_Mesh->GetReferenceCount() > 1)
        ReplaceMesh(CopyMeshSharedData(*m_Mesh));
}

MeshSharedData* SpriteRenderData::GetWritableMeshData()
{
    // Unsharing has to come first: acquiring raises the count to at least two, and every call
    // would then copy the mesh.
    UnshareMeshData();
    return AcquireMeshData();
}

// Swaps shared buffers for an empty set without copying their contents, so the upload flag must be
// up for UploadMesh to fill the new one.
void SpriteRenderData::UnshareBuffers()
{
    if (m_Buffers != nullptr && m_Buffers->GetReferenceCount() > 1)
        ReplaceBuffersWithFresh();
}

void SpriteRenderData::ResetBuffers()
{
    if (m_Buffers != nullptr)
    {
        // A sole owner empties the buffers in place; when they are shared, the other holders keep
        // theirs and this object moves to a new set.
        if (m_Buffers->GetReferenceCount() == 1)
            m_Buffers->ReleaseAll();
        else
            ReplaceBuffersWithFresh();
    }
    SetBothDirty();
}

void SpriteRenderData::GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits)
{
    const float p = pixelsToUnits;
    // Maps a position in units back to texture pixels: multiply by the scale, then add the pivot's
    // place in the texture. For a rectangle at (10, 20) of 64 by 32, no offset and 100 pixels per
    // unit this is (100, 42, 100, 36), so the left edge at -0.32 maps to -32 + 42 = 10.
    uvTransform = Vector4f(p, rect.x + rect.width / 2.0f + offset.x, p, rect.y + rect.height / 2.0f + offset.y);
    UnshareMeshData();
    if (m_Mesh == nullptr)
        return;
    MeshSharedData& mesh = *m_Mesh;
    if (ResizeSpriteVertexData(mesh, 4) && ResizeSpriteIndexData(mesh, 6))
    {
        const float hw = rect.width / 2.0f;
        const float hh = rect.height / 2.0f;
        // The offset runs from the centre to the pivot, so subtracting it makes the pivot the
        // origin. With a width of 64, an offset of -32 and 100 pixels per unit, left is 0 and
        // right is 0.64.
        const float left = (-hw - offset.x) / p;
        const float right = (hw - offset.x) / p;
        const float top = (hh - offset.y) / p;
        const float bottom = (-hh - offset.y) / p;
        // Each row is position x, y, z followed by a texture coordinate left at zero until
        // UpdateUVs runs. Its five floats match the 20-byte stride, which lets the loop below copy
        // whole vertices.
        const float vertices[4][5] = {{left, top, 0.0f, 0.0f, 0.0f},
                                      {right, top, 0.0f, 0.0f, 0.0f},
                                      {left, bottom, 0.0f, 0.0f, 0.0f},
                                      {right, bottom, 0.0f, 0.0f, 0.0f}};
        uint8_t* data = mesh.vertexData.GetDataPtr();
        for (int i = 0; i < 4; ++i)
            std::memcpy(data + size_t(i) * kSpriteVertexStride, vertices[i], kSpriteVertexStride);
        // Two triangles share the diagonal from top right to bottom left. Both run clockwise with
        // y pointing up, so they face the same way.
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(mesh.indexBuffer.data(), indices, sizeof(indices));
        // Every caller comes with no sub-mesh; one left from earlier geometry would be drawn twice.
        mesh.subMeshes.clear();
        AppendQuadSubMesh(mesh, 6, 4);
    }
    SetBothDirty();
}

// Traces the texture into a mesh and falls back to a quad when that yields no triangles. It also
// sets usedRect and uvTransform, and passes outlines on to the generator, which either uses the
// given ones or returns the traced ones.
void SpriteRenderData::GenerateTightMesh(const Rectf& rect, const Vector2f& offset, uint32_t extrude, Rectf& usedRect, bool polygon,
                                         float pixelsToUnits, float detail, dynamic_array<dynamic_array<Vector2f>>* outlines)
{
    UnshareMeshData();
    MeshSharedData* mesh = AcquireMeshData();
    if (mesh == nullptr)
        return;
    // The outline appends its sub-mesh: one left from earlier geometry would be drawn twice.
    mesh->subMeshes.clear();
    SpriteOutlineSettings settings;
    // Every pixel with any alpha at all counts as solid, so faint edges stay inside the mesh.
    settings.alphaThreshold = 0;
    settings.detectHoles = true;
    settings.extrude = static_cast<int32_t>(extrude);
    settings.pixelsToUnits = pixelsToUnits;
    settings.detail = detail;
    settings.simplificationMode = 1;
    // Polygon sprites keep fractional vertices; for the others the generator rounds them to whole
    // pixels.
    settings.keepFractionalVertices = polygon;
    // The whole rectangle unless the outline reports its bounds (it writes nothing when it stops).
    usedRect = Rectf(0.0f, 0.0f, rect.width, rect.height);
    GenerateSpriteOutline(texture.GetInstanceID(), rect, offset, settings, outlines, mesh, &usedRect, &uvTransform);
    // Covers a trace that stopped early, which leaves the list empty, as well as one that wrote a
    // sub-mesh without triangles.
    if (mesh->subMeshes.empty() || mesh->subMeshes[0].indexCount == 0)
    {
        mesh->subMeshes.ReleaseStorage();
        // The reference held here makes the mesh count as shared, so the quad is built in a copy
        // that replaces m_Mesh. After this call the local pointer refers to the old mesh and
        // serves only to be released. The quad also sets uvTransform again.
        GenerateQuadMesh(rect, offset, pixelsToUnits);
    }
    ReleaseMeshSharedData(mesh);
    SetBothDirty();
}

// Takes pixels measured from the sprite rectangle's corner and stores units about the pivot. Both
// flags go up because texture coordinates are derived from positions.
void SpriteRenderData::SetVertices(const Vector2f* pixels, uint32_t count, const Sprite& sprite)
{
    UnshareMeshData();
    if (m_Mesh == nullptr)
        return;
    MeshSharedData& mesh = *m_Mesh;
    if (ResizeSpriteVertexData(mesh, count) && count != 0)
    {
        const float p = sprite.GetPixelsToUnits();
        const Rectf& rect = sprite.GetRect();
        const Vector2f& pivot = sprite.GetPivot();
        uint8_t* position = mesh.vertexData.GetChannelDataPtr(kShaderChannelVertex);
        const uint32_t stride = mesh.vertexData.GetChannelStride(kShaderChannelVertex);
        for (uint32_t i = 0; i < count; ++i)
        {
            const float xyz[3] = {(pixels[i].x - rect.width * pivot.x) / p, (pixels[i].y - rect.height * pivot.y) / p, 0.0f};
            // Writes the three position floats only, leaving the texture coordinate in the same
            // stride untouched.
            std::memcpy(position + size_t(i) * stride, xyz, sizeof(xyz));
        }
    }
    // Read back from the storage instead of using the argument, so the sub-mesh agrees with the
    // vertices that are really there if the resize fails. No sub-mesh is created when there is
    // none.
    if (!mesh.subMeshes.empty())
        mesh.subMeshes[0].vertexCount = mesh.vertexData.GetVertexCount();
    SetBothDirty();
}

// Does not compare indices with the vertex count. HasConsistentMesh does that during the upload,
// so vertices and indices may be set in either order.
void SpriteRenderData::SetIndices(const uint16_t* indices, uint32_t count)
{
    UnshareMeshData();
    if (m_Mesh == nullptr)
        return;
    MeshSharedData& mesh = *m_Mesh;
    if (ResizeSpriteIndexData(mesh, count) && count != 0)
        std::memcpy(mesh.indexBuffer.data(), indices, size_t(count) * sizeof(uint16_t));
    if (!mesh.subMeshes.empty())
        mesh.subMeshes[0].indexCount = static_cast<uint32_t>(mesh.indexBuffer.size() / 2);
    // Texture coordinates depend on positions and not on indices, so the other flag is left alone.
    m_UploadDirty = true;
}

Texture2D* SpriteRenderData::GetUsableTexture() const
{
    if (texture.IsNull())
        return nullptr;
    Texture2D* resolved = texture.Get();
    // A texture without a size has no texel size to map to: treated as no texture.
    if (resolved == nullptr || resolved->GetGLWidth() <= 0 || resolved->GetGLHeight() <= 0)
        return nullptr;
    return resolved;
}

// Rewrites the texture coordinates when they are out of date or when forced. Every early return
// after the first test leaves the flags as they were, so a sprite whose texture is not available
// yet is tried again on the next call.
void SpriteRenderData::UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!m_UVDirty && !force)
        return;
    const Texture2D* resolved = GetUsableTexture();
    if (resolved == nullptr)
        return;
    // Done only once there is a usable texture, so that a shared mesh is not copied for nothing.
    UnshareMeshData();
    MeshSharedData* mesh = AcquireMeshData();
    if (mesh == nullptr)
        return;
    VertexData& vertices = mesh->vertexData;
    // Only the sprite layout is written: other stored layouts would be written past their channels.
    const bool spriteLayout = vertices.GetVertexCount() == 0 ||
                              (vertices.GetDataPtr() != nullptr && IsFloatChannel(vertices.GetChannel(kShaderChannelVertex), 2) &&
                               IsFloatChannel(vertices.GetChannel(kShaderChannelTexCoord0), 2));
    if (!spriteLayout)
    {
        ReleaseMeshSharedData(mesh);
        return;
    }
    // A mesh without vertices has nothing to write but still counts as up to date, so its flags
    // are settled below like the others.
    if (vertices.GetVertexCount() != 0)
    {
        SpriteTexCoordMapping mapping;
        mapping.textureSize = Vector2f(float(resolved->GetGLWidth()), float(resolved->GetGLHeight()));
        mapping.pivot = pivot;
        mapping.rect = rect;
        mapping.scale = downscaleMultiplier;
        mapping.uvTransform = uvTransform;
        mapping.textureRect = textureRect;
        mapping.textureRectOffset = textureRectOffset;
        mapping.packingRotation = GetPackingRotation();
        const SpriteStridedStream positions{vertices.GetChannelDataPtr(kShaderChannelVertex), vertices.GetChannelStride(kShaderChannelVertex)};
        const SpriteStridedStream texCoords{vertices.GetChannelDataPtr(kShaderChannelTexCoord0),
                                            vertices.GetChannelStride(kShaderChannelTexCoord0)};
        // Counts whole strides from the first texture coordinate, not from the start of the data.
        // With stride 20, offset 12 and four vertices, the writes fall at 12, 32, 52 and 72, and
        // the end is 92.
        const uint8_t* end = texCoords.data + size_t(texCoords.stride) * vertices.GetVertexCount();
        WriteSpriteTexCoords(positions, texCoords, end, mapping);
    }
    ReleaseMeshSharedData(mesh);
    // The vertex bytes have changed, so the device copy is stale. This is why an upload made
    // before this call has to be repeated.
    m_UploadDirty = true;
    m_UVDirty = false;
}

// Checks that the indices are 16-bit and within the vertices, that the channels are floats and
// that each sub-mesh stays inside both buffers. IsReady relies on the stored result instead of
// walking the indices on every query.
bool SpriteRenderData::HasConsistentMesh() const
{
    if (m_Mesh == nullptr)
        return false;
    const MeshSharedData& mesh = *m_Mesh;
    const VertexData& vertices = mesh.vertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    if (mesh.indexBuffer.size() % 2 != 0 || mesh.indexFormat != kMeshIndexFormat16)
        return false;
    if (vertexCount != 0 && (vertices.GetDataPtr() == nullptr || !IsFloatChannel(vertices.GetChannel(kShaderChannelVertex), 2) ||
                             !IsFloatChannel(vertices.GetChannel(kShaderChannelTexCoord0), 2)))
        return false;
    const size_t indexCount = mesh.indexBuffer.size() / 2;
    const uint8_t* indexBytes = mesh.indexBuffer.data();
    for (size_t i = 0; i < indexCount; ++i)
    {
        uint16_t index = 0;
        std::memcpy(&index, indexBytes + i * 2, sizeof(index));
        // With no vertices at all, even index 0 fails, so an empty mesh passes only without
        // indices.
        if (index >= vertexCount)
            return false;
    }
    for (const SubMesh& entry : mesh.subMeshes)
    {
        // Summed in 64 bits so that large stored values cannot wrap and appear to fit. A first
        // byte of 12 with 6 indices ends at 24, which just fits a 24-byte buffer.
        if (entry.firstByte % 2 != 0 || uint64_t(entry.firstByte) + uint64_t(entry.indexCount) * 2 > mesh.indexBuffer.size())
            return false;
        // A base vertex must name an existing vertex, except that 0 is accepted when the mesh has
        // none.
        if (uint64_t(entry.firstVertex) + entry.vertexCount > vertexCount || entry.baseVertex >= (vertexCount == 0 ? 1u : vertexCount))
            return false;
    }
    return true;
}

// False after any change until UpdateUVs and UploadMesh have both finished, and for as long as the
// mesh fails its check.
bool SpriteRenderData::IsReady() const { return m_Buffers != nullptr && !m_UVDirty && !m_UploadDirty && m_MeshConsistent; }

// Creates device buffers from the current mesh if the upload flag is up. It does not look at the
// texture coordinate flag, so stale coordinates would be uploaded as they are.
void SpriteRenderData::UploadMesh()
{
    if (!m_UploadDirty)
        return;
    if (m_Buffers != nullptr)
    {
        // Shared buffers are replaced, not emptied, because other copies may still draw from them.
        if (m_Buffers->GetReferenceCount() == 1)
            m_Buffers->ReleaseAll();
        else
            ReplaceBuffersWithFresh();
    }
    else
        m_Buffers = CreateMeshBuffers(kMemVertexData);
    MeshSharedData* mesh = AcquireMeshData();
    GfxDevice* device = CurrentOrMainGfxDevice();
    // The flag stays up on this path, so a later call tries again, for example once a device
    // exists.
    if (mesh == nullptr || m_Buffers == nullptr || device == nullptr)
    {
        ReleaseMeshSharedData(mesh);
        return;
    }
    MeshBuffers& buffers = *m_Buffers;
    const VertexData& vertices = mesh->vertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        const StreamInfo& info = vertices.GetStream(stream);
        if (info.channelMask == 0 || vertexCount == 0 || vertices.GetDataPtr() == nullptr)
        {
            // Drops whatever an earlier mesh left in this stream. The sprite layout fills only
            // stream 0, so the others normally end here.
            buffers.ReleaseVertexBuffer(stream);
            continue;
        }
        const GfxBufferDesc desc = MakeSpriteBufferDesc(uint64_t(info.stride) * vertexCount, kSpriteBufferTargetVertices);
        GfxBuffer* buffer = device->CreateBuffer(desc, vertices.GetDataPtr() + info.offset);
        if (buffer != nullptr)
            device->SetBufferName(buffer, "Sprite-Mesh-VB");
        // A buffer that could not be created is recorded as null with a stride of 0.
        buffers.SetVertexStream(stream, buffer, buffer != nullptr ? int32_t(info.stride) : 0);
    }
    MeshVertexFormatManager* manager = GetMeshVertexFormatManager();
    // The layout follows the channels the mesh really has, since stored meshes may differ from the
    // sprite layout.
    buffers.SetVertexLayout(manager != nullptr ? manager->GetLayout(vertices.GetChannels()) : nullptr);
    const uint32_t indexCount = static_cast<uint32_t>(mesh->indexBuffer.size() / 2);
    if (indexCount != 0)
    {
        buffers.UpdateOrCreateIndexBuffer(MakeSpriteBufferDesc(uint64_t(indexCount) * 2, kSpriteBufferTargetIndices), mesh->indexBuffer.data());
        if (buffers.GetIndexBuffer() != nullptr)
            device->SetBufferName(buffers.GetIndexBuffer(), "Sprite-Mesh-IB");
    }
    else
        buffers.ReleaseIndexBuffer();
    ReleaseMeshSharedData(mesh);
    // Checked again here because the setters can change vertices and indices separately. A mesh
    // that fails is still marked as uploaded, but IsReady keeps returning false for it.
    m_MeshConsistent = HasConsistentMesh();
    m_UploadDirty = false;
}

// Rebuilds the mesh from separate vertex and index arrays, the form used before sub-meshes were
// stored. Transfer calls it only after testing m_Mesh, which is used here without another check.
template<class TransferFunction>
void SpriteRenderData::TransferOldMesh(TransferFunction& transfer)
{
    dynamic_array<StoredSpriteVertex> oldVertices(kMemTempAlloc);
    dynamic_array<uint16_t> oldIndices(kMemTempAlloc);
    transfer.Transfer(oldVertices, "vertices");
    transfer.Transfer(oldIndices, "indices");
    // The index limit keeps the doubled byte count within 32 bits: 0x7FFFFFFF indices take
    // 0xFFFFFFFE bytes. If either array is empty, the mesh stays as it was.
    if (oldVertices.empty() || oldIndices.empty() || oldVertices.size() > 0xFFFFFFFFu || oldIndices.size() > 0x7FFFFFFFu)
        return;
    MeshSharedData& mesh = *m_Mesh;
    const uint32_t vertexCount = static_cast<uint32_t>(oldVertices.size());
    const uint32_t indexCount = static_cast<uint32_t>(oldIndices.size());
    if (!ResizeSpriteIndexData(mesh, indexCount) || !ResizeSpriteVertexData(mesh, vertexCount))
        return;
    std::memcpy(mesh.indexBuffer.data(), oldIndices.data(), size_t(indexCount) * 2);
    uint8_t* data = mesh.vertexData.GetDataPtr();
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        // Same order as the sprite layout, so each vertex is copied in one piece.
        const float vertex[5] = {oldVertices[i].pos.x, oldVertices[i].pos.y, oldVertices[i].pos.z, oldVertices[i].uv.x, oldVertices[i].uv.y};
        std::memcpy(data + size_t(i) * kSpriteVertexStride, vertex, sizeof(vertex));
    }
    mesh.subMeshes.ReleaseStorage();
    AppendQuadSubMesh(mesh, indexCount, vertexCount);
}

// Runs for every kind of transfer, reading or writing, and the order of the calls is the order of
// the stored fields. Reading leaves both dirty flags untouched, so whoever loads the data has to
// raise them.
template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kTransferVersion);
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    // Remapping concerns object references only, and the two textures are the only ones here.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        // Reading writes straight into the mesh, so copies that share it must be split off first.
        if constexpr (TransferFunction::IsReading())
            UnshareMeshData();
        if constexpr (!kIsJsonKind<TransferFunction>)
        {
            if (m_Mesh != nullptr)
            {
                MeshSharedData& mesh = *m_Mesh;
                bool subMeshesRead = true;
                if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
                {
                    // Read through the wrapper so that data with the older strip flag still yields
                    // a topology.
                    dynamic_array<StoredSpriteSubMesh> stored(kMemTempAlloc);
                    transfer.Transfer(stored, "m_SubMeshes", kMetaFlagHiddenPart);
                    // Tells a missing field from an empty list: the existing sub-meshes are
                    // replaced only when the field was stored.
                    subMeshesRead = transfer.DidReadLastField();
                    if (subMeshesRead)
                    {
                        mesh.subMeshes.clear();
                        mesh.subMeshes.reserve(stored.size());
                        for (const StoredSpriteSubMesh& entry : stored)
                            mesh.subMeshes.push_back(entry.subMesh);
                    }
                }
                else
                    transfer.Transfer(mesh.subMeshes, "m_SubMeshes", kMetaFlagHiddenPart);
                transfer.Align();
                bool oldForm = false;
                // Both conditions are needed: version 1 data that does contain sub-meshes already
                // uses the newer index and vertex fields.
                if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
                    oldForm = !subMeshesRead && transfer.IsStoredVersionAtMost(1);
                if (oldForm)
                {
                    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
                        TransferOldMesh(transfer);
                }
                else
                {
                    transfer.Transfer(mesh.indexBuffer, "m_IndexBuffer", kMetaFlagHiddenPart);
                    transfer.Align();
                    transfer.TransferWithTypeString(mesh.vertexData, "m_VertexData", "VertexData", kMetaFlagHiddenPart);
                    transfer.Align();
                    if constexpr (TransferFunction::IsReading())
                    {
                        // Index bytes travel as bytes: the other byte order is turned here, as the vertices are.
                        if (transfer.ConvertEndianess())
                        {
                            // Swaps the two bytes of every index, turning the pair 00 01 into 01
                            // 00. The bound on i + 1 leaves an odd last byte alone, and
                            // HasConsistentMesh then rejects such a buffer.
                            for (size_t i = 0; i + 1 < mesh.indexBuffer.size(); i += 2)
                                std::swap(mesh.indexBuffer[i], mesh.indexBuffer[i + 1]);
                            mesh.vertexData.SwapEndianness();
                        }
                        // The format is not among the stored fields, so it is set here; the older
                        // form gets it from ResizeSpriteIndexData.
                        mesh.indexFormat = kMeshIndexFormat16;
                    }
                }
            }
        }
        transfer.Transfer(textureRect, "textureRect");
        transfer.Transfer(textureRectOffset, "textureRectOffset", kMetaFlagVectorField);
        transfer.Transfer(atlasRectOffset, "atlasRectOffset", kMetaFlagVectorField);
        transfer.Transfer(settingsRaw, "settingsRaw");
        transfer.Transfer(uvTransform, "uvTransform", kMetaFlagVectorField);
        transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
        if constexpr (TransferFunction::IsReading())
            m_MeshConsistent = HasConsistentMesh();
    }
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(SpriteRenderData);
} // namespace morix
