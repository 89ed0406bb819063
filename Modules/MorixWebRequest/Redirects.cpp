#include "Modules/MorixWebRequest/Redirects.h"

#include "Foundation/Threads/Mutex.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Modules/MorixWebRequest/WebResponse.h"

namespace morix
{
WebError RedirectLimit::SetLimit(int32_t limit)
{
    if (limit > kMaximumLimit || (limit >= 0 && static_cast<uint32_t>(limit) < m_Followed))
        return kWebErrorRedirectLimitInvalid;
    m_Limit = limit < 0 ? kUnlimited : limit;
    return kWebErrorOK;
}

WebError RedirectLimit::CountResponse(int64_t status)
{
    if (!IsRedirectStatus(status))
        return kWebErrorOK;
    ++m_Followed;
    if (m_Limit != kUnlimited && static_cast<uint32_t>(m_Limit) < m_Followed)
        return kWebErrorTooManyRedirects;
    return kWebErrorOK;
}

bool RedirectRequiresGet(int64_t status) { return status == 302 || status == 303; }

namespace
{
constexpr const char* kWebRequestModuleAssembly = "MorixEngine.MorixWebRequestModule.dll";

MonoMethod* RedirectToMethod()
{
    // Looked up once, found or not (a missing method is logged once); the lock orders the
    // workers and the main thread that may ask at once.
    static Mutex s_Lock;
    static bool s_LookedUp = false;
    static MonoMethod* s_Method = nullptr;
    MutexLock lock(s_Lock);
    if (!s_LookedUp)
    {
        s_Method = FindManagedMethodOrLog(kWebRequestModuleAssembly, "MorixEngineInternal", "WebRequestUtils", "RedirectTo");
        s_LookedUp = true;
    }
    return s_Method;
}
} // namespace

bool HasManagedRedirectResolution() { return RedirectToMethod() != nullptr; }

String ResolveRedirectUrl(const String& currentUrl, const String& location)
{
    String target(kMemWebRequest);
    MonoMethod* method = RedirectToMethod();
    if (method == nullptr)
        return target;
    ManagedMethodCall call;
    call.InitStatic(method);
    call.SetLogExceptions(false);
    call.Arguments().AddString(currentUrl.c_str());
    call.Arguments().AddString(location.c_str());
    MonoException* exception = nullptr;
    call.InvokeForEngineString(target, &exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, 0, "MorixWebRequest redirect failed: ", false);
        target.clear();
    }
    return target;
}
} // namespace morix
