/*
 * Builds one solver capsule from a size, an offset and a direction. Load and reset paths write the
 * fields directly, while the size and direction setters also call RecreateFixtures, which reaches
 * PrepareShapes through the base class. PrepareShapes pushes the midpoints of the four sides
 * through the shape matrix and measures width and height between the results, so scale and
 * rotation are already in the lengths and axes it works with. The capsule goes back in the
 * caller's array, and the caller frees it.
 */
#include "Modules/Physics2D/Bodies/CapsuleCollider2D.h"

#include <cmath>
#include <new>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Rendering/Renderers/RendererBounds.h"
#include "Modules/Physics2D/Bodies/ColliderSizes.h"
#include "Modules/Physics2D/Bodies/Physics2DWorldHooks.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CapsuleShape.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"

namespace morix
{
namespace
{
// Lengths below one float epsilon count as 0 and leave their axis unnormalised.
constexpr float kLengthEpsilon = 1.1920929e-7f;
// The gap between the end centres of a capsule not longer than it is wide.
constexpr float kCoreLength = 0.0001f;

// The z of the transformed point is dropped because the solver works in the plane. A collider
// tilted about x or y is therefore flattened, and its measured lengths shrink.
Vector2f PointThrough(const Matrix4x4f& matrix, float x, float y)
{
    const Vector3f p = matrix.MultiplyPoint3(Vector3f(x, y, 0.0f));
    return Vector2f(p.x, p.y);
}

// The length of from -> to and the unit axis along it.
float Span(const Vector2f& from, const Vector2f& to, Vector2f& axis)
{
    axis = to - from;
    float length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
    if (length < kLengthEpsilon)
        return 0.0f;
    axis *= 1.0f / length;
    return length;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(CapsuleCollider2D);

CapsuleCollider2D::CapsuleCollider2D(MemoryLabel label) : Collider2D(label) {}
CapsuleCollider2D::~CapsuleCollider2D() = default;

void CapsuleCollider2D::Reset()
{
    Collider2D::Reset();
    m_Size = Vector2f(0.5f, 1.0f);
    m_Direction = kCapsuleDirection2DVertical;
}

void CapsuleCollider2D::ResetDefaults()
{
    AABB bounds;
    if (GetGameObjectPtr() == nullptr || !GetRendererLocalBounds(GetGameObjectPtr(), bounds))
        return;
    // The extent is half the bounds' size, hence the doubling: an extent of (0.5, 1) gives a size
    // of (1, 2). Without a renderer the size and offset stay as they were.
    m_Size = Vector2f(2.0f * bounds.GetExtent().x, 2.0f * bounds.GetExtent().y);
    StoreOffset(Vector2f(bounds.GetCenter().x, bounds.GetCenter().y));
}

void CapsuleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Size = RepairColliderSize(m_Size, kMinimumSize);
    // The unsigned cast lets one comparison catch both sides of the range: a stored -1 becomes
    // 4294967295 and falls back to vertical just like a stored 2.
    if (static_cast<uint32_t>(m_Direction) > kCapsuleDirection2DHorizontal)
        m_Direction = kCapsuleDirection2DVertical;
}

void CapsuleCollider2D::SetSize(const Vector2f& size)
{
    if (!ColliderSizeChanged(m_Size, size))
        return;
    // fmax returns its other argument for a NaN, so a NaN component ends up as the minimum too.
    m_Size = Vector2f(std::fmax(size.x, kMinimumSize), std::fmax(size.y, kMinimumSize));
    RecreateFixtures(nullptr);
}

void CapsuleCollider2D::SetDirection(CapsuleDirection2D direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    RecreateFixtures(nullptr);
}

bool CapsuleCollider2D::PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix)
{
    b2World* world = physics2d_world::SolverWorld();
    if (world == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return false;
    const float ox = GetOffset().x;
    const float oy = GetOffset().y;
    const Vector2f left = PointThrough(shapeMatrix, ox - 0.5f * m_Size.x, oy);
    const Vector2f right = PointThrough(shapeMatrix, ox + 0.5f * m_Size.x, oy);
    const Vector2f bottom = PointThrough(shapeMatrix, ox, oy - 0.5f * m_Size.y);
    const Vector2f top = PointThrough(shapeMatrix, ox, oy + 0.5f * m_Size.y);
    Vector2f axisX, axisY;
    const float width = Span(left, right, axisX);
    const float height = Span(bottom, top, axisY);

    const bool vertical = m_Direction == kCapsuleDirection2DVertical;
    const float across = vertical ? width : height;
    const float along = vertical ? height : width;
    const float radius = 0.5f * across;
    // The negated comparison also rejects a NaN radius. With the limit of 0.0025, a transformed
    // cross size below 0.005 makes no shape and leaves the error state set for this build.
    if (!(radius * radius >= kMinimumRadius * kMinimumRadius))
    {
        SetErrorState(kColliderErrorNoShapes);
        return false;
    }
    // The inset moves each end centre inwards from the end of the capsule. A vertical 1 by 2
    // capsule has radius 0.5 and inset 0.5, so its centres lie 1 apart and the round ends reach
    // the full height. A vertical 2 by 1 capsule would have its centres cross with the inset 1; it
    // gets 0.49995 instead.
    const float inset = along > across ? radius : 0.5f * (along - kCoreLength);
    const Vector2f& start = vertical ? bottom : left;
    const Vector2f& end = vertical ? top : right;
    const Vector2f& axis = vertical ? axisY : axisX;
    const Vector2f first(start.x + axis.x * inset, start.y + axis.y * inset);
    const Vector2f second(end.x - axis.x * inset, end.y - axis.y * inset);

    // The memory must come from the world's block allocator with exactly this size, since
    // Collider2D::DestroyShape returns it there by the shape's type.
    b2CapsuleShape* capsule = new (world->m_blockAllocator.Allocate(sizeof(b2CapsuleShape))) b2CapsuleShape;
    capsule->Set(b2Vec2(first.x, first.y), b2Vec2(second.x, second.y), radius);
    shapes.push_back(capsule);
    return true;
}

template<class TransferFunction>
void CapsuleCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        // The enum travels as a plain 32-bit integer and is written back only when reading. A
        // value out of range is accepted here and repaired in CheckConsistency.
        int32_t direction = m_Direction;
        transfer.Transfer(m_Size, "m_Size", kMetaFlagVectorField);
        transfer.Transfer(direction, "m_Direction");
        if constexpr (TransferFunction::IsReading())
            m_Direction = static_cast<CapsuleDirection2D>(direction);
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(CapsuleCollider2D);

void RegisterClass_CapsuleCollider2D()
{
    RegisterClass<CapsuleCollider2D>(
        {.className = "CapsuleCollider2D", .module = "Physics2D", .classID = 70, .base = &Collider2D::s_TypeRecord});
}
} // namespace morix
