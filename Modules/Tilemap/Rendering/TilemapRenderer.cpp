/*
 * Keeps a tilemap's cached chunks, local bounds, shader property and shared stencil states in step
 * with the tilemap and the graphics device. InitializeClass connects the class to the engine:
 * tilemap and component messages arrive at the free handlers, which unpack the payload and call
 * the On... methods. Those methods build nothing; they change the tilemap ID, the local bounds or
 * a stamp, and the pass after culling compares the stamps to choose what to rebuild. The chunk map
 * holds plain pointers that this class destroys itself, and the stencil states are shared by all
 * renderers of the type.
 */
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"

#include <cmath>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageParameterTags.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Masking/MaskInteraction.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Modules/Tilemap/Rendering/TilemapRenderNodes.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace
{
// An empty box at the origin gives the transform job defined input before the first tilemap bounds
// are read.
constexpr AABB kZeroBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
// The index is the mask interaction value, 0 to 2. A null slot means the state has not been made
// for the current device.
constinit const DeviceStencilState* s_StencilStates[3] = {nullptr, nullptr, nullptr};
FastPropertyName s_MaskInteractionName;

// Falls back to frame 0 without a time manager. The result is never the -1 that marks a single
// chunk stale, as long as frame counts are not negative.
int32_t CurrentFrame()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetFrameCount() : 0;
}

TilemapRenderer& AsRenderer(Object* object) { return *static_cast<TilemapRenderer*>(object); }

void HandleTilemapChanged(Object* object, int, const MessageData& data) { AsRenderer(object).OnTilemapChanged(static_cast<int32_t>(data.value)); }

// The message value is a pointer to the change record here, not a set of flags as in
// HandleTilemapChanged, and a null one is ignored.
void HandleTileChanged(Object* object, int, const MessageData& data)
{
    const TileChangeData* change = reinterpret_cast<const TileChangeData*>(data.value);
    if (change != nullptr)
        AsRenderer(object).OnTileChanged(change->cell);
}

void HandleDidAddComponent(Object* object, int, const MessageData& data) { AsRenderer(object).OnComponentAdded(reinterpret_cast<Object*>(data.value)); }

void HandleDidRemoveComponent(Object* object, int, const MessageData& data)
{
    AsRenderer(object).OnComponentRemoved(reinterpret_cast<Object*>(data.value));
}

int32_t AtLeastOne(int32_t value) { return value < 1 ? 1 : value; }
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(TilemapRenderer);
MORIX_IMPLEMENT_OBJECT_TRANSFER(TilemapRenderer);

TilemapRenderer::TilemapRenderer(MemoryLabel label) : Renderer(kRendererTilemap, label), m_Chunks(label)
{
    m_RenderData.localAABB = kZeroBounds;
    SetShadowCastingMode(kShadowCastingOff);
    SetReceiveShadows(false);
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
}

TilemapRenderer::~TilemapRenderer()
{
    // The chunk cache may already be empty after CleanupBeforeDestroy. Clearing it again then
    // visits no chunk, so both paths can call it.
    ReleasePropertyBlock();
    ClearChunkCache();
}

template<class TransferFunction>
void TilemapRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_ChunkSize, "m_ChunkSize", kMetaFlagNotAnimatable | kMetaFlagVectorField);
    transfer.Transfer(m_MaxChunkCount, "m_MaxChunkCount");
    transfer.Transfer(m_MaxFrameAge, "m_MaxFrameAge");
    transfer.Transfer(m_SortOrder, "m_SortOrder");
    transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
    transfer.Align();
}

void TilemapRenderer::CleanupBeforeDestroy()
{
    ClearChunkCache();
    Renderer::CleanupBeforeDestroy();
}

