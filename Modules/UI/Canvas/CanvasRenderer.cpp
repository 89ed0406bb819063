/*
 * Keeps one UI element's drawing state and copies it into the render instructions of the canvas
 * that draws it. Setters such as SetColor store a value and mark bits through Dirty, which also
 * asks the manager to put the renderer in its canvas's dirty set. SyncToInstructions later writes
 * the marked parts to the main and pop instructions and clears the bits; it has no effect until
 * AttachToCanvas has given the renderer a main slot. Transform changes, hierarchy messages and
 * activation decide which canvas applies, and a change of canvas or order marks instruction lists
 * instead of single instructions.
 */
#include "Modules/UI/Canvas/CanvasRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasGroup.h"
#include "Modules/UI/Canvas/CanvasInstructionList.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Canvas/CanvasMessages.h"
#include "Modules/UI/Canvas/UIHelpers.h"

namespace morix
{
namespace
{
// Largest distance from z = 0 at which canvas-space bounds count as flat: a box from z -0.0005 to
// 0.0005 is flat, one reaching 0.002 is not.
constexpr float kFlatTolerance = 0.001f;

// The downcast in both handlers holds because InitializeClass registers them for the
// CanvasRenderer type record.
void HandleGroupChanged(Object* component, int, const MessageData&) { static_cast<CanvasRenderer*>(component)->OnCanvasGroupChanged(); }
void HandleHierarchyChanged(Object* component, int, const MessageData&)
{
    static_cast<CanvasRenderer*>(component)->OnCanvasHierarchyChanged();
}

// DirtyOrder on the canvas's list and up its ancestors, stopping after the first whose list
// already holds instructions.
void SetOrderDirtyUpwards(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    canvas->GetInstructionList().SetDirty(kCanvasDirtyOrder);
    // The canvas's own list never ends the walk. With an empty parent list and a filled
    // grandparent list both get marked, and canvases above the grandparent are left alone.
    for (Canvas* ancestor = canvas->GetParentCanvas(); ancestor != nullptr; ancestor = ancestor->GetParentCanvas())
    {
        CanvasInstructionList& list = ancestor->GetInstructionList();
        list.SetDirty(kCanvasDirtyOrder);
        if (!list.instructions.empty())
            break;
    }
}

// Null for a slot without a list, or whose index is negative or past the end, such as index 5 in a
// list of 5. The pointer goes into the list's own storage, so fetch it again after anything that
// may resize the list.
RenderInstruction* InstructionOf(const InstructionSlot& slot)
{
    if (slot.list == nullptr || slot.instructionIndex < 0 || static_cast<size_t>(slot.instructionIndex) >= slot.list->instructions.size())
        return nullptr;
    return &slot.list->instructions[static_cast<size_t>(slot.instructionIndex)];
}

// Null when the handle has no hierarchy, the transform has no game object or the object carries no
// renderer; the callers skip those.
CanvasRenderer* RendererOf(const TransformHierarchyHandle& handle)
{
    Transform* transform = handle.hierarchy != nullptr ? handle.hierarchy->transforms[handle.index] : nullptr;
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->QueryComponent<CanvasRenderer>() : nullptr;
}

// One contribution into a list total, never below 0.
void ReplaceContribution(uint32_t& total, int32_t& stored, int32_t value)
{
    if (value == stored)
        return;
    const uint32_t old = static_cast<uint32_t>(stored);
    // Takes the old share out before adding the new one: total 100, stored 30, value 50 gives 70,
    // then 120. A total smaller than the stored share, say 10 against 30, goes to 0 instead of
    // wrapping round to a huge unsigned number.
    total = total < old ? 0u : total - old;
    total += static_cast<uint32_t>(value);
    stored = value;
}

// The last two parts are the size, not the far corner.
Vector4f RectAsVector(const Rectf& rect) { return Vector4f(rect.x, rect.y, rect.width, rect.height); }
} // namespace

// -1 means not registered; ConsumeOwnPendingChanges tests for it before using an ID as a shift
// count.
int32_t CanvasRenderer::s_MoveSystem = -1;
int32_t CanvasRenderer::s_ParentSystem = -1;
int32_t CanvasRenderer::s_HierarchySystem = -1;

MORIX_IMPLEMENT_TYPE_RECORD(CanvasRenderer);

// The bounds start inverted, minimum above maximum, which is the empty state SyncToInstructions
// tests for before it transforms a box. Joining the transform systems waits for AwakeFromLoad.
CanvasRenderer::CanvasRenderer(MemoryLabel label)
    : Component(label)
    , m_Color(1, 1, 1, 1)
    , m_MeshData(nullptr)
    , m_LocalMin(kUIInfinity, kUIInfinity, kUIInfinity)
    , m_LocalMax(-kUIInfinity, -kUIInfinity, -kUIInfinity)
    , m_Materials(kMemDynamicArray)
    , m_PopMaterials(kMemDynamicArray)
    , m_TextureID(0)
    , m_AlphaTextureID(0)
    , m_TextureData(0, 0, 0, 0)
    , m_Alpha8(false)
    , m_DirtyFlags(0)
    , m_Cull(false)
    , m_RectClipping(false)
    , m_ClipRect(0, 0, 0, 0)
    , m_HasPopInstruction(false)
    , m_Canvas(nullptr)
    , m_CanvasID(0)
    , m_VertexContribution(0)
    , m_IndexContribution(0)
    , m_Registered(false)
{
}

// A renderer freed without its clean-up still leaves no list pointing at it.
CanvasRenderer::~CanvasRenderer()
{
    LeaveDirtySet();
    if (m_MainSlot.list != nullptr)
        ReleaseInstructionSlot(m_MainSlot, *m_MainSlot.list);
    if (m_PopSlot.list != nullptr)
        ReleaseInstructionSlot(m_PopSlot, *m_PopSlot.list);
    // Also runs with null when no mesh was set, as it does in SetMesh and Clear.
    ReleaseMeshSharedData(m_MeshData);
}

// Adds no field to the base class's data, so colour, mesh, materials and clipping are not
// serialized and have to be set again after a load.
template<class TransferFunction>
void CanvasRenderer::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(CanvasRenderer);

void CanvasRenderer::InitializeClass()
{
    // Three systems, because each kind of change needs different work in SyncTransformChanges: a
    // move dirties the renderer, a new parent means a new canvas search, and a new sibling order
    // only dirties the list's order. Without a dispatch the IDs stay -1.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        s_MoveSystem = dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
        s_ParentSystem = dispatch->RegisterSystem(kTransformChangeParent);
        s_HierarchySystem = dispatch->RegisterSystem(kTransformChangeSiblingOrder);
    }
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(&CanvasRenderer::s_TypeRecord, kOnCanvasGroupChanged, &HandleGroupChanged, nullptr);
    table.RegisterHandler(&CanvasRenderer::s_TypeRecord, kOnCanvasHierarchyChanged, &HandleHierarchyChanged, nullptr);
}

