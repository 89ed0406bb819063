#pragma once
// The "ParticleSystem" module's registration, called once from the player's module list.
//
// Main thread.

namespace morix
{
void RegisterParticleSystemModule();
} // namespace morix
