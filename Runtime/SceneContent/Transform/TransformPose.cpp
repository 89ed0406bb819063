/*
 * Gives a transform its local and world pose by forwarding to the hierarchy element at
 * `elementIndex`, with the `m_Local` fields as fallback while no hierarchy is bound. World reads
 * and pose writes first make sure a hierarchy exists, so either can bind one; the plain local
 * getters never do. The ordinary setters pass on whether the hierarchy reported a change, and only
 * a reported change queues it for dispatch. Other setters leave the queueing out or adjust which
 * systems get marked. The serialized fields and the hierarchy element are separate copies, brought
 * into step by the two copy methods at the end.
 */
#include "Runtime/SceneContent/Transform/Transform.h"

#include <atomic>
#include <cmath>

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"

namespace morix
{
// The local and world pose: reads, writes, change flags and interest, and the serialized
// copies of the local values.
namespace
{
constexpr float kRadiansToDegrees = 57.29578f;
// Compared with the squared length, so the shortest usable axis is about 0.0032 long: (0.003, 0,
// 0) gives 9e-6 and is refused, (0.004, 0, 0) gives 1.6e-5 and passes.
constexpr float kRotateAroundLocalMinimumSquaredAxis = 1e-5f;

Vector3f AsVector3(const Vector4f& v) { return Vector3f(v.x, v.y, v.z); }
Quaternionf AsQuaternion(const Vector4f& v) { return Quaternionf(v.x, v.y, v.z, v.w); }

// The rotation matrix of a unit quaternion as a 4x4 matrix with translation.
Matrix4x4f RotationTranslation(const Quaternionf& rotation, const Vector3f& position)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}
} // namespace

// Reads.

bool Transform::PrepareHierarchyForRead() const
{
    // The const_cast lets a const getter bind the hierarchy on first use. A first world read
    // therefore changes the object and is not a pure read.
    if (hierarchy == nullptr)
        const_cast<Transform*>(this)->EnsureHierarchy();
    // Tested again because callers must cope with a hierarchy that is still null; they then fall
    // back to values that need no element.
    return hierarchy != nullptr;
}

Vector3f Transform::GetLocalPosition() const
{
    // Once a hierarchy is bound, its element holds the current value. The setters here do not
    // update `m_LocalPosition`, so reading the field directly could return an old value.
    return hierarchy != nullptr ? AsVector3(hierarchy->localTRS[elementIndex].position) : m_LocalPosition;
}

Quaternionf Transform::GetLocalRotation() const
{
    return hierarchy != nullptr ? AsQuaternion(hierarchy->localTRS[elementIndex].rotation) : m_LocalRotation;
}

Vector3f Transform::GetLocalScale() const
{
    return hierarchy != nullptr ? AsVector3(hierarchy->localTRS[elementIndex].scale) : m_LocalScale;
}

Vector3f Transform::GetPosition() const
{
    // With no hierarchy there is no parent to apply, so the local position serves as the world
    // position.
    if (!PrepareHierarchyForRead())
        return m_LocalPosition;
    return hierarchy->GetWorldPosition(elementIndex);
}

Quaternionf Transform::GetRotation() const
{
    if (!PrepareHierarchyForRead())
        return m_LocalRotation;
    return hierarchy->GetWorldRotation(elementIndex);
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    if (!PrepareHierarchyForRead())
    {
        position = m_LocalPosition;
        rotation = m_LocalRotation;
        return;
    }
    hierarchy->GetWorldPositionAndRotation(elementIndex, position, rotation);
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f matrix;
    GetLocalToWorldMatrixInto(matrix);
    return matrix;
}

