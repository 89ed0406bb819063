/*
 * Converts managed objects to and from JSON text by pairing a JSON transfer with the class's
 * script cache and handing both to TransferScriptObject. A write makes its transfer here and takes
 * the text from it at the end; a read passes a callback and a ScriptObjectRead to ReadJsonText,
 * which supplies the transfer. Both directions share one map from class to script cache under one
 * mutex. A conversion goes on using its cache after that mutex is released, so
 * ReleaseConvertedClassCaches must not overlap a conversion.
 */
#include "Runtime/Mono/Serialization/ScriptObjectJson.h"

#include <new>

#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Serialization/Json/JsonObjectConversion.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptFieldJsonSupport.h"
#include "Runtime/Mono/Serialization/ScriptObjectTransfer.h"

namespace morix
{
namespace
{
// The script caches of the classes converted: one per class, made on its first conversion and
// held until the assemblies load again, so that a class's fields are analysed once, not on
// every call.
using ConvertedClasses = IntHashMap<MonoClass*, MonoScriptCache*>;
ConvertedClasses* s_ConvertedClasses = nullptr;

// Built into static storage and never destroyed, so the mutex stays usable while other static
// objects are torn down at exit.
Mutex& ConvertedClassesMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

MonoScriptCache* ConvertedClassCache(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    MutexLock lock(ConvertedClassesMutex());
    if (s_ConvertedClasses == nullptr)
        s_ConvertedClasses = MORIX_NEW(ConvertedClasses, kMemScriptManager, kMemScriptManager);
    // The reference is to the map's own slot, so the assignment below is what records the new
    // cache. Test and assignment share one lock; otherwise two threads converting the same class
    // could each make a record.
    MonoScriptCache*& cache = (*s_ConvertedClasses)[klass];
    if (cache == nullptr)
        cache = NewScriptCacheRecord(klass, 0);
    return cache;
}

struct ScriptObjectRead
{
    MonoObject* object;
    MonoClass* klass;
};

void ReadIntoScriptObject(JsonReadTransfer& transfer, void* userData)
{
    const ScriptObjectRead& read = *static_cast<ScriptObjectRead*>(userData);
    ReadScriptObjectJson(transfer, read.object, read.klass, ConvertedClassCache(read.klass));
}

// The instance is made only once the text is known to be one object.
void ReadIntoNewScriptObject(JsonReadTransfer& transfer, void* userData)
{
    ScriptObjectRead& read = *static_cast<ScriptObjectRead*>(userData);
    // The instance goes into the caller's struct, which is how JsonToNewObject gets it back. If
    // creation yields null, no field is read and the caller returns null.
    read.object = CreateManagedObjectAndConstruct(read.klass);
    if (read.object != nullptr)
        ReadScriptObjectJson(transfer, read.object, read.klass, ConvertedClassCache(read.klass));
}
} // namespace

void ReleaseConvertedClassCaches()
{
    ConvertedClasses* released;
    {
        // The map is detached under the lock and torn down outside it, so the mutex is not held
        // while caches are released. A later conversion finds null and starts a new map.
        MutexLock lock(ConvertedClassesMutex());
        released = s_ConvertedClasses;
        s_ConvertedClasses = nullptr;
    }
    if (released == nullptr)
        return;
    for (auto& entry : *released)
        ReleaseScriptCache(entry.value());
    MORIX_DELETE(released, kMemScriptManager);
}

void ObjectToJson(MonoObject* object, String& out, bool pretty, TransferOptionFlags flags)
{
    if (object == nullptr)
        return;
    JsonWriteTransfer transfer(flags | kTransferOptionNoComponentLinks);
    MonoClass* klass = GetClassOfManagedObject(object);
    WriteScriptObjectJson(transfer, object, klass, ConvertedClassCache(klass));
    transfer.OutputToString(out, pretty);
}

bool JsonToObjectOverwrite(const char* text, MonoObject* object, String& error, TransferOptionFlags flags)
{
    if (object == nullptr)
        return false;
    ScriptObjectRead read{object, GetClassOfManagedObject(object)};
    return ReadJsonText(text, flags, kMemDefault, error, &ReadIntoScriptObject, &read);
}

MonoObject* JsonToNewObject(const char* text, MonoClass* klass, String& error, TransferOptionFlags flags)
{
    if (klass == nullptr)
        return nullptr;
    // Null comes back for a null class, for refused text and for an instance that could not be
    // created, so a null result alone does not tell which of them happened.
    ScriptObjectRead read{nullptr, klass};
    if (!ReadJsonText(text, flags, kMemDefault, error, &ReadIntoNewScriptObject, &read))
        return nullptr;
    return read.object;
}

void ReadScriptObjectJson(JsonReadTransfer& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache)
{
    const char* typeName = transfer.GetCurrentTypeName();
    // A name already set by the caller is kept; the class's own name is filled in only where there
    // is none.
    if (typeName == nullptr && klass != nullptr)
        transfer.SetCurrentTypeName(GetManagedClassName(klass));
    TransferScriptObject(transfer, object, klass, cache);
    // Puts back what was there on entry, null included: a read entered with no name runs its
    // fields under the class's name and leaves with no name again.
    transfer.SetCurrentTypeName(typeName);
}

void WriteScriptObjectJson(JsonWriteTransfer& transfer, MonoObject* object, MonoClass* klass, MonoScriptCache* cache)
{
    TransferScriptObject(transfer, object, klass, cache);
}
} // namespace morix
