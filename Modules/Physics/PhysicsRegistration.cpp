/*
 * Connects the physics module to the engine: its interface for other modules, its script bindings,
 * its frame callbacks and the life of PhysX itself. RegisterPhysicsModule hands over the callbacks
 * for the interface and bindings, while registering the PhysicsManager class names StartPhysX and
 * StopPhysX as its initialise and clean-up steps. StartPhysX builds foundation, SDK, cooking and
 * scene in that order, each needing the ones before it, and StopPhysX takes them down again.
 * Between the two, the player loop drives the simulation through the functions in kFrameRows.
 */
#include "Modules/Physics/PhysicsRegistration.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Modules/Physics/Bindings/PhysicsBindings.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/ColliderModuleInterface.h"
#include "Modules/Physics/Cooking/MeshCooking.h"
#include "Modules/Physics/Joints/Joint.h"
#include "Modules/Physics/Manager/ControllerManager.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Manager/PhysicsQueryInterface.h"
#include "Modules/Physics/Manager/PhysicsScene.h"
#include "Modules/Physics/Materials/PhysicMaterial.h"
#include "Modules/Physics/Module/PhysXCallbacks.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/Simulation/CollisionObject.h"
#include "Modules/Physics/Simulation/PhysicsSimulation.h"

namespace morix
{
namespace
{
PhysicsModuleInterface* s_Interface = nullptr;

// Answers with the usual earth gravity while no physics manager exists, so callers need no test of
// their own.
Vector3f InterfaceGetGravity()
{
    const PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
}
void InterfaceUnused() {}
// Any other component answers false.
bool InterfaceIsRigidbodyKinematic(Component& body)
{
    return body.IsDerivedFrom(Rigidbody::GetStaticTypeRecord()) && static_cast<Rigidbody&>(body).GetIsKinematic();
}
bool InterfaceGetAutoSyncTransforms()
{
    const PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr && manager->GetAutoSyncTransforms();
}
void InterfaceSetAutoSyncTransforms(bool on)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetAutoSyncTransforms(on);
}

// Does nothing when auto-sync is off; scripts can still force a synchronisation through
// Physics.SyncTransforms.
void InterfaceSyncTransforms()
{
    if (PhysicsManager* manager = GetPhysicsManager(); manager != nullptr && manager->GetAutoSyncTransforms())
        manager->SyncTransforms();
}

// A missing frame interface or an empty slot counts as not playing, in which case the fixed update
// only synchronises transforms.
bool WasPlayingAtFrameStart()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    return frame != nullptr && frame->WasPlayingAtFrameStart != nullptr && frame->WasPlayingAtFrameStart();
}

// Before the fixed steps: when one is due, interpolating bodies go back to their true poses.
void PhysicsPreUpdate()
{
    PhysicsManager* manager = GetPhysicsManager();
    const TimeManager* time = TimeManagerInstance();
    // With no step due, the interpolated poses are left in place.
    if (manager != nullptr && time != nullptr && time->IsFixedStepDue() && WasPlayingAtFrameStart())
        manager->ResetInterpolatedPoses();
}
void PhysicsFixedUpdate()
{
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return;
    // Three cases: outside play the scene only follows the transforms; in play with
    // auto-simulation it advances one fixed step; in play without it nothing happens here, and
    // stepping is left to explicit Simulate calls.
    if (!WasPlayingAtFrameStart())
        manager->SyncTransforms();
    else if (manager->GetAutoSimulation())
        manager->Simulate(manager->GetFixedStepLength());
}
void PhysicsPostFixedUpdate()
{
    if (PhysicsManager* manager = GetPhysicsManager(); manager != nullptr && WasPlayingAtFrameStart())
        manager->InterpolateBodies();
}

struct FrameRow
{
    PlayerLoopPosition position;
    PlayerLoopCallback callback;
};
// StartPhysX installs these rows and StopPhysX removes them by comparing the same pairs. The
// position decides when a callback runs, not its place in this table.
constexpr FrameRow kFrameRows[] = {
    {kPlayerLoopPhysicsFixedUpdate, &PhysicsFixedUpdate},
    {kPlayerLoopPhysicsInterpolation, &PhysicsPostFixedUpdate},
    {kPlayerLoopPhysicsSyncTransforms, &PhysicsPreUpdate},
};

void LogCouldNotLoad() { MORIX_LOG_ERROR("Couldn't load physics"); }
} // namespace

