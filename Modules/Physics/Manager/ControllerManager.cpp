/*
 * Keeps the physics scene's one PhysX controller manager in a file-level pointer that creation,
 * release and lookup share.
 */
#include "Modules/Physics/Manager/ControllerManager.h"

#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix
{
namespace
{
physx::PxControllerManager* s_Manager = nullptr;
} // namespace

void CreateControllerManager()
{
    physx::PxScene* scene = GetPhysicsScene();
    if (s_Manager != nullptr || scene == nullptr)
        return;
    s_Manager = physx::PxCreateControllerManager(*scene);
}

void ReleaseControllerManager()
{
    if (s_Manager != nullptr)
        s_Manager->release();
    s_Manager = nullptr;
}

void RecreateControllerManager()
{
    // Releasing comes first, because CreateControllerManager does nothing while a manager is still
    // held.
    ReleaseControllerManager();
    CreateControllerManager();
}

physx::PxControllerManager* GetControllerManager() { return s_Manager; }
} // namespace morix
