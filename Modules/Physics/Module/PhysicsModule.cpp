/*
 * Keeps the pointers to the process-wide PhysX objects in one static struct behind plain getters
 * and setters. Nothing is created, released or checked here: a setter just overwrites the pointer,
 * so its caller must release the old object itself.
 */
#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix
{
namespace
{
struct PhysXState
{
    physx::PxFoundation* foundation = nullptr;
    physx::PxPhysics* sdk = nullptr;
    physx::PxCooking* cooking = nullptr;
    physx::PxScene* scene = nullptr;
    physx::PxMaterial* builtinMaterial = nullptr;
    // StartPhysX sets this even when the foundation or the SDK could not be created, so it does
    // not show that PhysX is usable; test the SDK pointer for that.
    bool started = false;
    PhysicsInterestMap* interestMap = nullptr;
};
PhysXState s_PhysX;
} // namespace

physx::PxFoundation* GetPhysicsFoundation() { return s_PhysX.foundation; }
physx::PxPhysics* GetPhysicsSDK() { return s_PhysX.sdk; }
physx::PxCooking* GetPhysicsCooking() { return s_PhysX.cooking; }
physx::PxScene* GetPhysicsScene() { return s_PhysX.scene; }
physx::PxMaterial* GetBuiltinPhysicsMaterial() { return s_PhysX.builtinMaterial; }
bool IsPhysicsStarted() { return s_PhysX.started; }
PhysicsInterestMap* GetPhysicsTransformInterestMap() { return s_PhysX.interestMap; }
void SetPhysicsScene(physx::PxScene* scene) { s_PhysX.scene = scene; }
void SetBuiltinPhysicsMaterial(physx::PxMaterial* material) { s_PhysX.builtinMaterial = material; }
void SetPhysicsFoundation(physx::PxFoundation* foundation) { s_PhysX.foundation = foundation; }
void SetPhysicsSDK(physx::PxPhysics* sdk) { s_PhysX.sdk = sdk; }
void SetPhysicsCooking(physx::PxCooking* cooking) { s_PhysX.cooking = cooking; }
void SetPhysicsStarted(bool started) { s_PhysX.started = started; }
void SetPhysicsTransformInterestMap(PhysicsInterestMap* map) { s_PhysX.interestMap = map; }
} // namespace morix
