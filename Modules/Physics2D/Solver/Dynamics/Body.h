#pragma once
// A rigid body of a world: its pose and motion, its mass from its fixtures and its owner, its
// fixtures, joint edges and contact edges, and the wake rule every other part follows (a
// static body is never awake).

#include <cstdint>

#include "Modules/Physics2D/Solver/Collision/Shapes/Shape.h"
#include "Modules/Physics2D/Solver/Common/Math.h"

namespace morix
{
class b2Fixture;
class b2World;
struct b2ContactEdge;
struct b2FixtureDef;
struct b2JointEdge;

enum b2BodyType : int32_t
{
    b2_staticBody = 0,
    b2_kinematicBody = 1,
    b2_dynamicBody = 2
};

struct b2BodyDef
{
    b2BodyType type = b2_staticBody;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    float angle = 0.0f;
    b2Vec2 linearVelocity = b2Vec2(0.0f, 0.0f);
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool bullet = false;
    bool active = true;
    void* userData = nullptr;
    float gravityScale = 1.0f;
};

class b2Body
{
public:
    enum Flags : uint16_t
    {
        e_islandFlag = 0x0001,
        e_awakeFlag = 0x0002,
        e_autoSleepFlag = 0x0004,
        e_bulletFlag = 0x0008,
        e_fixedRotationFlag = 0x0010,
        e_activeFlag = 0x0020,
        e_startAsleepFlag = 0x0400,
        // Fixed rotation changed while the world was locked: the owner's constraint rebuild,
        // which creates and destroys joints, waits for ApplyPendingConstraints.
        e_pendingConstraintsFlag = 0x0800
    };

    b2Body(const b2BodyDef* def, b2World* world);
    ~b2Body();
    b2Body(const b2Body&) = delete;
    b2Body& operator=(const b2Body&) = delete;

    // Null while the world is locked.
    b2Fixture* CreateFixture(const b2FixtureDef* def, bool resetMass = true);
    b2Fixture* CreateFixture(const b2Shape* shape, float density);
    void DestroyFixture(b2Fixture* fixture, bool resetMass = true);

    void ResetMassData();
    void SetMassData(const b2MassData* data);
    void GetMassData(b2MassData* data) const;
    void SetType(b2BodyType type);
    void SetTransform(const b2Vec2& position, float angle);
    void SetActive(bool flag);
    void SetFixedRotation(bool flag);
    void SetAwake(bool flag);
    bool ShouldCollide(const b2Body* other) const;
    // The owner's constraint rebuild that SetFixedRotation deferred while the world was locked;
    // the world runs it for every body once a step has unlocked it.
    void ApplyPendingConstraints();

    void SetLinearVelocity(const b2Vec2& v);
    void SetAngularVelocity(float omega);
    void ApplyForce(const b2Vec2& force, const b2Vec2& point);
    void ApplyTorque(float torque);
    void ApplyLinearImpulse(const b2Vec2& impulse, const b2Vec2& point);

    void SynchronizeFixtures();
    void SynchronizeTransform();
    void Advance(float alpha);
    void Dump();

    b2BodyType GetType() const { return m_type; }
    const b2Transform& GetTransform() const { return m_xf; }
    const b2Vec2& GetPosition() const { return m_xf.p; }
    float GetAngle() const { return m_sweep.a; }
    const b2Vec2& GetWorldCenter() const { return m_sweep.c; }
    const b2Vec2& GetLocalCenter() const { return m_sweep.localCenter; }
    const b2Vec2& GetLinearVelocity() const { return m_linearVelocity; }
    float GetAngularVelocity() const { return m_angularVelocity; }
    float GetMass() const { return m_mass; }
    // About the body origin.
    float GetInertia() const { return m_I + m_mass * b2Dot(m_sweep.localCenter, m_sweep.localCenter); }
    bool IsAwake() const { return (m_flags & e_awakeFlag) != 0; }
    bool IsActive() const { return (m_flags & e_activeFlag) != 0; }
    bool IsFixedRotation() const { return (m_flags & e_fixedRotationFlag) != 0; }
    bool IsSleepingAllowed() const { return (m_flags & e_autoSleepFlag) != 0; }
    bool IsBullet() const { return (m_flags & e_bulletFlag) != 0; }
    b2Fixture* GetFixtureList() { return m_fixtureList; }
    b2ContactEdge* GetContactList() { return m_contactList; }
    b2JointEdge* GetJointList() { return m_jointList; }
    b2Body* GetNext() { return m_next; }
    void* GetUserData() const { return m_userData; }
    b2World* GetWorld() { return m_world; }

    b2BodyType m_type;
    uint16_t m_flags;
    int32_t m_islandIndex;
    b2Transform m_xf;
    b2Sweep m_sweep;
    b2Vec2 m_linearVelocity;
    float m_angularVelocity;
    b2Vec2 m_force;
    float m_torque;
    b2World* m_world;
    b2Body* m_prev;
    b2Body* m_next;
    b2Fixture* m_fixtureList;
    int32_t m_fixtureCount;
    b2JointEdge* m_jointList;
    b2ContactEdge* m_contactList;
    float m_mass, m_invMass;
    float m_I, m_invI;
    float m_linearDamping;
    float m_angularDamping;
    float m_gravityScale;
    float m_sleepTime;
    void* m_userData;

private:
    // Steps 1 to 9 of the mass computation; the owner's constraint rebuild is the caller's.
    void ComputeMass();
    void UpdateOwnerConstraints();
    void DestroyContacts();
    void TouchProxies();
};

inline void b2Body::SetAwake(bool flag)
{
    if (flag && m_type != b2_staticBody)
    {
        if ((m_flags & e_awakeFlag) == 0)
        {
            m_flags |= e_awakeFlag;
            m_sleepTime = 0.0f;
        }
        return;
    }
    m_flags &= ~e_awakeFlag;
    m_sleepTime = 0.0f;
    m_linearVelocity.SetZero();
    m_angularVelocity = 0.0f;
    m_force.SetZero();
    m_torque = 0.0f;
}
} // namespace morix
