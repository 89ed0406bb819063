/*
 * Counts redirect responses against a limit and finds the next hop's URL by calling a managed
 * method. A failed resolution shows as an empty string, which callers must test for.
 */
#include "Modules/MorixWebRequest/Redirects.h"

#include "Foundation/Threads/Mutex.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Modules/MorixWebRequest/WebRequestScriptingCache.h"
#include "Modules/MorixWebRequest/WebResponse.h"

namespace morix
{
WebError RedirectLimit::SetLimit(int32_t limit)
{
    // The sign is tested before the cast, as -1 would turn into a huge unsigned number. After 3
    // redirects a limit of 2 is refused, while 3 is accepted and lets no further one pass.
    if (limit > kMaximumLimit || (limit >= 0 && static_cast<uint32_t>(limit) < m_Followed))
        return kWebErrorRedirectLimitInvalid;
    // Every negative limit is stored as -1, so CountResponse needs to compare with kUnlimited
    // only.
    m_Limit = limit < 0 ? kUnlimited : limit;
    return kWebErrorOK;
}

WebError RedirectLimit::CountResponse(int64_t status)
{
    if (!IsRedirectStatus(status))
        return kWebErrorOK;
    // Counted before the comparison: with a limit of 2 the third redirect makes 3 and fails, with
    // 0 the first one does. Unlimited requests count too, which a later SetLimit relies on.
    ++m_Followed;
    if (m_Limit != kUnlimited && static_cast<uint32_t>(m_Limit) < m_Followed)
        return kWebErrorTooManyRedirects;
    return kWebErrorOK;
}

bool RedirectRequiresGet(int64_t status) { return status == 302 || status == 303; }

bool HasManagedRedirectResolution()
{
    WebRequestScriptingCache::Use cache;
    return cache.Get()->redirectTo != nullptr;
}

String ResolveRedirectUrl(const String& currentUrl, const String& location)
{
    String target(kMemWebRequest);
    // Held across the call: a domain unload waits for it.
    WebRequestScriptingCache::Use cache;
    MonoMethod* method = cache.Get()->redirectTo;
    if (method == nullptr)
        return target;
    ManagedMethodCall call;
    call.InitStatic(method);
    // Switched off because the exception is logged below with the redirect's own prefix; otherwise
    // it could appear twice.
    call.SetLogExceptions(false);
    call.Arguments().AddString(currentUrl.c_str());
    call.Arguments().AddString(location.c_str());
    MonoException* exception = nullptr;
    call.InvokeForEngineString(target, &exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, 0, "MorixWebRequest redirect failed: ", false);
        // Keeps the promise of an empty result on failure, whatever the call had left in target.
        target.clear();
    }
    return target;
}
} // namespace morix
