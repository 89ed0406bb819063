// The scripting manager's script list (every script asset it knows, by instance ID, and the
// finds by class and by class name) and its registry of script caches: the manager's part that
// is about scripts, kept beside them.

#include <algorithm>
#include <cstring>

#include "Foundation/Threads/Mutex.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"

namespace morix
{
namespace
{
// The script under the ID: from the instance-ID map, else loaded; null for anything else.
MonoScript* ScriptOfInstanceID(InstanceID instanceID)
{
    // RegisterScript stores ID 0 for a null script; it yields null here, so the finds pass over
    // it.
    if (instanceID == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(instanceID);
    // The type test must precede the cast, because an ID can name an object of another class.
    if (object == nullptr || !object->IsDerivedFrom(MonoScript::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<MonoScript*>(object);
}

bool SameText(const String& text, const char* characters, size_t length)
{
    // The lengths are compared first, so memcmp stays inside both texts. The characters need no
    // terminator, which lets a caller pass just the front part of a longer name.
    return text.length() == length && std::memcmp(text.c_str(), characters, length) == 0;
}

template<class Predicate>
MonoScript* FirstScript(const dynamic_array<InstanceID>& scripts, Predicate passes)
{
    // The list may change while a script is loaded: iterate over a copy.
    dynamic_array<InstanceID> identifiers(kMemTempAlloc);
    // The copy keeps the list's ascending order, so among several matches the lowest ID wins.
    identifiers.assign(scripts.begin(), scripts.end());
    for (InstanceID instanceID : identifiers)
    {
        MonoScript* script = ScriptOfInstanceID(instanceID);
        if (script != nullptr && passes(*script))
            return script;
    }
    return nullptr;
}
} // namespace

void MonoManager::RegisterScript(const MonoScript* script)
{
    const InstanceID instanceID = script != nullptr ? script->GetInstanceID() : 0;
    // The search keeps the list sorted and free of duplicates: with {4, 9}, ID 7 goes in before 9,
    // while a second 9 is found and ignored.
    InstanceID* position = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), instanceID);
    if (position != m_Scripts.end() && *position == instanceID)
        return;
    m_Scripts.insert(position, instanceID);
}

MonoScript* MonoManager::FindScriptForClass(MonoClass* klass) const
{
    // A null klass matches the first script that has no resolved class, because GetScriptClass
    // returns null for it.
    return FirstScript(m_Scripts, [klass](const MonoScript& script) { return script.GetScriptClass() == klass; });
}

MonoScript* MonoManager::FindScriptByClassName(const char* fullName) const
{
    const char* name = fullName != nullptr ? fullName : "";
    // The last dot splits the name: "Game.UI.Menu" gives the namespace "Game.UI" (length 7) and
    // the class "Menu".
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
    {
        const size_t length = std::strlen(name);
        // Without a dot the namespace is not compared, so "Menu" finds the first such class in any
        // namespace, while ".Menu" requires an empty one.
        return FirstScript(m_Scripts, [name, length](const MonoScript& script) { return SameText(script.GetScriptClassName(), name, length); });
    }
    const size_t namespaceLength = static_cast<size_t>(dot - name);
    const char* className = dot + 1;
    const size_t classLength = std::strlen(className);
    return FirstScript(m_Scripts, [=](const MonoScript& script) {
        return SameText(script.GetScriptClassName(), className, classLength) && SameText(script.GetNamespace(), name, namespaceLength);
    });
}

// ---- The script-cache registry.

MonoScriptCache* MonoManager::FindScriptCache(int64_t key) const
{
    // The lock covers the lookup only; the pointer is returned without adding a reference.
    MutexLock lock(m_ScriptCacheLock);
    const ScriptCacheRegistry::const_iterator found = m_ScriptCaches.find(key);
    return found != m_ScriptCaches.end() ? found->second : nullptr;
}

void MonoManager::RegisterScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    MutexLock lock(m_ScriptCacheLock);
    MonoScriptCache*& entry = m_ScriptCaches[cache->key];
    // The first cache registered under a key stays; a later one is ignored. No reference is added
    // here.
    if (entry == nullptr)
        entry = cache;
}

void MonoManager::ReleaseScriptCacheIfUnused(int64_t key)
{
    MonoScriptCache* unused = nullptr;
    {
        MutexLock lock(m_ScriptCacheLock);
        const ScriptCacheRegistry::iterator found = m_ScriptCaches.find(key);
        if (found == m_ScriptCaches.end())
            return;
        // The registry itself holds one reference. A count of 2 means someone else still uses the
        // cache, so it stays; at 1 it is dropped.
        if (found->second != nullptr && MonoScriptCache::GetRefCount(*found->second) >= 2)
            return;
        unused = found->second;
        m_ScriptCaches.erase(found);
    }
    // Released after the inner scope has closed, so the release does not run under the registry
    // lock.
    ReleaseScriptCache(unused);
}

MonoScriptCache* MonoManager::AcquireScriptCache(MonoClass* klass, Object* holder, int32_t executionOrder, ScriptCacheFactory create)
{
    // Held across the factory call, so two threads asking for the same class cannot both make a
    // cache.
    MutexLock lock(m_ScriptCacheLock);
    MonoScriptCache*& entry = m_ScriptCaches[GetScriptCacheKey(klass)];
    if (entry == nullptr)
    {
        MonoScriptCache* made = create != nullptr ? create(klass, holder, executionOrder) : nullptr;
        if (made == nullptr)
        {
            // The indexing above already inserted a null entry for the key; it is removed so that
            // a failed creation leaves no trace.
            m_ScriptCaches.erase(GetScriptCacheKey(klass));
            return nullptr;
        }
        // The creator's reference becomes the registry's.
        entry = made;
    }
    else if (executionOrder != 0)
        entry->executionOrder = executionOrder;
    // The caller's own reference. A new cache thus leaves with 2, one for the registry and one for
    // the caller, who has to release it.
    entry->referenceCount.fetch_add(1, std::memory_order_acq_rel);
    return entry;
}

size_t MonoManager::GetScriptCacheCount() const
{
    MutexLock lock(m_ScriptCacheLock);
    return m_ScriptCaches.size();
}
} // namespace morix
