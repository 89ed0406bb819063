#include "Runtime/SceneContent/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformLinkWalk.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"

namespace morix
{
namespace
{
constexpr float kRadiansToDegrees = 57.29578f;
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

MORIX_IMPLEMENT_TYPE_RECORD(Transform);
int32_t Transform::s_HasChangedSystem = -1;
const TypeRecord* Transform::s_RectTransformType = nullptr;
int32_t Transform::s_RectTransformChangeSystem = -1;
int32_t Transform::s_RectTransformHierarchySystem = -1;

void RegisterClass_Transform()
{
    RegisterClass<Transform>({.className = "Transform",
                              .classID = 4,
                              .base = &Component::s_TypeRecord,
                              .factory = &Transform::Produce,
                              .initializeClass = &Transform::InitializeClass,
                              .cleanupClass = &Transform::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(Transform);

void Transform::InitializeClass()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || s_HasChangedSystem >= 0)
        return;
    s_HasChangedSystem = dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
    // The flag is polled by scripts: its bit alone never puts a hierarchy in the queue.
    dispatch->SetUnqueuedSystems(dispatch->GetUnqueuedSystems() | GetHasChangedMask());
}

void Transform::CleanupClass()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr)
    {
        s_HasChangedSystem = -1;
        return;
    }
    dispatch->SetUnqueuedSystems(dispatch->GetUnqueuedSystems() & ~GetHasChangedMask());
    dispatch->UnregisterSystem(s_HasChangedSystem);
}

// Reads.

bool Transform::PrepareHierarchyForRead() const
{
    if (hierarchy == nullptr)
        const_cast<Transform*>(this)->EnsureHierarchy();
    return hierarchy != nullptr;
}

Vector3f Transform::GetLocalPosition() const
{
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
    return hierarchy->GetWorldScaleForRotation(elementIndex, hierarchy->GetWorldRotation(elementIndex));
}

Vector3f Transform::GetWorldScaleLossy() const
{
    const Matrix3x3f scale = GetWorldScale();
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

Vector3f Transform::ComputePositionForLocalOffset(const Vector3f& target, const Vector3f& localPoint) const
{
    return target - TransformPoint(localPoint) + GetPosition();
}

TransformHierarchyHandle Transform::GetHierarchyHandle() const
{
    return TransformHierarchyHandle{hierarchy, static_cast<uint32_t>(elementIndex)};
}

uint32_t Transform::GetHierarchyCapacity() const { return hierarchy != nullptr ? hierarchy->capacity : 0; }

uint32_t Transform::GetHierarchyCount() const { return hierarchy != nullptr ? hierarchy->subtreeSizes[0] : 0; }

bool Transform::GetHasChanged() const
{
    // Without an element the transform is new, and new transforms report themselves changed.
    if (hierarchy == nullptr)
        return true;
    return (hierarchy->elementChanged[elementIndex] & GetHasChangedMask()) != 0;
}

// Writes.

bool Transform::PrepareHierarchyForWrite()
{
    if (hierarchy == nullptr)
        EnsureHierarchy();
    return hierarchy != nullptr;
}

void Transform::QueueIfChanged(bool changed)
{
    if (changed)
        QueueChangeDispatch();
}

void Transform::QueueChangeDispatch()
{
    if (hierarchy == nullptr)
        return;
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
    const Vector3f localPosition = hierarchy->InverseTransformPoint(parent, position);
    const Quaternionf localRotation = hierarchy->InverseTransformRotation(parent, rotation);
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
    QueueIfChanged(hierarchy->SetLocalEulerAngles(elementIndex, degrees, order));
}

void Transform::RotateAroundLocal(const Vector3f& axis, float angle)
{
    const float lengthSquared = SqrMagnitude(axis);
    if (!(lengthSquared > kRotateAroundLocalMinimumSquaredAxis))
        return;
    const Vector3f unit = axis / std::sqrt(lengthSquared);
    const float halfSin = std::sin(angle * 0.5f);
    const Quaternionf turn(unit.x * halfSin, unit.y * halfSin, unit.z * halfSin, std::cos(angle * 0.5f));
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
    hierarchy->SetLocalPositionMarking(elementIndex, position, hierarchy->GetPositionWriteMask() & ~excludedSystems);
}

void Transform::SetLocalPositionForSystem(const Vector3f& position, uint64_t extraSystems)
{
    if (!PrepareHierarchyForWrite())
        return;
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
    if (s_HasChangedSystem < 0 || !PrepareHierarchyForWrite())
        return;
    hierarchy->SetElementChangedBits(elementIndex, GetHasChangedMask(), value);
}

uint64_t Transform::GetHasChangedMask() { return s_HasChangedSystem >= 0 ? uint64_t(1) << s_HasChangedSystem : 0; }

uint64_t Transform::GetHasChangedAndRectTransformMask()
{
    const uint64_t rectBit = s_RectTransformChangeSystem >= 0 ? uint64_t(1) << s_RectTransformChangeSystem : 0;
    return GetHasChangedMask() | rectBit;
}

uint32_t Transform::GetRectTransformHierarchyMask()
{
    return s_RectTransformHierarchySystem >= 0 ? uint32_t(1) << s_RectTransformHierarchySystem : 0;
}

void Transform::SetRectTransformSystems(const TypeRecord* rectTransformType, int32_t changeSystem, int32_t hierarchySystem)
{
    s_RectTransformType = rectTransformType;
    s_RectTransformChangeSystem = changeSystem;
    s_RectTransformHierarchySystem = hierarchySystem;
}

void Transform::SetSystemInterested(int32_t system, bool on)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || system < 0 || !PrepareHierarchyForWrite())
        return;
    dispatch->SetSystemInterested(*hierarchy, elementIndex, system, on);
}

bool Transform::IsRectTransform() const { return s_RectTransformType != nullptr && IsDerivedFrom(s_RectTransformType); }

void Transform::UpdateRectTransformInterest()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || hierarchy == nullptr || s_RectTransformChangeSystem < 0)
        return;
    const bool isRectTransform = IsRectTransform();
    if (dispatch->IsSystemInterested(*hierarchy, elementIndex, s_RectTransformChangeSystem) == isRectTransform)
        return;
    dispatch->SetSystemInterested(*hierarchy, elementIndex, s_RectTransformChangeSystem, isRectTransform);
    if (s_RectTransformHierarchySystem >= 0)
        TransformHierarchyChangeDispatch::SetSystemInterested(*hierarchy, elementIndex, s_RectTransformHierarchySystem, isRectTransform);
}

// Messages.

