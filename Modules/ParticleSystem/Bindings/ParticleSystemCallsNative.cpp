// The component rows of the particle module's table: the ParticleSystem calls, the Particle
// record's queries, the collision and trigger extensions and the collision event's collider.
// Every ParticleSystem call resolves its system (a null or destroyed one throws
// "NullReferenceException" without a message, before any effect) and waits for the system's
// update job before it works, but for get_playbackSpeed and the Particle queries, which only read
// settings. The collision and trigger calls wait too: a plane-collision or trigger job may still
// be writing the arrays they read.
#include "Modules/ParticleSystem/Bindings/ParticleSystemCalls.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/ParticleSystem/Bindings/ModuleAccessors.h"
#include "Modules/ParticleSystem/Bindings/ParticleRecordMarshalling.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Modules/ParticleRecordQueries.h"

namespace morix
{
// The offsets pin the layout that scripts fill in: the record takes bytes 0 to 119, the ten flags
// bytes 120 to 129, and two bytes of padding round 130 up to 132. A field added or moved on the
// native side alone would make every flag after it read the wrong byte.
static_assert(sizeof(EmitRequest) == 132 && offsetof(EmitRequest, overridePosition) == 120 && offsetof(EmitRequest, placeWithShape) == 129,
              "scripts pass the request as a particle record and ten one-byte flags");
// The same size serves as the element size demanded of script containers and as the copy stride in
// CopyCollisionEvents.
static_assert(sizeof(ParticleCollisionRecord::event) == 40, "a script collision event is 40 bytes");

namespace
{
// Gives exactly 0 or 1 in the single byte that a managed bool occupies.
uint8_t Bool(bool value) { return value ? 1 : 0; }

// Resolves without waiting, so use it only for calls that read settings. Whatever touches
// particles, events or playback state goes through SyncedSystemOf.
ParticleSystem& SystemOf(MonoObject* self) { return NativeThisOrThrow<ParticleSystem>(self); }

// The common sequence: resolve, then wait for the update job.
ParticleSystem& SyncedSystemOf(MonoObject* self)
{
    ParticleSystem& system = SystemOf(self);
    // Must finish before the reference is handed out: callers read and write the system's state
    // directly, and a running job could be using the same data.
    system.SyncJobs(true);
    return system;
}

// May answer null, and the hierarchy calls then do nothing.
Transform* TransformOf(const ParticleSystem& system)
{
    GameObject* gameObject = system.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}

// A start value written from script keeps the main module's limits, and its fast form follows.
void WriteInitialScalar(ParticleSystem& system, MinMaxCurve InitialModule::*curve, float value, bool dirty)
{
    // The member pointer chooses the curve, so one function serves all five start values. Only the
    // scalar is replaced; the curve's other data is not written here.
    InitialModule& initial = system.GetModules().initial;
    (initial.*curve).scalar = value;
    // Runs after the write because it has to see the new value. It treats the whole module, not
    // just the curve that changed.
    initial.ClampAll();
    // Set for start speed, lifetime and gravity modifier; start size and rotation pass false.
    if (dirty)
        system.GetState().settingsDirty = true;
}

// Gathers the parts of a script record that the size and colour queries need. The values are given
// by position, so their order must match the fields of ParticleRecordView.
ParticleRecordView RecordView(const ParticleSystemParticle& particle)
{
    return ParticleRecordView{particle.velocity, particle.moduleVelocity, particle.randomSeed, particle.remainingLifetime,
                              particle.startLifetime};
}

// Turns the script's pointer into a reference once it is known not to be null, so the callers need
// no check of their own.
const ParticleSystemParticle& RequiredParticle(const ParticleSystemParticle* particle)
{
    ThrowIfNullArgument(particle);
    return *particle;
}

// 0..1 as the custom data calls index their streams; the store counts them from 1.
int32_t CheckedCustomStream(int32_t streamIndex)
{
    // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295 and fails just
    // as 2 does.
    if (static_cast<uint32_t>(streamIndex) > 1u)
        ThrowIndexOutOfRangeException("streamIndex (%d) is out of range (0-%d)", streamIndex, 1);
    // Script stream 0 becomes store stream 1, and 1 becomes 2. The hasCustomData flags count from
    // 0 again, which is why callers index them with stream - 1.
    return streamIndex + 1;
}

// The upper bound is exclusive. This has to hold before the number is cast to ParticleTriggerList
// and used to pick a list.
bool ValidTriggerType(int32_t type) { return type >= 0 && type < kParticleTriggerListCount; }

// The game object an event's body (its collider's rigid body, else the collider) is on.
GameObject* GameObjectOfInstance(InstanceID instanceID)
{
    // The body may have been destroyed since the event was recorded, in which case nothing is
    // found and the event matches no game object. The type test must come before the cast, since
    // an ID can name any kind of object.
    Object* object = DereferenceInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(Component::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<Component*>(object)->GetGameObjectPtr();
}

// The events of the first body on the game object, consecutive in the list (it is sorted by
// body), at most limit of them, into out; the count copied.
int32_t CopyCollisionEvents(const ParticleStore& store, const GameObject& gameObject, uint8_t* out, int32_t limit)
{
    // The cast is needed to reach the accessor through a const store; the list is only read here.
    const dynamic_array<ParticleCollisionRecord>& events = const_cast<ParticleStore&>(store).CollisionEvents();
    size_t first = 0;
    // Each step resolves a body to its game object, so the cost grows with the number of events
    // ahead of the match.
    while (first < events.size() && GameObjectOfInstance(events[first].bodyInstanceID) != &gameObject)
        ++first;
    int32_t copied = 0;
    // Stops at the first event with another body. For bodies 7, 7, 9, 9 and an object that carries
    // 9, first is 2 and two events are copied. With no match, first equals the size and the bounds
    // test ends the loop before events[first] is read.
    for (size_t i = first; i < events.size() && copied < limit && events[i].bodyInstanceID == events[first].bodyInstanceID; ++i)
    {
        // Events are packed at 40-byte steps, so the third goes to byte 80. The caller must
        // provide room for limit events.
        std::memcpy(out + static_cast<size_t>(copied) * sizeof(events[i].event), events[i].event, sizeof(events[i].event));
        ++copied;
    }
    return copied;
}

// Called before script records are exchanged with the store. It only ever adds: a rotation axis
// already present is kept, and a store with more than two accumulators keeps them. Since it can
// enlarge the store, even reading particles through GetParticles may change it.
void EnsureScriptGroups(ParticleStore& store)
{
    if (!store.hasRotationAxis)
        store.EnableRotationAxis();
    if (store.emitAccumulatorCount < 2)
        store.SetEmitAccumulatorCount(2);
}
} // namespace

void ParticleSystem_Play(MonoObject* self, uint8_t withChildren)
{
    ParticleSystem& system = SyncedSystemOf(self);
    // The hierarchy functions start from a transform, so a system without one is left as it is.
    if (Transform* transform = TransformOf(system))
        ParticleSystem::PlayHierarchy(*transform, withChildren != 0);
}

void ParticleSystem_Stop(MonoObject* self, uint8_t withChildren, int32_t stopBehavior)
{
    ParticleSystem& system = SyncedSystemOf(self);
    // Scripts can pass any integer. Everything except kParticleStopEmitting falls to the clearing
    // variant, so no unknown value reaches StopHierarchy.
    const ParticleStopBehavior behavior = stopBehavior == kParticleStopEmitting ? kParticleStopEmitting : kParticleStopEmittingAndClear;
    if (Transform* transform = TransformOf(system))
        ParticleSystem::StopHierarchy(*transform, withChildren != 0, behavior);
}

void ParticleSystem_Pause(MonoObject* self, uint8_t withChildren)
{
    ParticleSystem& system = SyncedSystemOf(self);
    if (Transform* transform = TransformOf(system))
        ParticleSystem::PauseHierarchy(*transform, withChildren != 0);
}

void ParticleSystem_Clear(MonoObject* self, uint8_t withChildren)
{
    ParticleSystem& system = SyncedSystemOf(self);
    if (Transform* transform = TransformOf(system))
        ParticleSystem::ClearHierarchy(*transform, withChildren != 0);
}

void ParticleSystem_Simulate(MonoObject* self, float t, uint8_t withChildren, uint8_t restart, uint8_t fixedTimeStep)
{
    ParticleSystem& system = SyncedSystemOf(self);
    // The time comes after the children flag here, unlike in this call's own parameters.
    if (Transform* transform = TransformOf(system))
        ParticleSystem::SimulateHierarchy(*transform, withChildren != 0, t, restart != 0, fixedTimeStep != 0);
}

uint8_t ParticleSystem_IsAlive(MonoObject* self, uint8_t withChildren)
{
    ParticleSystem& system = SyncedSystemOf(self);
    Transform* transform = TransformOf(system);
    // Without a transform there is no hierarchy to ask, so the system answers for itself, where
    // the playback calls would do nothing.
    return Bool(transform != nullptr ? ParticleSystem::IsAliveHierarchy(*transform, withChildren != 0) : system.IsAlive());
}

uint8_t ParticleSystem_get_isPlaying(MonoObject* self) { return Bool(SyncedSystemOf(self).IsPlaying()); }
uint8_t ParticleSystem_get_isEmitting(MonoObject* self) { return Bool(SyncedSystemOf(self).IsEmitting()); }
uint8_t ParticleSystem_get_isStopped(MonoObject* self) { return Bool(SyncedSystemOf(self).IsStopped()); }
uint8_t ParticleSystem_get_isPaused(MonoObject* self) { return Bool(SyncedSystemOf(self).IsPaused()); }
int32_t ParticleSystem_get_particleCount(MonoObject* self) { return static_cast<int32_t>(SyncedSystemOf(self).GetParticleCount()); }
float ParticleSystem_get_time(MonoObject* self) { return SyncedSystemOf(self).GetState().time; }
// Writes the clock alone; no particles are simulated or removed by it.
void ParticleSystem_set_time(MonoObject* self, float value) { SyncedSystemOf(self).GetState().time = value; }
float ParticleSystem_get_duration(MonoObject* self) { return SyncedSystemOf(self).GetSettings().lengthInSec; }
float ParticleSystem_get_playbackSpeed(MonoObject* self) { return SystemOf(self).GetSettings().simulationSpeed; }
// Goes through the system's setter, as do play on awake, simulation space, scaling mode and random
// seed below. Looping and the automatic seed are written straight into the settings.
void ParticleSystem_set_playbackSpeed(MonoObject* self, float value) { SyncedSystemOf(self).SetSimulationSpeed(value); }
uint8_t ParticleSystem_get_loop(MonoObject* self) { return Bool(SyncedSystemOf(self).GetSettings().looping); }
void ParticleSystem_set_loop(MonoObject* self, uint8_t value) { SyncedSystemOf(self).GetSettings().looping = value != 0; }
uint8_t ParticleSystem_get_playOnAwake(MonoObject* self) { return Bool(SyncedSystemOf(self).GetSettings().playOnAwake); }
void ParticleSystem_set_playOnAwake(MonoObject* self, uint8_t value) { SyncedSystemOf(self).SetPlayOnAwake(value != 0); }
float ParticleSystem_get_startDelay(MonoObject* self) { return SyncedSystemOf(self).GetSettings().startDelay.scalar; }

void ParticleSystem_set_startDelay(MonoObject* self, float value)
{
    // The delay belongs to the system settings and not to the main module, so WriteInitialScalar
    // does not apply and no limits are enforced here.
    MinMaxCurve& delay = SyncedSystemOf(self).GetSettings().startDelay;
    delay.scalar = value;
    // Has to follow the change of scalar, because the curve's prepared form was worked out from
    // the old value.
    delay.UpdatePolynomialReady();
}

// The field holds the simulation space as a number, despite a name that reads like a flag.
int32_t ParticleSystem_get_simulationSpace(MonoObject* self) { return SyncedSystemOf(self).GetSettings().moveWithTransform; }
void ParticleSystem_set_simulationSpace(MonoObject* self, int32_t value) { SyncedSystemOf(self).SetSimulationSpace(value); }
int32_t ParticleSystem_get_scalingMode(MonoObject* self) { return SyncedSystemOf(self).GetSettings().scalingMode; }
void ParticleSystem_set_scalingMode(MonoObject* self, int32_t value) { SyncedSystemOf(self).SetScalingMode(value); }
uint32_t ParticleSystem_get_randomSeed(MonoObject* self) { return SyncedSystemOf(self).GetSettings().randomSeed; }
void ParticleSystem_set_randomSeed(MonoObject* self, uint32_t value) { SyncedSystemOf(self).SetRandomSeed(value); }
uint8_t ParticleSystem_get_useAutoRandomSeed(MonoObject* self) { return Bool(SyncedSystemOf(self).GetSettings().autoRandomSeed); }
void ParticleSystem_set_useAutoRandomSeed(MonoObject* self, uint8_t value)
{
    SyncedSystemOf(self).GetSettings().autoRandomSeed = value != 0;
}
// For a start speed driven by a curve this is still just the scalar, not the speed at the current
// time.
float ParticleSystem_get_startSpeed(MonoObject* self) { return SyncedSystemOf(self).GetModules().initial.startSpeed.scalar; }
void ParticleSystem_set_startSpeed(MonoObject* self, float value)
{
    WriteInitialScalar(SyncedSystemOf(self), &InitialModule::startSpeed, value, true);
}
float ParticleSystem_get_startLifetime(MonoObject* self) { return SyncedSystemOf(self).GetModules().initial.startLifetime.scalar; }
void ParticleSystem_set_startLifetime(MonoObject* self, float value)
{
    WriteInitialScalar(SyncedSystemOf(self), &InitialModule::startLifetime, value, true);
}
float ParticleSystem_get_gravityModifier(MonoObject* self) { return SyncedSystemOf(self).GetModules().initial.gravityModifier.scalar; }
void ParticleSystem_set_gravityModifier(MonoObject* self, float value)
{
    WriteInitialScalar(SyncedSystemOf(self), &InitialModule::gravityModifier, value, true);
}
float ParticleSystem_get_startSize(MonoObject* self) { return SyncedSystemOf(self).GetModules().initial.startSize.scalar; }
void ParticleSystem_set_startSize(MonoObject* self, float value)
{
    // Passes false, so the settings are not marked dirty; start rotation below does likewise.
    WriteInitialScalar(SyncedSystemOf(self), &InitialModule::startSize, value, false);
}
float ParticleSystem_get_startRotation(MonoObject* self) { return SyncedSystemOf(self).GetModules().initial.startRotation.scalar; }
void ParticleSystem_set_startRotation(MonoObject* self, float value)
{
    WriteInitialScalar(SyncedSystemOf(self), &InitialModule::startRotation, value, false);
}

void ParticleSystem_INTERNAL_get_startRotation3D(MonoObject* self, Vector3f* value)
{
    const InitialModule& initial = SyncedSystemOf(self).GetModules().initial;
    // The system is resolved and waited for first, so a dead system is reported before a null
    // pointer.
    ThrowIfNullArgument(value);
    *value = Vector3f(initial.startRotationX.scalar, initial.startRotationY.scalar, initial.startRotation.scalar);
}

void ParticleSystem_INTERNAL_set_startRotation3D(MonoObject* self, const Vector3f* value)
{
    InitialModule& initial = SyncedSystemOf(self).GetModules().initial;
    ThrowIfNullArgument(value);
    // X and Y have curves of their own, while Z is the startRotation curve that the single-angle
    // property uses. Setting the 3D rotation therefore also changes what get_startRotation
    // answers.
    initial.startRotationX.scalar = value->x;
    initial.startRotationY.scalar = value->y;
    initial.startRotation.scalar = value->z;
    // Once for all three axes, after the last one is written.
    initial.ClampAll();
}

void ParticleSystem_INTERNAL_get_startColor(MonoObject* self, ColorRGBA* value)
{
    const InitialModule& initial = SyncedSystemOf(self).GetModules().initial;
    // Only maxColor is exchanged, here and in the setter, so a start colour that ranges between
    // two colours keeps its lower one.
    ThrowIfNullArgument(value);
    *value = initial.startColor.maxColor;
}

void ParticleSystem_INTERNAL_set_startColor(MonoObject* self, const ColorRGBA* value)
{
    InitialModule& initial = SyncedSystemOf(self).GetModules().initial;
    ThrowIfNullArgument(value);
    initial.startColor.maxColor = *value;
}

int32_t ParticleSystem_get_maxParticles(MonoObject* self) { return SyncedSystemOf(self).GetModules().initial.maxNumParticles; }
void ParticleSystem_set_maxParticles(MonoObject* self, int32_t value)
{
    // A limit of -5 is stored as 0. Particles already alive are not removed by this line.
    SyncedSystemOf(self).GetModules().initial.maxNumParticles = std::max(value, 0);
}

int32_t ParticleSystem_GetParticles(MonoObject* self, MonoArray* particles)
{
    ParticleSystem& system = SyncedSystemOf(self);
    int32_t length = 0;
    // Validated before the store is touched, so an array with the wrong elements throws without
    // changing anything.
    auto* records = static_cast<ParticleSystemParticle*>(CheckedArrayElements(particles, sizeof(ParticleSystemParticle), length));
    ParticleStore& store = system.GetParticles();
    EnsureScriptGroups(store);
    // The smaller of room and supply: an array of 100 with 30 particles receives 30, and elements
    // 30 to 99 keep what they held. A null array has length 0 and gives 0.
    const int32_t count = std::min(length, static_cast<int32_t>(store.GetCount()));
    return count > 0 ? store.GetParticles(records, count, 0) : 0;
}

void ParticleSystem_SetParticles(MonoObject* self, MonoArray* particles, int32_t size)
{
    ParticleSystem& system = SyncedSystemOf(self);
    int32_t length = 0;
    const auto* records =
        static_cast<const ParticleSystemParticle*>(CheckedArrayElements(particles, sizeof(ParticleSystemParticle), length));
    // With an array of 50, sizes -1 and 80 both become 50. A null or empty array has length 0,
    // which forces the size to 0 and keeps the null records pointer from being paired with a
    // count.
    if (size < 0 || size > length)
        size = length;
    system.SetParticles(records, size);
}

int32_t ParticleSystem_GetCustomParticleDataInternal(MonoObject* self, MonoObject* customData, int32_t streamIndex)
{
    ParticleSystem& system = SyncedSystemOf(self);
    // Tested ahead of the stream index, so a call with both arguments wrong reports the list.
    if (customData == nullptr)
        ThrowNullReferenceException("customData is null");
    const int32_t stream = CheckedCustomStream(streamIndex);
    const ParticleStore& store = system.GetParticles();
    const int32_t count = static_cast<int32_t>(store.GetCount());
    // The list takes the particle count as its size before any value is known, whether or not the
    // stream exists.
    auto* values = static_cast<Vector4f*>(ResizeListForCount(customData, sizeof(Vector4f), count, "customData is null"));
    if (values == nullptr)
        return 0;
    // Reading does not create the stream. Scripts get zeros for every particle, which also
    // overwrites values left in a reused list.
    if (!store.hasCustomData[stream - 1])
    {
        std::fill(values, values + count, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        return count;
    }
    store.GetCustomData(stream, values, count);
    return count;
}

void ParticleSystem_SetCustomParticleDataInternal(MonoObject* self, MonoObject* customData, int32_t streamIndex)
{
    ParticleSystem& system = SyncedSystemOf(self);
    if (customData == nullptr)
        ThrowNullReferenceException("customData is null");
    const int32_t stream = CheckedCustomStream(streamIndex);
    int32_t size = 0;
    const auto* values = static_cast<const Vector4f*>(CheckedListElements(customData, sizeof(Vector4f), size, "customData is null"));
    ParticleStore& store = system.GetParticles();
    // Writing does create it, and this happens even when the list is empty.
    if (!store.hasCustomData[stream - 1])
        store.EnableCustomData(stream);
    // With 10 values and 6 particles the last 4 values are dropped; with fewer values than
    // particles, the remaining particles are not written.
    const int32_t count = std::min(size, static_cast<int32_t>(store.GetCount()));
    if (count > 0)
        store.SetCustomData(stream, values, count);
}

void ParticleSystem_INTERNAL_CALL_Emit(MonoObject* self, int32_t count) { SyncedSystemOf(self).Emit(count); }

void ParticleSystem_Internal_EmitOld(MonoObject* self, const ParticleSystemParticle* particle)
{
    ParticleSystem& system = SyncedSystemOf(self);
    // The null check runs while the argument is being evaluated, so nothing is emitted for a null
    // record.
    system.EmitParticle(RequiredParticle(particle));
}

void ParticleSystem_Internal_Emit(MonoObject* self, const EmitRequest* request, int32_t count)
{
    ParticleSystem& system = SyncedSystemOf(self);
    ThrowIfNullArgument(request);
    system.EmitWithParams(*request, count);
}

float ParticleSystem_Particle_GetCurrentSize(MonoObject* system, const ParticleSystemParticle* particle)
{
    const ParticleSystem& native = SystemOf(system);
    const ParticleSystemParticle& record = RequiredParticle(particle);
    // Asks for the size with the 3D option off and keeps x. The size is worked out from the record
    // the script passes in, so the particle need not be alive in the system.
    return GetParticleCurrentSize(native.GetModules(), RecordView(record), record.startSize, false).x;
}

void ParticleSystem_Particle_INTERNAL_CALL_GetCurrentSize3D(MonoObject* system, const ParticleSystemParticle* particle, Vector3f* size)
{
    const ParticleSystem& native = SystemOf(system);
    const ParticleSystemParticle& record = RequiredParticle(particle);
    // Whether the axes are treated separately is decided by the store's has3DSize, not by the
    // record.
    ThrowIfNullArgument(size);
    *size = GetParticleCurrentSize(native.GetModules(), RecordView(record), record.startSize, native.GetParticles().has3DSize);
}

void ParticleSystem_Particle_INTERNAL_CALL_GetCurrentColor(MonoObject* system, const ParticleSystemParticle* particle, ColorRGBA32* color)
{
    const ParticleSystem& native = SystemOf(system);
    const ParticleSystemParticle& record = RequiredParticle(particle);
    // The colour starts from the record's own colour and goes through the system's modules; the
    // store is not consulted.
    ThrowIfNullArgument(color);
    *color = GetParticleCurrentColor(native.GetModules(), RecordView(record), record.color);
}

int32_t ParticleSystemExtensionsImpl_GetSafeCollisionEventSize(MonoObject* system)
{
    // Counts the events of all bodies, so it is an upper bound for what a single game object can
    // receive.
    return static_cast<int32_t>(SyncedSystemOf(system).GetParticles().CollisionEvents().size());
}

int32_t ParticleSystemExtensionsImpl_GetCollisionEventsDeprecated(MonoObject* system, MonoObject* gameObject, MonoArray* events)
{
    ParticleSystem& native = SyncedSystemOf(system);
    // Resolved before the array is examined, the reverse of the list version below.
    const GameObject& owner = RequiredNativeOf<GameObject>(gameObject);
    int32_t length = 0;
    auto* out = static_cast<uint8_t*>(CheckedArrayElements(events, sizeof(ParticleCollisionRecord::event), length));
    // The array's length is the limit, so events that do not fit are left out without an error.
    return out != nullptr ? CopyCollisionEvents(native.GetParticles(), owner, out, length) : 0;
}

int32_t ParticleSystemExtensionsImpl_GetCollisionEvents(MonoObject* system, MonoObject* gameObject, MonoObject* events)
{
    ParticleSystem& native = SyncedSystemOf(system);
    // Sized for the total because the object's share is not known yet. With 10 events of which 4
    // belong to the object, the list ends with count 10 and the call returns 4; a script should
    // read only the first 4.
    const int32_t count = static_cast<int32_t>(native.GetParticles().CollisionEvents().size());
    auto* out = static_cast<uint8_t*>(ResizeListForCount(events, sizeof(ParticleCollisionRecord::event), count, nullptr));
    // The list is sized before the game object is looked at.
    const GameObject& owner = RequiredNativeOf<GameObject>(gameObject);
    // Out is null when the system has no events, and the list has then been emptied.
    return out != nullptr ? CopyCollisionEvents(native.GetParticles(), owner, out, count) : 0;
}

int32_t ParticleSystemExtensionsImpl_GetSafeTriggerParticlesSize(MonoObject* system, int32_t type)
{
    ParticleSystem& native = SyncedSystemOf(system);
    // The type is tested first, so an unknown number is never cast and used to select a list.
    return ValidTriggerType(type) ? static_cast<int32_t>(native.GetParticles().TriggerList(static_cast<ParticleTriggerList>(type)).size())
                                  : 0;
}

int32_t ParticleSystemExtensionsImpl_GetTriggerParticles(MonoObject* system, int32_t type, MonoObject* particles)
{
    ParticleSystem& native = SyncedSystemOf(system);
    ParticleStore& store = native.GetParticles();
    // An unknown type is treated as an empty list: the script's list is cleared and 0 returned,
    // without an exception.
    const dynamic_array<int32_t>* listed = ValidTriggerType(type) ? &store.TriggerList(static_cast<ParticleTriggerList>(type)) : nullptr;
    const int32_t count = listed != nullptr ? static_cast<int32_t>(listed->size()) : 0;
    auto* records = static_cast<ParticleSystemParticle*>(ResizeListForCount(particles, sizeof(ParticleSystemParticle), count, nullptr));
    int32_t copied = 0;
    // The trigger list holds particle indices, which need not be consecutive, so records are
    // fetched one by one. If it holds 2, 5 and 9, those particles go to elements 0, 1 and 2.
    for (int32_t i = 0; i < count && records != nullptr; ++i)
        copied += store.GetParticles(records + i, 1, (*listed)[static_cast<size_t>(i)]);
    return copied;
}

void ParticleSystemExtensionsImpl_SetTriggerParticles(MonoObject* system, int32_t type, MonoObject* particles, int32_t offset,
                                                      int32_t count)
{
    ParticleSystem& native = SyncedSystemOf(system);
    int32_t size = 0;
    const auto* records =
        static_cast<const ParticleSystemParticle*>(CheckedListElements(particles, sizeof(ParticleSystemParticle), size, nullptr));
    // Never reads more records than the script's list has, whatever count asks for.
    count = std::min(size, count);
    // Leaves before the store is changed, so an empty request or unknown type has no effect.
    if (count <= 0 || !ValidTriggerType(type))
        return;
    ParticleStore& store = native.GetParticles();
    const dynamic_array<int32_t>& listed = store.TriggerList(static_cast<ParticleTriggerList>(type));
    EnsureScriptGroups(store);
    // The slots keep their trigger state: the next step's enter and exit tests read it.
    const bool triggerBits = store.hasTriggerBits;
    // Switched off only for the loop and restored after it. The flag must be put back on every way
    // out, which is why the loop ends with break and not return.
    store.hasTriggerBits = false;
    for (int32_t i = 0; i < count; ++i)
    {
        // Added in 64 bits, since a large offset plus i could overflow 32 bits and slip past the
        // range test.
        const int64_t position = static_cast<int64_t>(offset) + i;
        // With 5 listed particles, offset 3 and count 4, positions 3 and 4 are written, then
        // position 5 logs one error and ends the loop. The records already written stay.
        if (position < 0 || position >= static_cast<int64_t>(listed.size()))
        {
            MORIX_LOG_ERROR_OBJECT(native.GetInstanceID(), "Assigning trigger particles to the wrong event type!");
            break;
        }
        // The position is translated through the trigger list into the particle's index in the
        // store, the reverse of what GetTriggerParticles does. The list must therefore be the one
        // the records were read from.
        store.SetParticles(records + i, 1, listed[static_cast<size_t>(position)]);
    }
    store.hasTriggerBits = triggerBits;
}

MonoObject* ParticleCollisionEvent_InstanceIDToColliderComponent(int32_t instanceID)
{
    Object* object = DereferenceModuleObject(instanceID);
    // An ID that no longer resolves gives the script null, so no managed wrapper is made for a
    // missing object.
    return object != nullptr ? GetOrCreateManagedObject(object) : nullptr;
}
} // namespace morix