void CanvasRenderer::CleanupClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(s_MoveSystem);
        dispatch->UnregisterSystem(s_ParentSystem);
        dispatch->UnregisterSystem(s_HierarchySystem);
    }
    // Back to the unregistered value, so no later test takes an old ID for a live one.
    s_MoveSystem = s_ParentSystem = s_HierarchySystem = -1;
}

// ---- Canvas bookkeeping

Canvas* CanvasRenderer::GetCanvas() const
{
    // The pointer is only compared, not followed, so it may be stale. Once the canvas is gone its
    // instance ID no longer leads to it, and the result is null even if another object now sits at
    // the same address.
    if (m_Canvas == nullptr || FindInInstanceIDMap(m_CanvasID, false) != m_Canvas)
        return nullptr;
    return m_Canvas;
}

// Pointer and ID have to change together, since GetCanvas accepts the pointer only while the ID
// still leads to it.
void CanvasRenderer::SetCanvas(Canvas* canvas)
{
    m_Canvas = canvas;
    m_CanvasID = canvas != nullptr ? canvas->GetInstanceID() : 0;
}

void CanvasRenderer::ForgetCanvas() { SetCanvas(nullptr); }

// The set the renderer is in, whatever its canvas is now.
void CanvasRenderer::LeaveDirtySet()
{
    if (m_DirtySetLink.canvas == nullptr)
        return;
    // The set is named by the link, not by m_Canvas, because the two differ once the renderer has
    // been given another canvas.
    if (CanvasManager* manager = GetCanvasManager())
        manager->RemoveDirtyRenderer(const_cast<Canvas*>(m_DirtySetLink.canvas), this);
    // Reset here as well, so the link is cleared even when there is no manager left.
    m_DirtySetLink = CanvasDirtySetLink{};
}

// Forgets the stored shares without touching a list's totals. The next UpdateContributions
// therefore adds the full counts to whichever list the main slot is then in.
void CanvasRenderer::ZeroContributions()
{
    m_VertexContribution = 0;
    m_IndexContribution = 0;
}

void CanvasRenderer::Dirty(uint16_t bits)
{
    // The bits are stored before any attempt to join a set. They stay on the renderer when the
    // manager is absent or ignores the request, and take effect once a later call gets it into a
    // set.
    m_DirtyFlags = static_cast<uint16_t>(m_DirtyFlags | bits);
    // Already in its canvas's set: the canvas is alive, since a canvas drops its set (and every
    // link into it) as it goes.
    if (m_DirtySetLink.canvas != nullptr && m_DirtySetLink.canvas == m_Canvas)
        return;
    // GetCanvas turns a destroyed canvas into null, which the manager ignores; m_Canvas itself
    // could be stale here.
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddDirtyRenderer(GetCanvas(), this);
}

