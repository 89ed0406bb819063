/*
 * Builds, tears down and rebuilds the PhysX scene, and supplies its pair filter and broad phase
 * regions. SetUpPhysicsScene turns the settings into a descriptor, stores the new scene globally
 * and then starts what depends on it; TearDownPhysicsScene detaches those parts first and releases
 * the scene last. ResetPhysicsSceneAfterUnload runs both in turn once no rigid actors remain, and
 * restores the materials, controller manager and event callback around them. During a step the
 * engine calls PhysicsFilterShader, which reads the layer matrix straight from the manager.
 */
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Simulation/PhysicsSimulation.h"
#include "Modules/Physics/Manager/PhysicsScene.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Modules/Physics/Colliders/ColliderBookkeeping.h"
#include "Modules/Physics/Manager/ControllerManager.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Materials/PhysicMaterial.h"
#include "Modules/Physics/Module/PhysXCallbacks.h"
#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix
{
namespace
{
void RegisterTransformSystems()
{
    // Starts from the stored handles, so those of a dispatcher that is absent keep their value.
    PhysicsTransformSystems systems = GetPhysicsTransformSystems();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        // Each system has its own handle and change mask: a pure scale change concerns the scale
        // and full systems, but not positionRotation.
        systems.scale = dispatch->RegisterSystem(kTransformChangeScale);
        systems.positionRotation = dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation);
        systems.full = dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
        systems.animation = dispatch->RegisterSystem(kTransformChangeAnimation);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        systems.hierarchy = hierarchy->RegisterSystem(kHierarchyChangeParentChanged, &ColliderHierarchyChanged);
    StorePhysicsTransformSystems(systems);
}

void UnregisterTransformSystems()
{
    PhysicsTransformSystems systems = GetPhysicsTransformSystems();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        // A handle of -1 means that nothing was registered under it.
        for (int32_t* handle : {&systems.scale, &systems.positionRotation, &systems.full, &systems.animation})
            if (*handle != -1)
                dispatch->UnregisterSystem(*handle);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr();
        hierarchy != nullptr && systems.hierarchy != -1)
        hierarchy->UnregisterSystem(systems.hierarchy);
    // Replaces the released handles, so the next registration does not start from them.
    StorePhysicsTransformSystems(PhysicsTransformSystems());
}

void CollectPhysicMaterials(dynamic_array<Object*>& out) { Object::FindAllOfType(PhysicMaterial::GetStaticTypeRecord(), out, false); }
} // namespace

physx::PxSceneDesc MakePhysicsSceneDesc(const physx::PxTolerancesScale& scale, const PhysicsSceneSettings& settings)
{
    physx::PxSceneDesc desc(scale);
    desc.gravity = physx::PxVec3(0.0f, -9.81f, 0.0f);
    desc.simulationEventCallback = nullptr;
    desc.filterShader = &PhysicsFilterShader;
    // The filter gets no constant block because it looks up the manager's matrix itself, so a
    // changed matrix need not be copied into the scene.
    desc.filterShaderData = nullptr;
    desc.filterShaderDataSize = 0;
    desc.cpuDispatcher = &GetPhysXCpuDispatcher();
    // Any value other than 1 selects sweep and prune. Multi-box pruning works only inside regions,
    // which SetUpPhysicsScene adds once the scene exists.
    desc.broadPhaseType = settings.broadphaseType == 1 ? physx::PxBroadPhaseType::eMBP : physx::PxBroadPhaseType::eSAP;
    // Scales with the SDK's tolerance speed: a speed of 10 gives a threshold of 2.
    desc.bounceThresholdVelocity = 0.2f * scale.speed;
    // Continuous detection must be enabled for the whole scene, or the CCD pair flag set by
    // PhysicsFilterShader has no effect.
    physx::PxU32 flags = physx::PxSceneFlag::eENABLE_CCD;
    if (settings.adaptiveForce)
        flags |= physx::PxSceneFlag::eADAPTIVE_FORCE;
    // The mode is read as two bits: 1 adds kinematic against kinematic pairs, 2 adds kinematic
    // against static pairs, 3 adds both and 0 neither.
    if ((settings.contactPairsMode & 1) != 0)
        flags |= physx::PxSceneFlag::eENABLE_KINEMATIC_PAIRS;
    if ((settings.contactPairsMode & 2) != 0)
        flags |= physx::PxSceneFlag::eENABLE_KINEMATIC_STATIC_PAIRS;
    if (settings.pcm)
        flags |= physx::PxSceneFlag::eENABLE_PCM;
    desc.flags = physx::PxSceneFlags(flags);
    desc.userData = nullptr;
    return desc;
}

