/*
 * Connects a game object's mesh to the render node queue: it keeps the resolved meshes and local
 * bounds current and turns scene renderers into nodes that carry a counted draw record. IDs set by
 * the mesh filter, by script or by loading go through UpdateCachedMesh, which relinks the mesh
 * user lists and then refreshes the bounds. The job and main-thread builders share one template
 * and finish their nodes the same way as the single-node path. The transform update combines the
 * local box with a new matrix to get the world box. InitializeClass connects all of this to
 * messages, builders, transform sync and mesh filter, and ShutdownClass takes back the builders
 * and the mesh filter hooks.
 */
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"

#include <cmath>
#include <limits>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Mesh/MeshMessages.h"
#include "Runtime/Rendering/MeshRenderers/MeshNodeDrawing.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererReferenceFields.h"

namespace morix
{
namespace
{
// Only vertex and index edits hold a node back; other dirty bits of a mesh do not ask for an
// upload here.
constexpr uint8_t kMeshPendingUpload = kMeshDirtyVertices | kMeshDirtyIndices;

// A null mesh has nothing pending, so the optional streams mesh can be passed unchecked.
bool HasPendingUpload(const Mesh* mesh) { return mesh != nullptr && (mesh->GetDirtyFlags() & kMeshPendingUpload) != 0; }

// Nodes copy these pointers when they are finished, so replacing them affects only nodes built
// afterwards.
MeshNodeCallbacks s_MeshNodeCallbacks{&DrawMeshNode, &DrawMeshNodeBatch, &ReleaseMeshNodeData};

// Gives null for the zero ID, for an ID that does not resolve and for an object of another type,
// so the cast is reached only with a Mesh.
Mesh* ResolveMesh(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(&Mesh::s_TypeRecord) ? static_cast<Mesh*>(object) : nullptr;
}

// Union of the sub-mesh boxes in the range, leaving out those past the mesh's last. Sub-meshes
// spanning 0 to 2 and 4 to 10 on x give a minimum of 0 and a maximum of 10, so centre 5 and extent
// 5 on that axis.
AABB BoundsOfSubMeshes(const Mesh& mesh, uint32_t first, uint32_t count)
{
    const uint32_t subMeshCount = mesh.GetSubMeshCount();
    if (count == 1)
        return first < subMeshCount ? mesh.GetSubMesh(first).localAABB : AABB();
    const float inf = std::numeric_limits<float>::infinity();
    // The box starts inverted so that the first sub-mesh replaces both corners whatever its values
    // are.
    Vector3f minimum(inf, inf, inf);
    Vector3f maximum(-inf, -inf, -inf);
    for (uint32_t i = first; i < first + count && i < subMeshCount; ++i)
    {
        const AABB& bounds = mesh.GetSubMesh(i).localAABB;
        const Vector3f low = bounds.GetMin();
        const Vector3f high = bounds.GetMax();
        for (int axis = 0; axis < 3; ++axis)
        {
            // fmin and fmax return the other operand when one is NaN, so a single NaN coordinate
            // does not spoil the union.
            minimum[axis] = std::fmin(minimum[axis], low[axis]);
            maximum[axis] = std::fmax(maximum[axis], high[axis]);
        }
    }
    // Still inverted means that no sub-mesh lay in the range. Going on would add infinity to minus
    // infinity and give a NaN centre.
    if (minimum.x > maximum.x)
        return AABB();
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// Writes the mesh part of a node filled from the renderer: geometry key, draw record and
// callbacks. False when no page was left for the draw record (the node is then unusable).
bool FinishMeshNode(RenderNode& node, MeshRenderer& renderer, PageAllocationCursor& cursor)
{
    // Both callers have already turned away a renderer without a mesh, so the pointer is used
    // unchecked.
    Mesh* mesh = renderer.GetCachedMesh();
    node.geometryKey = static_cast<int32_t>(mesh->GetMeshID());
    void* memory = AllocateFromNodeCursor(cursor, sizeof(MeshDrawSource));
    if (memory == nullptr)
        return false;
    // The record is constructed in the cursor's page memory, so nothing deletes it by itself. The
    // references it takes are given back through the cleanup callback set below, which is why both
    // must be set together.
    auto* source = new (memory) MeshDrawSource();
    FillMeshDrawSource(*source, *mesh, renderer.GetCachedAdditionalStreamsMesh(), renderer.GetInstanceID(), 0, 0);
    node.customData = source;
    node.drawCallback = s_MeshNodeCallbacks.draw;
    node.secondDrawCallback = nullptr;
    node.batchDrawCallback = s_MeshNodeCallbacks.batchDraw;
    node.cleanupCallback = s_MeshNodeCallbacks.cleanup;
    return true;
}

// Builds nodes for the run of mesh renderers that starts at the current position. Each renderer
// that is handled moves the position by one, but the output index moves only for a finished node.
// If three renderers are visited and the second fails, the third is written into the second's slot
// and two nodes come out.
template<bool kOnJob>
void PrepareMeshNodes(RenderNodeBuildContext& context)
{
    RenderNodeQueueBuildData& build = *context.buildData;
    while (context.position < context.listEnd)
    {
        const RenderableSceneNode& sceneNode = context.GetCurrentSceneNode();
        // The position is not advanced here, so it still points at the first entry of another kind
        // when the builder returns.
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererMesh)
            break;
        auto& renderer = static_cast<MeshRenderer&>(*Renderer::FromCore(sceneNode.renderer));
        Mesh* mesh = renderer.GetCachedMesh();
        if (sceneNode.IsRemovalPending() || mesh == nullptr)
        {
            ++context.position;
            continue;
        }
        Mesh* streams = renderer.GetCachedAdditionalStreamsMesh();
        if constexpr (kOnJob)
        {
            // An upload is left to the main thread. The renderer is deferred before its node slot
            // is touched, so there is nothing to release yet.
            if (HasPendingUpload(mesh) || HasPendingUpload(streams))
            {
                context.DeferCurrentRenderer();
                ++context.position;
                continue;
            }
        }
        else
        {
            // The upload has to come before the node is finished, because the draw record takes a
            // reference to the buffers the mesh has at that moment.
            if (HasPendingUpload(mesh))
                mesh->UploadToGpu();
            if (HasPendingUpload(streams))
                streams->UploadToGpu();
        }

        RenderNode& node = context.nodes[context.outputIndex];
        RenderNode::InitFromRenderer(renderer, node, ComputeSceneNodeLODFade(sceneNode, build.lodState));
        // Probe data is filled only when the queue was built with the light probe flag; otherwise
        // the node keeps what its initialisation gave it.
        if ((build.flags & kRenderNodeQueueLightProbes) != 0)
            FillRenderNodeProbes(renderer, renderer.GetRenderData(), build.probeContext, node);
        if constexpr (kOnJob)
        {
            // The strict form refuses instead of substituting a material. By then the node may
            // hold references, so they are released before the slot is used again and the renderer
            // waits for the main-thread pass.
            if (!FillRenderNodeMaterialsStrict(renderer, context.cursor, node))
            {
                ReleaseRenderNodeReferences(node);
                context.DeferCurrentRenderer();
                ++context.position;
                continue;
            }
        }
        else
            FillRenderNodeMaterials(renderer, context.cursor, node);

        if (!FinishMeshNode(node, renderer, context.cursor))
        {
            // No side data for this node: it is skipped, never written through null.
            ReleaseRenderNodeReferences(node);
            // Relaxed order is enough because this is only a count; no other data is published
            // through it.
            build.refusedSideData.fetch_add(1, std::memory_order_relaxed);
            ++context.position;
            continue;
        }
        // The flags are assigned, not added, so earlier values on the node do not survive. A
        // renderer without wind and outside a static batch gets both bits; a static-batched one
        // with its wind on gets 0.
        node.nodeFlags =
            (renderer.GetWindActive() ? 0 : kRenderNodeFromMeshBuilder) | (renderer.IsStaticBatched() ? 0 : kRenderNodeNotStaticBatched);
        ++context.outputIndex;
        ++context.position;
    }
}

// The casts in both handlers hold because InitializeClass registers them for this class's type
// record.
void HandleMeshModified(Object* receiver, int, const MessageData&) { static_cast<MeshRenderer*>(receiver)->OnMeshModified(); }
void HandleMeshDeleted(Object* receiver, int, const MessageData&) { static_cast<MeshRenderer*>(receiver)->OnMeshDeleted(); }

// How the mesh filter below reaches the renderer.
Component* FindMeshRendererOf(GameObject& gameObject) { return gameObject.QueryComponent<MeshRenderer>(); }
// The casts in these hooks are valid only for a component that came from FindMeshRendererOf.
InstanceID GetRendererMeshID(Component& renderer) { return static_cast<MeshRenderer&>(renderer).GetMeshID(); }
void SetRendererSharedMesh(Component& renderer, InstanceID mesh) { static_cast<MeshRenderer&>(renderer).SetMeshID(mesh); }
MeshFilterStaticBatchRange GetRendererStaticBatchInfo(Component& renderer)
{
    const RendererRenderData& data = static_cast<MeshRenderer&>(renderer).GetRenderData();
    return MeshFilterStaticBatchRange{data.staticBatchFirstSubMesh, data.staticBatchSubMeshCount};
}
void SetRendererStaticBatchInfo(Component& renderer, const MeshFilterStaticBatchRange& range)
{
    static_cast<MeshRenderer&>(renderer).SetStaticBatchInfo(range.firstSubMesh, range.subMeshCount);
}
// ShutdownClass compares this object's address to see whether its hooks are still installed, so it
// must stay a single object with static lifetime.
const MeshFilterRendererHooks s_MeshFilterHooks{&FindMeshRendererOf, &GetRendererMeshID, &SetRendererSharedMesh,
                                                &GetRendererStaticBatchInfo, &SetRendererStaticBatchInfo};
} // namespace

void SetMeshNodeCallbacks(const MeshNodeCallbacks& callbacks) { s_MeshNodeCallbacks = callbacks; }
const MeshNodeCallbacks& GetMeshNodeCallbacks() { return s_MeshNodeCallbacks; }

// Overwrites each pointer without releasing what was there, so the record must hold no references
// when it comes in. Whoever fills a record owes it one release, whether or not it is ever drawn.
// The streams part stays null when there is no second mesh.
void FillMeshDrawSource(MeshDrawSource& source, Mesh& mesh, Mesh* streamsMesh, InstanceID rendererID, uint64_t extra1, uint64_t extra2)
{
    // Node jobs take these references while the main thread waits for them, so no writer
    // can test the counts at the same time.
    source.sharedData = const_cast<MeshSharedData*>(&mesh.GetSharedData());
    // The getters give const access, but taking a reference changes the count inside the object,
    // hence the casts around these calls.
    RetainMeshSharedData(source.sharedData);
    source.buffers = const_cast<MeshBuffers*>(mesh.GetMeshBuffers());
    // A mesh without device buffers still gives a record with its shared data; HasMeshVertexData
    // is the test that tells the two cases apart.
    if (source.buffers != nullptr)
        RetainMeshBuffers(source.buffers);
    source.secondSharedData = nullptr;
    source.secondBuffers = nullptr;
    if (streamsMesh != nullptr)
    {
        source.secondSharedData = const_cast<MeshSharedData*>(&streamsMesh->GetSharedData());
        RetainMeshSharedData(source.secondSharedData);
        source.secondBuffers = const_cast<MeshBuffers*>(streamsMesh->GetMeshBuffers());
        if (source.secondBuffers != nullptr)
            RetainMeshBuffers(source.secondBuffers);
    }
    source.userValue = static_cast<uint32_t>(rendererID);
    // Mesh renderers pass zeros; skinned meshes their skinning output.
    source.stream0Override = reinterpret_cast<GfxBuffer*>(static_cast<uintptr_t>(extra1));
    source.extraNormals = reinterpret_cast<GfxBuffer*>(static_cast<uintptr_t>(extra2));
}

MeshRenderer::MeshRenderer(MemoryLabel label) : Renderer(kRendererMesh, label), m_MeshUser(this), m_StreamsUser(this) { MarkBoundsDirty(); }

// CleanupBeforeDestroy unlinks the nodes but leaves the mesh pointers set. The link test therefore
// comes before any use of the mesh, and it makes this a second line for objects destroyed without
// that clean-up.
MeshRenderer::~MeshRenderer()
{
    if (m_Mesh != nullptr && m_MeshUser.IsLinked())
        m_Mesh->RemoveUser(m_MeshUser);
    if (m_StreamsMesh != nullptr && m_StreamsUser.IsLinked())
        m_StreamsMesh->RemoveUser(m_StreamsUser);
}

// The ID travels through a temporary reference and is copied back in every direction; writing
// simply gets the same ID back. The main mesh ID is not stored here, as it arrives through
// SetMeshID.
template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    MeshReference streams{m_AdditionalVertexStreams};
    transfer.Transfer(streams, "m_AdditionalVertexStreams", kMetaFlagHiddenPart);
    m_AdditionalVertexStreams = streams.instanceID;
}

