/*
 * Turns a list of local points into one open solver chain. Edits reach the solver by way of
 * RecreateFixtures, while PrepareShapes does the conversion: it offsets and transforms the points,
 * welds near neighbours and appends the chain to the caller's list. Points arrive from SetPoints,
 * a polygon's first path, the renderer's bounds or stored data, and pass through FinitePoint, so
 * the conversion can assume finite input. At least two points must survive welding for a shape to
 * exist.
 */
#include "Modules/Physics2D/Bodies/EdgeCollider2D.h"

#include <cmath>
#include <new>

#include "Foundation/Math/Polygon2D.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Rendering/Renderers/RendererBounds.h"
#include "Modules/Physics2D/Bodies/ColliderGeometry.h"
#include "Modules/Physics2D/Bodies/ColliderSizes.h"
#include "Modules/Physics2D/Bodies/Physics2DWorldHooks.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"

namespace morix
{
namespace
{

// A renderer narrower than this keeps the default points.
constexpr float kMinimumFitExtent = 0.00005025f;

// Both components go together: (NaN, 3) becomes (0, 0), which keeps the point count unchanged.
Vector2f FinitePoint(const Vector2f& point) { return std::isfinite(point.x) && std::isfinite(point.y) ? point : Vector2f(0.0f, 0.0f); }
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(EdgeCollider2D);

EdgeCollider2D::EdgeCollider2D(MemoryLabel label) : Collider2D(label), m_Points(kMemDynamicArray) {}
EdgeCollider2D::~EdgeCollider2D() = default;

void EdgeCollider2D::Reset()
{
    Collider2D::Reset();
    m_EdgeRadius = 0.0f;
    m_Points.clear();
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

// Lays a horizontal line through the centre of the renderer's bounds, as wide as they are. Centre
// (1, 2) with an x extent of 3 gives (-2, 2) to (4, 2). Without a game object or bounds the
// current points stay.
void EdgeCollider2D::ResetDefaults()
{
    AABB bounds;
    if (GetGameObjectPtr() == nullptr || !GetRendererLocalBounds(GetGameObjectPtr(), bounds))
        return;
    const Vector3f centre = bounds.GetCenter();
    const float extent = bounds.GetExtent().x;
    if (extent < kMinimumFitExtent)
    {
        // Written directly and not through SetPoints, so this branch asks for no rebuild.
        m_Points.clear();
        m_Points.push_back(Vector2f(-0.5f, 0.0f));
        m_Points.push_back(Vector2f(0.5f, 0.0f));
        return;
    }
    const Vector2f points[2] = {FinitePoint(Vector2f(centre.x - extent, centre.y)), FinitePoint(Vector2f(centre.x + extent, centre.y))};
    SetPoints(points, 2);
}

void EdgeCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_EdgeRadius = ClampColliderEdgeRadius(m_EdgeRadius);
    for (Vector2f& point : m_Points)
        point = FinitePoint(point);
}

void EdgeCollider2D::SetEdgeRadius(float radius)
{
    // Measured against the stored radius, before the new value is clamped.
    if (std::fabs(radius - m_EdgeRadius) <= 0.000001f)
        return;
    m_EdgeRadius = ClampColliderEdgeRadius(radius);
    if (GetShapeCount() > 0)
        RecreateFixtures(nullptr);
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    if (points == nullptr || count < 2)
        return false;
    m_Points.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        m_Points[i] = FinitePoint(points[i]);
    // The return value only tells that the points were stored; whether the rebuild produced a
    // shape is not reported here.
    RecreateFixtures(nullptr);
    return true;
}

void EdgeCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    if (polygon.GetPathCount() > 0 && polygon.GetPath(0).size() > 1)
        SetPoints(polygon.GetPath(0).data(), polygon.GetPath(0).size());
}

bool EdgeCollider2D::PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix)
{
    b2World* world = physics2d_world::SolverWorld();
    // No world or an inactive object is an ordinary state, so it returns false without an error
    // state, unlike the cases of too few points below.
    if (world == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return false;
    const size_t count = m_Points.size();
    if (count < 2)
    {
        SetErrorState(kColliderErrorNoShapes);
        return false;
    }
    constexpr size_t kStackPoints = kColliderStackBufferBytes / sizeof(b2Vec2);
    b2Vec2 stackPoints[kStackPoints];
    dynamic_array<b2Vec2> heapPoints(kMemTempAlloc);
    b2Vec2* kept = stackPoints;
    // Sized by the count before welding, since in the worst case no point is welded and every one
    // must fit.
    if (count > kStackPoints)
    {
        heapPoints.resize_uninitialized(count);
        kept = heapPoints.data();
    }
    int32_t keptCount = 0;
    const Vector2f& offset = GetOffset();
    for (const Vector2f& point : m_Points)
    {
        // The offset is added before the matrix, so it is scaled and rotated along with the point.
        // The resulting z is dropped.
        const Vector3f p = shapeMatrix.MultiplyPoint3(Vector3f(point.x + offset.x, point.y + offset.y, 0.0f));
        const b2Vec2 v(p.x, p.y);
        // Compared with the last point kept, not the previous input point, so small steps add up.
        // With points at x = 0, 0.005 and 0.010 the second is dropped (0.000025) and the third
        // kept (0.0001). A final point too close to the last one kept is dropped as well.
        if (keptCount == 0 || b2DistanceSquared(v, kept[keptCount - 1]) > kWeldDistanceSquared)
            kept[keptCount++] = v;
    }
    // Reached when all points weld into the first, for example under a matrix that scales them to
    // nearly nothing.
    if (keptCount <= 1)
    {
        SetErrorState(kColliderErrorNoShapes);
        return false;
    }
    // Memory comes from the world's block allocator, so whoever destroys the shape must call its
    // destructor and return sizeof(b2ChainShape) bytes to that same allocator, not use delete.
    b2ChainShape* chain = new (world->m_blockAllocator.Allocate(sizeof(b2ChainShape))) b2ChainShape;
    chain->m_radius = m_EdgeRadius + b2_polygonRadius;
    // CreateChain copies the vertices, so the stack or heap buffer may end with this call.
    chain->CreateChain(kept, keptCount);
    shapes.push_back(chain);
    return true;
}

template<class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_EdgeRadius, "m_EdgeRadius");
        transfer.Transfer(m_Points, "m_Points");
        transfer.Align();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(EdgeCollider2D);

void RegisterClass_EdgeCollider2D()
{
    RegisterClass<EdgeCollider2D>({.className = "EdgeCollider2D", .module = "Physics2D", .classID = 68, .base = &Collider2D::s_TypeRecord});
}
} // namespace morix
