#pragma once
// The mover of one hop of a request. The prepare step creates it on first use, every hop
// (redirects included) goes through it, the finish step calls Finish after success and
// Cleanup always, and the request deletes it. A synchronous transport completes the hop
// inside Send; an asynchronous one completes it later and starts the steps again itself.
//
// Threads: Send, Finish and Cleanup on the worker running the request's steps; Abort from any
// thread (it only raises a flag the transfer looks at).

#include <atomic>
#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Modules/MorixWebRequest/WebRequestErrors.h"

namespace morix
{
class DownloadHandler;
class MorixWebRequest;
class UploadHandler;
class WebRequestHeaders;
class WebResponse;
class WebRequestTransport;

// How an asynchronous transport hands a finished hop back to its request: evaluate after a
// transfer that ran, not after one that failed before it could.
using WebRequestHopFinished = void (*)(MorixWebRequest* request, WebRequestTransport* transport, WebError error, bool evaluate);

enum WebRequestMethod : int32_t
{
    kWebRequestGet = 0,
    kWebRequestPost = 1,
    kWebRequestPut = 2,
    kWebRequestHead = 3,
    kWebRequestCustom = 4,
};

// What one hop sends, built by the send step.
struct WebRequestSendParams
{
    String url{kMemString};
    int64_t timeoutMs = 0;
    int32_t method = 0;
    String customMethod{kMemString};
    bool chunked = true;
    bool use100Continue = true;
    const WebRequestHeaders* requestHeaders = nullptr;
    // Null when the body does not go with this hop.
    UploadHandler* uploadHandler = nullptr;
    DownloadHandler* downloadHandler = nullptr;
    WebResponse* response = nullptr;
    MorixWebRequest* request = nullptr;
    WebRequestHopFinished finishHop = nullptr;
};

class WebRequestTransport
{
public:
    virtual ~WebRequestTransport() = default;

    virtual void Abort() = 0;
    virtual void Cleanup() = 0;
    virtual void Finish() = 0;
    // 17 once aborted, else 0.
    virtual WebError GetAbortError() = 0;
    virtual WebError Send(const WebRequestSendParams& params) = 0;
    // The error the hop's final status implies.
    virtual WebError GetErrorForStatus() = 0;
    virtual int64_t GetResponseCode() = 0;
    virtual bool IsSynchronous() { return true; }
    // The absolute target of the last redirect response as the transport resolved it; empty
    // when it does not resolve targets.
    virtual String GetResolvedRedirectUrl() { return String(kMemString); }

    bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire); }

protected:
    WebRequestTransport() = default;

    std::atomic<bool> m_Aborted{false};
};
} // namespace morix
