/*
 * Keeps an obstacle's shape and motion state and gives them to the navigation manager. Loading,
 * fitting and the setters that alter the shape or carving mode mark the component changed, and
 * transform changes mark it moved. UpdateCarveState turns these marks into a moving flag, a
 * stationary timer and a version that rises when the carved shape is out of date; ReadForManager
 * and GetCarveShape hand out the result. The manager's calls come through function pointers that
 * InitializeClass puts into a shared record and CleanupClass takes out. Obstacles share one
 * transform-change system and one frame time step.
 */
#include "Modules/AI/Components/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/Rendering/Renderers/RendererBounds.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavigationComponentRecord.h"
#include "Modules/AI/Geometry/ObstacleShapes.h"
#include "Modules/AI/Manager/NavigationManager.h"

namespace morix
{
namespace
{
// Index of this class's bit in the transform dispatch masks. Negative means no system is
// registered; code that shifts by it tests for that first, since a shift by a negative count is
// undefined.
int32_t s_ObstacleTransformSystem = -1;
// The time step of the obstacle pass in progress, read once a frame.
float s_FrameDeltaTime = 0.0f;

constexpr const char* kUnknownShape = "Unknown NavMeshObstacle shape";

bool IsFiniteObstacleValue(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Rounds to the nearest thousandth, as the fitted sizes are kept.
float RoundToThousandth(float v) { return std::floor(v / 0.001f + 0.5f) * 0.001f; }

void RefuseNonFinite(const NavMeshObstacle& obstacle, const char* property)
{
    PostLogMessageFormat(kLogModeError, obstacle.GetInstanceID(), MORIX_SOURCE_FILE, __LINE__,
                         "NavMeshObstacle.%s must be finite; the value is kept", property);
}

// The velocity message is the physics module's; the handler is registered against its
// descriptor, found by name, so navigation needs no link to physics.
const MessageId* FindVelocityMessage()
{
    for (const MessageId* message : GetRegisteredMessages())
        if (message != nullptr && std::strcmp(message->messageName, "OnDidVelocityChange") == 0)
            return message;
    return nullptr;
}

void HandleDidVelocityChange(Object* component, int, const MessageData& data)
{
    // The value field is read as a pointer to a Vector3f. The cast below holds because
    // InitializeClass registers this handler on the obstacle's own type record.
    const auto* velocity = reinterpret_cast<const Vector3f*>(data.value);
    if (velocity != nullptr)
        static_cast<NavMeshObstacle*>(component)->SetVelocity(*velocity);
}
} // namespace

int32_t NavMeshObstacle::GetObstacleTransformSystem() { return s_ObstacleTransformSystem; }

NavMeshObstacle::NavMeshObstacle(MemoryLabel label) : Behaviour(label) { SetDefaultSerializedValues(); }

// RemoveFromManager ran when the behaviour left its update list.
NavMeshObstacle::~NavMeshObstacle() = default;

// Shared by the constructor and Reset, so it covers just the serialized fields and leaves the
// runtime state alone. Extents are half sizes: (0.5, 1, 0.5) is a box 1 wide, 2 high and 1 deep.
void NavMeshObstacle::SetDefaultSerializedValues()
{
    m_Shape = kObstacleShapeBox;
    m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    m_MoveThreshold = 0.1f;
    m_Carve = false;
    m_CarveOnlyStationary = true;
    m_Center = Vector3f::zero;
    m_TimeToStationary = 0.5f;
}

template<class TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kVersion);
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        transfer.Transfer(m_Shape, "m_Shape");
        transfer.Transfer(m_Extents, "m_Extents");
        transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
        transfer.Transfer(m_Carve, "m_Carve");
        transfer.Transfer(m_CarveOnlyStationary, "m_CarveOnlyStationary");
        transfer.Align();
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_TimeToStationary, "m_TimeToStationary");
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
        {
            // Version 1 knew only capsules, stored by radius and full height.
            if (transfer.IsStoredVersion(1))
            {
                // A stored radius of 0.5 and height of 2 become extents (0.5, 1, 0.5), and the
                // centre rises to y = 1, which puts the capsule's base at the object's origin.
                // With m_CarveOnlyStationary off, UpdateCarveState takes its first branch for such
                // data.
                float radius = m_Extents.x;
                float height = m_Extents.y * 2.0f;
                transfer.TransferFloat(radius, "m_Radius");
                transfer.TransferFloat(height, "m_Height");
                m_Shape = kObstacleShapeCapsule;
                m_Extents = Vector3f(radius, height * 0.5f, radius);
                m_Center.y = height * 0.5f;
                m_CarveOnlyStationary = false;
            }
            else if (transfer.IsStoredVersion(2))
            {
                // Version 2 stored full sizes; a capsule's size kept the radius in x and z.
                Vector3f size = m_Extents * 2.0f;
                transfer.Transfer(size, "m_Size");
                // Converts only when the field was really there; otherwise the extents read above
                // stand. A size of (1, 2, 1) gives a capsule extents (1, 1, 1) and centre y = 1,
                // while a box gets (0.5, 1, 0.5) and keeps its centre.
                if (transfer.DidReadLastField())
                {
                    if (m_Shape == kObstacleShapeCapsule)
                    {
                        m_Extents = Vector3f(size.x, size.y * 0.5f, size.z);
                        m_Center.y = size.y * 0.5f;
                    }
                    else
                        m_Extents = size * 0.5f;
                }
                m_CarveOnlyStationary = false;
            }
        }
    }
}

