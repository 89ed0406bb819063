// Transform's serialized form: the local rotation, position and scale copies, then the
// hierarchy links (the children in sibling order and the parent) as object references. Reads
// fill only the copies and the links; the hierarchy element is written from them when the
// transform is awoken, and the links are checked by the consistency repair.
#include "Runtime/SceneContent/Transform/Transform.h"

#include <type_traits>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
namespace
{
// Tools that show or export serialized data treat these fields as vectors.
constexpr uint32_t kMetaFlagVectorField = 0x200000;
constexpr uint32_t kChildrenMetaFlags = kMetaFlagCollectedReference | kMetaFlagHiddenPart;
constexpr uint32_t kFatherMetaFlags = kMetaFlagHiddenPart;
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
        // The type-tree kinds see the links as references: a "vector" of "PPtr<Transform>", then
        // a "PPtr<Transform>". The build describes one element whatever the count; the read
        // bounds the stored count by the bytes left before the list grows.
        dynamic_array<PPtr<Transform>> children(kMemTempAlloc);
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