void Transform::GetLocalToWorldMatrixInto(Matrix4x4f& matrix) const
{
    if (!PrepareHierarchyForRead())
    {
        matrix.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
        return;
    }
    hierarchy->GetLocalToWorldMatrix(elementIndex, matrix);
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f matrix;
    if (!PrepareHierarchyForRead())
        return matrix.SetIdentity();
    hierarchy->GetWorldToLocalMatrix(elementIndex, matrix);
    return matrix;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    // Built from world position and rotation alone, so scale never enters the matrix, unlike in
    // GetLocalToWorldMatrix.
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    return RotationTranslation(rotation, position);
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTRInverse(position, rotation);
    return matrix;
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    if (!PrepareHierarchyForRead())
        return point;
    return hierarchy->TransformPoint(elementIndex, point);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    if (!PrepareHierarchyForRead())
        return point;
    return hierarchy->InverseTransformPoint(elementIndex, point);
}

Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    if (!PrepareHierarchyForRead())
        return vector;
    return hierarchy->TransformVector(elementIndex, vector);
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector) const
{
    if (!PrepareHierarchyForRead())
        return vector;
    return hierarchy->InverseTransformVector(elementIndex, vector);
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    if (!PrepareHierarchyForRead())
        return direction;
    return hierarchy->TransformDirection(elementIndex, direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    if (!PrepareHierarchyForRead())
        return direction;
    return hierarchy->InverseTransformDirection(elementIndex, direction);
}

Matrix3x3f Transform::GetWorldScale() const
{
    if (!PrepareHierarchyForRead())
        return Matrix3x3f::FromScale(m_LocalScale);
    // The element's own world rotation is passed in as the frame in which the scale is expressed.
    // The result is a full matrix, since rotated parents with uneven scale can produce shear that
    // three numbers cannot hold.
    return hierarchy->GetWorldScaleForRotation(elementIndex, hierarchy->GetWorldRotation(elementIndex));
}

Vector3f Transform::GetWorldScaleLossy() const
{
    const Matrix3x3f scale = GetWorldScale();
    // Keeps only the diagonal. Off-diagonal terms, which carry shear, are dropped, so the vector
    // is exact only when the matrix is diagonal.
    return Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    if (!PrepareHierarchyForRead())
        return Matrix3x3f::FromScale(m_LocalScale);
    return hierarchy->GetWorldRotationAndScale(elementIndex);
}

int32_t Transform::GetScaleKind() const
{
    if (!PrepareHierarchyForRead())
        return TransformHierarchy::ComputeScaleKind(Vector4f(m_LocalScale, 0.0f));
    return hierarchy->GetCombinedScaleKind(elementIndex);
}

Vector3f Transform::GetLocalEulerAngles(RotationOrder order) const
{
    return QuaternionToEulerRadians(GetLocalRotation(), order) * kRadiansToDegrees;
}

// Finds the position that puts `localPoint` on `target` with rotation and scale unchanged. The
// difference between the transformed point and the current position is the offset to subtract.
// With position (1, 0, 0), no rotation, unit scale and local point (0, 2, 0), the point lies at
// (1, 2, 0); for target (5, 5, 0) the result is (5, 3, 0), and adding the offset (0, 2, 0) gives
// the target.
Vector3f Transform::ComputePositionForLocalOffset(const Vector3f& target, const Vector3f& localPoint) const
{
    return target - TransformPoint(localPoint) + GetPosition();
}

namespace
{
// Loaders bind transforms on their own threads: the count is atomic.
std::atomic<uint64_t> s_HierarchyBindingEpoch{0};
} // namespace

// The acquire load pairs with the release half of the increment: a thread that sees a new epoch
// also sees what the advancing thread wrote before it.
uint64_t Transform::GetHierarchyBindingEpoch() { return s_HierarchyBindingEpoch.load(std::memory_order_acquire); }

void Transform::AdvanceHierarchyBindingEpoch() { s_HierarchyBindingEpoch.fetch_add(1, std::memory_order_acq_rel); }

TransformHierarchyHandle Transform::GetHierarchyHandle() const
{
    // An unbound transform yields a handle with a null hierarchy, so the index means something
    // only after the pointer has been checked.
    return TransformHierarchyHandle{hierarchy, static_cast<uint32_t>(elementIndex)};
}

uint32_t Transform::GetHierarchyCapacity() const { return hierarchy != nullptr ? hierarchy->capacity : 0; }

// Entry 0 is the root, and its subtree size covers the entire hierarchy. This is the number of
// elements in use, whereas the capacity is the room allocated.
uint32_t Transform::GetHierarchyCount() const { return hierarchy != nullptr ? hierarchy->subtreeSizes[0] : 0; }

bool Transform::GetHasChanged() const
{
    // Without an element the transform is new, and new transforms report themselves changed.
    if (hierarchy == nullptr)
        return true;
    // If no has-changed system is registered the mask is 0, and a bound transform then reports
    // false.
    return (hierarchy->elementChanged[elementIndex] & GetHasChangedMask()) != 0;
}

// Writes.

bool Transform::PrepareHierarchyForWrite()
{
    if (hierarchy == nullptr)
        EnsureHierarchy();
    return hierarchy != nullptr;
}

// Takes the result of a hierarchy setter, so a write that reports no change causes no dispatch
// work.
void Transform::QueueIfChanged(bool changed)
{
    if (changed)
        QueueChangeDispatch();
}

void Transform::QueueChangeDispatch()
{
    if (hierarchy == nullptr)
        return;
    // The dispatch can be absent. The pose write has already happened by then; only the queueing
    // is skipped.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(*hierarchy);
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (!PrepareHierarchyForWrite())
        return;
    QueueIfChanged(hierarchy->SetLocalPosition(elementIndex, position));
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (!PrepareHierarchyForWrite())
        return;
    QueueIfChanged(hierarchy->SetLocalRotation(elementIndex, rotation));
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (!PrepareHierarchyForWrite())
        return;
    QueueIfChanged(hierarchy->SetLocalScale(elementIndex, scale));
}

void Transform::SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    if (!PrepareHierarchyForWrite())
        return;
    QueueIfChanged(hierarchy->SetLocalPositionRotationScale(elementIndex, position, rotation, scale));
}