MORIX_IMPLEMENT_TYPE_RECORD(NavMeshObstacle);
MORIX_IMPLEMENT_OBJECT_TRANSFER(NavMeshObstacle);

void NavMeshObstacle::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    // The load may have replaced any field, so the next UpdateCarveState raises the version and
    // captures the transform without measuring a distance.
    m_ChangeFlags |= kObstacleChanged;
}

// Brings stored data into the range the rest of the class expects. The non-finite tests must come
// before the clamps: std::max(value, limit) tests value < limit, which is false for NaN, so a
// clamp alone would return the NaN.
void NavMeshObstacle::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Shape != kObstacleShapeBox)
        m_Shape = kObstacleShapeCapsule;
    // Stored data may hold what the setters refuse: non-finite values take the defaults.
    if (!IsFiniteObstacleValue(m_Extents))
        m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    if (!IsFiniteObstacleValue(m_Center))
        m_Center = Vector3f::zero;
    if (!std::isfinite(m_MoveThreshold))
        m_MoveThreshold = 0.1f;
    if (!std::isfinite(m_TimeToStationary))
        m_TimeToStationary = 0.5f;
    m_Extents.x = std::max(m_Extents.x, kMinimumSize);
    m_Extents.y = std::max(m_Extents.y, kMinimumSize);
    m_Extents.z = std::max(m_Extents.z, kMinimumSize);
    m_MoveThreshold = std::max(m_MoveThreshold, 0.0f);
    m_TimeToStationary = std::max(m_TimeToStationary, 0.0f);
}

void NavMeshObstacle::Reset()
{
    Behaviour::Reset();
    SetDefaultSerializedValues();
}

Transform* NavMeshObstacle::GetObstacleTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}

// Marking the component changed makes the first UpdateCarveState capture position, rotation and
// scale; without it the motion tests would compare with values from before the component was
// added.
void NavMeshObstacle::AddToManager()
{
    if (Transform* transform = GetObstacleTransform(); transform != nullptr && s_ObstacleTransformSystem >= 0)
        transform->SetSystemInterested(s_ObstacleTransformSystem, true);
    if (NavigationManager* manager = GetNavigationManager())
        manager->RegisterObstacle(this, m_ManagerIndex);
    m_ChangeFlags |= kObstacleChanged;
}

void NavMeshObstacle::RemoveFromManager()
{
    if (Transform* transform = GetObstacleTransform(); transform != nullptr && s_ObstacleTransformSystem >= 0)
        transform->SetSystemInterested(s_ObstacleTransformSystem, false);
    if (NavigationManager* manager = GetNavigationManager())
        manager->UnregisterObstacle(m_ManagerIndex);
}

// ---- Properties.

void NavMeshObstacle::SetShape(int32_t shape)
{
    // The early return also protects a size set by hand: a real change of shape refits centre and
    // extents through FitShape and overwrites both.
    if (shape == m_Shape)
        return;
    m_Shape = shape;
    FitShape();
    m_ChangeFlags |= kObstacleChanged;
}

