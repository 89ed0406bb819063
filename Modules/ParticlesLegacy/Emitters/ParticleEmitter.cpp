/*
 * Decides how many legacy particles an emitter creates per frame and steps the linked emitters.
 * UpdateAllParticleEmitters walks a circular list and calls Simulate, which emits through
 * EmitForFrame and Emit, then hands the same particle array and info record to the animator and
 * the collider before calling the renderer hook. Emit leaves the filling of new records to
 * InitializeNewParticles; the Init helpers here supply lifetime and start position. They read the
 * previous and current emitter positions, so EmitForFrame shifts these before it emits. List
 * membership follows the game object's activity, while Simulate itself checks the enabled flag.
 */
#include "Modules/ParticlesLegacy/Emitters/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticlesLegacy/Animator/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/Collision/WorldParticleCollider.h"
#include "Modules/ParticlesLegacy/Particles/LegacyParticleRandom.h"

namespace morix
{
namespace
{
// The largest count of a float that fits an int, and 0 for NaN: the stored rates and
// lifetimes are any floats a file or a script holds.
int32_t TruncateToCount(float value)
{
    // The negated test also catches NaN, which fails both comparisons below and yields 0. Casting
    // a NaN or an out-of-range float to int is undefined, so the range is checked before each
    // cast.
    if (!(value > 0.0f))
        return value < 0.0f && value > -2147483520.0f ? static_cast<int32_t>(value) : 0;
    return value < 2147483520.0f ? static_cast<int32_t>(value) : std::numeric_limits<int32_t>::max();
}

// fmax returns the number when the other argument is NaN, so a NaN energy becomes 0 and an
// infinite one 1e20.
float ClampEnergy(float energy) { return std::fmin(std::fmax(energy, 0.0f), 1e20f); }

// std::min's rule, written out: a NaN first argument stays NaN, so a NaN rate reserves nothing.
float MinKeepingNaN(float value, float limit) { return limit < value ? limit : value; }

UpCallSlot<const LegacyEmitterRendererHooks*> s_RendererHooks;
} // namespace

// The slot holds a pointer to the table, not a copy, so the table must outlive its installation.
// Simulate accepts a null table as well as a null entry.
void SetLegacyEmitterRendererHooks(const LegacyEmitterRendererHooks* hooks) { s_RendererHooks.Set(hooks); }
const LegacyEmitterRendererHooks* GetLegacyEmitterRendererHooks() { return s_RendererHooks.Get(); }

// ---- ActiveEmitterList

void ActiveEmitterNode::Unlink()
{
    // A null next marks an unlinked node, so unlinking twice is harmless.
    if (next == nullptr)
        return;
    next->prev = prev;
    prev->next = next;
    next = nullptr;
    prev = nullptr;
}

void ActiveEmitterNode::InsertAfter(ActiveEmitterNode& node)
{
    // Must come before node.next is read: if this node already followed the given one, node.next
    // would be this node and it would end up linked to itself.
    Unlink();
    prev = &node;
    next = node.next;
    node.next->prev = this;
    node.next = this;
}

namespace
{
// Constant-initialised, so it is a valid empty list before any static constructor runs.
ActiveEmitterNode s_ActiveEmitterHead{&s_ActiveEmitterHead, &s_ActiveEmitterHead, nullptr};

// At exit every emitter is gone; the head points at itself again for any late reader.
struct ActiveEmitterListReset
{
    ~ActiveEmitterListReset() { s_ActiveEmitterHead.next = s_ActiveEmitterHead.prev = &s_ActiveEmitterHead; }
} s_ActiveEmitterListReset;
} // namespace

ActiveEmitterNode& ActiveEmitterList::Head() { return s_ActiveEmitterHead; }

size_t ActiveEmitterList::Count()
{
    size_t count = 0;
    // Nodes without an owner, such as the cursor of a running walk, are stepped over but not
    // counted.
    for (ActiveEmitterNode* node = Head().next; node != &Head(); node = node->next)
        count += node->owner != nullptr ? 1 : 0;
    return count;
}

// ---- ParticleEmitter

MORIX_IMPLEMENT_TYPE_RECORD(ParticleEmitter);

ParticleEmitter::ParticleEmitter(MemoryLabel label) : Component(label) {}

// Without this the neighbours in the list would keep pointers into freed memory.
ParticleEmitter::~ParticleEmitter() { m_ListNode.Unlink(); }

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaFlagHiddenPart);
    transfer.Transfer(m_Emit, "m_Emit");
    // Pads after the two bools so that the floats that follow start aligned.
    transfer.Align();
    transfer.Transfer(m_MinSize, "minSize");
    transfer.Transfer(m_MaxSize, "maxSize");
    transfer.Transfer(m_MinEnergy, "minEnergy");
    transfer.Transfer(m_MaxEnergy, "maxEnergy");
    transfer.Transfer(m_MinEmission, "minEmission");
    transfer.Transfer(m_MaxEmission, "maxEmission");
    transfer.Transfer(m_WorldVelocity, "worldVelocity", kMetaFlagVectorField);
    transfer.Transfer(m_LocalVelocity, "localVelocity", kMetaFlagVectorField);
    transfer.Transfer(m_RndVelocity, "rndVelocity", kMetaFlagVectorField);
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    transfer.Transfer(m_TangentVelocity, "tangentVelocity", kMetaFlagVectorField);
    transfer.Transfer(m_AngularVelocity, "angularVelocity");
    transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity");
    transfer.Transfer(m_RndRotation, "rndRotation");
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ParticleEmitter);