void RegisterPhysicsBindings() { RegisterPhysicsInternalCalls(); }

// Repeated calls keep the first interface. The table is published last, after all slots here are
// filled, so other modules do not see it half built.
void CreatePhysicsInterface()
{
    if (s_Interface != nullptr)
        return;
    s_Interface = MORIX_NEW(PhysicsModuleInterface, kMemPhysics);
    s_Interface->GetGravity = &InterfaceGetGravity;
    s_Interface->Unused = &InterfaceUnused;
    s_Interface->IsRigidbodyKinematic = &InterfaceIsRigidbodyKinematic;
    s_Interface->GetAutoSyncTransforms = &InterfaceGetAutoSyncTransforms;
    s_Interface->SetAutoSyncTransforms = &InterfaceSetAutoSyncTransforms;
    s_Interface->SyncTransforms = &InterfaceSyncTransforms;
    s_Interface->CreateCollisionObject = &CreateCollisionObject;
    InstallRigidbodyInterfaceSlots(*s_Interface);
    InstallColliderInterfaceSlots(*s_Interface);
    InstallCookingInterfaceSlots(*s_Interface);
    InstallQueryInterfaceSlots(*s_Interface);
    SetPhysicsInterface(s_Interface);
}

void DestroyPhysicsInterface()
{
    // Withdraws the interface before freeing it, and only if it is still the published one.
    if (GetPhysicsInterface() == s_Interface)
        SetPhysicsInterface(nullptr);
    MORIX_DELETE(s_Interface, kMemPhysics);
    s_Interface = nullptr;
}

void RegisterPhysicsModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &CreatePhysicsInterface, &RegisterPhysicsBindings, &DestroyPhysicsInterface);
}

