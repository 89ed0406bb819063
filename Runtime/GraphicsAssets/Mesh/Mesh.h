#pragma once
// Mesh: the geometry asset (class 43). Its vertices, indices, sub-meshes, skin and bind poses
// live in one reference-counted MeshSharedData; its device buffers in a MeshBuffers. Readers
// that must outlive an edit (draw records, the upload, skinning) acquire a reference; every
// writer first makes the block private (UnshareDataIfShared), so an acquired block never
// changes under its holder. Bounds, blend shapes, bone hashes and the caches derived from the
// skin belong to the mesh object alone.
//
// Writers end with a notice: dirty bits for the next upload and "OnDidModifyMesh" to the users;
// bounds changes send "OnDidModifyMeshBounds" and call the listeners; destruction sends
// "OnDidModifyMeshDelete" before anything is released.
//
// Sub-mesh tables and index bytes may come from files: every reader of a sub-mesh's indices
// looks only at the indices that lie inside the index bytes, and index edits on a sub-mesh
// whose range lies outside them fail with an error.
//
// Threads: main thread (the loading thread while the mesh is read and in
// AwakeFromLoadThreaded). AcquireSharedData and AcquireMeshBuffers belong to the main thread
// too: the writers' test for a private block is a plain read of the count, which holds only
// while no other thread can add a reference. Holders may drop their references anywhere.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Mesh/BlendShapeData.h"
#include "Runtime/GraphicsAssets/Mesh/BlendShapeEditing.h"
#include "Runtime/GraphicsAssets/Mesh/MeshCollisionCache.h"
#include "Runtime/GraphicsAssets/Mesh/MeshMessages.h"

namespace morix
{
class GfxDevice;
class Mesh;
struct CompressedMesh;
class MeshBuffers;
class MessageId;
class TypeTreeReadTransfer;

// Vertex, normal and tangent in stream 0, colour and the texture coordinates in stream 1: the
// split of skinned and blend-shaped meshes.
inline constexpr StreamLayout SkinnedStreamLayout = {{0x83, 0x7C, 0, 0}};

// The link a user of a mesh embeds (a renderer drawing it); the mesh sends its notices to the
// user object. A node is in at most one mesh's list.
struct MeshUserNode
{
    explicit MeshUserNode(Object* owner) : user(owner) {}
    MeshUserNode(const MeshUserNode&) = delete;
    MeshUserNode& operator=(const MeshUserNode&) = delete;
    bool IsLinked() const { return mesh != nullptr; }

    MeshUserNode* previous = nullptr;
    MeshUserNode* next = nullptr;
    Object* user;
    Mesh* mesh = nullptr;
};

// Where a user joins a mesh's list: notices go to the users in list order.
enum class MeshUserPlacement : uint8_t
{
    kLast = 0,
    kFirst = 1,
};

// Told when a mesh goes away and when its bounds change, in this order of operations.
class MeshListener
{
public:
    virtual void OnMeshDeleted(Mesh& mesh) = 0;
    virtual void OnMeshBoundsChanged(Mesh& mesh) = 0;

protected:
    ~MeshListener() = default;
};

struct MeshListenerNode
{
    explicit MeshListenerNode(MeshListener* owner) : listener(owner) {}
    MeshListenerNode(const MeshListenerNode&) = delete;
    MeshListenerNode& operator=(const MeshListenerNode&) = delete;
    bool IsLinked() const { return mesh != nullptr; }

