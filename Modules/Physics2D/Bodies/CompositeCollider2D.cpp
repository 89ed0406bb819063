/*
 * Merges the areas of several colliders into one set of outlines and builds solver shapes from it.
 * Colliders hand in shapes or integer paths, which are kept in one entry per collider; each change
 * marks the geometry as stale and asks for new fixtures. PrepareShapes redoes the merge only when
 * that mark is set, then makes either chain loops or convex polygons from the stored outlines. In
 * manual generation the request for fixtures stops in RecreateFixtures, so changes pile up until
 * GenerateGeometry is called.
 */
#include "Modules/Physics2D/Bodies/CompositeCollider2D.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/ColliderGeometry.h"
#include "Modules/Physics2D/Bodies/Physics2DWorldHooks.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Records/Physics2DMessages.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/ChainShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"

namespace morix
{
namespace
{
constexpr float kCompositeSettingTolerance = 0.000001f;
// Compared squared, against the squared length of the move.
constexpr float kCompositeOffsetTolerance = 0.00001f;
// Outline points closer than this to the last kept one are dropped whatever the vertex
// distance (compared squared: 0.005²).
constexpr float kCompositeMinimumVertexDistance = 0.005f;

// Clamps to minimum..kMaximumValue. Non-finite values are sorted out first, because fmin would
// otherwise turn an infinity into the maximum instead of the fallback.
float RepairCompositeSetting(float value, float minimum, float fallback)
{
    if (!std::isfinite(value))
        return fallback;
    return std::fmin(std::fmax(value, minimum), CompositeCollider2D::kMaximumValue);
}

// Rebuilds each path with the label of the destination, so the copy does not depend on the
// source's memory. The destination is cleared first, so the two must be different objects.
void CopyIntPaths(const IntPaths& from, IntPaths& to)
{
    const MemoryLabel label = to.GetLabel();
    to.clear();
    to.reserve(from.size());
    for (const IntPath& path : from)
        to.emplace_back(path, label);
}

// Compares the exact type record, so a class derived from the composite would not match.
bool IsCompositeObject(const Object& object) { return object.GetTypeRecord() == CompositeCollider2D::GetStaticTypeRecord(); }
} // namespace

template<class TransferFunction>
void SubCollider::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Collider, "m_Collider");
    transfer.Transfer(m_ColliderPaths, "m_ColliderPaths");
    transfer.Align();
}

MORIX_IMPLEMENT_TYPE_RECORD(CompositeCollider2D);

// The type record given here is the one Broadcast puts into the message data as the parameter
// type; keep the two in step.
MessageId kOnCompositeColliderAddedMessage("OnCompositeColliderAdded", kMessageOptionNone, &CompositeCollider2D::s_TypeRecord);
MessageId kOnCompositeColliderRemovedMessage("OnCompositeColliderRemoved", kMessageOptionNone, &CompositeCollider2D::s_TypeRecord);

CompositeCollider2D::CompositeCollider2D(MemoryLabel label) : Collider2D(label), m_ColliderPaths(label), m_CompositePaths(label) {}
CompositeCollider2D::~CompositeCollider2D() = default;

void CompositeCollider2D::Reset()
{
    Collider2D::Reset();
    m_CompositePaths.SetPathCount(0);
    m_GeometryType = kCompositeGeometryOutlines;
    m_GenerationType = kCompositeGenerationSynchronous;
    m_EdgeRadius = 0.0f;
    m_VertexDistance = kDefaultVertexDistance;
}

void CompositeCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    // Transfer casts the stored integers to the enums without a test, so unknown values are caught
    // here.
    if (m_GeometryType != kCompositeGeometryOutlines && m_GeometryType != kCompositeGeometryPolygons)
        m_GeometryType = kCompositeGeometryOutlines;
    if (m_GenerationType != kCompositeGenerationSynchronous && m_GenerationType != kCompositeGenerationManual)
        m_GenerationType = kCompositeGenerationSynchronous;
    m_EdgeRadius = RepairCompositeSetting(m_EdgeRadius, 0.0f, 0.0f);
    m_VertexDistance = RepairCompositeSetting(m_VertexDistance, kDefaultVertexDistance, kDefaultVertexDistance);
    m_CompositePaths.ClearNonFinitePoints();
}

