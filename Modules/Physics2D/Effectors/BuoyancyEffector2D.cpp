/*
 * Floats dynamic bodies by clipping each touching shape at a horizontal line and applying forces
 * at the centroid of the part below it. UpdateEffector works out the flow, the line's height and
 * gravity once per step, then takes the contact records one at a time, with no grouping by body.
 * ComputeSubmergedArea gives it the area and centroid: circles by formula, polygons and capsules
 * through SubmergedPolygon. Area drives everything after that, since buoyancy, flow and the
 * uncapped drags are all proportional to it.
 */
#include "Modules/Physics2D/Effectors/BuoyancyEffector2D.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"

namespace morix
{
namespace
{
// Serves three tests: how far below the line a vertex must be to count as submerged, the shortest
// capsule axis that is normalised, and the smallest area that receives forces.
constexpr float kSubmergedEpsilon = 1.1920929e-7f;
constexpr float kOneThird = 0.33333334f;

// The submerged part of a convex polygon of body-space vertices; a polygon entirely below the
// line takes the cached area and centre.
void SubmergedPolygon(const b2Vec2* vertices, int32_t count, const b2MassData& cached, const b2Transform& transform, float surface,
                      float& area, b2Vec2& centroid)
{
    area = 0.0f;
    // World up expressed in body space, so the vertices can stay untransformed. Each depth is then
    // the vertex's world height minus the surface, negative under the line: with the surface at 2,
    // an unrotated body at y = 5 and a vertex at local y = -4, it is -4 - (2 - 5) = -1.
    const b2Vec2 up(transform.q.s, transform.q.c);
    const float offset = surface - transform.p.y;
    // A fixed buffer, so count must not exceed b2_maxPolygonVertices.
    float depths[b2_maxPolygonVertices];
    for (int32_t i = 0; i < count; ++i)
        depths[i] = b2Dot(up, vertices[i]) - offset;

    int32_t entry = -1;
    int32_t exit = -1;
    int32_t crossings = 0;
    // Finds the edges that cross the line, each named by its first vertex: entry goes from dry to
    // submerged, exit from submerged to dry. The closing edge from the last vertex to the first is
    // not visited here. A convex outline crosses a line at most twice.
    for (int32_t i = 1; i < count; ++i)
    {
        const bool submerged = depths[i] < -kSubmergedEpsilon;
        const bool previousSubmerged = depths[i - 1] < -kSubmergedEpsilon;
        if (submerged && !previousSubmerged)
        {
            entry = i - 1;
            ++crossings;
        }
        else if (!submerged && previousSubmerged)
        {
            exit = i - 1;
            ++crossings;
        }
    }
    if (crossings == 0)
    {
        // With no change of side all vertices agree, so the last one speaks for all. Entirely dry
        // leaves area at 0 and the centroid as the caller set it.
        if (depths[count - 1] < -kSubmergedEpsilon)
        {
            area = cached.area;
            centroid = b2Mul(transform, cached.center);
        }
        return;
    }
    // A single crossing means that the other one lies on the closing edge. For a unit square with
    // its first two vertices under the line, exit is 1 and entry becomes 3.
    if (crossings == 1)
    {
        if (entry == -1)
            entry = count - 1;
        else
            exit = count - 1;
    }
    const int32_t entryNext = (entry + 1) % count;
    const int32_t exitNext = (exit + 1) % count;
    // The fraction along the edge at which the depth reaches 0: depths 1 and -1 give 0.5. The two
    // ends lie on different sides of the tolerance, so the divisor is not 0.
    const float entryLambda = -depths[entry] / (depths[entryNext] - depths[entry]);
    const float exitLambda = -depths[exit] / (depths[exitNext] - depths[exit]);
    const b2Vec2 entryPoint = (1.0f - entryLambda) * vertices[entry] + entryLambda * vertices[entryNext];
    const b2Vec2 exitPoint = (1.0f - exitLambda) * vertices[exit] + exitLambda * vertices[exitNext];

    // Sums a fan of triangles around entryPoint, through the submerged vertices and ending at
    // exitPoint. Vertices must run counter-clockwise for the areas to be positive. The unit square
    // cut through its middle gives two triangles of 0.25, so area 0.5 and a centroid 0.25 below
    // the line.
    b2Vec2 centre(0.0f, 0.0f);
    b2Vec2 second = vertices[entryNext];
    for (int32_t i = entryNext; i != exitNext;)
    {
        i = (i + 1) % count;
        const b2Vec2 third = i == exitNext ? exitPoint : vertices[i];
        const float triangle = 0.5f * b2Cross(second - entryPoint, third - entryPoint);
        area += triangle;
        centre += triangle * kOneThird * (entryPoint + second + third);
        second = third;
    }
    // The weighted sum is in body space; dividing by the area gives the centroid, which is then
    // taken to world space.
    centroid = b2Mul(transform, b2Vec2(centre.x / area, centre.y / area));
}
} // namespace

// True says only that the shape kind can be measured; the area may still be 0, so callers must
// test it as well. The centroid starts at the body's origin, which gives it a value even when
// nothing is submerged.
bool ComputeSubmergedArea(const b2Shape& shape, const b2MassData& cached, const b2Transform& transform, float surface, float& area,
                          b2Vec2& centroid)
{
    area = 0.0f;
    centroid = transform.p;
    switch (shape.GetType())
    {
    case b2Shape::e_circle:
    {
        const b2CircleShape& circle = static_cast<const b2CircleShape&>(shape);
        const float radius = circle.m_radius;
        const b2Vec2 centre = b2Mul(transform, circle.m_p);
        // Positive when the centre is under the surface, the opposite sign to the depths in
        // SubmergedPolygon.
        const float depth = surface - centre.y;
        centroid = centre;
        if (depth < -radius + FLT_MIN)
            return true;
        const float squared = radius * radius;
        if (depth > radius)
        {
            area = 3.1415927f * squared;
            return true;
        }
        // Area of the circular segment below the line. At depth 0 the second term vanishes and the
        // first leaves half the disc; the branches above keep depth / radius within the range of
        // asin.
        area = squared * (std::asin(depth / radius) + 1.5707964f) + depth * std::sqrt(squared - depth * depth);
        // The centroid lies straight below the centre. For radius 1 at depth 0 the drop is 0.667 /
        // 1.571, about 0.424.
        centroid = b2Vec2(centre.x, centre.y - (2.0f / 3.0f) * std::pow(squared - depth * depth, 1.5f) / area);
        return true;
    }
    case b2Shape::e_polygon:
    {
        const b2PolygonShape& polygon = static_cast<const b2PolygonShape&>(shape);
        SubmergedPolygon(polygon.m_vertices, polygon.m_count, cached, transform, surface, area, centroid);
        return true;
    }
    case b2Shape::e_capsule:
    {
        // The rectangle around the capsule, ends squared off.
        const b2CapsuleShape& capsule = static_cast<const b2CapsuleShape&>(shape);
        const float radius = capsule.m_radius;
        b2Vec2 axis = capsule.m_vertex2 - capsule.m_vertex1;
        const float length = axis.Length();
        // A capsule whose ends coincide keeps its raw axis, which avoids a division by zero.
        if (length >= kSubmergedEpsilon)
            axis = b2Vec2(axis.x / length, axis.y / length);
        const b2Vec2 side(-axis.y, axis.x);
        // Listed counter-clockwise, as the fan in SubmergedPolygon needs. The rectangle is used
        // only for a partly submerged capsule; one wholly under takes the cached mass data
        // instead.
        const b2Vec2 corners[4] = {
            capsule.m_vertex1 - radius * axis + radius * side,
            capsule.m_vertex1 - radius * axis - radius * side,
            capsule.m_vertex2 + radius * axis - radius * side,
            capsule.m_vertex2 + radius * axis + radius * side,
        };
        SubmergedPolygon(corners, 4, cached, transform, surface, area, centroid);
        return true;
    }
    default: return false;
    }
}

MORIX_IMPLEMENT_TYPE_RECORD(BuoyancyEffector2D);

BuoyancyEffector2D::BuoyancyEffector2D(MemoryLabel label) : Effector2D(label) {}
BuoyancyEffector2D::~BuoyancyEffector2D() = default;

void BuoyancyEffector2D::Reset()
{
    Effector2D::Reset();
    m_SurfaceLevel = 0.0f;
    m_Density = 2.0f;
    m_LinearDrag = 5.0f;
    m_AngularDrag = 5.0f;
    m_FlowAngle = 0.0f;
    m_FlowMagnitude = 0.0f;
    m_FlowVariation = 0.0f;
}

// Applies the setters' ranges to values that Transfer stored unclamped. Density and both drags may
// not be negative; level and flow may.
void BuoyancyEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_SurfaceLevel = ClampEffector2DValue(m_SurfaceLevel, -kEffector2DValueLimit, kEffector2DValueLimit);
    m_Density = ClampEffector2DValue(m_Density, 0.0f, kEffector2DValueLimit);
    m_LinearDrag = ClampEffector2DValue(m_LinearDrag, 0.0f, kEffector2DValueLimit);
    m_AngularDrag = ClampEffector2DValue(m_AngularDrag, 0.0f, kEffector2DValueLimit);
    m_FlowAngle = ClampEffector2DValue(m_FlowAngle, -kEffector2DAngleLimit, kEffector2DAngleLimit);
    m_FlowMagnitude = ClampEffector2DValue(m_FlowMagnitude, -kEffector2DValueLimit, kEffector2DValueLimit);
    m_FlowVariation = ClampEffector2DValue(m_FlowVariation, -kEffector2DValueLimit, kEffector2DValueLimit);
}