    MeshListenerNode* previous = nullptr;
    MeshListenerNode* next = nullptr;
    MeshListener* listener;
    Mesh* mesh = nullptr;
};

enum MeshDirtyFlags : uint8_t
{
    kMeshDirtyVertices = 1,
    kMeshDirtyIndices = 2,
    kMeshDynamic = 4,
    kMeshSecondaryUsageHint = 8,
};

// Flags of Mesh::SetSubMeshIndices.
enum MeshSetIndicesFlags : uint32_t
{
    kMeshIndicesNone = 0,
    kMeshIndicesSource16Bit = 1,
    kMeshIndicesInvalidateCollision = 4,
    kMeshIndicesResizeOnly = 8,
    kMeshIndicesWholeMesh = 0x10,
    kMeshIndicesKeepBounds = 0x20,
    kMeshIndicesNoRangeCheck = 0x40,
};
MORIX_ENUM_FLAGS(MeshSetIndicesFlags);

// What Mesh::AppendSubMeshTriangles did.
enum MeshTrianglesResult : int32_t
{
    kMeshTrianglesSubMeshOutOfRange = 1,
    kMeshTrianglesNoTriangles = 4,
    kMeshTrianglesDone = 8,
};

// Whether a query's output array is emptied before the indices are appended.
enum MeshIndexOutput : uint8_t
{
    kMeshIndexOutputAppend = 0,
    kMeshIndexOutputReplace = 1,
};

enum MeshUsageFlags : int32_t
{
    kMeshUsageNone = 0,
    kMeshUsageBakeConvexCollision = 2,
    kMeshUsageBakeTriangleCollision = 4,
};
MORIX_ENUM_FLAGS(MeshUsageFlags);

class Mesh : public NamedObject
{
public:
    explicit Mesh(MemoryLabel label);
    ~Mesh() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Object operations.
    void CleanupBeforeDestroy() override { MainThreadCleanup(); }
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void AwakeOnLoadingThread() override { AwakeFromLoadThreaded(); }
    bool ReservedClassQuery() const override { return true; }

    void MainThreadCleanup();
    void AwakeFromLoadThreaded();
    void ReloadForDevice();

    // Shared data.
    MeshSharedData* AcquireSharedData();
    MeshBuffers* AcquireMeshBuffers();
    const MeshSharedData& GetSharedData() const { return *m_SharedData; }
    // The private block, for a writer that fills channels, skin or bind poses in place (the
    // mesh combiner); the writer ends with its modification notice.
    MeshSharedData& GetSharedDataForWrite()
    {
        UnshareDataIfShared();
        return *m_SharedData;
    }
    const MeshBuffers* GetMeshBuffers() const { return m_Buffers; }
    void UnshareDataIfShared();
    void UnshareData();
    void UnshareMeshBuffersIfShared();
    void UnshareMeshBuffers();
    // Gives the device buffers back (the set unshared first) and marks the geometry dirty.
    void ReleaseMeshBuffers();