// The generator is shared by all emitters, so the reseed is registered once for the class and not
// per instance. CleanupClass has to pass the same function to remove it.
void ParticleEmitter::InitializeClass() { AddLevelLoadedReseed(&ResetParticleEmissionRandom); }

void ParticleEmitter::CleanupClass() { RemoveLevelLoadedReseed(&ResetParticleEmissionRandom); }

// For example, 180 degrees gives 0.5 * 2 * pi, about 3.14159.
float ParticleEmitter::DegreesToRadians(float degrees) { return degrees / 360.0f * 2.0f * 3.14159265358979323846f; }

Vector3f ParticleEmitter::CurrentEmitterPositionForSpace() const
{
    // In local space the particles are stored relative to the emitter, whose own position is
    // therefore the origin.
    if (!m_UseWorldSpace || m_GameObject == nullptr)
        return Vector3f::zero;
    const Transform* transform = m_GameObject->QueryTransform();
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}

void ParticleEmitter::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    // Both positions start at the current place, so the first frame does not see a jump from the
    // old position as movement.
    if (m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy())
        ResetEmitterPosition();
    // EmitForFrame releases a one-shot burst only into an empty array, so clearing here lets the
    // burst happen again.
    if (m_OneShot)
        m_Particles.Clear();
    UpdateListMembership();
}

void ParticleEmitter::Deactivate(DeactivateOperation reason)
{
    Component::Deactivate(reason);
    m_Info.emittedOnce = false;
    // Unlinks directly and does not go through UpdateListMembership, so the result does not depend
    // on what the game object reports about its activity during this call.
    m_ListNode.Unlink();
}

void ParticleEmitter::UpdateListMembership()
{
    if (m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy())
    {
        // An emitter that is already linked keeps its place. Inserting it again would move it to
        // the front and change the update order.
        if (!m_ListNode.IsLinked())
            ActiveEmitterList::PushFront(m_ListNode);
    }
    else
        m_ListNode.Unlink();
}

void ParticleEmitter::ResetEmitterPosition()
{
    m_CurrentEmitterPosition = CurrentEmitterPositionForSpace();
    m_PreviousEmitterPosition = m_CurrentEmitterPosition;
}

void ParticleEmitter::InitParticleEnergy(XorshiftRandom& random, Particle& particle, float deltaTime) const
{
    const float r = LegacyRandomFloat(random);
    const float energy = ClampEnergy(LegacyBlend(m_MinEnergy, m_MaxEnergy, r));
    particle.startEnergy = energy;
    // The current energy starts above startEnergy by the frame time and a small margin, because
    // Simulate runs the animator on new particles in the frame of their birth. With an energy of 3
    // and a deltaTime of 0.02, startEnergy is 3 and energy about 3.021. startEnergy can be 0 after
    // the clamp.
    particle.energy = energy + deltaTime + 0.001f;
}

void ParticleEmitter::InitParticleEnergyAndPosition(XorshiftRandom& random, Particle& particle, const Vector3f& baseVelocity,
                                                    float deltaTime) const
{
    // The lifetime takes the first draw and the position the next two. Swapping the calls would
    // give different particles for the same seed.
    InitParticleEnergy(random, particle, deltaTime);
    InitParticlePosition(random, particle, baseVelocity, deltaTime);
}