// The tilemap ID is looked up first because UpdateLocalBounds resolves the tilemap through it. On
// an inactive game object the lookup is skipped and the ID stays as it was. The mask value is
// written in every mode, since shaders get it from the property block and not from the field.
void TilemapRenderer::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Renderer::AwakeFromLoad(awakeMode);
    if (m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy())
    {
        const Tilemap* tilemap = m_GameObject->QueryComponent<Tilemap>();
        m_TilemapID = tilemap != nullptr ? tilemap->GetInstanceID() : 0;
    }
    if ((awakeMode & (1 | kAwakeModeClone | kAwakeModeActivation)) != 0)
        UpdateLocalBounds();
    ApplyMaskInteraction();
}

void TilemapRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // A stored size of (0, 16, -3) becomes (1, 16, 1).
    m_ChunkSize = Vector3Int(AtLeastOne(m_ChunkSize.x), AtLeastOne(m_ChunkSize.y), AtLeastOne(m_ChunkSize.z));
}

void TilemapRenderer::ResetDefaults()
{
    Renderer::ResetDefaults();
    SetMaterialCount(1);
    SetMaterialID(0, GetGraphicsSettings().GetDefaultSpriteMaterial());
    m_ChunkSize = Vector3Int(32, 32, 32);
    m_MaxChunkCount = 16;
    m_MaxFrameAge = 16;
    m_DirtyStamp = 0;
    m_MaskInteraction = 0;
    // The material ID of slot 0 must be set before this line. Its checksum is stored now so that
    // the first visibility update does not take the default material for a changed one.
    const Material* material = PPtr<Material>::FromInstanceID(GetMaterialID(0)).Get();
    m_MaterialStamp = material != nullptr ? material->ComputeContentCrc() : 0;
}

int32_t TilemapRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args)
{
    return FillTilemapRenderNode(*this, queue, args);
}

void TilemapRenderer::SetChunkSize(const Vector3Int& size)
{
    // A size below 1 would divide by zero or flip the chunk arithmetic: clamped as a loaded one is.
    const Vector3Int clamped(AtLeastOne(size.x), AtLeastOne(size.y), AtLeastOne(size.z));
    // The comparison uses the clamped size: asking for (0, 32, 32) when (1, 32, 32) is set changes
    // nothing and causes no rebuild.
    if (clamped == m_ChunkSize)
        return;
    m_ChunkSize = clamped;
    // Chunk coordinates depend on the size, so cached content no longer fits its key: cell 40 lies
    // in chunk 1 at size 32 but in chunk 2 at size 16.
    MakeAllChunksStale();
}

void TilemapRenderer::SetSortOrder(int32_t order)
{
    if (order == m_SortOrder)
        return;
    m_SortOrder = order;
    MakeAllChunksStale();
}

// No chunk becomes stale, because the value goes to the property block and to the node data, not
// into chunk geometry.
void TilemapRenderer::SetMaskInteraction(int32_t interaction)
{
    m_MaskInteraction = interaction;
    ApplyMaskInteraction();
}

void TilemapRenderer::ApplyMaskInteraction()
{
    // The name is resolved at the first call and its ID is then shared by all renderers.
    if (!s_MaskInteractionName.IsValid())
        s_MaskInteractionName.SetName("_MaskInteraction");
    ShaderPropertyStore& block = GetWritablePropertyBlock();
    block.Reserve(1);
    block.SetFloat(s_MaskInteractionName.GetId(), kShaderPropertyFlagsNone, static_cast<float>(m_MaskInteraction));
    // The hash is computed after the write so that it covers the new value.
    block.ComputeHash();
}

void TilemapRenderer::UpdateLocalBounds()
{
    if (const Tilemap* tilemap = GetTilemap())
        m_RenderData.localAABB = tilemap->GetLocalBounds();
}

// Only the instance ID is kept, so the object is resolved again at each call and callers must be
// ready for null.
Tilemap* TilemapRenderer::GetTilemap() const { return m_TilemapID != 0 ? PPtr<Tilemap>::FromInstanceID(m_TilemapID).Get() : nullptr; }

