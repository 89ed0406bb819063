/*
 * Turns scene geometry into build sources. CollectBuildSources first loads the markups into a
 * MarkupLookup, then runs one pass over colliders or mesh renderers and finally one over terrains,
 * all appending to the same output list. The passes share the layer mask, the optional box and the
 * lookup, which also remembers the answers it has given. The collider pass hands its raw component
 * list to the terrain pass, so the terrain pass has to come last.
 */
#include "Modules/AI/Builder/BuildSourceCollection.h"

#include <algorithm>

#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"

namespace morix
{
// Keeps the entries sorted by ID with one entry per ID, which the binary searches here and in Walk
// rely on. Putting an ID again replaces its value: of two area markups on the same root, 3 and
// then 5, only 5 remains.
template<class T>
void MarkupLookup::Put(dynamic_array<Entry<T>>& entries, InstanceID id, T value)
{
    auto at = std::lower_bound(entries.begin(), entries.end(), id, [](const Entry<T>& e, InstanceID key) { return e.id < key; });
    if (at != entries.end() && at->id == id)
        at->value = value;
    else
        entries.insert(at, Entry<T>{id, value});
}

// The nearest entry on the way up wins, starting with the transform itself. With area 3 on A, the
// parent of B, which is the parent of C, a lookup for C climbs to A, returns 3 and stores 3 on C
// and B. Stored answers look just like markups, so markups have to be set before the first lookup:
// one set on A later would not reach B or C.
template<class T>
T MarkupLookup::Walk(dynamic_array<Entry<T>>& entries, const Transform& transform, T fallback)
{
    auto find = [&entries](InstanceID id) -> const Entry<T>* {
        auto at = std::lower_bound(entries.begin(), entries.end(), id, [](const Entry<T>& e, InstanceID key) { return e.id < key; });
        return at != entries.end() && at->id == id ? &*at : nullptr;
    };
    T result = fallback;
    // Stays null when no entry is found; the fallback is then stored on the whole chain of
    // parents.
    const Transform* stop = nullptr;
    for (const Transform* t = &transform; t != nullptr; t = t->GetParent())
        if (const Entry<T>* entry = find(t->GetInstanceID()))
        {
            // Copied out of the array, because the Put calls below may move its entries.
            result = entry->value;
            stop = t;
            break;
        }
    // Every transform passed on the way keeps the answer, so later lookups of the subtree stop early.
    for (const Transform* t = &transform; t != stop; t = t->GetParent())
        Put(entries, t->GetInstanceID(), result);
    return result;
}

// Only true is set from outside; a false entry is a remembered fallback. A markup deeper in an
// ignored subtree therefore can't bring a part of it back.
void MarkupLookup::SetIgnored(InstanceID transform) { Put(m_Ignored, transform, true); }
void MarkupLookup::SetArea(InstanceID transform, int32_t area) { Put(m_Areas, transform, area); }
bool MarkupLookup::IsIgnored(const Transform& transform) { return Walk(m_Ignored, transform, false); }
int32_t MarkupLookup::GetArea(const Transform& transform) { return Walk(m_Areas, transform, m_DefaultArea); }

namespace
{
bool InMask(int32_t layerMask, const GameObject& gameObject) { return (uint32_t(layerMask) & gameObject.GetLayerMask()) != 0; }

Matrix4x4f Translation(const Vector3f& position)
{
    Matrix4x4f m = Matrix4x4f::Identity();
    m.m_Data[12] = position.x;
    m.m_Data[13] = position.y;
    m.m_Data[14] = position.z;
    return m;
}

class ColliderGatherer final : public PhysicsOverlapCallback
{
public:
    explicit ColliderGatherer(dynamic_array<Component*>& out) : m_Out(out) {}
    void Visit(Component& collider) override { m_Out.push_back(&collider); }

private:
    dynamic_array<Component*>& m_Out;
};

// Gathers candidate components into `colliders`, then turns those that pass the filters into
// sources. `colliders` keeps the rejected ones too, and CollectTerrains searches it afterwards.
// With a root, the hierarchy query replaces the box query and `bounds` isn't consulted.
void CollectColliders(const PhysicsModuleInterface& physics, int32_t layerMask, const AABB& bounds, Transform* root, bool useBounds,
                      MarkupLookup& markups, dynamic_array<Component*>& colliders, dynamic_array<NavMeshBuildSource>& out)
{
    if (root != nullptr)
    {
        if (physics.GetCollidersInChildren != nullptr)
            physics.GetCollidersInChildren(root->GetGameObject(), false, false, colliders);
    }
    else if (physics.OverlapBox != nullptr)
    {
        const Vector3f centre = useBounds ? bounds.GetCenter() : Vector3f(0, 0, 0);
        // Without bounds, a box reaching 1e10 units each way from the origin serves as the whole
        // scene.
        const Vector3f half = useBounds ? bounds.GetExtent() : Vector3f(1e10f, 1e10f, 1e10f);
        ColliderGatherer gatherer(colliders);
        physics.OverlapBox(centre, half, Quaternionf::identity(), layerMask, 0, gatherer);
    }
    if (physics.GetColliderShape == nullptr)
        return;
    for (Component* collider : colliders)
    {
        PhysicsColliderShape shape;
        if (collider == nullptr || !physics.GetColliderShape(collider, shape) || collider->GetGameObjectPtr() == nullptr)
            continue;
        GameObject& gameObject = collider->GetGameObject();
        Transform* transform = gameObject.QueryTransform();
        // The layer mask is tested here for both routes, since the query under a root isn't given
        // it.
        if (!InMask(layerMask, gameObject) || transform == nullptr || markups.IsIgnored(*transform))
            continue;
        NavMeshBuildSource source;
        source.area = markups.GetArea(*transform);
        source.componentID = collider->GetInstanceID();
        if (shape.kind == kPhysicsColliderShapeMesh)
        {
            if (shape.mesh == nullptr)
                continue;
            source.shape = kNavMeshBuildShapeMesh;
            // A mesh carries its size as scale inside the matrix, so `size` is zero. The
            // primitives below do the opposite: the matrix holds only position and rotation and
            // `size` the full extent, so the size isn't applied twice.
            source.transform.SetTRS(shape.position, shape.rotation, shape.size);
            source.size = Vector3f(0, 0, 0);
            source.sourceObjectID = shape.mesh->GetInstanceID();
        }
        else
        {
            source.shape = shape.kind == kPhysicsColliderShapeSphere    ? kNavMeshBuildShapeSphere
                           : shape.kind == kPhysicsColliderShapeCapsule ? kNavMeshBuildShapeCapsule
                                                                        : kNavMeshBuildShapeBox;
            source.transform.SetTR(shape.position, shape.rotation);
            source.size = shape.size;
        }
        out.push_back(source);
    }
}

// Both the walk under a root and the walk over the scene end here. Disabled renderers, and those
// without a game object or a mesh, add nothing.
void AddRendererSource(MeshRenderer& renderer, int32_t layerMask, const AABB& bounds, bool useBounds, MarkupLookup& markups,
                       dynamic_array<NavMeshBuildSource>& out)
{
    if (!renderer.GetEnabled() || renderer.GetGameObjectPtr() == nullptr)
        return;
    const InstanceID meshID = renderer.GetMeshID();
    if (meshID == 0)
        return;
    Object* mesh = DereferenceInstanceID(meshID);
    if (mesh == nullptr || !mesh->IsDerivedFrom(Mesh::GetStaticTypeRecord()))
        return;
    GameObject& gameObject = renderer.GetGameObject();
    Transform* transform = gameObject.QueryTransform();
    if (!InMask(layerMask, gameObject) || transform == nullptr || markups.IsIgnored(*transform))
        return;
    if (useBounds && !IntersectAABBAABB(renderer.GetWorldAABB(), bounds))
        return;
    NavMeshBuildSource source;
    source.transform = transform->GetLocalToWorldMatrix();
    source.shape = kNavMeshBuildShapeMesh;
    source.area = markups.GetArea(*transform);
    source.sourceObjectID = meshID;
    source.componentID = renderer.GetInstanceID();
    out.push_back(source);
}

// Depth first, a game object's own components in order, then its children; inactive game
// objects are skipped with their subtrees.
void VisitRenderers(Transform& transform, int32_t layerMask, const AABB& bounds, bool useBounds, MarkupLookup& markups,
                    dynamic_array<NavMeshBuildSource>& out)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Matched by exact type record, so types derived from MeshRenderer are passed over; the match
    // also makes the static_cast below valid.
    const TypeRecord* exact = MeshRenderer::GetStaticTypeRecord();
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component != nullptr && component->GetTypeRecord() == exact)
            AddRendererSource(*static_cast<MeshRenderer*>(component), layerMask, bounds, useBounds, markups, out);
    }
    // Children are visited even when this object's own renderer was turned down, as each renderer
    // is judged by itself.
    for (uint32_t c = 0; c < transform.GetChildCount(); ++c)
        if (Transform* child = transform.GetChild(c))
            VisitRenderers(*child, layerMask, bounds, useBounds, markups, out);
}

