#include "Runtime/Objects/Managers/ModuleInterfaces.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const PhysicsModuleInterface*> s_Physics;
} // namespace

void SetPhysicsInterface(const PhysicsModuleInterface* physics) { s_Physics.Set(physics); }
const PhysicsModuleInterface* GetPhysicsInterface() { return s_Physics.Get(); }
} // namespace morix
