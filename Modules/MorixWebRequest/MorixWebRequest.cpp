/*
 * Holds a web request's settings, reference count, response records and status queries, which the
 * transfer works on from other threads. Setters that test IsModifiable write only before the
 * request is begun, so the plain fields behind them stay fixed during the transfer. Data that does
 * change then goes through atomics, m_ResponsesMutex for the record array or m_StepMutex for the
 * URL. The request has a reference on each attached handler and owns its transport and records;
 * the last Release aborts first, then the destructor gives them all up.
 */
#include "Modules/MorixWebRequest/MorixWebRequest.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/MorixWebRequest/CurlWebRequestTransport.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"
#include "Modules/MorixWebRequest/FileWebRequestTransport.h"
#include "Modules/MorixWebRequest/UploadHandler.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Modules/MorixWebRequest/WebResponse.h"

namespace morix
{
namespace
{
// The system's shutdown aborts what is in flight.
void AbortIfExecuting(MorixWebRequest& request)
{
    // A request not yet begun, or already in a final state, is left alone.
    if (request.IsExecuting())
        request.Abort();
}

std::atomic<int32_t> s_LiveRequests{0};
} // namespace

WebRequestState GetFinalStateForError(WebError error)
{
    if (!IsWebErrorFailure(error))
        return kWebRequestDone;
    return error == kWebErrorGenericHttpError ? kWebRequestHttpError : kWebRequestNetworkError;
}

MorixWebRequest::MorixWebRequest() { s_LiveRequests.fetch_add(1, std::memory_order_relaxed); }

MorixWebRequest::~MorixWebRequest()
{
    // Taken off the system's list before the handlers, transport and records go, so the system
    // does not list a half-destroyed request.
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->UnregisterRequest(this);
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    if (WebRequestTransport* transport = m_Transport.load(std::memory_order_acquire))
    {
        // The destructor is called by hand because the memory goes back through MORIX_FREE, which
        // runs none.
        transport->~WebRequestTransport();
        MORIX_FREE(kMemWebRequest, transport);
    }
    for (WebResponse* response : m_Responses)
        MORIX_DELETE(response, kMemWebRequest);
    // Counted down after the clean-up above; the release pairs with the acquire in
    // GetLiveRequestCount, so whoever reads the lower count also sees that work as finished.
    s_LiveRequests.fetch_sub(1, std::memory_order_release);
}

int32_t MorixWebRequest::GetLiveRequestCount() { return s_LiveRequests.load(std::memory_order_acquire); }

// Null only when the allocation fails. Without a system the error is logged and the caller still
// gets a request with its one reference, but an unregistered one.
MorixWebRequest* MorixWebRequest::Create()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(MorixWebRequest), 16);
    if (memory == nullptr)
        return nullptr;
    MorixWebRequest* request = new (memory) MorixWebRequest;
    request->m_RedirectLimit.SetLimit(RedirectLimit::kDefaultLimit);
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->RegisterRequest(request, &AbortIfExecuting);
    else
        MORIX_LOG_ERROR("Cannot create web request without initializing the system");
    return request;
}

void MorixWebRequest::AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

void MorixWebRequest::Release()
{
    // fetch_sub answers the count before the subtraction: from 2 it gives 2 and the call returns,
    // from 1 it gives 1 and the request is destroyed. The acquire half makes earlier writes by
    // threads that released before visible to the destroying one.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Must precede the destructor, since it still uses the transport and the download handler.
    Abort();
    this->~MorixWebRequest();
    MORIX_FREE(kMemWebRequest, this);
}

void MorixWebRequest::Abort()
{
    // The transport is null until one has been stored; an abort before that reaches only the
    // download handler.
    if (WebRequestTransport* transport = GetTransport())
        transport->Abort();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->OnAbort();
}

WebRequestTransport* MorixWebRequest::CreateTransport()
{
    if (IsFileUrl(m_Url))
        return FileWebRequestTransport::Create();
    return CurlWebRequestTransport::Create();
}

WebError MorixWebRequest::SetUrl(const String& url)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_Url = url;
    return kWebErrorOK;
}

WebError MorixWebRequest::SetMethod(int32_t method)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    // Emptied so that the text of an earlier SetCustomMethod does not outlive the switch to a
    // numbered method.
    m_CustomMethod = String(kMemWebRequest);
    m_Method.store(method, std::memory_order_relaxed);
    return kWebErrorOK;
}

WebError MorixWebRequest::SetCustomMethod(const String& method)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_CustomMethod = method;
    m_Method.store(kWebRequestCustom, std::memory_order_relaxed);
    return kWebErrorOK;
}

WebError MorixWebRequest::SetRequestHeader(const String& name, const String& value)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    return m_RequestHeaders.SetChecked(name, value, true);
}