void Transform::BroadcastMessage(const MessageId& message, const MessageData& data)
{
    // Depth first without recursion: a stack of (transform, next child) pairs would need
    // storage, so the walk climbs back through m_Father instead.
    Transform* current = this;
    for (;;)
    {
        if (GameObject* gameObject = current->GetGameObjectPtr())
            gameObject->SendMessage(message, data);
        if (!current->m_Children.empty())
        {
            current = current->m_Children[0];
            continue;
        }
        // Find the next sibling of the nearest ancestor (up to this transform) that has one.
        while (current != this)
        {
            Transform* parent = current->m_Father;
            if (parent == nullptr)
                return;
            const uint32_t position = FindChildEntry(*parent, current);
            if (position + 1 < parent->m_Children.size())
            {
                current = parent->m_Children[position + 1];
                break;
            }
            current = parent;
        }
        if (current == this)
            return;
    }
}

void Transform::SendTransformParentChanged()
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->RefreshActivation();
    BroadcastMessage(kOnTransformParentChanged, MessageData{});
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
    hierarchy->SetLocalTRS(elementIndex, m_LocalPosition, m_LocalRotation, m_LocalScale);
}

Transform* Transform::GetRoot()
{
    Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return root;
}

uint32_t Transform::FindChildEntry(const Transform& parent, const Transform* child)
{
    const uint32_t count = static_cast<uint32_t>(parent.m_Children.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        if (parent.m_Children[i] == child)
            return i;
    }
    return count;
}

// How a Transform comes into being and goes away, how the storage of its tree is built,
// resized and dissolved, and how loaded links and values are repaired.
namespace
{
constexpr float kMinimumRotationLength = 1e-5f;

// The tree as the storage builder sees it: m_Children in order, an entry counting only
// when it names this transform as its parent (the lists were repaired just before).
TransformTreeAccess MakeTreeAccess()
{
    TransformTreeAccess access;
    access.getChildCount = [](void*, Transform* transform) { return transform->GetChildCount(); };
    access.getChild = [](void*, Transform* transform, uint32_t index) -> Transform* {
        Transform* child = transform->GetChild(index);
        return child != nullptr && child->GetParent() == transform ? child : nullptr;
    };
    access.getCurrentElement = [](void*, Transform* transform) {
        return transform->GetHierarchy() != nullptr ? transform->GetHierarchyHandle() : TransformHierarchyHandle{};
    };
    access.initializeNewElement = [](void*, Transform* transform, TransformHierarchy& hierarchy, uint32_t element) {
        // The element must be the transform's before its values and interest can be written.
        transform->SetHierarchyInternal(&hierarchy, static_cast<int32_t>(element));
        transform->CopySerializedTRSToHierarchy();
        transform->UpdateRectTransformInterest();
    };
    access.bindElement = [](void*, Transform* transform, TransformHierarchy& hierarchy, uint32_t element) {
        transform->SetHierarchyInternal(&hierarchy, static_cast<int32_t>(element));
    };
    return access;
}

void RemoveEveryEntry(dynamic_array<Transform*>& children, const Transform* child)
{
    size_t kept = 0;
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i] != child)
            children[kept++] = children[i];
    }
    children.resize_uninitialized(kept);
}

// Drops from the list the entries that cannot be children: null ones, those whose parent is
// another transform, and every repeat of an entry. Errors name the transform the message is
// about.
void RepairChildList(Transform& parent)
{
    dynamic_array<Transform*>& children = parent.GetChildrenInternal();
    const bool repeated = HasRepeatedChildEntries(children);
    size_t index = 0;
    while (index < children.size())
    {
        Transform* child = children[index];
        if (child == nullptr)
        {
            MORIX_LOG_ERROR_OBJECT(parent.GetInstanceID(), "CheckConsistency: Transform child can't be loaded");
            children.erase(children.begin() + index);
            continue;
        }
        // A child without a parent is a root: its entry here is as foreign as one naming
        // another parent.
        if (child->GetParent() != &parent)
        {
            MORIX_LOG_ERROR_OBJECT(child->GetInstanceID(), "CheckConsistency: Transform child has another parent");
            children.erase(children.begin() + index);
            continue;
        }
        if (repeated)
        {
            size_t kept = index + 1;
            for (size_t later = index + 1; later < children.size(); ++later)
            {
                if (children[later] != child)
                    children[kept++] = children[later];
            }
            if (kept != children.size())
            {
                children.resize_uninitialized(kept);
                MORIX_LOG_ERROR_OBJECT(
                    child->GetInstanceID(),
                    "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent");
            }
        }
        ++index;
    }
}

// A parent link that leads back to its own transform cannot be kept: the transform leaves
// that parent and becomes a root.
void BreakParentLoopAt(Transform& transform)
{
    Transform* parent = transform.GetParent();
    if (parent == nullptr)
        return;
    MORIX_LOG_ERROR_OBJECT(transform.GetInstanceID(),
                           "CheckConsistency: Transform parent links form a cycle; the transform was detached from its parent");
    RemoveEveryEntry(parent->GetChildrenInternal(), &transform);
    transform.SetParentInternal(nullptr);
}

// The top of the transform's tree. A parent chain that runs into a loop is broken at a
// transform of the loop, which becomes the top.
Transform* FindRootBreakingLoops(Transform& transform)
{
    TransformAncestorWalk walk(&transform);
    const Transform* top = &transform;
    while (const Transform* ancestor = walk.Next())
        top = ancestor;
    if (walk.Looped())
    {
        Transform* member = const_cast<Transform*>(walk.LoopMember());
        BreakParentLoopAt(*member);
        return member;
    }
    return const_cast<Transform*>(top);
}

// Repairs the children lists of the whole tree, so that the storage builder sees each
// transform once, and lists the tree's transforms.
void RepairTreeLinks(Transform& root, dynamic_array<Transform*>& members)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        members.push_back(transform);
        RepairChildList(*transform);
        for (Transform* child : transform->GetChildrenInternal())
        {
            if (child != &root)
                pending.push_back(child);
        }
    }
}

// After the storage moved the run of element: each transform learns its element and the
// parent indices follow the transforms' parents (the run's first element keeps no parent
// when it is the root). Parents precede their children on the chain, so one pass suffices.
void RebindElements(TransformHierarchy& hierarchy, int32_t element)
{
    const uint32_t count = hierarchy.subtreeSizes[element];
    int32_t current = element;
    for (uint32_t i = 0; i < count && current != -1; ++i)
    {
        Transform* transform = hierarchy.transforms[current];
        transform->SetHierarchyInternal(&hierarchy, current);
        const Transform* parent = transform->GetParent();
        const bool parentInHierarchy = parent != nullptr && parent->GetHierarchy() == &hierarchy;
        hierarchy.parentIndices[current] = current == 0 || !parentInHierarchy ? -1 : parent->GetElementIndex();
        current = hierarchy.nextIndices[current];
    }
}

