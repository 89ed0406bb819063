/*
 * Builds the static PhysX height field for a terrain, plus box, sphere and capsule shapes for the
 * trees placed on it. Create is the single build path: it tears down the previous state, fetches
 * the height field through the terrain module interface, makes the terrain shape and then the tree
 * actors, which copy their settings from that shape. While built, the collider sits in a list
 * owned by the heightmap, whose callbacks lead back to a geometry refresh or a full rebuild.
 * Cleanup undoes all of it and is also the response to the terrain data being destroyed.
 */
#include "Modules/TerrainPhysics/TerrainCollider.h"

#include <cmath>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/CapsuleCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix
{
extern MessageId kOnTerrainChangedMessage;

namespace
{
// The cast holds because the constructor stores its own this pointer in link.collider.
void RefreshLinkedCollider(HeightmapColliderLink& link) { static_cast<TerrainCollider*>(link.collider)->RefreshHeightFieldGeometry(); }
void RecreateLinkedCollider(HeightmapColliderLink& link) { static_cast<TerrainCollider*>(link.collider)->RecreateShape(); }

void HandleTerrainChanged(Object* receiver, int, const MessageData& data)
{
    static_cast<TerrainCollider*>(receiver)->OnTerrainChanged(static_cast<TerrainChangedFlags>(data.value));
}

float Inverse(float value) { return 1.0f / value; }

// A prototype collider turned into tree shapes.
struct TreeTemplate
{
    // Borrowed from the prefab, not owned. Templates live only for the duration of
    // CreateTreeColliders.
    Collider* collider;
    // Pose of the collider relative to the prefab root, before any per-tree scaling.
    Matrix4x4f matrix;
    uint32_t layer;
};

// Checks the object's own active flag and that of each ancestor, so one inactive parent excludes
// the collider. The final return covers an object that has no transform to walk from.
bool ActiveBySelfAndAncestors(GameObject& gameObject)
{
    for (Transform* transform = gameObject.QueryTransform(); transform != nullptr; transform = transform->GetParent())
        if (transform->GetGameObjectPtr() != nullptr && !transform->GetGameObject().IsActive())
            return false;
    return gameObject.IsActive();
}

// Only the flags at creation; CreateTreeColliders then replaces them with those of the terrain
// shape.
constexpr physx::PxU8 kTreeShapeFlags = 0x0B;
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(TerrainCollider);

// The link is filled in here but joins no list until Create has produced a shape.
TerrainCollider::TerrainCollider(MemoryLabel label) : Collider(label), m_TreeActors(kMemTerrainPhysics)
{
    m_HeightmapLink.collider = this;
    m_HeightmapLink.refreshGeometry = &RefreshLinkedCollider;
    m_HeightmapLink.recreateShape = &RecreateLinkedCollider;
}

TerrainCollider::~TerrainCollider() { m_HeightmapLink.RemoveFromList(); }

// Only the terrain data reference and the tree switch are stored; shapes, actors and the inverse
// size are rebuilt by Create. The order of the calls defines the serialized layout, so a
// reordering or a new field changes the format.
template<class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    Collider::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_TerrainData, "m_TerrainData", kMetaFlagNotAnimatable);
    transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(TerrainCollider);

void TerrainCollider::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(&TerrainCollider::s_TypeRecord, kOnTerrainChangedMessage, &HandleTerrainChanged,
                                             &pseudo_types::kInt);
}

void TerrainCollider::CleanupBeforeDestroy()
{
    m_HeightmapLink.RemoveFromList();
    Collider::CleanupBeforeDestroy();
}

// Nothing is stored: a request for true only logs a warning, and false is silently accepted.
void TerrainCollider::SetIsTrigger(bool trigger)
{
    if (trigger)
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "TerrainColliders can no longer act as triggers since Morix 5.0");
}

