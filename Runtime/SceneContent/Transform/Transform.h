#pragma once
// Transform: the placing component of every game object (class 4). Its local position,
// rotation and scale live in the element of its TransformHierarchy, shared with the whole
// tree; the component holds the element handle, the tree links (m_Father, m_Children in
// sibling order), its membership in a scene's root list and serialized copies of the local
// values. While `hierarchy` is null the serialized copies are the values; once it exists the
// element is authoritative and the copies are refreshed only for serialization or when the
// hierarchy is dissolved.
//
// Every write compares the new value with the stored one: only a real change marks change
// bits down the subtree (with the interest copies of the kinds it concerns) and queues the
// hierarchy with TransformChangeDispatch. The *ForSystem, *ExcludingSystems and *WithoutQueue
// writers mark without queueing; their caller queues once with QueueChangeDispatch.
//
// Threads: writes, re-parenting, life cycle and lookups belong to the main thread. The reads
// are pure functions of the hierarchy arrays; job code may call them while the main thread
// makes no writes. A write, or a world read, on a transform whose hierarchy was never built
// builds it first (EnsureHierarchy), which only the main thread may do; jobs only ever see
// built hierarchies.
//
// The methods live by topic: Transform.cpp (registration, life cycle, messages, the serialized
// form), TransformPose.cpp (reads, writes, change flags and interest), TransformParenting.cpp
// (re-parenting, sibling order, merging), TransformStorage.cpp (the tree's storage and the
// consistency repair) and TransformLookups.cpp (depth, scene, paths).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"

namespace morix
{
class Matrix3x3f;
class Matrix4x4f;
class String;

// A transform's link in its scene's list of root transforms; unlinked while its links are
// null. The scene's list head is a node of the same kind whose owner is null.
struct TransformSceneRootNode : IntrusiveListLinks<TransformSceneRootNode>
{
    Transform* owner = nullptr;
};

// How SetParent treats the transform's pose; only bit 0 is read.
enum SetParentOption : uint32_t
{
    kSetParentKeepLocalPose = 0, // the local values stay, the world pose follows the new parent
    kSetParentKeepWorldPose = 1,
    kSetParentScriptKeepLocalPose = 2, // what scripts pass to keep the local values
};
MORIX_ENUM_FLAGS(SetParentOption);

// What RemoveFromParent takes the transform out of.
enum RemoveFromParentMode : int32_t
{
    kRemoveFromParentChildrenOnly = 0, // the parent's m_Children, nothing else
    kRemoveFromParentHierarchy = 1,    // also the parent's hierarchy, with notifications
};

class Transform : public Component
{
public:
    MORIX_DECLARE_TYPE_RECORD();

    // Class registration callbacks: the hasChanged system is registered with the change
    // dispatch (Position, Rotation and Scale, never queued) and unregistered again.
    static void InitializeClass();
    static void CleanupClass();

    // Local reads: the element's values, or the serialized copies while there is no hierarchy.
    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;

    // World reads and conversions.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    void GetLocalToWorldMatrixInto(Matrix4x4f& matrix) const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformVector(const Vector3f& vector) const;
    Vector3f InverseTransformVector(const Vector3f& vector) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    // R(world rotation)^T times the world rotation-and-scale matrix; lossy: its diagonal.
    Matrix3x3f GetWorldScale() const;
    Vector3f GetWorldScaleLossy() const;
    Matrix3x3f GetWorldRotationAndScale() const;
    // The combined ScaleKind of this element and its ancestors.
    int32_t GetScaleKind() const;
    // Degrees; an order outside 0..5 gives (0, 0, 0).
    Vector3f GetLocalEulerAngles(RotationOrder order) const;
    // target - TransformPoint(localPoint) + world position.
    Vector3f ComputePositionForLocalOffset(const Vector3f& target, const Vector3f& localPoint) const;

    TransformHierarchyHandle GetHierarchyHandle() const;
    TransformHierarchy* GetHierarchy() const { return hierarchy; }
    int32_t GetElementIndex() const { return elementIndex; }
    uint32_t GetHierarchyCapacity() const;
    uint32_t GetHierarchyCount() const;
    bool GetHasChanged() const;

    // Writes that mark and queue (main thread).
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionWithLocalOffset(const Vector3f& target, const Vector3f& localPoint);
    void SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order);
    // Radians; an axis with squared length not above 1e-5 changes nothing.
    void RotateAroundLocal(const Vector3f& axis, float angle);
    // Radians, about a world axis through the transform's own position.
    void RotateAround(const Vector3f& worldAxis, float angle);