void ParticleEmitter::InitParticlePosition(XorshiftRandom& random, Particle& particle, const Vector3f& baseVelocity, float deltaTime) const
{
    const float r1 = LegacyRandomFloat(random);
    const float r2 = LegacyRandomFloat(random);
    // With a previous position of x = 0, a current one of x = 2, a baseVelocity of 10 along x, a
    // deltaTime of 0.1, r1 = 0.5 and r2 = 0.25, the particle starts at 0 + 10 * 0.05 + 2 * 0.25 =
    // 1.
    particle.position = m_PreviousEmitterPosition;
    particle.position += baseVelocity * LegacyBlend(0.0f, deltaTime, r1);
    particle.position += (m_CurrentEmitterPosition - m_PreviousEmitterPosition) * r2;
}

void ParticleEmitter::Emit(int32_t count, float inverseDeltaTime)
{
    if (count <= 0)
        return;
    // On the first emission the stored positions may not yet describe the emitter's real place.
    // Making both equal keeps the first particles from being smeared along a path that was never
    // travelled.
    if (m_PositionsPending)
    {
        ResetEmitterPosition();
        m_PositionsPending = false;
    }
    const size_t oldCount = m_Particles.size();
    // A request beyond the limit is cut, not refused: with 16200 particles and a count of 100, 50
    // are added.
    const size_t newCount = std::min<size_t>(oldCount + static_cast<size_t>(count), kMaxLegacyParticleCount);
    if (newCount <= oldCount || !m_Particles.Resize(newCount))
        return;

    Matrix3x3f matrix;
    Vector3f baseVelocity;
    const Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr;
    // In world space the local velocity is rotated into the world and a share of the emitter's own
    // speed is added. A move of 1 unit in 0.02 s with a scale of 0.05 adds 1 * 50 * 0.05 = 2.5
    // units per second.
    if (m_UseWorldSpace)
    {
        if (transform != nullptr)
        {
            m_CurrentEmitterPosition = transform->GetPosition();
            matrix = QuaternionToMatrix3x3(transform->GetRotation());
        }
        else
            matrix.SetIdentity();
        baseVelocity = matrix.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
                       (m_CurrentEmitterPosition - m_PreviousEmitterPosition) * inverseDeltaTime * m_EmitterVelocityScale;
    }
    else
    {
        // In local space the conversion runs the other way: the world velocity is turned into the
        // emitter's frame, and the emitter's movement plays no part.
        matrix.SetIdentity();
        baseVelocity = m_LocalVelocity + (transform != nullptr ? transform->InverseTransformDirection(m_WorldVelocity) : m_WorldVelocity);
    }
    // Resize has already lengthened the array, so the shape has to fill each record from oldCount
    // on before anything reads it.
    InitializeNewParticles(m_Particles, baseVelocity, matrix, oldCount);
}

// For continuous emission the reservation adds slightly less than one, so a rate or lifetime of 0
// gives 0.99999994 and truncates to no reservation, while 50 per second over 3 seconds reserves
// 151 records.
void ParticleEmitter::EmitForFrame(float deltaTime)
{
    // The records the expected population needs: one burst, or rate x lifetime plus one.
    const float wanted = m_OneShot ? MinKeepingNaN(m_MaxEmission, float(kMaxLegacyParticleCount)) + 0.5f
                                   : MinKeepingNaN(m_MaxEmission * m_MaxEnergy, float(kMaxLegacyParticleCount)) + 0.99999994f;
    // Negative stored rates or lifetimes (or NaN) reserve nothing and emit nothing.
    const int32_t reservation = wanted >= 0.0f ? TruncateToCount(wanted) : 0;
    if (reservation > 0 && m_Particles.capacity() < size_t(reservation))
        m_Particles.Reserve(size_t(reservation));

    // The draw is made even when nothing will be emitted, so each call advances the shared
    // generator by exactly one step.
    XorshiftRandom& random = GetLegacyParticleGenerator(kLegacyEmissionGenerator);
    const float r = LegacyRandomFloat(random);
    const float amount = MinKeepingNaN(LegacyBlend(m_MinEmission, m_MaxEmission, r), float(reservation));
    int32_t count = 0;
    if (reservation > 0)
    {
        // A one-shot emitter waits until its last particle is gone, then emits the whole amount at
        // once, rounded to nearest: 7.6 gives 8.
        if (m_OneShot)
            count = m_Particles.empty() ? TruncateToCount(amount + 0.5f) : 0;
        else
        {
            // The fraction carries over between frames so that low rates still emit. An amount of
            // 50 with a deltaTime of 0.03 and a remainder of 0.7 accumulates 2.2, which emits 2
            // and keeps about 0.2.
            const float accumulated = amount * deltaTime + m_EmissionRemainder;
            // An infinite or NaN sum must not reach the remainder, where it would spoil the
            // following frames too.
            if (std::isfinite(accumulated))
            {
                count = TruncateToCount(accumulated);
                m_EmissionRemainder = accumulated - float(count);
            }
            else
                m_EmissionRemainder = 0.0f;
        }
    }
    // Timed emission stays within the reserved capacity. The remainder is already settled, so
    // particles cut here are dropped and not made up later.
    const int64_t room = int64_t(m_Particles.capacity()) - int64_t(m_Particles.size());
    count = int32_t(std::min<int64_t>(count, room));

    // The positions shift even when count is 0, so the path used by the next emission covers one
    // frame only.
    if (m_UseWorldSpace)
    {
        m_PreviousEmitterPosition = m_CurrentEmitterPosition;
        m_CurrentEmitterPosition = CurrentEmitterPositionForSpace();
    }
    else
    {
        m_PreviousEmitterPosition = Vector3f::zero;
        m_CurrentEmitterPosition = Vector3f::zero;
    }
    // A tiny or zero deltaTime uses a factor of 1, which avoids a division by zero and huge
    // emitter velocities.
    if (count > 0)
        Emit(count, deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f);
}