// The storages a rebuild gives up: those the tree's transforms are bound to whose root
// element belongs to the tree too (a storage rooted elsewhere still serves its own tree,
// which refreshes it itself). Any other transform still bound to one of them (links edited
// by hand) keeps its values and loses the binding first, so that nothing points into a
// storage once it is destroyed.
void CollectOwnedOldHierarchies(const dynamic_array<Transform*>& sortedMembers, dynamic_array<TransformHierarchy*>& owned)
{
    const auto isMember = [&](Transform* transform) { return std::binary_search(sortedMembers.begin(), sortedMembers.end(), transform); };
    for (Transform* member : sortedMembers)
    {
        TransformHierarchy* old = member->GetHierarchy();
        if (old != nullptr && old->capacity > 0 && isMember(old->transforms[0]))
            owned.push_back(old);
    }
    std::sort(owned.begin(), owned.end());
    owned.resize_uninitialized(static_cast<size_t>(std::unique(owned.begin(), owned.end()) - owned.begin()));
    for (TransformHierarchy* old : owned)
    {
        const uint32_t used = old->GetUsedCount();
        int32_t element = 0;
        for (uint32_t i = 0; i < used && i < old->capacity && element != -1; ++i)
        {
            Transform* transform = old->transforms[element];
            if (transform != nullptr && transform->GetHierarchy() == old && !isMember(transform))
            {
                transform->CopyHierarchyTRSToSerialized();
                transform->SetHierarchyInternal(nullptr, -1);
            }
            element = old->nextIndices[element];
        }
    }
}

void QueueAndAnnounceNewHierarchy(TransformHierarchy& hierarchy)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(hierarchy);
    if (const TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->DispatchSubtree(hierarchy, 0, kHierarchyChangeNewHierarchy);
}

// Takes every transform of the subtree under top out of the storage, keeping its values in
// the serialized copies.
void DetachSubtreeFromHierarchy(Transform& top, const TransformHierarchy* hierarchy)
{
    dynamic_array<Transform*> pending(kMemTempAlloc);
    dynamic_array<Transform*> children(kMemTempAlloc);
    pending.push_back(&top);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (transform->GetHierarchy() == hierarchy)
        {
            transform->CopyHierarchyTRSToSerialized();
            transform->SetHierarchyInternal(nullptr, -1);
        }
        children.clear();
        CollectTreeChildren(*transform, top, children);
        for (Transform* child : children)
            pending.push_back(child);
    }
}

// A component whose exponent bits are all set (an infinity or a NaN) becomes 0.
float FiniteOrZero(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : value;
}
} // namespace

Transform::Transform(MemoryLabel label)
    : Component(label)
    , hierarchy(nullptr)
    , elementIndex(-1)
    , m_LocalRotation(Quaternionf::identity())
    , m_LocalPosition(0.0f, 0.0f, 0.0f)
    , m_LocalScale(1.0f, 1.0f, 1.0f)
    , m_Children(label)
    , m_Father(nullptr)
    , scene(nullptr)
{
    sceneRootNode.owner = this;
}

Transform::~Transform()
{
    // Deletion runs the clean-up first; a transform destroyed without it must still not
    // leave its storage or a scene's root list pointing at it.
    if (hierarchy != nullptr || sceneRootNode.IsInList() || m_Father != nullptr || !m_Children.empty())
        MainThreadCleanup();
}

Object* Transform::Produce(MemoryLabel label, CreationMode creationMode) { return ProduceObjectOfClass<Transform>(label, creationMode); }

void Transform::Reset()
{
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
}

void Transform::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    if (hierarchy == nullptr)
        RebuildTransformHierarchy();

    if (awakeMode == kAwakeModeDefault && hierarchy != nullptr)
    {
        hierarchy->SetLocalTRS(elementIndex, m_LocalPosition, m_LocalRotation, m_LocalScale);
        hierarchy->MarkSubtreeChanged(elementIndex, hierarchy->positionInterest | hierarchy->rotationInterest | hierarchy->scaleInterest);
        QueueChangeDispatch();
    }

    if (!sceneRootNode.IsInList())
    {
        Scene* targetScene = nullptr;
        if (SceneManager* manager = GetSceneManagerPtr())
        {
            targetScene = manager->GetIntegratingScene();
            if (targetScene == nullptr)
                targetScene = manager->GetActiveScene();
        }
        if (m_Father == nullptr && !IsPersistent() && targetScene != nullptr)
            targetScene->AddRootTransform(*this);
    }
}

void Transform::CleanupBeforeDestroy()
{
    Component::CleanupBeforeDestroy();
    MainThreadCleanup();
}

void Transform::MainThreadCleanup()
{
    // Also for a transform that has a parent: a root-list node must never outlive the
    // transform, and unlinking an unlinked node changes nothing.
    RemoveFromSceneRootList();

    // A parent that outlives this transform must not keep its entry.
    if (m_Father != nullptr)
    {
        RemoveEveryEntry(m_Father->m_Children, this);
        m_Father = nullptr;
    }

    TransformHierarchy* ownHierarchy = hierarchy;
    const bool ownsStorage = ownHierarchy != nullptr && elementIndex == 0;
    // Children that are destroyed with their parent have left this list already; the ones
    // still here outlive it and become roots without storage.
    for (Transform* child : m_Children)
    {
        if (child == nullptr || child == this || child->m_Father != this)
            continue;
        if (ownsStorage)
            DetachSubtreeFromHierarchy(*child, ownHierarchy);
        child->m_Father = nullptr;
    }
    m_Children.clear();

    if (ownsStorage)
        TransformHierarchy::Destroy(ownHierarchy);
    hierarchy = nullptr;
    elementIndex = -1;
}

void Transform::EnsureHierarchy()
{
    if (hierarchy == nullptr)
        RebuildTransformHierarchy();
}

