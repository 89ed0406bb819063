#pragma once
// FixedJoint (class 138): welds its body to the connected body, or to the world, in the pose the
// two have when the joint is built. No settings of its own; the anchor stays at the body's
// origin (Reset never moves it onto the renderer bounds).
//
// Stored form (no version): the Component part, "m_ConnectedBody", then the joint's tail block.
// Anchor, axis and the auto-configure flag are not stored.
//
// Main thread.

#include "Modules/Physics/Joints/Joint.h"

namespace morix
{
class FixedJoint final : public Joint
{
public:
    explicit FixedJoint(MemoryLabel label);
    ~FixedJoint() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void BuildJoint() override;
    void RefreshFrames(JointFrameParts parts) override;
};

void RegisterClass_FixedJoint();
} // namespace morix