void ParticleEmitter::Simulate(float deltaTime)
{
    if (m_GameObject == nullptr || !m_GameObject->IsActiveInHierarchy() || !m_Enabled)
        return;
    // The companions read these settings from the info record, so it is refreshed before they run.
    m_Info.maxSize = m_MaxSize;
    m_Info.maxParticleSize = m_MaxSize;
    m_Info.maxEnergy = ClampEnergy(m_MaxEnergy);
    m_Info.useWorldSpace = m_UseWorldSpace;
    if (m_Emit)
        m_Info.emittedOnce = true;
    m_Info.emitting = m_Emit;

    // The animator is looked up before emission because it can hold a finished one-shot emitter
    // back: with an empty array and autodestruct pending, another burst would start the effect
    // anew.
    ParticleAnimator* animator = m_GameObject->QueryComponent<ParticleAnimator>();
    if (m_Emit && !(animator != nullptr && m_OneShot && m_Particles.empty() && animator->IsAutodestructPending(m_Info)))
        EmitForFrame(deltaTime);
    if (animator != nullptr)
        animator->Update(m_Particles, m_Info, deltaTime);
    if (WorldParticleCollider* collider = m_GameObject->QueryComponent<WorldParticleCollider>())
    {
        // The collision messages run scripts, which may destroy this emitter.
        const InstanceID self = GetInstanceID();
        collider->CollideParticles(m_Particles, m_Info, deltaTime, *this);
        // The ID was saved beforehand because this object may be gone by now. The lookup compares
        // pointers without touching any member, and m_GameObject is read only once the emitter is
        // known to exist.
        if (FindInInstanceIDMap(self, true) != this || m_GameObject == nullptr)
            return;
    }
    // The renderer's bounds follow the particles.
    if (const LegacyEmitterRendererHooks* hooks = s_RendererHooks.Get(); hooks != nullptr && hooks->particlesMoved != nullptr)
        hooks->particlesMoved(*m_GameObject);
}

void ParticleEmitter::EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy, const ColorRGBA32& color,
                                   float rotationDegrees, float angularVelocityDegrees)
{
    const size_t count = m_Particles.size();
    if (count >= size_t(kMaxLegacyParticleCount))
        return;
    // A full array doubles (at least one record).
    if (count == m_Particles.capacity() && !m_Particles.Reserve(std::max<size_t>(count * 2, 1)))
        return;
    if (!m_Particles.Resize(count + 1))
        return;
    // Taken only after Reserve and Resize, since either may move the storage. The energy is stored
    // as given, without the frame time that InitParticleEnergy adds.
    Particle& particle = m_Particles[count];
    particle.position = position;
    particle.velocity = velocity;
    particle.size = size;
    particle.energy = energy;
    particle.startEnergy = energy;
    particle.rotation = DegreesToRadians(rotationDegrees);
    particle.angularVelocity = DegreesToRadians(angularVelocityDegrees);
    particle.color = color;
    m_Info.Encapsulate(position);
    UpdateListMembership();
}

void ParticleEmitter::ClearParticles()
{
    // An empty array also allows a one-shot emitter to burst again on a later step.
    m_Particles.Clear();
    UpdateListMembership();
}