// Adds the rebatch bit, without which a change of transform, canvas bounds or clipping is written
// to the instructions but does not mark the list's batches dirty.
void CanvasRenderer::SetDirty(uint16_t bits) { Dirty(static_cast<uint16_t>(bits | kRendererDirtyRebatch)); }

// Must be turned on for SyncTransformChanges to hear of this transform. AwakeFromLoad turns it on
// and Deactivate turns it off, both guarded by m_Registered.
void CanvasRenderer::SetTransformInterest(bool on)
{
    Transform* transform = TransformOfComponent(*this);
    if (transform == nullptr)
        return;
    transform->SetSystemInterested(s_MoveSystem, on);
    transform->SetSystemInterested(s_ParentSystem, on);
    transform->SetSystemInterested(s_HierarchySystem, on);
}

void CanvasRenderer::UpdateCanvas()
{
    GameObject* gameObject = GetGameObjectPtr();
    Canvas* found = gameObject != nullptr ? static_cast<Canvas*>(gameObject->FindComponentInParents(&Canvas::s_TypeRecord)) : nullptr;
    // Compared with GetCanvas, so a destroyed canvas counts as none. On a real change the set and
    // the stored shares belong to the former canvas and must go before SetCanvas replaces it.
    if (found != GetCanvas())
    {
        LeaveDirtySet();
        ZeroContributions();
    }
    SetCanvas(found);
    if (found != nullptr)
    {
        found->GetInstructionList().SetDirty(kCanvasDirtyOrder);
        // The main slot may still be in the former canvas's list, which then has to be reordered
        // as well as the new one.
        if (m_MainSlot.list != nullptr && m_MainSlot.list != &found->GetInstructionList())
            m_MainSlot.list->SetDirty(kCanvasDirtyOrder);
        SetOrderDirtyUpwards(found);
    }
    else if (m_MainSlot.list != nullptr)
    {
        // No canvas above any more, but the list that still holds the slot has to be told.
        m_MainSlot.list->SetDirty(kCanvasDirtyOrder);
    }
    else
    {
        // With neither a canvas nor a slot there is no list to mark, so the change is noted on the
        // renderer itself.
        SetDirtyBitsOnly(kRendererDirtyCanvasBounds | kRendererDirtyTransform | kRendererDirtyClipping | kRendererDirtyRebatch);
    }
}

// Fills one slot per call, so a renderer with a pop instruction needs one call for each. A null
// canvas changes nothing.
void CanvasRenderer::AttachToCanvas(Canvas* canvas, bool pop)
{
    if (canvas == nullptr)
        return;
    if (canvas != GetCanvas())
    {
        LeaveDirtySet();
        ZeroContributions();
    }
    SetCanvas(canvas);
    AcquireInstructionSlot(pop ? m_PopSlot : m_MainSlot, canvas->GetInstructionList());
    // A newly acquired instruction has to be given this renderer's state, so bits are raised in
    // bulk, and before the renderer joins the set, so that the canvas's next sync finds them.
    m_DirtyFlags = static_cast<uint16_t>(m_DirtyFlags | 0x0BFF);
    // Needed even when the canvas stays the same: from a stored share of 0 the next
    // UpdateContributions adds the full counts.
    ZeroContributions();
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddDirtyRenderer(canvas, this);
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    Canvas* canvas = GetCanvas();
    if (canvas == nullptr)
        return;
    // Has to come before ForgetCanvas, since the walk starts from the canvas being forgotten.
    // Afterwards GetCanvas gives null until UpdateCanvas, AttachToCanvas or AwakeFromLoad sets
    // one, and bits raised in between wait on the renderer.
    SetOrderDirtyUpwards(canvas);
    LeaveDirtySet();
    ZeroContributions();
    ForgetCanvas();
}

// ---- Life cycle

void CanvasRenderer::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Runs once per activation; Deactivate clears the flag, so the next awake registers again. The
    // canvas may still be unknown at this point, in which case Dirty only stores the bits.
    if (!m_Registered)
    {
        m_Registered = true;
        SetTransformInterest(true);
        Dirty(kRendererDirtyTransform | kRendererDirtyWhileInactive | kRendererDirtyRebatch);
    }
    // A renderer that already has a main slot keeps its canvas, and an awake mode with its lowest
    // bit set skips the search too.
    if (m_MainSlot.list != nullptr || (static_cast<uint32_t>(awakeMode) & 1u) != 0)
        return;
    Canvas* found = static_cast<Canvas*>(gameObject->FindComponentInParents(&Canvas::s_TypeRecord));
    if (found != GetCanvas())
    {
        LeaveDirtySet();
        ZeroContributions();
    }
    SetCanvas(found);
    // Accepts null, so a renderer with no canvas above it simply marks nothing.
    SetOrderDirtyUpwards(found);
}