// The map keeps ownership of the returned chunk. The reference must not be held across
// TrimChunkCache or ClearChunkCache, which destroy chunks.
TilemapChunk& TilemapRenderer::FindOrAddChunk(int32_t x, int32_t y)
{
    if (TilemapChunk* chunk = m_Chunks.Find(x, y))
        return *chunk;
    TilemapChunk* chunk = CreateTilemapChunk();
    MORIX_ASSERT(chunk != nullptr);
    if (!m_Chunks.Insert(x, y, chunk))
        MORIX_ASSERT(false);
    return *chunk;
}

void TilemapRenderer::ClearChunkCache()
{
    // Chunks are destroyed before the map is emptied, since the map is the only list of them.
    // Between the two statements its pointers are dangling and must not be read.
    m_Chunks.ForEach([](int32_t, int32_t, TilemapChunk& chunk) { DestroyTilemapChunk(&chunk); });
    m_Chunks.Clear();
}

// Chunks are not visited: one whose stamp is below the new value counts as stale. At frame 120 a
// chunk stamped 118 is rebuilt when next seen and then carries 120.
void TilemapRenderer::MakeAllChunksStale() { m_DirtyStamp = CurrentFrame(); }

void TilemapRenderer::OnTilemapChanged(int32_t code)
{
    // Bits 1 and 4 take the longer path, bit 2 alone only moves the stamp. A code of 6 contains
    // bit 4, so the first branch handles it and covers bit 2 as well. The local box is refreshed
    // before it is marked dirty because world bounds are derived from it.
    if ((code & 5) != 0)
    {
        UpdateLocalBounds();
        MarkBoundsDirty();
        MakeAllChunksStale();
    }
    else if ((code & 2) != 0)
    {
        MakeAllChunksStale();
    }
}

// Only a cached chunk needs the mark; a missing one is built from the current tiles when it is
// created. With 32 by 32 chunks a change at cell (40, 70) marks chunk (1, 2) and leaves its
// neighbours alone.
void TilemapRenderer::OnTileChanged(const Vector3Int& cell)
{
    if (m_ChunkSize.x <= 0 || m_ChunkSize.y <= 0)
        return;
    if (TilemapChunk* chunk = m_Chunks.Find(ChunkOfCell(cell.x, m_ChunkSize.x), ChunkOfCell(cell.y, m_ChunkSize.y)))
        chunk->builtStamp = -1;
}

// While the game object is inactive the message is ignored. AwakeFromLoad does the lookup for an
// active object.
void TilemapRenderer::OnComponentAdded(Object* component)
{
    if (component == nullptr || m_GameObject == nullptr || !m_GameObject->IsActiveInHierarchy())
        return;
    if (component->IsDerivedFrom(Tilemap::GetStaticTypeRecord()))
        m_TilemapID = component->GetInstanceID();
}

void TilemapRenderer::OnComponentRemoved(Object* component)
{
    if (component == nullptr || !component->IsDerivedFrom(Tilemap::GetStaticTypeRecord()) || component->GetInstanceID() != m_TilemapID)
        return;
    m_TilemapID = 0;
    // The chunks stay cached, so without a newer stamp a tilemap attached later could be drawn
    // with the old one's content.
    MakeAllChunksStale();
}

// Runs on job workers for transforms that moved or were queued. An element whose transform, game
// object or renderer is missing is skipped.
void TilemapRenderer::UpdateTransformJob(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t*, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = handles[i].hierarchy->transforms[handles[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        TilemapRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<TilemapRenderer>() : nullptr;
        if (renderer == nullptr)
            continue;
        const TransformHierarchyHandle element = handles[i];
        Matrix4x4f world;
        element.hierarchy->GetLocalToWorldMatrix(static_cast<int32_t>(element.index), world);
        RendererRenderData& record = renderer->GetRenderData();
        // Tilemaps never flip their winding: the odd-negative-scale bit goes.
        record.transformType = element.hierarchy->GetCombinedScaleKind(static_cast<int32_t>(element.index)) & ~kScaleKindOddNegative;
        RollPreviousMatrix(*renderer, world, data.frameIndex);
        // The world box must be ready before it is copied into the scene's array below. A negative
        // handle or a missing array means that only the renderer's own record is updated.
        TransformAABB(record.localAABB, world, record.worldAABB);
        const int32_t handle = renderer->GetSceneHandle();
        if (handle >= 0 && data.sceneBounds != nullptr)
            data.sceneBounds[handle] = record.worldAABB;
    }
}

// Several callbacks can lead here for the same device, so only null slots are filled and a second
// call changes nothing.
void TilemapRenderer::CreateStencilStates()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    for (int32_t value = 0; value < 3; ++value)
        if (s_StencilStates[value] == nullptr)
            s_StencilStates[value] = CreateMaskInteractionStencilState(*device, value);
}

