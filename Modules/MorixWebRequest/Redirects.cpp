#include "Modules/MorixWebRequest/Redirects.h"

#include <atomic>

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
    // Workers and the main thread may look it up at once; both find the same method.
    static std::atomic<MonoMethod*> s_Method{nullptr};
    MonoMethod* method = s_Method.load(std::memory_order_acquire);
    if (method == nullptr)
    {
        method = FindManagedMethodOrLog(kWebRequestModuleAssembly, "MorixEngineInternal", "WebRequestUtils", "RedirectTo");
        s_Method.store(method, std::memory_order_release);
    }
    return method;
}
} // namespace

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
