#include "Modules/MorixWebRequest/MorixWebRequest.h"

#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Modules/MorixWebRequest/CurlTransport.h"
#include "Modules/MorixWebRequest/UploadHandlerRaw.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"

namespace morix
{
namespace
{
const char* const kMethodNames[] = {"GET", "POST", "PUT", "HEAD"};

bool HasLineBreak(const String& text)
{
    return std::strpbrk(text.c_str(), "\r\n") != nullptr || std::strlen(text.c_str()) != text.length();
}
} // namespace

const char* GetWebRequestUserAgent()
{
    static const String s_UserAgent = FormatString("MorixPlayer/%s (MorixWebRequest/1.0, libcurl/7.51.0-DEV)", GetEngineVersionString());
    return s_UserAgent.c_str();
}

MorixWebRequest::MorixWebRequest() : m_Url(kMemWebRequest), m_HeaderLines(kMemWebRequest), m_Error(kMemWebRequest) {}

MorixWebRequest::~MorixWebRequest()
{
    if (m_Upload != nullptr)
        m_Upload->Release();
}

MorixWebRequest* MorixWebRequest::Create()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(MorixWebRequest), alignof(MorixWebRequest));
    return memory != nullptr ? new (memory) MorixWebRequest : nullptr;
}

void MorixWebRequest::Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }

void MorixWebRequest::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~MorixWebRequest();
    MORIX_FREE(kMemWebRequest, this);
}

bool MorixWebRequest::SetUrl(const String& url)
{
    if (!IsCreated())
        return false;
    m_Url = url;
    return true;
}

bool MorixWebRequest::SetMethod(WebRequestMethod method)
{
    if (!IsCreated() || method < kWebRequestGet || method > kWebRequestHead)
        return false;
    m_Method = method;
    return true;
}

bool MorixWebRequest::SetRequestHeader(const String& name, const String& value)
{
    if (!IsCreated())
        return false;
    if (name.empty() || HasLineBreak(name) || HasLineBreak(value) || std::strchr(name.c_str(), ':') != nullptr)
    {
        MORIX_LOG_ERROR("Refused the request header \"%s\": a name must be given and neither may hold a line break", name.c_str());
        return false;
    }
    String line(kMemWebRequest);
    line.Append(name);
    line.AppendCString(": ");
    line.Append(value);
    m_HeaderLines.push_back(line);
    return true;
}

bool MorixWebRequest::SetUploadHandler(UploadHandlerRaw* handler)
{
    if (!IsCreated())
    {
        if (handler != nullptr)
            handler->Release();
        return false;
    }
    if (m_Upload != nullptr)
        m_Upload->Release();
    m_Upload = handler;
    return true;
}

void MorixWebRequest::Send()
{
    WebRequestState expected = kWebRequestCreated;
    if (!m_State.compare_exchange_strong(expected, kWebRequestSending, std::memory_order_acq_rel))
        return;
    QueueWebRequest(this);
}

void MorixWebRequest::Perform()
{
    dynamic_array<String> headers(m_HeaderLines, kMemWebRequest);
    HttpRequestDescription description;
    description.url = m_Url.c_str();
    description.method = kMethodNames[m_Method];
    description.userAgent = GetWebRequestUserAgent();
    if (m_Upload != nullptr)
    {
        description.hasBody = true;
        description.body = m_Upload->GetData();
        description.bodySize = m_Upload->GetSize();
        if (!m_Upload->GetContentType().empty() && !HasLineBreak(m_Upload->GetContentType()))
        {
            bool named = false;
            for (const String& line : m_HeaderLines)
                named = named || std::strncmp(line.c_str(), "Content-Type:", 13) == 0;
            if (!named)
                headers.push_back(FormatString("Content-Type: %s", m_Upload->GetContentType().c_str()));
        }
        headers.push_back(FormatString("X-Morix-Version: %s", GetEngineVersionString()));
    }
    description.headerLines = &headers;
    HttpResponse response;
    const bool arrived = PerformHttpRequest(description, response);
    m_ResponseCode = response.statusCode;
    m_Error = response.error;
    m_Result = arrived ? kWebRequestResultSucceeded : kWebRequestResultFailed;
    m_State.store(kWebRequestDone, std::memory_order_release);
}
} // namespace morix
