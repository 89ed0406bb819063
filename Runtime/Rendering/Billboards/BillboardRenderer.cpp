/*
 * Keeps a renderer's asset pointer, bounds, scales and turn up to date and copies them into render
 * nodes. The serialized instance ID is resolved to a cached asset pointer, and a listener node
 * embedded in the renderer sits in that asset's list to hear of changes and destruction. Transform
 * updates write the scales, turn, world matrix and bounds from job workers; AddRenderNode later
 * copies the scales and turn into the node's record, which the draw callbacks receive with the
 * node.
 */
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"

#include <cmath>

#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Billboards/BillboardBatcher.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// Nodes copy these pointers when they are added, so replacing them affects only nodes added
// afterwards.
BillboardNodeCallbacks s_NodeCallbacks{&DrawBillboardNode, &DrawBillboardNodeBatch};
} // namespace

void ReleaseBillboardNode(RenderNodeQueue& queue, int32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* record = static_cast<BillboardNodeData*>(node.customData);
    if (record == nullptr)
        return;
    ReleaseBillboardData(record->data);
    // The reference is gone, so the record must not keep pointing at the geometry. The record's
    // own memory came from the node cursor and is not freed here.
    record->data = nullptr;
}

void SetBillboardNodeCallbacks(const BillboardNodeCallbacks& callbacks) { s_NodeCallbacks = callbacks; }
const BillboardNodeCallbacks& GetBillboardNodeCallbacks() { return s_NodeCallbacks; }

BillboardRenderer::BillboardRenderer(MemoryLabel label) : Renderer(kRendererBillboard, label)
{
    // The listener node needs its way back to this renderer before UpdateBillboardAsset can put it
    // in an asset's list.
    m_ListenerNode.listener = this;
    m_RenderData.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    MarkBoundsDirty();
}

// The listener node is a member, so it has to be out of the asset's list before this memory goes,
// or the list would point into a dead object.
BillboardRenderer::~BillboardRenderer() { m_ListenerNode.RemoveFromList(); }

template<class TransferFunction>
void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    // The ID passes through a PPtr so that one path serves both reading and writing. Only the ID
    // changes here; m_Asset follows when AwakeFromLoad calls UpdateBillboardAsset.
    PPtr<BillboardAsset> billboard = PPtr<BillboardAsset>::FromInstanceID(m_Billboard);
    transfer.Transfer(billboard, "m_Billboard");
    m_Billboard = billboard.GetInstanceID();
}

void BillboardRenderer::CleanupBeforeDestroy()
{
    m_ListenerNode.RemoveFromList();
    m_Asset = nullptr;
    Renderer::CleanupBeforeDestroy();
}

void BillboardRenderer::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    UpdateSceneRegistration(awakeMode);
    UpdateBillboardAsset();
}

int32_t BillboardRenderer::GetMaterialCount() const { return m_Asset != nullptr && m_Asset->GetMaterial() != 0 ? 1 : 0; }

int32_t BillboardRenderer::GetMaterialID(int32_t) const { return m_Asset != nullptr ? m_Asset->GetMaterial() : 0; }

int32_t BillboardRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) { return AddRenderNode(queue, args); }

// Returns the new node's index, or -1 when there is nothing to draw or no room for the record. The
// asset and material checks come before the queue is touched, so a rejection there has nothing to
// undo.
int32_t BillboardRenderer::AddRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    const InstanceID materialID = GetMaterialID(0);
    if (materialID == 0 || m_Asset == nullptr)
        return -1;
    Object* material = DereferenceInstanceID(materialID);
    // An instance ID can name an object of another type, so the type is checked as well as null.
    if (material == nullptr || !material->IsDerivedFrom(&Material::s_TypeRecord))
        return -1;
    const int32_t index = RendererCore::FillRenderNode(queue, args);
    RenderNode& node = queue.GetNode(index);
    void* memory = args.cursor != nullptr ? AllocateFromNodeCursor(*args.cursor, sizeof(BillboardNodeData)) : nullptr;
    if (memory == nullptr)
    {
        NoteRefusedNodeData(args);
        // The node was already filled and holds references, but the caller gets -1 instead of its
        // index, so they are given back here.
        ReleaseRenderNodeReferences(node);
        return -1;
    }
    auto* record = new (memory) BillboardNodeData();
    // Taken only once the record's memory is certain, so the failure path above has no geometry
    // reference to return. ReleaseBillboardNode, set below as the clean-up, drops it.
    record->data = m_Asset->AcquireData();
    record->widthScale = m_WidthScale;
    record->heightScale = m_HeightScale;
    record->rotation = m_Rotation;
    record->windValue = m_WindValue;
    record->rendererInstanceID = GetInstanceID();
    node.customData = record;
    node.drawCallback = s_NodeCallbacks.draw;
    node.batchDrawCallback = s_NodeCallbacks.batchDraw;
    node.cleanupCallback = &ReleaseBillboardNode;
    node.nodeFlags |= kRenderNodeCustomCallbacks;
    return index;
}

void BillboardRenderer::SetLocalBoundsFromAsset()
{
    m_RenderData.localAABB = m_Asset != nullptr ? m_Asset->GetData().GetLocalBounds() : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    MarkBoundsDirty();
}

void BillboardRenderer::OnBillboardAssetDestroyed()
{
    // With no cached asset GetMaterialID gives 0, so AddRenderNode adds nothing. m_Billboard keeps
    // its ID, and UpdateBillboardAsset can resolve it again.
    m_Asset = nullptr;
    m_RenderData.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    MarkBoundsDirty();
}

