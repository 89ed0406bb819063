/*
 * Calls a script method that is known only at run time and decides from its result whether a
 * coroutine begins. A call passes through the parameter count check, then the matching of the
 * argument, then InvokeOnInstance, and falls back to a managed invoker by name when no native rule
 * fits the argument. The Invoke functions hand exceptions back to their caller, while the
 * CallMethodOrStartCoroutine pair goes on to StartFromResult, which logs them or starts the
 * coroutine. Separately, FindMethodCached answers name lookups from one shared hash table, which
 * exists between the runtime's initialize and cleanup callbacks; outside that span lookups still
 * work, but uncached.
 */
#include "Runtime/Mono/Behaviours/ScriptMethodCalls.h"

#include <xxhash.h>

#include <cmath>
#include <cstring>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Mono/Behaviours/Coroutine.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Scripts/ScriptMessageMethods.h"

namespace morix
{
namespace
{
// The hash is made in FindMethodCached alone and lives no longer than the table, so the seed only
// has to stay the same while entries exist.
constexpr uint32_t kMethodNameHashSeed = 0x8f37154bu;
// Has to be a power of two, because bucket indices are wrapped with a mask of count - 1 and growth
// only doubles this number.
constexpr size_t kInitialBucketCount = 64;

// Open addressing with linear probing. The name is kept with its entry: two names of a class
// whose hashes collide keep entries of their own.
class LazyScriptCache
{
public:
    LazyScriptCache() = default;
    ~LazyScriptCache() { Clear(); }
    LazyScriptCache(const LazyScriptCache&) = delete;
    LazyScriptCache& operator=(const LazyScriptCache&) = delete;

    // The entry of the key, or null; found tells a cached miss from an absent key.
    MonoMethod* Find(MonoClass* klass, uint32_t hash, const char* name, bool& found) const
    {
        // Set before the early returns, so that a null result with found still false means the key
        // was never stored, and the caller has to search.
        found = false;
        if (m_Buckets == nullptr)
            return nullptr;
        // The scan stops at the first empty bucket. This ends for a key that is absent because
        // Insert keeps at least a third of the buckets empty, and it misses no entry because
        // entries are not removed one by one, which would leave gaps inside a probe run.
        for (size_t index = BucketOf(klass, hash);; index = (index + 1) & (m_BucketCount - 1))
        {
            const Entry& entry = m_Buckets[index];
            if (entry.name == nullptr)
                return nullptr;
            // The string comparison comes last, so it runs only when class and hash already agree;
            // it is what separates two names with the same hash.
            if (entry.klass == klass && entry.hash == hash && std::strcmp(entry.name, name) == 0)
            {
                found = true;
                return entry.method;
            }
        }
    }

    // Does not look for an existing entry, so the caller must have had a failed Find for the same
    // key. When memory runs out, the entry is dropped and the table stays usable: the next lookup
    // of that name simply searches again. A null method is a valid value and records a miss.
    void Insert(MonoClass* klass, uint32_t hash, const char* name, MonoMethod* method)
    {
        if (m_Buckets == nullptr)
        {
            // The table is allocated by the first insert, also after a Clear, so an unused cache
            // holds no buckets.
            if (!Allocate(kInitialBucketCount))
                return;
        }
        else if ((m_Count + 1) * 3 > m_BucketCount * 2 && !Grow())
            return;
        // The caller's name may not outlive the call, so the entry owns a copy, including the
        // terminating zero; Clear frees it.
        const size_t length = std::strlen(name);
        char* copy = static_cast<char*>(MORIX_MALLOC(kMemLazyScriptCache, length + 1));
        if (copy == nullptr)
            return;
        std::memcpy(copy, name, length + 1);
        Place(Entry{klass, hash, copy, method});
        ++m_Count;
    }

    // Frees the names before the bucket array that points to them. The null pointer and zero
    // counts put the object back into its initial state, from which Insert can start again.
    void Clear()
    {
        if (m_Buckets == nullptr)
            return;
        for (size_t i = 0; i < m_BucketCount; ++i)
            if (m_Buckets[i].name != nullptr)
                MORIX_FREE(kMemLazyScriptCache, m_Buckets[i].name);
        MORIX_FREE(kMemLazyScriptCache, m_Buckets);
        m_Buckets = nullptr;
        m_BucketCount = 0;
        m_Count = 0;
    }

    size_t GetCount() const { return m_Count; }
    size_t GetBucketCount() const { return m_BucketCount; }

private:
    // A null name marks a free bucket. The method may be null in a used bucket, so it cannot serve
    // as that mark.
    struct Entry
    {
        MonoClass* klass;
        uint32_t hash;
        char* name;
        MonoMethod* method;
    };

