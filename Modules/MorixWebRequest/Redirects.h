#pragma once
// A request's redirect limit and the count of redirect responses it met. Threads: the
// request's owner sets the limit before the request is sent; the transfer counts afterwards.

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Modules/MorixWebRequest/WebRequestErrors.h"

namespace morix
{
class RedirectLimit
{
public:
    static constexpr int32_t kDefaultLimit = 32;
    static constexpr int32_t kMaximumLimit = 128;
    static constexpr int32_t kUnlimited = -1;

    // 29 (the old limit kept) above 128 or below the count already met; negative means none.
    WebError SetLimit(int32_t limit);
    // 0 for a status that is not a redirect; else counts it and answers 18 past the limit.
    WebError CountResponse(int64_t status);

    int32_t GetLimit() const { return m_Limit; }
    uint32_t GetFollowed() const { return m_Followed; }

private:
    int32_t m_Limit = kDefaultLimit;
    uint32_t m_Followed = 0;
};

// 302 and 303 turn the next hop into a GET.
bool RedirectRequiresGet(int64_t status);

// The next hop's URL: the "Location" value resolved against the URL that answered, by the web
// request module's managed WebRequestUtils.RedirectTo (looked up once). Empty when the method is
// missing or throws (the exception logged). The caller's thread is attached to the scripting
// runtime (the main thread, or a worker attached to the request's domain).
String ResolveRedirectUrl(const String& currentUrl, const String& location);
// Whether the module's assembly with RedirectTo is loaded (looked up at the first call).
bool HasManagedRedirectResolution();
} // namespace morix
