#pragma once
// AnchoredJoint2D (class 229, abstract): the joints that join the two bodies at a pair of
// anchors. The anchors are stored unscaled, the own one in the own body's space, the connected
// one in the connected body's space (world space without one); both are scaled component-wise
// by the lossy world scale of their transform when the solver joint is made. With automatic
// configuration the connected anchor is worked out from the poses at every creation and
// written back, so it follows the bodies whenever the joint is made again.
//
// Stored form, after Joint2D's: m_AutoConfigureConnectedAnchor, align, m_Anchor,
// m_ConnectedAnchor. Stored versions up to 3 load without automatic configuration.
//
// Main thread.

#include "Modules/Physics2D/Joints/Joint2D.h"

namespace morix
{
struct b2Vec2;

class AnchoredJoint2D : public Joint2D
{
public:
    explicit AnchoredJoint2D(MemoryLabel label);
    ~AnchoredJoint2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;

    // Store without a check; a live joint is made again.
    virtual void SetAnchor(const Vector2f& anchor);
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool autoConfigure);

    // The solver's local anchors of both bodies; with automatic configuration the connected
    // anchor is stored from them.
    void ComputeLocalAnchors(b2Vec2& localAnchorA, b2Vec2& localAnchorB);
    // The distance between the world points of the two local anchors.
    float ComputeWorldAnchorDistance(const b2Vec2& localAnchorA, const b2Vec2& localAnchorB) const;

protected:
    void StoreAutoConfigureConnectedAnchor(bool autoConfigure) { m_AutoConfigureConnectedAnchor = autoConfigure; }

private:
    bool m_AutoConfigureConnectedAnchor = true;
    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
};

// Class 229, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_AnchoredJoint2D();
} // namespace morix