// Safe to repeat, since Cleanup runs first. Each early return therefore leaves the collider with
// no shape, no tree actors and no list entry, which is also the result for a disabled collider or
// an inactive object.
void TerrainCollider::Create(const Rigidbody* ignoredRigidbody)
{
    Cleanup();
    TerrainData* data = m_TerrainData.IsNull() ? nullptr : m_TerrainData.Get();
    if (data == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy() || !GetEnabled())
        return;
    const TerrainModuleInterface* terrain = GetTerrainInterface();
    if (terrain == nullptr || terrain->GetHeightField == nullptr || terrain->GetTerrainSize == nullptr)
        return;
    auto* heightField = static_cast<physx::PxHeightField*>(terrain->GetHeightField(*data));
    if (heightField == nullptr)
        return;
    const Vector3f size = terrain->GetTerrainSize(*data);
    m_InverseTerrainSize = Vector3f(Inverse(size.x), Inverse(size.y), Inverse(size.z));
    const Vector3f& scale = data->GetHeightmap().GetScale();
    // Height samples are integers, so the vertical scale is divided by kMaxHeight: a sample equal
    // to kMaxHeight ends up at scale.y. The x and z scales are the spacing between samples.
    const physx::PxHeightFieldGeometry geometry(heightField, 0, scale.y / float(Heightmap::kMaxHeight), scale.x, scale.z);
    FinalizeCreate(geometry, ignoredRigidbody);
    if (GetShape() == nullptr)
        return;
    // Linked only after the shape exists. Cleanup has already unlinked the node, so a rebuild
    // cannot insert it twice.
    data->GetHeightmap().GetColliders().PushFront(m_HeightmapLink);
    // The player is always in play mode.
    if (m_EnableTreeColliders)
        CreateTreeColliders(*data, size);
}

// Returns the side of a square grid that aims at about 64 trees per cell, 0.015625 being 1/64. For
// 100 trees the root is 1.25, the sum about 2.25 and the side 2, giving 4 cells. One tree gives 1,
// and no trees give 0.
int32_t TerrainCollider::TreeGridSize(size_t treeCount)
{
    // Single precision throughout: 64 k^2 trees round up to k + 1.
    const float sum = std::sqrt(float(treeCount) * 0.015625f) + 0.99999994f;
    return static_cast<int32_t>(std::trunc(sum));
}

// Releasing an actor also takes it out of the scene and drops the shapes created on it. Slots are
// null for cells that received no tree, or when creation stopped early.
void TerrainCollider::ReleaseTreeActors()
{
    for (physx::PxRigidStatic* actor : m_TreeActors)
        if (actor != nullptr)
            actor->release();
    m_TreeActors.clear();
    m_TreeActors.shrink_to_fit();
}

