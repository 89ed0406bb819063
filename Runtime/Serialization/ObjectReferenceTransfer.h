#pragma once
// How object references (PPtr fields) move through the transfer kinds. In every stream a
// reference is {"m_FileID" int32, "m_PathID" int64}, both parts flagged 0x1. With option
// 0x1 the parts are the file-local reference the object store gives for the instance ID
// (and are turned back into an instance ID on reading); without it "m_FileID" carries the
// instance ID and "m_PathID" is 0.
//
// The conversion is the object model's (InstanceIDToSerializedReference and back), which
// asks the object store through its hooks: until the store exists a file-local write
// stores {0, 0} and a read answers 0. Option 0x800000 reads through the store's locked
// lookup, and names the field and the class it expects, so that the store can report a stored
// reference that names nothing (a kind answers the field's name through
// GetReferenceFieldName when it knows it).
//
// PPtr<T>::Transfer calls TransferObjectReference unqualified, so a source that runs a PPtr
// through a binary kind includes this header (the type-tree build and the remapping kinds
// include it themselves). Any thread.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/BaseObject/LocalReference.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Serialization/TransferFlags.h"

namespace morix
{
// {0, 0} for an instance ID the store does not know (and for 0).
LocalReference InstanceIDToFileReference(InstanceID instanceID);
// 0 for a null or unknown reference. The field (or null) is where a read found the reference.
InstanceID FileReferenceToInstanceID(const LocalReference& reference, bool lockedLookup, const StoredReferenceField* field = nullptr);

// The name of the field the kind is reading a reference from, or null.
template<class TransferFunction>
const char* ReferenceFieldName(const TransferFunction& transfer)
{
    if constexpr (requires { transfer.GetReferenceFieldName(); })
        return transfer.GetReferenceFieldName();
    else
        return nullptr;
}

// The two parts with the given meta flags, through the kind's own Transfer (the byte-moving
// kinds, and the type-tree kinds for a reference whose parts carry flags of their own).
template<class TransferFunction>
void TransferObjectReferenceParts(TransferFunction& transfer, InstanceID& instanceID, TransferMetaFlags partFlags,
                                  const TypeRecord* expectedType = nullptr)
{
    const bool fileLocal = transfer.HasFlag(kTransferOptionFileLocalReferences);
    LocalReference reference;
    if (!transfer.IsReading())
    {
        if (fileLocal)
            reference = InstanceIDToFileReference(instanceID);
        else
            reference.m_FileID = instanceID;
    }
    transfer.Transfer(reference.m_FileID, "m_FileID", partFlags);
    transfer.Transfer(reference.m_PathID, "m_PathID", partFlags);
    if (transfer.IsReading())
    {
        if (fileLocal)
        {
            const StoredReferenceField field{ReferenceFieldName(transfer), expectedType};
            instanceID = FileReferenceToInstanceID(reference, transfer.HasFlag(kTransferOptionLockedReferenceLookup), &field);
        }
        else
            instanceID = reference.m_FileID;
    }
}

// The byte-moving kinds: both parts go through the kind's own Transfer.
template<class TransferFunction>
void TransferObjectReference(TransferFunction& transfer, InstanceID& instanceID, const TypeRecord* expectedType)
{
    TransferObjectReferenceParts(transfer, instanceID, kMetaFlagHiddenPart, expectedType);
}
} // namespace morix
