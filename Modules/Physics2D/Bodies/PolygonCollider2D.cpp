/*
 * Holds a collider's outline as a set of paths and turns it into solver shapes or, for a
 * composite, into integer paths. Edits go into m_Points first and then through RefreshPaths, which
 * cleans the points and rebuilds the fixtures. PrepareShapes and PreparePaths both ask
 * GenerateTiledOutline whether a tiled sprite outline replaces the stored paths, and unite the
 * tiles if so. Failures are left in the collider's error state as well as in the return value.
 */
#include "Modules/Physics2D/Bodies/PolygonCollider2D.h"

#include <cmath>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageParameterTags.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/Rendering/Renderers/RendererBounds.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Modules/Physics2D/Bodies/ColliderGeometry.h"
#include "Modules/Physics2D/Bodies/Physics2DWorldHooks.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(PolygonCollider2D);

namespace
{
// The renderer's new layout: stored when it differs, then the shapes are rebuilt.
void HandlePolygonCollider2DTilingPropertyChange(Object* receiver, int, const MessageData& data)
{
    // A message without data is ignored, so the stored tiling property stays as it was.
    const auto* property = reinterpret_cast<const SpriteTilingProperty*>(data.value);
    if (property != nullptr)
        static_cast<PolygonCollider2D*>(receiver)->OnTilingPropertyChanged(*property);
}
} // namespace

PolygonCollider2D::PolygonCollider2D(MemoryLabel label) : Collider2D(label), m_Points(label) {}
PolygonCollider2D::~PolygonCollider2D() = default;

void PolygonCollider2D::InitializeClass()
{
    RegisterBuiltinFieldRenames("PolygonCollider2D");
    GetMessageHandlerTable().RegisterHandler(&PolygonCollider2D::s_TypeRecord, kOnSpriteTilingPropertyChangeMessage,
                                             &HandlePolygonCollider2DTilingPropertyChange, &kSpriteTilingPropertyTag);
}

// Changes fields only and rebuilds nothing. With no path left, PrepareShapes reports
// kColliderErrorNoShapes until ResetDefaults or a path setter supplies an outline.
void PolygonCollider2D::Reset()
{
    Collider2D::Reset();
    ClearTiling();
    m_Points.SetPathCount(0);
}

void PolygonCollider2D::ResetDefaults()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    // A sprite renderer's sprite gives its physics shape, or else the outline traced from it.
    if (const SpriteRenderer* renderer = GetGameObject().QueryComponent<SpriteRenderer>())
    {
        const Sprite* sprite = renderer->GetSprite() != 0 ? PPtr<Sprite>::FromInstanceID(renderer->GetSprite()).Get() : nullptr;
        if (sprite != nullptr)
        {
            m_Points.GenerateFromSprite(*sprite, Vector2f(0.0f, 0.0f), 200, true, 0.25f);
            // A sprite may yield no path at all; control then falls through to the pentagon, so
            // the collider still gets an outline.
            if (m_Points.GetPathCount() != 0)
            {
                RefreshFromSpriteRenderer(GetGameObject());
                return;
            }
        }
    }
    // Without a renderer: a pentagon of radius 1; else one spanning the renderer's bounds.
    float size = 1.0f;
    Vector2f centre(0.0f, 0.0f);
    AABB bounds;
    if (GetRendererLocalBounds(GetGameObjectPtr(), bounds))
    {
        // The larger extent serves both axes, which keeps the pentagon regular: extents (2, 0.5)
        // give size 2. Flat bounds with extent 0 fall back to 1, since a zero scale would collapse
        // every point onto the centre.
        const float extent = std::fmax(bounds.GetExtent().x, bounds.GetExtent().y);
        size = extent > 0.0f ? extent : 1.0f;
        centre = Vector2f(bounds.GetCenter().x, bounds.GetCenter().y);
    }
    m_Points.CreatePrimitive(5, Vector2f(size, size), centre);
    RefreshFromSpriteRenderer(GetGameObject());
}

void PolygonCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Points.ClearNonFinitePoints();
}

// The points are cleaned before the rebuild because the path conversion scales them to integers,
// and a NaN or infinity has no integer value.
void PolygonCollider2D::RefreshPaths()
{
    m_Points.ClearNonFinitePoints();
    RecreateFixtures(nullptr);
}

void PolygonCollider2D::SetPathCount(size_t count)
{
    m_Points.SetPathCount(count);
    RefreshPaths();
}

void PolygonCollider2D::SetPath(int index, const Polygon2DPath& points)
{
    m_Points.SetPath(index, points);
    RefreshPaths();
}

