#pragma once
// ParticleEmitter (class 88, abstract): the particle array of a game object in old content's
// particle system, and the decision how many particles each frame emits. The shape subclasses
// (EllipsoidParticleEmitter, MeshParticleEmitter) place and launch new particles through
// InitializeNewParticles; the companions on the same game object (ParticleAnimator,
// WorldParticleCollider, ParticleRenderer) work on the array the emitter owns, found through
// the game object alone.
//
// An emitter is linked into the process-wide ActiveEmitterList exactly while its game object
// is active in the hierarchy (re-evaluated on awake, deactivation, SetEmit, ClearParticles and
// EmitParticle); UpdateAllParticleEmitters steps the linked emitters from the one linked
// longest ago, and stays valid when the step of one emitter (script messages) unlinks or links
// others.
//
// Stored form, version 2, after the Component fields: "m_Enabled" (meta 1), "m_Emit", align,
// "minSize", "maxSize", "minEnergy", "maxEnergy", "minEmission", "maxEmission", "worldVelocity",
// "localVelocity", "rndVelocity", "emitterVelocityScale", "tangentVelocity", "angularVelocity",
// "rndAngularVelocity", "rndRotation", "Simulate in Worldspace?", "m_OneShot" (the vectors with
// meta 0x200000; the shapes decide the alignment after the last bool).
//
// Threads: main thread only.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Modules/ParticlesLegacy/Particles/LegacyParticles.h"

namespace morix
{
class GameObject;
class ParticleEmitter;

// The circular, doubly linked list of the emitters to update. The head is a node without an
// owner; the walk of UpdateAllParticleEmitters places such a node as its cursor.
struct ActiveEmitterNode
{
    ActiveEmitterNode* next;
    ActiveEmitterNode* prev;
    ParticleEmitter* owner;

    bool IsLinked() const { return next != nullptr; }
    void Unlink();
    // Links right after the given node.
    void InsertAfter(ActiveEmitterNode& node);
};

class ActiveEmitterList
{
public:
    // The process's list; linking puts an emitter at the front.
    static ActiveEmitterNode& Head();
    static void PushFront(ActiveEmitterNode& node) { node.InsertAfter(Head()); }
    static bool IsEmpty() { return Head().next == &Head(); }
    static size_t Count();
};

class ParticleEmitter : public Component
{
public:
    static constexpr int32_t kClassID = 88;

    explicit ParticleEmitter(MemoryLabel label);
    ~ParticleEmitter() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Deactivate(DeactivateOperation reason) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    // Stores the flag and nothing else.
    void SetEnabled(bool value) override { m_Enabled = value; }

    // Initialises every record from firstIndex to the end. matrix maps shape offsets and
    // velocities into particle space.
    virtual void InitializeNewParticles(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& matrix,
                                        size_t firstIndex) = 0;

    // Appends up to count particles (none for 0 or less) and initialises them.
    void Emit(int32_t count, float inverseDeltaTime);
    // The timed emission of one frame.
    void EmitForFrame(float deltaTime);
    // One full update of this emitter: emission, then the companions.
    void Simulate(float deltaTime);
    // Appends one fully specified particle; nothing at 16250 particles.
    void EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy, const ColorRGBA32& color,
                      float rotationDegrees, float angularVelocityDegrees);
    void ClearParticles();
    void SetEmit(bool value);
    // Current and previous emitter positions become the transform's world position (world
    // space) or zero (local space).
    void ResetEmitterPosition();
    // From the script form; at most 16250 records (an error beyond), energies of 0 or less dropped.
    void SetParticles(const ScriptParticle* particles, int32_t count);
    // Into the script form; false (with an error) for a range outside the array.
    bool ReadParticles(ScriptParticle* destination, int32_t first, int32_t count) const;
    // The shared lifetime step of the shapes: one draw of the generator.
    void InitParticleEnergy(XorshiftRandom& random, Particle& particle, float deltaTime) const;
    // The common start of a new particle: its lifetime, then its place on the emitter's path of
    // the last frame (two draws).
    void InitParticleEnergyAndPosition(XorshiftRandom& random, Particle& particle, const Vector3f& baseVelocity, float deltaTime) const;
    // The place part alone: the previous emitter position, spread along baseVelocity over the
    // frame (draw r1) and along the emitter's movement (draw r2).
    void InitParticlePosition(XorshiftRandom& random, Particle& particle, const Vector3f& baseVelocity, float deltaTime) const;
    // Links or unlinks by the game object's activity.
    void UpdateListMembership();