// Entries and the stale mark are prepared before the base class runs, so anything it builds starts
// from them. For a clone, the entries are gathered first, then the broadcast lets colliders below
// find the new composite.
void CompositeCollider2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    const int32_t mode = static_cast<int32_t>(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && (mode == 0 || (mode & kAwakeModeClone) != 0))
    {
        if ((mode & kAwakeModeClone) != 0)
            if (Transform* transform = gameObject->QueryTransform())
                GatherSubColliders(*transform);
        Broadcast(true);
    }
    if (mode == 0 || (mode & kAwakeModeAnimatedWrite) != 0)
        m_RegenerateGeometry = true;
    Collider2D::AwakeFromLoad(awakeMode);
}

void CompositeCollider2D::Deactivate(DeactivateOperation reason)
{
    // No removal message goes out when the object is about to be destroyed; the entries are
    // dropped in either case.
    if (reason != kDeactivateWillDestroy)
        Broadcast(false);
    m_ColliderPaths.clear();
    Collider2D::Deactivate(reason);
}

// Tells the hierarchy that this composite has come or gone, passing its address as the message
// value. Rebuilding is suspended meanwhile: if ten colliders answer with their shapes, each one
// just sets the stale mark, instead of causing ten merges. No rebuild follows here; the mark waits
// for the next PrepareShapes.
void CompositeCollider2D::Broadcast(bool added)
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    if (transform == nullptr)
        return;
    MessageData data;
    data.parameterType = GetStaticTypeRecord();
    data.value = reinterpret_cast<intptr_t>(this);
    m_RegenerationSuspended = true;
    transform->BroadcastMessage(added ? kOnCompositeColliderAddedMessage : kOnCompositeColliderRemovedMessage, data);
    m_RegenerationSuspended = false;
}

// The gate for automatic rebuilds: setters and entry changes come through here, and in manual mode
// they leave the fixtures as they are while any stale mark stays set.
void CompositeCollider2D::RecreateFixtures(const Rigidbody2D* exclude)
{
    if (m_GenerationType == kCompositeGenerationManual)
        return;
    Collider2D::RecreateFixtures(exclude);
}

// Calls the base version directly to get past the manual gate above. Manual mode forces a new
// merge; otherwise the merge runs only if something has marked it stale.
void CompositeCollider2D::GenerateGeometry()
{
    if (m_GenerationType == kCompositeGenerationManual)
        m_RegenerateGeometry = true;
    Collider2D::RecreateFixtures(nullptr);
}

void CompositeCollider2D::SetOffset(const Vector2f& offset)
{
    const float dx = offset.x - GetOffset().x;
    const float dy = offset.y - GetOffset().y;
    // The offset is baked into the merged outlines, so a move needs a new merge. A shift of 0.001
    // gives 1e-6, above the limit of 1e-10, and counts. The mark is set before the base call,
    // which may already rebuild.
    if (dx * dx + dy * dy > kCompositeOffsetTolerance * kCompositeOffsetTolerance)
        m_RegenerateGeometry = true;
    Collider2D::SetOffset(offset);
}

void CompositeCollider2D::SetGeometryType(CompositeGeometryType2D type)
{
    if (type == m_GeometryType)
        return;
    m_GeometryType = type;
    m_RegenerateGeometry = true;
    RecreateFixtures(nullptr);
}

// Stores the mode and nothing more; pending changes wait for the next RecreateFixtures or
// GenerateGeometry.
void CompositeCollider2D::SetGenerationType(CompositeGenerationType2D type) { m_GenerationType = type; }

void CompositeCollider2D::SetVertexDistance(float distance)
{
    if (std::fabs(distance - m_VertexDistance) <= kCompositeSettingTolerance)
        return;
    m_VertexDistance = distance;
    // No stale mark is needed: the distance thins points while shapes are built, and the merged
    // outlines do not contain it.
    RecreateFixtures(nullptr);
}

void CompositeCollider2D::SetEdgeRadius(float radius)
{
    // A NaN makes this comparison false, so it goes on to the repair below and is stored as 0.
    if (std::fabs(radius - m_EdgeRadius) <= kCompositeSettingTolerance)
        return;
    m_EdgeRadius = RepairCompositeSetting(radius, 0.0f, 0.0f);
    m_RegenerateGeometry = true;
    RecreateFixtures(nullptr);
}

