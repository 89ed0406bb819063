#pragma once
// Intermediate renderers: render-side renderers that live for one frame without a game object,
// made by immediate draw requests (a script drawing a mesh for one frame, many times with GPU
// instancing, or with arguments a GPU buffer holds; terrain patches and trees).
// Each is a RendererCore of type 11 that cameras cull, build a node from and draw like any
// scene renderer. It sits in the list of the camera the request names, or in the global list
// every camera culls; the list owns it and destroys it when the list is cleared (after that
// camera rendered, or at the end of the frame), so a pointer handed back by a create call is
// valid only until then.
//
//     CreateInstancedMeshIntermediateRenderer(mesh, 0, material, kShadowCastingOn, true, layer,
//                                             sceneMask, cameraID, matrices, count, block);
//
// Each kind comes from a fixed-block pool of its own ("PoolAlloc", named after the kind), made
// at start-up. The mesh kind draws like a mesh renderer's node (a sub-mesh out of range becomes
// 0); the canvas kind draws a UI canvas's batches, each with its own values, from buffers the
// canvas shares; the indirect kind draws its mesh once with the counts a GPU buffer holds. A
// renderer may carry its own copy of a property block.
//
// The instanced kind keeps its instance matrices ("morix_ObjectToWorldArray") and a copy of the
// caller's properties in one store of its own, counted by the renderer and each of its nodes;
// its nodes draw only through the instanced path of the render loops' batcher (a pass that
// draws instanced), one instanced mesh draw per node. The nodes of both kinds take 64 bytes of
// the queue's pages for their draw data.
//
// The indirect kind names its arguments buffer by the compute buffer's 32-bit device id, looked
// up when the node draws: a script may release the buffer before the cameras render, and the
// node then draws nothing rather than read a freed (or another) buffer.
//
// Threads: main thread (creation, the lists, the mesh notices, node filling); the node draw
// and clean-up callbacks run where the camera's render loop runs.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"

namespace morix
{
class Material;
class VertexDeclaration;
struct GfxBuffer;
class RenderNodeQueue;
class ShaderPropertyStore;
struct BatchEntry;
struct RenderNodeBatchContext;

class IntermediateRenderer : public RendererCore, public MeshListener
{
public:
    ~IntermediateRenderer() override;

    // Matrix, bounds in object space, material (0 none), layer (32 or more: 0), culling mask
    // and shadow settings; the renderer becomes visible.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, InstanceID materialID, uint32_t layer, uint64_t sceneCullingMask,
                    ShadowCastingMode castShadows, bool receiveShadows);
    // Appends the renderer to the camera's list (0: the global list); the list owns it.
    static void AddToList(IntermediateRenderer* renderer, InstanceID cameraID);

    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int32_t) const override { return m_MaterialID; }
    uint32_t GetLayerMask() const { return 1u << (uint32_t(m_Layer) & 31u); }
    uint64_t GetSceneCullingMask() const { return m_SceneCullingMask; }

    // Draws with a private copy of the block (whose hash the caller has just computed): a copy
    // of equal hash is kept as it is, one shared with others is first made private.
    void CopyPropertyBlock(const ShaderPropertyStore& block);
    // Shares the store itself (one more reference; null: none).
    void SetPropertyBlock(ShaderPropertyStore* store);
    ShaderPropertyStore* GetOwnProperties() const { return m_OwnProperties; }

protected:
    IntermediateRenderer();

    InstanceID m_MaterialID = 0;
    ShaderPropertyStore* m_OwnProperties = nullptr;
    int32_t m_Layer = 0;
    uint64_t m_SceneCullingMask = 0;
};

// The kinds that draw a mesh: they watch it, and yield no node once it is destroyed.
class MeshIntermediateRendererBase : public IntermediateRenderer
{
public:
    ~MeshIntermediateRendererBase() override;

    void SetMesh(Mesh* mesh);
    Mesh* GetMesh() const { return m_Mesh; }
    int32_t GetSubMeshIndex() const { return m_SubMeshIndex; }
    void SetSubMeshIndex(int32_t index) { m_SubMeshIndex = index; }
    int32_t GetSubMeshForMaterial(int32_t) const override { return m_SubMeshIndex; }
    void OnMeshDeleted(Mesh& mesh) override;
    // Bounds taken at creation stay.
    void OnMeshBoundsChanged(Mesh&) override {}

protected:
    MeshIntermediateRendererBase() = default;

    Mesh* m_Mesh = nullptr;
    MeshListenerNode m_MeshNode{this};
    int32_t m_SubMeshIndex = 0;
};