void NavMeshObstacle::SetCenter(const Vector3f& center)
{
    if (!IsFiniteObstacleValue(center))
        return RefuseNonFinite(*this, "center");
    m_Center = center;
    m_ChangeFlags |= kObstacleChanged;
}

void NavMeshObstacle::SetSize(const Vector3f& size)
{
    if (!IsFiniteObstacleValue(size))
        return RefuseNonFinite(*this, "size");
    m_Extents = size * 0.5f;
    m_ChangeFlags |= kObstacleChanged;
}

void NavMeshObstacle::SetRadius(float radius)
{
    if (!std::isfinite(radius))
        return RefuseNonFinite(*this, "radius");
    // GetRadius and a capsule's ScaledExtents read x alone, so x and z are written together to
    // agree. The lower limit turns zero and negative radii into a tiny positive one.
    const float r = std::max(kMinimumSize, radius);
    m_Extents.x = r;
    m_Extents.z = r;
    m_ChangeFlags |= kObstacleChanged;
}

void NavMeshObstacle::SetHeight(float height)
{
    if (!std::isfinite(height))
        return RefuseNonFinite(*this, "height");
    m_Extents.y = std::max(kMinimumSize, height) * 0.5f;
    m_ChangeFlags |= kObstacleChanged;
}

// Needs no change flag: ReadForManager passes on the current velocity at each call, and the carved
// shape does not depend on it.
void NavMeshObstacle::SetVelocity(const Vector3f& velocity) { m_Velocity = velocity; }

void NavMeshObstacle::SetCarving(bool carve)
{
    if (carve == m_Carve)
        return;
    m_Carve = carve;
    m_ChangeFlags |= kObstacleChanged;
}

void NavMeshObstacle::SetCarveOnlyStationary(bool value)
{
    if (value == m_CarveOnlyStationary)
        return;
    m_CarveOnlyStationary = value;
    m_ChangeFlags |= kObstacleChanged;
}

void NavMeshObstacle::SetCarvingMoveThreshold(float value)
{
    if (!std::isfinite(value))
        return RefuseNonFinite(*this, "carvingMoveThreshold");
    // Needs no change flag, as UpdateCarveState reads the threshold anew at each call. Zero and
    // negative values act there as 0.00001.
    m_MoveThreshold = value;
}

void NavMeshObstacle::SetCarvingTimeToStationary(float value)
{
    if (!std::isfinite(value))
        return RefuseNonFinite(*this, "carvingTimeToStationary");
    m_TimeToStationary = value;
}

void NavMeshObstacle::FitExtents()
{
    FitShape();
    if (m_Shape == kObstacleShapeBox || m_Shape == kObstacleShapeCapsule)
        m_ChangeFlags |= kObstacleChanged;
}