void BuoyancyEffector2D::SetSurfaceLevel(float level) { m_SurfaceLevel = ClampEffector2DValue(level, -kEffector2DValueLimit, kEffector2DValueLimit); }
void BuoyancyEffector2D::SetLinearDrag(float drag) { m_LinearDrag = ClampEffector2DValue(drag, 0.0f, kEffector2DValueLimit); }
void BuoyancyEffector2D::SetAngularDrag(float drag) { m_AngularDrag = ClampEffector2DValue(drag, 0.0f, kEffector2DValueLimit); }
void BuoyancyEffector2D::SetFlowAngle(float degrees) { m_FlowAngle = ClampEffector2DValue(degrees, -kEffector2DAngleLimit, kEffector2DAngleLimit); }
void BuoyancyEffector2D::SetFlowMagnitude(float magnitude)
{
    m_FlowMagnitude = ClampEffector2DValue(magnitude, -kEffector2DValueLimit, kEffector2DValueLimit);
}
void BuoyancyEffector2D::SetFlowVariation(float variation)
{
    m_FlowVariation = ClampEffector2DValue(variation, -kEffector2DValueLimit, kEffector2DValueLimit);
}

// A resting body floats at a depth balanced for the old density, so it is woken to settle anew.
// The other setters only store their value.
void BuoyancyEffector2D::SetDensity(float density)
{
    m_Density = ClampEffector2DValue(density, 0.0f, kEffector2DValueLimit);
    WakeContactBodies();
}