    ParticleArray& GetParticles() { return m_Particles; }
    const ParticleArray& GetParticles() const { return m_Particles; }
    size_t GetParticleCount() const { return m_Particles.size(); }
    ParticleEmitterInfo& GetInfo() { return m_Info; }
    const ParticleEmitterInfo& GetInfo() const { return m_Info; }
    bool IsLinkedForUpdate() const { return m_ListNode.IsLinked(); }
    float GetEmissionRemainder() const { return m_EmissionRemainder; }
    const Vector3f& GetCurrentEmitterPosition() const { return m_CurrentEmitterPosition; }
    const Vector3f& GetPreviousEmitterPosition() const { return m_PreviousEmitterPosition; }

    bool GetEmit() const { return m_Emit; }
    float GetMinSize() const { return m_MinSize; }
    void SetMinSize(float value) { m_MinSize = value; }
    float GetMaxSize() const { return m_MaxSize; }
    void SetMaxSize(float value) { m_MaxSize = value; }
    float GetMinEnergy() const { return m_MinEnergy; }
    void SetMinEnergy(float value) { m_MinEnergy = value; }
    float GetMaxEnergy() const { return m_MaxEnergy; }
    void SetMaxEnergy(float value) { m_MaxEnergy = value; }
    float GetMinEmission() const { return m_MinEmission; }
    void SetMinEmission(float value) { m_MinEmission = value; }
    float GetMaxEmission() const { return m_MaxEmission; }
    void SetMaxEmission(float value) { m_MaxEmission = value; }
    float GetEmitterVelocityScale() const { return m_EmitterVelocityScale; }
    void SetEmitterVelocityScale(float value) { m_EmitterVelocityScale = value; }
    const Vector3f& GetWorldVelocity() const { return m_WorldVelocity; }
    void SetWorldVelocity(const Vector3f& value) { m_WorldVelocity = value; }
    const Vector3f& GetLocalVelocity() const { return m_LocalVelocity; }
    void SetLocalVelocity(const Vector3f& value) { m_LocalVelocity = value; }
    const Vector3f& GetTangentVelocity() const { return m_TangentVelocity; }
    void SetTangentVelocity(const Vector3f& value) { m_TangentVelocity = value; }
    const Vector3f& GetRndVelocity() const { return m_RndVelocity; }
    void SetRndVelocity(const Vector3f& value) { m_RndVelocity = value; }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool value) { m_UseWorldSpace = value; }
    bool GetRndRotation() const { return m_RndRotation; }
    void SetRndRotation(bool value) { m_RndRotation = value; }
    float GetRndAngularVelocity() const { return m_RndAngularVelocity; }
    void SetRndAngularVelocity(float value) { m_RndAngularVelocity = value; }
    float GetAngularVelocity() const { return m_AngularVelocity; }
    void SetAngularVelocity(float value) { m_AngularVelocity = value; }
    bool GetOneShot() const { return m_OneShot; }
    void SetOneShot(bool value) { m_OneShot = value; }

protected:
    // Deg / 360 * 2 pi, as every legacy conversion to radians is written.
    static float DegreesToRadians(float degrees);

    Vector3f m_CurrentEmitterPosition = Vector3f::zero;
    Vector3f m_PreviousEmitterPosition = Vector3f::zero;
    ParticleArray m_Particles;
    ParticleEmitterInfo m_Info;
    float m_EmissionRemainder = 0.0f;
    float m_MinSize = 0.1f;
    float m_MaxSize = 0.1f;
    float m_MinEnergy = 3.0f;
    float m_MaxEnergy = 3.0f;
    float m_MinEmission = 50.0f;
    float m_MaxEmission = 50.0f;
    float m_EmitterVelocityScale = 0.05f;
    Vector3f m_WorldVelocity = Vector3f::zero;
    Vector3f m_LocalVelocity = Vector3f::zero;
    Vector3f m_TangentVelocity = Vector3f::zero;
    Vector3f m_RndVelocity = Vector3f::zero;
    bool m_UseWorldSpace = true;
    bool m_RndRotation = false;
    float m_RndAngularVelocity = 0.0f;
    float m_AngularVelocity = 0.0f;
    bool m_Enabled = true;
    bool m_Emit = true;
    bool m_OneShot = false;
    bool m_PositionsPending = true;
    ActiveEmitterNode m_ListNode{nullptr, nullptr, this};

private:
    Vector3f CurrentEmitterPositionForSpace() const;
};

// One legacy update of every linked emitter: nothing unless the world plays and the frame's
// delta time is at least 0.0001 s.
void UpdateAllParticleEmitters();

void RegisterClass_ParticleEmitter();

// What an emitter's step tells the renderer beside it on its game object: its particles moved,
// so the renderer's bounds follow (the transform sync refreshes them before culling). Installed
// by the module's class registration for the renderer; without it nothing is told.
struct LegacyEmitterRendererHooks
{
    void (*particlesMoved)(GameObject& gameObject) = nullptr;
};
void SetLegacyEmitterRendererHooks(const LegacyEmitterRendererHooks* hooks);
const LegacyEmitterRendererHooks* GetLegacyEmitterRendererHooks();
} // namespace morix
