#include "Runtime/Objects/Managers/ModuleInterfaces.h"

namespace morix
{
namespace
{
PhysicsModuleInterface* s_Physics = nullptr;
} // namespace

void SetPhysicsInterface(PhysicsModuleInterface* physics) { s_Physics = physics; }
PhysicsModuleInterface* GetPhysicsInterface() { return s_Physics; }
} // namespace morix
