/*
 * Forwards the object model's calls to the store table that is currently installed. Each call in
 * object_store takes the table pointer into a local, tests it and then the one entry it needs, and
 * passes its arguments on unchanged. A store may therefore fill in only some entries, and the
 * others keep their empty answers.
 */
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
// constinit makes the slot ready before dynamic initialization runs, so a call made from another
// file's static constructor already finds a valid slot.
constinit UpCallSlot<const ObjectStoreHooks*> s_ObjectStoreHooks;
}

void SetObjectStoreHooks(const ObjectStoreHooks* hooks) { s_ObjectStoreHooks.Set(hooks); }
const ObjectStoreHooks* GetObjectStoreHooks() { return s_ObjectStoreHooks.Get(); }

namespace object_store
{
void MakeObjectUnpersistent(InstanceID instanceID, UnpersistMode mode)
{
    const ObjectStoreHooks* hooks = GetObjectStoreHooks();
    if (hooks != nullptr && hooks->makeObjectUnpersistent != nullptr)
        hooks->makeObjectUnpersistent(instanceID, mode);
}

Object* LoadObject(InstanceID instanceID)
{
    const ObjectStoreHooks* hooks = GetObjectStoreHooks();
    // The whole && chain is the condition of the ?:, so the entry is read only once the table is
    // known to exist.
    return hooks != nullptr && hooks->loadObject != nullptr ? hooks->loadObject(instanceID) : nullptr;
}

Object* GetOrProduceObject(InstanceID instanceID)
{
    const ObjectStoreHooks* hooks = GetObjectStoreHooks();
    return hooks != nullptr && hooks->getOrProduceObject != nullptr ? hooks->getOrProduceObject(instanceID) : nullptr;
}

Object* FindReadPendingObject(InstanceID instanceID)
{
    const ObjectStoreHooks* hooks = GetObjectStoreHooks();
    return hooks != nullptr && hooks->findReadPendingObject != nullptr ? hooks->findReadPendingObject(instanceID) : nullptr;
}

bool IsObjectAvailable(InstanceID instanceID)
{
    const ObjectStoreHooks* hooks = GetObjectStoreHooks();
    return hooks != nullptr && hooks->isObjectAvailable != nullptr && hooks->isObjectAvailable(instanceID);
}

bool InstanceIDToLocalReference(InstanceID instanceID, LocalReference& reference)
{
    const ObjectStoreHooks* hooks = GetObjectStoreHooks();
    // With no table or no entry, reference is left unwritten, so callers must test the result
    // before using it.
    return hooks != nullptr && hooks->instanceIDToLocalReference != nullptr && hooks->instanceIDToLocalReference(instanceID, reference);
}

InstanceID LocalReferenceToInstanceID(const LocalReference& reference)
{
    const ObjectStoreHooks* hooks = GetObjectStoreHooks();
    // 0 is the null instance ID, the value PPtr::IsNull tests for.
    return hooks != nullptr && hooks->localReferenceToInstanceID != nullptr ? hooks->localReferenceToInstanceID(reference) : 0;
}

InstanceID LockedLocalReferenceToInstanceID(const LocalReference& reference, const StoredReferenceField* field)
{
    const ObjectStoreHooks* hooks = GetObjectStoreHooks();
    if (hooks != nullptr && hooks->lockedLocalReferenceToInstanceID != nullptr)
        return hooks->lockedLocalReferenceToInstanceID(reference, field);
    // Also reached when no table is installed; the plain call then answers 0. The field is dropped
    // here, since the plain entry has no parameter for it.
    return LocalReferenceToInstanceID(reference);
}
} // namespace object_store
} // namespace morix