// Null slots are what CreateStencilStates looks for, so emptying them lets the next device get
// states of its own.
void TilemapRenderer::ClearStencilStates()
{
    for (const DeviceStencilState*& state : s_StencilStates)
        state = nullptr;
}

// The mask value is stored without a range check, so an index outside the table is answered with
// null here.
const DeviceStencilState* TilemapRenderer::GetStencilState(int32_t maskInteraction)
{
    return maskInteraction >= 0 && maskInteraction < 3 ? s_StencilStates[maskInteraction] : nullptr;
}

void TilemapRenderer::InitializeClass()
{
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
        sync->RegisterRendererType(kRendererTilemap, &TilemapRenderer::UpdateTransformJob, &CreateDefaultTransformJobData,
                                   &CreateDefaultSingleTransformJobData, &FreeDefaultTransformJobData);
    MessageHandlerTable& handlers = GetMessageHandlerTable();
    // The handlers cast the message value without checking it, so each message must stay paired
    // with the handler that expects its payload.
    handlers.RegisterHandler(&s_TypeRecord, kOnTilemapChangedMessage, &HandleTilemapChanged, &kTilemapChangeFlagsTag);
    handlers.RegisterHandler(&s_TypeRecord, kOnTilemapTileChangedMessage, &HandleTileChanged, &kTileChangeDataTag);
    handlers.RegisterHandler(&s_TypeRecord, kOnDidAddComponentMessage, &HandleDidAddComponent, &Component::s_TypeRecord);
    handlers.RegisterHandler(&s_TypeRecord, kOnDidRemoveComponentMessage, &HandleDidRemoveComponent, &Component::s_TypeRecord);
    RegisterTilemapRenderNodeCallbacks();
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.renderEvents[kRendererTilemap].Register(&TilemapRenderer::UpdateRenderersAfterCull);
    // CleanupClass leaves this callback registered, so a later InitializeClass has to test for it
    // to avoid a second entry.
    if (!callbacks.engineInitializedGraphics.Contains(&TilemapRenderer::CreateStencilStates))
        callbacks.engineInitializedGraphics.Register(&TilemapRenderer::CreateStencilStates);
    callbacks.graphicsDeviceCreated.Register(&TilemapRenderer::CreateStencilStates);
    GetGfxDeviceCleanupCallbacks().Register(&TilemapRenderer::ClearStencilStates);
}

void TilemapRenderer::CleanupClass()
{
    GetEngineCallbacks().graphicsDeviceCreated.Unregister(&TilemapRenderer::CreateStencilStates);
    GetEngineCallbacks().renderEvents[kRendererTilemap].Unregister(&TilemapRenderer::UpdateRenderersAfterCull);
    UnregisterTilemapRenderNodeCallbacks();
    GetGfxDeviceCleanupCallbacks().Unregister(&TilemapRenderer::ClearStencilStates);
    // The cleanup callback was unregistered just above and will no longer empty the table, so it
    // is done directly.
    ClearStencilStates();
}

void RegisterClass_TilemapRenderer()
{
    RegisterClass<TilemapRenderer>({.className = "TilemapRenderer",
                                    .module = "Tilemap",
                                    .classID = TilemapRenderer::kClassID,
                                    .base = &Renderer::s_TypeRecord,
                                    .flags = kClassSealed,
                                    .initializeClass = &TilemapRenderer::InitializeClass,
                                    .cleanupClass = &TilemapRenderer::CleanupClass});
}
} // namespace morix