void Transform::RebuildTransformHierarchy()
{
    Transform* root = FindRootBreakingLoops(*this);
    dynamic_array<Transform*> members(kMemTempAlloc);
    RepairTreeLinks(*root, members);
    std::sort(members.begin(), members.end());
    dynamic_array<TransformHierarchy*> oldHierarchies(kMemTempAlloc);
    CollectOwnedOldHierarchies(members, oldHierarchies);
    TransformHierarchy* previous = root->GetHierarchy();

    TransformHierarchy* built = TransformHierarchy::BuildForTree(root, root->GetMemoryLabel(), GetHasChangedMask(), MakeTreeAccess());
    if (built == nullptr)
        return;
    // The builder destroyed the root's previous storage; the other owned ones are
    // unreferenced now.
    for (TransformHierarchy* old : oldHierarchies)
    {
        if (old != previous && old != built)
            TransformHierarchy::Destroy(old);
    }
    if (const TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->DispatchSubtree(*built, 0, kHierarchyChangeNewHierarchy);
}

void Transform::SetHierarchyCapacity(uint32_t capacity)
{
    EnsureHierarchy();
    TransformHierarchy* current = hierarchy;
    if (current == nullptr || current->capacity == capacity)
        return;
    TransformHierarchy* resized = current->CreateResizedCopy(capacity);
    if (resized == nullptr)
        return;
    RebindElements(*resized, 0);
    TransformHierarchy::Destroy(current);
    QueueAndAnnounceNewHierarchy(*resized);
}

void Transform::EnsureHierarchyCapacity(uint32_t additional)
{
    EnsureHierarchy();
    if (hierarchy == nullptr)
        return;
    const uint32_t capacity = hierarchy->GetCapacityForAdditional(additional);
    if (capacity != hierarchy->capacity)
        SetHierarchyCapacity(capacity);
}

void Transform::DetachAllFromHierarchy()
{
    TransformHierarchy* current = hierarchy;
    if (current == nullptr)
        return;
    const uint32_t used = current->GetUsedCount();
    int32_t element = 0;
    for (uint32_t i = 0; i < used && i < current->capacity && element != -1; ++i)
    {
        Transform* transform = current->transforms[element];
        if (transform != nullptr && transform->hierarchy == current)
        {
            transform->CopyHierarchyTRSToSerialized();
            transform->SetHierarchyInternal(nullptr, -1);
        }
        element = current->nextIndices[element];
    }
    if (hierarchy == current)
    {
        CopyHierarchyTRSToSerialized();
        SetHierarchyInternal(nullptr, -1);
    }
    TransformHierarchy::Destroy(current);
}

uint32_t Transform::CountSubtree(const Transform& root)
{
    // A work list in place of recursion, so that chains of any depth count.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    uint64_t count = 1;
    CollectTreeChildren(root, root, pending);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        ++count;
        CollectTreeChildren(*transform, root, pending);
    }
    return count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
}

void Transform::CheckConsistency()
{
    Component::CheckConsistency();

    m_LocalRotation = Quaternionf(FiniteOrZero(m_LocalRotation.x), FiniteOrZero(m_LocalRotation.y), FiniteOrZero(m_LocalRotation.z),
                                  FiniteOrZero(m_LocalRotation.w));
    m_LocalPosition = Vector3f(FiniteOrZero(m_LocalPosition.x), FiniteOrZero(m_LocalPosition.y), FiniteOrZero(m_LocalPosition.z));
    m_LocalScale = Vector3f(FiniteOrZero(m_LocalScale.x), FiniteOrZero(m_LocalScale.y), FiniteOrZero(m_LocalScale.z));

    const float length = std::sqrt(m_LocalRotation.x * m_LocalRotation.x + m_LocalRotation.y * m_LocalRotation.y +
                                   m_LocalRotation.z * m_LocalRotation.z + m_LocalRotation.w * m_LocalRotation.w);
    if (length < kMinimumRotationLength)
        m_LocalRotation = Quaternionf::identity();
    else
        m_LocalRotation =
            Quaternionf(m_LocalRotation.x / length, m_LocalRotation.y / length, m_LocalRotation.z / length, m_LocalRotation.w / length);

    if (m_Father != nullptr && IsOnParentLoop(*this))
        BreakParentLoopAt(*this);

    if (m_Father != nullptr && FindChildEntry(*m_Father, this) == m_Father->m_Children.size())
        m_Father->m_Children.push_back(this);

    RepairChildList(*this);
}

// Re-parenting and sibling order: Transform::SetParent, SetSiblingIndex, GetSiblingIndex,
// RemoveFromParent and GetLastDescendantIndex. Every operation keeps the transforms' own
// links (m_Father, m_Children) and the hierarchy storage in step: a subtree moves inside its
// hierarchy by relinking the depth-first chain, or into another hierarchy by one copy.
namespace
{
bool IsBeingDestroyed(const Transform* transform)
{
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsBeingDestroyed();
}

bool IsActivationRunning(const Transform* transform)
{
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && (gameObject->GetActivationState() & GameObject::kActivationRunningMask) != 0;
}

// Points the transforms of the subtree run starting at first at their elements and sets
// each element's parent index from the transform's parent. The chain is depth-first, so a
// parent is always rebound before its children.
void RebindMovedRun(TransformHierarchy& hierarchy, int32_t first)
{
    const uint32_t count = hierarchy.subtreeSizes[first];
    int32_t element = first;
    for (uint32_t step = 0; step < count && element != -1; ++step)
    {
        Transform* transform = hierarchy.transforms[element];
        transform->SetHierarchyInternal(&hierarchy, element);
        const Transform* parent = transform->GetParent();
        hierarchy.parentIndices[element] = element == 0 || parent == nullptr ? -1 : parent->GetElementIndex();
        element = hierarchy.nextIndices[element];
    }
}

void RemoveChildEntry(Transform& parent, const Transform* child)
{
    dynamic_array<Transform*>& children = parent.GetChildrenInternal();
    const uint32_t position = Transform::FindChildEntry(parent, child);
    if (position == children.size())
        return;
    if (position + 1 == children.size())
        children.pop_back();
    else
        children.erase(children.begin() + position);
}

void DispatchHierarchyChange(const TransformHierarchy* hierarchy, int32_t element, HierarchyChangeKind kind, bool subtree)
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    if (dispatch == nullptr || hierarchy == nullptr)
        return;
    if (subtree)
        dispatch->DispatchSubtree(*hierarchy, element, kind);
    else
        dispatch->DispatchAncestors(*hierarchy, element, kind);
}

void MarkAndQueue(TransformHierarchy& hierarchy, int32_t element, TransformChangeKind kinds)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr)
        return;
    hierarchy.MarkSubtreeChanged(element, dispatch->GetCombinedInterestMask(kinds));
    dispatch->QueueHierarchy(hierarchy);
}

void QueueHierarchy(TransformHierarchy& hierarchy)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(hierarchy);
}

void SendChildrenChanged(Transform* parent)
{
    if (parent != nullptr)
        parent->SendMessage(kOnTransformChildrenChanged, MessageData{});
}
} // namespace