// Walks the hierarchy under a root, or else the nodes of the render scene. Without a render scene
// nothing is added, and the caller still goes on to the terrains.
void CollectRenderers(int32_t layerMask, const AABB& bounds, Transform* root, bool useBounds, MarkupLookup& markups,
                      dynamic_array<NavMeshBuildSource>& out)
{
    if (root != nullptr)
    {
        VisitRenderers(*root, layerMask, bounds, useBounds, markups, out);
        return;
    }
    RenderableScene* scene = GetRenderableScenePtr();
    if (scene == nullptr)
        return;
    GetRendererTransformSync().UpdateChangedRenderers(*scene);
    const TypeRecord* type = MeshRenderer::GetStaticTypeRecord();
    for (int32_t i = 0; i < scene->GetNodeCount(); ++i)
    {
        const RenderableSceneNode& node = scene->GetNode(i);
        // FromCore maps a core back to the Renderer around it, so it is reached only for cores
        // that report one.
        if (node.renderer == nullptr || node.IsRemovalPending() || !node.renderer->IsEnclosedByRenderer())
            continue;
        Renderer* renderer = Renderer::FromCore(node.renderer);
        if (renderer != nullptr && renderer->IsDerivedFrom(type))
            AddRendererSource(*static_cast<MeshRenderer*>(renderer), layerMask, bounds, useBounds, markups, out);
    }
}