// With rebuild false the old fixtures stay in place and the points are not cleaned; the caller
// then has to bring about the rebuild.
void PolygonCollider2D::CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool rebuild)
{
    m_Points.CreatePrimitive(sides, scale, offset);
    if (rebuild)
        RefreshPaths();
}

// A polygon without paths changes nothing. Otherwise only its first path is taken, and further
// paths already in this collider remain.
void PolygonCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    if (polygon.GetPathCount() == 0)
        return;
    m_Points.SetPath(0, polygon.GetPath(0));
    RefreshPaths();
}

// Needs the solver world, because the shapes are allocated from its block allocator, and an active
// game object. A false return without an error state means one of these was absent, while too few
// points also sets kColliderErrorNoShapes.
bool PolygonCollider2D::PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix)
{
    b2World* world = physics2d_world::SolverWorld();
    if (world == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return false;
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() <= 2)
    {
        SetErrorState(kColliderErrorNoShapes);
        return false;
    }
    // DecomposePolygon receives the current state as a variable it can change, so the result has
    // to be written back on both routes.
    ColliderErrorState2D errorState = GetErrorState();
    Polygon2D tiled(kMemTempAlloc);
    if (!GenerateTiledOutline(tiled))
    {
        const bool made =
            DecomposePolygon(shapes, m_Points, shapeMatrix, GetOffset(), errorState, kColliderWeldDistance, world->m_blockAllocator);
        SetErrorState(errorState);
        return made;
    }
    // The tiles overlap along their seams: united first, then decomposed.
    IntPaths tiles(kMemTempAlloc);
    // Identity and a zero offset are used here because DecomposePolygon applies shapeMatrix and
    // GetOffset() below; using them at both places would transform the outline twice.
    Polygon2DToIntPaths(tiled, Matrix4x4f::identity, Vector2f(0.0f, 0.0f), tiles);
    IntPaths united(kMemTempAlloc);
    UnionIntPaths(tiles, united);
    // Tiles that unite to nothing leave no area to decompose, which is reported like a missing
    // outline.
    if (united.empty())
    {
        SetErrorState(kColliderErrorNoShapes);
        return false;
    }
    Polygon2D outline(kMemTempAlloc);
    IntPathsToPolygon2D(united, outline, kIntPathInverseScale);
    const bool made =
        DecomposePolygon(shapes, outline, shapeMatrix, GetOffset(), errorState, kColliderWeldDistance, world->m_blockAllocator);
    SetErrorState(errorState);
    return made;
}

bool PolygonCollider2D::PreparePaths(IntPaths& paths, const Matrix4x4f& shapeMatrix)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return false;
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() <= 2)
    {
        SetErrorState(kColliderErrorNoShapes);
        return false;
    }
    Polygon2D tiled(kMemTempAlloc);
    if (!GenerateTiledOutline(tiled))
        Polygon2DToIntPaths(m_Points, shapeMatrix, GetOffset(), paths);
    else
    {
        IntPaths tiles(kMemTempAlloc);
        // The united paths are the final output here, so matrix and offset go in during this
        // conversion, unlike in PrepareShapes, where the decomposition applies them.
        Polygon2DToIntPaths(tiled, shapeMatrix, GetOffset(), tiles);
        UnionIntPaths(tiles, paths);
    }
    return !paths.empty();
}

// False tells the caller to use m_Points directly and leaves output untouched. The service entry
// is a function pointer that can be null, which counts as no tiling.
bool PolygonCollider2D::GenerateTiledOutline(Polygon2D& output) const
{
    const SpriteTilingServices* tiling = GetSpriteTilingInterface();
    if (!IsTilingActive() || tiling->GenerateTiledPolygon == nullptr)
        return false;
    tiling->GenerateTiledPolygon(m_SpriteTilingProperty, kSpriteTiledOutlinePolygonCollider, m_Points, output, kColliderWeldDistance);
    return true;
}

// Passes that only remap object references skip this class's own fields. The order of the calls is
// the stored layout, and the first Align pads after the single bool so that the points start on an
// aligned position.
template<class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", kSpriteTilingPropertyFlags);
        transfer.Transfer(m_AutoTiling, "m_AutoTiling", kMetaFlagNotAnimatable);
        transfer.Align();
        transfer.Transfer(m_Points, "m_Points");
        transfer.Align();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(PolygonCollider2D);

void RegisterClass_PolygonCollider2D()
{
    RegisterClass<PolygonCollider2D>({.className = "PolygonCollider2D",
                                      .module = "Physics2D",
                                      .classID = 60,
                                      .base = &Collider2D::s_TypeRecord,
                                      .initializeClass = &PolygonCollider2D::InitializeClass});
}
} // namespace morix