bool Transform::SetParent(Transform* newParent, SetParentOption options)
{
    Transform* const oldParent = m_Father;
    if (newParent == oldParent)
        return true;
    if (IsBeingDestroyed(this) || IsBeingDestroyed(newParent))
        return false;
    if (IsActivationRunning(oldParent) || IsActivationRunning(newParent))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Cannot change GameObject hierarchy while activating or deactivating the parent.");
        return false;
    }
    if (newParent == this)
        return false;
    TransformAncestorWalk ancestors(newParent);
    for (const Transform* ancestor = ancestors.Next(); ancestor != nullptr; ancestor = ancestors.Next())
    {
        if (ancestor == this)
            return false;
    }
    if (ancestors.Looped())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "The new parent's parent links form a loop; the parent was not changed.");
        return false;
    }

    // Both trees need their storage; a transform that was never awakened gets it now.
    EnsureHierarchy();
    if (newParent != nullptr)
        newParent->EnsureHierarchy();
    if (hierarchy == nullptr || (newParent != nullptr && newParent->hierarchy == nullptr))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "The transform hierarchy could not be built; the parent was not changed.");
        return false;
    }

    BroadcastMessage(kOnBeforeTransformParentChanged, MessageData{});

    const bool keepWorldPose = HasAnyFlag(options, kSetParentKeepWorldPose);
    Vector3f worldPosition{0.0f, 0.0f, 0.0f};
    Quaternionf worldRotation = Quaternionf::identity();
    Matrix3x3f worldScale;
    if (keepWorldPose)
    {
        hierarchy->GetWorldPositionAndRotation(elementIndex, worldPosition, worldRotation);
        worldScale = hierarchy->GetWorldScaleForRotation(elementIndex, worldRotation);
    }
    // A layout rectangle settles its pending changes before it moves, whatever the pose.
    RectTransform* const rectTransform =
        GetTypeRecord() == RectTransform::GetStaticTypeRecord() ? static_cast<RectTransform*>(this) : nullptr;
    Vector3f rectWorldPosition{0.0f, 0.0f, 0.0f};
    Vector2f rectSize;
    if (rectTransform != nullptr)
        rectTransform->CaptureSizeAndWorldPosition(rectWorldPosition, rectSize);

    // A refusal for want of storage puts the links back as they were.
    const uint32_t oldSiblingPosition = oldParent != nullptr ? FindChildEntry(*oldParent, this) : 0;
    auto restoreLinks = [&](const char* reason) {
        if (newParent != nullptr && !newParent->m_Children.empty() && newParent->m_Children.back() == this)
            newParent->m_Children.pop_back();
        m_Father = oldParent;
        if (oldParent != nullptr)
        {
            dynamic_array<Transform*>& siblings = oldParent->m_Children;
            siblings.insert(siblings.begin() + (oldSiblingPosition <= siblings.size() ? oldSiblingPosition : siblings.size()), this);
        }
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "%s; the parent was not changed.", reason);
        return false;
    };
    if (oldParent != nullptr)
        RemoveChildEntry(*oldParent, this);

    const uint32_t subtreeSize = hierarchy->subtreeSizes[elementIndex];
    int32_t insertAfter = -1;
    if (newParent != nullptr)
    {
        if (oldParent == nullptr || newParent->hierarchy != oldParent->hierarchy)
        {
            newParent->EnsureHierarchyCapacity(subtreeSize);
            const TransformHierarchy* target = newParent->hierarchy;
            if (target == nullptr || target->capacity - target->GetUsedCount() < subtreeSize)
                return restoreLinks("The new parent's transform hierarchy could not be enlarged");
        }
        // Taken after the removal from the old parent, so never inside the moving subtree.
        insertAfter = newParent->GetLastDescendantIndex();
        newParent->m_Children.push_back(this);
    }

    m_Father = newParent;

    TransformHierarchy* const oldHierarchy = hierarchy;
    const int32_t first = elementIndex;
    const int32_t last = GetLastDescendantIndex();
    const int32_t delta = static_cast<int32_t>(subtreeSize);
    HierarchyChangeKind changeKind = kHierarchyChangeParentChanged | kHierarchyChangeNewHierarchy;
    if (oldParent == nullptr)
    {
        // A root joins a parent: its whole hierarchy moves over and is destroyed.
        TransformHierarchy& target = *newParent->hierarchy;
        const TransformElementRun run = oldHierarchy->CopySubtreeInto(0, target, ~uint64_t(0), 0, ~0u, false);
        if (run.first < 0)
            return restoreLinks("The subtree could not be copied into the new parent's transform hierarchy");
        target.LinkAfter(insertAfter, run.first, run.last);
        target.AddToSubtreeSizes(newParent->elementIndex, delta);
        RebindMovedRun(target, run.first);
        TransformHierarchy::Destroy(oldHierarchy);
    }
    else if (newParent == nullptr)
    {
        // A child becomes a root: a hierarchy of exactly its subtree.
        TransformHierarchy* created = TransformHierarchy::Create(subtreeSize, GetMemoryLabel());
        if (created == nullptr || !oldHierarchy->CopySubtreeIntoNew(first, *created, ~uint64_t(0), 0, ~0u, false))
        {
            TransformHierarchy::Destroy(created);
            return restoreLinks("A transform hierarchy could not be made for the subtree");
        }
        oldHierarchy->Unlink(first, last);
        oldHierarchy->ReleaseElements(first, last);
        oldHierarchy->AddToSubtreeSizes(oldParent->elementIndex, -delta);
        RebindMovedRun(*created, 0);
    }
    else if (newParent->hierarchy == oldHierarchy)
    {
        // Inside one hierarchy only the chain is relinked.
        oldHierarchy->Unlink(first, last);
        oldHierarchy->AddToSubtreeSizes(oldParent->elementIndex, -delta);
        oldHierarchy->LinkAfter(insertAfter, first, last);
        oldHierarchy->AddToSubtreeSizes(newParent->elementIndex, delta);
        RebindMovedRun(*oldHierarchy, first);
        changeKind = kHierarchyChangeParentChanged;
    }
    else
    {
        // Into another tree: one copy, and the old elements go back to the free chain.
        TransformHierarchy& target = *newParent->hierarchy;
        const TransformElementRun run = oldHierarchy->CopySubtreeInto(first, target, ~uint64_t(0), 0, ~0u, false);
        if (run.first < 0)
            return restoreLinks("The subtree could not be copied into the new parent's transform hierarchy");
        oldHierarchy->Unlink(first, last);
        oldHierarchy->AddToSubtreeSizes(oldParent->elementIndex, -delta);
        oldHierarchy->ReleaseElements(first, last);
        target.LinkAfter(insertAfter, run.first, run.last);
        target.AddToSubtreeSizes(newParent->elementIndex, delta);
        RebindMovedRun(target, run.first);
    }

    constexpr TransformChangeKind kMovedKinds =
        kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale | kTransformChangeParent;
    MarkAndQueue(*hierarchy, elementIndex, kMovedKinds);

    if (keepWorldPose)
    {
        hierarchy->SetWorldPositionAndRotation(elementIndex, worldPosition, worldRotation, worldScale);
        if (rectTransform != nullptr)
            rectTransform->RestoreSizeAndWorldPosition(rectWorldPosition, rectSize, true);
        QueueHierarchy(*hierarchy);
    }

    DispatchHierarchyChange(hierarchy, elementIndex, changeKind, true);
    if (oldParent != nullptr)
        DispatchHierarchyChange(oldParent->hierarchy, oldParent->elementIndex, kHierarchyChangeChildrenChanged, false);
    if (newParent != nullptr)
        DispatchHierarchyChange(newParent->hierarchy, newParent->elementIndex, kHierarchyChangeChildrenChanged, false);

    // Refreshes the moved game object's activation, then "OnTransformParentChanged" to the subtree.
    SendTransformParentChanged();
    SendChildrenChanged(oldParent);
    SendChildrenChanged(newParent);

    if (oldParent == nullptr)
        RemoveFromSceneRootList();
    if (newParent == nullptr)
    {
        // The former root's scene, else the active one; the message handlers above may have
        // given the transform a parent again.
        Transform* formerRoot = oldParent->sceneRootNode.IsInList() ? oldParent : oldParent->GetRoot();
        Scene* targetScene = formerRoot->scene;
        if (targetScene == nullptr)
        {
            if (SceneManager* sceneManager = GetSceneManagerPtr())
                targetScene = sceneManager->GetActiveScene();
        }
        if (m_Father == nullptr && !IsPersistent() && targetScene != nullptr)
            targetScene->AddRootTransform(*this);
    }
    return true;
}

