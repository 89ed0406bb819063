#pragma once
// SpriteRenderData: the drawable part of a sprite: the textures it samples, the rectangle of the
// texture it covers, how it was packed, and a small mesh (positions, texture coordinates, 16-bit
// indices, one sub-mesh) uploaded on demand. The mesh lives in a reference-counted
// MeshSharedData that every writer first makes its own (copy on write); the device buffers in a
// reference-counted MeshBuffers that is replaced, not rebuilt, while someone else holds it.
//
// Two flags drive the work: UV dirty (texture coordinates must be recomputed from positions) and
// upload dirty (device buffers must be rebuilt). Ready to draw = a holder and neither flag set.
//
//     data.UpdateUVs(false, pivot, rect);   // main thread, needs a live texture
//     data.UploadMesh();                    // main thread, where a device is current
//     if (data.IsReady()) ...               // job threads: read only
//
// Threads: reading from a file may run on the loading thread before the owner is awake; every
// other change runs on the main thread. Job threads only take and drop references
// (AcquireMeshData, RetainMeshBuffers) and read.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"

namespace morix
{
struct MeshSharedData;
class MeshBuffers;
class Sprite;
class Texture2D;

// Bits of settingsRaw; bits 7-31 are kept as stored.
enum SpriteSettingsBits : uint32_t
{
    kSpriteSettingPacked = 1u << 0,
    kSpriteSettingPackingModeRectangle = 1u << 1,
    kSpriteSettingPackingRotationShift = 2,
    kSpriteSettingPackingRotationMask = 0xFu << 2,
    kSpriteSettingMeshTypeTight = 1u << 6,
};

class SpriteRenderData
{
public:
    static constexpr int kTransferVersion = 2;
    static const char* GetTypeString() { return "SpriteRenderData"; }

    SpriteRenderData();
    ~SpriteRenderData();
    // Shares the mesh record and the holder (one more reference each) and copies the rest.
    SpriteRenderData(const SpriteRenderData& other);
    SpriteRenderData& operator=(const SpriteRenderData& other);

    // The destructor's work for the owner's pre-destroy hook: the holder's buffers released, both
    // references dropped, both pointers null.
    void Release();

    // A private copy of other's mesh record; upload dirty set, UV dirty cleared.
    void CopyMeshFrom(const SpriteRenderData& other);
    // One more reference to the mesh record; the caller releases it (ReleaseMeshSharedData). Null
    // after Release.
    MeshSharedData* AcquireMeshData() const;
    // Copy on write: a private record when anyone else holds the current one.
    void UnshareMeshData();
    // UnshareMeshData, then AcquireMeshData.
    MeshSharedData* GetWritableMeshData();
    // A new empty holder (label "VertexData") when anyone else holds the current one.
    void UnshareBuffers();
    // Sole user: its device buffers released; shared: a new empty holder. Both flags set.
    void ResetBuffers();

    // The full-rectangle quad: top-left, top-right, bottom-left, bottom-right; indices
    // 0, 1, 2, 2, 1, 3; the uvTransform of the rectangle's pivot pixel.
    void GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits);
    // The mesh of the texture's opaque pixels (alpha above 0, holes kept): traced, or from the
    // given outlines (pixels from the rectangle's centre) when there are any; fractional vertices
    // kept for polygon sprites. usedRect: the outlines' bounds in pixels of the rectangle's crop.
    // Without triangles (unreadable pixels, nothing opaque) the full-rectangle quad instead.
    void GenerateTightMesh(const Rectf& rect, const Vector2f& offset, uint32_t extrude, Rectf& usedRect, bool polygon, float pixelsToUnits,
                           float detail, dynamic_array<dynamic_array<Vector2f>>* outlines);
    // Positions from pixels relative to the sprite rectangle's bottom-left corner.
    void SetVertices(const Vector2f* pixels, uint32_t count, const Sprite& sprite);
    // Replaces the index bytes; upload dirty (UV dirty unchanged).
    void SetIndices(const uint16_t* indices, uint32_t count);
    // Texture coordinates from positions, unless neither dirty nor forced. Returns with nothing
    // changed while the texture does not resolve or has no size.
    void UpdateUVs(bool force, const Vector2f& pivot, const Rectf& rect);
    // Device buffers rebuilt from the mesh when upload dirty: "Sprite-Mesh-VB" per stream and
    // "Sprite-Mesh-IB"; on the calling thread's device, or the main one.
    void UploadMesh();

    // The texture when it resolves to a live texture with a width and a height, else null.
    Texture2D* GetUsableTexture() const;
    // Whether the stored geometry stays inside its buffers: even index bytes, every index below
    // the vertex count and every sub-mesh range inside the index bytes and the vertices. Data
    // that fails is never ready and draws nothing.
    bool HasConsistentMesh() const;
    // A holder, both flags clear and geometry found consistent when it was last read or uploaded.
    // Any thread.
    bool IsReady() const;
    // HasConsistentMesh as of the last read or upload. Any thread.
    bool IsMeshConsistent() const { return m_MeshConsistent; }

    void SetUVDirty() { m_UVDirty = true; }
    void SetUploadDirty() { m_UploadDirty = true; }
    void SetBothDirty()
    {
        m_UVDirty = true;
        m_UploadDirty = true;
    }
    // For meshes whose writer wrote the texture coordinates too (the sliced and tiled mesh).
    void MarkTexCoordsWritten() { m_UVDirty = false; }
    bool IsUVDirty() const { return m_UVDirty; }
    bool IsUploadDirty() const { return m_UploadDirty; }
    uint32_t GetPackingRotation() const { return (settingsRaw & kSpriteSettingPackingRotationMask) >> kSpriteSettingPackingRotationShift; }

    const MeshSharedData* GetMeshData() const { return m_Mesh; }
    MeshBuffers* GetMeshBuffers() const { return m_Buffers; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f textureRectOffset{0.0f, 0.0f};
    Vector2f atlasRectOffset{-1.0f, -1.0f};
    Vector4f uvTransform{1.0f, 0.0f, 1.0f, 0.0f};
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;

private:
    void ReplaceMesh(MeshSharedData* mesh);
    void ReplaceBuffersWithFresh();
    // The upgrade of meshes stored before sub-meshes existed (type-tree-guided read only).
    template<class TransferFunction>
    void TransferOldMesh(TransferFunction& transfer);

    MeshSharedData* m_Mesh = nullptr;
    MeshBuffers* m_Buffers = nullptr;
    bool m_UVDirty = true;
    bool m_UploadDirty = true;
    // HasConsistentMesh as of the last read or upload, so that job threads need not walk the indices.
    bool m_MeshConsistent = true;
};
} // namespace morix