void BillboardRenderer::OnBillboardAssetChanged() { SetLocalBoundsFromAsset(); }

void BillboardRenderer::SetBillboard(InstanceID billboard)
{
    if (billboard == m_Billboard)
        return;
    m_Billboard = billboard;
    UpdateBillboardAsset();
}

void BillboardRenderer::UpdateBillboardAsset()
{
    Object* object = DereferenceInstanceID(m_Billboard);
    // An ID that resolves to nothing or to another type counts as no asset, which empties the
    // bounds below.
    BillboardAsset* asset = object != nullptr && object->IsDerivedFrom(&BillboardAsset::s_TypeRecord) ? static_cast<BillboardAsset*>(object) : nullptr;
    // The same asset means the listener node is already in its list; going on would only relink it
    // and dirty the bounds for nothing.
    if (asset == m_Asset)
        return;
    m_Asset = asset;
    SetLocalBoundsFromAsset();
    // One node can sit in one list only, so it leaves the old asset's list before joining the new
    // one.
    m_ListenerNode.RemoveFromList();
    if (asset != nullptr)
        asset->AddListener(m_ListenerNode);
}

float BillboardRenderer::WrapRotation(float angle)
{
    // floor rounds toward minus infinity, so negative angles wrap upward: -pi/2 gives floor(-0.25)
    // = -1 and about 4.712, while 7.0 gives floor(1.114) = 1 and about 0.717.
    const float wrapped = angle - std::floor(angle / kTwoPi) * kTwoPi;
    // A tiny negative angle rounds up to exactly 2*pi, one image past the end for a shader that
    // picks the image from the angle.
    return wrapped >= kTwoPi ? 0.0f : wrapped;
}

// Runs on job workers for a batch of moved transforms. Each handle leads to its transform, then
// the game object, then the renderer; a gap anywhere in that chain skips the entry.
void BillboardRenderer::UpdateBillboardTransforms(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t*,
                                                  uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = handles[i].hierarchy->transforms[handles[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        BillboardRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<BillboardRenderer>() : nullptr;
        if (renderer == nullptr)
            continue;
        const Quaternionf rotation = transform->GetRotation();
        const Vector3f scale = transform->GetWorldScaleLossy();
        const Vector3f position = transform->GetPosition();
        renderer->m_WidthScale = scale.x;
        renderer->m_HeightScale = scale.y;
        // Only the y angle of the ZXY decomposition is kept; tilt about x and z does not reach the
        // billboard.
        renderer->m_Rotation = WrapRotation(QuaternionToEuler(rotation, kOrderZXY).y);

        // No rotation: the shader turns the billboard; the depth scale is the width scale.
        Matrix4x4f world;
        world.SetIdentity();
        world.Get(0, 0) = scale.x;
        world.Get(1, 1) = scale.y;
        world.Get(2, 2) = scale.x;
        world.Get(0, 3) = position.x;
        world.Get(1, 3) = position.y;
        world.Get(2, 3) = position.z;

        RendererRenderData& record = renderer->GetRenderData();
        const Vector3f& c = record.localAABB.GetCenter();
        const Vector3f& e = record.localAABB.GetExtent();
        // A mirrored scale is negative, but extents must not be. With scale.x = -2, centre x 1 and
        // extent x 0.5, the world centre lies at position.x - 2 and the extent is 1. The centre
        // keeps the sign so that it matches the matrix.
        const float absX = std::fabs(scale.x);
        const float absY = std::fabs(scale.y);
        record.transformType = transform->GetScaleKind();
        RollPreviousMatrix(*renderer, world, data.frameIndex);
        // Depth uses scale.x, as the matrix does, so the box agrees with what is drawn.
        record.worldAABB = AABB(Vector3f(position.x + scale.x * c.x, position.y + scale.y * c.y, position.z + scale.x * c.z),
                                Vector3f(absX * e.x, absY * e.y, absX * e.z));
        const int32_t handle = renderer->GetSceneHandle();
        // A negative handle means the renderer has no slot in the scene's bounds array, and the
        // job may carry no array at all; the renderer's own record is updated either way.
        if (handle >= 0 && data.sceneBounds != nullptr)
            data.sceneBounds[handle] = record.worldAABB;
    }
}

void BillboardRenderer::InitializeClass()
{
    // Hooks UpdateBillboardTransforms to this renderer type with the default job data functions.
    // Without the sync nothing is registered, and this call sets up no transform updates.
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
        sync->RegisterRendererType(kRendererBillboard, &BillboardRenderer::UpdateBillboardTransforms, &CreateDefaultTransformJobData,
                                   &CreateDefaultSingleTransformJobData, &FreeDefaultTransformJobData);
}

void BillboardRenderer::ShutdownClass() {}

MORIX_IMPLEMENT_TYPE_RECORD(BillboardRenderer);
MORIX_IMPLEMENT_OBJECT_TRANSFER(BillboardRenderer);

void RegisterClass_BillboardRenderer()
{
    RegisterClass<BillboardRenderer>({.className = "BillboardRenderer",
                                      .classID = 227,
                                      .base = &Renderer::s_TypeRecord,
                                      .initializeClass = &BillboardRenderer::InitializeClass,
                                      .cleanupClass = &BillboardRenderer::ShutdownClass});
}
MORIX_REGISTER_CORE_CLASS(BillboardRenderer);
} // namespace morix