// A mesh drawn for one frame with one material, as a mesh renderer's node draws.
class MeshIntermediateRenderer final : public MeshIntermediateRendererBase
{
public:
    // Made in, and given back to, the kind's pool.
    static MeshIntermediateRenderer* Allocate();
    static void operator delete(void* block);

    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

private:
    MeshIntermediateRenderer() = default;
};

// A mesh drawn with arguments a GPU buffer holds; its bounds are the caller's.
class IndirectMeshIntermediateRenderer final : public MeshIntermediateRendererBase
{
public:
    static IndirectMeshIntermediateRenderer* Allocate();
    static void operator delete(void* block);

    // The device id of the compute buffer holding the draw's counts (0: none) and the byte
    // offset of them in it.
    void SetArguments(uint32_t argsBufferId, uint32_t argsOffset)
    {
        m_ArgsBufferId = argsBufferId;
        m_ArgsOffset = argsOffset;
    }
    uint32_t GetArgsBufferId() const { return m_ArgsBufferId; }
    uint32_t GetArgsOffset() const { return m_ArgsOffset; }
    // -1 without a mesh.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

private:
    IndirectMeshIntermediateRenderer() = default;

    uint32_t m_ArgsBufferId = 0;
    uint32_t m_ArgsOffset = 0;
};

class InstancedMeshIntermediateRenderer final : public MeshIntermediateRendererBase
{
public:
    static InstancedMeshIntermediateRenderer* Allocate();
    static void operator delete(void* block);

    ~InstancedMeshIntermediateRenderer() override;

    // Takes the store (one reference).
    void SetInstanceData(ShaderPropertyStore* store);
    ShaderPropertyStore* GetInstanceData() const { return m_InstanceData; }

    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

private:
    InstancedMeshIntermediateRenderer() = default;

    ShaderPropertyStore* m_InstanceData = nullptr;
};

// The geometry a UI canvas shares among the batches of one frame: its vertex and index
// buffers. The count is plain: canvases, their renderers and their nodes' building all run on
// the main thread. At zero the buffers are deleted and the record freed under its label.
struct CanvasBatchData
{
    MemoryLabel label = kMemRenderer;
    int32_t refCount = 1;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
};
CanvasBatchData* CreateCanvasBatchData(MemoryLabel label, GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer);
void RetainCanvasBatchData(CanvasBatchData* data);
void ReleaseCanvasBatchData(CanvasBatchData* data);

// One draw of a canvas renderer: the part of the shared buffers it draws and its own values
// (may be null; one reference held).
struct CanvasBatch
{
    DrawBuffersRange drawRange;
    ShaderPropertyStore* properties = nullptr;
};

class CanvasBatchIntermediateRenderer;

// The renderers of this frame that draw a canvas's batch data; the canvas tells them when the
// data go away (they then draw nothing).
class CanvasRendererList
{
public:
    CanvasRendererList() = default;
    ~CanvasRendererList() { NotifyBatchDataDestroyed(); }
    CanvasRendererList(const CanvasRendererList&) = delete;
    CanvasRendererList& operator=(const CanvasRendererList&) = delete;

    void NotifyBatchDataDestroyed();
    bool IsEmpty() const { return m_First == nullptr; }

private:
    friend class CanvasBatchIntermediateRenderer;
    CanvasBatchIntermediateRenderer* m_First = nullptr;
};

// A run of canvas batches drawn with one material: every batch one draw of the canvas's shared
// buffers with its own values. Its scene mask is the top bit only.
class CanvasBatchIntermediateRenderer final : public IntermediateRenderer
{
public:
    static CanvasBatchIntermediateRenderer* Allocate();
    static void operator delete(void* block);
    ~CanvasBatchIntermediateRenderer() override;

    void SetGeometry(CanvasBatchData* batchData, VertexDeclaration* vertexDeclaration, int32_t vertexStride);
    void SetSortAndClip(uint16_t secondarySortKey, bool clipRect)
    {
        m_SecondarySortKey = secondarySortKey;
        m_ClipRect = clipRect;
    }
    void Watch(CanvasRendererList* canvas);
    // Takes one reference on properties.
    void AddBatch(const DrawBuffersRange& drawRange, ShaderPropertyStore* properties);
    // The batches and the batch data given up (the canvas's data went away).
    void ReleaseBatches();
    size_t GetBatchCount() const { return m_Batches.size(); }
    CanvasBatchData* GetBatchData() const { return m_BatchData; }

    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;
    void OnMeshDeleted(Mesh&) override {}
    void OnMeshBoundsChanged(Mesh&) override {}

private:
    friend class CanvasRendererList;
    CanvasBatchIntermediateRenderer() = default;
    void Unwatch();

