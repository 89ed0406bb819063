#include "Runtime/SceneContent/Transform/Transform.h"

#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"

namespace morix
{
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

// Life cycle.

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
} // namespace morix
