#pragma once
// PlatformEffector2D (class 251): turns the solid colliders of its game object into platforms.
// It decides once per contact, at its begin: a contact from outside the surface arc around the
// platform's up direction (one-way) is disabled until it ends, optionally together with every
// later contact of a body that is already passing; a contact within the side arc around either
// side direction loses its friction and bounce unless asked to keep them. Any setting change
// destroys the tracked contacts so that they are judged again when found anew.
//
// Stored form, after Effector2D's: m_RotationalOffset, m_UseOneWay, m_UseOneWayGrouping, align,
// m_SurfaceArc, m_UseSideFriction, m_UseSideBounce, align, m_SideArc. Older data used the names
// "m_OneWay", "m_SideFriction", "m_SideBounce" and "m_SideAngleVariance".
//
// Main thread.

#include "Modules/Physics2D/Effectors/Effector2D.h"

namespace morix
{
class PlatformEffector2D final : public Effector2D
{
public:
    explicit PlatformEffector2D(MemoryLabel label);
    ~PlatformEffector2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void OnContactBegin(const EffectorContact2D& contact) override;
    void OnContactPreSolve(const EffectorContact2D&) override {}
    void UpdateEffector(float) override {}
    bool TracksContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }
    // Wakes the touching bodies, destroys the tracked contacts, then the base's refresh.
    void ReapplyEffector() override;

    // Every setter stores and re-applies.
    float GetRotationalOffset() const { return m_RotationalOffset; }
    void SetRotationalOffset(float degrees);
    bool GetUseOneWay() const { return m_UseOneWay; }
    void SetUseOneWay(bool use);
    bool GetUseOneWayGrouping() const { return m_UseOneWayGrouping; }
    void SetUseOneWayGrouping(bool use);
    float GetSurfaceArc() const { return m_SurfaceArc; }
    void SetSurfaceArc(float degrees);
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    void SetUseSideFriction(bool use);
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    void SetUseSideBounce(bool use);
    float GetSideArc() const { return m_SideArc; }
    void SetSideArc(float degrees);

private:
    float m_RotationalOffset = 0.0f;
    bool m_UseOneWay = true;
    bool m_UseOneWayGrouping = false;
    float m_SurfaceArc = 180.0f;
    bool m_UseSideFriction = false;
    bool m_UseSideBounce = false;
    float m_SideArc = 1.0f;
};

// Class 251, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_PlatformEffector2D();
} // namespace morix
