#pragma once
// The engine's one request object for HTTP, HTTPS and "file://" transfers. Scripts make it
// through the bindings; engine subsystems (crash reports, cloud services, the video back end)
// make it directly:
//
//     MorixWebRequest* request = MorixWebRequest::Create();
//     request->SetUrl(url);
//     request->SetMethod(kWebRequestPost);
//     request->SetRequestHeader(String("Content-Type"), String("application/json")); // 0, 32, 33 or 34
//     request->SetUploadHandler(body);   // the request takes a reference of its own
//     request->Begin();                  // 0, or 35 when it was begun before
//     request->Release();                // the transfer keeps it alive until it has ended
//
// While the request is kModifiable every setter works; once begun they return 31 and change
// nothing (SetUse100Continue excepted: it applies to the next hop of a redirect). The final
// state follows from the error: below 2 kDone, 10 kHttpError, any other kNetworkError.
//
// Threads: setters and queries on the owning thread. The transfer writes the state, the
// error and the response records on a background worker; the state is stored last (release)
// and loaded with acquire, so a reader that sees a final state sees its error and response.
// AddRef and Release on any thread; the last Release aborts and destroys on that thread.

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/MorixWebRequest/Redirects.h"
#include "Modules/MorixWebRequest/WebRequestErrors.h"
#include "Modules/MorixWebRequest/WebRequestHeaders.h"
#include "Modules/MorixWebRequest/WebRequestTransport.h"

namespace morix
{
class DownloadHandler;
class MorixWebRequestAsyncOperation;
class UploadHandler;
class WebRequestTransport;
class WebResponse;

enum WebRequestState : int32_t
{
    kWebRequestModifiable = 1,
    kWebRequestInProgress = 2,
    kWebRequestDone = 3,
    kWebRequestNetworkError = 4,
    kWebRequestHttpError = 5,
};

// The final state a finished request takes for its error.
WebRequestState GetFinalStateForError(WebError error);

class MorixWebRequest
{
public:
    // A new request with one reference, registered with the web request system.
    static MorixWebRequest* Create();

    void AddRef();
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Starts the transfer on the background workers: 35 unless kModifiable, else 0.
    WebError Begin();
    // Reaches the transfer and the download handler's OnAbort; the running transfer sets the
    // state and the error.
    void Abort();

    WebError SetUrl(const String& url);
    // Any value is kept here; one outside 0 to 4 is refused when sent (36).
    WebError SetMethod(int32_t method);
    // Sets kWebRequestCustom; an empty text is refused when sent (36).
    WebError SetCustomMethod(const String& method);
    WebError SetRequestHeader(const String& name, const String& value);
    WebError SetUploadHandler(UploadHandler* handler);
    WebError SetDownloadHandler(DownloadHandler* handler);
    WebError SetChunked(bool chunked);
    WebError SetTimeoutMsec(int32_t timeout);
    WebError SetUse100Continue(bool use);
    WebError SetRedirectLimit(int32_t limit);

    // A copy: a followed redirect replaces the URL on the transfer's thread.
    String GetUrl();
    int32_t GetMethod() const { return m_Method.load(std::memory_order_relaxed); }
    const String& GetCustomMethod() const { return m_CustomMethod; }
    WebError GetError() const;
    bool GetChunked() const { return m_Chunked; }
    bool GetUse100Continue() const { return m_Use100Continue.load(std::memory_order_relaxed); }
    int64_t GetTimeoutMsec() const { return m_TimeoutMs; }
    int32_t GetRedirectLimit() const { return m_RedirectLimit.GetLimit(); }

    WebRequestState GetState() const { return static_cast<WebRequestState>(m_State.load(std::memory_order_acquire)); }
    bool IsModifiable() const { return GetState() == kWebRequestModifiable; }
    bool IsExecuting() const { return GetState() == kWebRequestInProgress; }
    bool IsDone() const { return GetState() >= kWebRequestDone; }
    bool IsNetworkError() const { return GetState() == kWebRequestNetworkError; }
    bool IsHttpError() const { return GetState() == kWebRequestHttpError; }

    // The status of the last response record, 0 without one.
    int64_t GetResponseCode();
    const String* GetRequestHeader(const String& name) const { return m_RequestHeaders.Find(name); }
    const WebRequestHeaders& GetRequestHeaders() const { return m_RequestHeaders; }
    // Only once done, or once the download handler received body bytes; else none (false).
    bool GetResponseHeader(const String& name, String& value);
    dynamic_array<String> GetResponseHeaderKeys();
    size_t GetResponseCount();