    // Mixes the class pointer with the name hash, so that the same method name in many classes
    // spreads over the table. The shifts bring high bits down to the low ones, which are all that
    // the mask keeps: with 64 buckets, only the lowest 6 bits choose the bucket.
    size_t BucketOf(MonoClass* klass, uint32_t hash) const
    {
        uint64_t mixed = reinterpret_cast<uintptr_t>(klass) ^ (uint64_t(hash) * 0x9E3779B97F4A7C15ull);
        mixed ^= mixed >> 29;
        mixed *= 0xBF58476D1CE4E5B9ull;
        mixed ^= mixed >> 32;
        return static_cast<size_t>(mixed) & (m_BucketCount - 1);
    }

    bool Allocate(size_t bucketCount)
    {
        Entry* buckets = static_cast<Entry*>(MORIX_MALLOC(kMemLazyScriptCache, bucketCount * sizeof(Entry)));
        if (buckets == nullptr)
            return false;
        // Zeroed memory gives null names, which makes all buckets free.
        std::memset(buckets, 0, bucketCount * sizeof(Entry));
        // The members change only after the allocation has succeeded, so a failed Grow leaves the
        // old table in place.
        m_Buckets = buckets;
        m_BucketCount = bucketCount;
        return true;
    }

    bool Grow()
    {
        // Allocate overwrites both members, so the old array and its size are saved first.
        Entry* old = m_Buckets;
        const size_t oldCount = m_BucketCount;
        if (!Allocate(oldCount * 2))
            return false;
        // Each entry is placed anew, since its bucket depends on the bucket count. The name
        // pointers move along with the entries, which is why only the old array is freed and not
        // the names.
        for (size_t i = 0; i < oldCount; ++i)
            if (old[i].name != nullptr)
                Place(old[i]);
        MORIX_FREE(kMemLazyScriptCache, old);
        return true;
    }

    // Takes the first free bucket at or after the home bucket and wraps at the end. At least one
    // bucket must be free, or the loop would not end.
    void Place(const Entry& entry)
    {
        size_t index = BucketOf(entry.klass, entry.hash);
        while (m_Buckets[index].name != nullptr)
            index = (index + 1) & (m_BucketCount - 1);
        m_Buckets[index] = entry;
    }

