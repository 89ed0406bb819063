#include "Runtime/Objects/Managers/ModuleInterfaces.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const PhysicsModuleInterface*> s_Physics;
constinit UpCallSlot<const AnimationModuleInterface*> s_Animation;
} // namespace

void SetPhysicsInterface(const PhysicsModuleInterface* physics) { s_Physics.Set(physics); }
const PhysicsModuleInterface* GetPhysicsInterface() { return s_Physics.Get(); }

void SetAnimationInterface(const AnimationModuleInterface* animation) { s_Animation.Set(animation); }
const AnimationModuleInterface* GetAnimationInterface() { return s_Animation.Get(); }
} // namespace morix
