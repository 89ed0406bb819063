#pragma once
// The managed methods the native web-request code calls back into: the script download
// handler's four overridable methods of "MorixEngine.Networking.DownloadHandler", looked up
// quietly (a missing one stays null and its call is skipped), the async operation class, and
// "RedirectTo" of "MorixEngineInternal.WebRequestUtils" (a missing one is logged), all from the
// module's assembly. Built on first use and dropped when the scripting domain unloads, so the
// next use after a reload looks them up again.
//
// Threads: the script handler uses it on the main thread; the redirect step on a worker, through
// a Use, which the domain's unloading waits for (the pointer is atomic, a counter keeps the uses).

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct WebRequestScriptingCache
{
    MonoMethod* receiveData = nullptr;
    MonoMethod* getProgress = nullptr;
    MonoMethod* completeContent = nullptr;
    MonoMethod* receiveContentLength = nullptr;
    MonoClass* asyncOperationClass = nullptr;
    MonoMethod* redirectTo = nullptr;

    // One use from any thread: the cache (made when missing) stays until the use ends.
    class Use
    {
    public:
        Use();
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        const WebRequestScriptingCache* Get() const { return m_Cache; }

    private:
        const WebRequestScriptingCache* m_Cache;
    };

    // The cache, made on first use (label "ScriptManager").
    static WebRequestScriptingCache& Get();
    static void Create();
    static void Destroy();
    // Whether a cache is held now (none after a domain unload until the next Get).
    static bool Exists();
};
} // namespace morix
