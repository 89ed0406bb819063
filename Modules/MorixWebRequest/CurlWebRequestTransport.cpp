/*
 * Prepares a libcurl easy handle for each hop of a request and queues it on the transfer pump
 * instead of waiting for it. Send stores the hop's handlers, response and completion in members,
 * and the static callbacks reach them again through the transport pointer given to libcurl as user
 * data. The pump reports the end through EndTransfer; the status and the redirect target can then
 * be read from the handle until Cleanup destroys it. Options stay on the handle between hops, so
 * Send and ConfigureProxy set again what may differ. Proxy settings come from environment
 * variables, read anew at each hop.
 */
#include "Modules/MorixWebRequest/CurlWebRequestTransport.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Runtime/Platform/Linux/EnvironmentProxy.h"
#include "Modules/MorixWebRequest/CurlApi.h"
#include "Modules/MorixWebRequest/CurlTransferPump.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"
#include "Modules/MorixWebRequest/FileWebRequestTransport.h"
#include "Modules/MorixWebRequest/UploadHandler.h"
#include "Modules/MorixWebRequest/WebRequestHeaders.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Modules/MorixWebRequest/WebResponse.h"

namespace morix
{
namespace
{
CURL* Easy(void* handle) { return static_cast<CURL*>(handle); }

// Holds the caller's pointer, not a copy. The release store and the acquire load in Send make the
// text visible to the worker that uses it.
std::atomic<const char*> s_TrustedAuthoritiesFile{nullptr};

// Called once by the constructor and matched by ReleaseCurlUser in the destructor. Without a web
// request system both do nothing.
void AcquireCurlUser()
{
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->AcquireCurl();
}

void ReleaseCurlUser()
{
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->ReleaseCurl();
}

// The response's "Content-Length" as a number; 0 without one or for one that is not all digits.
uint64_t DeclaredContentLength(const WebRequestHeaders& headers)
{
    const String* value = headers.Find("Content-Length");
    // At most 19 digits are taken, because the largest such number, just under 10^19, still fits
    // in 64 bits (about 1.8 * 10^19). The sum below can therefore not overflow.
    if (value == nullptr || value->empty() || value->length() > 19)
        return 0;
    uint64_t length = 0;
    for (const char c : *value)
    {
        if (c < '0' || c > '9')
            return 0;
        // "120" grows as 1, 12, 120. A stray character drops the whole value, so "12a" gives 0 and
        // not 12.
        length = length * 10 + static_cast<uint64_t>(c - '0');
    }
    return length;
}
} // namespace

const char* GetWebRequestUserAgent()
{
    // Built at the first call and kept until the program ends, so the returned pointer stays valid
    // between calls.
    static const String s_UserAgent = FormatString("MorixPlayer/%s (MorixWebRequest/1.0, libcurl/7.51.0-DEV)", GetEngineVersionString());
    return s_UserAgent.c_str();
}

// The user is registered before libcurl is touched. If the library or the handle cannot be had,
// m_Easy stays null and Send answers kWebErrorSDKError, while the destructor still gives the user
// back.
CurlWebRequestTransport::CurlWebRequestTransport()
{
    AcquireCurlUser();
    if (OpenCurlLibrary())
        m_Easy = Curl().curl_easy_init();
}

CurlWebRequestTransport* CurlWebRequestTransport::Create()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(CurlWebRequestTransport), 16);
    return memory != nullptr ? new (memory) CurlWebRequestTransport : nullptr;
}

CurlWebRequestTransport::~CurlWebRequestTransport()
{
    if (m_HeaderList != nullptr)
        Curl().curl_slist_free_all(static_cast<curl_slist*>(m_HeaderList));
    Cleanup();
    // Comes last, since freeing the list and the handle still calls into libcurl.
    ReleaseCurlUser();
}

// Reached from Finish and again from the destructor; the null handle makes the second call do
// nothing. The transfer must have left the pump by then. Afterwards GetResponseCode gives 0 and
// GetResolvedRedirectUrl an empty string, so both have to be read earlier.
void CurlWebRequestTransport::Cleanup()
{
    if (m_Easy != nullptr)
        Curl().curl_easy_cleanup(Easy(m_Easy));
    m_Easy = nullptr;
}