void CanvasRenderer::CheckConsistency()
{
    Component::CheckConsistency();
    if (m_MainSlot.list != nullptr)
        m_MainSlot.list->SetDirty(kCanvasDirtyOrder);
}

void CanvasRenderer::CleanupBeforeDestroy()
{
    if (m_MainSlot.list != nullptr)
        ReleaseInstructionSlot(m_MainSlot, *m_MainSlot.list);
    if (m_PopSlot.list != nullptr)
        ReleaseInstructionSlot(m_PopSlot, *m_PopSlot.list);
    // Clear calls Dirty, which can put the renderer back into a dirty set, so LeaveDirtySet has to
    // come after it. The other order could leave the manager with a pointer to a destroyed
    // renderer.
    Clear();
    LeaveDirtySet();
    Component::CleanupBeforeDestroy();
}

// The instruction slots stay until CleanupBeforeDestroy. With the canvas forgotten, a Dirty call
// made on the way there reaches the manager with a null canvas and is ignored.
void CanvasRenderer::WillDestroyComponent()
{
    LeaveDirtySet();
    ZeroContributions();
    ForgetCanvas();
}

// A deactivation in place consumes the renderer's own pending transform changes first, so
// that the next activation starts from what they said.
void CanvasRenderer::ConsumeOwnPendingChanges()
{
    Transform* transform = TransformOfComponent(*this);
    TransformHierarchy* hierarchy = transform != nullptr ? transform->GetHierarchy() : nullptr;
    if (hierarchy == nullptr)
        return;
    // One bit per system: system 3 is pending when the value has bit 8 set.
    const uint64_t pending = hierarchy->elementChanged[transform->GetElementIndex()];
    // The sign test comes first because shifting by a negative count is undefined.
    auto has = [pending](int32_t system) { return system >= 0 && (pending & (uint64_t(1) << system)) != 0; };
    // Parent and order changes go first, so that the Dirty call below addresses the canvas found
    // now and not the former one.
    if (has(s_ParentSystem) || has(s_HierarchySystem))
        UpdateCanvas();
    if (has(s_MoveSystem))
        Dirty(kRendererDirtyCanvasBounds | kRendererDirtyTransform | kRendererDirtyClipping | kRendererDirtyRebatch);
}

void CanvasRenderer::Deactivate(DeactivateOperation reason)
{
    Component::Deactivate(reason);
    // A renderer that never registered has nothing to undo, and a second deactivation stops here.
    if (!m_Registered)
        return;
    m_Registered = false;
    // Has to run before LeaveDirtySet and ForgetCanvas: it may find a canvas and join a set, which
    // those calls then undo.
    if (reason == kDeactivateNormal)
        ConsumeOwnPendingChanges();
    SetTransformInterest(false);
    LeaveDirtySet();
    ZeroContributions();
    ForgetCanvas();
}

// ---- State

void CanvasRenderer::SetColor(const ColorRGBA& color)
{
    // No test for an equal colour: each call asks for a sync.
    m_Color = color;
    Dirty(kRendererDirtyColor | kRendererDirtyRebatch);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    Dirty(kRendererDirtyCull | kRendererDirtyRebatch);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    // An exact comparison, so passing the same rectangle every frame costs no sync. While clipping
    // is off even an equal rectangle goes through, because the flag still has to be turned on.
    if (m_RectClipping && rect.x == m_ClipRect.x && rect.y == m_ClipRect.y && rect.width == m_ClipRect.width &&
        rect.height == m_ClipRect.height)
        return;
    m_ClipRect = rect;
    m_RectClipping = true;
    Dirty(kRendererDirtyClipping | kRendererDirtyRebatch);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_RectClipping)
        return;
    // The rectangle is kept but has no say while the flag is off.
    m_RectClipping = false;
    Dirty(kRendererDirtyClipping | kRendererDirtyRebatch);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    ReleaseMeshSharedData(m_MeshData);
    m_MeshData = nullptr;
    // With a null mesh this empty box is what remains, and the sync gives it empty canvas bounds.
    m_LocalMin = Vector3f(kUIInfinity, kUIInfinity, kUIInfinity);
    m_LocalMax = -m_LocalMin;
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedData();
        const AABB& bounds = mesh->GetBounds();
        // Centre 5 with extent 2 gives 3 to 7.
        m_LocalMin = bounds.GetCenter() - bounds.GetExtent();
        m_LocalMax = bounds.GetCenter() + bounds.GetExtent();
        // Only a warning: the whole mesh data is kept, and UpdateContributions and CopyMaterials
        // apply the limit when they count.
        if (mesh->GetSubMeshCount() > static_cast<uint32_t>(kMaxCanvasSubMeshes))
            PostLogMessageFormat(kLogModeWarning, mesh->GetInstanceID(), MORIX_SOURCE_FILE, __LINE__,
                                 "Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.", mesh->GetName(),
                                 kMaxCanvasSubMeshes);
    }
    // Marked even for the same mesh, so setting it again after an edit picks up its current data
    // and bounds.
    Dirty(kRendererDirtyLocalBounds | kRendererDirtyMesh | kRendererDirtyCanvasBounds | kRendererDirtyRebatch);
}