// Does not stop at a failure: without a foundation or an SDK the error is logged, yet the hooks,
// frame callbacks, started flag and interest map are still set up. StopPhysX therefore has to cope
// with each PhysX object being absent.
void StartPhysX()
{
    // Lets data saved under an old field name load into the current one. Two older names lead to
    // m_DefaultSolverVelocityIterations.
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterFieldRename("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterFieldRename("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    RegisterFieldRename("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    RegisterFieldRename("PhysicMaterial", "bouncyness", "bounciness");
    SetPhysicsJointBreakHooks(&GetJointBreakHooks());
    SetPhysicsManagerHooks(&GetManagerHooks());
    SetPhysicsTriggerPairHooks(&GetTriggerPairHooks());
    CreatePhysicsQueryInterface();

    SetPhysicsFoundation(physx::PxCreateFoundation(physx::kPxPhysicsVersion, GetPhysXAllocator(), GetPhysXErrorCallback()));
    physx::PxFoundation* foundation = GetPhysicsFoundation();
    if (foundation == nullptr)
        LogCouldNotLoad();
    else
    {
        // Everything but debug warnings (2) and performance warnings (128).
        foundation->setErrorLevel(static_cast<physx::PxErrorCode::Enum>(0xFFFFFF7D));
        // The cooking parameters below read this scale back from the SDK, so meshes are cooked
        // with the same tolerances the simulation uses.
        physx::PxTolerancesScale scale;
        scale.length = 1.0f;
        scale.mass = 1000.0f;
        scale.speed = 10.0f;
        SetPhysicsSDK(physx::PxCreateBasePhysics(physx::kPxPhysicsVersion, *foundation, scale, false, nullptr));
        if (GetPhysicsSDK() == nullptr)
            LogCouldNotLoad();
    }
    // Without the SDK nothing further can start; every user tests the SDK first.
    if (physx::PxPhysics* sdk = GetPhysicsSDK())
    {
        // PxCreateBasePhysics leaves optional parts such as height fields out, so they are
        // registered here, before the scene is created.
        physx::PxRegisterHeightFields(*sdk);
        // A failure here is only logged; the start-up goes on.
        if (!physx::PxInitExtensions(*sdk))
            MORIX_LOG_ERROR("PxInitExtensions failed!");
        const physx::PxCookingParams params(sdk->getTolerancesScale());
        SetPhysicsCooking(physx::PxCreateCooking(physx::kPxPhysicsVersion, *GetPhysicsFoundation(), params));
        // The scene exists before the controller manager is created, and StopPhysX releases the
        // two in the opposite order.
        SetUpPhysicsScene(PhysicsSceneSettings::StartUp());
        CreateControllerManager();
        // Vehicles and cloth are optional modules: the interface and the slot are both tested, and
        // an absent one is skipped.
        if (const VehiclesModuleInterface* vehicles = GetVehiclesInterface();
            vehicles != nullptr && vehicles->InitializeVehicleSDK != nullptr)
            vehicles->InitializeVehicleSDK();
        if (const ClothModuleInterface* cloth = GetClothInterface(); cloth != nullptr && cloth->RegisterClothModule != nullptr)
            cloth->RegisterClothModule();
    }

    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        for (const FrameRow& row : kFrameRows)
            frame->SetFrameCallback(row.position, row.callback);
    // The matching Unregister in StopPhysX keeps the hook from running after the shut-down.
    GetEngineCallbacks().sceneObjectsDestroyed.RegisterUnique(&ResetPhysicsSceneAfterUnload);
    SetPhysicsStarted(true);
    SetPhysicsTransformInterestMap(MORIX_NEW(PhysicsInterestMap, kMemPhysics, kMemHashMap));
}

void StopPhysX()
{
    // Cleared first, so that code testing IsPhysicsStarted during the tear-down already sees
    // physics as stopped.
    SetPhysicsStarted(false);
    DestroyPhysicsQueryInterface();
    if (physx::PxPhysics* sdk = GetPhysicsSDK())
    {
        ReleaseControllerManager();
        // Has to come before the SDK's release, which would leave the materials holding dead
        // pointers.
        ReleaseEveryPhysicMaterialsPhysX();
        // Detaches the event receiver first, so the scene no longer reports to it while it is torn
        // down.
        if (physx::PxScene* scene = GetPhysicsScene())
            scene->setSimulationEventCallback(nullptr, 0);
        TearDownPhysicsScene();
        if (physx::PxCooking* cooking = GetPhysicsCooking())
            cooking->release();
        SetPhysicsCooking(nullptr);
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->ReleaseFastCooker();
        // The extensions work on the SDK and must be closed before it is released.
        physx::PxCloseExtensions();
        if (const VehiclesModuleInterface* vehicles = GetVehiclesInterface(); vehicles != nullptr && vehicles->CloseVehicleSDK != nullptr)
            vehicles->CloseVehicleSDK();
        // Released after the scene is gone and while the SDK that created it is still alive.
        if (physx::PxMaterial* material = GetBuiltinPhysicsMaterial())
            material->release();
        SetBuiltinPhysicsMaterial(nullptr);
        sdk->release();
        SetPhysicsSDK(nullptr);
    }
    // Outside the SDK block, because a foundation can exist although creating the SDK failed.
    // PhysX requires it to be released after everything built on it.
    if (physx::PxFoundation* foundation = GetPhysicsFoundation())
        foundation->release();
    SetPhysicsFoundation(nullptr);
    PhysicsInterestMap* interestMap = GetPhysicsTransformInterestMap();
    MORIX_DELETE(interestMap, kMemPhysics);
    SetPhysicsTransformInterestMap(nullptr);

    GetEngineCallbacks().sceneObjectsDestroyed.Unregister(&ResetPhysicsSceneAfterUnload);
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    // Clears only the positions that still hold this module's callback, so one installed by
    // someone else stays. The hooks below are tested in the same way.
    if (frame != nullptr && frame->SetFrameCallback != nullptr && frame->GetFrameCallback != nullptr)
        for (const FrameRow& row : kFrameRows)
            if (frame->GetFrameCallback(row.position) == row.callback)
                frame->SetFrameCallback(row.position, nullptr);
    if (GetPhysicsJointBreakHooks() == &GetJointBreakHooks())
        SetPhysicsJointBreakHooks(nullptr);
    if (GetPhysicsManagerHooks() == &GetManagerHooks())
        SetPhysicsManagerHooks(nullptr);
    if (GetPhysicsTriggerPairHooks() == &GetTriggerPairHooks())
        SetPhysicsTriggerPairHooks(nullptr);
}

// Ties PhysX to the class registration: the two function pointers start it when the class is
// initialised and stop it when the class is cleaned up.
void RegisterClass_PhysicsManager()
{
    RegisterClass<PhysicsManager>({.className = "PhysicsManager",
                                   .module = "Physics",
                                   .classID = 55,
                                   .base = &GlobalGameManager::s_TypeRecord,
                                   .initializeClass = &StartPhysX,
                                   .cleanupClass = &StopPhysX});
}
MORIX_REGISTER_MODULE_CLASS(Physics, PhysicsManager);
} // namespace morix