int64_t CurlWebRequestTransport::GetResponseCode()
{
    if (m_Easy == nullptr)
        return 0;
    // libcurl writes a long through the untyped argument, so an int64_t must not be passed
    // directly.
    long status = 0;
    Curl().curl_easy_getinfo(Easy(m_Easy), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Also frees the hop's header list, which libcurl reads during the transfer, so this may be called
// only once the hop is over. A status of 399 still counts as no error, 400 does not.
WebError CurlWebRequestTransport::GetErrorForStatus()
{
    const int64_t status = GetResponseCode();
    if (m_HeaderList != nullptr)
        Curl().curl_slist_free_all(static_cast<curl_slist*>(m_HeaderList));
    m_HeaderList = nullptr;
    return status >= 400 ? kWebErrorGenericHttpError : kWebErrorOK;
}

String CurlWebRequestTransport::GetResolvedRedirectUrl()
{
    char* target = nullptr;
    if (m_Easy == nullptr || Curl().curl_easy_getinfo(Easy(m_Easy), CURLINFO_REDIRECT_URL, &target) != CURLE_OK || target == nullptr)
        return String(kMemString);
    // The text belongs to the easy handle and goes away with it.
    return String(target, std::strlen(target), kMemString);
}

// Always answers the full length, even with no response to fill, because any other number would
// make libcurl fail the transfer. The data is not zero-terminated.
size_t CurlWebRequestTransport::HeaderCallback(char* data, size_t size, size_t count, void* user)
{
    CurlWebRequestTransport* transport = static_cast<CurlWebRequestTransport*>(user);
    const size_t length = size * count;
    if (length != 0 && transport->m_Response != nullptr)
    {
        // A status line starts the headers of another response (an interim 100 comes first).
        if (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0)
            transport->m_Response->GetHeaders() = WebRequestHeaders();
        transport->m_Response->GetHeaders().ParseLines(data, length);
    }
    return length;
}

// Polls for an abort, where a result of 1 ends the transfer, and announces the body's length if
// WriteCallback has not done so yet. The total is 0 as long as libcurl does not know it, and then
// nothing is announced.
int CurlWebRequestTransport::ProgressCallback(void* user, int64_t downloadTotal, int64_t, int64_t, int64_t)
{
    CurlWebRequestTransport* transport = static_cast<CurlWebRequestTransport*>(user);
    if (transport->IsAborted())
        return 1;
    if (!transport->m_ContentLengthReported && transport->m_DownloadHandler != nullptr && downloadTotal > 0)
    {
        // Redirect bodies are dropped, so their lengths are not announced either.
        if (transport->m_Response == nullptr || !IsRedirectStatus(transport->GetResponseCode()))
        {
            transport->m_DownloadHandler->OnReceiveContentLength(static_cast<uint64_t>(downloadTotal));
            transport->m_ContentLengthReported = true;
        }
    }
    return 0;
}

// Hands a body block to the download handler, with the content type and, when known, the length
// told first. An abort returns 0, which differs from the size of a block with bytes in it and so
// stops the transfer.
size_t CurlWebRequestTransport::WriteCallback(char* data, size_t size, size_t count, void* user)
{
    CurlWebRequestTransport* transport = static_cast<CurlWebRequestTransport*>(user);
    if (transport->IsAborted())
        return 0;
    const size_t length = size * count;
    const int64_t status = transport->GetResponseCode();
    if (transport->m_Response != nullptr)
        transport->m_Response->SetStatusCode(status);
    DownloadHandler* handler = transport->m_DownloadHandler;
    // Claiming the full length for a dropped block lets the hop run to its normal end.
    if (handler == nullptr || IsRedirectStatus(status))
        return length;
    handler->SetHasReceivedData();
    if (transport->m_Response != nullptr)
    {
        handler->SetContentTypeFromHeaders(transport->m_Response->GetHeaders());
        // The length comes before the body's first bytes: libcurl's progress callback may first
        // run after them, so the response's own "Content-Length" announces it here.
        if (!transport->m_ContentLengthReported)
        {
            // A response without a usable length, such as a chunked one, gives 0. The flag then
            // stays false, and ProgressCallback may still announce a total later.
            const uint64_t declared = DeclaredContentLength(transport->m_Response->GetHeaders());
            if (declared > 0)
            {
                handler->OnReceiveContentLength(declared);
                transport->m_ContentLengthReported = true;
            }
        }
    }
    // The handler decides whether the transfer goes on: a count below length makes libcurl end it
    // with a write error.
    return handler->OnReceiveData(data, length);
}

// Fills libcurl's buffer from the upload handler. A result of 0 would mean that the body is
// complete, so an abort needs its own value, and the handler's kReadAbort is translated to it.
size_t CurlWebRequestTransport::ReadCallback(char* buffer, size_t size, size_t count, void* user)
{
    CurlWebRequestTransport* transport = static_cast<CurlWebRequestTransport*>(user);
    if (transport->IsAborted() || transport->m_UploadHandler == nullptr)
        return CURL_READFUNC_ABORT;
    const size_t read = transport->m_UploadHandler->Read(buffer, size, count);
    return read == UploadHandler::kReadAbort ? CURL_READFUNC_ABORT : read;
}

void CurlWebRequestTransport::SetTrustedAuthoritiesFile(const char* path)
{
    s_TrustedAuthoritiesFile.store(path, std::memory_order_release);
}

// Without a scheme the host part starts at the text's beginning: "me:a@b@proxy:80/x@y" becomes
// "proxy:80/x@y". The '@' inside the password is passed over, and the one in the path is not
// considered.
String CurlWebRequestTransport::WithoutCredentials(const char* proxy)
{
    const char* start = proxy;
    const char* scheme = std::strstr(proxy, "://");
    // Searching from behind "://" keeps the scheme's own slashes from being taken for the start of
    // the path.
    const char* host = scheme != nullptr ? scheme + 3 : proxy;
    // The credentials end at the last '@' before the path.
    const char* pathStart = std::strchr(host, '/');
    const char* at = nullptr;
    for (const char* c = host; *c != '\0' && (pathStart == nullptr || c < pathStart); ++c)
    {
        if (*c == '@')
            at = c;
    }
    if (at == nullptr)
        return String(proxy);
    String shown(start, static_cast<size_t>(host - start), kMemString);
    shown.AppendCString(at + 1);
    return shown;
}

namespace
{
// The environment's no-proxy hosts after the prefix; empty when none are named.
String EnvironmentNoProxyList(const char* prefix)
{
    const char* value = std::getenv("no_proxy");
    if (value == nullptr || *value == '\0')
        value = std::getenv("NO_PROXY");
    String list(kMemString);
    if (value != nullptr && *value != '\0')
    {
        list.AppendCString(prefix);
        list.AppendCString(value);
    }
    return list;
}
} // namespace

void CurlWebRequestTransport::ConfigureProxy(void* easy, const String& url)
{
    if (IsFileUrl(url))
        return;
    const CurlApi& curl = Curl();
    const char* morixNoProxy = std::getenv("MORIX_NOPROXY");
    if (morixNoProxy != nullptr)
        MORIX_LOG_INFO("Setting up noproxy from MORIX_NOPROXY environment variable. Setting to: %s\n", morixNoProxy);
    const char* morixProxy = std::getenv("MORIX_PROXYSERVER");
    String platformProxy(kMemString);
    String credentials(kMemString);
    // The environment's usual proxy is looked up only when MORIX_PROXYSERVER is unset; a variable
    // that is set but empty counts as set.
    const bool platform = morixProxy == nullptr && GetProxyFromEnvironment(url, platformProxy, credentials);
    // Setting the list keeps libcurl from reading "no_proxy" itself: a proxy the environment
    // names keeps the exceptions the environment names beside it.
    String noProxy(morixNoProxy != nullptr ? morixNoProxy : "localhost", kMemString);
    // With "a,b" in the environment the list becomes "localhost,a,b". MORIX_NOPROXY replaces the
    // whole list, so nothing is added to it.
    if (morixNoProxy == nullptr && platform)
        noProxy.AppendCString(EnvironmentNoProxyList(",").c_str());
    curl.curl_easy_setopt(Easy(easy), CURLOPT_NOPROXY, noProxy.c_str());
    // Every hop sets both: an earlier hop's proxy (of another scheme) stays on the handle
    // otherwise, and an empty proxy keeps libcurl from taking one from the environment itself.
    const char* proxy = "";
    const char* userPassword = nullptr;
    if (morixProxy != nullptr)
    {
        const String shown = WithoutCredentials(morixProxy);
        MORIX_LOG_INFO("Setting up proxyserver from MORIX_PROXYSERVER environment variable. Setting to: %s\n", shown.c_str());
        // libcurl gets the value with its credentials; the shortened text is only for the log.
        proxy = morixProxy;
    }
    else if (platform)
    {
        proxy = platformProxy.c_str();
        if (!credentials.empty())
            userPassword = credentials.c_str();
    }
    curl.curl_easy_setopt(Easy(easy), CURLOPT_PROXY, proxy);
    // Null clears the user and password that an earlier hop may have left on the handle.
    curl.curl_easy_setopt(Easy(easy), CURLOPT_PROXYUSERPWD, userPassword);
}

// An error returned here means that the hop was not queued and the completion will not be called
// for it. After kWebErrorOK the outcome arrives through EndTransfer instead. The handlers, the
// response and the request must stay alive until then.
WebError CurlWebRequestTransport::Send(const WebRequestSendParams& params)
{
    if (IsAborted())
        return kWebErrorAborted;
    if (m_Easy == nullptr)
        return kWebErrorSDKError;
    // Without it the pump could not hand the finished hop back, and the request would wait for ever.
    if (params.finishHop == nullptr)
    {
        MORIX_LOG_ERROR("A web request hop was sent without its completion");
        return kWebErrorUnknown;
    }
    const CurlApi& curl = Curl();
    CURL* easy = Easy(m_Easy);
    m_ContentLengthReported = false;
    m_UploadHandler = params.uploadHandler;
    m_DownloadHandler = params.downloadHandler;

    curl.curl_easy_setopt(easy, CURLOPT_URL, params.url.c_str());
    curl.curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl.curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl.curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl.curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl.curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl.curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl.curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Two separate checks: VERIFYPEER tests the certificate's chain, and VERIFYHOST at 2 tests
    // that the certificate names the URL's host.
    curl.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Transfers run on a worker thread, where libcurl must not use signals for its timeouts.
    curl.curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.curl_easy_setopt(easy, CURLOPT_USERAGENT, GetWebRequestUserAgent());
    curl.curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl.curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    // Only HTTP and HTTPS: a redirect to file:// (or a script's ftp:// URL) must not make
    // libcurl read local files or speak other protocols.
    curl.curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    if (const char* authorities = s_TrustedAuthoritiesFile.load(std::memory_order_acquire))
        curl.curl_easy_setopt(easy, CURLOPT_CAINFO, authorities);
    if (params.timeoutMs != 0)
    {
        curl.curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(params.timeoutMs));
        curl.curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(params.timeoutMs));
    }
    ConfigureProxy(m_Easy, params.url);
    // The previous hop's list is no longer read by a transfer at this point and makes room for a
    // new one.
    if (m_HeaderList != nullptr)
        curl.curl_slist_free_all(static_cast<curl_slist*>(m_HeaderList));
    m_HeaderList = nullptr;
    curl_slist* headers = nullptr;

    const size_t bodySize = m_UploadHandler != nullptr ? m_UploadHandler->GetRemaining() : 0;
    bool sendsBody = false;
    switch (params.method)
    {
        case kWebRequestGet: curl.curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L); break;
        case kWebRequestPost:
            curl.curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // With null here libcurl takes the body from ReadCallback piece by piece instead of
            // from one block in memory.
            curl.curl_easy_setopt(easy, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
            if (params.chunked && m_UploadHandler != nullptr && bodySize > 0)
                headers = curl.curl_slist_append(headers, "Transfer-Encoding: chunked");
            if (m_UploadHandler != nullptr)
            {
                curl.curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadCallback);
                curl.curl_easy_setopt(easy, CURLOPT_READDATA, this);
                curl.curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodySize));
                sendsBody = true;
            }
            else
                curl.curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, 0L);
            break;
        // A custom method is sent as an upload under another name: "PATCH" takes the path of PUT
        // below, and only the word in the request line differs.
        case kWebRequestCustom:
            if (params.customMethod.empty())
                return kWebErrorInvalidMethod;
            curl.curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, params.customMethod.c_str());
            [[fallthrough]];
        case kWebRequestPut:
            curl.curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl.curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadCallback);
            curl.curl_easy_setopt(easy, CURLOPT_READDATA, this);
            // Without an upload handler the size is 0 and sendsBody stays false.
            curl.curl_easy_setopt(easy, CURLOPT_INFILESIZE, static_cast<long>(bodySize));
            sendsBody = m_UploadHandler != nullptr;
            break;
        case kWebRequestHead: curl.curl_easy_setopt(easy, CURLOPT_NOBODY, 1L); break;
        default: return kWebErrorInvalidMethod;
    }
    curl.curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    // The wait for an interim 100 is left to libcurl only when a body with bytes in it is sent and
    // the request wants it. A PUT of 0 bytes gets the "Expect:" line, which removes the header.
    if (!(sendsBody && params.use100Continue && bodySize > 0))
        headers = curl.curl_slist_append(headers, "Expect:");
    if (params.requestHeaders != nullptr)
    {
        for (const WebRequestHeader& entry : *params.requestHeaders)
        {
            const String line = FormatString("%s: %s", entry.name.c_str(), entry.value.c_str());
            // libcurl copies the line into the list, so the temporary string may go.
            headers = curl.curl_slist_append(headers, line.c_str());
        }
    }
    // Stored before the last abort check, so that the list is still freed if Send returns there.
    // libcurl does not copy it, and it has to outlast the transfer.
    m_HeaderList = headers;
    curl.curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (IsAborted())
        return kWebErrorAborted;
    m_Response = params.response;
    m_Request = params.request;
    m_FinishHop = params.finishHop;
    // The members above must be set first, since the pump's worker may call back at once. No
    // member is touched afterwards, because the hop may already be finished on that thread.
    GetCurlTransferPump().Enqueue(this);
    return kWebErrorOK;
}
} // namespace morix
