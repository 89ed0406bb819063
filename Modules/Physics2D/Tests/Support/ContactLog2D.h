#pragma once
// A component of the tests that hears the six collision and trigger messages and writes each
// into one log as "<game object>.<message>" with, for collisions, the receiving side's game
// object and the number of contact points the event carries ("Box.Enter(Box,2)"), and for
// triggers the other collider's game object ("Box.TriggerEnter(Ground)"). A breaking joint's
// message is written as "<game object>.JointBreak(<joint class>)"; what the receiver then does
// to the joint is chosen by SetJointBreakReaction.

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Modules/Physics2D/Contacts/CollisionObjects2D.h"

namespace morix::test
{
class ContactLog2D final : public Component
{
public:
    explicit ContactLog2D(MemoryLabel label) : Component(label) {}
    ~ContactLog2D() override = default;

    MORIX_DECLARE_TYPE_RECORD();
    static void InitializeClass();

    // The log since the last take, entries separated by spaces.
    static std::string Take();
    static void Add(const std::string& entry);
    enum JointBreakReaction
    {
        kJointBreakLogOnly,
        kJointBreakDisable,
        kJointBreakDestroyImmediate,
    };
    static void SetJointBreakReaction(JointBreakReaction reaction);
    // The collision records made for each collision message heard since the last take, in order.
    static std::vector<Collision2DRecord> TakeRecords();
};

void RegisterClass_ContactLog2D();
} // namespace morix::test
