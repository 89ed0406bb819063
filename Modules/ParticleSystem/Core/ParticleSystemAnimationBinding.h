#pragma once
// The binding through which animation clips reach the particle system's properties (binding
// kind 27 of the ParticleSystem class). It holds no property yet: the particle properties join
// it with their modules. Registered at class initialisation when the animation module is
// already up, else at the particle module's start (a second registration does nothing);
// released at class clean-up.
//
// Main thread.

namespace morix
{
class PropertyBinder;

void RegisterParticleSystemAnimationBinding();
void ReleaseParticleSystemAnimationBinding();
// Null while not registered.
PropertyBinder* GetParticleSystemAnimationBinding();
} // namespace morix