    // Writes that mark without queueing (main thread); the caller queues afterwards.
    void SetPositionWithoutQueue(const Vector3f& position);
    void SetRotationWithoutQueue(const Quaternionf& rotation);
    void SetLocalPositionExcludingSystems(const Vector3f& position, uint64_t excludedSystems);
    void SetLocalPositionForSystem(const Vector3f& position, uint64_t extraSystems);
    void SetLocalRotationForSystem(const Quaternionf& rotation, uint64_t extraSystems);
    void SetLocalScaleForSystem(const Vector3f& scale, uint64_t extraSystems);
    void QueueChangeDispatch();

    // Change flags and interest.
    void SetHasChanged(bool value);
    static int32_t GetHasChangedSystem() { return s_HasChangedSystem; }
    static uint64_t GetHasChangedMask();
    static uint64_t GetHasChangedAndRectTransformMask();
    static uint32_t GetRectTransformHierarchyMask();
    // Filled by the RectTransform class when it registers its systems; -1 and null before.
    static void SetRectTransformSystems(const TypeRecord* rectTransformType, int32_t changeSystem, int32_t hierarchySystem);
    void SetSystemInterested(int32_t system, bool on);
    void UpdateRectTransformInterest();
    bool IsRectTransform() const;

    // Sends to this transform's game object, then depth first to every descendant's.
    void BroadcastMessage(const MessageId& message, const MessageData& data);
    void SendTransformParentChanged();

    // The serialized copies and the element, in either direction (the element's ScaleKind
    // refreshed).
    void CopyHierarchyTRSToSerialized();
    void CopySerializedTRSToHierarchy();

    Transform* GetParent() const { return m_Father; }
    uint32_t GetChildCount() const { return static_cast<uint32_t>(m_Children.size()); }
    Transform* GetChild(uint32_t index) const { return m_Children[index]; }
    dynamic_array<Transform*>& GetChildrenInternal() { return m_Children; }
    const dynamic_array<Transform*>& GetChildrenInternal() const { return m_Children; }
    // The top-most ancestor (this transform without a parent).
    Transform* GetRoot();

    // Links the loaders and the hierarchy builders set directly.
    void SetParentInternal(Transform* parent) { m_Father = parent; }
    void SetHierarchyInternal(TransformHierarchy* newHierarchy, int32_t element)
    {
        hierarchy = newHierarchy;
        elementIndex = element;
        AdvanceHierarchyBindingEpoch();
    }
    // Moves on whenever any transform is bound to another hierarchy or element (or to none):
    // lists that keep transforms' hierarchy handles compare it to know they still hold.
    static uint64_t GetHierarchyBindingEpoch();
    static void AdvanceHierarchyBindingEpoch();
    TransformSceneRootNode& GetSceneRootNode() { return sceneRootNode; }
    const TransformSceneRootNode& GetSceneRootNode() const { return sceneRootNode; }
    Scene* GetSceneInternal() const { return scene; }
    void SetSceneInternal(Scene* owningScene) { scene = owningScene; }

    // Does nothing for Transform; RectTransform resets its layout fields.
    virtual void ResetAfterTransformExchange() {}

    // Re-parenting and sibling order.
    // False when the change was refused.
    bool SetParent(Transform* newParent, SetParentOption options);
    void SetSiblingIndex(int32_t index, bool notify);
    int32_t GetSiblingIndex() const;
    void RemoveFromParent(RemoveFromParentMode mode);
    int32_t GetLastDescendantIndex() const;
    // The position of child in parent's m_Children, or m_Children.size() when absent.
    static uint32_t FindChildEntry(const Transform& parent, const Transform* child);