// Works in two passes: collect usable colliders per prototype, then stamp them out for each tree
// instance. Trees share one static actor per grid cell instead of having one each. Needs the
// terrain shape to exist already. If PhysX refuses an actor or shape, all tree actors are
// released, while the terrain shape itself stays.
void TerrainCollider::CreateTreeColliders(TerrainData& data, const Vector3f& terrainSize)
{
    physx::PxPhysics* sdk = GetPhysicsSDK();
    physx::PxScene* scene = GetPhysicsScene();
    physx::PxShape* terrainShape = GetShape();
    if (sdk == nullptr || scene == nullptr || terrainShape == nullptr)
        return;
    const dynamic_array<TreePrototype>& prototypes = data.GetTreeDatabase().GetTreePrototypes();
    // Indexed like the prototypes. A skipped prototype keeps an empty list, so tree.index still
    // finds the right entry.
    std::vector<std::vector<TreeTemplate>> templates(prototypes.size());
    bool anyTemplate = false;
    dynamic_array<Component*> colliders(kMemTempAlloc);
    for (size_t k = 0; k < prototypes.size(); ++k)
    {
        GameObject* prefab = prototypes[k].prefab.Get();
        const Transform* root = prefab != nullptr ? prefab->QueryTransform() : nullptr;
        if (root == nullptr)
            continue;
        colliders.clear();
        prefab->GetComponentsInChildren(true, Collider::GetStaticTypeRecord(), colliders);
        for (Component* component : colliders)
        {
            Collider* collider = static_cast<Collider*>(component);
            if (!collider->GetEnabled() || collider->GetGameObjectPtr() == nullptr || !ActiveBySelfAndAncestors(collider->GetGameObject()))
                continue;
            // This filter and the geometry selection further down must agree: there, whatever is
            // neither box nor sphere is cast to CapsuleCollider. Admitting another type here
            // requires a branch of its own there.
            if (!collider->IsDerivedFrom(BoxCollider::GetStaticTypeRecord()) &&
                !collider->IsDerivedFrom(SphereCollider::GetStaticTypeRecord()) &&
                !collider->IsDerivedFrom(CapsuleCollider::GetStaticTypeRecord()))
            {
                MORIX_LOG_WARNING_OBJECT(prefab->GetInstanceID(), "TerrainCollider: %s is not supported on terrain at the moment.",
                                         collider->GetTypeRecord()->className);
                continue;
            }
            TreeTemplate entry{collider, Matrix4x4f(), collider->GetGameObject().GetLayer()};
            // A matrix that is not finite would give every tree of the kind a broken pose: dropped.
            if (!collider->GetRelativeToRigidbodyMatrix(*root, entry.matrix))
                continue;
            templates[k].push_back(entry);
            anyTemplate = true;
        }
    }
    if (!anyTemplate)
        return;

    const dynamic_array<TreeInstance>& instances = data.GetTreeDatabase().GetInstances();
    const int32_t grid = TreeGridSize(instances.size());
    const int32_t cells = grid * grid;
    m_TreeActors.resize_initialized(size_t(cells), nullptr);
    physx::PxMaterial* material = GetPhysicsMaterial();
    // Without a material of its own the collider falls back to the first one registered with the
    // SDK.
    if (material == nullptr)
        sdk->getMaterials(&material, 1, 0);
    const Transform* transform = GetGameObject().QueryTransform();
    const Vector3f origin = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const physx::PxTransform actorPose(physx::PxVec3(origin.x, origin.y, origin.z), physx::PxQuat());

    for (const TreeInstance& tree : instances)
    {
        if (tree.index < 0 || size_t(tree.index) >= prototypes.size())
            continue;
        // Row-major cell from the normalized position: with a grid of 2, x 0.6 and z 0.5 give 1 +
        // 1 * 2 = 3. At x 1 and z 1 the sum is 6, which the clamp brings back to 3. The cell only
        // decides which actor holds the shapes, not where they are placed.
        int32_t cell = int32_t(tree.position.x * float(grid)) + int32_t(tree.position.z * float(grid)) * grid;
        cell = cell < 0 ? 0 : (cell > cells - 1 ? cells - 1 : cell);
        // A reference to the slot, so an actor created below is recorded at once and
        // ReleaseTreeActors can find it.
        physx::PxRigidStatic*& actor = m_TreeActors[size_t(cell)];
        if (actor == nullptr)
        {
            actor = sdk->createRigidStatic(actorPose);
            if (actor == nullptr)
            {
                MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                                       "Could not create tree colliders. Maybe there are more trees than PhysX can handle?");
                ReleaseTreeActors();
                return;
            }
            scene->addActor(*actor);
        }
        const Vector3f multiplier(tree.widthScale, tree.heightScale, tree.widthScale);
        for (const TreeTemplate& entry : templates[size_t(tree.index)])
        {
            const Vector3f local = entry.matrix.GetPosition();
            // Relative to the actor, which stands at the terrain's position. The collider offset
            // is scaled by the tree, while the normalized tree position is scaled by the terrain:
            // offset 1, width scale 2, terrain size 500 and position 0.5 give 2 + 250 = 252.
            const Vector3f position(local.x * tree.widthScale + terrainSize.x * tree.position.x,
                                    local.y * tree.heightScale + terrainSize.y * tree.position.y,
                                    local.z * tree.widthScale + terrainSize.z * tree.position.z);
            const Quaternionf rotation = MatrixToQuaternion(entry.matrix);
            if (sdk->getNbShapes() >= physx::PxGetShapeLimit())
            {
                MORIX_LOG_ERROR(
                    "Could not create Tree Colliders. You cannot have more than 262143 Colliders enabled in total, including Tree "
                    "Colliders. Try to disable some Colliders or merge adjacent Colliders together.");
                ReleaseTreeActors();
                return;
            }
            physx::PxGeometryHolder geometry;
            if (entry.collider->IsDerivedFrom(BoxCollider::GetStaticTypeRecord()))
            {
                const Vector3f half = static_cast<BoxCollider*>(entry.collider)->GetWorldHalfExtents(multiplier);
                geometry.storeAny(physx::PxBoxGeometry(half.x, half.y, half.z));
            }
            else if (entry.collider->IsDerivedFrom(SphereCollider::GetStaticTypeRecord()))
                geometry.storeAny(physx::PxSphereGeometry(static_cast<SphereCollider*>(entry.collider)->GetWorldRadius(multiplier)));
            else
            {
                float radius = 0.0f, height = 0.0f;
                static_cast<CapsuleCollider*>(entry.collider)->GetWorldRadiusAndHeight(multiplier, radius, height);
                // PhysX expects half the height, so 3 becomes 1.5.
                geometry.storeAny(physx::PxCapsuleGeometry(radius, height * 0.5f));
            }
            physx::PxShape* shape = actor->createShape(geometry.any(), &material, 1, physx::PxShapeFlags(kTreeShapeFlags));
            if (shape == nullptr)
            {
                MORIX_LOG_ERROR("Could not create Tree Colliders. Maybe there are more Trees than PhysX can handle?");
                ReleaseTreeActors();
                return;
            }
            shape->setLocalPose(physx::PxTransform(physx::PxVec3(position.x, position.y, position.z),
                                                   physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w).getNormalized()));
            // From here the tree shape takes over the terrain shape's settings, so it collides and
            // answers queries as part of this collider. Only the layer differs.
            shape->setFlags(terrainShape->getFlags());
            shape->setContactOffset(terrainShape->getContactOffset());
            shape->setRestOffset(terrainShape->getRestOffset());
            shape->userData = terrainShape->userData;
            physx::PxFilterData simulation = terrainShape->getSimulationFilterData();
            // The low byte of word0 carries the layer, here that of the tree's collider; the upper
            // bits stay as on the terrain. With layer 8, 0x1234 becomes 0x1208. The query filter
            // below gets the same treatment.
            simulation.word0 = (simulation.word0 & ~0xFFu) | (entry.layer & 0xFFu);
            shape->setSimulationFilterData(simulation);
            physx::PxFilterData query = terrainShape->getQueryFilterData();
            query.word0 = (query.word0 & ~0xFFu) | (entry.layer & 0xFFu);
            shape->setQueryFilterData(query);
        }
    }
}