// True only when the game object's terrain collider is among the components the collider pass
// gathered. The type is looked up by name, so no header of the class is needed; when the name
// isn't registered, the answer is false and collider mode collects no terrain.
bool HasCollectedTerrainCollider(const GameObject& gameObject, const dynamic_array<Component*>& colliders)
{
    const TypeRegistry* registry = GetTypeRegistryPtr();
    const TypeRecord* type = registry != nullptr ? registry->FindTypeByName("TerrainCollider", false) : nullptr;
    if (type == nullptr)
        return false;
    Component* collider = gameObject.FindComponentOfType(type);
    return collider != nullptr && std::find(colliders.begin(), colliders.end(), collider) != colliders.end();
}

// Runs in both modes. When colliders are asked for, a terrain counts only through its gathered
// terrain collider; the tests on layer, root, markup and box then apply alike.
void CollectTerrains(int32_t layerMask, const AABB& bounds, Transform* root, bool useBounds, bool colliderKind,
                     const dynamic_array<Component*>& colliders, MarkupLookup& markups, dynamic_array<NavMeshBuildSource>& out)
{
    const TerrainModuleInterface* terrains = GetTerrainInterface();
    if (terrains == nullptr || terrains->GetTerrainList == nullptr || terrains->GetTerrainData == nullptr ||
        terrains->GetTerrainPosition == nullptr)
        return;
    size_t count = 0;
    Object* const* list = terrains->GetTerrainList(count);
    // A copy: the loop's own calls must not see the list change under them.
    dynamic_array<Object*> active(kMemTempAlloc);
    if (list != nullptr)
        active.assign(list, list + count);
    for (Object* object : active)
    {
        if (object == nullptr || !object->IsDerivedFrom(Component::GetStaticTypeRecord()))
            continue;
        Component& terrain = *static_cast<Component*>(object);
        if (terrain.GetGameObjectPtr() == nullptr)
            continue;
        Object* data = terrains->GetTerrainData(terrain);
        if (data == nullptr)
            continue;
        GameObject& gameObject = terrain.GetGameObject();
        if (colliderKind && !HasCollectedTerrainCollider(gameObject, colliders))
            continue;
        Transform* transform = gameObject.QueryTransform();
        if (!InMask(layerMask, gameObject) || transform == nullptr)
            continue;
        if (root != nullptr)
        {
            // Climbs from the terrain until it meets `root`; running out of parents means the
            // terrain lies outside the subtree. A terrain on `root` itself counts as inside.
            const Transform* t = transform;
            while (t != nullptr && t != root)
                t = t->GetParent();
            if (t == nullptr)
                continue;
        }
        if (markups.IsIgnored(*transform))
            continue;
        // With a box in force, a module that offers no GetTerrainBounds yields no terrains, as the
        // overlap can't be tested.
        if (useBounds && (terrains->GetTerrainBounds == nullptr || !IntersectAABBAABB(terrains->GetTerrainBounds(terrain), bounds)))
            continue;
        NavMeshBuildSource source;
        // Only the position is used, so rotation and scale of the terrain's transform don't reach
        // the source.
        source.transform = Translation(terrains->GetTerrainPosition(terrain));
        source.shape = kNavMeshBuildShapeTerrain;
        source.area = markups.GetArea(*transform);
        source.sourceObjectID = data->GetInstanceID();
        source.componentID = terrain.GetInstanceID();
        out.push_back(source);
    }
}
} // namespace

