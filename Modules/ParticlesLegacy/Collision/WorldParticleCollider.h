#pragma once
// WorldParticleCollider (class 76): bounces the particles of the legacy emitter on its game
// object off the 3D physics world, once per legacy update after the animator. One ray per
// moving particle along its path of the frame; a hit puts the particle just off the surface
// with its velocity reflected and scaled, takes lifetime, may kill it, and can send
// "OnParticleCollision" to both game objects. It reaches physics only through the physics query
// interface; without one nothing collides.
//
// A message handler may destroy the emitter or this collider, or change the particles: the pass
// stops at once when either is gone and re-reads the particle count after each message.
//
// Stored form, version 1, after the Component fields: "m_BounceFactor", "m_CollisionEnergyLoss",
// "m_CollidesWith" (BitField), "m_SendCollisionMessage" (then align), "m_MinKillVelocity".
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Utilities/BitField.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/ParticleCollisionMessage.h"

namespace morix
{
class ParticleArray;
struct ParticleEmitterInfo;


class WorldParticleCollider final : public Component
{
public:
    static constexpr int32_t kClassID = 76;

    explicit WorldParticleCollider(MemoryLabel label);
    ~WorldParticleCollider() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;

    // emitter is the component owning particles and info: the pass stops when it is destroyed
    // by a message handler.
    void CollideParticles(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime, const Component& emitter);

    float GetMinKillVelocity() const { return m_MinKillVelocity; }
    void SetMinKillVelocity(float value) { m_MinKillVelocity = value; }
    float GetBounceFactor() const { return m_BounceFactor; }
    void SetBounceFactor(float value) { m_BounceFactor = value; }
    float GetCollisionEnergyLoss() const { return m_CollisionEnergyLoss; }
    void SetCollisionEnergyLoss(float value) { m_CollisionEnergyLoss = value; }
    uint32_t GetCollidesWith() const { return m_CollidesWith.m_Bits; }
    void SetCollidesWith(uint32_t value) { m_CollidesWith.m_Bits = value; }
    bool GetSendCollisionMessage() const { return m_SendCollisionMessage; }
    void SetSendCollisionMessage(bool value) { m_SendCollisionMessage = value; }

private:
    float m_MinKillVelocity = 0.0f;
    float m_BounceFactor = 0.5f;
    float m_CollisionEnergyLoss = 0.0f;
    BitField m_CollidesWith{0xFFFFFFFFu};
    bool m_SendCollisionMessage = false;
};

void RegisterClass_WorldParticleCollider();
} // namespace morix
