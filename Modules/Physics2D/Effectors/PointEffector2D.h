#pragma once
// PointEffector2D (class 250): attracts (negative magnitude) or repels every dynamic body
// touching the effector's colliders from a source point, with a force that is constant or falls
// off linearly or with the square of the scaled distance (clamped to at least 1 first), plus
// drag. A body of several touching shapes gets the mean of their forces at the mean target.
//
// Stored form, after Effector2D's: m_ForceMagnitude, m_ForceVariation, m_DistanceScale,
// m_ForceSource, m_ForceTarget, m_ForceMode, m_Drag, m_AngularDrag.
//
// Main thread.

#include "Modules/Physics2D/Effectors/AreaEffector2D.h"

namespace morix
{
// Where the point effector's force comes from.
enum EffectorForceSource2D : int32_t
{
    kEffectorForceSourceRigidbody = 0,
    kEffectorForceSourceCollider = 1,
};

// How the point effector's force falls off with distance.
enum EffectorForceMode2D : int32_t
{
    kEffectorForceModeConstant = 0,
    kEffectorForceModeInverseLinear = 1,
    kEffectorForceModeInverseSquared = 2,
};

class PointEffector2D final : public Effector2D
{
public:
    // Distances below this count as zero and keep their length.
    static constexpr float kCoincidentDistance = 1.1920929e-7f;

    explicit PointEffector2D(MemoryLabel label);
    ~PointEffector2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void OnContactBegin(const EffectorContact2D&) override {}
    void OnContactPreSolve(const EffectorContact2D&) override {}
    void UpdateEffector(float step) override;
    bool TracksContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }

    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    float GetDistanceScale() const { return m_DistanceScale; }
    void SetDistanceScale(float scale);
    // The three selectors are stored unchecked; an unknown mode applies the unit direction.
    EffectorForceSource2D GetForceSource() const { return m_ForceSource; }
    void SetForceSource(EffectorForceSource2D source) { m_ForceSource = source; }
    EffectorForceTarget2D GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(EffectorForceTarget2D target) { m_ForceTarget = target; }
    EffectorForceMode2D GetForceMode() const { return m_ForceMode; }
    void SetForceMode(EffectorForceMode2D mode) { m_ForceMode = mode; }
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);

private:
    float m_ForceMagnitude = -10.0f;
    float m_ForceVariation = 0.0f;
    float m_DistanceScale = 1.0f;
    EffectorForceSource2D m_ForceSource = kEffectorForceSourceRigidbody;
    EffectorForceTarget2D m_ForceTarget = kEffectorForceTargetRigidbody;
    EffectorForceMode2D m_ForceMode = kEffectorForceModeConstant;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
};

// Class 250, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_PointEffector2D();
} // namespace morix
