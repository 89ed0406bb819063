// The transfer of a begun request, run to its end on the web-request worker: prepare, send
// each hop (following redirects by the request's own limit and method rules), finish.
#include "Modules/MorixWebRequest/MorixWebRequest.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Strings/Formatting.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/BuildInformation.h"
#include "Modules/MorixWebRequest/CurlTransport.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"
#include "Modules/MorixWebRequest/UploadHandler.h"
#include "Modules/MorixWebRequest/WebResponse.h"

namespace morix
{
namespace
{
const char* const kMethodNames[] = {"GET", "POST", "PUT", "HEAD"};
} // namespace

WebError MorixWebRequest::PerformHop(WebResponse& response, bool withBody, String& redirectUrl)
{
    const int32_t method = GetMethod();
    const char* methodName = nullptr;
    if (method >= kWebRequestGet && method <= kWebRequestHead)
        methodName = kMethodNames[method];
    else if (method == kWebRequestCustom && !m_CustomMethod.empty())
        methodName = m_CustomMethod.c_str();
    if (methodName == nullptr)
        return kWebErrorInvalidMethod;

    dynamic_array<String> lines(kMemString);
    for (const WebRequestHeader& entry : m_RequestHeaders)
        lines.push_back(FormatString("%s: %s", entry.name.c_str(), entry.value.c_str()));
    HttpRequestDescription description;
    description.url = m_Url.c_str();
    description.method = methodName;
    description.headerLines = &lines;
    description.userAgent = GetWebRequestUserAgent();
    description.timeoutMs = m_TimeoutMs;
    description.use100Continue = GetUse100Continue();
    description.downloadHandler = m_DownloadHandler;
    if (withBody && m_UploadHandler != nullptr)
    {
        m_UploadHandler->Rewind();
        size_t size = 0;
        description.hasBody = true;
        description.body = m_UploadHandler->GetNextBlock(size);
        description.bodySize = size;
        m_UploadHandler->Advance(size);
    }
    const HttpHopResult result = PerformHttpRequest(description, response);
    redirectUrl = result.redirectUrl;
    return result.curlCode < 0 ? kWebErrorSDKError : CurlResultToWebError(result.curlCode);
}

// Only this worker writes the request's description after Begin; the URL replacement is
// made under the step lock for the owner's GetUrl.
void MorixWebRequest::Perform()
{
    // Prepare: the body's type and the engine version go with every request.
    if (m_UploadHandler != nullptr)
    {
        m_UploadHandler->Rewind();
        if (m_RequestHeaders.Find("Content-Type") == nullptr)
        {
            const String& type = m_UploadHandler->GetContentType();
            m_RequestHeaders.SetChecked(String("Content-Type"), type.empty() ? String("application/octet-stream") : type, true);
        }
    }
    m_RequestHeaders.Set(String("X-Morix-Version"), String(GetEngineVersionString()), true);
    WebError error = kWebErrorOK;
    if (m_DownloadHandler != nullptr)
        error = m_DownloadHandler->OnStartTransfer();

    // Hops: 1 from the handler means it holds the content already, and nothing is sent.
    const WebResponse* last = nullptr;
    while (error == kWebErrorOK)
    {
        // The body goes on the first hop and after 307 and 308, which repeat the request.
        const bool withBody = last == nullptr || !last->IsRedirect() || last->GetStatusCode() == 307 || last->GetStatusCode() == 308;
        WebResponse* response = AppendResponse();
        m_State.store(kWebRequestInProgress, std::memory_order_relaxed);
        String redirectUrl(kMemString);
        error = PerformHop(*response, withBody, redirectUrl);
        last = response;
        if (IsWebErrorFailure(error))
            break;
        const int64_t status = response->GetStatusCode();
        if (!response->IsRedirect())
        {
            error = status >= 400 ? kWebErrorGenericHttpError : kWebErrorOK;
            break;
        }
        error = m_RedirectLimit.CountResponse(status);
        if (IsWebErrorFailure(error))
            break;
        if (response->GetHeaders().Find("Location") == nullptr || redirectUrl.empty())
        {
            error = kWebErrorInvalidRedirect;
            break;
        }
        if (RedirectRequiresGet(status))
        {
            m_Method.store(kWebRequestGet, std::memory_order_relaxed);
            if (m_DownloadHandler == nullptr)
                MORIX_LOG_WARNING("Redirect to %s expects a GET, but DownloadHandler is not set", redirectUrl.c_str());
        }
        MutexLock lock(m_StepMutex);
        m_Url = redirectUrl;
    }

    // Finish.
    if (m_DownloadHandler != nullptr)
    {
        while (m_DownloadHandler->HasPendingData())
            Thread::SleepSeconds(0.01);
        if (!IsWebErrorFailure(error))
        {
            m_DownloadHandler->OnPrepareCompleteContent();
            m_DownloadHandler->OnCompleteContent();
            error = m_DownloadHandler->GetErrorCode();
        }
        else
            m_DownloadHandler->OnAbort();
    }
    m_Error.store(error, std::memory_order_relaxed);
    SetState(GetFinalStateForError(error));
}
} // namespace morix
