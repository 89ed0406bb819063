#pragma once
// The engine's native web request, in the form the engine's own callers use (the crash
// reports): made with Create, set up while it is in its created state, sent, and dropped.
//
//     MorixWebRequest* request = MorixWebRequest::Create();
//     request->SetUrl(url);
//     request->SetMethod(kWebRequestPost);
//     request->SetRequestHeader("Content-Type", "application/json");
//     request->SetUploadHandler(UploadHandlerRaw::Create(bytes, size)); // the request takes it
//     request->Send();      // queued on the web-request worker; returns at once
//     request->Release();   // the worker keeps it alive until it has completed
//
// Every request carries the user agent "MorixPlayer/<engine version> (MorixWebRequest/1.0,
// libcurl/7.51.0-DEV)"; a raw upload adds the header "X-Morix-Version". Only http and https
// URLs are fetched; header names and values with line breaks are refused.
//
// Threads: a request is set up by one thread; Send, Retain and Release from any thread. The
// worker runs requests one at a time, in the order they were sent.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
class UploadHandlerRaw;

enum WebRequestMethod : int32_t
{
    kWebRequestGet = 0,
    kWebRequestPost = 1,
    kWebRequestPut = 2,
    kWebRequestHead = 3,
};

enum WebRequestState : int32_t
{
    kWebRequestCreated = 0,
    kWebRequestSending = 1,
    kWebRequestDone = 2,
};

// How a request ended.
enum WebRequestResult : int32_t
{
    kWebRequestResultNone = 0,
    kWebRequestResultSucceeded = 1,
    kWebRequestResultFailed = 2,
};

class MorixWebRequest
{
public:
    // A new request with one reference, in its created state.
    static MorixWebRequest* Create();

    void Retain();
    // Frees the request with the last reference.
    void Release();

    // Effective only while the request is in its created state; false otherwise.
    bool SetUrl(const String& url);
    bool SetMethod(WebRequestMethod method);
    // Refused (false, logged) for an empty name or a name or value holding a line break.
    bool SetRequestHeader(const String& name, const String& value);
    // The request takes over the caller's reference to the handler.
    bool SetUploadHandler(UploadHandlerRaw* handler);

    // Queues the request on the worker; nothing when it was sent before.
    void Send();

    WebRequestState GetState() const { return m_State.load(std::memory_order_acquire); }
    bool IsDone() const { return GetState() == kWebRequestDone; }
    WebRequestResult GetResult() const { return m_Result; }
    // The HTTP status of the response, 0 without one. Read once IsDone.
    int64_t GetResponseCode() const { return m_ResponseCode; }
    const String& GetError() const { return m_Error; }
    const String& GetUrl() const { return m_Url; }
    WebRequestMethod GetMethod() const { return m_Method; }
    const dynamic_array<String>& GetHeaderLines() const { return m_HeaderLines; }
    const UploadHandlerRaw* GetUploadHandler() const { return m_Upload; }

    // The worker's side.
    void Perform();

private:
    MorixWebRequest();
    ~MorixWebRequest();
    MorixWebRequest(const MorixWebRequest&) = delete;
    MorixWebRequest& operator=(const MorixWebRequest&) = delete;

    bool IsCreated() const { return GetState() == kWebRequestCreated; }

    std::atomic<int32_t> m_References{1};
    std::atomic<WebRequestState> m_State{kWebRequestCreated};
    String m_Url;
    WebRequestMethod m_Method = kWebRequestGet;
    // "Name: value", in the order they were set.
    dynamic_array<String> m_HeaderLines;
    UploadHandlerRaw* m_Upload = nullptr;
    WebRequestResult m_Result = kWebRequestResultNone;
    int64_t m_ResponseCode = 0;
    String m_Error;
};

// The user agent every request sends.
const char* GetWebRequestUserAgent();
} // namespace morix
