/*
 * Converts between instance IDs and file-local references by passing each call on to the object
 * model or the object store.
 */
#include "Runtime/Serialization/ObjectReferenceTransfer.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"

namespace morix
{
LocalReference InstanceIDToFileReference(InstanceID instanceID)
{
    LocalReference reference;
    InstanceIDToSerializedReference(instanceID, reference);
    return reference;
}

InstanceID FileReferenceToInstanceID(const LocalReference& reference, bool lockedLookup, const StoredReferenceField* field)
{
    if (!lockedLookup)
    {
        InstanceID instanceID = 0;
        SerializedReferenceToInstanceID(reference, instanceID);
        return instanceID;
    }
    // A null reference is answered here, so the locked lookup is not asked about it and has
    // nothing to report.
    return reference.m_PathID == 0 ? 0 : object_store::LockedLocalReferenceToInstanceID(reference, field);
}
} // namespace morix