void Transform::SetPosition(const Vector3f& position)
{
    if (!PrepareHierarchyForWrite())
        return;
    QueueIfChanged(hierarchy->SetWorldPosition(elementIndex, position));
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    if (!PrepareHierarchyForWrite())
        return;
    QueueIfChanged(hierarchy->SetWorldRotation(elementIndex, rotation));
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    if (!PrepareHierarchyForWrite())
        return;
    // The position write marks Position, the rotation write Position and Rotation: together
    // exactly the kinds of a combined write.
    const int32_t parent = hierarchy->parentIndices[elementIndex];
    // Both world values are converted through the parent before either is written, so the two
    // conversions start from the same state.
    const Vector3f localPosition = hierarchy->InverseTransformPoint(parent, position);
    const Quaternionf localRotation = hierarchy->InverseTransformRotation(parent, rotation);
    // Each result gets its own variable so that both writes run. Putting the calls directly into
    // the `||` below would skip the rotation write whenever the position had changed.
    const bool positionChanged = hierarchy->SetLocalPosition(elementIndex, localPosition);
    const bool rotationChanged = hierarchy->SetLocalRotation(elementIndex, localRotation);
    QueueIfChanged(positionChanged || rotationChanged);
}

void Transform::SetPositionWithLocalOffset(const Vector3f& target, const Vector3f& localPoint)
{
    SetPosition(ComputePositionForLocalOffset(target, localPoint));
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order)
{
    if (!PrepareHierarchyForWrite())
        return;
    // The angles are passed on in degrees, matching what GetLocalEulerAngles returns after its
    // conversion from radians.
    QueueIfChanged(hierarchy->SetLocalEulerAngles(elementIndex, degrees, order));
}

void Transform::RotateAroundLocal(const Vector3f& axis, float angle)
{
    const float lengthSquared = SqrMagnitude(axis);
    // Written as a negated comparison so that a NaN length is refused too; `lengthSquared <=
    // limit` would let it through to the division.
    if (!(lengthSquared > kRotateAroundLocalMinimumSquaredAxis))
        return;
    const Vector3f unit = axis / std::sqrt(lengthSquared);
    const float halfSin = std::sin(angle * 0.5f);
    // `angle` is in radians, and a quaternion takes half of it. Axis (0, 2, 0) with angle pi
    // normalizes to (0, 1, 0) and gives roughly (0, 1, 0, 0), a half turn about y.
    const Quaternionf turn(unit.x * halfSin, unit.y * halfSin, unit.z * halfSin, std::cos(angle * 0.5f));
    // The turn goes on the left of the current rotation. Quaternion multiplication is not
    // commutative, so swapping the operands would turn about a different axis.
    SetLocalRotation(turn * GetLocalRotation());
}

void Transform::RotateAround(const Vector3f& worldAxis, float angle)
{
    if (!PrepareHierarchyForWrite())
        return;
    QueueIfChanged(hierarchy->RotateAroundWorldAxis(elementIndex, worldAxis, angle));
}

void Transform::SetPositionWithoutQueue(const Vector3f& position)
{
    if (!PrepareHierarchyForWrite())
        return;
    // The setter's result is deliberately unused: this call queues nothing, so a caller that needs
    // a dispatch has to arrange it separately.
    hierarchy->SetWorldPosition(elementIndex, position);
}

void Transform::SetRotationWithoutQueue(const Quaternionf& rotation)
{
    if (!PrepareHierarchyForWrite())
        return;
    hierarchy->SetWorldRotation(elementIndex, rotation);
}

void Transform::SetLocalPositionExcludingSystems(const Vector3f& position, uint64_t excludedSystems)
{
    if (!PrepareHierarchyForWrite())
        return;
    // Clears the excluded systems from the usual position mask: with a mask of 0b0110 and 0b0010
    // excluded, 0b0100 is passed on. Nothing is queued here.
    hierarchy->SetLocalPositionMarking(elementIndex, position, hierarchy->GetPositionWriteMask() & ~excludedSystems);
}

void Transform::SetLocalPositionForSystem(const Vector3f& position, uint64_t extraSystems)
{
    if (!PrepareHierarchyForWrite())
        return;
    // Adds to the usual mask instead of replacing it: 0b0110 with extra 0b1000 becomes 0b1110. As
    // in the rotation and scale variants below, nothing is queued here.
    hierarchy->SetLocalPositionMarking(elementIndex, position, hierarchy->GetPositionWriteMask() | extraSystems);
}