    CanvasBatchData* m_BatchData = nullptr;
    VertexDeclaration* m_VertexDeclaration = nullptr;
    int32_t m_VertexStride = 0;
    uint16_t m_SecondarySortKey = 0;
    bool m_ClipRect = false;
    dynamic_array<CanvasBatch> m_Batches{kMemDynamicArray};
    CanvasRendererList* m_Canvas = nullptr;
    CanvasBatchIntermediateRenderer* m_Next = nullptr;
    CanvasBatchIntermediateRenderer* m_Previous = nullptr;
};

// A canvas's batches for one frame (canvas may be null), drawn by the camera given (0: every
// camera); the canvas then adds its batches. Null when there is no list to add to.
CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(CanvasRendererList* canvas, CanvasBatchData* batchData,
                                                                       VertexDeclaration* vertexDeclaration, int32_t vertexStride,
                                                                       const Matrix4x4f& matrix, uint16_t secondarySortKey,
                                                                       const AABB& localBounds, InstanceID materialID, uint32_t layer,
                                                                       ShadowCastingMode castShadows, bool receiveShadows,
                                                                       InstanceID cameraID, bool clipRect);

// The canvas node's draw: each batch with its values, one draw of the shared buffers.
void DrawCanvasBatchNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);

// A mesh drawn for one frame (null mesh: culled, no node); a sub-mesh outside the mesh's
// becomes 0; material 0 or one that no longer resolves draws with the default material. Null
// when there is no list to add to.
MeshIntermediateRenderer* CreateMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, InstanceID materialID, uint32_t layer,
                                                         ShadowCastingMode castShadows, bool receiveShadows, int32_t subMeshIndex,
                                                         uint64_t sceneCullingMask, InstanceID cameraID);

// The indirect draw of a script: the world box is the caller's bounds; the sub-mesh is kept as
// given; properties (may be null, hash computed here) are copied; the arguments are named by
// their compute buffer's device id (ComputeBuffer::GetBufferId).
IndirectMeshIntermediateRenderer* CreateIndirectMeshIntermediateRenderer(Mesh* mesh, int32_t subMeshIndex, const Material* material,
                                                                         const AABB& bounds, ShaderPropertyStore* properties,
                                                                         ShadowCastingMode castShadows, bool receiveShadows, uint32_t layer,
                                                                         uint64_t sceneCullingMask, InstanceID cameraID, uint32_t argsBufferId,
                                                                         uint32_t argsOffset);

// The instanced draw of a script: the mesh's sub-mesh once per matrix (count of them, at least
// one), in the world box of all instances; properties (may be null) are copied. Null when there
// is no list to add to.
InstancedMeshIntermediateRenderer* CreateInstancedMeshIntermediateRenderer(Mesh* mesh, int32_t subMeshIndex, const Material* material,
                                                                           ShadowCastingMode castShadows, bool receiveShadows,
                                                                           uint32_t layer, uint64_t sceneCullingMask, InstanceID cameraID,
                                                                           const Matrix4x4f* matrices, int32_t count,
                                                                           const ShaderPropertyStore* properties);

// The renderer's instancing store: a new one under "TempJobAlloc" (reference count 1, the
// renderer's) with the block's properties (may be null) and the count matrices. A count below 1
// makes none: the renderer then yields no node, rather than a draw of one default instance.
void CreateInstancingPropertyStore(InstancedMeshIntermediateRenderer& renderer, const Matrix4x4f* matrices, int32_t count,
                                   const ShaderPropertyStore* block);

// The instanced node's batch callback: each node of the run as one instanced draw of its mesh,
// only when the run carries an instancing state (a pass without one draws nothing of them).
void DrawInstancedMeshNodes(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext& context,
                            uint32_t channelMask);
// Gives back the node's hold on the mesh data and its reference on the store (the last one
// frees it).
void ReleaseInstancedMeshNode(RenderNodeQueue& queue, int32_t nodeIndex);

// The indirect node's draws, on the calling thread's device: normal winding and a base instance
// of 0, then per node its mesh streams, its own properties when it has them, and a draw with the
// counts read from its arguments buffer. A node whose mesh cannot be prepared, or whose
// arguments buffer is no longer live, is skipped.
void DrawIndirectMeshNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
void DrawIndirectMeshNodes(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext& context,
                           uint32_t channelMask);
void ReleaseIndirectMeshNode(RenderNodeQueue& queue, int32_t nodeIndex);

// Intermediate renderers alive in the kinds' pools (made and not yet destroyed).
uint32_t GetLiveIntermediateRendererCount();
} // namespace morix
