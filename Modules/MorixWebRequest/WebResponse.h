#pragma once
// The record of one hop of a request: its HTTP status (0 until known; a "file://" hop gives
// 200 or 404) and its response headers, filled line by line by the transport.
//
// Threads: written by the transfer; read on the main thread once the request is done or its
// download handler received data.

#include <atomic>
#include <cstdint>

#include "Modules/MorixWebRequest/WebRequestErrors.h"
#include "Modules/MorixWebRequest/WebRequestHeaders.h"

namespace morix
{
// 300 to 308 except 304 and 306.
constexpr bool IsRedirectStatus(int64_t status) { return status >= 300 && status <= 308 && status != 304 && status != 306; }

class WebResponse
{
public:
    WebResponse() = default;
    virtual ~WebResponse() = default;

    virtual int64_t GetStatusCode() const { return m_StatusCode.load(std::memory_order_relaxed); }
    virtual WebError SetStatusCode(int64_t status)
    {
        m_StatusCode.store(status, std::memory_order_relaxed);
        return kWebErrorOK;
    }
    virtual bool IsHttpError() const { return GetStatusCode() >= 400; }
    // False for redirects and for the interim statuses 100 and 101.
    virtual bool IsFinal() const
    {
        const int64_t status = GetStatusCode();
        return !IsRedirectStatus(status) && status != 100 && status != 101;
    }
    virtual bool IsRedirect() const { return IsRedirectStatus(GetStatusCode()); }

    WebRequestHeaders& GetHeaders() { return m_Headers; }
    const WebRequestHeaders& GetHeaders() const { return m_Headers; }

private:
    std::atomic<int64_t> m_StatusCode{0};
    WebRequestHeaders m_Headers;
};
} // namespace morix
