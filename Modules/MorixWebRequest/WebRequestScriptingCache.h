#pragma once
// The managed methods the native web-request code calls back into: the script download
// handler's four overridable methods of "MorixEngine.Networking.DownloadHandler", looked up
// quietly (a missing one stays null and its call is skipped), and the async operation class,
// all from the module's assembly. Built on first use and dropped when the scripting domain
// unloads, so the next use after a reload looks them up again.
//
// Main thread (the users are the script handler's bind and its per-frame pump).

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

    // The cache, made on first use (label "ScriptManager").
    static WebRequestScriptingCache& Get();
    static void Create();
    static void Destroy();
    // Whether a cache is held now (none after a domain unload until the next Get).
    static bool Exists();
};
} // namespace morix