void CanvasRenderer::SetMaterialEntry(dynamic_array<int32_t>& materials, Material* material, int32_t index)
{
    // The unsigned cast catches negative indices too: -1 becomes 4294967295, which is past any
    // count allowed by ResizeMaterials. The count must therefore be set before the entries.
    if (static_cast<uint32_t>(index) >= materials.size())
    {
        PostLogMessageFormat(kLogModeError, 0, MORIX_SOURCE_FILE, __LINE__, "Failed setting material. Index is out of bounds.");
        return;
    }
    int32_t& entry = materials[static_cast<size_t>(index)];
    // An entry is an instance ID, and 0 means no material, which needs no lookup.
    const Object* previous = entry != 0 ? DereferenceInstanceID(entry) : nullptr;
    entry = material != nullptr ? material->GetInstanceID() : 0;
    if (previous != material)
        Dirty(kRendererDirtyMaterials | kRendererDirtyRebatch);
}

void CanvasRenderer::SetMaterial(Material* material, int32_t index) { SetMaterialEntry(m_Materials, material, index); }

void CanvasRenderer::SetPopMaterial(Material* material, int32_t index) { SetMaterialEntry(m_PopMaterials, material, index); }

// Null for an index out of range or an empty entry, without the error message that setting one
// logs.
Material* CanvasRenderer::GetMaterial(int32_t index) const
{
    if (static_cast<uint32_t>(index) >= m_Materials.size() || m_Materials[static_cast<size_t>(index)] == 0)
        return nullptr;
    return PPtr<Material>::FromInstanceID(m_Materials[static_cast<size_t>(index)]).Get();
}

Material* CanvasRenderer::GetPopMaterial(int32_t index) const
{
    if (static_cast<uint32_t>(index) >= m_PopMaterials.size() || m_PopMaterials[static_cast<size_t>(index)] == 0)
        return nullptr;
    return PPtr<Material>::FromInstanceID(m_PopMaterials[static_cast<size_t>(index)]).Get();
}

void CanvasRenderer::ResizeMaterials(dynamic_array<int32_t>& materials, int32_t count)
{
    // A count of -3 becomes 0, and one above the limit becomes the limit.
    const size_t size = static_cast<size_t>(std::clamp(count, 0, kMaxMaterialCount));
    if (materials.size() == size)
        return;
    // Added entries start as 0, meaning no material.
    materials.resize_initialized(size, 0);
    Dirty(kRendererDirtyMaterials | kRendererDirtyRebatch);
}

void CanvasRenderer::SetMaterialCount(int32_t count) { ResizeMaterials(m_Materials, count); }

void CanvasRenderer::SetPopMaterialCount(int32_t count) { ResizeMaterials(m_PopMaterials, count); }

void CanvasRenderer::SetTexture(Texture* texture)
{
    // Only the ID and a few values are kept, not the texture itself, so later changes to its size
    // or format show up after another call.
    const int32_t id = texture != nullptr ? static_cast<int32_t>(texture->GetTextureID()) : 0;
    // The exact type comparison is what permits the cast; a texture of another type never counts
    // as alpha-8.
    const bool alpha8 = texture != nullptr && texture->GetTypeRecord() == &Texture2D::s_TypeRecord &&
                        static_cast<Texture2D*>(texture)->GetTextureFormat() == kTexFormatAlpha8;
    // The texel size is kept on every call; only a new texture or alpha-8 form asks for a sync.
    m_TextureData = texture != nullptr ? Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(),
                                                  static_cast<float>(texture->GetDataWidth()), static_cast<float>(texture->GetDataHeight()))
                                       : Vector4f(0, 0, 0, 0);
    // Has to be worked out before the members are overwritten.
    const bool changed = id != m_TextureID || alpha8 != m_Alpha8;
    m_TextureID = id;
    m_Alpha8 = alpha8;
    if (changed)
        Dirty(kRendererDirtyMaterials | kRendererDirtyRebatch);
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    const int32_t id = texture != nullptr ? static_cast<int32_t>(texture->GetTextureID()) : 0;
    if (id == m_AlphaTextureID)
        return;
    m_AlphaTextureID = id;
    Dirty(kRendererDirtyMaterials | kRendererDirtyRebatch);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    // Marks the canvas's order, not the renderer's own bits. UpdateContributions also reads this
    // flag, doubling the counts.
    m_HasPopInstruction = value;
    if (Canvas* canvas = GetCanvas())
        canvas->GetInstructionList().SetDirty(kCanvasDirtyOrder);
}