// Both links go before the base clean-up, so a mesh that changes later no longer finds this
// renderer in its user list.
void MeshRenderer::CleanupBeforeDestroy()
{
    if (m_Mesh != nullptr && m_MeshUser.IsLinked())
        m_Mesh->RemoveUser(m_MeshUser);
    if (m_StreamsMesh != nullptr && m_StreamsUser.IsLinked())
        m_StreamsMesh->RemoveUser(m_StreamsUser);
    Renderer::CleanupBeforeDestroy();
}

// Loading restores IDs only. The mesh pointers, the user links and the bounds are built from them
// here.
void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    UpdateSceneRegistration(awakeMode);
    UpdateCachedMesh();
}

// Zero stands for no static batch, and it is also the answer when a range is set but the mesh is
// missing.
int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    return m_Mesh != nullptr && m_RenderData.staticBatchSubMeshCount != 0 ? m_Mesh->GetInstanceID() : 0;
}

// Setting the same ID again is allowed: if it resolves to the same mesh, the links and the static
// batch range stay and only the bounds are worked out again.
void MeshRenderer::SetMeshID(InstanceID id)
{
    m_MeshID = id;
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = mesh != nullptr ? mesh->GetInstanceID() : 0;
    UpdateCachedMesh();
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const { return ResolveMesh(m_AdditionalVertexStreams); }

// Brings pointers, user links and bounds into line with the two IDs. The comparison is by pointer,
// so an ID that has stopped resolving counts as a change to null and unlinks the old mesh.
void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = ResolveMesh(m_MeshID);
    if (mesh != m_Mesh)
    {
        // The range counts sub-meshes of the mesh being replaced and would pick wrong ones in the
        // next. On the first resolve there is no old mesh, so a range that was loaded with the
        // renderer is kept.
        if (m_Mesh != nullptr)
            ClearStaticBatchInfo();
        if (m_Mesh != nullptr && m_MeshUser.IsLinked())
            m_Mesh->RemoveUser(m_MeshUser);
        m_Mesh = mesh;
        if (m_Mesh != nullptr)
            m_Mesh->AddUser(m_MeshUser);
    }
    Mesh* streams = ResolveMesh(m_AdditionalVertexStreams);
    if (streams != m_StreamsMesh)
    {
        if (m_StreamsMesh != nullptr && m_StreamsUser.IsLinked())
            m_StreamsMesh->RemoveUser(m_StreamsUser);
        m_StreamsMesh = streams;
        if (m_StreamsMesh != nullptr)
            m_StreamsMesh->AddUser(m_StreamsUser);
    }
    // The check and the bounds read both the mesh and the range, so they follow the relinking.
    // They also run when neither pointer changed.
    CheckStaticBatchRange();
    UpdateLocalBounds();
    MarkBoundsDirty();
}

