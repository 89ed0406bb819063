#pragma once
// The object model's calls into the object store, which lives in a higher layer and fills
// this table at its start-up. Until then (and for every entry it leaves null) the calls
// answer as a store that holds nothing: null objects, false, no reference.
//
// The table is installed and removed on the main thread while no other thread loads; the
// calls themselves are made from any thread.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/BaseObject/LocalReference.h"

namespace morix
{
// What the store does with an object that stops being persistent.
enum UnpersistMode : int32_t
{
    kUnpersistForgetFile = 0,      // forget its file reference only
    kUnpersistRecordDestroyed = 1, // also record it as destroyed in its file
};

// The field a stored reference is read from, for the store's report of one that names nothing
// it holds: the field's name (an array's elements go by the array's) and the class the
// reference must name (null: any). Either may be null.
struct StoredReferenceField
{
    const char* name = nullptr;
    const TypeRecord* expectedType = nullptr;
};

struct ObjectStoreHooks
{
    void (*makeObjectUnpersistent)(InstanceID instanceID, UnpersistMode mode) = nullptr;
    Object* (*loadObject)(InstanceID instanceID) = nullptr;
    Object* (*getOrProduceObject)(InstanceID instanceID) = nullptr;
    Object* (*findReadPendingObject)(InstanceID instanceID) = nullptr;
    bool (*isObjectAvailable)(InstanceID instanceID) = nullptr;
    // False when the store cannot map the ID.
    bool (*instanceIDToLocalReference)(InstanceID instanceID, LocalReference& reference) = nullptr;
    InstanceID (*localReferenceToInstanceID)(const LocalReference& reference) = nullptr;
    // The same through the store's locked lookup, for reads while loading off the main
    // thread; the plain entry answers when this one is null. The field (or null) is the one
    // the reference is stored in, when an object is read from a file.
    InstanceID (*lockedLocalReferenceToInstanceID)(const LocalReference& reference, const StoredReferenceField* field) = nullptr;
};

// The table must stay valid until it is replaced; null removes it.
void SetObjectStoreHooks(const ObjectStoreHooks* hooks);
const ObjectStoreHooks* GetObjectStoreHooks();

namespace object_store
{
void MakeObjectUnpersistent(InstanceID instanceID, UnpersistMode mode);
Object* LoadObject(InstanceID instanceID);
Object* GetOrProduceObject(InstanceID instanceID);
Object* FindReadPendingObject(InstanceID instanceID);
bool IsObjectAvailable(InstanceID instanceID);
bool InstanceIDToLocalReference(InstanceID instanceID, LocalReference& reference);
InstanceID LocalReferenceToInstanceID(const LocalReference& reference);
InstanceID LockedLocalReferenceToInstanceID(const LocalReference& reference, const StoredReferenceField* field = nullptr);
} // namespace object_store
} // namespace morix