void CanvasRenderer::Clear()
{
    // The same steps as SetMesh with null.
    ReleaseMeshSharedData(m_MeshData);
    m_MeshData = nullptr;
    m_LocalMin = Vector3f(kUIInfinity, kUIInfinity, kUIInfinity);
    m_LocalMax = -m_LocalMin;
    Dirty(kRendererDirtyLocalBounds | kRendererDirtyMesh | kRendererDirtyCanvasBounds | kRendererDirtyRebatch);
    m_Color = ColorRGBA(1, 1, 1, 1);
    // Empties the main materials only; the pop materials, culling and clipping keep their values.
    SetMaterialCount(0);
    if (m_TextureID != 0 || m_Alpha8 || m_TextureData != Vector4f(0, 0, 0, 0))
    {
        m_TextureID = 0;
        m_TextureData = Vector4f(0, 0, 0, 0);
        m_Alpha8 = false;
        Dirty(kRendererDirtyMaterials | kRendererDirtyRebatch);
    }
    if (m_AlphaTextureID != 0)
    {
        m_AlphaTextureID = 0;
        Dirty(kRendererDirtyMaterials | kRendererDirtyRebatch);
    }
    // Raised on every call, even when the renderer was already in its cleared state.
    Dirty(0x0C6D);
}

bool CanvasRenderer::GetHasMoved()
{
    // Pending transform changes are turned into bits first, otherwise a move made since the last
    // pass would be missed. The answer stays true until a sync clears the bits, and a new mesh
    // also makes it true through its local bounds.
    SyncTransformChanges();
    return (m_DirtyFlags &
            (kRendererDirtyCanvasBounds | kRendererDirtyTransform | kRendererDirtyLocalBounds | kRendererDirtyWhileInactive)) != 0;
}

// ---- Transform changes

void CanvasRenderer::SyncTransformChanges()
{
    // Handles the changes of all interested renderers, not just one. Reading them here turns them
    // into dirty bits and marked lists, while the instructions are written later by
    // SyncToInstructions.
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr)
        return;
    dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
    // Parents come before moves, because the move pass asks each renderer for its canvas and marks
    // it in that canvas's set.
    if (IsTransformSystemPending(*dispatch, s_ParentSystem))
    {
        dispatch->GetChangedTransforms(s_ParentSystem, handles);
        for (const TransformHierarchyHandle& handle : handles)
            if (CanvasRenderer* renderer = RendererOf(handle))
                renderer->UpdateCanvas();
    }
    if (IsTransformSystemPending(*dispatch, s_HierarchySystem))
    {
        dispatch->GetChangedTransforms(s_HierarchySystem, handles);
        // A renderer without a main slot has no place in a list yet, so there is no order to
        // correct.
        for (const TransformHierarchyHandle& handle : handles)
            if (CanvasRenderer* renderer = RendererOf(handle); renderer != nullptr && renderer->m_MainSlot.list != nullptr)
                renderer->m_MainSlot.list->SetDirty(kCanvasDirtyOrder);
    }
    if (IsTransformSystemPending(*dispatch, s_MoveSystem))
    {
        dispatch->GetChangedTransforms(s_MoveSystem, handles);
        for (const TransformHierarchyHandle& handle : handles)
        {
            CanvasRenderer* renderer = RendererOf(handle);
            if (renderer == nullptr)
                continue;
            // In a pixel-perfect canvas outside world mode a move alone is also announced as a
            // change of dimensions.
            if (Canvas* canvas = renderer->GetCanvas();
                canvas != nullptr && canvas->GetRenderMode() != kRenderModeWorld && canvas->GetPixelPerfect())
                renderer->SendMessage(kOnRectTransformDimensionsChange, MessageData{});
            renderer->Dirty(kRendererDirtyCanvasBounds | kRendererDirtyTransform | kRendererDirtyClipping | kRendererDirtyRebatch);
        }
    }
}

// ---- Sync