    // Queries; none unshares.
    uint32_t GetSubMeshCount() const { return static_cast<uint32_t>(m_SharedData->subMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t subMesh) const { return m_SharedData->subMeshes[subMesh]; }
    MeshIndexFormat GetIndexFormat() const { return m_SharedData->indexFormat; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    const uint8_t* GetSubMeshIndexPointer(uint32_t subMesh) const;
    const uint8_t* GetSubMeshIndexPointerOrNull(uint32_t subMesh) const { return GetSubMeshIndexPointer(subMesh); }
    // The part of a sub-mesh's indices that lies inside the index bytes.
    uint32_t GetSubMeshStoredIndexCount(uint32_t subMesh) const;
    uint32_t GetTotalIndexCount() const { return m_SharedData->GetIndexCount(); }
    DrawBuffersRange GetSubMeshDrawRange(uint32_t subMesh, bool mapStrips) const;
    uint32_t GetPrimitiveCount() const;
    uint32_t GetTriangleCount() const;
    uint32_t GetTopologyMask() const;
    bool HasTopology(MeshTopology topology) const { return (GetTopologyMask() & (1u << topology)) != 0; }
    bool HasOnlySmallSubMeshes() const;
    StreamLayout GetStreamsLayout() const;
    const VertexData& GetVertexData() const { return m_SharedData->vertexData; }
    uint32_t GetVertexCount() const { return m_SharedData->vertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_SharedData->vertexData.GetChannelMask(); }
    const AABB& GetBounds() const { return m_LocalAABB; }
    uint8_t GetDirtyFlags() const { return m_DirtyFlags; }
    void SetSecondaryUsageHint() { m_DirtyFlags |= kMeshSecondaryUsageHint; }
    uint32_t GetMeshID() const { return m_MeshID; }
    int32_t GetOwnerInstanceID() const { return m_OwnerInstanceID; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    const dynamic_array<Matrix4x4f>& GetBindposes() const { return m_SharedData->bindPoses; }
    const dynamic_array<BoneWeights4>& GetBoneWeights() const { return m_SharedData->skin; }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(MeshUsageFlags flags) { m_MeshUsageFlags = flags; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    // 0 stores the geometry as it is, 1 to 3 quantised (CompressedMesh.h).
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }

    // Users and listeners (intrusive lists, no lock). A node in another mesh's list leaves it.
    void AddUser(MeshUserNode& node, MeshUserPlacement placement = MeshUserPlacement::kLast);
    const MeshUserNode* GetFirstUser() const { return m_FirstUser; }
    void RemoveUser(MeshUserNode& node);
    void AddListener(MeshListenerNode& node);
    void RemoveListener(MeshListenerNode& node);
    void NotifyUsers(const MessageId& message);

    // Modification notices.
    void MarkModified(uint32_t channelMask, bool indicesChanged);
    void MarkChannelsModified(uint32_t channelMask) { MarkModified(channelMask, false); }
    void MarkIndicesModified(bool alsoVertices);
    void MarkDynamic();
    void SetBounds(const AABB& aabb);
    void SetSubMeshBounds(uint32_t subMesh, const AABB& aabb);

    // The shared physics forms (MeshCollisionCache.h). Invalidate is the edit notice; the
    // getters cook a missing form through the physics module.
    MeshCollisionCache& GetCollisionCache() { return m_CollisionCache; }
    void InvalidateCollisionMeshes();
    void ReleaseCollisionMeshes();
    void* GetBakedTriangleCollisionMesh();
    void* GetBakedConvexCollisionMesh();

    // Vertex layout.
    void ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t forcedChannels, const ChannelFormats& formats,
                        const StreamLayout& layout);
    void ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t forcedChannels, const ChannelFormats& formats);
    void ResizeVertices(uint32_t vertexCount, uint32_t channels);
    void EnsureChannel(int channel);
    void EnsureChannelFormat(int channel, uint8_t format, uint8_t dimension);
    void RemoveChannel(int channel);
    void ConvertUnsupportedChannelFormats();

    // Channels. The setters take one element per vertex (count equal to the vertex count); a
    // null array or count 0 removes the channel.
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetColors32(const ColorRGBA32* colors, uint32_t count);
    void SetColors(const ColorRGBA* colors, uint32_t count);
    void SetUV(int uvIndex, const float* data, int dimension, uint32_t count);
    void SetUVVector2(int uvIndex, const Vector2f* data, uint32_t count);
    bool CheckIndicesBelow(uint32_t vertexCount) const;
    // The getters write one element per vertex (GetVertexCount) into the caller's array.
    void GetVertices(Vector3f* out) const;
    void GetNormals(Vector3f* out) const;
    void GetTangents(Vector4f* out) const;
    void GetUVs(int uvIndex, float* out, int dimension) const;
    void GetColors32(ColorRGBA32* out) const;
    void GetColors(ColorRGBA* out) const;

    // Raw streams.
    void SetVertexData(const void* data, size_t elementSize, size_t count, size_t destOffset, int stream);
    void GetVertexData(void* dest, size_t elementSize, size_t count, int stream) const;
    void ClearVertexRange(uint32_t first, uint32_t count, uint32_t channels);
    int GetBestTexCoordChannel(int channel) const;

    // Indices and sub-meshes.
    bool SetSubMeshIndices(const void* indices, uint32_t indexCount, uint32_t subMesh, MeshTopology topology, MeshSetIndicesFlags flags,
                           uint32_t baseVertex);
    bool SetIndices(const uint32_t* indices, uint32_t indexCount, uint32_t subMesh, MeshTopology topology, bool calculateBounds,
                    uint32_t baseVertex);
    bool SetIndices(const uint16_t* indices, uint32_t indexCount, uint32_t subMesh, MeshTopology topology, bool calculateBounds,
                    uint32_t baseVertex);
    bool ReplaceSubMeshIndexData(uint32_t subMesh, uint32_t indexCount, const void* source, MeshTopology topology,
                                 MeshSetIndicesFlags flags);
    void UpdateSubMeshVertexRange(uint32_t subMesh);
    void SetSubMeshCount(uint32_t count, bool calculateBounds);
    void SetIndexFormat(MeshIndexFormat format);
    void SwapIndexBytes();
    // The indices of a sub-mesh (inside the index bytes), widened, base vertex not added.
    void GetSubMeshIndices(uint32_t subMesh, dynamic_array<uint32_t>& out) const;

    // Triangle and index queries (MeshQueries.cpp): 32-bit indices whatever the index format,
    // read from the stored indices only. Triangle lists come from every topology with
    // triangles (strips and quads converted); the base vertex, when applied, is added to the
    // indices this call appends. Nothing is cached between calls.
    MeshTrianglesResult AppendSubMeshTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const;
    // AppendSubMeshTriangles with its failures logged; Replace empties the output first.
    void GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex,
                      MeshIndexOutput output = kMeshIndexOutputAppend) const;
    // Every sub-mesh's triangles in order, base vertex applied; the output is emptied first.
    void GetAllTriangles(dynamic_array<uint32_t>& out) const;
    // The corners of one triangle of GetAllTriangles (rebuilt on every call); false, out
    // untouched, for an index at or past the triangle count.
    bool GetTriangle(uint32_t triangleIndex, uint32_t out[3]) const;
    // A sub-mesh's indices as stored, any topology; the output is emptied first.
    void GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const;
    // This mesh becomes the source's geometry with positions transformed as points, normals by
    // the inverse transpose and tangents by the matrix itself (both renormalised); the bounds
    // are the source's, unchanged.
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);

