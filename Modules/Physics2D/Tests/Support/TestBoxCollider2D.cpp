/*
 * Builds one solver box per preparation and can destroy another object in the middle of its own
 * fixture teardown. PrepareShapes reads the size that SetSize stores before it asks for a rebuild;
 * DestroyFixtures deals with the victim and then hands over to the base class.
 */
#include "Modules/Physics2D/Tests/Support/TestBoxCollider2D.h"

#include <cmath>
#include <new>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"

namespace morix::test
{
MORIX_IMPLEMENT_TYPE_RECORD(TestBoxCollider2D);

bool TestBoxCollider2D::PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix)
{
    // Recorded before the checks, so a refused preparation shows its matrix too.
    m_PreparedMatrix = shapeMatrix;
    b2World* world = GetPhysics2DWorld() != nullptr ? GetPhysics2DWorld()->GetSolverWorld() : nullptr;
    // The negated comparisons refuse a NaN size along with zero and negative ones.
    if (world == nullptr || !(m_Size.x > 0.0f) || !(m_Size.y > 0.0f))
    {
        SetErrorState(kColliderErrorNoShapes);
        return false;
    }
    const Vector3f center = shapeMatrix.MultiplyPoint3(Vector3f(GetOffset().x, GetOffset().y, 0.0f));
    const Vector3f xAxis = shapeMatrix.MultiplyVector3(Vector3f(1.0f, 0.0f, 0.0f));
    const Vector3f yAxis = shapeMatrix.MultiplyVector3(Vector3f(0.0f, 1.0f, 0.0f));
    void* memory = world->m_blockAllocator.Allocate(sizeof(b2PolygonShape));
    b2PolygonShape* box = new (memory) b2PolygonShape;
    box->m_radius = b2_polygonRadius;
    // Size (2, 1) under a matrix that scales x by 3 and then turns 90 degrees about z gives xAxis
    // (0, 3, 0), so half extents 3 and 0.5 at angle pi/2. Only x and y count, so a tilt out of the
    // plane narrows the box.
    box->SetAsBox(0.5f * m_Size.x * std::hypot(xAxis.x, xAxis.y), 0.5f * m_Size.y * std::hypot(yAxis.x, yAxis.y), b2Vec2(center.x, center.y),
                  std::atan2(xAxis.y, xAxis.x));
    shapes.push_back(box);
    return true;
}

void TestBoxCollider2D::DestroyFixtures(ColliderDestroyMode2D mode, bool sendExitCallbacks)
{
    if (m_Victim != 0 && !GetFixtures().empty())
    {
        // Cleared before the destruction, which may lead back into this method; the victim goes
        // while this collider's fixtures still exist.
        const InstanceID victim = m_Victim;
        m_Victim = 0;
        if (Object* object = InstanceIDToObject(victim, false))
            DestroyObjectImmediate(object);
    }
    Collider2D::DestroyFixtures(mode, sendExitCallbacks);
}

void TestBoxCollider2D::SetSize(const Vector2f& size)
{
    m_Size = size;
    RecreateFixtures(nullptr);
}

void RegisterClass_TestBoxCollider2D()
{
    RegisterClass<TestBoxCollider2D>(
        {.className = "TestBoxCollider2D", .module = "Physics2DTests", .classID = 910061, .base = &Collider2D::s_TypeRecord});
}
} // namespace morix::test

namespace morix
{
using test::RegisterClass_TestBoxCollider2D;
}
MORIX_REGISTER_MODULE_CLASS(Physics2DTests, TestBoxCollider2D);
