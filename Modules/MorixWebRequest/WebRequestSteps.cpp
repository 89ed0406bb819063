// A begun request runs as a stack of steps on the background workers: prepare, send each hop,
// follow redirects, finish. A null entry is a marker where the runner stops until an outside
// event (a redirect resolved on the main thread, a download handler completed there) starts a
// runner again. The runner holds the step lock while it pops and runs, so two runners answering
// one marker run one after the other.
#include "Modules/MorixWebRequest/MorixWebRequest.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Utilities/BuildInformation.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"
#include "Modules/MorixWebRequest/MorixWebRequestAsyncOperation.h"
#include "Modules/MorixWebRequest/UploadHandler.h"
#include "Modules/MorixWebRequest/WebRequestTransport.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"
#include "Modules/MorixWebRequest/WebResponse.h"

namespace morix
{
// The last step in the list runs first, because RunSteps pops from the back. Steps call this while
// their runner already holds m_StepMutex on the same thread, so that mutex has to allow its owner
// to lock it again.
void MorixWebRequest::PushSteps(std::initializer_list<Step> steps)
{
    MutexLock lock(m_StepMutex);
    for (Step step : steps)
        m_Steps.push_back(step);
}

// The final state is stored last; the operation's completion is posted for the main thread.
void MorixWebRequest::SetFinalState()
{
    SetState(GetFinalStateForError(m_Error.load(std::memory_order_relaxed)));
    if (MorixWebRequestAsyncOperation* operation = m_Operation)
    {
        // Cleared before posting, so a second call would find no operation and post nothing.
        m_Operation = nullptr;
        PostWebRequestMainThreadCallback(&CompleteWebRequestOperation, operation);
    }
}

WebError MorixWebRequest::Begin()
{
    int32_t expected = kWebRequestModifiable;
    // The exchange lets a single caller move the request from modifiable to in progress. A second
    // Begin finds another state and returns before it pushes steps or takes a reference.
    if (!m_State.compare_exchange_strong(expected, kWebRequestInProgress, std::memory_order_acq_rel))
        return kWebErrorAlreadySent;
    // Remembered for redirects: with a domain they are resolved on a worker attached to it, and
    // with null they go to the main thread.
    m_ManagedDomain = IsScriptingRuntimeInitialized() && HasCurrentManagedDomain() ? GetCurrentManagedDomain() : nullptr;
    // Pushed in reverse: they run prepare, send, finish.
    PushSteps({&FinishStep, &SendStep, &PrepareStep});
    // The reference and the pending count are taken before the job is submitted, since a worker
    // may run the steps to the end at once. RunSteps gives both back when the stack is empty.
    AddRef();
    AddPendingWebRequest();
    SubmitWebRequestJob(&RunSteps, this);
    return kWebErrorOK;
}

void MorixWebRequest::RunSteps(void* userData)
{
    MorixWebRequest* request = static_cast<MorixWebRequest*>(userData);
    request->m_StepMutex.Lock();
    while (!request->m_Steps.empty())
    {
        const Step step = request->m_Steps.back();
        // The entry is popped before it runs, so whatever a step pushes lands on top of the
        // remaining steps and runs before them. A popped marker is used up, and the next runner
        // carries on with the step below it.
        request->m_Steps.pop_back();
        if (step == nullptr)
        {
            // The transfer keeps its reference: whoever pushed the marker starts a runner again.
            request->m_StepMutex.Unlock();
            return;
        }
        step(request);
    }
    // Unlocked before the release, because dropping the last reference may destroy the request
    // together with its mutex.
    request->m_StepMutex.Unlock();
    RemovePendingWebRequest();
    request->Release();
}

void MorixWebRequest::PrepareStep(MorixWebRequest* request)
{
    if (UploadHandler* upload = request->m_UploadHandler)
    {
        upload->Rewind();
        // A content type set by the script wins. Otherwise the handler's type is used, or
        // "application/octet-stream" when that is empty. SetChecked may refuse the handler's type,
        // and then the header is left out and the request goes on.
        if (request->m_RequestHeaders.Find("Content-Type") == nullptr)
        {
            const String& type = upload->GetContentType();
            request->m_RequestHeaders.SetChecked(String("Content-Type"), type.empty() ? String("application/octet-stream") : type, true);
        }
    }
    // Uses Set because this name is on the system header list, where SetChecked would refuse it.
    if (!TestFaultTakesEffect(kTestFaultVersionHeaderLeftOut))
        request->m_RequestHeaders.Set(String("X-Morix-Version"), String(GetEngineVersionString()), true);
    if (DownloadHandler* download = request->m_DownloadHandler)
    {
        // 1: the handler holds the content already, and nothing is sent.
        const WebError started = download->OnStartTransfer();
        request->SetError(started);
        // Any code but 0 ends the preparation before a transport is created. SendStep then returns
        // at its first test. FinishStep still runs, and as 1 is not a failure it completes the
        // content in that case.
        if (started != kWebErrorOK)
            return;
    }
    WebRequestTransport* transport = request->GetTransport();
    if (transport == nullptr)
    {
        transport = request->CreateTransport();
        if (transport == nullptr)
        {
            request->SetError(kWebErrorSDKError);
            return;
        }
        request->m_Transport.store(transport, std::memory_order_release);
    }
    // A nonzero code from the transport makes SendStep return without sending.
    request->SetError(transport->GetAbortError());
}

void MorixWebRequest::SendStep(MorixWebRequest* request)
{
    // Compares with 0 and not with IsWebErrorFailure, so that code 1 also skips the transfer.
    if (request->m_Error.load(std::memory_order_relaxed) != kWebErrorOK)
        return;
    const WebResponse* last = request->GetLastResponse();
    if (last != nullptr && last->IsFinal())
        return;
    WebRequestTransport* transport = request->GetTransport();
    // An earlier hop may have read the body, so it goes back to the start before each send.
    if (request->m_UploadHandler != nullptr)
        request->m_UploadHandler->Rewind();
    // The body goes on the first hop, after a final answer, and after 307 and 308, which ask
    // for the request to be repeated as it was.
    const bool repeated = last != nullptr && (last->GetStatusCode() == 308 ||
                                              (last->GetStatusCode() == 307 && !TestFaultTakesEffect(kTestFaultRedirect307DropsBody)));
    // Without a last response this is the first hop and the body goes along. After a 302,
    // "repeated" is false and the body is dropped; after a 308 it is sent again.
    const bool withBody = last == nullptr || !last->IsRedirect() || repeated;
    // Appended after "last" has been evaluated, because from here on GetLastResponse returns the
    // new, still empty response.
    WebResponse* response = request->AppendResponse();
    request->m_State.store(kWebRequestInProgress, std::memory_order_relaxed);

    WebRequestSendParams params;
    params.url = String(request->m_Url.c_str(), request->m_Url.length(), kMemString);
    params.timeoutMs = request->m_TimeoutMs;
    params.method = request->GetMethod();
    params.customMethod = String(request->m_CustomMethod.c_str(), request->m_CustomMethod.length(), kMemString);
    params.chunked = request->m_Chunked;
    params.use100Continue = request->GetUse100Continue();
    // Passed by address and not copied, unlike the URL and the custom method, so the transport
    // works on the request's own header list.
    params.requestHeaders = &request->m_RequestHeaders;
    params.uploadHandler = withBody ? request->m_UploadHandler : nullptr;
    params.downloadHandler = request->m_DownloadHandler;
    params.response = response;
    params.request = request;
    params.finishHop = &FinishHop;
    const WebError sent = transport->Send(params);
    request->SetError(sent);
    // No marker is pushed on this path, so the same runner goes straight on to FinishStep with the
    // failure recorded.
    if (IsWebErrorFailure(sent))
    {
        response->SetStatusCode(transport->GetResponseCode());
        return;
    }
    // A synchronous transport has its answer by now, so the hop is judged at once. Otherwise the
    // marker stops the runner. FinishHop may already be waiting on another thread, but it cannot
    // take the step lock until the runner has popped the marker and let go.
    if (transport->IsSynchronous())
        EvaluateHop(request, transport, kWebErrorOK);
    else
        request->PushSteps({nullptr});
}

// Both callers hold the step lock, so the steps pushed here cannot be popped before the error and
// the status code are stored.
void MorixWebRequest::EvaluateHop(MorixWebRequest* request, WebRequestTransport* transport, WebError hopError)
{
    WebResponse* response = request->GetLastResponse();
    if (IsWebErrorFailure(hopError))
    {
        request->SetError(hopError);
        if (response != nullptr)
            response->SetStatusCode(transport->GetResponseCode());
        return;
    }
    const int64_t status = transport->GetResponseCode();
    response->SetStatusCode(status);
    // Nothing is pushed for a final answer, so FinishStep is the next entry on the stack.
    if (!response->IsRedirect())
    {
        request->SetError(transport->GetErrorForStatus());
        return;
    }
    // Counted before the Location test, so a redirect beyond the limit reports the limit's error
    // even when it has no target.
    const WebError counted = request->m_RedirectLimit.CountResponse(status);
    if (IsWebErrorFailure(counted))
    {
        request->SetError(counted);
        return;
    }
    if (response->GetHeaders().Find("Location") == nullptr)
    {
        request->SetError(kWebErrorInvalidRedirect);
        return;
    }
    // They run the redirect method step, then the next send, once the target is resolved.
    request->PushSteps({&SendStep, &RedirectMethodStep, nullptr});
    // SendStep sends just when the error is 0, so the hop's earlier result must not remain.
    request->SetError(kWebErrorOK);
    if (request->m_ManagedDomain == nullptr)
        PostWebRequestMainThreadCallback(&FollowRedirectOnMainThread, request);
    else
        SubmitWebRequestJob(&FollowRedirectOnWorker, request);
}

// Ends a hop of an asynchronous transport. Without "evaluate", the error and the status are
// recorded and no redirect is followed, so the next runner reaches FinishStep.
void MorixWebRequest::FinishHop(MorixWebRequest* request, WebRequestTransport* transport, WebError error, bool evaluate)
{
    {
        MutexLock lock(request->m_StepMutex);
        if (evaluate)
            EvaluateHop(request, transport, error);
        else
        {
            request->SetError(error);
            if (WebResponse* response = request->GetLastResponse())
                response->SetStatusCode(transport->GetResponseCode());
        }
    }
    // After a redirect two runners are started, this one and the one from FollowRedirect. The
    // marker on top of the stack stops whichever comes first, and the second runs the method step
    // and the next send, by which time the URL is resolved.
    SubmitWebRequestJob(&RunSteps, request);
}

void MorixWebRequest::FollowRedirect()
{
    {
        // The lock makes this wait until the hop's evaluation is over, and it protects m_Url while
        // the new target is written.
        MutexLock lock(m_StepMutex);
        const WebResponse* response = GetLastResponse();
        const String* location = response != nullptr ? response->GetHeaders().Find("Location") : nullptr;
        String target(kMemWebRequest);
        if (location != nullptr && IsScriptingRuntimeInitialized() && HasManagedRedirectResolution())
            target = ResolveRedirectUrl(m_Url, *location);
        else if (location != nullptr)
        {
            // Without a scripting runtime or the module's assembly (engine tools, native tests)
            // libcurl's resolution stands in.
            if (WebRequestTransport* transport = GetTransport())
                target = transport->GetResolvedRedirectUrl();
            // The raw Location text is the last resort, used when there is no transport or the
            // transport has no resolved URL.
            if (target.empty())
                target = *location;
        }
        m_Url = target;
    }
    // Submitted after the lock is released and as the last use of the request here, since the new
    // runner may finish and release it.
    SubmitWebRequestJob(&RunSteps, this);
}

void MorixWebRequest::FollowRedirectOnMainThread(void* userData) { static_cast<MorixWebRequest*>(userData)->FollowRedirect(); }

void MorixWebRequest::FollowRedirectOnWorker(void* userData)
{
    MorixWebRequest* request = static_cast<MorixWebRequest*>(userData);
    // The managed resolution needs a thread attached to the request's domain. By the time of the
    // detach the request may already be gone, so nothing after FollowRedirect touches it.
    AttachThreadToScripting(request->m_ManagedDomain);
    request->FollowRedirect();
    DetachThreadFromScripting();
}

void MorixWebRequest::RedirectMethodStep(MorixWebRequest* request)
{
    WebRequestTransport* transport = request->GetTransport();
    // Changes the stored method, so the next SendStep and later hops use GET. A missing download
    // handler is logged and the redirect is followed all the same.
    if (RedirectRequiresGet(transport->GetResponseCode()))
    {
        request->m_Method.store(kWebRequestGet, std::memory_order_relaxed);
        if (request->m_DownloadHandler == nullptr)
            MORIX_LOG_WARNING("Redirect to %s expects a GET, but DownloadHandler is not set", request->m_Url.c_str());
    }
    // A nonzero code here makes the SendStep below return, and the request then goes on to
    // FinishStep.
    request->SetError(transport->GetErrorForStatus());
}

void MorixWebRequest::FinishStep(MorixWebRequest* request)
{
    // The transport may be null when preparation stopped early, for instance on content the
    // handler already held. Finish is kept for requests without a failure, while Cleanup runs in
    // both cases.
    if (WebRequestTransport* transport = request->GetTransport())
    {
        if (!IsWebErrorFailure(request->m_Error.load(std::memory_order_relaxed)))
            transport->Finish();
        transport->Cleanup();
    }
    if (DownloadHandler* download = request->m_DownloadHandler)
    {
        // Polls every 10 ms until the handler has taken in the data it still holds. The worker and
        // the step lock stay occupied meanwhile.
        while (download->HasPendingData())
            Thread::SleepSeconds(0.01);
        if (!IsWebErrorFailure(request->m_Error.load(std::memory_order_relaxed)))
        {
            download->OnPrepareCompleteContent();
            if (download->NeedsMainThreadCompletion())
            {
                // Pushed before the callback is posted, so CompleteStep is in place when the main
                // thread starts its runner. The return skips SetFinalState, which CompleteStep
                // calls instead; otherwise the request would look finished before its content is.
                request->PushSteps({&CompleteStep, nullptr});
                PostWebRequestMainThreadCallback(&CompleteOnMainThread, request);
                return;
            }
            download->OnCompleteContent();
            request->SetError(download->GetErrorCode());
        }
        else
            download->OnAbort();
    }
    request->SetFinalState();
}

void MorixWebRequest::CompleteOnMainThread(void* userData)
{
    MorixWebRequest* request = static_cast<MorixWebRequest*>(userData);
    // Runs without the step lock. The runner that posted this stops at its marker, so no step
    // completes the content at the same time.
    request->m_DownloadHandler->OnCompleteContent();
    SubmitWebRequestJob(&RunSteps, request);
}

void MorixWebRequest::CompleteStep(MorixWebRequest* request)
{
    if (DownloadHandler* download = request->m_DownloadHandler)
    {
        // A failure recorded earlier is kept, and the handler's own code is taken only when there
        // is none.
        if (!IsWebErrorFailure(request->m_Error.load(std::memory_order_relaxed)))
            request->SetError(download->GetErrorCode());
    }
    request->SetFinalState();
}
} // namespace morix
