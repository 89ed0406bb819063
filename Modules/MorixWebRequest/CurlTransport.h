#pragma once
// The least libcurl send: performs one HTTP(S) hop to completion on the calling thread. Only
// http and https are allowed, redirects are not followed (the request follows them itself),
// and a hop without a timeout of its own is bounded, so a worker never waits without end.
//
// Threads: any thread; each call uses a handle of its own.

#include <cstddef>
#include <cstdint>

#include <atomic>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Modules/MorixWebRequest/WebRequestTransport.h"

namespace morix
{
class DownloadHandler;
class WebResponse;

struct HttpRequestDescription
{
    const char* url = "";
    // "GET", "POST", "PUT", "HEAD" or a custom method.
    const char* method = "GET";
    // "Name: value" lines.
    const dynamic_array<String>* headerLines = nullptr;
    const char* userAgent = "";
    const uint8_t* body = nullptr;
    size_t bodySize = 0;
    bool hasBody = false;
    bool use100Continue = false;
    // 0: the bounds below.
    int64_t timeoutMs = 0;
    long connectTimeoutSeconds = 10;
    long totalTimeoutSeconds = 30;
    // Receives the body of a response that is not a redirect; may be null.
    DownloadHandler* downloadHandler = nullptr;
    // Raised by an abort: the transfer stops at its next progress call (libcurl's abort).
    const std::atomic<bool>* aborted = nullptr;
};

struct HttpHopResult
{
    // libcurl's result (its CURLcode value); -1 when libcurl could not be had.
    int32_t curlCode = 0;
    // The absolute target of a redirect response, empty otherwise.
    String redirectUrl{kMemWebRequest};
};

// Fills the response's status and headers.
HttpHopResult PerformHttpRequest(const HttpRequestDescription& request, WebResponse& response);

// The transport of every URL that is not a file URL, in its synchronous form: Send performs
// the hop to its end on the calling worker.
class CurlWebRequestTransport : public WebRequestTransport
{
public:
    static CurlWebRequestTransport* Create();

    void Abort() override { m_Aborted.store(true, std::memory_order_release); }
    void Cleanup() override {}
    void Finish() override {}
    WebError GetAbortError() override { return IsAborted() ? kWebErrorAborted : kWebErrorOK; }
    // 17 once aborted, 36 for a method outside 0 to 4 or an empty custom method.
    WebError Send(const WebRequestSendParams& params) override;
    // 10 for a final status of 400 or more.
    WebError GetErrorForStatus() override;
    int64_t GetResponseCode() override { return m_StatusCode.load(std::memory_order_relaxed); }
    String GetResolvedRedirectUrl() override;

private:
    CurlWebRequestTransport() = default;

    std::atomic<int64_t> m_StatusCode{0};
    String m_RedirectUrl{kMemWebRequest};
};
} // namespace morix