// Sets centre and extents from the renderer's local bounds, or from fixed defaults when there is
// no game object, no bounds or a non-finite value. It raises no change flag; both callers do that.
void NavMeshObstacle::FitShape()
{
    if (m_Shape != kObstacleShapeBox && m_Shape != kObstacleShapeCapsule)
    {
        PostLogMessage(kUnknownShape, 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    AABB bounds;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && GetRendererLocalBounds(gameObject, bounds) && IsFiniteObstacleValue(bounds.GetCenter()) &&
        IsFiniteObstacleValue(bounds.GetExtent()))
    {
        const Vector3f& c = bounds.GetCenter();
        const Vector3f& e = bounds.GetExtent();
        m_Center = Vector3f(RoundToThousandth(c.x), RoundToThousandth(c.y), RoundToThousandth(c.z));
        if (m_Shape == kObstacleShapeBox)
            m_Extents = Vector3f(RoundToThousandth(e.x), RoundToThousandth(e.y), RoundToThousandth(e.z));
        else
        {
            // The radius covers the wider horizontal half size: bounds extents of (0.3, 0.9, 0.4)
            // give (0.4, 0.9, 0.4).
            const float radius = RoundToThousandth(std::max(RoundToThousandth(e.x), RoundToThousandth(e.z)));
            m_Extents = Vector3f(radius, RoundToThousandth(e.y), radius);
        }
        return;
    }
    m_Center = Vector3f::zero;
    m_Extents = m_Shape == kObstacleShapeBox ? Vector3f(0.5f, 0.5f, 0.5f) : Vector3f(0.5f, 1.0f, 0.5f);
}

// ---- Motion and shapes.

Vector3f NavMeshObstacle::ScaledExtents(const Vector3f& s) const
{
    if (m_Shape == kObstacleShapeCapsule)
    {
        // The larger horizontal scale sets the radius, so the scaled capsule stays round: extents
        // (0.5, 1, 0.5) under scale (2, 1, 3) give (1.5, 1, 1.5).
        const float r = m_Extents.x * std::max(s.x, s.z);
        return Vector3f(r, m_Extents.y * s.y, r);
    }
    return Vector3f(m_Extents.x * s.x, m_Extents.y * s.y, m_Extents.z * s.z);
}

void NavMeshObstacle::TakeTransformChange()
{
    Transform* transform = GetObstacleTransform();
    TransformHierarchy* hierarchy = transform != nullptr ? transform->GetHierarchy() : nullptr;
    if (hierarchy == nullptr || s_ObstacleTransformSystem < 0)
        return;
    const int32_t element = transform->GetElementIndex();
    const uint64_t bit = uint64_t(1) << s_ObstacleTransformSystem;
    if ((hierarchy->elementChanged[element] & bit) == 0)
        return;
    // Clears just this system's bit, since the word has a bit for each system. The bit does not
    // tell what kind of change occurred, so all three motion flags go up and HasMovedMoreThan
    // measures each.
    hierarchy->SetElementChangedBits(element, bit, false);
    m_ChangeFlags |= kObstacleMoved | kObstacleRotated | kObstacleScaled;
}

// Measures against the transform kept by CaptureTransform, not against the last frame. A small
// move returns false and leaves the flags set, so slow drift adds up until it passes the
// threshold. With kObstacleChanged set the answer is true whatever the distance.
bool NavMeshObstacle::HasMovedMoreThan(float t) const
{
    if (m_ChangeFlags == 0)
        return false;
    if ((m_ChangeFlags & kObstacleChanged) != 0)
        return true;
    const Transform* transform = GetObstacleTransform();
    if (transform == nullptr)
        return false;
    const float t2 = t * t;
    if ((m_ChangeFlags & kObstacleMoved) != 0 && SqrMagnitude(m_LastPosition - transform->GetPosition()) > t2)
        return true;
    if ((m_ChangeFlags & kObstacleRotated) != 0)
    {
        // The angle between the two rotations, in radians. fabs treats q and -q as the same
        // rotation, and min keeps rounding above 1 from making acos return NaN. Angle times size
        // estimates how far the surface swings: scale (1, 1, 1) and extents (0.5, 1, 0.5) give 3 *
        // 1.5 * a * a, so a threshold of 0.1 is passed at about 0.047 radians, or 2.7 degrees.
        const float a = 2.0f * std::acos(std::min(1.0f, std::fabs(Dot(m_LastRotation, transform->GetRotation()))));
        if (SqrMagnitude(m_LastScale) * m_ScaledExtentsSqr * a * a > t2)
            return true;
    }
    if ((m_ChangeFlags & kObstacleScaled) != 0 && SqrMagnitude(m_LastScale - transform->GetWorldScaleLossy()) * m_ScaledExtentsSqr > t2)
        return true;
    return false;
}

// Makes the present transform the new reference for HasMovedMoreThan and clears the flags, so
// callers must have acted on them already. The squared extents use the scale just stored, hence
// the order. Without a transform the former reference stays.
void NavMeshObstacle::CaptureTransform()
{
    if (const Transform* transform = GetObstacleTransform())
    {
        m_LastPosition = transform->GetPosition();
        m_LastRotation = transform->GetRotation();
        m_LastScale = transform->GetWorldScaleLossy();
    }
    m_ScaledExtentsSqr = SqrMagnitude(ScaledExtents(Abs(m_LastScale)));
    m_ChangeFlags = 0;
}

// With m_CarveOnlyStationary the obstacle starts moving once the full threshold is passed, and
// comes to rest after more than m_TimeToStationary seconds without a move beyond a tenth of it.
// The version rises at both turns but not for the motion in between.
void NavMeshObstacle::UpdateCarveState(float deltaTime)
{
    // A changed property raises the version in either state. CaptureTransform clears the flags, so
    // the tests below find no movement in this call.
    if ((m_ChangeFlags & kObstacleChanged) != 0)
    {
        ++m_CarveVersion;
        CaptureTransform();
    }
    // The lower limit keeps a zero or negative threshold from counting tiny rounding as movement.
    // The default of 0.1 gives 0.1 to start moving and 0.01 to stay in motion.
    const float threshold = std::max(0.00001f, m_MoveThreshold);
    const float stationaryThreshold = std::max(0.00001f, 0.1f * m_MoveThreshold);
    if (!m_CarveOnlyStationary)
    {
        if (HasMovedMoreThan(threshold))
        {
            ++m_CarveVersion;
            CaptureTransform();
        }
        // Set at each call, so that switching to this mode during a movement leaves no moving
        // state or half-run timer behind.
        m_IsMoving = 0;
        m_StationaryTime = 0.0f;
    }
    else if (m_IsMoving == 0)
    {
        if (HasMovedMoreThan(threshold))
        {
            m_IsMoving = 1;
            m_StationaryTime = 0.0f;
            ++m_CarveVersion;
            CaptureTransform();
        }
    }
    else if (HasMovedMoreThan(stationaryThreshold))
    {
        m_StationaryTime = 0.0f;
        CaptureTransform();
    }
    else
    {
        // With the default 0.5 seconds and steps of 0.2 the timer reads 0.2, 0.4, 0.6, so the
        // obstacle comes to rest on the third still call.
        m_StationaryTime += deltaTime;
        if (m_StationaryTime > m_TimeToStationary)
        {
            m_IsMoving = 0;
            ++m_CarveVersion;
        }
    }
}

// Builds a world-space copy of the shape. Without a transform it uses scale 1, no rotation and the
// local centre as it is.
void NavMeshObstacle::GetCarveShape(CarveShape& out) const
{
    const Transform* transform = GetObstacleTransform();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::identity();
    out.shape = m_Shape;
    out.center = transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
    // Mirrored objects have negative scales; the absolute value keeps them from turning the half
    // sizes negative. The centre above goes through the full transform and keeps the sign.
    out.extents = ScaledExtents(Abs(scale));
    const Matrix3x3f m = QuaternionToMatrix3x3(rotation);
    // The columns of the rotation matrix are the obstacle's local axes in world space.
    out.axisX = Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
    out.axisY = Vector3f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
    out.axisZ = Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
    const Vector3f half = m_Shape == kObstacleShapeCapsule ? CapsuleWorldExtents(out.extents, out.axisX, out.axisY, out.axisZ)
                                                           : BoxWorldExtents(out.extents, out.axisX, out.axisY, out.axisZ);
    out.boundsMin = out.center - half;
    out.boundsMax = out.center + half;
}

Vector3f NavMeshObstacle::GetWorldExtents() const
{
    const Transform* transform = GetObstacleTransform();
    return ScaledExtents(Abs(transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f)));
}

