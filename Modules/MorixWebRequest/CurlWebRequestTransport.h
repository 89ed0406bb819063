#pragma once
// The transport of every URL that is not a file URL: one libcurl easy handle per request, set
// up for each hop and handed to the transfer pump, which runs every transfer of the process on
// one multi handle. libcurl never follows redirects here (the request does), speaks only HTTP
// and HTTPS, and calls back on the pump's worker: header lines into the hop's response, body
// blocks into the download handler (never a redirect's), the upload handler for the body.
//
// Threads: Send on the worker running the request's send step; the callbacks on the pump's
// worker; Abort from any thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Modules/MorixWebRequest/CurlTransferPump.h"
#include "Modules/MorixWebRequest/WebRequestTransport.h"

namespace morix
{
// The user agent every request sends.
const char* GetWebRequestUserAgent();

class CurlWebRequestTransport : public WebRequestTransport, public CurlPumpedTransfer
{
public:
    // Null when the memory cannot be had; a transport without an easy handle answers 3.
    static CurlWebRequestTransport* Create();
    ~CurlWebRequestTransport() override;

    void Abort() override { m_Aborted.store(true, std::memory_order_release); }
    void Cleanup() override;
    void Finish() override { Cleanup(); }
    WebError GetAbortError() override { return IsAborted() ? kWebErrorAborted : kWebErrorOK; }
    WebError Send(const WebRequestSendParams& params) override;
    // 10 for a status of 400 or more.
    WebError GetErrorForStatus() override;
    int64_t GetResponseCode() override;
    bool IsSynchronous() override { return false; }
    String GetResolvedRedirectUrl() override;

    // The pump's side: the hop's response is let go, then the finished hop goes back to its
    // request.
    void* GetEasyHandle() const override { return m_Easy; }
    void EndTransfer(WebError error, bool evaluate) override
    {
        m_Response = nullptr;
        m_FinishHop(m_Request, this, error, evaluate);
    }

    // The proxy of a URL: none for "file://"; "MORIX_NOPROXY" (else "localhost") as the
    // no-proxy list; "MORIX_PROXYSERVER" as the proxy, logged without its user name and
    // password; else the platform's proxy of the environment ("HTTP_PROXY"/"http_proxy",
    // "HTTPS_PROXY"/"https_proxy") with its credentials, never logged, and with the hosts of
    // "no_proxy" (else "NO_PROXY") added to the no-proxy list; else no proxy at all.
    static void ConfigureProxy(void* easy, const String& url);
    // Tests only: the certificate authorities to trust instead of the system's bundle (a test
    // CA); null restores the system's. The text must outlive every request.
    static void SetTrustedAuthoritiesFile(const char* path);
    // The proxy value as it is logged: any "user:password@" left out.
    static String WithoutCredentials(const char* proxy);

private:
    CurlWebRequestTransport();

    static size_t HeaderCallback(char* data, size_t size, size_t count, void* transport);
    static int ProgressCallback(void* transport, int64_t downloadTotal, int64_t downloadNow, int64_t uploadTotal, int64_t uploadNow);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* transport);
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* transport);

    void* m_Easy = nullptr;
    bool m_ContentLengthReported = false;
    void* m_HeaderList = nullptr;
    WebResponse* m_Response = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    DownloadHandler* m_DownloadHandler = nullptr;
    MorixWebRequest* m_Request = nullptr;
    WebRequestHopFinished m_FinishHop = nullptr;
};
} // namespace morix
