#pragma once
// What the particle modules ask of the particle systems they name or belong to, which sit above
// them: the record the component installs at its class initialisation (and removes at its
// clean-up). Without it no instance ID names a system; the helpers below answer so.
//
// Main thread, but for the settings and the emission module of a sub-emitter, which its
// parent's update job reads.

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Component;
class EmissionModule;
class ParticleSystem;
struct ParticleSystemSettings;
struct TypeRecord;

struct ParticleSystemHooks
{
    // The particle system an instance ID names: null for 0, for an object that is gone and for
    // one of another class.
    ParticleSystem* (*resolve)(InstanceID instanceID) = nullptr;
    // The component's class, which the stored references name.
    const TypeRecord* (*typeRecord)() = nullptr;
    // The system as a component of its game object, and its instance ID.
    Component& (*component)(ParticleSystem& system) = nullptr;
    InstanceID (*instanceID)(const ParticleSystem& system) = nullptr;
    // The system's stored settings and its emission module.
    const ParticleSystemSettings& (*settings)(const ParticleSystem& system) = nullptr;
    const EmissionModule& (*emission)(const ParticleSystem& system) = nullptr;
};
void SetParticleSystemHooks(const ParticleSystemHooks* hooks);
const ParticleSystemHooks* GetParticleSystemHooks();

// The installed record's answers: null without it.
ParticleSystem* ResolveParticleSystem(InstanceID instanceID);
// The component's class record, Object's without the record.
const TypeRecord* GetParticleSystemTypeRecord();
} // namespace morix