void CanvasRenderer::UpdateContributions()
{
    int32_t vertices = 0;
    int32_t indices = 0;
    // A culled renderer or one without a mesh counts as 0, which takes its earlier share out of
    // the totals.
    if (!m_Cull && m_MeshData != nullptr)
    {
        const size_t count = std::min<size_t>(m_MeshData->subMeshes.size(), kMaxCanvasSubMeshes);
        for (size_t i = 0; i < count; ++i)
        {
            vertices += static_cast<int32_t>(m_MeshData->subMeshes[i].vertexCount);
            indices += static_cast<int32_t>(m_MeshData->subMeshes[i].indexCount);
        }
        // The pop instruction draws the same mesh again: 4 vertices and 6 indices count as 8 and
        // 12.
        if (m_HasPopInstruction)
        {
            vertices *= 2;
            indices *= 2;
        }
    }
    // Needs a main slot, which SyncToInstructions has checked. One sync may come here for both
    // cull and mesh; the second call finds equal values and changes nothing.
    CanvasInstructionList& list = *m_MainSlot.list;
    ReplaceContribution(list.totalVertexCount, m_VertexContribution, vertices);
    ReplaceContribution(list.totalIndexCount, m_IndexContribution, indices);
}

void CanvasRenderer::CopyMaterials(RenderInstruction& instruction, const dynamic_array<int32_t>& materials) const
{
    const size_t copied = std::min<size_t>(materials.size(), kMaxCanvasSubMeshes);
    // Writes every place, so materials left from a longer list are cleared to 0.
    for (size_t i = 0; i < static_cast<size_t>(kMaxCanvasSubMeshes); ++i)
        instruction.materials[i] = i < copied ? materials[i] : 0;
    instruction.textureID = m_TextureID;
    instruction.alphaTextureID = m_AlphaTextureID;
    instruction.textureData = m_TextureData;
    instruction.alpha8 = m_Alpha8;
    const size_t subMeshes = m_MeshData != nullptr ? m_MeshData->subMeshes.size() : 0;
    // Three submeshes with two materials give 2; without a mesh it is 0.
    instruction.materialCount = static_cast<int32_t>(std::min(subMeshes, copied));
}