void NavMeshObstacle::GetWorldCenterAndAxes(Vector3f& center, Vector3f axes[3]) const
{
    CarveShape shape;
    GetCarveShape(shape);
    center = shape.center;
    axes[0] = shape.axisX;
    axes[1] = shape.axisY;
    axes[2] = shape.axisZ;
}

void NavMeshObstacle::ReadForManager(NavMeshObstacleReadout& out) const
{
    CarveShape shape;
    GetCarveShape(shape);
    out.carve = m_Carve;
    out.moving = m_IsMoving;
    out.velocity = m_Velocity;
    out.shape = m_Shape == kObstacleShapeCapsule ? kObstacleShapeCapsule : kObstacleShapeBox;
    out.worldCentre = shape.center;
    out.worldAxes[0] = shape.axisX;
    out.worldAxes[1] = shape.axisY;
    out.worldAxes[2] = shape.axisZ;
    out.worldExtents = shape.extents;
}

// ---- Class life and the manager's calls.

namespace
{
// The game object's instance ID when it carries a component of the other kind that is in the
// manager's list, else 0: the two kinds fight over the same object.
int32_t GameObjectCarryingBoth(GameObject* gameObject, const TypeRecord* otherType)
{
    if (gameObject == nullptr)
        return 0;
    const auto* other = static_cast<const Behaviour*>(gameObject->FindComponentOfType(otherType));
    // A component that is not added to the manager gives 0, just as a missing one does.
    return other != nullptr && other->IsAddedToManager() ? gameObject->GetInstanceID() : 0;
}

// Every obstacle on a game object whose transform the obstacle system saw change gets the three
// motion bits.
void TakeMovedObstacleTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const int32_t system = NavMeshObstacle::GetObstacleTransformSystem();
    if (dispatch == nullptr || system < 0 || (dispatch->GetPendingSystems() & (uint64_t(1) << system)) == 0)
        return;
    dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
    dispatch->GetChangedTransforms(system, handles);
    for (const TransformHierarchyHandle& handle : handles)
    {
        Transform* transform = handle.hierarchy != nullptr ? handle.hierarchy->transforms[handle.index] : nullptr;
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // An object may carry several obstacles, so the loop goes through all its components
        // instead of stopping at the first match.
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom(NavMeshObstacle::GetStaticTypeRecord()))
                static_cast<NavMeshObstacle*>(component)->MarkTransformChanged();
        }
    }
}