WebError MorixWebRequest::SetUploadHandler(UploadHandler* handler)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    // Setting the same handler again must stop here: the Release below could drop its last
    // reference before AddRef takes a new one. Null passes on and just detaches the current
    // handler.
    if (handler == m_UploadHandler)
        return kWebErrorOK;
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    m_UploadHandler = handler;
    if (handler != nullptr)
        handler->AddRef();
    return kWebErrorOK;
}

WebError MorixWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    // Tested before the Release for the same reason as in SetUploadHandler.
    if (handler == m_DownloadHandler)
        return kWebErrorOK;
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
    if (handler != nullptr)
        handler->AddRef();
    return kWebErrorOK;
}

WebError MorixWebRequest::SetChunked(bool chunked)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_Chunked = chunked;
    return kWebErrorOK;
}

WebError MorixWebRequest::SetTimeoutMsec(int32_t timeout)
{
    if (!IsModifiable())
        return kWebErrorCannotModifyRequest;
    m_TimeoutMs = timeout;
    return kWebErrorOK;
}

WebError MorixWebRequest::SetUse100Continue(bool use)
{
    // There is no state test, so the flag may be written while the transfer reads it; that is why
    // it is atomic, unlike m_Chunked.
    m_Use100Continue.store(use, std::memory_order_relaxed);
    return kWebErrorOK;
}

WebError MorixWebRequest::SetRedirectLimit(int32_t limit) { return m_RedirectLimit.SetLimit(limit); }

String MorixWebRequest::GetUrl()
{
    MutexLock lock(m_StepMutex);
    return String(m_Url.c_str(), m_Url.length(), kMemString);
}

WebError MorixWebRequest::GetError() const
{
    // The state first: its acquire orders the error written before a final state.
    (void)GetState();
    return m_Error.load(std::memory_order_relaxed);
}

WebResponse* MorixWebRequest::AppendResponse()
{
    // Allocated before the lock is taken, to keep the locked part to the append. The request owns
    // the record and deletes it in its destructor; callers only borrow it.
    WebResponse* response = MORIX_NEW(WebResponse, kMemWebRequest);
    MutexLock lock(m_ResponsesMutex);
    m_Responses.push_back(response);
    return response;
}

WebResponse* MorixWebRequest::GetLastResponse()
{
    // The lock covers the array, not the record. The pointer stays good after the unlock because
    // the array holds pointers: when it grows, the records do not move.
    MutexLock lock(m_ResponsesMutex);
    return m_Responses.empty() ? nullptr : m_Responses.back();
}

size_t MorixWebRequest::GetResponseCount()
{
    MutexLock lock(m_ResponsesMutex);
    return m_Responses.size();
}

int64_t MorixWebRequest::GetResponseCode()
{
    (void)GetState();
    // The state was loaded just for its acquire: if it was final, the record's status written
    // before it is visible here.
    const WebResponse* response = GetLastResponse();
    return response != nullptr ? response->GetStatusCode() : 0;
}

bool MorixWebRequest::CanReadResponseHeaders()
{
    return IsDone() || (m_DownloadHandler != nullptr && m_DownloadHandler->HasReceivedData());
}

// False leaves value untouched, and has three causes: too early to read, no response record, or no
// header of that name. With several hops only the last record is searched.
bool MorixWebRequest::GetResponseHeader(const String& name, String& value)
{
    if (!CanReadResponseHeaders())
        return false;
    const WebResponse* response = GetLastResponse();
    const String* found = response != nullptr ? response->GetHeaders().Find(name) : nullptr;
    if (found == nullptr)
        return false;
    value = *found;
    return true;
}

dynamic_array<String> MorixWebRequest::GetResponseHeaderKeys()
{
    // Stays empty both when it is too early to read and when there is no record, so an empty
    // result does not mean that the response had no headers.
    dynamic_array<String> keys(kMemString);
    if (!CanReadResponseHeaders())
        return keys;
    if (const WebResponse* response = GetLastResponse())
    {
        for (const WebRequestHeader& entry : response->GetHeaders())
            keys.push_back(entry.name);
    }
    return keys;
}

float MorixWebRequest::GetDownloadProgress()
{
    // Any final state gives 1, errors and requests without a handler included; it says that the
    // transfer ended, not that it succeeded.
    if (IsDone())
        return 1.0f;
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.0f;
}

// Unlike the progress, this has no special case for a finished request: without a handler it stays
// 0.
uint64_t MorixWebRequest::GetDownloadedBytes() { return m_DownloadHandler != nullptr ? m_DownloadHandler->GetReceivedBytes() : 0; }

float MorixWebRequest::GetUploadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_UploadHandler != nullptr ? m_UploadHandler->GetProgress() : 0.0f;
}

uint64_t MorixWebRequest::GetUploadedBytes() { return m_UploadHandler != nullptr ? m_UploadHandler->GetBytesSent() : 0; }
} // namespace morix