// Splits the bounds along x and z only; each cell keeps the full height. The caller must provide
// room for subdivisions times subdivisions boxes. With centre 0, extent 250 and 8 subdivisions a
// cell is 62.5 wide, and i = 1, j = 0 fills out[8] with x from -187.5 to -125 and z from -250 to
// -187.5.
void ComputeBroadPhaseRegionGrid(const AABB& bounds, int32_t subdivisions, physx::PxBounds3* out)
{
    if (subdivisions < 1)
        return;
    const Vector3f min(bounds.m_Center.x - bounds.m_Extent.x, bounds.m_Center.y - bounds.m_Extent.y, bounds.m_Center.z - bounds.m_Extent.z);
    const Vector3f max(bounds.m_Center.x + bounds.m_Extent.x, bounds.m_Center.y + bounds.m_Extent.y, bounds.m_Center.z + bounds.m_Extent.z);
    const float n = static_cast<float>(subdivisions);
    const float cellX = (max.x - min.x) / n;
    const float cellZ = (max.z - min.z) / n;
    for (int32_t i = 0; i < subdivisions; ++i)
        for (int32_t j = 0; j < subdivisions; ++j)
        {
            physx::PxBounds3& box = out[i * subdivisions + j];
            box.minimum = physx::PxVec3(min.x + static_cast<float>(i) * cellX, min.y, min.z + static_cast<float>(j) * cellZ);
            // Uses the same formula as the next cell's minimum, so neighbours meet exactly,
            // without a gap from rounding.
            box.maximum = physx::PxVec3(min.x + static_cast<float>(i + 1) * cellX, max.y, min.z + static_cast<float>(j + 1) * cellZ);
        }
}

void AddBroadPhaseRegionGrid(physx::PxScene& scene, const AABB& bounds, int32_t subdivisions, bool populate)
{
    // Also keeps a negative count from turning into a huge size in the casts below.
    if (subdivisions < 1)
        return;
    dynamic_array<physx::PxBounds3> boxes(kMemTempAlloc);
    boxes.resize(static_cast<size_t>(subdivisions) * static_cast<size_t>(subdivisions));
    ComputeBroadPhaseRegionGrid(bounds, subdivisions, boxes.data());
    for (const physx::PxBounds3& box : boxes)
    {
        physx::PxBroadPhaseRegion region;
        region.bounds = box;
        region.userData = nullptr;
        // populate tells PhysX whether objects already in the scene must be entered into the new
        // region; an empty scene can pass false.
        scene.addBroadPhaseRegion(region, populate);
    }
}

