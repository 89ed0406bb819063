/*
 * Builds one solver circle from a radius and an offset. Loading, fitting to a renderer and setting
 * the radius go through the same clamp, so the stored radius stays within its limits before
 * PrepareShapes scales it. PrepareShapes clamps once more after scaling and leaves the new circle
 * in the caller's array, and the caller frees it.
 */
#include "Modules/Physics2D/Bodies/CircleCollider2D.h"

#include <cmath>
#include <new>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Renderers/RendererBounds.h"
#include "Modules/Physics2D/Bodies/Physics2DWorldHooks.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"

namespace morix
{
namespace
{
// The negated test sends NaN to the minimum along with zero and negative values: -3 gives 0.0001,
// 2000000 gives 1000000.
float ClampRadius(float radius)
{
    if (!(radius > CircleCollider2D::kMinimumRadius))
        return CircleCollider2D::kMinimumRadius;
    return radius > CircleCollider2D::kMaximumRadius ? CircleCollider2D::kMaximumRadius : radius;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(CircleCollider2D);

CircleCollider2D::CircleCollider2D(MemoryLabel label) : Collider2D(label) {}
CircleCollider2D::~CircleCollider2D() = default;

void CircleCollider2D::Reset()
{
    Collider2D::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::ResetDefaults()
{
    AABB bounds;
    if (GetGameObjectPtr() == nullptr || !GetRendererLocalBounds(GetGameObjectPtr(), bounds))
        return;
    // The larger half side is taken: an extent of (1, 2) gives radius 2, which spans the longer
    // side but not the corners of the bounds.
    m_Radius = ClampRadius(std::fmax(bounds.GetExtent().x, bounds.GetExtent().y));
    StoreOffset(Vector2f(bounds.GetCenter().x, bounds.GetCenter().y));
}

void CircleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Radius = ClampRadius(m_Radius);
}

void CircleCollider2D::SetRadius(float radius)
{
    // A NaN radius fails this comparison, goes on to the clamp and is stored as the minimum.
    if (std::fabs(radius - m_Radius) <= 0.000001f)
        return;
    m_Radius = ClampRadius(radius);
    // Without fixtures the new radius just waits for the next creation. This is also the case for
    // a disabled or inactive collider.
    if (GetShapeCount() > 0)
        RecreateFixtures(nullptr);
}

bool CircleCollider2D::PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix)
{
    b2World* world = physics2d_world::SolverWorld();
    if (world == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return false;
    const Vector3f centre = shapeMatrix.MultiplyPoint3(Vector3f(GetOffset().x, GetOffset().y, 0.0f));
    // Only the centre goes through the shape matrix; the radius takes its scale from the
    // transform, since a circle cannot be stretched. A scale of (-3, 2) with radius 0.5 gives
    // max(3, 2) * 0.5 = 1.5.
    const Vector3f scale = GetGameObject().QueryTransform()->GetWorldScaleLossy();
    const float radius = ClampRadius(std::fmax(std::fabs(scale.x), std::fabs(scale.y)) * m_Radius);
    b2CircleShape* circle = new (world->m_blockAllocator.Allocate(sizeof(b2CircleShape))) b2CircleShape;
    circle->m_p.Set(centre.x, centre.y);
    circle->m_radius = radius;
    shapes.push_back(circle);
    return true;
}

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.SetVersion(kVersion);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_Radius, "m_Radius");
        // Only the type tree read kinds look for the old offset field; the other kinds expect the
        // current form.
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
            UpgradeOldCenter(transfer);
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(CircleCollider2D);

void RegisterClass_CircleCollider2D()
{
    RegisterClass<CircleCollider2D>(
        {.className = "CircleCollider2D", .module = "Physics2D", .classID = 58, .base = &Collider2D::s_TypeRecord});
}
} // namespace morix
