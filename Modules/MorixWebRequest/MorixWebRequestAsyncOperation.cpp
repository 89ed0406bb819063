/*
 * Ties a script-visible operation to a web request and starts the request for it. The operation
 * and the request hold references on each other from the begin on, so neither goes away during the
 * transfer. CompleteWebRequestOperation breaks that cycle after a transfer, and the failure path
 * of BeginWebRequestFromScripting does so when nothing was started.
 */
#include "Modules/MorixWebRequest/MorixWebRequestAsyncOperation.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"

namespace morix
{
const char kWebRequestAlreadySentMessage[] = "MorixWebRequest has already been sent; cannot begin sending the request again";

MorixWebRequestAsyncOperation* MorixWebRequestAsyncOperation::Create(MorixWebRequest* request)
{
    return MORIX_NEW(MorixWebRequestAsyncOperation, kMemWebRequest, request);
}

MorixWebRequestAsyncOperation::MorixWebRequestAsyncOperation(MorixWebRequest* request) : AsyncOperation(kMemWebRequest), m_Request(request)
{
    m_Request->AddRef();
}

MorixWebRequestAsyncOperation::~MorixWebRequestAsyncOperation() { m_Request->Release(); }

bool MorixWebRequestAsyncOperation::IsDone() const { return m_Request->IsDone(); }

float MorixWebRequestAsyncOperation::GetProgress() const
{
    // Answered before the handler count, so a finished request without handlers gives 1 and not 0.
    if (m_Request->IsDone())
        return 1.0f;
    const int handlers = (m_Request->GetDownloadHandler() != nullptr ? 1 : 0) + (m_Request->GetUploadHandler() != nullptr ? 1 : 0);
    if (handlers == 0)
        return 0.0f;
    // An absent handler adds 0: an upload at 0.5 alone gives 0.5 / 1, and with a download at 0 it
    // gives 0.5 / 2 = 0.25. If the request finishes after the test above, both calls give 1, and
    // one handler makes 2 / 1 = 2, which the last line caps.
    const float progress = (m_Request->GetUploadProgress() + m_Request->GetDownloadProgress()) / static_cast<float>(handlers);
    // Written as a negation so that a NaN also gives 0.
    if (!(progress > 0.0f))
        return 0.0f;
    return progress > 1.0f ? 1.0f : progress;
}

MorixWebRequestAsyncOperation* BeginWebRequestFromScripting(MorixWebRequest* request, String& exceptionMessage)
{
    if (!request->IsModifiable())
    {
        exceptionMessage = kWebRequestAlreadySentMessage;
        return nullptr;
    }
    MorixWebRequestAsyncOperation* operation = MorixWebRequestAsyncOperation::Create(request);
    // The request's own reference, dropped when its completion has run.
    operation->Retain();
    // Set before Begin, because the transfer may complete on another thread before Begin has
    // returned.
    request->SetOperation(operation);
    const WebError error = request->Begin();
    if (IsWebErrorFailure(error))
    {
        // The request must forget the pointer first. The two releases then drop the request's
        // reference and the caller's, and with the last one the operation's own reference on the
        // request goes too.
        request->SetOperation(nullptr);
        operation->Release();
        operation->Release();
        const char* text = GetWebErrorString(error);
        exceptionMessage = text != nullptr ? text : "";
        return nullptr;
    }
    return operation;
}

void CompleteWebRequestOperation(void* userData)
{
    MorixWebRequestAsyncOperation* operation = static_cast<MorixWebRequestAsyncOperation*>(userData);
    operation->InvokeCompletionCallback();
    // Comes last, since it may destroy the operation and, through its destructor, the request.
    operation->Release();
}
} // namespace morix
