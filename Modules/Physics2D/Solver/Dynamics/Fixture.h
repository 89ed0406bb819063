#pragma once
// A fixture: a body's own copy of a shape with its material, collision filter, sensor flag and
// one broad-phase proxy per shape child.

#include <cstdint>

#include "Modules/Physics2D/Solver/Collision/Shapes/Shape.h"

namespace morix
{
class b2BlockAllocator;
class b2Body;
class b2BroadPhase;
class b2Fixture;

struct b2Filter
{
    uint16_t categoryBits = 0x0001;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
};

struct b2FixtureDef
{
    const b2Shape* shape = nullptr;
    void* userData = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    b2Filter filter;
};

// The broad phase's user data of one shape child.
struct b2FixtureProxy
{
    b2AABB aabb;
    b2Fixture* fixture;
    int32_t childIndex;
    int32_t proxyId;
};

class b2Fixture
{
public:
    // Empty, with the default filter; temporary fixtures of the shape queries start so.
    b2Fixture();

    b2Shape::Type GetType() const { return m_shape->GetType(); }
    b2Shape* GetShape() { return m_shape; }
    const b2Shape* GetShape() const { return m_shape; }
    b2Body* GetBody() { return m_body; }
    const b2Body* GetBody() const { return m_body; }
    b2Fixture* GetNext() { return m_next; }
    bool IsSensor() const { return m_isSensor; }
    const b2Filter& GetFilterData() const { return m_filter; }
    float GetDensity() const { return m_density; }
    float GetFriction() const { return m_friction; }
    float GetRestitution() const { return m_restitution; }
    void* GetUserData() const { return m_userData; }
    int32_t GetProxyCount() const { return m_proxyCount; }
    const b2FixtureProxy* GetProxies() const { return m_proxies; }
    const b2MassData& GetMassData() const { return m_massData; }

    void SetSensor(bool sensor);
    void SetFilterData(const b2Filter& filter);
    // Filtering runs again for the fixture's contacts, and its proxies look for pairs again.
    void Refilter();
    void SetDensity(float density) { m_density = density; }
    void SetFriction(float friction) { m_friction = friction; }
    void SetRestitution(float restitution) { m_restitution = restitution; }

    void Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def);
    void Destroy(b2BlockAllocator* allocator);
    void CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf);
    void DestroyProxies(b2BroadPhase* broadPhase);
    void Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2);
    void Dump(int32_t bodyIndex);

    b2MassData m_massData;
    float m_density;
    b2Fixture* m_next;
    b2Body* m_body;
    b2Shape* m_shape;
    float m_friction;
    float m_restitution;
    b2FixtureProxy* m_proxies;
    int32_t m_proxyCount;
    b2Filter m_filter;
    bool m_isSensor;
    void* m_userData;
    // The sizes the shape copy and the proxy array were taken with, so that both go back whole
    // whatever the shape's type.
    int32_t m_shapeSize;
    int32_t m_proxyCapacity;
};

// The block size of a shape copy of the type (0 for a type the solver does not know).
int32_t b2ShapeBlockSize(b2Shape::Type type);
} // namespace morix
