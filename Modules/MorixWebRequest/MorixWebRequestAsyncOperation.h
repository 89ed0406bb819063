#pragma once
// The operation scripts wait on for a begun request: done once the request is (states 3 to 5),
// its progress that of the attached handlers. It holds a reference on its request, and the
// request holds one on it until the request's completion, posted to the main thread, has run
// the operation's completion.
//
// Threads: made on the main thread by the scripting begin; IsDone and GetProgress on the main
// thread; the last Release on any thread.

#include "Foundation/Strings/String.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Modules/MorixWebRequest/WebRequestErrors.h"

namespace morix
{
class MorixWebRequest;

class MorixWebRequestAsyncOperation : public AsyncOperation
{
public:
    // One reference for the caller; takes one on the request.
    static MorixWebRequestAsyncOperation* Create(MorixWebRequest* request);
    explicit MorixWebRequestAsyncOperation(MorixWebRequest* request);
    ~MorixWebRequestAsyncOperation() override;

    bool IsDone() const override;
    // 0 without handlers; else the mean of the upload and download progress, in [0, 1].
    float GetProgress() const override;
    MorixWebRequest* GetRequest() const { return m_Request; }

private:
    MorixWebRequest* m_Request;
};

// The text the scripting begin throws an InvalidOperationException with for a request that
// was begun before.
extern const char kWebRequestAlreadySentMessage[];

// The native half of the scripting begin: the operation (one reference for the caller) when
// the request began; else null, with the text of the InvalidOperationException to throw.
MorixWebRequestAsyncOperation* BeginWebRequestFromScripting(MorixWebRequest* request, String& exceptionMessage);

// Main thread: the operation's completion, then the request's reference on it is dropped.
void CompleteWebRequestOperation(void* operation);
} // namespace morix