// Entries are matched by instance ID, with 0 standing for a null collider. Returns the index, or
// -1 when there is no entry.
int CompositeCollider2D::FindSubCollider(const Collider2D* collider) const
{
    const InstanceID id = collider != nullptr ? collider->GetInstanceID() : 0;
    for (size_t i = 0; i < m_ColliderPaths.size(); ++i)
        if (m_ColliderPaths[i].m_Collider.instanceID == id)
            return static_cast<int>(i);
    return -1;
}

// An existing entry keeps its place but loses its old paths, so callers start from an empty entry
// either way. The reference holds only until the array next grows or shrinks.
SubCollider& CompositeCollider2D::FindOrAppendEntry(const Collider2D* collider)
{
    const int index = FindSubCollider(collider);
    if (index >= 0)
    {
        SubCollider& entry = m_ColliderPaths[static_cast<size_t>(index)];
        entry.m_ColliderPaths.clear();
        return entry;
    }
    SubCollider& entry = m_ColliderPaths.emplace_back(m_ColliderPaths.GetLabel());
    entry.m_Collider.instanceID = collider != nullptr ? collider->GetInstanceID() : 0;
    return entry;
}

// The mark comes first because PrepareShapes reads it to decide whether to merge.
void CompositeCollider2D::EntryChanged()
{
    m_RegenerateGeometry = true;
    if (!m_RegenerationSuspended)
        RecreateFixtures(nullptr);
}

// Replaces the collider's entry with the union of its polygon shapes; other shape types are
// skipped. The shapes are only read, so they stay with the caller.
void CompositeCollider2D::SetSubColliderShapes(const Collider2D* collider, const dynamic_array<b2Shape*>& shapes)
{
    SubCollider& entry = FindOrAppendEntry(collider);
    dynamic_array<IntPath> loops(kMemTempAlloc);
    loops.reserve(shapes.size());
    for (const b2Shape* shape : shapes)
    {
        if (shape->GetType() != b2Shape::e_polygon)
            continue;
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
        IntPath loop(kMemTempAlloc);
        bool valid = true;
        for (int32_t v = 0; v < polygon->m_count && valid; ++v)
        {
            // One vertex outside the integer range drops the whole polygon, since leaving out just
            // that corner would change its form.
            valid = IsIntPathPoint(polygon->m_vertices[v].x, polygon->m_vertices[v].y);
            if (valid)
                loop.push_back(IntPoint{ToIntPathCoordinate(polygon->m_vertices[v].x), ToIntPathCoordinate(polygon->m_vertices[v].y)});
        }
        if (valid)
            loops.push_back(std::move(loop));
    }
    // Pointers are taken in a second pass, once loops has stopped growing; taken earlier, they
    // could be left dangling by a reallocation.
    dynamic_array<const IntPath*> inputs(kMemTempAlloc);
    for (const IntPath& loop : loops)
        inputs.push_back(&loop);
    UniteIntPaths(inputs.data(), inputs.size(), kIntPathFillNonZero, entry.m_ColliderPaths);
    EntryChanged();
}

// A single path is copied as it is. Several are combined by the even-odd rule, so a path inside
// another cuts a hole: a 1 by 1 square within a 4 by 4 one leaves an area of 15. With no paths the
// entry stays, but empty.
void CompositeCollider2D::SetSubColliderPaths(const Collider2D* collider, const IntPaths& paths)
{
    SubCollider& entry = FindOrAppendEntry(collider);
    if (paths.size() == 1)
        CopyIntPaths(paths, entry.m_ColliderPaths);
    else if (paths.size() > 1)
    {
        dynamic_array<const IntPath*> inputs(kMemTempAlloc);
        // Fewer than three points enclose no area.
        for (const IntPath& path : paths)
            if (path.size() >= 3)
                inputs.push_back(&path);
        UniteIntPaths(inputs.data(), inputs.size(), kIntPathFillEvenOdd, entry.m_ColliderPaths);
    }
    EntryChanged();
}

void CompositeCollider2D::RemoveSubCollider(const Collider2D* collider)
{
    const int index = FindSubCollider(collider);
    // An unknown collider changes nothing, so no rebuild is started.
    if (index < 0)
        return;
    m_ColliderPaths.erase(m_ColliderPaths.begin() + index);
    EntryChanged();
}