// Reports a range that does not fit, once per renderer. With first 2, count 3 and a mesh of 4
// sub-meshes, 2 + 3 = 5 exceeds 4, so sub-meshes 2 to 4 are logged. The range itself is left as it
// is.
void MeshRenderer::CheckStaticBatchRange()
{
    // The range names sub-meshes of the combined mesh; one past them contradicts that mesh.
    // The draws clamp such a sub-mesh to the mesh's last and the bounds take those there are.
    const uint32_t first = m_RenderData.staticBatchFirstSubMesh;
    const uint32_t count = m_RenderData.staticBatchSubMeshCount;
    if (m_Mesh == nullptr || count == 0 || first + count <= m_Mesh->GetSubMeshCount() || m_ReportedStaticBatchRange)
        return;
    m_ReportedStaticBatchRange = true;
    MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "The renderer %s's static batch takes sub-meshes %u to %u of the mesh '%s', which has %u",
                           GetGameObjectPtr() != nullptr ? GetGameObject().GetName() : "", first, first + count - 1, m_Mesh->GetName(),
                           m_Mesh->GetSubMeshCount());
}

// A static batch count of 0 means the renderer draws its whole mesh, so the mesh's own box is
// used. The result is in mesh space; callers mark the bounds dirty so that the world box follows.
void MeshRenderer::UpdateLocalBounds()
{
    if (m_Mesh == nullptr)
    {
        m_RenderData.localAABB = AABB();
        return;
    }
    const uint32_t count = m_RenderData.staticBatchSubMeshCount;
    m_RenderData.localAABB = count == 0 ? m_Mesh->GetBounds() : BoundsOfSubMeshes(*m_Mesh, m_RenderData.staticBatchFirstSubMesh, count);
}