void CanvasRenderer::SyncToInstructions()
{
    // The early returns leave the bits standing, so nothing is lost for a later sync.
    if (m_MainSlot.list == nullptr || m_DirtyFlags == 0)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    // An inactive renderer is written only when the while-inactive bit asks for it.
    if ((gameObject == nullptr || !gameObject->IsActiveInHierarchy()) && (m_DirtyFlags & kRendererDirtyWhileInactive) == 0)
        return;
    RenderInstruction* main = InstructionOf(m_MainSlot);
    if (main == nullptr)
        return;
    // Running jobs may still be reading the lists, so both are waited for before any field is
    // written.
    m_MainSlot.list->WaitForJobs();
    if (m_PopSlot.list != nullptr)
        m_PopSlot.list->WaitForJobs();
    RenderInstruction* pop = InstructionOf(m_PopSlot);
    struct Target
    {
        RenderInstruction* instruction;
        CanvasInstructionList* list;
        const InstructionSlot* slot;
        const dynamic_array<int32_t>* materials;
    };
    Target targets[2] = {{main, m_MainSlot.list, &m_MainSlot, &m_Materials}, {pop, m_PopSlot.list, &m_PopSlot, &m_PopMaterials}};
    // Without a pop instruction the second entry holds null and must not be reached, so every loop
    // below is bounded by this count.
    const size_t targetCount = pop != nullptr ? 2 : 1;
    const uint16_t flags = m_DirtyFlags;
    const bool rebatch = (flags & kRendererDirtyRebatch) != 0;
    // Parts passing true always mark the batches dirty. Transform, canvas bounds and clipping pass
    // false and do so only when the rebatch bit was set too.
    auto changed = [&](bool always) {
        if (!always && !rebatch)
            return;
        for (size_t t = 0; t < targetCount; ++t)
            targets[t].list->SetDirty(kCanvasDirtyBatches);
    };

    if ((flags & kRendererDirtyIndex) != 0)
    {
        // The index is the one value that comes from each target's own slot.
        for (size_t t = 0; t < targetCount; ++t)
            targets[t].instruction->index = targets[t].slot->instructionIndex;
        changed(true);
    }
    if ((flags & kRendererDirtyTransform) != 0)
    {
        Matrix4x4f transform = Matrix4x4f::Identity();
        // Local to world, then world to canvas, so instructions hold canvas-space matrices. This
        // step has to precede the canvas bounds, which use the matrix stored here.
        if (Transform* own = TransformOfComponent(*this))
            MultiplyMatrices3x4(m_MainSlot.list->worldToCanvas, own->GetLocalToWorldMatrix(), transform);
        for (size_t t = 0; t < targetCount; ++t)
            targets[t].instruction->transform = transform;
        changed(false);
    }
    if ((flags & kRendererDirtyCull) != 0)
    {
        UpdateContributions();
        for (size_t t = 0; t < targetCount; ++t)
            targets[t].instruction->cull = m_Cull;
        changed(true);
    }
    if ((flags & kRendererDirtyMesh) != 0)
    {
        UpdateContributions();
        for (size_t t = 0; t < targetCount; ++t)
            targets[t].instruction->SetMesh(m_MeshData, static_cast<uint32_t>(targets[t].materials->size()));
        changed(true);
    }
    if ((flags & kRendererDirtyLocalBounds) != 0)
    {
        for (size_t t = 0; t < targetCount; ++t)
        {
            // Also before the canvas bounds, which are computed from these stored values.
            targets[t].instruction->localMin = m_LocalMin;
            targets[t].instruction->localMax = m_LocalMax;
        }
        changed(true);
    }
    if ((flags & kRendererDirtyCanvasBounds) != 0)
    {
        for (size_t t = 0; t < targetCount; ++t)
        {
            RenderInstruction& instruction = *targets[t].instruction;
            // Empty local bounds stay empty (transforming infinities would give NaN).
            MinMaxAABB box(Vector3f(kUIInfinity, kUIInfinity, kUIInfinity), Vector3f(-kUIInfinity, -kUIInfinity, -kUIInfinity));
            if (instruction.localMin.x <= instruction.localMax.x && instruction.localMin.y <= instruction.localMax.y &&
                instruction.localMin.z <= instruction.localMax.z)
                TransformMinMaxBoundsByCorners(MinMaxAABB(instruction.localMin, instruction.localMax), instruction.transform, box);
            instruction.canvasMin = box.m_Min;
            instruction.canvasMax = box.m_Max;
            // Sign flips let one four-part comparison test overlap. Minimum (1, 2) and maximum (4,
            // 6) give A = (1, 2, -4, -6) and B = (4, 6, -1, -2); two boxes overlap or touch in x
            // and y exactly when each part of one's A is no greater than the same part of the
            // other's B.
            instruction.packedA = Vector4f(box.m_Min.x, box.m_Min.y, -box.m_Max.x, -box.m_Max.y);
            instruction.packedB = Vector4f(box.m_Max.x, box.m_Max.y, -box.m_Min.x, -box.m_Min.y);
            // An empty box has infinite z values and so is not flat.
            instruction.flat = std::fabs(box.m_Min.z) <= kFlatTolerance && std::fabs(box.m_Max.z) <= kFlatTolerance;
        }
        changed(false);
    }
    if ((flags & kRendererDirtyClipping) != 0)
    {
        for (size_t t = 0; t < targetCount; ++t)
        {
            targets[t].instruction->rectClipping = m_RectClipping;
            targets[t].instruction->clipRect = RectAsVector(m_ClipRect);
        }
        changed(false);
    }
    if ((flags & kRendererDirtyColor) != 0)
    {
        for (size_t t = 0; t < targetCount; ++t)
            targets[t].instruction->color = m_Color;
        changed(true);
    }
    if ((flags & kRendererDirtyGroupAlpha) != 0)
    {
        // GetCanvas may give null here, and then no canvas transform is passed. The alpha is
        // computed once and shared by both targets.
        Canvas* canvas = GetCanvas();
        const float alpha =
            ComputeCanvasGroupAlpha(TransformOfComponent(*this), canvas != nullptr ? TransformOfComponent(*canvas) : nullptr, 1.0f);
        for (size_t t = 0; t < targetCount; ++t)
            targets[t].instruction->inheritedAlpha = alpha;
        changed(true);
    }
    if ((flags & kRendererDirtyMaterials) != 0)
    {
        // Each target has its own material list, but both get the same textures.
        for (size_t t = 0; t < targetCount; ++t)
            CopyMaterials(*targets[t].instruction, *targets[t].materials);
        changed(true);
    }
    // Cleared only after every part is written, so a second sync returns at once.
    m_DirtyFlags = 0;
}

void RegisterClass_CanvasRenderer()
{
    // Hands the registry the two class hooks, through which the transform systems and message
    // handlers are set up and the systems removed again.
    RegisterClass<CanvasRenderer>({.className = "CanvasRenderer",
                                   .module = "UI",
                                   .classID = CanvasRenderer::kClassID,
                                   .base = &Component::s_TypeRecord,
                                   .initializeClass = &CanvasRenderer::InitializeClass,
                                   .cleanupClass = &CanvasRenderer::CleanupClass});
}
} // namespace morix