// Walks down the hierarchy and adds an entry for each collider that feeds this composite. An
// inactive object, or one with a composite of its own, ends the walk for its whole branch, so the
// colliders below it are left out.
void CompositeCollider2D::GatherSubColliders(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    CompositeCollider2D* other = gameObject->QueryComponent<CompositeCollider2D>();
    if (other != nullptr && other != this)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(Collider2D::GetStaticTypeRecord()) || IsCompositeObject(*component))
            continue;
        const Collider2D* collider = static_cast<const Collider2D*>(component);
        if (!collider->GetEnabled() || collider->GetCompositeCapability() == kCompositeCapabilityNone || !collider->GetUsedByComposite())
            continue;
        // Records just the ID; the paths stay empty until the collider hands them in and
        // FindOrAppendEntry finds this entry.
        m_ColliderPaths.emplace_back(m_ColliderPaths.GetLabel()).m_Collider.instanceID = collider->GetInstanceID();
    }
    for (uint32_t i = 0; i < transform.GetChildCount(); ++i)
        GatherSubColliders(*transform.GetChild(i));
}

// Returning early here leaves the stale mark set, so the merge is made up for once there is a
// world and the object is active.
bool CompositeCollider2D::PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix)
{
    b2World* world = physics2d_world::SolverWorld();
    if (world == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
        return false;
    const float weld = std::fmax(m_VertexDistance, kCompositeMinimumVertexDistance);
    if (m_RegenerateGeometry)
    {
        // Old outlines go first, so a composite that has lost its last entry yields no shapes.
        m_CompositePaths.SetPathCount(0);
        if (!m_ColliderPaths.empty())
        {
            dynamic_array<const IntPath*> inputs(kMemTempAlloc);
            for (const SubCollider& entry : m_ColliderPaths)
                for (const IntPath& path : entry.m_ColliderPaths)
                    inputs.push_back(&path);
            IntPaths merged(kMemTempAlloc);
            // The non-zero rule fuses areas of different colliders where they overlap, which
            // removes the inner edges between them.
            UniteIntPaths(inputs.data(), inputs.size(), kIntPathFillNonZero, merged);
            ++m_MergeCount;
            m_RegenerateGeometry = false;
            if (merged.empty())
                return false;
            // Only the offset goes through the matrix; the merged points are merely shifted by the
            // result, so entries must already be in the target space. With a matrix that scales by
            // 2, an offset of (1, 0) shifts each point by (2, 0).
            const Vector3f o = shapeMatrix.MultiplyPoint3(Vector3f(GetOffset().x, GetOffset().y, 0.0f));
            m_CompositePaths.SetPathCount(merged.size());
            Polygon2DPath points(kMemTempAlloc);
            for (size_t i = 0; i < merged.size(); ++i)
            {
                points.resize_uninitialized(merged[i].size());
                for (size_t k = 0; k < merged[i].size(); ++k)
                    points[k] = Vector2f(static_cast<float>(merged[i][k].X) * kIntPathInverseScale + o.x,
                                         static_cast<float>(merged[i][k].Y) * kIntPathInverseScale + o.y);
                m_CompositePaths.SetPath(static_cast<int>(i), points);
            }
        }
    }
    if (m_GeometryType == kCompositeGeometryPolygons)
    {
        // The pieces' own drops leave the composite's error state alone.
        ColliderErrorState2D ignored = kColliderErrorNone;
        // The outlines already include the offset, hence the identity matrix and zero offset. The
        // pieces come from the world's block allocator, as the chains do.
        return DecomposePolygon(shapes, m_CompositePaths, Matrix4x4f::identity, Vector2f(0.0f, 0.0f), ignored, weld,
                                world->m_blockAllocator);
    }
    // Outlines, and any value a script stored that the next check turns into outlines.
    return PrepareOutlineChains(shapes);
}

bool CompositeCollider2D::PrepareOutlineChains(dynamic_array<b2Shape*>& shapes)
{
    b2World* world = physics2d_world::SolverWorld();
    // Both distances are squared, so the floor is 0.000025.
    const float threshold =
        std::fmax(m_VertexDistance * m_VertexDistance, kCompositeMinimumVertexDistance * kCompositeMinimumVertexDistance);
    constexpr size_t kStackPoints = kColliderStackBufferBytes / sizeof(b2Vec2);
    b2Vec2 stackPoints[kStackPoints];
    dynamic_array<b2Vec2> heapPoints(kMemTempAlloc);
    const size_t before = shapes.size();
    for (size_t i = 0; i < m_CompositePaths.GetPathCount(); ++i)
    {
        const Polygon2DPath& path = m_CompositePaths.GetPath(i);
        if (path.size() < 3)
            continue;
        b2Vec2* kept = stackPoints;
        if (path.size() > kStackPoints)
        {
            heapPoints.resize_uninitialized(path.size());
            kept = heapPoints.data();
        }
        size_t count = 0;
        // Thins the path: a point is kept only if it is farther than the threshold from the last
        // one kept. The first point stays in any case.
        for (const Vector2f& point : path)
        {
            const b2Vec2 candidate(point.x, point.y);
            if (count == 0 || b2DistanceSquared(candidate, kept[count - 1]) > threshold)
                kept[count++] = candidate;
        }
        if (count < 3)
            continue;
        // The loop joins the last point to the first, so trailing points too near the first are
        // dropped as well. With a vertex distance of 0.5, the path (0, 0), (1, 0), (1, 1), (0, 1),
        // (0, 0.3) loses its last point: 0.09 from the start is within 0.25.
        while (count > 2 && b2DistanceSquared(kept[0], kept[count - 1]) <= threshold)
            --count;
        if (count <= 2)
            continue;
        b2ChainShape* chain = new (world->m_blockAllocator.Allocate(sizeof(b2ChainShape))) b2ChainShape;
        chain->CreateLoop(kept, static_cast<int32_t>(count));
        // The edge radius comes on top of the solver's skin, so a radius of 0 still leaves the
        // skin.
        chain->m_radius = m_EdgeRadius + b2_polygonRadius;
        shapes.push_back(chain);
    }
    return shapes.size() > before;
}

// An index out of range gives 0, the same as an empty path.
int CompositeCollider2D::GetPathPointCount(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_CompositePaths.GetPathCount())
        return 0;
    return static_cast<int>(m_CompositePaths.GetPath(static_cast<size_t>(index)).size());
}