// Serves both the mesh message and the bounds message. The cached pointers and the static batch
// range stay as they are; only the box is read again.
void MeshRenderer::OnMeshModified()
{
    UpdateLocalBounds();
    MarkBoundsDirty();
}

// Unlinks while the pointers can still be used and then drops them. The IDs are kept, so a later
// UpdateCachedMesh can resolve them again.
void MeshRenderer::OnMeshDeleted()
{
    if (m_Mesh != nullptr && m_MeshUser.IsLinked())
        m_Mesh->RemoveUser(m_MeshUser);
    if (m_StreamsMesh != nullptr && m_StreamsUser.IsLinked())
        m_StreamsMesh->RemoveUser(m_StreamsUser);
    m_Mesh = nullptr;
    m_StreamsMesh = nullptr;
    m_RenderData.localAABB = AABB();
    MarkBoundsDirty();
}

// Builds one node outside the list builders and returns its index, or -1 when there is nothing
// usable to draw.
int32_t MeshRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    if (m_Mesh == nullptr)
        return -1;
    if (HasPendingUpload(m_Mesh))
        m_Mesh->UploadToGpu();
    const int32_t index = RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    // The base call has already taken an index in the queue, so a failure can only empty the node
    // and hide its index from the caller. A refusal is noted only if a cursor was given and had no
    // room.
    if (args.cursor == nullptr || !FinishMeshNode(node, *this, *args.cursor))
    {
        ReleaseRenderNodeReferences(node);
        if (args.cursor != nullptr)
            NoteRefusedNodeData(args);
        return -1;
    }
    return index;
}

