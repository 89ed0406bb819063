/*
 * Runs one HTTP or HTTPS hop to its end on the calling thread, through libcurl functions looked up
 * at run time. Send turns its parameters into an HttpRequestDescription; PerformHttpRequest puts
 * that on a fresh easy handle, performs it and returns the result code and the redirect target.
 * Meanwhile libcurl calls back with a HopContext, through which header lines and the status reach
 * the response and body blocks reach the download handler. The function table and the ready flag
 * are shared by all requests and filled once, before the first handle is made.
 */
#include "Modules/MorixWebRequest/CurlTransport.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <new>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Strings/Formatting.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/UploadHandler.h"
#include "Modules/MorixWebRequest/WebRequestHeaders.h"
#include "Modules/MorixWebRequest/WebResponse.h"

namespace morix
{
namespace
{
std::once_flag s_GlobalInit;
// Written only inside the call_once and read after it, so it needs no lock. A failed start is
// final: call_once does not run InitializeCurl again, and later requests end with
// CURLE_FAILED_INIT.
bool s_GlobalReady = false;

// libcurl is opened at the first request rather than linked: with its own dependencies it is
// some thirty libraries that every start of the player would otherwise map and relocate.
struct CurlFunctions
{
    decltype(&curl_global_init_mem) globalInitMem = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
};
CurlFunctions s_Curl;

template<class Function>
bool FindCurlFunction(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool OpenCurl()
{
    // The library is not closed again, so the pointers in s_Curl hold until the process ends.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    CurlFunctions& f = s_Curl;
    // The chain stops at the first name not found and leaves the later pointers null;
    // s_GlobalReady then stays false and PerformHttpRequest returns before calling through them.
    return FindCurlFunction(library, "curl_global_init_mem", f.globalInitMem) && FindCurlFunction(library, "curl_easy_init", f.easyInit) &&
           FindCurlFunction(library, "curl_slist_append", f.slistAppend) && FindCurlFunction(library, "curl_easy_setopt", f.easySetopt) &&
           FindCurlFunction(library, "curl_easy_perform", f.easyPerform) && FindCurlFunction(library, "curl_easy_getinfo", f.easyGetinfo) &&
           FindCurlFunction(library, "curl_slist_free_all", f.slistFreeAll) &&
           FindCurlFunction(library, "curl_easy_cleanup", f.easyCleanup);
}

// libcurl's own memory comes from the engine's, under "Curl".
void* CurlMalloc(size_t size) { return MORIX_MALLOC_MAY_FAIL(kMemCurl, size, 16); }
// Releases what the other four functions handed out, so all five must keep to one label and be
// installed together.
void CurlFree(void* block) { MORIX_FREE(kMemCurl, block); }
void* CurlRealloc(void* block, size_t size) { return MORIX_REALLOC_ALIGNED(kMemCurl, block, size, 16); }
void* CurlCalloc(size_t count, size_t size) { return MORIX_CALLOC(kMemCurl, count, size, 16); }
char* CurlStrdup(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(CurlMalloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

void InitializeCurl()
{
    s_GlobalReady =
        OpenCurl() && s_Curl.globalInitMem(CURL_GLOBAL_DEFAULT, &CurlMalloc, &CurlFree, &CurlRealloc, &CurlStrdup, &CurlCalloc) == CURLE_OK;
}

// What the callbacks know of the running hop. It owns nothing and lives on the stack of
// PerformHttpRequest, which works because the handle is cleaned up before that function returns.
struct HopContext
{
    CURL* handle;
    WebResponse* response;
    DownloadHandler* handler;
    const std::atomic<bool>* aborted;
};

// A null flag means that the hop cannot be aborted.
bool IsAbortRaised(const HopContext& hop) { return hop.aborted != nullptr && hop.aborted->load(std::memory_order_acquire); }

// A result other than 0 makes libcurl give up the transfer. It is also called while no data moves,
// so a stalled hop notices an abort too.
int ReportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return IsAbortRaised(*static_cast<HopContext*>(user)) ? 1 : 0;
}

// The text is not zero-terminated: only length bytes may be read. Any result other than length
// would make libcurl fail the hop.
size_t ReceiveHeaderLine(char* text, size_t size, size_t count, void* user)
{
    HopContext* hop = static_cast<HopContext*>(user);
    const size_t length = size * count;
    // A status line starts the headers of a new response (an interim 100 comes first).
    if (length >= 5 && std::memcmp(text, "HTTP/", 5) == 0)
        hop->response->GetHeaders() = WebRequestHeaders();
    hop->response->GetHeaders().ParseLines(text, length);
    return length;
}

// Redirect bodies and bodies without a handler are dropped.
size_t ReceiveBody(char* bytes, size_t size, size_t count, void* user)
{
    HopContext* hop = static_cast<HopContext*>(user);
    const size_t length = size * count;
    // For a block with bytes in it, 0 is not its length, so libcurl stops with a write error.
    if (IsAbortRaised(*hop))
        return 0;
    long status = 0;
    // Read through an untyped argument, so the variable must be a long. The response gets the
    // status before IsRedirect is asked.
    s_Curl.easyGetinfo(hop->handle, CURLINFO_RESPONSE_CODE, &status);
    hop->response->SetStatusCode(status);
    if (hop->handler == nullptr || hop->response->IsRedirect())
        return length;
    hop->handler->SetHasReceivedData();
    hop->handler->SetContentTypeFromHeaders(hop->response->GetHeaders());
    return hop->handler->OnReceiveData(bytes, length);
}
} // namespace

HttpHopResult PerformHttpRequest(const HttpRequestDescription& request, WebResponse& response)
{
    std::call_once(s_GlobalInit, &InitializeCurl);
    HttpHopResult result;
    if (!s_GlobalReady)
    {
        result.curlCode = CURLE_FAILED_INIT;
        return result;
    }
    CURL* handle = s_Curl.easyInit();
    if (handle == nullptr)
    {
        result.curlCode = CURLE_FAILED_INIT;
        return result;
    }
    curl_slist* headers = nullptr;
    if (request.headerLines != nullptr)
    {
        for (const String& line : *request.headerLines)
            headers = s_Curl.slistAppend(headers, line.c_str());
    }
    // No "Expect: 100-continue" round trip unless a body asks for it.
    if (!request.hasBody || !request.use100Continue)
        headers = s_Curl.slistAppend(headers, "Expect:");

    HopContext hop{handle, &response, request.downloadHandler, request.aborted};
    s_Curl.easySetopt(handle, CURLOPT_URL, request.url);
    s_Curl.easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    s_Curl.easySetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    s_Curl.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    // One value bounds both connecting and the whole hop: 5000 allows 5 seconds altogether, not 5
    // for each. At 0 or below the description's own bounds count, by default 10 seconds to connect
    // and 30 in total.
    if (request.timeoutMs > 0)
    {
        s_Curl.easySetopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
        s_Curl.easySetopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
    }
    else
    {
        s_Curl.easySetopt(handle, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
        s_Curl.easySetopt(handle, CURLOPT_TIMEOUT, request.totalTimeoutSeconds);
    }
    // libcurl calls the progress function only with NOPROGRESS at 0; otherwise an abort would go
    // unseen until body bytes arrive.
    s_Curl.easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
    s_Curl.easySetopt(handle, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
    s_Curl.easySetopt(handle, CURLOPT_XFERINFODATA, &hop);
    s_Curl.easySetopt(handle, CURLOPT_USERAGENT, request.userAgent);
    // libcurl keeps this pointer without copying the list, so slistFreeAll has to wait until
    // easyPerform is done.
    s_Curl.easySetopt(handle, CURLOPT_HTTPHEADER, headers);
    s_Curl.easySetopt(handle, CURLOPT_HEADERFUNCTION, &ReceiveHeaderLine);
    s_Curl.easySetopt(handle, CURLOPT_HEADERDATA, &hop);
    s_Curl.easySetopt(handle, CURLOPT_WRITEFUNCTION, &ReceiveBody);
    s_Curl.easySetopt(handle, CURLOPT_WRITEDATA, &hop);
    // HEAD needs NOBODY, as a changed method name alone would leave libcurl waiting for a body.
    // CUSTOMREQUEST replaces just the word in the request line, so a PUT keeps its name although
    // POSTFIELDS makes libcurl send the body as it would a POST's.
    if (std::strcmp(request.method, "HEAD") == 0)
        s_Curl.easySetopt(handle, CURLOPT_NOBODY, 1L);
    else
        s_Curl.easySetopt(handle, CURLOPT_CUSTOMREQUEST, request.method);
    if (request.hasBody)
    {
        // A null pointer would make libcurl ask a read callback for the body. The bytes are not
        // copied and must stay valid until easyPerform returns.
        s_Curl.easySetopt(handle, CURLOPT_POSTFIELDS, request.body != nullptr ? reinterpret_cast<const char*>(request.body) : "");
        // Without a size libcurl would measure the body as text and cut it at its first zero byte.
        s_Curl.easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodySize));
    }

    result.curlCode = s_Curl.easyPerform(handle);
    long status = 0;
    s_Curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.SetStatusCode(status);
    // The target's text belongs to the handle, so it is taken before easyCleanup.
    char* redirect = nullptr;
    if (s_Curl.easyGetinfo(handle, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect != nullptr)
        result.redirectUrl = redirect;
    s_Curl.slistFreeAll(headers);
    s_Curl.easyCleanup(handle);
    return result;
}

namespace
{
// Indexed by the method value in Send, so the order must follow kWebRequestGet to kWebRequestHead.
const char* const kMethodNames[] = {"GET", "POST", "PUT", "HEAD"};
} // namespace

CurlWebRequestTransport* CurlWebRequestTransport::Create()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(CurlWebRequestTransport), 16);
    return memory != nullptr ? new (memory) CurlWebRequestTransport : nullptr;
}

WebError CurlWebRequestTransport::Send(const WebRequestSendParams& params)
{
    if (IsAborted())
        return kWebErrorAborted;
    const char* methodName = nullptr;
    if (params.method >= kWebRequestGet && params.method <= kWebRequestHead)
        methodName = kMethodNames[params.method];
    else if (params.method == kWebRequestCustom && !params.customMethod.empty())
        methodName = params.customMethod.c_str();
    if (methodName == nullptr)
        return kWebErrorInvalidMethod;

    dynamic_array<String> lines(kMemString);
    if (params.requestHeaders != nullptr)
    {
        for (const WebRequestHeader& entry : *params.requestHeaders)
            lines.push_back(FormatString("%s: %s", entry.name.c_str(), entry.value.c_str()));
    }
    HttpRequestDescription description;
    description.url = params.url.c_str();
    description.method = methodName;
    description.headerLines = &lines;
    description.userAgent = GetWebRequestUserAgent();
    description.timeoutMs = params.timeoutMs;
    description.use100Continue = params.use100Continue;
    description.downloadHandler = params.downloadHandler;
    description.aborted = &m_Aborted;
    // The hop sends the one block that GetNextBlock hands out, and Advance marks it as used. The
    // handler's presence alone sets hasBody, so a block of size 0 still makes a request with an
    // empty body.
    if (params.uploadHandler != nullptr)
    {
        size_t size = 0;
        description.hasBody = true;
        description.body = params.uploadHandler->GetNextBlock(size);
        description.bodySize = size;
        params.uploadHandler->Advance(size);
    }
    // Cleared first, so that an earlier hop's status and redirect are not taken for this one's
    // while it runs.
    m_StatusCode.store(0, std::memory_order_relaxed);
    m_RedirectUrl.clear();
    const HttpHopResult result = PerformHttpRequest(description, *params.response);
    m_StatusCode.store(params.response->GetStatusCode(), std::memory_order_relaxed);
    m_RedirectUrl = result.redirectUrl;
    // Asked before the result code is looked at: a stopped transfer carries a libcurl error of its
    // own, and one that finished just before the abort would look like a success.
    if (IsAborted())
        return kWebErrorAborted;
    return result.curlCode < 0 ? kWebErrorSDKError : CurlResultToWebError(result.curlCode);
}

WebError CurlWebRequestTransport::GetErrorForStatus() { return GetResponseCode() >= 400 ? kWebErrorGenericHttpError : kWebErrorOK; }

String CurlWebRequestTransport::GetResolvedRedirectUrl() { return m_RedirectUrl; }
} // namespace morix
