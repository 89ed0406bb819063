#include "Modules/MorixWebRequest/Redirects.h"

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
} // namespace morix