// Copies at most capacity points and returns how many were written: a path of 6 with room for 4
// gives 4. GetPathPointCount tells the size to provide.
int CompositeCollider2D::GetPath(int index, Vector2f* points, int capacity) const
{
    if (points == nullptr || capacity <= 0 || index < 0 || static_cast<size_t>(index) >= m_CompositePaths.GetPathCount())
        return 0;
    const Polygon2DPath& path = m_CompositePaths.GetPath(static_cast<size_t>(index));
    const int count = std::min(capacity, static_cast<int>(path.size()));
    for (int i = 0; i < count; ++i)
        points[i] = path[static_cast<size_t>(i)];
    return count;
}

template<class TransferFunction>
void CompositeCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    // When references are remapped, the entries' collider references are the only members of this
    // class that matter, so the rest is skipped.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
    {
        for (SubCollider& entry : m_ColliderPaths)
            transfer.Transfer(entry.m_Collider, "m_Collider", kMetaFlagNotAnimatable);
    }
    else
    {
        // The enums travel as 32-bit integers through locals, which are written back only when
        // reading. The order of the calls below is the stored layout, so keep it.
        int32_t geometryType = m_GeometryType;
        int32_t generationType = m_GenerationType;
        transfer.Transfer(geometryType, "m_GeometryType", kMetaFlagNotAnimatable);
        transfer.Transfer(generationType, "m_GenerationType", kMetaFlagNotAnimatable);
        transfer.Transfer(m_EdgeRadius, "m_EdgeRadius", kMetaFlagNotAnimatable);
        transfer.Transfer(m_ColliderPaths, "m_ColliderPaths", kMetaFlagNotAnimatable);
        transfer.Align();
        transfer.Transfer(m_CompositePaths, "m_CompositePaths", kMetaFlagNotAnimatable);
        transfer.Align();
        transfer.Transfer(m_VertexDistance, "m_VertexDistance", kMetaFlagNotAnimatable);
        if constexpr (TransferFunction::IsReading())
        {
            m_GeometryType = static_cast<CompositeGeometryType2D>(geometryType);
            m_GenerationType = static_cast<CompositeGenerationType2D>(generationType);
        }
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(CompositeCollider2D);

void RegisterClass_CompositeCollider2D()
{
    // With Collider2D as its base, a composite also passes the IsDerivedFrom test in
    // GatherSubColliders, which is why that walk excludes composites by name.
    RegisterClass<CompositeCollider2D>(
        {.className = "CompositeCollider2D", .module = "Physics2D", .classID = 66, .base = &Collider2D::s_TypeRecord});
}
} // namespace morix
