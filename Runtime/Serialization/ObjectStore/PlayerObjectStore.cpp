#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Serialization/TypeConversions.h"

namespace morix
{
namespace
{
ObjectStore* s_ObjectStore = nullptr;

void HookMakeObjectUnpersistent(InstanceID instanceID, UnpersistMode mode)
{
    if (s_ObjectStore != nullptr)
        s_ObjectStore->MakeObjectUnpersistent(instanceID, mode);
}

Object* HookLoadObject(InstanceID instanceID) { return s_ObjectStore != nullptr ? s_ObjectStore->LoadObject(instanceID) : nullptr; }

Object* HookGetOrProduceObject(InstanceID instanceID)
{
    return s_ObjectStore != nullptr ? s_ObjectStore->GetOrProduceObject(instanceID) : nullptr;
}

Object* HookFindReadPendingObject(InstanceID instanceID)
{
    return s_ObjectStore != nullptr ? s_ObjectStore->FindReadPendingObject(instanceID) : nullptr;
}

bool HookIsObjectAvailable(InstanceID instanceID) { return s_ObjectStore != nullptr && s_ObjectStore->IsObjectAvailable(instanceID); }

// The conversions run inside reads and writes, which hold the store mutex already; taking
// it here (it is recursive) keeps a conversion outside a read from racing a loading thread.
bool HookInstanceIDToLocalReference(InstanceID instanceID, LocalReference& reference)
{
    if (s_ObjectStore == nullptr)
        return false;
    s_ObjectStore->Lock();
    reference = s_ObjectStore->InstanceIDToLocalReference(instanceID);
    s_ObjectStore->Unlock();
    return true;
}

InstanceID HookLocalReferenceToInstanceID(const LocalReference& reference)
{
    if (s_ObjectStore == nullptr)
        return 0;
    s_ObjectStore->Lock();
    const InstanceID instanceID = s_ObjectStore->LocalReferenceToInstanceID(reference);
    s_ObjectStore->Unlock();
    return instanceID;
}

InstanceID HookLockedLocalReferenceToInstanceID(const LocalReference& reference, const StoredReferenceField* field)
{
    if (s_ObjectStore == nullptr)
        return 0;
    s_ObjectStore->Lock();
    const InstanceID instanceID = s_ObjectStore->ResolveStoredReference(reference, field);
    s_ObjectStore->Unlock();
    return instanceID;
}

const ObjectStoreHooks kStoreHooks = [] {
    ObjectStoreHooks hooks;
    hooks.makeObjectUnpersistent = &HookMakeObjectUnpersistent;
    hooks.loadObject = &HookLoadObject;
    hooks.getOrProduceObject = &HookGetOrProduceObject;
    hooks.findReadPendingObject = &HookFindReadPendingObject;
    hooks.isObjectAvailable = &HookIsObjectAvailable;
    hooks.instanceIDToLocalReference = &HookInstanceIDToLocalReference;
    hooks.localReferenceToInstanceID = &HookLocalReferenceToInstanceID;
    hooks.lockedLocalReferenceToInstanceID = &HookLockedLocalReferenceToInstanceID;
    return hooks;
}();
} // namespace

PlayerObjectStore::PlayerObjectStore(MemoryLabel label) : ObjectStore(label), m_IndexToPath(label), m_OpenPaths(label) {}

PlayerObjectStore::~PlayerObjectStore()
{
    Lock();
    m_PathToIndex.clear();
    m_IndexToPath.ReleaseStorage();
    m_OpenPaths.ReleaseStorage();
    Unlock();
}

int32_t PlayerObjectStore::PathToFileIndex(const String& path, bool create)
{
    const String lowered = AssignLowercase(path);
    const auto found = m_PathToIndex.find(lowered);
    if (found != m_PathToIndex.end())
        return found->second;
    if (!create)
        return -1;
    const int32_t index = static_cast<int32_t>(m_IndexToPath.size());
    String stored(GetMemoryLabel());
    stored.Assign(lowered);
    String asGiven(GetMemoryLabel());
    asGiven.Assign(path);
    m_PathToIndex.emplace(stored, index);
    m_IndexToPath.push_back(stored);
    m_OpenPaths.push_back(asGiven);
    AddFileSlot();
    return index;
}

String PlayerObjectStore::FileIndexToPath(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_IndexToPath.size())
        return String();
    return m_IndexToPath[index];
}

String PlayerObjectStore::FileIndexToOpenPath(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_OpenPaths.size())
        return String();
    return m_OpenPaths[index];
}

ExternalReference PlayerObjectStore::FileIndexToExternalReference(int32_t index) const
{
    ExternalReference reference;
    reference.pathName = String(kMemString);
    if (index >= 0 && static_cast<size_t>(index) < m_IndexToPath.size())
        reference.pathName.Assign(m_IndexToPath[index]);
    return reference;
}

void CreateObjectStore()
{
    if (s_ObjectStore != nullptr)
        return;
    s_ObjectStore = MORIX_NEW(PlayerObjectStore, kMemManager, kMemManager);
    SetObjectStoreHooks(&kStoreHooks);
    RegisterTypeConversions();
}

void DestroyObjectStore()
{
    if (s_ObjectStore == nullptr)
        return;
    if (GetObjectStoreHooks() == &kStoreHooks)
        SetObjectStoreHooks(nullptr);
    ObjectStore* store = s_ObjectStore;
    s_ObjectStore = nullptr;
    MORIX_DELETE(store, kMemManager);
}

ObjectStore& GetObjectStore() { return *s_ObjectStore; }
ObjectStore* GetObjectStorePtr() { return s_ObjectStore; }

const TypeRecord* GetProducibleClassOfInstanceID(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = FindInInstanceIDMap(instanceID, false))
        return object->GetTypeRecord();
    if (s_ObjectStore == nullptr)
        return nullptr;
    const TypeRecord* type = s_ObjectStore->ClassOfInstanceID(instanceID);
    return type != nullptr && type->factory != nullptr ? type : nullptr;
}
ObjectStoreAndRegistryLock::ObjectStoreAndRegistryLock() : m_Store(s_ObjectStore)
{
    if (m_Store != nullptr)
        m_Store->Lock();
    LockObjectRegistry();
}

ObjectStoreAndRegistryLock::~ObjectStoreAndRegistryLock()
{
    UnlockObjectRegistry();
    if (m_Store != nullptr)
        m_Store->Unlock();
}
} // namespace morix
