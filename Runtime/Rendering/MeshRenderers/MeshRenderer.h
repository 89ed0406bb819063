#pragma once
// MeshRenderer (class 23, renderer type 1): draws the Mesh its game object's MeshFilter names,
// with the materials of its Renderer part, optionally taking extra vertex streams from a
// second mesh ("m_AdditionalVertexStreams"). It caches both meshes and links into their user
// lists, so a mesh tells it when it changes or goes away; its local bounds are the mesh's (or
// the union of its static-batch range's sub-meshes), the zero box without a mesh.
//
// Nodes come from two builders: the job builder defers renderers whose meshes wait for a GPU
// upload or whose materials need loading; the main-thread builder uploads and substitutes the
// default material. Each node carries a MeshDrawSource in the queue's pages.
//
// Threads: main thread, except the job builder and the transform update, which run on job
// workers while the main thread changes nothing.

#include <cstdint>

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"

namespace morix
{
struct MeshDrawSource;
struct RenderNodeBuildContext;

// The draw callbacks mesh nodes carry: DrawMeshNode, DrawMeshNodeBatch and ReleaseMeshNodeData
// (MeshNodeDrawing.h) unless replaced.
struct MeshNodeCallbacks
{
    RenderNodeDrawCallback draw = nullptr;
    RenderNodeBatchDrawCallback batchDraw = nullptr;
    RenderNodeCleanupCallback cleanup = nullptr;
};
void SetMeshNodeCallbacks(const MeshNodeCallbacks& callbacks);
const MeshNodeCallbacks& GetMeshNodeCallbacks();

// Takes a reference to each mesh's shared data and GPU buffers (the streams mesh may be null)
// and stores {data, streams data, buffers, streams buffers, renderer ID, extra 1, extra 2}.
void FillMeshDrawSource(MeshDrawSource& source, Mesh& mesh, Mesh* streamsMesh, InstanceID rendererID, uint64_t extra1, uint64_t extra2);

class MeshRenderer : public Renderer
{
public:
    explicit MeshRenderer(MemoryLabel label);
    ~MeshRenderer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;
    int32_t GetStaticBatchMeshID() const override;
    // Additional vertex streams bring lightmap coordinates of their own.
    bool HasOwnLightmapScaleOffset() const override { return m_AdditionalVertexStreams != 0; }

    // The MeshFilter's mesh changed.
    void SetMeshID(InstanceID id);
    InstanceID GetMeshID() const { return m_MeshID; }
    void SetAdditionalVertexStreams(Mesh* mesh);
    Mesh* GetAdditionalVertexStreams() const;
    InstanceID GetAdditionalVertexStreamsID() const { return m_AdditionalVertexStreams; }
    Mesh* GetCachedMesh() const { return m_Mesh; }
    Mesh* GetCachedAdditionalStreamsMesh() const { return m_StreamsMesh; }

    // Set by the tree animating this renderer while its wind is on: wind-animated nodes carry
    // per-renderer wind properties, so they are never joined into batches.
    void SetWindActive(bool active) { m_WindActive = active; }
    bool GetWindActive() const { return m_WindActive; }

    void UpdateCachedMesh();
    void UpdateLocalBounds();
    void OnMeshModified();
    void OnMeshDeleted();

    // The builders and the transform update registered for type 1.
    static void PrepareRenderNodesMainThread(RenderNodeBuildContext& context);
    static void PrepareRenderNodesJob(RenderNodeBuildContext& context);
    static void UpdateTransforms(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t* systemBits,
                                 uint32_t count);

    static void InitializeClass();
    static void ShutdownClass();

private:
    Mesh* m_Mesh = nullptr;
    Mesh* m_StreamsMesh = nullptr;
    MeshUserNode m_MeshUser;
    MeshUserNode m_StreamsUser;
    InstanceID m_MeshID = 0;
    InstanceID m_AdditionalVertexStreams = 0;
    // A static batch range that reaches past its mesh's sub-meshes has been reported.
    bool m_ReportedStaticBatchRange = false;
    bool m_WindActive = false;

    void CheckStaticBatchRange();
};

// Class 23, "MeshRenderer". Main thread, before type indices are assigned.
void RegisterClass_MeshRenderer();
} // namespace morix