bool CollectBuildSources(int32_t layerMask, const AABB& bounds, Transform* root, bool useBounds, int32_t geometry, int32_t defaultArea,
                         const NavMeshBuildMarkup* markups, size_t markupCount, dynamic_array<NavMeshBuildSource>& out)
{
    out.clear();
    MarkupLookup lookup(defaultArea);
    // Loaded in full before any pass starts, as Walk requires. One markup may both ignore a
    // subtree and set its area, and a null array counts as empty.
    for (size_t i = 0; markups != nullptr && i < markupCount; ++i)
    {
        if (markups[i].ignoreFromBuild != 0)
            lookup.SetIgnored(markups[i].root);
        if (markups[i].overrideArea != 0)
            lookup.SetArea(markups[i].root, markups[i].area);
    }
    dynamic_array<Component*> colliders(kMemTempAlloc);
    const bool colliderKind = geometry == kNavMeshCollectPhysicsColliders;
    if (colliderKind)
    {
        const PhysicsModuleInterface* physics = GetPhysicsInterface();
        // Leaves before the terrain pass too, so `out` stays empty.
        if (physics == nullptr)
            return false;
        CollectColliders(*physics, layerMask, bounds, root, useBounds, lookup, colliders, out);
    }
    else
        CollectRenderers(layerMask, bounds, root, useBounds, lookup, out);
    CollectTerrains(layerMask, bounds, root, useBounds, colliderKind, colliders, lookup, out);
    return true;
}
} // namespace morix
