/*
 * Gives native objects their managed wrappers, and leads from managed objects or instance IDs back
 * to native ones. A request first reads the script handle bound to the object; if that is empty,
 * the type record and its bases are searched for a managed class to make a wrapper from.
 * BindManagedWrapper joins the two sides under the registry lock, so threads racing for one object
 * end up with the same wrapper.
 */
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"

namespace morix
{
namespace
{
MonoObject* BoundManagedObject(const Object& object)
{
    return static_cast<MonoObject*>(ManagedObjectHandle::GetScriptObject(object.GetScriptObjectHandle()));
}

// Holds the object registry for a scope, so early returns release it too. A copy would unlock
// twice, hence the deleted copy operations.
class RegistryLock
{
public:
    RegistryLock() { LockObjectRegistry(); }
    ~RegistryLock() { UnlockObjectRegistry(); }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
};
} // namespace

MonoObject* GetOrCreateManagedObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // Read without the registry lock while another thread may be binding: the handle's
    // fields are read atomically, and a binding that wins meanwhile is settled under the lock.
    if (MonoObject* bound = BoundManagedObject(*object))
        return bound;
    if (object->IsScriptComponent())
        return nullptr;
    const TypeRegistry* registry = GetTypeRegistryPtr();
    const TypeRecord* type = registry != nullptr ? registry->GetTypeByIndex(object->GetCachedTypeIndex()) : nullptr;
    MonoClass* klass = FindManagedClassForNativeType(type);
    return klass != nullptr ? NewManagedWrapper(klass, object) : nullptr;
}

MonoObject* BindManagedWrapper(MonoObject* managed, Object* native)
{
    if (managed == nullptr || native == nullptr)
        return managed;
    RegistryLock lock;
    // Asked again under the lock, because another thread may have bound a wrapper since the
    // unlocked check in GetOrCreateManagedObject. In that case managed is left as it is and the
    // earlier wrapper is answered.
    if (MonoObject* bound = BoundManagedObject(*native))
        return bound;
    SetManagedObjectNativePointer(managed, native);
    native->SetCachedScriptObject(managed);
    return managed;
}

void FinishObjectMadeByScript(MonoObject* managed, Object* made)
{
    if (made == nullptr)
        return;
    // The order counts: the object has its ID and its reset state before the wrapper points to it,
    // and the awake runs last, with the binding in place.
    Object::AssignNewInstanceID(made);
    made->Reset();
    BindManagedWrapper(managed, made);
    made->AwakeFromLoad(kAwakeModeClone);
}

InstanceID GetInstanceIDOfManagedObject(MonoObject* managed)
{
    if (managed == nullptr)
        return 0;
    const Object* native = static_cast<const Object*>(GetManagedObjectNativePointer(managed));
    return native != nullptr ? native->GetInstanceID() : 0;
}

MonoObject* ManagedObjectFromInstanceID(InstanceID instanceID, TransferOptionFlags options)
{
    if (instanceID == 0)
        return nullptr;
    if (!HasAnyFlag(options, kTransferOptionLockedReferenceLookup))
        return ManagedObjectFromInstanceIDLoading(instanceID);
    {
        // The binding inside takes the recursive lock again.
        RegistryLock lock;
        InstanceIDMap* map = GetInstanceIDMap();
        if (Object* object = map != nullptr ? map->Find(instanceID) : nullptr)
            return GetOrCreateManagedObject(object);
    }
    // Reached when the map does not hold the ID; the scope above has given up its hold on the lock
    // by then.
    return GetOrCreateManagedObject(InstanceIDToObject(instanceID, true));
}

MonoClass* FindManagedClassForNativeType(const TypeRecord* type)
{
    // Walks from the type towards the root and stops short of Object. A type with an empty slot
    // whose base has a class gets the base's class; a null type gives null.
    for (const TypeRecord* current = type; current != nullptr && current != Object::GetStaticTypeRecord(); current = current->base)
        if (MonoClass* klass = GetManagedClassForTypeIndex(current->typeIndex))
            return klass;
    return nullptr;
}
} // namespace morix