// Fills or clears this class's entries in the shared record and touches no others. The unary plus
// turns each captureless lambda into a plain function pointer, which gives the conditional a
// common type with nullptr.
void FillObstacleCalls(NavigationComponentCalls& calls, bool on)
{
    calls.UpdateCarveState = on ? +[](NavMeshObstacle* obstacle) {
        // The pass visits the list from its first place each frame: the first obstacle's call
        // takes the frame's moved transforms and its time step for all, so still obstacles cost
        // no transform or manager lookups.
        if (obstacle->GetManagerIndex() == 0)
        {
            TakeMovedObstacleTransforms();
            const TimeManager* time = TimeManagerInstance();
            s_FrameDeltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
        }
        obstacle->UpdateCarveState(s_FrameDeltaTime);
    }
                                : nullptr;
    calls.ReadObstacle = on ? +[](NavMeshObstacle* obstacle, NavMeshObstacleReadout& out) { obstacle->ReadForManager(out); } : nullptr;
    calls.GetCarveVersion = on ? +[](NavMeshObstacle* obstacle) { return obstacle->GetCarveVersion(); } : nullptr;
    calls.GetCarveShape = on ? +[](NavMeshObstacle* obstacle, CarveShape& out) { obstacle->GetCarveShape(out); } : nullptr;
    calls.GameObjectWithRegisteredAgent =
        on ? +[](NavMeshObstacle*
                     obstacle) { return GameObjectCarryingBoth(obstacle->GetGameObjectPtr(), NavMeshAgent::GetStaticTypeRecord()); }
           : nullptr;
    calls.GameObjectWithRegisteredObstacle =
        on ? +[](NavMeshAgent* agent) { return GameObjectCarryingBoth(agent->GetGameObjectPtr(), NavMeshObstacle::GetStaticTypeRecord()); }
           : nullptr;
}
} // namespace

// The transform system comes first, so its index is set before the manager can call
// UpdateCarveState through the published record. The test for a negative index keeps a second call
// from registering another system.
void NavMeshObstacle::InitializeClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr(); dispatch != nullptr && s_ObstacleTransformSystem < 0)
        s_ObstacleTransformSystem = dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
    if (const MessageId* velocity = FindVelocityMessage(); velocity != nullptr && GetMessageHandlerTablePtr() != nullptr)
        GetMessageHandlerTable().RegisterHandler(&s_TypeRecord, *velocity, &HandleDidVelocityChange, velocity->parameterType);
    FillObstacleCalls(GetNavigationComponentRecord(), true);
    PublishNavigationComponentRecord();
}

// Takes the calls out before the transform system goes, the reverse of InitializeClass. Resetting
// the index to -1 lets a later InitializeClass register anew.
void NavMeshObstacle::CleanupClass()
{
    FillObstacleCalls(GetNavigationComponentRecord(), false);
    PublishNavigationComponentRecord();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->UnregisterSystem(s_ObstacleTransformSystem);
    s_ObstacleTransformSystem = -1;
}

void RegisterClass_NavMeshObstacle()
{
    RegisterClass<NavMeshObstacle>({.className = "NavMeshObstacle",
                                    .module = "AI",
                                    .classID = NavMeshObstacle::kClassID,
                                    .base = &Behaviour::s_TypeRecord,
                                    .initializeClass = &NavMeshObstacle::InitializeClass,
                                    .cleanupClass = &NavMeshObstacle::CleanupClass});
}
} // namespace morix
