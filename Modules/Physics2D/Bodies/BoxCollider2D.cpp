/*
 * Turns a box given by size, offset, edge radius and optional sprite tiling into convex polygons
 * for the physics solver. The setters and the polygon import store limited values and ask for the
 * fixtures to be rebuilt; PrepareShapes then reads the stored fields and appends one quad, or one
 * for each usable tile. A message handler passes changes in the sprite renderer's tiling to the
 * collider. Loading writes the fields directly, so CheckConsistency applies the limits to them
 * again.
 */
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"

#include <cmath>
#include <limits>
#include <new>

#include "Foundation/Math/Polygon2D.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageParameterTags.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Modules/Physics2D/Bodies/ColliderGeometry.h"
#include "Modules/Physics2D/Bodies/ColliderSizes.h"
#include "Modules/Physics2D/Bodies/Physics2DWorldHooks.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"

namespace morix
{
namespace
{
// Appends the quad through M when it passes the convexity test.
void AppendQuad(b2World& world, const Vector2f* corners, const Matrix4x4f& matrix, float radius, dynamic_array<b2Shape*>& shapes)
{
    Vector2f points[4];
    b2Vec2 vertices[4];
    for (int i = 0; i < 4; ++i)
    {
        // The box lies in the plane z = 0 and the transformed z is dropped, so a rotation out of
        // the plane shows up as a narrower or skewed quad.
        const Vector3f p = matrix.MultiplyPoint3(Vector3f(corners[i].x, corners[i].y, 0.0f));
        points[i] = Vector2f(p.x, p.y);
        vertices[i].Set(p.x, p.y);
    }
    // A quad squashed flat by the matrix can fail here. Nothing is appended then, which
    // PrepareShapes notices from the unchanged list size.
    if (!IsValidConvexPolygon(points, 4, kColliderWeldDistanceSquared))
        return;
    // The shape is built in memory from the world's block allocator, so it has to go back to that
    // allocator and must not be released with delete.
    b2PolygonShape* polygon = new (world.m_blockAllocator.Allocate(sizeof(b2PolygonShape))) b2PolygonShape;
    polygon->Set(vertices, 4);
    polygon->m_radius = radius;
    shapes.push_back(polygon);
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(BoxCollider2D);

namespace
{
// The renderer's new layout: stored when it differs, then the shapes are rebuilt.
void HandleBoxCollider2DTilingPropertyChange(Object* receiver, int, const MessageData& data)
{
    // The message carries the layout's address as an integer. The tag given at registration in
    // InitializeClass states the type that this cast relies on.
    const auto* property = reinterpret_cast<const SpriteTilingProperty*>(data.value);
    if (property != nullptr)
        static_cast<BoxCollider2D*>(receiver)->OnTilingPropertyChanged(*property);
}
} // namespace

void BoxCollider2D::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(&BoxCollider2D::s_TypeRecord, kOnSpriteTilingPropertyChangeMessage,
                                             &HandleBoxCollider2DTilingPropertyChange, &kSpriteTilingPropertyTag);
}

BoxCollider2D::BoxCollider2D(MemoryLabel label) : Collider2D(label) {}
BoxCollider2D::~BoxCollider2D() = default;

void BoxCollider2D::Reset()
{
    Collider2D::Reset();
    ClearTiling();
    m_Size = Vector2f(1.0f, 1.0f);
    m_EdgeRadius = 0.0f;
}

void BoxCollider2D::ResetDefaults()
{
    AABB bounds;
    if (GetGameObjectPtr() == nullptr)
        return;
    // The tiling is refreshed before the bounds are read, so it is updated even when the object
    // has no sprite bounds and the size and offset stay as they are.
    RefreshFromSpriteRenderer(GetGameObject());
    if (!GetSpriteBounds(GetGameObject(), bounds))
        return;
    // The extent is half the size: an extent of (0.5, 1) gives a box of 1 by 2.
    m_Size = Vector2f(2.0f * bounds.GetExtent().x, 2.0f * bounds.GetExtent().y);
    StoreOffset(Vector2f(bounds.GetCenter().x, bounds.GetCenter().y));
}

void BoxCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Size = RepairColliderSize(m_Size, kMinimumSize);
    m_EdgeRadius = ClampColliderEdgeRadius(m_EdgeRadius);
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    if (!ColliderSizeChanged(m_Size, size))
        return;
    // fmax returns the other operand when one is NaN, so a NaN axis also ends up at the minimum
    // size.
    m_Size = Vector2f(std::fmax(size.x, kMinimumSize), std::fmax(size.y, kMinimumSize));
    RecreateFixtures(nullptr);
}

void BoxCollider2D::SetEdgeRadius(float radius)
{
    if (std::fabs(radius - m_EdgeRadius) <= 0.000001f)
        return;
    m_EdgeRadius = ClampColliderEdgeRadius(radius);
    // With no shapes there is nothing to rebuild, and a new radius could not bring any back, since
    // the convexity test in AppendQuad does not look at it. The stored value is used the next time
    // shapes are prepared.
    if (GetShapeCount() > 0)
        RecreateFixtures(nullptr);
}

void BoxCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    // Starting from opposite infinities lets the first point set both bounds. Points (0, 0), (4,
    // 2) and (1, 6) give the offset (2, 3) and the size (4, 6).
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    Vector2f low(kInfinity, kInfinity);
    Vector2f high(-kInfinity, -kInfinity);
    for (size_t i = 0; i < polygon.GetPathCount(); ++i)
        for (const Vector2f& point : polygon.GetPath(i))
        {
            low = Vector2f(std::fmin(low.x, point.x), std::fmin(low.y, point.y));
            high = Vector2f(std::fmax(high.x, point.x), std::fmax(high.y, point.y));
        }
    // The offset is set before the size comparison, so a polygon that has moved but kept its size
    // still takes effect.
    SetOffset(Vector2f(0.5f * (low.x + high.x), 0.5f * (low.y + high.y)));
    const Vector2f span(high.x - low.x, high.y - low.y);
    if (!ColliderSizeChanged(m_Size, span))
        return;
    m_Size = Vector2f(std::fmax(span.x, kMinimumSize), std::fmax(span.y, kMinimumSize));
    RecreateFixtures(nullptr);
}

