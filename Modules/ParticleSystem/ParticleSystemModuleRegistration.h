#pragma once
// The "ParticleSystem" module's registration, called once from the player's module list.
//
// Main thread.

namespace morix
{
void RegisterParticleSystemModule();
// Classes 198 (the component) and 199 (its renderer) of module "ParticleSystem", through the
// module's entry in the class list. Main thread, before type indices are assigned.
void RegisterParticleSystemClasses();
} // namespace morix
