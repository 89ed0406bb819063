/*
 * Animates trees by writing wind values into the property block of each tree's renderer. A tree
 * joins a circular intrusive list when its became-visible message arrives, and leaves it on the
 * became-invisible message or on removal. The pre-render camera callback walks that list and sends
 * each tree through UpdateWind at most once per rendered frame, which picks the SpeedTree or the
 * legacy path. On the SpeedTree path the trees of an LOD group share the state held in one leading
 * tree, so whichever member updates first at a new time value evaluates for all. InitializeClass
 * has to run before any message or camera callback can reach a tree, and CleanupClass undoes the
 * camera registration and empties the list.
 */
#include "Modules/Terrain/Tree.h"

#include <limits>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RenderingMessages.h"
#include "Modules/Terrain/SpeedTreeWindAsset.h"
#include "Modules/Wind/WindManager.h"

namespace morix
{
namespace
{
FastPropertyName s_WindName;
FastPropertyName s_WindQualityName;

void LookUpTreePropertyNames()
{
    // Guarded so that each name is set once. UpdateWind calls this on every update as well as
    // InitializeClass, and repeat calls cost two checks.
    if (!s_WindName.IsValid())
        s_WindName.SetName("_Wind");
    if (!s_WindQualityName.IsValid())
        s_WindQualityName.SetName("_WindQuality");
}

void HandleBecameVisible(Object* receiver, int, const MessageData&) { static_cast<Tree*>(receiver)->BecameVisible(); }
void HandleBecameInvisible(Object* receiver, int, const MessageData&) { static_cast<Tree*>(receiver)->BecameInvisible(); }

int32_t RenderedFrameCount()
{
    // Without a time manager every frame counts as 0, so a tree stamped 0 is not updated again by
    // the camera callback.
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetRenderedFrameCount() : 0;
}

// Compares type records for identity, so a class derived from the given type does not match. The
// leader search and the billboard case rely on this, whereas UpdateWind's wind flag also accepts
// derived mesh renderers.
bool IsExactly(const Object& object, const TypeRecord* type) { return object.GetTypeRecord() == type; }

// The Tree on the renderer's game object when it names the asset.
bool RendererHasTreeNaming(const Renderer& renderer, InstanceID asset)
{
    const GameObject* gameObject = renderer.GetGameObjectPtr();
    const Tree* tree = gameObject != nullptr ? gameObject->QueryComponent<Tree>() : nullptr;
    return tree != nullptr && tree->GetSpeedTreeWindAssetID() == asset;
}

// "_WindQuality" from the saved floats of slot 0's material; false without a usable one.
bool HasWindQuality(const Renderer& renderer)
{
    // Through the renderer's own answer: a billboard's material is its asset's.
    if (renderer.GetMaterialCount() <= 0)
        return false;
    PPtr<Material> slot;
    slot.SetInstanceID(renderer.GetMaterialID(0));
    const Material* material = slot.Get();
    if (material == nullptr)
        return false;
    // Looks only at floats saved in the material itself. A material that does not store the
    // property counts as having no wind, just like one that stores 0.
    const auto& floats = material->GetSavedProperties().m_Floats;
    const auto found = floats.find(s_WindQualityName.GetId());
    return found != floats.end() && found->second != 0.0f;
}
} // namespace

Tree::Tree(MemoryLabel label) : Component(label) { WindTimeRecord::Reset(m_WindState); }

Tree::~Tree() { Unlink(); }

// Only the asset reference is stored. The list link, wind state and frame stamp are runtime state,
// built up again once the tree becomes visible.
template<class TransferFunction>
void Tree::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_SpeedTreeWindAsset, "m_SpeedTreeWindAsset");
}

Tree::ListLink& Tree::ListHead()
{
    // The head is a sentinel without an owner that points at itself when the list is empty, so
    // linking and unlinking need no special case for the first or last tree.
    static ListLink head{&head, &head, nullptr};
    return head;
}

void Tree::Unlink()
{
    // A null next means the tree is not in the list. This makes repeated calls harmless, which
    // matters because removal, cleanup and the destructor each unlink.
    if (m_Link.next == nullptr)
        return;
    m_Link.previous->next = m_Link.next;
    m_Link.next->previous = m_Link.previous;
    m_Link.previous = nullptr;
    m_Link.next = nullptr;
}

void Tree::AppendToVisibleList()
{
    // A tree that is already listed is taken out first, so a second became-visible message moves
    // it to the end instead of corrupting the links.
    Unlink();
    ListLink& head = ListHead();
    m_Link.previous = head.previous;
    m_Link.next = &head;
    head.previous->next = &m_Link;
    head.previous = &m_Link;
}