    float GetDownloadProgress();
    uint64_t GetDownloadedBytes();
    float GetUploadProgress();
    uint64_t GetUploadedBytes();

    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }

    // The scripting begin's operation, which the request's completion completes on the main
    // thread; the request takes over one reference on it. Set before Begin.
    void SetOperation(MorixWebRequestAsyncOperation* operation) { m_Operation = operation; }

    // The transfer's side: one record per hop, appended when the hop is sent.
    WebResponse* AppendResponse();
    WebResponse* GetLastResponse();
    void SetError(WebError error) { m_Error.store(error, std::memory_order_relaxed); }
    // Stored last by the step that ends the request, so it publishes the rest.
    void SetState(WebRequestState state) { m_State.store(state, std::memory_order_release); }
    // "file://" URLs (ASCII case ignored) read files; every other URL goes through libcurl.
    WebRequestTransport* CreateTransport();
    WebRequestTransport* GetTransport() const { return m_Transport.load(std::memory_order_acquire); }

    // The step runner and the steps. A step runs with m_StepMutex held; a null entry on the
    // stack is a marker: the runner stops there and whoever pushed it starts a runner again.
    using Step = void (*)(MorixWebRequest* request);
    static void RunSteps(void* request);
    static void PrepareStep(MorixWebRequest* request);
    static void SendStep(MorixWebRequest* request);
    static void RedirectMethodStep(MorixWebRequest* request);
    static void FinishStep(MorixWebRequest* request);
    static void CompleteStep(MorixWebRequest* request);
    // The evaluation of a finished hop, for synchronous transports from the send step.
    static void EvaluateHop(MorixWebRequest* request, WebRequestTransport* transport, WebError hopError);
    // A hop the transfer pump finished (evaluate), or failed with error (no evaluation): under
    // the step lock, so that the send step that queued it has stopped at its marker; then the
    // steps go on.
    static void FinishHop(MorixWebRequest* request, WebRequestTransport* transport, WebError error, bool evaluate);
    // Main-thread hand-offs, posted to the background queue's main-thread callbacks.
    static void FollowRedirectOnMainThread(void* request);
    // A background job for requests begun on a thread with a managed domain: the worker attaches
    // to that domain for the managed resolution of the target.
    static void FollowRedirectOnWorker(void* request);
    static void CompleteOnMainThread(void* request);

    // Requests alive in the process (made and not yet destroyed); a count seen to drop
    // orders after the destroyed request's transfer.
    static int32_t GetLiveRequestCount();

private:
    MorixWebRequest();
    ~MorixWebRequest();
    MorixWebRequest(const MorixWebRequest&) = delete;
    MorixWebRequest& operator=(const MorixWebRequest&) = delete;

    bool CanReadResponseHeaders();
    // Under m_StepMutex: the next hop's URL from the last response's "Location", then the runner.
    void FollowRedirect();
    void PushSteps(std::initializer_list<Step> steps);
    void SetFinalState();

    std::atomic<int32_t> m_RefCount{1};
    std::atomic<WebRequestTransport*> m_Transport{nullptr};
    RedirectLimit m_RedirectLimit;
    WebRequestHeaders m_RequestHeaders;
    // Owned records; the lock guards the array, which the main thread reads while a redirect
    // may append.
    dynamic_array<WebResponse*> m_Responses{kMemWebRequest};
    Mutex m_ResponsesMutex;
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    String m_Url{kMemWebRequest};
    std::atomic<int32_t> m_Method{kWebRequestGet};
    String m_CustomMethod{kMemWebRequest};
    std::atomic<int32_t> m_Error{kWebErrorOK};
    std::atomic<int32_t> m_State{kWebRequestModifiable};
    dynamic_array<Step> m_Steps{kMemWebRequest};
    Mutex m_StepMutex;
    int64_t m_TimeoutMs = 0;
    bool m_Chunked = true;
    std::atomic<bool> m_Use100Continue{true};
    MorixWebRequestAsyncOperation* m_Operation = nullptr;
    // The domain current on the thread that began the request; null without a scripting runtime.
    MonoDomain* m_ManagedDomain = nullptr;
};
} // namespace morix