void ParticleEmitter::SetEmit(bool value)
{
    if (m_Emit == value)
        return;
    m_Emit = value;
    UpdateListMembership();
    // The positions are not shifted while emission is off. Without the reset, the first new
    // particles would be spread over the whole distance moved in the meantime.
    if (value)
        ResetEmitterPosition();
}

void ParticleEmitter::SetParticles(const ScriptParticle* particles, int32_t count)
{
    if (count > kMaxLegacyParticleCount)
    {
        MORIX_LOG_ERROR("You are assigning more than %d particles", kMaxLegacyParticleCount);
        count = kMaxLegacyParticleCount;
    }
    // A negative count or a null source empties the array.
    if (count < 0 || particles == nullptr)
        count = 0;
    m_Info.ResetBounds();
    if (!m_Particles.Resize(size_t(count)))
        return;
    // Compacts in place: kept advances only past particles with energy above 0, so the next source
    // overwrites a dead one. Energies 1, 0, 2 leave the first and third in records 0 and 1, and
    // Shrink cuts the array to 2.
    size_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const ScriptParticle& source = particles[i];
        Particle& particle = m_Particles[kept];
        particle.position = source.position;
        particle.velocity = source.velocity;
        particle.size = source.size;
        particle.energy = source.energy;
        particle.rotation = DegreesToRadians(source.rotation);
        particle.angularVelocity = DegreesToRadians(source.angularVelocity);
        // Keeps startEnergy from falling below energy: an energy of 5 with a startEnergy of 3
        // stores 5.
        particle.startEnergy = std::max(source.energy, source.startEnergy);
        particle.color = ColorRGBA32(source.color);
        m_Info.Encapsulate(source.position);
        if (source.energy > 0.0f)
            ++kept;
    }
    m_Particles.Shrink(kept);
}

bool ParticleEmitter::ReadParticles(ScriptParticle* destination, int32_t first, int32_t count) const
{
    // The sum is formed in 64 bits because two large ints could overflow and pass the test. An
    // empty range right at the end is valid.
    if (first < 0 || count < 0 || int64_t(first) + int64_t(count) > int64_t(m_Particles.size()))
    {
        MORIX_LOG_ERROR("Reading out of bounds particles");
        return false;
    }
    // The inverse of DegreesToRadians, about 57.2958, so pi reads back as 180.
    constexpr float kToDegrees = 0.5f / 3.14159265358979323846f * 360.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const Particle& particle = m_Particles[size_t(first + i)];
        ScriptParticle& out = destination[i];
        out.position = particle.position;
        out.velocity = particle.velocity;
        out.size = particle.size;
        out.rotation = particle.rotation * kToDegrees;
        out.angularVelocity = particle.angularVelocity * kToDegrees;
        out.energy = particle.energy;
        out.startEnergy = particle.startEnergy;
        out.color = particle.color.ToColorRGBA();
    }
    return true;
}

void UpdateAllParticleEmitters()
{
    const TimeManager* time = TimeManagerInstance();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Written as a negated comparison so that a NaN deltaTime also stops the update.
    if (!IsPlayModeActive() || !(deltaTime >= 0.0001f))
        return;
    // A cursor node without an owner walks from the back toward the front, always standing
    // just behind the emitter being updated: an emitter the update unlinks (a script message
    // destroying or deactivating it) leaves the list before the cursor can reach it.
    ActiveEmitterNode& head = ActiveEmitterList::Head();
    ActiveEmitterNode cursor{nullptr, nullptr, nullptr};
    cursor.InsertAfter(*head.prev);
    for (;;)
    {
        // With the list head, A, B, the cursor starts behind B, moves between A and B while B is
        // updated, then before A. Emitters linked meanwhile go to the front and are still reached
        // in this walk.
        ActiveEmitterNode* node = cursor.prev;
        if (node == &head)
            break;
        cursor.InsertAfter(*node->prev);
        if (node->owner != nullptr)
            node->owner->Simulate(deltaTime);
    }
    // The cursor lives on the stack, so it must leave the list before the function returns.
    cursor.Unlink();
}

void RegisterClass_ParticleEmitter()
{
    // Registered as abstract because InitializeNewParticles is pure virtual; only shape subclasses
    // can be created.
    RegisterClass<ParticleEmitter>({.className = "ParticleEmitter",
                                    .module = "ParticlesLegacy",
                                    .classID = ParticleEmitter::kClassID,
                                    .base = &Component::s_TypeRecord,
                                    .flags = kClassAbstract,
                                    .initializeClass = &ParticleEmitter::InitializeClass,
                                    .cleanupClass = &ParticleEmitter::CleanupClass});
}
} // namespace morix