void BuoyancyEffector2D::UpdateEffector(float step)
{
    // One draw per step, shared by all records. The flow angle is a world angle; the object's
    // rotation is not added.
    const float flowMagnitude = m_FlowMagnitude + m_FlowVariation * DrawVariation();
    const float flowAngle = m_FlowAngle * kEffector2DDegreesToRadians;
    const b2Vec2 flow(std::cos(flowAngle) * flowMagnitude, std::sin(flowAngle) * flowMagnitude);

    float surface = 0.0f;
    // The level is in local units and follows the object's height and vertical scale: position 3,
    // scale 2 and level 0.5 put the line at y = 4. Rotation does not tilt it, and without a
    // Transform it stays at 0.
    if (const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr)
        surface = transform->GetPosition().y + transform->GetWorldScaleLossy().y * m_SurfaceLevel;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without settings gravity is zero, which removes the buoyancy but leaves flow and drag.
    const Vector2f gravityVector = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, 0.0f);
    const b2Vec2 gravity(gravityVector.x, gravityVector.y);

    for (const EffectorContact2D& record : m_Contacts)
    {
        b2Body* body = record.otherBody;
        const b2Fixture* fixture = record.otherFixture;
        // The null test must come first, as the rest reads the body. Shapes without area have
        // nothing to submerge.
        if (body == nullptr || body->GetType() != b2_dynamicBody || fixture->IsSensor() || fixture->GetMassData().area == 0.0f)
            continue;
        const Rigidbody2D* rigidbody = static_cast<const Rigidbody2D*>(body->GetUserData());
        // Under automatic mass a shape of density 0 is left out altogether, drag included.
        if (rigidbody != nullptr && rigidbody->GetUseAutoMass() && rigidbody->GetBodyType() == kRigidbodyType2DDynamic && fixture->GetDensity() == 0.0f)
            continue;
        float area = 0.0f;
        b2Vec2 centroid;
        if (!ComputeSubmergedArea(*fixture->GetShape(), fixture->GetMassData(), body->GetTransform(), surface, area, centroid))
            continue;
        // Also keeps the centroid of a vanishing area, which came from a division by that area,
        // out of the sums below.
        if (area < kSubmergedEpsilon)
            continue;

        const b2Vec2& centre = body->GetWorldCenter();
        const b2Vec2& velocity = body->GetLinearVelocity();
        const float spin = body->GetAngularVelocity();
        // Velocity of the body at the centroid, spin included: a spin of 2 with the centroid 0.5
        // to the right of the centre adds 1 upward. The effector's own body, if there is one, is
        // subtracted at the same point, so a body carried along with it feels no drag.
        b2Vec2 relative(velocity.x - spin * (centroid.y - centre.y), velocity.y + spin * (centroid.x - centre.x));
        if (const b2Body* self = record.selfBody)
        {
            const b2Vec2& selfCentre = self->GetWorldCenter();
            const b2Vec2& selfVelocity = self->GetLinearVelocity();
            const float selfSpin = self->GetAngularVelocity();
            relative -= b2Vec2(selfVelocity.x - selfSpin * (centroid.y - selfCentre.y), selfVelocity.y + selfSpin * (centroid.x - selfCentre.x));
        }
        const float gravityScale = rigidbody != nullptr ? rigidbody->GetGravityScale() : body->m_gravityScale;
        // The cap of mass / step keeps one record's linear drag from more than cancelling the
        // relative velocity in a step. With mass 1 and step 0.02 it is 50, far above a drag of 5
        // on area 0.5, which is 2.5.
        const float drag = std::fmin(body->GetMass() / step, m_LinearDrag * area);
        // Buoyancy points against gravity: density 2, area 0.5, scale 1 and gravity -9.81 give
        // 9.81 upward. Flow grows with the area too, so a barely dipped shape is hardly carried
        // along.
        const b2Vec2 force = area * flow - (m_Density * area * gravityScale) * gravity - drag * relative;
        if (force.LengthSquared() > b2_linearSleepTolerance * b2_linearSleepTolerance)
            body->ApplyForce(force, centroid);
        // Capped like the linear drag, here by inertia / step, so that one torque cannot reverse
        // the spin. It works against the body's own spin, not the spin relative to the effector's
        // body.
        const float angularDrag = std::fmin(body->m_I / step, m_AngularDrag * area);
        const float torque = -spin * angularDrag;
        if (torque * torque > b2_angularSleepTolerance * b2_angularSleepTolerance)
            body->ApplyTorque(torque);
    }
}

template<class TransferFunction>
void BuoyancyEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        // The order of these calls is the stored order; the values are floats throughout, so no
        // alignment step is needed.
        transfer.Transfer(m_SurfaceLevel, "m_SurfaceLevel");
        transfer.Transfer(m_Density, "m_Density");
        transfer.Transfer(m_LinearDrag, "m_LinearDrag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
        transfer.Transfer(m_FlowAngle, "m_FlowAngle");
        transfer.Transfer(m_FlowMagnitude, "m_FlowMagnitude");
        transfer.Transfer(m_FlowVariation, "m_FlowVariation");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(BuoyancyEffector2D);

void RegisterClass_BuoyancyEffector2D()
{
    RegisterClass<BuoyancyEffector2D>(
        {.className = "BuoyancyEffector2D", .module = "Physics2D", .classID = 253, .base = &Effector2D::s_TypeRecord, .flags = kClassSealed});
}
} // namespace morix
