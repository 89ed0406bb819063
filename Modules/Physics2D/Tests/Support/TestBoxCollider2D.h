#pragma once
// A collider of the tests only: one box of the given size around the collider's offset, made
// with the solver's box routine from the centre, angle and axis lengths the shape matrix gives
// it. Its capability can be chosen, and it can destroy another object when its fixtures are
// destroyed or rebuilt (the re-entrant destruction a body's teardown must survive).

#include "Modules/Physics2D/Bodies/Collider2D.h"

namespace morix::test
{
class TestBoxCollider2D final : public Collider2D
{
public:
    explicit TestBoxCollider2D(MemoryLabel label) : Collider2D(label) {}
    ~TestBoxCollider2D() override = default;

    MORIX_DECLARE_TYPE_RECORD();

    CompositeCapability2D GetCompositeCapability() const override { return m_Capability; }
    bool PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix) override;
    void DestroyFixtures(ColliderDestroyMode2D mode, bool sendExitCallbacks) override;

    void SetCapability(CompositeCapability2D capability) { m_Capability = capability; }
    // Rebuilds the fixtures.
    void SetSize(const Vector2f& size);
    // Destroyed (immediately) the next time this collider's fixtures go.
    void SetVictim(InstanceID victim) { m_Victim = victim; }
    // The shape matrix of the last preparation.
    const Matrix4x4f& GetPreparedMatrix() const { return m_PreparedMatrix; }

private:
    Vector2f m_Size = Vector2f(1.0f, 1.0f);
    CompositeCapability2D m_Capability = kCompositeCapabilityNone;
    InstanceID m_Victim = 0;
    Matrix4x4f m_PreparedMatrix;
};

void RegisterClass_TestBoxCollider2D();
} // namespace morix::test
