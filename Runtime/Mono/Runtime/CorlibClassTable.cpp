#include "Runtime/Mono/Runtime/CorlibClassTable.h"

#include <cstddef>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
constinit DomainCallbackList s_DomainCreatedCallbacks;
constinit DomainCallbackList s_DomainUnloadingCallbacks;

struct CorlibClassEntry
{
    size_t offset;
    const char* nameSpace;
    const char* className;
};

// clang-format off
constexpr CorlibClassEntry kCorlibClasses[] = {
    {offsetof(CorlibClassTable, ienumeratorClass), "System.Collections", "IEnumerator"},
    {offsetof(CorlibClassTable, objectClass), "System", "Object"},
    {offsetof(CorlibClassTable, typeClass), "System", "Type"},
    {offsetof(CorlibClassTable, valueTypeClass), "System", "ValueType"},
    {offsetof(CorlibClassTable, attributeClass), "System", "Attribute"},
    {offsetof(CorlibClassTable, fixedBufferAttributeClass), "System.Runtime.CompilerServices", "FixedBufferAttribute"},
    {offsetof(CorlibClassTable, intPtrClass), "System", "IntPtr"},
    {offsetof(CorlibClassTable, uint16Class), "System", "UInt16"},
    {offsetof(CorlibClassTable, uint32Class), "System", "UInt32"},
    {offsetof(CorlibClassTable, uint64Class), "System", "UInt64"},
    {offsetof(CorlibClassTable, int16Class), "System", "Int16"},
    {offsetof(CorlibClassTable, int32Class), "System", "Int32"},
    {offsetof(CorlibClassTable, int64Class), "System", "Int64"},
    {offsetof(CorlibClassTable, booleanClass), "System", "Boolean"},
    {offsetof(CorlibClassTable, multicastDelegateClass), "System", "MulticastDelegate"},
    {offsetof(CorlibClassTable, attributeUsageAttributeClass), "System", "AttributeUsageAttribute"},
    {offsetof(CorlibClassTable, hashtableClass), "System.Collections", "Hashtable"},
    {offsetof(CorlibClassTable, arrayListClass), "System.Collections", "ArrayList"},
    {offsetof(CorlibClassTable, dateTimeClass), "System", "DateTime"},
    {offsetof(CorlibClassTable, idictionaryClass), "System.Collections", "IDictionary"},
    {offsetof(CorlibClassTable, ilistClass), "System.Collections", "IList"},
    {offsetof(CorlibClassTable, sbyteClass), "System", "SByte"},
    {offsetof(CorlibClassTable, byteClass), "System", "Byte"},
    {offsetof(CorlibClassTable, charClass), "System", "Char"},
    {offsetof(CorlibClassTable, stringClass), "System", "String"},
    {offsetof(CorlibClassTable, singleClass), "System", "Single"},
    {offsetof(CorlibClassTable, doubleClass), "System", "Double"},
};
// clang-format on

void Store(CorlibClassTable& table, size_t offset, void* value)
{
    std::memcpy(reinterpret_cast<char*>(&table) + offset, &value, sizeof(value));
}
} // namespace

void RegisterDomainCallbacks(DomainCallback onDomainCreated, DomainCallback onDomainUnloading)
{
    if (onDomainCreated == nullptr || onDomainUnloading == nullptr)
    {
        MORIX_LOG_ERROR("RegisterDomainCallbacks needs both callbacks");
        return;
    }
    // RegisterUnique skips a function already present before it tests for room.
    s_DomainCreatedCallbacks.RegisterUnique(onDomainCreated);
    s_DomainUnloadingCallbacks.RegisterUnique(onDomainUnloading);
}

void UnregisterDomainCallbacks(DomainCallback onDomainCreated, DomainCallback onDomainUnloading)
{
    if (onDomainCreated != nullptr)
        s_DomainCreatedCallbacks.Unregister(onDomainCreated);
    if (onDomainUnloading != nullptr)
        s_DomainUnloadingCallbacks.Unregister(onDomainUnloading);
}

const DomainCallbackList& GetDomainCreatedCallbacks() { return s_DomainCreatedCallbacks; }
const DomainCallbackList& GetDomainUnloadingCallbacks() { return s_DomainUnloadingCallbacks; }

void SetupCorlibClassTable(CorlibClassTable& table)
{
    s_DomainCreatedCallbacks.Invoke();

    MonoClass* engineObject = GetEngineClass(kEngineClassObject);
    table.engineImage = engineObject != nullptr ? GetManagedClassImage(engineObject) : nullptr;

    MonoImage* corlib = GetCorlibImage();
    for (const CorlibClassEntry& entry : kCorlibClasses)
    {
        MonoClass* klass = corlib != nullptr ? GetManagedClassFromName(corlib, entry.nameSpace, entry.className) : nullptr;
        if (klass == nullptr)
            MORIX_LOG_ERROR("Unable to find corlib type %s.%s", entry.nameSpace, entry.className);
        Store(table, entry.offset, klass);
    }
    table.moveNextMethod = FindCorlibMethod("System.Collections", "IEnumerator", "MoveNext");
    table.getCurrentMethod = FindCorlibMethod("System.Collections", "IEnumerator", "get_Current");
    table.disposeMethod = FindCorlibMethod("System", "IDisposable", "Dispose");
    table.enumClass = g_ScriptingRuntime.mono_get_enum_class();
    table.floatArrayClass = table.singleClass != nullptr ? g_ScriptingRuntime.mono_array_class_get(table.singleClass, 1) : nullptr;
}

void ClearCorlibClassTable(CorlibClassTable& table)
{
    s_DomainUnloadingCallbacks.Invoke();
    table = CorlibClassTable{};
}

CorlibClassTable* GetCorlibClassTable()
{
    MonoManager* manager = GetMonoManagerInstance();
    return manager != nullptr ? &manager->GetCorlibClassTableStorage() : nullptr;
}
} // namespace morix