void Transform::SetSiblingIndex(int32_t index, bool notify)
{
    Transform* const parent = m_Father;
    if (parent == nullptr)
        return;
    dynamic_array<Transform*>& siblings = parent->m_Children;
    const uint32_t count = static_cast<uint32_t>(siblings.size());
    const uint32_t position = FindChildEntry(*parent, this);
    if (position == count)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "The transform is missing from its parent's children; its sibling index was not changed.");
        return;
    }
    // Compared unsigned: a negative index counts as past the end and moves to the last place.
    uint32_t target = static_cast<uint32_t>(index);
    if (target < count && siblings[target] == this)
        return;
    if (target > count - 1)
        target = count - 1;

    siblings.erase(siblings.begin() + position);
    siblings.insert(siblings.begin() + target, this);

    if (hierarchy != nullptr)
    {
        const int32_t first = elementIndex;
        const int32_t last = GetLastDescendantIndex();
        const int32_t anchor = target == 0 ? parent->elementIndex : siblings[target - 1]->GetLastDescendantIndex();
        hierarchy->Unlink(first, last);
        hierarchy->LinkAfter(anchor, first, last);
    }

    if (notify)
    {
        if (hierarchy != nullptr)
        {
            DispatchHierarchyChange(hierarchy, parent->elementIndex, kHierarchyChangeChildrenChanged, false);
            MarkAndQueue(*hierarchy, elementIndex, kTransformChangeSiblingOrder);
        }
        SendChildrenChanged(parent);
    }
}

int32_t Transform::GetSiblingIndex() const
{
    if (m_Father == nullptr)
        return 0;
    const uint32_t position = FindChildEntry(*m_Father, this);
    if (position == m_Father->m_Children.size())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "The transform is missing from its parent's children.");
        return 0;
    }
    return static_cast<int32_t>(position);
}

void Transform::RemoveFromParent(RemoveFromParentMode mode)
{
    if (mode == kRemoveFromParentChildrenOnly)
    {
        if (m_Father != nullptr)
            RemoveChildEntry(*m_Father, this);
        return;
    }

    if (hierarchy != nullptr)
        DispatchHierarchyChange(hierarchy, elementIndex, kHierarchyChangeDestroyed, true);
    Transform* const parent = m_Father;
    if (parent == nullptr)
        return;
    RemoveChildEntry(*parent, this);

    // Only a subtree that shares its parent's storage is cut out of it.
    if (hierarchy != nullptr && hierarchy == parent->hierarchy && elementIndex != 0)
    {
        const int32_t first = elementIndex;
        const int32_t last = GetLastDescendantIndex();
        const int32_t size = static_cast<int32_t>(hierarchy->subtreeSizes[first]);
        hierarchy->Unlink(first, last);
        hierarchy->ReleaseElements(first, last);
        hierarchy->AddToSubtreeSizes(parent->elementIndex, -size);
    }

    DispatchHierarchyChange(parent->hierarchy, parent->elementIndex, kHierarchyChangeChildrenChanged, false);
    SendChildrenChanged(parent);
}

int32_t Transform::GetLastDescendantIndex() const
{
    const Transform* current = this;
    // A corrupt child list that loops would never end; no tree is deeper than its storage.
    uint32_t remaining = hierarchy != nullptr ? hierarchy->capacity : ~0u;
    while (!current->m_Children.empty() && remaining-- != 0)
        current = current->m_Children.back();
    return current->elementIndex;
}

// Lookups of transforms by name and path, and the paths of names that lead to them.
namespace
{
constexpr int kMaxPathLookupNesting = 2000;
constexpr size_t kPathReserve = 512;
constexpr size_t kPathChainReserve = 32;

// The nesting level of the path lookup that is running, so that an absolute lookup started
// from inside one counts on from there. One global: lookups are main-thread only.
int s_PathLookupNesting = 0;

const char* GameObjectNameOf(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

bool NameMatches(const Transform& transform, const char* component, size_t length)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    const char* name = gameObject->GetName();
    return std::strlen(name) == length && std::memcmp(name, component, length) == 0;
}

// One level of the walk: the transform a path rest is searched below, and how far its
// children were tried.
struct PathLookupFrame
{
    Transform* transform;
    const char* rest;
    uint32_t nextChild;
    int level;
    bool activeOnly;
    bool started;
};
} // namespace

uint32_t Transform::GetDepth() const
{
    uint32_t depth = 0;
    TransformAncestorWalk walk(this);
    while (walk.Next() != nullptr)
        ++depth;
    return depth;
}

bool Transform::IsChildOf(const Transform& other) const
{
    if (&other == this)
        return true;
    TransformAncestorWalk walk(this);
    while (const Transform* ancestor = walk.Next())
    {
        if (ancestor == &other)
            return true;
    }
    return false;
}

Scene* Transform::GetScene() const
{
    if (sceneRootNode.IsInList())
        return scene;
    const Transform* top = this;
    TransformAncestorWalk walk(this);
    while (const Transform* ancestor = walk.Next())
        top = ancestor;
    return top->sceneRootNode.IsInList() ? top->scene : nullptr;
}

