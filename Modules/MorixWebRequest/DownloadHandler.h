#pragma once
// The receiver of a response body. The transport feeds it on the transfer thread, in this
// order: OnStartTransfer (0 to go on, 1 to complete without a transfer, 2 and above to fail),
// OnReceiveContentLength once when the length is known, SetContentTypeFromHeaders and
// OnReceiveData for each block (redirect bodies never arrive), then after the transfer
// OnPrepareCompleteContent and OnCompleteContent (on the main thread when
// NeedsMainThreadCompletion), or OnAbort after a failure, and GetErrorCode last.
//
// Reference-counted: the creator, a request it is attached to and a managed wrapper each hold
// one; the last Release destroys it on that thread. The base takes no lock: a concrete
// handler read on the main thread while the transfer thread writes makes that safe itself
// (the buffer handler is read once its request is done).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Modules/MorixWebRequest/WebRequestErrors.h"

namespace morix
{
class WebRequestHeaders;

class DownloadHandler
{
public:
    void AddRef();
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject(void* managedObject) { (void)managedObject; }
    // Bytes taken; fewer than count ends the transfer with a failure.
    virtual size_t OnReceiveData(const void* bytes, size_t count) = 0;
    virtual void OnReceiveContentLength(uint64_t length) = 0;
    virtual void OnPrepareCompleteContent() {}
    virtual void OnCompleteContent() = 0;
    virtual bool NeedsMainThreadCompletion() { return false; }
    virtual const uint8_t* GetData() = 0;
    virtual size_t GetDataCapacity() = 0;
    virtual size_t GetDataSize() = 0;
    virtual float GetProgress() = 0;
    virtual WebError OnStartTransfer();
    virtual void OnAbort() {}
    virtual bool IsDone() { return m_Done.load(std::memory_order_acquire); }
    virtual WebError GetErrorCode() { return kWebErrorOK; }
    virtual bool HasPendingData() { return false; }
    virtual double GetEstimatedTimeRemaining();
    // Held by a reader of GetData while the transfer thread may still append: a handler whose
    // storage moves as it grows holds the same lock around the move.
    virtual void LockData() {}
    virtual void UnlockData() {}
    // Main thread, once per frame while listed with the web request system: hands on what
    // arrived; true once the handler has nothing more to do (it then leaves the list).
    virtual bool PumpMainThread() { return true; }

    // The first "Content-Type" entry (ASCII case ignored) becomes the content type; without
    // one it keeps its value.
    void SetContentTypeFromHeaders(const WebRequestHeaders& headers);
    const String& GetContentType() const { return m_ContentType; }

    bool HasReceivedData() const { return m_HasReceivedData.load(std::memory_order_acquire); }
    void SetHasReceivedData() { m_HasReceivedData.store(true, std::memory_order_release); }
    uint64_t GetReceivedBytes() const { return m_ReceivedBytes.load(std::memory_order_relaxed); }
    double GetStartTime() const { return m_StartTime; }

protected:
    DownloadHandler();
    virtual ~DownloadHandler();
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    void AddReceivedBytes(uint64_t count) { m_ReceivedBytes.fetch_add(count, std::memory_order_relaxed); }

    // Atomic so that the main thread's queries of a request in flight read whole values.
    std::atomic<bool> m_HasReceivedData{false};
    std::atomic<bool> m_Done{false};
    std::atomic<int32_t> m_RefCount{1};
    std::atomic<uint64_t> m_ReceivedBytes{0};
    double m_StartTime = 0.0;
    String m_ContentType{kMemWebRequest};
};

// The native half of the scripts' byte-array read: the body to copy into a managed array, or
// why there is none. A gone handler is a NullReferenceException with kDownloadHandlerDestroyed;
// a body past the largest managed array an ArgumentException with the text of TooLarge (a
// truncated length would give a wrong, short array).
enum class DownloadHandlerBytesResult : int32_t
{
    kOK = 0,
    kDestroyed = 1,
    kTooLarge = 2,
};
extern const char kDownloadHandlerDestroyedMessage[];
struct DownloadHandlerBytes
{
    const uint8_t* data = nullptr;
    // 0 for an empty body (or one whose storage is gone): a new empty array.
    int32_t length = 0;
    size_t size = 0;
};
DownloadHandlerBytesResult GetDownloadHandlerBytes(DownloadHandler* handler, DownloadHandlerBytes& bytes);
// "DownloadHandler data of <size> bytes is too large for a managed byte array"
String FormatDownloadHandlerTooLargeMessage(size_t size);

// Progress of a handler that holds its body in memory: 1 when done, 0 without an expected
// size, else held / expected in single precision, at most 1.
float ComputeDownloadProgress(bool done, uint64_t held, uint64_t expected);
} // namespace morix
