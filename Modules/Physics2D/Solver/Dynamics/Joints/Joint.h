#pragma once
// The common record of every joint with its list links, as far as bodies and contacts read it.
// The kinds and their factory build on it.

#include <cstdint>

namespace morix
{
class b2Body;
class b2Joint;

enum b2JointType : int32_t
{
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_prismaticJoint = 2,
    e_distanceJoint = 3,
    e_pulleyJoint = 4,
    e_mouseJoint = 5,
    e_gearJoint = 6,
    e_wheelJoint = 7,
    e_weldJoint = 8,
    e_frictionJoint = 9,
    e_ropeJoint = 10,
    e_motorJoint = 11
};

// One node of a body's joint list.
struct b2JointEdge
{
    b2Body* other;
    b2Joint* joint;
    b2JointEdge* prev;
    b2JointEdge* next;
};

class b2Joint
{
public:
    virtual ~b2Joint() = default;

    b2JointType m_type = e_unknownJoint;
    b2Joint* m_prev = nullptr;
    b2Joint* m_next = nullptr;
    b2JointEdge m_edgeA{};
    b2JointEdge m_edgeB{};
    b2Body* m_bodyA = nullptr;
    b2Body* m_bodyB = nullptr;
    int32_t m_index = 0;
    bool m_islandFlag = false;
    bool m_collideConnected = false;
    void* m_userData = nullptr;
};
} // namespace morix