bool BoxCollider2D::PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix)
{
    b2World* world = physics2d_world::SolverWorld();
    if (world == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return false;
    const Vector2f& o = GetOffset();
    const float hx = 0.5f * m_Size.x;
    const float hy = 0.5f * m_Size.y;
    // Anticlockwise from the low corner: offset (1, 0) and size (2, 4) give (0, -2), (2, -2), (2,
    // 2), (0, 2). The tiled branch depends on this order, taking entries 0 and 2 as the low and
    // high corners.
    const Vector2f corners[4] = {{o.x - hx, o.y - hy}, {o.x + hx, o.y - hy}, {o.x + hx, o.y + hy}, {o.x - hx, o.y + hy}};
    const float radius = m_EdgeRadius + b2_polygonRadius;
    // The list may already hold shapes, so success is judged by growth and not by the list being
    // non-empty.
    const size_t before = shapes.size();

    const SpriteTilingServices* tiling = GetSpriteTilingInterface();
    if (IsTilingActive() && tiling->GenerateTiledBox != nullptr)
    {
        Polygon2D tiles(kMemTempAlloc);
        tiling->GenerateTiledBox(m_SpriteTilingProperty, corners[0], corners[2], tiles, kColliderWeldDistance);
        // Paths that do not have exactly four points are skipped, because AppendQuad reads four
        // corners.
        for (size_t i = 0; i < tiles.GetPathCount(); ++i)
            if (tiles.GetPath(i).size() == 4)
                AppendQuad(*world, tiles.GetPath(i).data(), shapeMatrix, radius, shapes);
    }
    else
        AppendQuad(*world, corners, shapeMatrix, radius, shapes);

    if (shapes.size() == before)
    {
        SetErrorState(kColliderErrorNoShapes);
        return false;
    }
    return true;
}

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.SetVersion(kVersion);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", kSpriteTilingPropertyFlags);
        transfer.Transfer(m_AutoTiling, "m_AutoTiling", kMetaFlagNotAnimatable);
        // Pads the stream after the flag so that the size starts on an aligned position. The order
        // of these calls is the stored layout, so moving one changes the format.
        transfer.Align();
        transfer.Transfer(m_Size, "m_Size", kMetaFlagVectorField);
        transfer.Transfer(m_EdgeRadius, "m_EdgeRadius");
        // The upgrade of old data applies just to reads that come with a type tree, and it runs
        // after the current fields have been read.
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
            UpgradeOldCenter(transfer);
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(BoxCollider2D);

void RegisterClass_BoxCollider2D()
{
    RegisterClass<BoxCollider2D>({.className = "BoxCollider2D",
                                  .module = "Physics2D",
                                  .classID = 61,
                                  .base = &Collider2D::s_TypeRecord,
                                  .initializeClass = &BoxCollider2D::InitializeClass});
}
} // namespace morix
