#pragma once
// AreaEffector2D (class 249): one force of a set direction and magnitude on every dynamic body
// touching the effector's colliders, once per body and step however many of its shapes touch,
// at its centre of mass or at the centre of its touching shapes' boxes, plus drag.
//
// Stored form (version 2), after Effector2D's: m_UseGlobalAngle, align, m_ForceAngle,
// m_ForceMagnitude, m_ForceVariation, m_ForceTarget, m_Drag, m_AngularDrag. Data of version 1
// named the angle "m_ForceDirection" and meant it in world space.
//
// Main thread.

#include "Modules/Physics2D/Effectors/Effector2D.h"

namespace morix
{
// Where a force acts on a touching body.
enum EffectorForceTarget2D : int32_t
{
    kEffectorForceTargetRigidbody = 0,
    kEffectorForceTargetCollider = 1,
};

class AreaEffector2D final : public Effector2D
{
public:
    static constexpr int kVersion = 2;

    explicit AreaEffector2D(MemoryLabel label);
    ~AreaEffector2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void OnContactBegin(const EffectorContact2D&) override {}
    void OnContactPreSolve(const EffectorContact2D&) override {}
    void UpdateEffector(float step) override;
    bool TracksContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    void SetUseGlobalAngle(bool global) { m_UseGlobalAngle = global; }
    float GetForceAngle() const { return m_ForceAngle; }
    void SetForceAngle(float degrees);
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    EffectorForceTarget2D GetForceTarget() const { return m_ForceTarget; }
    // Stored unchecked; a value other than the collider target acts at the centre of mass.
    void SetForceTarget(EffectorForceTarget2D target) { m_ForceTarget = target; }
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);

private:
    bool m_UseGlobalAngle = false;
    float m_ForceAngle = 0.0f;
    float m_ForceMagnitude = 10.0f;
    float m_ForceVariation = 0.0f;
    EffectorForceTarget2D m_ForceTarget = kEffectorForceTargetRigidbody;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
};

// Class 249, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_AreaEffector2D();
} // namespace morix
