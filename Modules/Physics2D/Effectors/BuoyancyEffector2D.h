#pragma once
// BuoyancyEffector2D (class 253): the region of its colliders is a fluid below a horizontal
// surface line. Each step every shape of a dynamic body touching it is clipped at the line; at
// the centroid of the submerged part act the buoyancy against gravity (fluid density times
// submerged area), the flow force and a drag relative to the effector's own body, and a drag
// torque. A net force or torque within the solver's sleep tolerances is not applied, so resting
// bodies are not kept awake.
//
// Stored form, after Effector2D's: m_SurfaceLevel, m_Density, m_LinearDrag, m_AngularDrag,
// m_FlowAngle, m_FlowMagnitude, m_FlowVariation.
//
// Main thread.

#include "Modules/Physics2D/Effectors/Effector2D.h"
#include "Modules/Physics2D/Solver/Common/Math.h"

namespace morix
{
class b2Shape;
struct b2MassData;

// The part of a shape below the horizontal line y = surface under a body transform; edges and
// chains have none (false).
bool ComputeSubmergedArea(const b2Shape& shape, const b2MassData& cached, const b2Transform& transform, float surface, float& area,
                          b2Vec2& centroid);

class BuoyancyEffector2D final : public Effector2D
{
public:
    explicit BuoyancyEffector2D(MemoryLabel label);
    ~BuoyancyEffector2D() override;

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

    float GetSurfaceLevel() const { return m_SurfaceLevel; }
    void SetSurfaceLevel(float level);
    float GetDensity() const { return m_Density; }
    // Clamped, stored, and every touching body woken.
    void SetDensity(float density);
    float GetLinearDrag() const { return m_LinearDrag; }
    void SetLinearDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetFlowAngle() const { return m_FlowAngle; }
    void SetFlowAngle(float degrees);
    float GetFlowMagnitude() const { return m_FlowMagnitude; }
    void SetFlowMagnitude(float magnitude);
    float GetFlowVariation() const { return m_FlowVariation; }
    void SetFlowVariation(float variation);

private:
    float m_SurfaceLevel = 0.0f;
    float m_Density = 2.0f;
    float m_LinearDrag = 5.0f;
    float m_AngularDrag = 5.0f;
    float m_FlowAngle = 0.0f;
    float m_FlowMagnitude = 0.0f;
    float m_FlowVariation = 0.0f;
};

// Class 253, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_BuoyancyEffector2D();
} // namespace morix