size_t Tree::GetVisibleTreeCount()
{
    size_t count = 0;
    for (const ListLink* link = ListHead().next; link != &ListHead(); link = link->next)
        ++count;
    return count;
}

Tree* Tree::GetVisibleTree(size_t index)
{
    for (ListLink* link = ListHead().next; link != &ListHead(); link = link->next)
    {
        // The test uses the value before the decrement: index 2 passes two links and returns the
        // third. An index at or past the count runs out of links and gives null.
        if (index-- == 0)
            return link->owner;
    }
    return nullptr;
}

bool Tree::HasSpeedTreeWind() const { return !m_SpeedTreeWindAsset.IsNull() && m_SpeedTreeWindAsset.Get() != nullptr; }

void Tree::BecameVisible()
{
    AppendToVisibleList();
    // Must be raised before UpdateWind, which hands the flag to the wind evaluation. The frame
    // stamp below then keeps the camera callback from updating this tree again in the same frame.
    m_WindState.resynchronise = true;
    UpdateWind();
    m_LastUpdateFrame = RenderedFrameCount();
}

void Tree::BecameInvisible() { Unlink(); }

void Tree::UpdateVisibleTrees(Camera*)
{
    const int32_t frame = RenderedFrameCount();
    ListLink& head = ListHead();
    for (ListLink* link = head.next; link != &head;)
    {
        // Read ahead: an update never unlinks, but keep the walk safe if one ever does.
        ListLink* next = link->next;
        Tree& tree = *link->owner;
        // With several cameras in one frame, the first callback stamps the trees and the later
        // ones skip them.
        if (tree.m_LastUpdateFrame != frame)
        {
            tree.UpdateWind();
            tree.m_LastUpdateFrame = frame;
        }
        link = next;
    }
}

void Tree::UpdateWind()
{
    GameObject* gameObject = GetGameObjectPtr();
    Renderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<Renderer>() : nullptr;
    if (renderer == nullptr)
        return;
    LookUpTreePropertyNames();
    bool windOn = false;
    const SpeedTreeWindAsset* asset = m_SpeedTreeWindAsset.IsNull() ? nullptr : m_SpeedTreeWindAsset.Get();
    if (asset != nullptr)
        windOn = UpdateSpeedTreeWind(*renderer, *asset);
    else
        windOn = UpdateLegacyWind(*renderer);
    if (renderer->IsDerivedFrom(MeshRenderer::GetStaticTypeRecord()))
        static_cast<MeshRenderer*>(renderer)->SetWindActive(windOn);
}

bool Tree::UpdateLegacyWind(Renderer& renderer)
{
    Vector4f wind = WindManager::GetInstance().ComputeWindForce(renderer.GetWorldAABB());
    ShaderPropertyStore& block = renderer.GetWritablePropertyBlock();
    // The block is emptied and "_Wind" is written even for zero wind, so neither an earlier force
    // nor SpeedTree values linger after the wind stops or the asset is cleared.
    block.Clear(true);
    if (wind.x != 0.0f || wind.y != 0.0f || wind.z != 0.0f || wind.w != 0.0f)
    {
        if (const Transform* transform = GetGameObject().QueryTransform(); transform != nullptr)
        {
            // Only the direction in x, y and z is turned into local space; w is carried over
            // unchanged.
            const Vector3f local = transform->InverseTransformDirection(Vector3f(wind.x, wind.y, wind.z));
            wind = Vector4f(local.x, local.y, local.z, wind.w);
        }
    }
    block.SetVector(s_WindName.GetId(), wind, kShaderPropertyFlagsNone);
    block.ComputeHash();
    // The legacy path always reports off, so a mesh renderer's wind-active flag is cleared even
    // while "_Wind" holds a force.
    return false;
}

