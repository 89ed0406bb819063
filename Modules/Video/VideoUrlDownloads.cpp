/*
 * Fetches a whole URL synchronously into a VideoUrlDownload record. DownloadVideoUrl pairs a web
 * request with a buffer handler, begins it, polls until it is done, then copies status, stated
 * length and body out before releasing both objects. The length comes from the response headers
 * through GetStatedLength, separately from the bytes received, so a caller can compare the two.
 */
#include "Modules/Video/VideoUrlDownloads.h"

#include <cerrno>
#include <cstdlib>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Threads/Thread.h"
#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/Video/Media/VideoMediaByteReaders.h"

namespace morix
{
namespace
{
// The last response's Content-Length, -1 without a usable one. An encoded body's length counts
// the encoded bytes, not the ones the handler receives, so it states nothing here.
int64_t GetStatedLength(MorixWebRequest& request)
{
    String text;
    // "gzip" ends here with -1, while "identity" or a missing header goes on to the length.
    if (request.GetResponseHeader(String("Content-Encoding"), text) && !text.empty() && text != "identity")
        return -1;
    if (!request.GetResponseHeader(String("Content-Length"), text) || text.empty())
        return -1;
    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so a stale error would reject a
    // good length.
    errno = 0;
    const long long length = std::strtoll(text.c_str(), &end, 10);
    // Trailing blanks are allowed, other text is not: "1024 " gives 1024, "1024, 1024" stops at
    // the comma and gives -1.
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')
        ++end;
    if (errno != 0 || end == text.c_str() || *end != '\0' || length < 0)
        return -1;
    return static_cast<int64_t>(length);
}
} // namespace

bool DownloadVideoUrl(const char* url, VideoUrlDownload& download)
{
    // Clears results of an earlier download, so a false return leaves a default record.
    download = VideoUrlDownload();
    if (url == nullptr)
        return false;
    MorixWebRequest* request = MorixWebRequest::Create();
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::CreateForEngine();
    if (request == nullptr || buffer == nullptr)
    {
        MORIX_LOG_ERROR("Cannot download %s: no web request could be made", url);
        if (buffer != nullptr)
            buffer->Release();
        if (request != nullptr)
            request->Release();
        return false;
    }
    request->SetUrl(String(url));
    request->SetDownloadHandler(buffer);
    const WebError begun = request->Begin();
    if (begun != kWebErrorOK)
    {
        MORIX_LOG_ERROR("Cannot download %s: %s", url, GetWebErrorString(begun));
        buffer->Release();
        request->Release();
        return false;
    }
    const bool mainThread = CurrentThreadIsMainThread();
    while (!request->IsDone())
    {
        if (mainThread)
            if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
                queue->ProcessCallbacks();
        Thread::SleepSeconds(0.001);
    }
    // The final state was stored last: the error, the responses and the body are complete.
    download.finished = true;
    // From here the result is true even after a network error or an HTTP status such as 404;
    // callers must read these fields to judge success.
    download.networkError = request->IsNetworkError();
    download.httpStatus = request->GetResponseCode();
    if (download.networkError)
        MORIX_LOG_ERROR("Cannot download %s: %s", url, GetWebErrorString(request->GetError()));
    download.statedLength = GetStatedLength(*request);
    // The bytes are read through the handler's pointer, so they are copied before its release;
    // null data leaves the body empty.
    const uint8_t* data = buffer->GetData();
    if (data != nullptr)
        download.body.assign(data, data + buffer->GetDataSize());
    buffer->Release();
    request->Release();
    return true;
}

void InstallVideoUrlDownloader() { SetVideoUrlDownloader(&DownloadVideoUrl); }
} // namespace morix