physx::PxFilterFlags PhysicsFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData filterData0,
                                         physx::PxFilterObjectAttributes attributes1, physx::PxFilterData filterData1,
                                         physx::PxPairFlags& pairFlags, const void* constantBlock, physx::PxU32 constantBlockSize)
{
    (void)constantBlock;
    (void)constantBlockSize;
    // Runs on the engine's threads during the step: it only reads the matrix, the filter words
    // and the colliders' ignore lists, which change on the main thread between steps.
    const PhysicsManager* manager = GetPhysicsManager();
    // Word 0 holds the layer in its low 8 bits and extra pair flags in the 16 bits above: 0x0405
    // means layer 5 with flags 0x04.
    const uint32_t layer0 = filterData0.word0 & 0xFFu;
    const uint32_t layer1 = filterData1.word0 & 0xFFu;
    // Without a manager, or with a layer outside 0..31, the matrix has no say and the pair is not
    // ignored on account of its layers.
    bool layerIgnored = false;
    if (manager != nullptr && layer0 < static_cast<uint32_t>(PhysicsManager::kLayerCount) &&
        layer1 < static_cast<uint32_t>(PhysicsManager::kLayerCount))
        layerIgnored = (manager->GetLayerCollisionMatrix()[layer0] & (1u << layer1)) == 0;
    const Collider* collider0 = Collider::ColliderFromFilterWords(filterData0.word1, filterData0.word3);
    const Collider* collider1 = Collider::ColliderFromFilterWords(filterData1.word1, filterData1.word3);
    // The ignore list counts only when both shapes lead back to a collider.
    const bool pairIgnored = collider0 != nullptr && collider1 != nullptr && collider0->IsIgnoringCollision(*collider1);
    constexpr uint32_t kCollisionsDisabled = 0x10u;
    // Suppressed and not killed, so PhysX filters the pair again when the filter data of either
    // shape changes. pairFlags is left unwritten on this path.
    if (((filterData0.word2 | filterData1.word2) & kCollisionsDisabled) != 0 || layerIgnored || pairIgnored)
        return physx::PxFilterFlags(physx::PxFilterFlag::eSUPPRESS);
    // The requests of both shapes are combined, so it is enough for one of them to ask for a
    // notification.
    uint32_t flags = ((filterData0.word0 >> 8) | (filterData1.word0 >> 8)) & 0xFFFFu;
    const bool trigger = ((attributes0 | attributes1) & physx::PxFilterObjectFlag::eTRIGGER) != 0;
    flags |= trigger ? physx::PxPairFlag::eTRIGGER_DEFAULT : physx::PxPairFlag::eCONTACT_DEFAULT;
    // A continuous body against a static shape, or a continuous-dynamic body against a dynamic
    // shape: word 2 holds the actor kind in bits 0-1 and the mode in bits 2-3.
    const uint32_t modes0 = filterData0.word2 & 0xFFFFu;
    const uint32_t modes1 = filterData1.word2 & 0xFFFFu;
    // Shifting by 2 lays one shape's mode over the other's kind, and 0xFFF3 masks out the other's
    // mode bits. A word of 6 (mode 1, kind 2) against 1 (kind 1) gives 1 & 1, so CCD is on;
    // against 2 (kind 2) it gives 1 & 2, so it stays off.
    if ((((modes0 >> 2) & modes1 & 0xFFF3u) | ((modes1 >> 2) & modes0 & 0xFFF3u)) != 0)
        flags |= physx::PxPairFlag::eSOLVE_CONTACT | physx::PxPairFlag::eDETECT_CCD_CONTACT;
    pairFlags = physx::PxPairFlags(static_cast<physx::PxU16>(flags));
    return physx::PxFilterFlags(physx::PxFilterFlag::eDEFAULT);
}

void SetUpPhysicsScene(const PhysicsSceneSettings& settings)
{
    physx::PxPhysics* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return;
    const physx::PxSceneDesc desc = MakePhysicsSceneDesc(sdk->getTolerancesScale(), settings);
    physx::PxScene* scene = sdk->createScene(desc);
    // Stored even when creation failed, so GetPhysicsScene then reports that there is no scene.
    SetPhysicsScene(scene);
    if (scene != nullptr)
    {
        // The scene holds no actors yet, so the regions need not be populated.
        if (settings.broadphaseType == 1)
            AddBroadPhaseRegionGrid(*scene, settings.worldBounds, settings.subdivisions, false);
        scene->setGravity(physx::PxVec3(0.0f, -9.81f, 0.0f));
    }
    // The built-in material belongs to the SDK and outlives a scene rebuild. An existing one is
    // put back to its starting values, dropping whatever ResolveDefaultMaterial applied, and is
    // not created twice.
    if (physx::PxMaterial* material = GetBuiltinPhysicsMaterial())
    {
        material->setStaticFriction(1.0f);
        material->setDynamicFriction(1.0f);
        material->setRestitution(0.01f);
    }
    else
        SetBuiltinPhysicsMaterial(sdk->createMaterial(1.0f, 1.0f, 0.01f));
    if (const VehiclesModuleInterface* vehicles = GetVehiclesInterface();
        vehicles != nullptr && vehicles->InitializeVehicleSystem != nullptr)
        vehicles->InitializeVehicleSystem();
    if (const ClothModuleInterface* cloth = GetClothInterface(); cloth != nullptr && cloth->ForgetClothScene != nullptr)
        cloth->ForgetClothScene();
    RegisterTransformSystems();
}

