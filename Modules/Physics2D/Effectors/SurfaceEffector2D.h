#pragma once
// SurfaceEffector2D (class 252): drives the bodies resting on its solid colliders along the
// surface toward a target speed (an impulse closing the given fraction of the gap each step, per
// tracked contact), and can take friction and bounce off its contacts from their begin.
//
// Stored form, after Effector2D's: m_Speed, m_SpeedVariation, m_ForceScale, m_UseContactForce,
// m_UseFriction, m_UseBounce, align.
//
// A tracked contact without manifold points (a trigger collider, which the effector is not made
// for) has no surface to drive along and is passed over.
//
// Main thread.

#include "Modules/Physics2D/Effectors/Effector2D.h"

namespace morix
{
class SurfaceEffector2D final : public Effector2D
{
public:
    explicit SurfaceEffector2D(MemoryLabel label);
    ~SurfaceEffector2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    // Friction and restitution off as the flags ask.
    void OnContactBegin(const EffectorContact2D& contact) override;
    void OnContactPreSolve(const EffectorContact2D&) override {}
    void UpdateEffector(float step) override;
    bool TracksContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }

    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    float GetSpeedVariation() const { return m_SpeedVariation; }
    void SetSpeedVariation(float variation);
    float GetForceScale() const { return m_ForceScale; }
    void SetForceScale(float scale);
    bool GetUseContactForce() const { return m_UseContactForce; }
    void SetUseContactForce(bool use) { m_UseContactForce = use; }
    bool GetUseFriction() const { return m_UseFriction; }
    bool GetUseBounce() const { return m_UseBounce; }
    // Stored, then every tracked contact's friction and restitution mixed again under the flags.
    void SetUseFriction(bool use);
    void SetUseBounce(bool use);

private:
    void RemixContacts();

    float m_Speed = 1.0f;
    float m_SpeedVariation = 0.0f;
    float m_ForceScale = 0.1f;
    bool m_UseContactForce = false;
    bool m_UseFriction = true;
    bool m_UseBounce = true;
};

// Class 252, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_SurfaceEffector2D();
} // namespace morix
