#pragma once
// ParticleAnimator (class 12): ages, colours, damps, pushes, turns and grows the particles of the
// legacy emitter on its game object, once per legacy update after the emission, and rebuilds the
// emitter's particle bounds. With autodestruct on, the game object is destroyed once its
// particles are gone. The random force draws from the module's animator generator (seed 2),
// three steps per living particle in update order.
//
// Powers of a negative base (a script's damping below 0 or sizeGrow below -1) are taken of 0, so
// such particles stop or shrink to nothing rather than turning NaN.
//
// Stored form, version 1, after the Component fields: "Does Animate Color?" (then align),
// "colorAnimation[0]" to "[4]" ("ColorRGBA" of version 2, one "rgba" word of meta 1),
// "worldRotationAxis", "localRotationAxis", "sizeGrow", "rndForce", "force" (vectors of meta
// 0x200000), "damping" (clamped to 0..1 by every transfer), "stopSimulation" (meta 1),
// "autodestruct" (stored as a bool: the state is not 0).
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/SceneContent/GameObjects/Component.h"

namespace morix
{
class ParticleArray;
struct ParticleEmitterInfo;

enum ParticleAutodestructState : int32_t
{
    kParticleAutodestructOff = 0,
    kParticleAutodestructArmed = 1,     // on, no particle seen yet
    kParticleAutodestructHadParticles = 2,
};

class ParticleAnimator final : public Component
{
public:
    static constexpr int32_t kClassID = 12;
    static constexpr int kColorKeyCount = 5;

    explicit ParticleAnimator(MemoryLabel label);
    ~ParticleAnimator() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();

    // The per-update entry: particles may be removed; the info's bounds and largest size change.
    void Update(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime);
    // A one-shot emitter of this animator is about to be destroyed: no new burst.
    bool IsAutodestructPending(const ParticleEmitterInfo& info) const;
    void AnimateParticles(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime);

    // Each channel byte / 255; and back, clamped to 0..1, * 255 + 0.5 truncated (NaN is 0).
    void GetColorAnimation(ColorRGBA out[kColorKeyCount]) const;
    void SetColorAnimation(const ColorRGBA colors[kColorKeyCount]);
    const ColorRGBA32* GetColorKeys() const { return m_ColorAnimation; }

    const Vector3f& GetWorldRotationAxis() const { return m_WorldRotationAxis; }
    void SetWorldRotationAxis(const Vector3f& value) { m_WorldRotationAxis = value; }
    const Vector3f& GetLocalRotationAxis() const { return m_LocalRotationAxis; }
    void SetLocalRotationAxis(const Vector3f& value) { m_LocalRotationAxis = value; }
    const Vector3f& GetRndForce() const { return m_RndForce; }
    void SetRndForce(const Vector3f& value) { m_RndForce = value; }
    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& value) { m_Force = value; }
    float GetDamping() const { return m_Damping; }
    void SetDamping(float value) { m_Damping = value; }
    float GetSizeGrow() const { return m_SizeGrow; }
    void SetSizeGrow(float value) { m_SizeGrow = value; }
    ParticleAutodestructState GetAutodestructState() const { return m_Autodestruct; }
    void SetAutodestructState(ParticleAutodestructState value) { m_Autodestruct = value; }
    bool GetDoesAnimateColor() const { return m_DoesAnimateColor; }
    void SetDoesAnimateColor(bool value) { m_DoesAnimateColor = value; }
    bool GetStopSimulation() const { return m_StopSimulation; }
    void SetStopSimulation(bool value) { m_StopSimulation = value; }

private:
    void ClampDamping();

    Vector3f m_WorldRotationAxis = Vector3f::zero;
    Vector3f m_LocalRotationAxis = Vector3f::zero;
    Vector3f m_RndForce = Vector3f::zero;
    Vector3f m_Force = Vector3f::zero;
    float m_Damping = 1.0f;
    float m_SizeGrow = 0.0f;
    ColorRGBA32 m_ColorAnimation[kColorKeyCount];
    ParticleAutodestructState m_Autodestruct = kParticleAutodestructOff;
    bool m_DoesAnimateColor = true;
    bool m_StopSimulation = false;
};

void RegisterClass_ParticleAnimator();
} // namespace morix