void TerrainCollider::Cleanup()
{
    Collider::Cleanup();
    ReleaseTreeActors();
    m_HeightmapLink.RemoveFromList();
}

void TerrainCollider::TransformChanged(bool)
{
    if (GetShape() != nullptr)
        UpdateStaticActorPose();
}

// Moves the terrain actor and the tree actors to one pose. Tree shapes are stored relative to
// their actor, so none of them needs a new local pose. A shape attached to a dynamic actor is left
// alone, and so are the trees.
void TerrainCollider::UpdateStaticActorPose()
{
    physx::PxShape* shape = GetShape();
    if (shape == nullptr || GetGameObjectPtr() == nullptr)
        return;
    physx::PxRigidActor* actor = shape->getActor();
    const Transform* transform = GetGameObject().QueryTransform();
    if (actor == nullptr || actor->is<physx::PxRigidDynamic>() != nullptr || transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const physx::PxTransform pose(physx::PxVec3(position.x, position.y, position.z), physx::PxQuat());
    actor->setGlobalPose(pose, true);
    for (physx::PxRigidStatic* tree : m_TreeActors)
        if (tree != nullptr)
            tree->setGlobalPose(pose, true);
}

// Writes the shape's own geometry back, which makes PhysX pick up changed height samples and
// recompute the bounds. Scales, m_InverseTerrainSize and tree actors stay as they were; changes to
// those need RecreateShape.
void TerrainCollider::RefreshHeightFieldGeometry()
{
    physx::PxShape* shape = GetShape();
    physx::PxHeightFieldGeometry geometry;
    if (shape != nullptr && shape->getHeightFieldGeometry(geometry))
        shape->setGeometry(geometry);
}

// Goes through Create, so the link leaves the heightmap's list and, on success, re-enters at the
// front while the callback is still running.
void TerrainCollider::RecreateShape() { Create(nullptr); }

// Assigning the current terrain data again is a no-op, which avoids a costly rebuild of all tree
// shapes.
void TerrainCollider::SetTerrainData(InstanceID terrainData)
{
    if (terrainData == m_TerrainData.GetInstanceID())
        return;
    m_TerrainData.SetInstanceID(terrainData);
    Create(nullptr);
}

void TerrainCollider::OnTerrainChanged(TerrainChangedFlags flags)
{
    // Drops the shape and leaves the heightmap's list while the terrain data still exists. The
    // comparison is for the exact value, so other notifications are ignored here.
    if (flags == kTerrainChangedWillBeDestroyed)
        Cleanup();
}

void RegisterClass_TerrainCollider()
{
    RegisterClass<TerrainCollider>({.className = "TerrainCollider",
                                    .module = "TerrainPhysics",
                                    .classID = 154,
                                    .base = &Collider::s_TypeRecord,
                                    .initializeClass = &TerrainCollider::InitializeClass});
}
MORIX_REGISTER_MODULE_CLASS(TerrainPhysics, TerrainCollider);
} // namespace morix