bool Tree::UpdateSpeedTreeWind(Renderer& renderer, const SpeedTreeWindAsset& asset)
{
    const bool billboard = IsExactly(renderer, BillboardRenderer::GetStaticTypeRecord());
    if (!HasWindQuality(renderer))
    {
        // Back to the initial value, which differs from the 0 used outside play mode, so the wind
        // is evaluated afresh once the material has a wind quality again.
        m_LastWindTime = -1.0f;
        renderer.ReleasePropertyBlock();
        return false;
    }

    // The leader: the first plain mesh renderer of the LOD group whose tree names the same asset.
    const InstanceID assetID = asset.GetInstanceID();
    const LODGroup* group = static_cast<const LODGroup*>(renderer.GetLODGroup());
    // The tree leads itself unless the group offers a match, for example when it has no LOD group
    // or only a billboard names the asset.
    Tree* leader = this;
    if (group != nullptr && !group->GetLinkedRenderers().empty())
    {
        for (Renderer* member : group->GetLinkedRenderers())
        {
            if (member != nullptr && IsExactly(*member, MeshRenderer::GetStaticTypeRecord()) && RendererHasTreeNaming(*member, assetID))
            {
                leader = member->GetGameObject().QueryComponent<Tree>();
                break;
            }
        }
    }
    Renderer* leaderRenderer = leader == this ? &renderer : leader->GetGameObject().QueryComponent<Renderer>();

    const TimeManager* timeManager = TimeManagerInstance();
    // Outside play mode time stays 0: the first update differs from the initial -1 and evaluates,
    // later ones find 0 and reuse the block.
    const float time = IsPlayModeActive() && timeManager != nullptr ? static_cast<float>(timeManager->GetCurrentTime()) : 0.0f;
    // The time is compared with the leader's, not this tree's. With three members at time 2.5, the
    // first to update evaluates and stores 2.5 in the leader; the other two go straight to
    // copying.
    if (time != leader->m_LastWindTime)
    {
        constexpr float kInfinity = std::numeric_limits<float>::infinity();
        // An inverted infinite box is the neutral start for Min and Max. If no member contributes,
        // it stays infinite, and this renderer's own bounds are used instead.
        Vector3f minimum(kInfinity, kInfinity, kInfinity);
        Vector3f maximum(-kInfinity, -kInfinity, -kInfinity);
        if (group != nullptr)
        {
            for (Renderer* member : group->GetLinkedRenderers())
            {
                if (member == nullptr || !RendererHasTreeNaming(*member, assetID))
                    continue;
                const AABB box = member->GetWorldAABB();
                minimum = Min(minimum, box.GetMin());
                maximum = Max(maximum, box.GetMax());
            }
        }
        const bool noMinimum = minimum.x == kInfinity && minimum.y == kInfinity && minimum.z == kInfinity;
        const bool noMaximum = maximum.x == -kInfinity && maximum.y == -kInfinity && maximum.z == -kInfinity;
        const AABB bounds = group == nullptr || noMinimum || noMaximum ? renderer.GetWorldAABB() : MinMaxAABB(minimum, maximum).ToAABB();

        // The evaluation works on the leader's record, so a request raised on this tree by
        // BecameVisible has to be carried over.
        leader->m_WindState.resynchronise = m_WindState.resynchronise;
        const SpeedTreeWind* data = nullptr;
        if (SpeedTreeLocalWind* manager = GetSpeedTreeLocalWind(); manager != nullptr)
            data = manager->UpdateTreeWind(leader->m_WindState, leader->m_LocalWind, bounds, &asset.GetWind());
        ShaderPropertyStore& block = leaderRenderer->GetWritablePropertyBlock();
        // The reduced set is written only when a billboard leads itself. If a mesh leads, its
        // block gets the full set even when a billboard triggered the evaluation.
        const bool reduced = leader == this && billboard;
        PrepareWindProperties(block, reduced);
        WriteWindProperties(block, reduced, data, leader->m_WindState);
        leader->m_LastWindTime = time;
    }

    const ShaderPropertyStore* leaderBlock = leaderRenderer->GetPropertyBlock();
    if (leaderBlock == nullptr)
    {
        // Something dropped the leader's block after its evaluation at this time value: nothing
        // to copy, so the wind counts as off.
        return false;
    }
    if (leader != this)
    {
        if (IsExactly(renderer, MeshRenderer::GetStaticTypeRecord()))
        {
            const ShaderPropertyStore* own = renderer.GetPropertyBlock();
            // Matching layout and content hashes mean the values are already there, so the block
            // is not set again.
            const bool same = own == leaderBlock || (own != nullptr && own->GetLayoutHash() == leaderBlock->GetLayoutHash() &&
                                                     own->GetContentHash() == leaderBlock->GetContentHash());
            if (!same)
                renderer.SetPropertyBlock(*leaderBlock);
        }
        else if (billboard)
        {
            ShaderPropertyStore& own = renderer.GetWritablePropertyBlock();
            CopyReducedWindProperties(own, *leaderBlock);
            own.ComputeHash();
            static_cast<BillboardRenderer&>(renderer).SetWindValue(leader->m_WindState.phases[0]);
        }
    }
    else if (billboard)
        static_cast<BillboardRenderer&>(renderer).SetWindValue(m_WindState.phases[0]);

    // The first float among the block's values serves as the on switch: exactly 1 means on. The
    // size check makes an empty block read as off.
    const ShaderPropertyStore* result = leaderRenderer->GetPropertyBlock();
    return result != nullptr && result->GetValueByteCount() >= sizeof(float) &&
           *reinterpret_cast<const float*>(result->GetValueBytes()) == 1.0f;
}