void Transform::SetLocalRotationForSystem(const Quaternionf& rotation, uint64_t extraSystems)
{
    if (!PrepareHierarchyForWrite())
        return;
    hierarchy->SetLocalRotationMarking(elementIndex, rotation, hierarchy->GetRotationWriteMask() | extraSystems);
}

void Transform::SetLocalScaleForSystem(const Vector3f& scale, uint64_t extraSystems)
{
    if (!PrepareHierarchyForWrite())
        return;
    hierarchy->SetLocalScaleMarking(elementIndex, scale, hierarchy->GetScaleWriteMask() | extraSystems);
}

// Change flags and interest.

void Transform::SetHasChanged(bool value)
{
    // The system index is tested first, so without a registered system the call returns before it
    // could create a hierarchy.
    if (s_HasChangedSystem < 0 || !PrepareHierarchyForWrite())
        return;
    hierarchy->SetElementChangedBits(elementIndex, GetHasChangedMask(), value);
}

// A negative index means no system and yields an empty mask, which also avoids shifting by a
// negative amount. Index 5 gives 32.
uint64_t Transform::GetHasChangedMask() { return s_HasChangedSystem >= 0 ? uint64_t(1) << s_HasChangedSystem : 0; }

uint64_t Transform::GetHasChangedAndRectTransformMask()
{
    const uint64_t rectBit = s_RectTransformChangeSystem >= 0 ? uint64_t(1) << s_RectTransformChangeSystem : 0;
    return GetHasChangedMask() | rectBit;
}

uint32_t Transform::GetRectTransformHierarchyMask()
{
    // Hierarchy-change systems use a 32-bit mask, apart from the 64-bit masks of the
    // transform-change systems; the two index ranges are not interchangeable.
    return s_RectTransformHierarchySystem >= 0 ? uint32_t(1) << s_RectTransformHierarchySystem : 0;
}

// Sets static state shared by all transforms. A null type makes IsRectTransform false for each of
// them, and a negative index switches off the matching mask or interest.
void Transform::SetRectTransformSystems(const TypeRecord* rectTransformType, int32_t changeSystem, int32_t hierarchySystem)
{
    s_RectTransformType = rectTransformType;
    s_RectTransformChangeSystem = changeSystem;
    s_RectTransformHierarchySystem = hierarchySystem;
}

void Transform::SetSystemInterested(int32_t system, bool on)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    // PrepareHierarchyForWrite stands last so that a missing dispatch or a negative system does
    // not create a hierarchy as a side effect.
    if (dispatch == nullptr || system < 0 || !PrepareHierarchyForWrite())
        return;
    dispatch->SetSystemInterested(*hierarchy, elementIndex, system, on);
}

bool Transform::IsRectTransform() const { return s_RectTransformType != nullptr && IsDerivedFrom(s_RectTransformType); }

void Transform::UpdateRectTransformInterest()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    // Unlike SetSystemInterested, this does not create a hierarchy. An unbound transform is left
    // alone, so the call has an effect only after binding.
    if (dispatch == nullptr || hierarchy == nullptr || s_RectTransformChangeSystem < 0)
        return;
    const bool isRectTransform = IsRectTransform();
    // The change system's interest stands for both registrations. If it already matches the type,
    // the hierarchy system is not touched either, so the two should be switched together.
    if (dispatch->IsSystemInterested(*hierarchy, elementIndex, s_RectTransformChangeSystem) == isRectTransform)
        return;
    dispatch->SetSystemInterested(*hierarchy, elementIndex, s_RectTransformChangeSystem, isRectTransform);
    if (s_RectTransformHierarchySystem >= 0)
        TransformHierarchyChangeDispatch::SetSystemInterested(*hierarchy, elementIndex, s_RectTransformHierarchySystem, isRectTransform);
}

// Serialized copies.

void Transform::CopyHierarchyTRSToSerialized()
{
    if (hierarchy == nullptr)
        return;
    const TransformTRS& trs = hierarchy->localTRS[elementIndex];
    m_LocalPosition = AsVector3(trs.position);
    m_LocalRotation = AsQuaternion(trs.rotation);
    m_LocalScale = AsVector3(trs.scale);
}

void Transform::CopySerializedTRSToHierarchy()
{
    if (hierarchy == nullptr)
        return;
    // Overwrites the element's local pose with the serialized one, so pose writes not yet copied
    // back are lost. No dispatch is queued here.
    hierarchy->SetLocalTRS(elementIndex, m_LocalPosition, m_LocalRotation, m_LocalScale);
}
} // namespace morix
