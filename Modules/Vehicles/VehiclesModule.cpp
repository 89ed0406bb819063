/*
 * Publishes the vehicle system to the physics module as a table of function pointers.
 * RegisterVehiclesModule puts creation, bindings and destruction on the module callback lists, and
 * CreateVehiclesInterface fills the table and installs it. Small adapters turn the table's untyped
 * pointers back into vehicles and wheel colliders.
 */
#include "Modules/Vehicles/VehiclesModule.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Vehicles/VehicleRegistry.h"
#include "Modules/Vehicles/WheelCollider.h"

namespace morix
{
namespace
{
VehiclesModuleInterface* s_Interface = nullptr;

// The pointer must be a PxVehicleNoDrive, since the cast can't check it; null is ignored.
void RecomputeVehicleSprungMasses(void* vehicle, float bodyMass)
{
    if (vehicle != nullptr)
        WheelCollider::RecomputeSprungMasses(*static_cast<physx::PxVehicleNoDrive*>(vehicle), bodyMass);
}

// Also null for a slot whose collider has left, because WheelCollider::Cleanup clears the user
// data. The caller keeps wheel below the vehicle's wheel count.
Component* WheelColliderOfVehicle(void* vehicle, uint32_t wheel)
{
    return vehicle != nullptr
               ? static_cast<WheelCollider*>(static_cast<physx::PxVehicleNoDrive*>(vehicle)->mWheelsDynData.getUserData(wheel))
               : nullptr;
}
void ForgetWheel(void* wheelUserData) { static_cast<WheelCollider*>(wheelUserData)->ForgetWheel(); }

void ShutdownVehicles() { ShutdownVehicleSystem(&ForgetWheel); }
} // namespace

void CreateVehiclesInterface()
{
    // A repeated call keeps the table that is already installed.
    if (s_Interface != nullptr)
        return;
    s_Interface = MORIX_NEW(VehiclesModuleInterface, kMemPhysics);
    s_Interface->HasWork = &VehiclesHaveWork;
    s_Interface->ForgetCollider = &ForgetVehicleCollider;
    s_Interface->Update = &UpdateVehicles;
    s_Interface->RecomputeSprungMasses = &RecomputeVehicleSprungMasses;
    s_Interface->GetWheelCollider = &WheelColliderOfVehicle;
    s_Interface->SetVehicleDirty = &SetVehicleDirty;
    s_Interface->InitializeVehicleSDK = &InitializeVehicleSDK;
    s_Interface->InitializeVehicleSystem = &InitializeVehicleSystem;
    s_Interface->ShutdownVehicleSystem = &ShutdownVehicles;
    s_Interface->CloseVehicleSDK = &CloseVehicleSDK;
    SetVehiclesInterface(s_Interface);
    // The player initialises the modules after the classes: physics started, and made its
    // scene, before there was an interface to start the vehicle library and system with.
    if (IsPhysicsStarted())
    {
        // The library must be started before the system, which allocates its friction table from
        // it.
        InitializeVehicleSDK();
        if (GetPhysicsScene() != nullptr)
            InitializeVehicleSystem();
    }
}

void DestroyVehiclesInterface()
{
    // Withdrawn before it is deleted, and only if it is still the installed one.
    if (GetVehiclesInterface() == s_Interface)
        SetVehiclesInterface(nullptr);
    MORIX_DELETE(s_Interface, kMemPhysics);
    s_Interface = nullptr;
}

void RegisterVehiclesModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &CreateVehiclesInterface, &RegisterVehiclesBindings, &DestroyVehiclesInterface);
}
} // namespace morix