// Root membership itself is the scene's: the scene edits its list.
void Transform::RemoveFromSceneRootList() { Scene::RemoveRootTransform(*this); }

Transform* Transform::FindByPathAnyActivity(const char* path) { return FindByPath(path, false); }

// The walk keeps its levels in a work list instead of nesting calls: each level searches one
// path component among the children and, when more components follow, the rest below every
// matching child in turn until one finds it.
Transform* Transform::FindByPath(const char* path, bool activeOnly)
{
    if (path == nullptr)
        return nullptr;
    const int outerNesting = s_PathLookupNesting;
    dynamic_array<PathLookupFrame> frames(kMemTempAlloc);
    frames.push_back(PathLookupFrame{this, path, 0, outerNesting + 1, activeOnly, false});
    while (!frames.empty())
    {
        PathLookupFrame& frame = frames.back();
        if (frame.level > kMaxPathLookupNesting)
        {
            frames.pop_back();
            continue;
        }
        const char* rest = frame.rest;
        if (!frame.started)
        {
            frame.started = true;
            if (*rest == '\0')
                return frame.transform;
            if (*rest == '/')
            {
                s_PathLookupNesting = frame.level;
                Transform* found = FindTransformByAbsolutePath(rest);
                s_PathLookupNesting = outerNesting;
                if (found != nullptr)
                    return found;
                frames.pop_back();
                continue;
            }
            if (rest[0] == '.' && rest[1] == '.' && (rest[2] == '/' || rest[2] == '\0'))
            {
                Transform* parent = frame.transform->m_Father;
                if (rest[2] == '\0' || parent == nullptr)
                {
                    if (parent != nullptr)
                        return parent;
                    frames.pop_back();
                    continue;
                }
                // The rest continues from the parent one level deeper.
                frame.transform = parent;
                frame.rest = rest + 3;
                frame.level += 1;
                frame.started = false;
                continue;
            }
        }

        const char* slash = std::strchr(rest, '/');
        const size_t length = slash != nullptr ? static_cast<size_t>(slash - rest) : std::strlen(rest);
        const dynamic_array<Transform*>& children = frame.transform->m_Children;
        Transform* match = nullptr;
        uint32_t index = frame.nextChild;
        for (; index < children.size(); ++index)
        {
            Transform* child = children[index];
            if (child == nullptr || !NameMatches(*child, rest, length))
                continue;
            if (frame.activeOnly)
            {
                GameObject* gameObject = child->GetGameObjectPtr();
                if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
                    continue;
            }
            match = child;
            break;
        }
        if (match == nullptr)
        {
            frames.pop_back();
            continue;
        }
        frame.nextChild = index + 1;
        if (slash == nullptr)
            return match;
        const int nextLevel = frame.level + 1;
        // The push may move the frames: nothing of frame is used after it.
        frames.push_back(PathLookupFrame{match, slash + 1, 0, nextLevel, false, false});
    }
    return nullptr;
}

Transform* FindTransformByAbsolutePath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const bool fromRoot = *path == '/';
    if (fromRoot)
        ++path;
    if (*path == '\0')
        return nullptr;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    GameObjectList* const order[] = {&lists->tagged, &lists->untagged};
    for (GameObjectList* list : order)
    {
        for (GameObjectListNode* node = list->First(); node != list->End(); node = node->next)
        {
            GameObject* gameObject = node->gameObject;
            if (gameObject == nullptr)
                continue;
            const char* name = gameObject->GetName();
            const size_t length = std::strlen(name);
            if (std::strncmp(path, name, length) != 0)
                continue;
            Transform* transform = gameObject->QueryTransform();
            if (transform == nullptr || (fromRoot && transform->GetParent() != nullptr))
                continue;
            const char* rest = path + length;
            if (*rest == '/')
                ++rest;
            if (*rest == '\0')
                return transform;
            if (Transform* found = transform->FindByPath(rest, true))
                return found;
        }
    }
    return nullptr;
}

String CalculateTransformPath(const Transform* transform, const Transform* stop)
{
    String path;
    path.Reserve(kPathReserve);
    if (transform == nullptr || transform == stop)
        return path;
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    chain.reserve(kPathChainReserve);
    chain.push_back(transform);
    TransformAncestorWalk walk(transform);
    while (const Transform* ancestor = walk.Next())
    {
        if (ancestor == stop)
            break;
        chain.push_back(ancestor);
    }
    for (size_t i = chain.size(); i-- > 0;)
    {
        if (i + 1 != chain.size())
            path.push_back('/');
        path.AppendCString(GameObjectNameOf(*chain[i]));
    }
    return path;
}

void AppendPathComponent(String& path, const char* name)
{
    if (name == nullptr)
        name = "";
    if (path.empty())
    {
        path.AssignChars(name, std::strlen(name));
        return;
    }
    path.push_back('/');
    path.AppendCString(name);
}