void TearDownPhysicsScene()
{
    // Dependents go first: the transform systems, vehicles and cloth are shut down while the scene
    // they work with still exists.
    UnregisterTransformSystems();
    if (const VehiclesModuleInterface* vehicles = GetVehiclesInterface(); vehicles != nullptr && vehicles->ShutdownVehicleSystem != nullptr)
        vehicles->ShutdownVehicleSystem();
    if (const ClothModuleInterface* cloth = GetClothInterface(); cloth != nullptr && cloth->ReleaseClothScene != nullptr)
        cloth->ReleaseClothScene();
    if (physx::PxScene* scene = GetPhysicsScene())
        scene->release();
    // Leaves null in place of the released scene, which callers of GetPhysicsScene test for.
    SetPhysicsScene(nullptr);
}

void ResetPhysicsSceneAfterUnload()
{
    physx::PxScene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    // Blocks until a step still in flight has finished, since the scene must not be inspected or
    // released in the middle of one.
    scene->fetchResults(true);
    const physx::PxActorTypeSelectionFlags dynamicActors(physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC);
    const physx::PxActorTypeSelectionFlags staticActors(physx::PxActorTypeSelectionFlag::eRIGID_STATIC);
    // A single remaining body or static actor keeps the old scene alive, because releasing it
    // would take that actor out of simulation.
    if (scene->getNbActors(dynamicActors) != 0 || scene->getNbActors(staticActors) != 0)
        return;

    // Collected once and used twice: to release the PhysX side before the teardown and to wake the
    // same materials after the rebuild.
    dynamic_array<Object*> materials(kMemTempAlloc);
    CollectPhysicMaterials(materials);
    for (Object* material : materials)
        static_cast<PhysicMaterial*>(material)->ReleasePhysXMaterial();
    // Detached first so that the teardown cannot send events to the manager.
    scene->setSimulationEventCallback(nullptr, 0);
    // The controller manager goes before its scene and comes back with the new one.
    ReleaseControllerManager();
    TearDownPhysicsScene();
    ClearTriggerPairs();

    PhysicsManager* manager = GetPhysicsManager();
    // Without a manager the rebuild goes ahead with the default settings.
    PhysicsSceneSettings settings;
    if (manager != nullptr)
    {
        settings.adaptiveForce = manager->GetEnableAdaptiveForce();
        // Only the value 1 selects persistent contact manifolds; any other value leaves the flag
        // off.
        settings.pcm = manager->GetContactsGeneration() == 1;
        settings.broadphaseType = manager->GetBroadphaseType();
        settings.contactPairsMode = manager->GetContactPairsMode();
        settings.worldBounds = manager->GetWorldBounds();
        settings.subdivisions = manager->GetWorldSubdivisions();
    }
    SetUpPhysicsScene(settings);
    // Needs the new scene to be stored, so it follows SetUpPhysicsScene.
    CreateControllerManager();
    // MakePhysicsSceneDesc leaves the callback null; until this call the new scene reports no
    // contacts, triggers or broken joints to the manager.
    if (manager != nullptr)
        manager->InstallSimulationEventCallback();

    // Materials wake before the manager, so the one its m_DefaultMaterial may refer to has already
    // been through its own wake-up.
    for (Object* material : materials)
        material->AwakeFromLoad(kAwakeModeDefault);
    if (manager != nullptr)
        manager->AwakeFromLoad(kAwakeModeDefault);
}

} // namespace morix