    // Life cycle, consistency and lookup.
    // A new transform has no storage, element -1, no parent or children and no scene.
    explicit Transform(MemoryLabel label);
    ~Transform() override;
    static Object* Produce(MemoryLabel label, CreationMode creationMode);
    // Sets the serialized copies only: identity rotation, zero position, unit scale.
    void Reset() override;
    // Builds the tree's storage when there is none; mode 0 also writes the serialized copies
    // into the element and marks Position, Rotation and Scale without comparing. A root that
    // is in no root list and not persistent joins the scene being integrated, else the
    // active scene.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Repairs the serialized values (non-finite components become 0, the rotation is
    // normalised) and the links: a parent link that loops back is cut, a missing entry in
    // the parent's children is added, null, foreign and repeated children entries are
    // dropped. Each repair of a link logs an error naming the transform concerned.
    void CheckConsistency() override;
    // The object model's pre-destroy hook; runs MainThreadCleanup.
    void CleanupBeforeDestroy() override;
    // Leaves the scene's root list and the parent's children; a root destroys the storage of
    // its tree (children still listed then keep their values and become roots).
    void MainThreadCleanup();
    void EnsureHierarchy();
    // Storage of exactly as many slots as the tree holds, built from the root; elements that
    // existed keep their values and masks, new ones start from the serialized copies with
    // the hasChanged bit set. Queued, and NewHierarchy is dispatched for the whole tree.
    void RebuildTransformHierarchy();
    // Replaces the tree's storage by a copy of exactly that capacity (never below the used
    // count); the current capacity changes nothing and sends nothing.
    void SetHierarchyCapacity(uint32_t capacity);
    // Room for additional more elements: when short, the capacity becomes 2 x (additional +
    // used count).
    void EnsureHierarchyCapacity(uint32_t additional);
    // Every transform of the storage takes its values back into its serialized copies and
    // loses its element; the storage is destroyed.
    void DetachAllFromHierarchy();
    // 1 plus every descendant reached through m_Children (each counted once; entries that do
    // not name this tree's transforms as their parent are skipped). Iterative.
    static uint32_t CountSubtree(const Transform& root);
    // The walks up m_Father stop when the chain runs into a loop.
    uint32_t GetDepth() const;
    // True for this transform itself and for its ancestors.
    bool IsChildOf(const Transform& other) const;
    // The scene of the root-list entry: this transform's own, else its top-most ancestor's.
    Scene* GetScene() const;
    // A relative path of game-object names separated by "/"; ".." is the parent, a leading
    // "/" searches from the roots. With activeOnly, the first level counts only children
    // whose game object is active in the hierarchy. Null when nothing matches or the walk
    // nests deeper than 2000 levels.
    Transform* FindByPath(const char* path, bool activeOnly);
    Transform* FindByPathAnyActivity(const char* path);
    // Unlinks from the scene's root list when linked and always clears the scene.
    void RemoveFromSceneRootList();
    // Hands this transform's place to destination before this one is deleted: its parent
    // entry (when destination has no parent), its scene and its children; with copyPose
    // destination also takes its local position, rotation and scale, without messages.
    void MergeInto(Transform& destination, bool copyPose);

    // Serialization.
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The serialized copies as they stand: while there is a hierarchy its element is
    // authoritative and may differ (a binary write refreshes the copies first). The setter
    // writes the copies alone, as a read does; the element is not touched.
    const Quaternionf& GetSerializedLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetSerializedLocalPosition() const { return m_LocalPosition; }
    const Vector3f& GetSerializedLocalScale() const { return m_LocalScale; }
    void SetSerializedLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        m_LocalPosition = position;
        m_LocalRotation = rotation;
        m_LocalScale = scale;
    }

    // The names the game-object code uses for the operations above.
    void CopyPoseFromStorage() { CopyHierarchyTRSToSerialized(); }
    void DetachFromParent() { RemoveFromParent(kRemoveFromParentHierarchy); }
    void RebuildHierarchy() { RebuildTransformHierarchy(); }
    void RemoveFromSceneRoots() { RemoveFromSceneRootList(); }
    void ReserveHierarchyCapacity(uint32_t count) { EnsureHierarchyCapacity(count); }
    void ResetAfterReplacement() { ResetAfterTransformExchange(); }
    void SaveHierarchyToTransforms()
    {
        if (hierarchy != nullptr)
            DetachAllFromHierarchy();
    }
    void UpdateRectTransformFlag() { UpdateRectTransformInterest(); }

protected:
    TransformHierarchy* hierarchy;
    int32_t elementIndex;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    dynamic_array<Transform*> m_Children;
    Transform* m_Father;
    TransformSceneRootNode sceneRootNode;
    Scene* scene;

private:
    // Builds the hierarchy when there is none; false when it could not be had (the write or
    // read then does nothing or answers from the serialized copies).
    bool PrepareHierarchyForWrite();
    bool PrepareHierarchyForRead() const;
    void QueueIfChanged(bool changed);

    static int32_t s_HasChangedSystem;
    static const TypeRecord* s_RectTransformType;
    static int32_t s_RectTransformChangeSystem;
    static int32_t s_RectTransformHierarchySystem;
};

// Class 4 ("Transform"), concrete, module "Core". Main thread, before type indices are
// assigned.
void RegisterClass_Transform();

// Lookups from the roots of the game-object lists, and paths of names (main thread).
Transform* FindTransformByAbsolutePath(const char* path);
// The names from just below stop down to the transform, separated by "/".
String CalculateTransformPath(const Transform* transform, const Transform* stop);
// Appends "/" and the name, or assigns the name to an empty path.
void AppendPathComponent(String& path, const char* name);
} // namespace morix