void Tree::Remove()
{
    // Safe to run twice, as both destruction hooks may lead here: the tree is then unlinked and
    // the wind record pointer null.
    Unlink();
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr)
    {
        if (MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>(); renderer != nullptr)
        {
            renderer->ReleasePropertyBlock();
            renderer->SetWindActive(false);
        }
    }
    if (m_LocalWind != nullptr)
    {
        if (SpeedTreeLocalWind* manager = GetSpeedTreeLocalWind(); manager != nullptr)
            manager->ReleaseLocalWind(m_LocalWind);
        m_LocalWind = nullptr;
    }
}

void Tree::Deactivate(DeactivateOperation reason)
{
    // Any other reason leaves the tree listed and its wind record in place.
    if (reason == kDeactivateComponentDestroyed)
        Remove();
}

void Tree::WillDestroyComponent() { Remove(); }

void Tree::CleanupBeforeDestroy()
{
    // Reached also for a tree never attached: the list and the record must not outlive it.
    Unlink();
    if (m_LocalWind != nullptr)
    {
        if (SpeedTreeLocalWind* manager = GetSpeedTreeLocalWind(); manager != nullptr)
            manager->ReleaseLocalWind(m_LocalWind);
        m_LocalWind = nullptr;
    }
}

void Tree::InitializeClass()
{
    LookUpTreePropertyNames();
    GetEngineCallbacks().cameraPreRender.Register(&Tree::UpdateVisibleTrees);
    GetMessageHandlerTable().RegisterHandler(&Tree::s_TypeRecord, kOnBecameVisibleMessage, &HandleBecameVisible, nullptr);
    GetMessageHandlerTable().RegisterHandler(&Tree::s_TypeRecord, kOnBecameInvisibleMessage, &HandleBecameInvisible, nullptr);
}

void Tree::CleanupClass()
{
    GetEngineCallbacks().cameraPreRender.Unregister(&Tree::UpdateVisibleTrees);
    // Trees still listed at exit are dropped from the list, which goes back to its empty state.
    ListLink& head = ListHead();
    // Each Unlink moves head.next on to the following tree, which is what ends the loop.
    while (head.next != &head)
        head.next->owner->Unlink();
}

namespace
{
// "MorixEngine.Tree": the data slot is kept for compatibility and holds nothing; a null or dead
// tree throws NullReferenceException.
Tree& ThisTree(MonoObject* self) { return NativeThisOrThrow<Tree>(self); }

MonoObject* Tree_get_data(MonoObject* self)
{
    // Called only for its check, so a null or dead tree throws instead of returning null; the
    // setter does the same and ignores its value.
    ThisTree(self);
    return nullptr;
}
void Tree_set_data(MonoObject* self, MonoObject*) { ThisTree(self); }
bool Tree_get_hasSpeedTreeWind(MonoObject* self) { return ThisTree(self).HasSpeedTreeWind(); }

// clang-format off
#define MORIX_TREE_CALLS(CALL) \
    CALL("Tree", get_data, Tree_get_data) \
    CALL("Tree", set_data, Tree_set_data) \
    CALL("Tree", get_hasSpeedTreeWind, Tree_get_hasSpeedTreeWind)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kTree, MORIX_TREE_CALLS)
} // namespace

void RegisterTreeBindings() { RegisterInternalCallTable(kTreeNames, kTreeFunctions); }

MORIX_IMPLEMENT_TYPE_RECORD(Tree);
MORIX_IMPLEMENT_OBJECT_TRANSFER(Tree);

void RegisterClass_Tree()
{
    RegisterClass<Tree>({.className = "Tree",
                         .module = "Terrain",
                         .classID = 193,
                         .base = &Component::s_TypeRecord,
                         .initializeClass = &Tree::InitializeClass,
                         .cleanupClass = &Tree::CleanupClass});
}
MORIX_REGISTER_MODULE_CLASS(Terrain, Tree);
} // namespace morix