// Transform's serialized form: the local rotation, position and scale copies, then the
// hierarchy links (the children in sibling order and the parent) as object references. Reads
// fill only the copies and the links; the hierarchy element is written from them when the
// transform is awoken, and the links are checked by the consistency repair.
namespace
{
constexpr TransferMetaFlags kChildrenMetaFlags = kMetaFlagCollectedReference | kMetaFlagHiddenPart;
constexpr TransferMetaFlags kFatherMetaFlags = kMetaFlagHiddenPart;
// One stored child reference: int32 file ID and int64 path ID.
constexpr size_t kStoredReferenceBytes = 12;

// The transform a reference read from a stream names: loads made off the main thread take the
// store's lookup for objects being loaded (which produces objects not read yet, so the
// pointer stays valid until they are); anything that is not a transform gives null.
Transform* ResolveTransformReference(InstanceID instanceID, bool loadingThread)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = loadingThread ? InstanceIDToObject(instanceID, true) : DereferenceInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(Transform::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<Transform*>(object);
}

// File-local references resolve as the transfer's loading-thread option says; an instance ID
// stored in place of a file reference resolves as a plain one.
bool ResolvesOnLoadingThread(const TransferBase& transfer)
{
    return transfer.HasFlag(kTransferOptionFileLocalReferences) && transfer.HasFlag(kTransferOptionLockedReferenceLookup);
}

template<class TransferFunction>
void WriteReference(TransferFunction& transfer, const Transform* target)
{
    PPtr<Transform> reference(target);
    reference.Transfer(transfer);
}

template<class TransferFunction>
Transform* ReadReference(TransferFunction& transfer)
{
    PPtr<Transform> reference;
    reference.Transfer(transfer);
    return ResolveTransformReference(reference.GetInstanceID(), ResolvesOnLoadingThread(transfer));
}

// The remap pass hands the reference to the remapper; applied results keep only transforms.
void RemapReference(PPtrRemapTransfer& transfer, Transform*& target)
{
    InstanceID instanceID = target != nullptr ? target->GetInstanceID() : 0;
    transfer.VisitReference(instanceID, Transform::GetStaticTypeRecord());
    if (transfer.IsApplyingResults())
        target = ResolveTransformReference(instanceID, false);
}
} // namespace

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // The stream holds the current local values, which live in the element once there is one.
    if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
        CopyHierarchyTRSToSerialized();
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kMetaFlagVectorField);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kMetaFlagVectorField);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kMetaFlagVectorField);
    if (transfer.HasFlag(kTransferOptionNoComponentLinks))
        return;

    if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
    {
        int32_t count = static_cast<int32_t>(m_Children.size());
        transfer.Transfer(count, "size");
        for (const Transform* child : m_Children)
            WriteReference(transfer, child);
        transfer.Align();
        WriteReference(transfer, m_Father);
    }
    else if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer> || std::is_same_v<TransferFunction, SwappedBinaryReadTransfer>)
    {
        // A count the bytes left cannot hold reads as 0, before anything is allocated.
        const int32_t count = transfer.ReadCount(kStoredReferenceBytes);
        m_Children.resize(static_cast<size_t>(count));
        if (m_Children.size() != static_cast<size_t>(count))
            m_Children.clear();
        for (Transform*& child : m_Children)
            child = ReadReference(transfer);
        transfer.Align();
        m_Father = ReadReference(transfer);
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.PushMetaFlags(kChildrenMetaFlags);
        for (Transform*& child : m_Children)
            RemapReference(transfer, child);
        transfer.PopMetaFlags();
        transfer.PushMetaFlags(kFatherMetaFlags);
        RemapReference(transfer, m_Father);
        transfer.PopMetaFlags();
    }
    else
    {
        // The type-tree and JSON kinds see the links as references: a "vector" of
        // "PPtr<Transform>", then a "PPtr<Transform>". The build describes one element whatever
        // the count; the tolerant read bounds the stored count by the bytes left before the list
        // grows; the JSON write writes every child.
        dynamic_array<PPtr<Transform>> children(kMemTempAlloc);
        if constexpr (TransferFunction::IsWriting())
        {
            for (const Transform* child : m_Children)
                children.push_back(PPtr<Transform>(child));
        }
        PPtr<Transform> father(m_Father);
        transfer.Transfer(children, "m_Children", kChildrenMetaFlags);
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.DidReadLastField())
            {
                const bool loadingThread = ResolvesOnLoadingThread(transfer);
                m_Children.resize(children.size());
                if (m_Children.size() != children.size())
                    m_Children.clear();
                for (size_t i = 0; i < m_Children.size(); ++i)
                    m_Children[i] = ResolveTransformReference(children[i].GetInstanceID(), loadingThread);
            }
        }
        transfer.Transfer(father, "m_Father", kFatherMetaFlags);
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.DidReadLastField())
                m_Father = ResolveTransformReference(father.GetInstanceID(), ResolvesOnLoadingThread(transfer));
        }
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Transform);

// Merging one transform into another, for a game object that was loaded with several: the
// one that goes away hands its parent entry, scene and children to the one that stays.
namespace
{
// The top of the m_Father chain; a chain that loops ends at the last transform answered.
Transform* FindTop(Transform& transform)
{
    const Transform* top = &transform;
    TransformAncestorWalk walk(&transform);
    while (const Transform* ancestor = walk.Next())
        top = ancestor;
    return const_cast<Transform*>(top);
}

void EraseEntry(dynamic_array<Transform*>& children, uint32_t entry)
{
    if (entry < children.size())
        children.erase(children.begin() + entry);
}
} // namespace

void Transform::MergeInto(Transform& destination, bool copyPose)
{
    if (&destination == this)
        return;
    const Vector3f position = GetLocalPosition();
    const Quaternionf rotation = GetLocalRotation();
    const Vector3f scale = GetLocalScale();
    Scene* sourceScene = GetScene();
    Scene* destinationScene = destination.GetScene();

    // The links change shape, so the storage of both trees is taken apart (the values go
    // back into the serialized copies) and rebuilt for the merged links below.
    const bool hadStorage = hierarchy != nullptr || destination.hierarchy != nullptr;
    Transform* formerRoots[2] = {FindTop(*this), FindTop(destination)};
    if (hierarchy != nullptr)
        DetachAllFromHierarchy();
    if (destination.hierarchy != nullptr)
        destination.DetachAllFromHierarchy();

    // A destination hanging below this transform is lifted out first, so that it can take
    // this transform's place instead of keeping a parent that is about to go.
    if (destination.m_Father == this)
    {
        EraseEntry(m_Children, FindChildEntry(*this, &destination));
        destination.m_Father = nullptr;
    }

    if (Transform* parent = m_Father)
    {
        m_Father = nullptr;
        const uint32_t entry = FindChildEntry(*parent, this);
        // Taking the entry of a parent inside destination's own subtree would close a loop.
        if (destination.m_Father != nullptr || parent->IsChildOf(destination))
        {
            EraseEntry(parent->m_Children, entry);
        }
        else
        {
            destination.RemoveFromSceneRootList();
            if (entry < parent->m_Children.size())
                parent->m_Children[entry] = &destination;
            else
                parent->m_Children.push_back(&destination);
            destination.m_Father = parent;
        }
    }

    if (destination.m_Father == nullptr && sourceScene != nullptr && sourceScene != destinationScene)
    {
        destination.RemoveFromSceneRootList();
        sourceScene->AddRootTransform(destination);
    }

    for (Transform* child : m_Children)
    {
        if (child == nullptr || child == &destination || child->m_Father != this)
            continue;
        if (FindChildEntry(destination, child) >= destination.m_Children.size())
            destination.m_Children.push_back(child);
        child->m_Father = &destination;
    }
    m_Children.clear();
    m_Children.shrink_to_fit();
    RemoveFromSceneRootList();

    if (copyPose)
    {
        destination.SetSerializedLocalTRS(position, rotation, scale);
        if (destination.IsDerivedFrom(RectTransform::GetStaticTypeRecord()))
            static_cast<RectTransform&>(destination).InitAnchoredPosition(Vector2f(position.x, position.y));
    }

    if (!hadStorage)
        return;
    destination.RebuildTransformHierarchy();
    for (Transform* formerRoot : formerRoots)
    {
        if (formerRoot != this && formerRoot->m_Father == nullptr && formerRoot->hierarchy == nullptr)
            formerRoot->RebuildTransformHierarchy();
    }
}
} // namespace morix
