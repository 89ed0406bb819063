/*
 * Turns questions about a class's attributes into static managed calls, converting the class to
 * its System.Type object on the way in. One global instance serves them, and it has to be created
 * before it is fetched.
 */
#include "Runtime/Mono/Scripts/ManagedAttributeManager.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"

namespace morix
{
namespace
{
ManagedAttributeManager* s_Manager = nullptr;
} // namespace

MonoClass* ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(MonoClass* klass) const
{
    MonoObject* type = InvokeAttributeHelperEngineGetParentTypeDisallowingMultipleInclusion::Invoke(GetSystemTypeOfClass(klass));
    // The managed answer is a type object, so it is mapped back to a class.
    return GetClassFromSystemType(static_cast<MonoReflectionType*>(type));
}

MonoArray* ManagedAttributeManager::GetRequiredComponents(MonoClass* klass) const
{
    return static_cast<MonoArray*>(InvokeAttributeHelperEngineGetRequiredComponents::Invoke(GetSystemTypeOfClass(klass)));
}

int32_t ManagedAttributeManager::GetDefaultExecutionOrderFor(MonoClass* klass) const
{
    return InvokeAttributeHelperEngineGetDefaultExecutionOrderFor::Invoke(GetSystemTypeOfClass(klass));
}

void CreateManagedAttributeManager()
{
    // A second create keeps the existing instance.
    if (s_Manager == nullptr)
        s_Manager = MORIX_NEW(ManagedAttributeManager, kMemManagedAttributeManager);
}

void DestroyManagedAttributeManager()
{
    MORIX_DELETE(s_Manager, kMemManagedAttributeManager);
    // Cleared so that the getter returns null and a later create makes a new instance.
    s_Manager = nullptr;
}

ManagedAttributeManager* GetManagedAttributeManager() { return s_Manager; }
} // namespace morix