    // Normals and tangents recomputed from the triangles (MeshNormalsTangents.cpp).
    void RecalculateNormals();
    void RecalculateTangents();
    // The area of the triangles with the positions transformed by the matrix.
    float GetTransformedSurfaceArea(const Matrix4x4f& matrix) const;

    // Bounds.
    void RecalculateBounds();
    void RecalculateBoundsAndNotify();
    void RecalculateSubMeshBounds(uint32_t subMesh);
    void RecalculateSubMeshBoundsAndNotify(uint32_t subMesh);
    const dynamic_array<MinMaxAABB>& GetBoneBounds();

    // Skin and bones.
    bool SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    void SetBindposes(const Matrix4x4f* matrices, uint32_t count);
    void SetBoneNameHashes(const uint32_t* hashes, uint32_t count);
    bool CheckBoneIndices(int32_t boneCount);
    // 4: the skin; 2: BoneWeights2 entries; 1: one int32 bone index per vertex; else null.
    const void* GetSkinWeights(int bonesPerVertex);
    void ClearSkinCaches();

    // Whole mesh.
    void Clear(bool keepVertexLayout);
    void SetBlendShapeData(const BlendShapeData& data);

    // Blend shapes (BlendShapeEditing.cpp). A check that fails answers its refusal and changes
    // nothing; delta arrays are null (not given) or hold their count of elements. Adding a
    // frame sends no notice: skinned users read the shapes when they next skin, so a caller
    // whose users may be skinning completes their writes first.
    int32_t GetBlendShapeCount() const { return static_cast<int32_t>(m_Shapes.channels.size()); }
    void ClearBlendShapes() { m_Shapes.Clear(); }
    BlendShapeEditResult GetBlendShapeName(int32_t shape, const char*& name) const;
    int32_t GetBlendShapeIndex(const char* name) const { return m_Shapes.GetChannelIndex(name); }
    BlendShapeEditResult GetBlendShapeFrameCount(int32_t shape, int32_t& count) const;
    BlendShapeEditResult GetBlendShapeFrameWeight(int32_t shape, int32_t frame, float& weight) const;
    BlendShapeEditResult GetBlendShapeFrameVertices(int32_t shape, int32_t frame, Vector3f* vertexDeltas, uint32_t vertexCount,
                                                    Vector3f* normalDeltas, uint32_t normalCount, Vector3f* tangentDeltas,
                                                    uint32_t tangentCount) const;
    BlendShapeEditResult AddBlendShapeFrame(const char* name, float weight, const Vector3f* vertexDeltas, uint32_t vertexCount,
                                            const Vector3f* normalDeltas, uint32_t normalCount, const Vector3f* tangentDeltas,
                                            uint32_t tangentCount);
    void UploadMeshData(bool markNoLongerReadable);
    // The device copy brought up to date: stream buffers, layout and index buffer (quads and
    // strips as triangle lists); nothing when no device exists (the dirty bits stay).
    void UploadToGpu();
    // What a draw binds: the index buffer, the streams (stopping at the first empty one), then
    // secondMesh's streams, a default-value stream and the declaration for neededChannels.
    // appendOnly keeps the caller's index buffer and streams and touches neither the default
    // stream nor the declaration. False without a layout or vertices, and when the streams do
    // not fit the table.
    bool GetVertexBuffers(MeshDrawStreams& out, uint32_t neededChannels, Mesh* secondMesh, bool appendOnly);
    // The skin as a device buffer for 1, 2 or 4 bones per vertex, made once per bone count.
    GfxBuffer* GetSkinBuffer(int bonesPerVertex);
    static Mesh* InstantiateForOwner(Mesh* mesh, Object* owner);

private:
    friend void RegisterClass_Mesh();
    friend bool DecompressMesh(const CompressedMesh& record, Mesh& mesh);
    // The sub-mesh's byte range lies inside the index bytes (empty ranges at the end do).
    bool IsSubMeshRangeStored(uint32_t subMesh) const;
    void CallListenersBoundsChanged();
    // Positions as Float x3, converted when stored otherwise; empty without positions.
    void GetPositionsAsFloat3(dynamic_array<Vector3f>& out) const;
    void ReleaseSkinBuffers();
    // The steps of UploadToGpu. A mesh whose bounds are not finite is cleared (logged).
    bool ClearIfBoundsAbnormal();
    // The index bytes with the quads and strips of dirty indices appended as triangle lists.
    void BuildTriangleListCopy(dynamic_array<uint8_t>& listCopy);
    void UploadVertexStreams(GfxDevice& device, GfxDevice& backend, const MeshSharedData& held, int32_t usage, int32_t secondUsage);
    void UploadIndexBuffer(GfxDevice& device, const MeshSharedData& held, const dynamic_array<uint8_t>& listCopy, int32_t usage,
                           int32_t secondUsage);
    // The index format, indices, skin and vertex block as stored without compression.
    template<class TransferFunction>
    void TransferUncompressedGeometry(TransferFunction& transfer);
    // Reading: the vertex arrays of the per-channel layouts, baked collision bytes handed to the
    // physics module, and the end-of-read check of what the device and kernels index with.
    void TransferPerChannelVertices(TypeTreeReadTransfer& transfer);
    void AdoptBakedCollisionMeshes(const dynamic_array<uint8_t>& convex, const dynamic_array<uint8_t>& triangles);
    void CheckReadGeometry();

    MeshSharedData* m_SharedData = nullptr;
    MeshBuffers* m_Buffers = nullptr;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_DirtyFlags = kMeshDirtyVertices | kMeshDirtyIndices;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_CachedBonesBounds;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1;
    GfxBuffer* m_SkinBuffers[3] = {};
    MeshCollisionCache m_CollisionCache;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshID = 0;
    MeshUserNode* m_FirstUser = nullptr;
    MeshUserNode* m_LastUser = nullptr;
    MeshListenerNode* m_FirstListener = nullptr;
    MeshListenerNode* m_LastListener = nullptr;
    int32_t m_OwnerInstanceID = 0;
};

// The mesh IDs: slots of one versioned pool (24-bit index, 8-bit generation), made by the
// module's start-up entry. 0 when the pool is not made.
uint32_t AllocateMeshID();
void FreeMeshID(uint32_t meshID);

// Class 43, "Mesh", Core module. Main thread, before type indices are assigned.
void RegisterClass_Mesh();
} // namespace morix
