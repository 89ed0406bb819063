/*
 * Declares the native side of the component rows, whose addresses the binding table takes by name.
 * Objects arrive as managed pointers and are resolved anew by each call, and structures travel by
 * pointer, either read from or filled in. The calls that fill arrays are limited by the room
 * given, while those that take a list to fill resize it themselves. A signature here has to agree
 * with the managed declaration, because the table stores plain addresses and the compiler cannot
 * compare the two.
 */
#pragma once
// The native functions of the component rows of ParticleSystemBindings.inc, named
// Class_member ("ParticleSystem/Particle" as ParticleSystem_Particle): the ParticleSystem,
// Particle, extension and collision-event calls (ParticleSystemCallsNative.cpp) and the
// renderer's (ParticleRendererCallsNative.cpp). A managed bool arrives and leaves as one byte.
// Main thread, where scripts run.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/ParticleSystem/Particles/ParticleScriptRecord.h"

namespace morix
{
// ParticleSystem: playback through the hierarchy, state, the older direct properties.
void ParticleSystem_Play(MonoObject* self, uint8_t withChildren);
// Any stopBehavior other than kParticleStopEmitting is taken as stop and clear.
void ParticleSystem_Stop(MonoObject* self, uint8_t withChildren, int32_t stopBehavior);
void ParticleSystem_Pause(MonoObject* self, uint8_t withChildren);
void ParticleSystem_Clear(MonoObject* self, uint8_t withChildren);
// Flags are bytes, and any nonzero value counts as true.
void ParticleSystem_Simulate(MonoObject* self, float t, uint8_t withChildren, uint8_t restart, uint8_t fixedTimeStep);
// Covers the hierarchy when the system has a transform, otherwise this system alone.
uint8_t ParticleSystem_IsAlive(MonoObject* self, uint8_t withChildren);
uint8_t ParticleSystem_get_isPlaying(MonoObject* self);
uint8_t ParticleSystem_get_isEmitting(MonoObject* self);
uint8_t ParticleSystem_get_isStopped(MonoObject* self);
uint8_t ParticleSystem_get_isPaused(MonoObject* self);
int32_t ParticleSystem_get_particleCount(MonoObject* self);
float ParticleSystem_get_time(MonoObject* self);
// Stored as given, with no check against the duration.
void ParticleSystem_set_time(MonoObject* self, float value);
float ParticleSystem_get_duration(MonoObject* self);
float ParticleSystem_get_playbackSpeed(MonoObject* self);
void ParticleSystem_set_playbackSpeed(MonoObject* self, float value);
uint8_t ParticleSystem_get_loop(MonoObject* self);
void ParticleSystem_set_loop(MonoObject* self, uint8_t value);
uint8_t ParticleSystem_get_playOnAwake(MonoObject* self);
void ParticleSystem_set_playOnAwake(MonoObject* self, uint8_t value);
// Answers the curve's scalar, not a value evaluated from its keys. The start speed, lifetime,
// gravity, size and rotation getters do the same.
float ParticleSystem_get_startDelay(MonoObject* self);
void ParticleSystem_set_startDelay(MonoObject* self, float value);
int32_t ParticleSystem_get_simulationSpace(MonoObject* self);
void ParticleSystem_set_simulationSpace(MonoObject* self, int32_t value);
int32_t ParticleSystem_get_scalingMode(MonoObject* self);
void ParticleSystem_set_scalingMode(MonoObject* self, int32_t value);
uint32_t ParticleSystem_get_randomSeed(MonoObject* self);
void ParticleSystem_set_randomSeed(MonoObject* self, uint32_t value);
uint8_t ParticleSystem_get_useAutoRandomSeed(MonoObject* self);
void ParticleSystem_set_useAutoRandomSeed(MonoObject* self, uint8_t value);
float ParticleSystem_get_startSpeed(MonoObject* self);
// The new value passes through the main module's limits, so a later get may answer something else
// than was set.
void ParticleSystem_set_startSpeed(MonoObject* self, float value);
float ParticleSystem_get_startLifetime(MonoObject* self);
void ParticleSystem_set_startLifetime(MonoObject* self, float value);
float ParticleSystem_get_gravityModifier(MonoObject* self);
void ParticleSystem_set_gravityModifier(MonoObject* self, float value);
float ParticleSystem_get_startSize(MonoObject* self);
void ParticleSystem_set_startSize(MonoObject* self, float value);
float ParticleSystem_get_startRotation(MonoObject* self);
void ParticleSystem_set_startRotation(MonoObject* self, float value);
// The z part is the same value that get_startRotation answers; x and y come from curves of their
// own.
void ParticleSystem_INTERNAL_get_startRotation3D(MonoObject* self, Vector3f* value);
void ParticleSystem_INTERNAL_set_startRotation3D(MonoObject* self, const Vector3f* value);
void ParticleSystem_INTERNAL_get_startColor(MonoObject* self, ColorRGBA* value);
// Changes only the upper colour of the start colour's pair.
void ParticleSystem_INTERNAL_set_startColor(MonoObject* self, const ColorRGBA* value);
int32_t ParticleSystem_get_maxParticles(MonoObject* self);
// Negative values become 0.
void ParticleSystem_set_maxParticles(MonoObject* self, int32_t value);
// Particles, custom data, emission.
int32_t ParticleSystem_GetParticles(MonoObject* self, MonoArray* particles);
// A negative size, or one larger than the array, means the whole array.
void ParticleSystem_SetParticles(MonoObject* self, MonoArray* particles, int32_t size);
// Resizes the list to the particle count and returns that count. streamIndex is 0 or 1; anything
// else throws.
int32_t ParticleSystem_GetCustomParticleDataInternal(MonoObject* self, MonoObject* customData, int32_t streamIndex);
// Switches the stream on if the system does not have it yet. Values beyond the particle count are
// ignored.
void ParticleSystem_SetCustomParticleDataInternal(MonoObject* self, MonoObject* customData, int32_t streamIndex);
void ParticleSystem_INTERNAL_CALL_Emit(MonoObject* self, int32_t count);
void ParticleSystem_Internal_EmitOld(MonoObject* self, const ParticleSystemParticle* particle);
// A null request throws, but only after the system has been resolved and its job waited for.
void ParticleSystem_Internal_Emit(MonoObject* self, const EmitRequest* request, int32_t count);
// One particle's current size and colour through the system's modules (no wait).
float ParticleSystem_Particle_GetCurrentSize(MonoObject* system, const ParticleSystemParticle* particle);
// Fills all three axes, where GetCurrentSize answers x alone.
void ParticleSystem_Particle_INTERNAL_CALL_GetCurrentSize3D(MonoObject* system, const ParticleSystemParticle* particle, Vector3f* size);
void ParticleSystem_Particle_INTERNAL_CALL_GetCurrentColor(MonoObject* system, const ParticleSystemParticle* particle, ColorRGBA32* color);
// Collision events and trigger particles.
int32_t ParticleSystemExtensionsImpl_GetSafeCollisionEventSize(MonoObject* system);
// Copies at most as many events as the array holds and returns the number copied.
int32_t ParticleSystemExtensionsImpl_GetCollisionEventsDeprecated(MonoObject* system, MonoObject* gameObject, MonoArray* events);
// Sizes the list to the system's whole event count, so the list can be longer than the number
// returned. Only the first returned elements are this object's events.
int32_t ParticleSystemExtensionsImpl_GetCollisionEvents(MonoObject* system, MonoObject* gameObject, MonoObject* events);
// An unknown type answers 0 and does not throw.
int32_t ParticleSystemExtensionsImpl_GetSafeTriggerParticlesSize(MonoObject* system, int32_t type);
int32_t ParticleSystemExtensionsImpl_GetTriggerParticles(MonoObject* system, int32_t type, MonoObject* particles);
// offset is a position in the trigger list of that type, not a particle index.
void ParticleSystemExtensionsImpl_SetTriggerParticles(MonoObject* system, int32_t type, MonoObject* particles, int32_t offset,
                                                      int32_t count);
// Null when the ID does not resolve to an object.
MonoObject* ParticleCollisionEvent_InstanceIDToColliderComponent(int32_t instanceID);
// ParticleSystemRenderer (no wait, no clamps).
int32_t ParticleSystemRenderer_get_renderMode(MonoObject* self);
// Also resets the renderer's layout hash.
void ParticleSystemRenderer_set_renderMode(MonoObject* self, int32_t value);
int32_t ParticleSystemRenderer_get_sortMode(MonoObject* self);
void ParticleSystemRenderer_set_sortMode(MonoObject* self, int32_t value);
float ParticleSystemRenderer_get_lengthScale(MonoObject* self);
void ParticleSystemRenderer_set_lengthScale(MonoObject* self, float value);
float ParticleSystemRenderer_get_velocityScale(MonoObject* self);
void ParticleSystemRenderer_set_velocityScale(MonoObject* self, float value);
float ParticleSystemRenderer_get_cameraVelocityScale(MonoObject* self);
void ParticleSystemRenderer_set_cameraVelocityScale(MonoObject* self, float value);
float ParticleSystemRenderer_get_normalDirection(MonoObject* self);
void ParticleSystemRenderer_set_normalDirection(MonoObject* self, float value);
int32_t ParticleSystemRenderer_get_alignment(MonoObject* self);
void ParticleSystemRenderer_set_alignment(MonoObject* self, int32_t value);
float ParticleSystemRenderer_get_sortingFudge(MonoObject* self);
void ParticleSystemRenderer_set_sortingFudge(MonoObject* self, float value);
float ParticleSystemRenderer_get_minParticleSize(MonoObject* self);
void ParticleSystemRenderer_set_minParticleSize(MonoObject* self, float value);
float ParticleSystemRenderer_get_maxParticleSize(MonoObject* self);
void ParticleSystemRenderer_set_maxParticleSize(MonoObject* self, float value);
void ParticleSystemRenderer_INTERNAL_get_pivot(MonoObject* self, Vector3f* value);
void ParticleSystemRenderer_INTERNAL_set_pivot(MonoObject* self, const Vector3f* value);
int32_t ParticleSystemRenderer_get_maskInteraction(MonoObject* self);
void ParticleSystemRenderer_set_maskInteraction(MonoObject* self, int32_t value);
MonoObject* ParticleSystemRenderer_get_mesh(MonoObject* self);
void ParticleSystemRenderer_set_mesh(MonoObject* self, MonoObject* mesh);
// Slots whose mesh is gone are not counted.
int32_t ParticleSystemRenderer_Internal_GetMeshCount(MonoObject* self);
// A negative size means the whole array; at most four meshes are kept and the remaining slots are
// cleared.
void ParticleSystemRenderer_SetMeshes(MonoObject* self, MonoArray* meshes, int32_t size);
// Returns the number written, packed from element 0.
int32_t ParticleSystemRenderer_GetMeshes(MonoObject* self, MonoArray* meshes);
int32_t ParticleSystemRenderer_get_activeVertexStreamsCount(MonoObject* self);
void ParticleSystemRenderer_SetActiveVertexStreamsInternal(MonoObject* self, MonoObject* streams);
// Resizes the list to the stream count before filling it.
void ParticleSystemRenderer_GetActiveVertexStreamsInternal(MonoObject* self, MonoObject* streams);
// Null when the renderer has fewer than two material slots.
MonoObject* ParticleSystemRenderer_get_trailMaterial(MonoObject* self);
// Adds material slots if there are fewer than two.
void ParticleSystemRenderer_set_trailMaterial(MonoObject* self, MonoObject* material);
} // namespace morix
