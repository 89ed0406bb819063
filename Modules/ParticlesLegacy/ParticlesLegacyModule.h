#pragma once
// The "ParticlesLegacy" module: the six classes of old content's particle system and the glue
// that steps them.
//
// The classes register through the module's one class-list entry (RegisterParticlesLegacyClasses,
// in the order ParticleAnimator 12, EllipsoidParticleEmitter 15, ParticleRenderer 26,
// WorldParticleCollider 76, MeshParticleEmitter 87, ParticleEmitter 88). The player's module
// list calls RegisterParticlesLegacyModule, which adds the bindings registration, the engine
// initialisation step RegisterLegacyParticleUpdate and the clean-up to the module lists.
// RegisterLegacyParticleUpdate puts LegacyParticleFrameUpdate into frame position 81 and
// LegacyParticleSceneLoadedUpdate into the scene-loaded list (afterSceneLoadCleanup), so every
// legacy emitter steps once per frame and once more after each integrated scene load.
//
// The four module-wide generators of its classes are in Particles/LegacyParticleRandom.h.
//
// Threads: main thread only.

#include <cstdint>

// The module-wide generators (Particles/LegacyParticleRandom.h).
#include "Modules/ParticlesLegacy/Particles/LegacyParticleRandom.h"

namespace morix
{
// The module-list entry: the three module callbacks.
void RegisterParticlesLegacyModule();
// The six classes in their fixed order, every record under the module "ParticlesLegacy".
void RegisterParticlesLegacyClasses();
// Engine initialisation: the frame slot and the scene-loaded entry (added once however often
// this runs).
void RegisterLegacyParticleUpdate();
// Engine clean-up: clears the frame slot and the scene-loaded entry this module put there.
void ShutdownParticlesLegacyModule();
void LegacyParticleFrameUpdate();
void LegacyParticleSceneLoadedUpdate();
} // namespace morix
