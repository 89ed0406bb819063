/*
 * Keeps the managed methods and the class that native web-request code needs, in one shared object
 * swapped through an atomic pointer. Get registers the domain callbacks once and builds the object
 * when it is missing. Worker threads hold it through a Use, whose counter makes Destroy wait
 * before it deletes.
 */
#include "Modules/MorixWebRequest/WebRequestScriptingCache.h"

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"

namespace morix
{
namespace
{
constexpr const char* kAssembly = "MorixEngine.MorixWebRequestModule.dll";
constexpr const char* kNamespace = "MorixEngine.Networking";

std::atomic<WebRequestScriptingCache*> g_Cache{nullptr};
std::atomic<int32_t> g_UsesInFlight{0};
std::atomic<bool> g_CallbacksRegistered{false};
Mutex g_CreationLock;
} // namespace

void WebRequestScriptingCache::Create()
{
    MutexLock lock(g_CreationLock);
    // Checked under the lock, so two threads that both find no cache build just one.
    if (g_Cache.load(std::memory_order_acquire) != nullptr)
        return;
    auto* cache = MORIX_NEW(WebRequestScriptingCache, kMemScriptManager);
    cache->receiveData = FindManagedMethodQuiet(kAssembly, kNamespace, "DownloadHandler", "ReceiveData");
    cache->getProgress = FindManagedMethodQuiet(kAssembly, kNamespace, "DownloadHandler", "GetProgress");
    cache->completeContent = FindManagedMethodQuiet(kAssembly, kNamespace, "DownloadHandler", "CompleteContent");
    cache->receiveContentLength = FindManagedMethodQuiet(kAssembly, kNamespace, "DownloadHandler", "ReceiveContentLength");
    cache->asyncOperationClass = FindManagedClassByPath(kAssembly, kNamespace, "MorixWebRequestAsyncOperation");
    cache->redirectTo = FindManagedMethodOrLog(kAssembly, "MorixEngineInternal", "WebRequestUtils", "RedirectTo");
    // Stored after the lookups with release order, so a thread that loads the pointer with acquire
    // also sees the filled fields.
    g_Cache.store(cache, std::memory_order_release);
}

void WebRequestScriptingCache::Destroy()
{
    // The pointer is cleared before the counter is read, so a use that starts later cannot pick up
    // the old cache.
    WebRequestScriptingCache* cache = g_Cache.exchange(nullptr, std::memory_order_seq_cst);
    // A redirect step still calling through the old domain's methods ends first.
    while (g_UsesInFlight.load(std::memory_order_seq_cst) != 0)
        Thread::SleepSeconds(0.0005);
    if (cache != nullptr)
        MORIX_DELETE(cache, kMemScriptManager);
}

bool WebRequestScriptingCache::Exists() { return g_Cache.load(std::memory_order_acquire) != nullptr; }

WebRequestScriptingCache& WebRequestScriptingCache::Get()
{
    if (!g_CallbacksRegistered.exchange(true))
    {
        // Dropped with the domain, made again by the next use after a reload.
        RegisterDomainCallbacks(&WebRequestScriptingCache::Create, &WebRequestScriptingCache::Destroy);
    }
    Create();
    return *g_Cache.load(std::memory_order_acquire);
}

WebRequestScriptingCache::Use::Use()
{
    // Counts before loading, the reverse of Destroy. With sequential consistency, either Destroy
    // sees this use and waits, or this load sees null.
    g_UsesInFlight.fetch_add(1, std::memory_order_seq_cst);
    m_Cache = g_Cache.load(std::memory_order_seq_cst);
    if (m_Cache == nullptr)
        m_Cache = &WebRequestScriptingCache::Get();
}

WebRequestScriptingCache::Use::~Use() { g_UsesInFlight.fetch_sub(1, std::memory_order_seq_cst); }
} // namespace morix