void MeshRenderer::PrepareRenderNodesMainThread(RenderNodeBuildContext& context) { PrepareMeshNodes<false>(context); }
void MeshRenderer::PrepareRenderNodesJob(RenderNodeBuildContext& context) { PrepareMeshNodes<true>(context); }

// Recomputes matrix, scale kind and world box for each changed transform. Entries without a game
// object or without a mesh renderer are passed over.
void MeshRenderer::UpdateTransforms(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t*, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = handles[i].hierarchy->transforms[handles[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        MeshRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<MeshRenderer>() : nullptr;
        if (renderer == nullptr)
            continue;
        TransformHierarchyHandle element = handles[i];
        // A static-batched renderer is placed by its rendering transform, not by the one that
        // moved. If that transform or its hierarchy is missing, the last matrix and bounds stay in
        // force.
        if (renderer->IsStaticBatched())
        {
            Transform* drawn = renderer->GetRenderingTransform();
            if (drawn == nullptr || drawn->GetHierarchy() == nullptr)
                continue;
            element = drawn->GetHierarchyHandle();
        }
        Matrix4x4f world;
        element.hierarchy->GetLocalToWorldMatrix(static_cast<int32_t>(element.index), world);
        RendererRenderData& record = renderer->GetRenderData();
        record.transformType = element.hierarchy->GetCombinedScaleKind(static_cast<int32_t>(element.index));
        RollPreviousMatrix(*renderer, world, data.frameIndex);
        // Uses the local box as it stands, so UpdateLocalBounds must have run after the last mesh
        // or range change.
        record.worldAABB = TransformAABB(record.localAABB, world);
        // A renderer outside the scene has no bounds entry to write.
        const int32_t handle = renderer->GetSceneHandle();
        if (handle >= 0 && data.sceneBounds != nullptr)
            data.sceneBounds[handle] = record.worldAABB;
    }
}

// A changed mesh and changed mesh bounds share one handler, since both end in reading the box
// again. The transform update is registered only if the sync object exists at this point.
void MeshRenderer::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(&MeshRenderer::s_TypeRecord, kOnDidModifyMeshMessage, &HandleMeshModified, nullptr);
    table.RegisterHandler(&MeshRenderer::s_TypeRecord, kOnDidModifyMeshBoundsMessage, &HandleMeshModified, nullptr);
    table.RegisterHandler(&MeshRenderer::s_TypeRecord, kOnDidModifyMeshDeleteMessage, &HandleMeshDeleted, &Mesh::s_TypeRecord);
    RegisterRenderNodeCallbacks(kRendererMesh, &MeshRenderer::PrepareRenderNodesMainThread, &MeshRenderer::PrepareRenderNodesJob);
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
        sync->RegisterRendererType(kRendererMesh, &MeshRenderer::UpdateTransforms, &CreateDefaultTransformJobData,
                                   &CreateDefaultSingleTransformJobData, &FreeDefaultTransformJobData);
    SetMeshFilterRendererHooks(&s_MeshFilterHooks);
}

// The hooks are removed only if they are still this class's own, so a set installed by someone
// else in the meantime stays.
void MeshRenderer::ShutdownClass()
{
    if (GetMeshFilterRendererHooks() == &s_MeshFilterHooks)
        SetMeshFilterRendererHooks(nullptr);
    RegisterRenderNodeCallbacks(kRendererMesh, nullptr, nullptr);
}

MORIX_IMPLEMENT_TYPE_RECORD(MeshRenderer);
MORIX_IMPLEMENT_OBJECT_TRANSFER(MeshRenderer);

void RegisterClass_MeshRenderer()
{
    RegisterClass<MeshRenderer>({.className = "MeshRenderer",
                                 .classID = 23,
                                 .base = &Renderer::s_TypeRecord,
                                 .initializeClass = &MeshRenderer::InitializeClass,
                                 .cleanupClass = &MeshRenderer::ShutdownClass});
}
MORIX_REGISTER_CORE_CLASS(MeshRenderer);
} // namespace morix
