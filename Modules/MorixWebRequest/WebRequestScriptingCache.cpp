#include "Modules/MorixWebRequest/WebRequestScriptingCache.h"

#include <atomic>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"

namespace morix
{
namespace
{
constexpr const char* kAssembly = "MorixEngine.MorixWebRequestModule.dll";
constexpr const char* kNamespace = "MorixEngine.Networking";

std::atomic<WebRequestScriptingCache*> g_Cache{nullptr};
bool g_CallbacksRegistered = false;
} // namespace

void WebRequestScriptingCache::Create()
{
    if (g_Cache.load(std::memory_order_acquire) != nullptr)
        return;
    auto* cache = MORIX_NEW(WebRequestScriptingCache, kMemScriptManager);
    cache->receiveData = FindManagedMethodQuiet(kAssembly, kNamespace, "DownloadHandler", "ReceiveData");
    cache->getProgress = FindManagedMethodQuiet(kAssembly, kNamespace, "DownloadHandler", "GetProgress");
    cache->completeContent = FindManagedMethodQuiet(kAssembly, kNamespace, "DownloadHandler", "CompleteContent");
    cache->receiveContentLength = FindManagedMethodQuiet(kAssembly, kNamespace, "DownloadHandler", "ReceiveContentLength");
    cache->asyncOperationClass = FindManagedClassByPath(kAssembly, kNamespace, "MorixWebRequestAsyncOperation");
    g_Cache.store(cache, std::memory_order_release);
}

void WebRequestScriptingCache::Destroy()
{
    WebRequestScriptingCache* cache = g_Cache.exchange(nullptr, std::memory_order_acq_rel);
    if (cache != nullptr)
        MORIX_DELETE(cache, kMemScriptManager);
}

bool WebRequestScriptingCache::Exists() { return g_Cache.load(std::memory_order_acquire) != nullptr; }

WebRequestScriptingCache& WebRequestScriptingCache::Get()
{
    if (!g_CallbacksRegistered)
    {
        // Dropped with the domain, made again by the next use after a reload.
        RegisterDomainCallbacks(&WebRequestScriptingCache::Create, &WebRequestScriptingCache::Destroy);
        g_CallbacksRegistered = true;
    }
    Create();
    return *g_Cache.load(std::memory_order_acquire);
}
} // namespace morix