    Entry* m_Buckets = nullptr;
    size_t m_BucketCount = 0;
    size_t m_Count = 0;
};

LazyScriptCache* s_LazyScriptCache = nullptr;

void InitializeLazyScriptCache(void*)
{
    // Created once only; an existing cache is kept.
    if (s_LazyScriptCache == nullptr)
        s_LazyScriptCache = MORIX_NEW(LazyScriptCache, kMemLazyScriptCache);
    // Keys and values are raw class and method pointers, which must not be used across an assembly
    // reload, so the cache is emptied when one completes.
    GetEngineCallbacks().assemblyReloadCompleted.Register(&ClearLazyScriptCache);
}

void CleanupLazyScriptCache(void*)
{
    // Unregistered before the cache is deleted; the null pointer afterwards makes FindMethodCached
    // search directly and ClearLazyScriptCache do nothing.
    GetEngineCallbacks().assemblyReloadCompleted.Unregister(&ClearLazyScriptCache);
    MORIX_DELETE(s_LazyScriptCache, kMemLazyScriptCache);
    s_LazyScriptCache = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_LazyScriptCacheRegistration(&InitializeLazyScriptCache, &CleanupLazyScriptCache,
                                                                  kRuntimeInitializeOrderDefault);

int32_t TypeCodeOfClass(MonoClass* klass) { return klass != nullptr ? GetManagedTypeKind(GetManagedClassType(klass)) : 0; }

// callForm is put into the sentence as it is, so it has to read as a noun phrase. With "1
// parameter" and a method Hit that takes 2, the second line becomes "Calling function Hit with 1
// parameter but the function requires 2."
void LogCountMismatch(MonoBehaviour& behaviour, MonoMethod* method, const char* callForm, int32_t parameters)
{
    const String className = behaviour.GetScriptClassName();
    const char* name = GetManagedMethodName(method);
    String message = FormatString("Failed to call function %s of class %s\n", name, className.c_str());
    message.Append(FormatString("Calling function %s with %s but the function requires %d.", name, callForm, parameters));
    PostLogMessage(message.c_str(), 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError, behaviour.GetInstanceID());
}

MonoObject* InvokeOnInstance(MonoBehaviour& behaviour, MonoMethod* method, MonoException** exception, ManagedCallArgs* arguments)
{
    // Cleared before the instance check, so a call that never took place does not leave an old
    // exception for the caller to act on.
    if (exception != nullptr)
        *exception = nullptr;
    MonoObject* instance = behaviour.GetInstance();
    if (instance == nullptr)
        return nullptr;
    ManagedMethodCall call;
    call.InitInstance(instance, method);
    if (arguments != nullptr)
        call.Arguments() = *arguments;
    call.SetInstanceID(behaviour.GetInstanceID());
    // The exception goes back to the caller, and StartFromResult logs it; logging here as well
    // would report it twice.
    call.SetLogExceptions(false);
    return call.InvokeForObject(exception);
}

// The argument as the one parameter takes it, when a native rule applies.
bool AddMatchingArgument(ManagedCallArgs& arguments, MonoMethod* method, MonoObject* argument)
{
    // Looks at parameter 0 only; InvokeWithArgument has already made sure that there is exactly
    // one and that the argument is not null. A false result is no error, it sends the call to the
    // managed invoker.
    MonoType* parameterType = GetManagedMethodParamType(method, 0);
    if (parameterType == nullptr)
        return false;
    const int32_t code = GetManagedTypeKind(parameterType);
    MonoClass* parameterClass = GetClassFromManagedType(parameterType);
    MonoClass* argumentClass = GetClassOfManagedObject(argument);
    // Covers the primitive types as one range of type codes. An equal code passes through
    // unchanged, so a boxed bool fits a bool parameter; a boxed int32 3 becomes 3.0f for a single
    // parameter; an int32 for a bool parameter has no conversion and returns false.
    if (code >= kManagedTypeBoolean && code <= kManagedTypeDouble)
    {
        MonoObject* converted = ConvertNumberArgument(argument, code);
        if (converted == nullptr)
            return false;
        arguments.AddStruct(UnboxManagedValue(converted));
        return true;
    }
    switch (code)
    {
        case kManagedTypeValueType:
            // A struct has to be of exactly the parameter's class, since its raw bytes are passed
            // on without conversion.
            if (argumentClass != parameterClass)
                return false;
            arguments.AddStruct(UnboxManagedValue(argument));
            return true;
        case kManagedTypeClass:
            if (parameterClass == nullptr || !IsManagedSubclassOf(argumentClass, parameterClass))
                return false;
            arguments.AddObject(argument);
            return true;
        case kManagedTypeString:
            if (TypeCodeOfClass(argumentClass) != kManagedTypeString)
                return false;
            arguments.AddObject(argument);
            return true;
        case kManagedTypeObject: arguments.AddObject(argument); return true;
        default: return false;
    }
}

template<class T>
T UnboxedAs(MonoObject* boxed)
{
    T value;
    // Copies the bytes of the box without checking its type, so T must match the type code the
    // caller has already tested.
    std::memcpy(&value, UnboxManagedValue(boxed), sizeof(value));
    return value;
}

// The behaviour's ID and instance are taken before the call, which may destroy the behaviour.
Coroutine* StartFromResult(MonoBehaviour& behaviour, InstanceID instanceID, MonoObject* instance, MonoMethod* method, MonoObject* result,
                           MonoException* exception)
{
    if (exception != nullptr)
    {
        LogManagedException(exception, instanceID, nullptr, true);
        return nullptr;
    }
    // A null result, another return type or a behaviour that died during the call ends here
    // without a coroutine; the method itself has still run.
    if (result == nullptr || !MethodReturnsEnumerator(method) || !behaviour.IsAlive(instance))
        return nullptr;
    Coroutine* record = nullptr;
    StartCoroutineManaged(behaviour, result, method, &record);
    return record;
}
} // namespace

MonoObject* InvokeWithoutArguments(MonoBehaviour& behaviour, MonoMethod* method, MonoException** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    const int32_t parameters = GetManagedMethodParamCount(method);
    if (parameters > 0)
    {
        LogCountMismatch(behaviour, method, "no parameters", parameters);
        return nullptr;
    }
    return InvokeOnInstance(behaviour, method, exception, nullptr);
}

MonoObject* InvokeWithArgument(MonoBehaviour& behaviour, MonoMethod* method, MonoObject* argument, MonoException** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    const int32_t parameters = GetManagedMethodParamCount(method);
    // A method without parameters is called even if an argument was given; the argument is dropped
    // silently.
    if (parameters == 0)
        return InvokeOnInstance(behaviour, method, exception, nullptr);
    // Tested before the count of two or more, so a null argument is reported as "no parameters"
    // for a method with 1 parameter as well as for one with 3. It also keeps null away from
    // AddMatchingArgument.
    if (argument == nullptr)
    {
        LogCountMismatch(behaviour, method, "no parameters", parameters);
        return nullptr;
    }
    if (parameters >= 2)
    {
        LogCountMismatch(behaviour, method, "1 parameter", parameters);
        return nullptr;
    }
    ManagedCallArgs arguments;
    if (AddMatchingArgument(arguments, method, argument))
        return InvokeOnInstance(behaviour, method, exception, &arguments);
    // This path does not go through InvokeOnInstance, so it needs its own instance check. The
    // method is passed by name here, not by its MonoMethod.
    MonoObject* instance = behaviour.GetInstance();
    if (instance == nullptr)
        return nullptr;
    return InvokeSetupCoroutineInvokeMember::Invoke(instance, GetManagedMethodName(method), argument, exception);
}

Coroutine* CallMethodOrStartCoroutineNoArgs(MonoBehaviour& behaviour, MonoMethod* method)
{
    const InstanceID instanceID = behaviour.GetInstanceID();
    MonoObject* instance = behaviour.GetInstance();
    MonoException* exception = nullptr;
    MonoObject* result = InvokeWithoutArguments(behaviour, method, &exception);
    return StartFromResult(behaviour, instanceID, instance, method, result, exception);
}

Coroutine* CallMethodOrStartCoroutine(MonoBehaviour& behaviour, MonoMethod* method, MonoObject* argument)
{
    const InstanceID instanceID = behaviour.GetInstanceID();
    MonoObject* instance = behaviour.GetInstance();
    MonoException* exception = nullptr;
    MonoObject* result = InvokeWithArgument(behaviour, method, argument, &exception);
    return StartFromResult(behaviour, instanceID, instance, method, result, exception);
}

MonoObject* ConvertNumberArgument(MonoObject* value, int32_t targetTypeCode)
{
    if (value == nullptr)
        return nullptr;
    const int32_t source = TypeCodeOfClass(GetClassOfManagedObject(value));
    // Equal codes return first, before the class table is needed, and for non-numeric codes too.
    if (source == targetTypeCode)
        return value;
    const CorlibClassTable* corlib = GetCorlibClassTable();
    if (corlib == nullptr)
        return nullptr;
    switch (targetTypeCode)
    {
        case kManagedTypeInt32:
        {
            int32_t converted = 0;
            // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2.
            if (source == kManagedTypeSingle)
                converted = static_cast<int32_t>(std::trunc(UnboxedAs<float>(value)));
            else if (source == kManagedTypeDouble)
                converted = static_cast<int32_t>(std::trunc(UnboxedAs<double>(value)));
            else
                return nullptr;
            return BoxManagedValue(corlib->int32Class, &converted);
        }
        case kManagedTypeSingle:
        {
            float converted = 0.0f;
            // A single holds 24 significant bits, so large integers can lose their last digits:
            // 16777217 becomes 16777216.
            if (source == kManagedTypeInt32)
                converted = static_cast<float>(UnboxedAs<int32_t>(value));
            else if (source == kManagedTypeDouble)
                converted = static_cast<float>(UnboxedAs<double>(value));
            else
                return nullptr;
            return BoxManagedValue(corlib->singleClass, &converted);
        }
        case kManagedTypeDouble:
        {
            double converted = 0.0;
            if (source == kManagedTypeInt32)
                converted = static_cast<double>(UnboxedAs<int32_t>(value));
            else if (source == kManagedTypeSingle)
                converted = static_cast<double>(UnboxedAs<float>(value));
            else
                return nullptr;
            return BoxManagedValue(corlib->doubleClass, &converted);
        }
        default: return nullptr;
    }
}

MonoMethod* FindMethodCached(MonoClass* klass, const char* name)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    // The parameter count is not part of the key or of the search, so a name has one cached method
    // per class; whether its parameters suit the call is checked at the invocation.
    const uint32_t hash = static_cast<uint32_t>(XXH32(name, std::strlen(name), kMethodNameHashSeed));
    bool found = false;
    if (s_LazyScriptCache != nullptr)
    {
        MonoMethod* cached = s_LazyScriptCache->Find(klass, hash, name, found);
        // Tests found and not the pointer, because a cached null is the answer for a name the
        // class does not have; testing the pointer would repeat the search each time.
        if (found)
            return cached;
    }
    MonoMethod* method = SearchManagedMethodWithFlags(klass, name, kAnyParameterCount, kMethodSearchInstanceOnly);
    if (s_LazyScriptCache != nullptr)
        s_LazyScriptCache->Insert(klass, hash, name, method);
    return method;
}

void ClearLazyScriptCache()
{
    if (s_LazyScriptCache != nullptr)
        s_LazyScriptCache->Clear();
}

size_t GetLazyScriptCacheEntryCount() { return s_LazyScriptCache != nullptr ? s_LazyScriptCache->GetCount() : 0; }
// Stays 0 until the first insert and returns to 0 after a clear, whereas the entry count alone
// would not show that the buckets were freed.
size_t GetLazyScriptCacheBucketCount() { return s_LazyScriptCache != nullptr ? s_LazyScriptCache->GetBucketCount() : 0; }
} // namespace morix
