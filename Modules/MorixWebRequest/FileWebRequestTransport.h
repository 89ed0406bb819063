#pragma once
// The transport of "file://" URLs: reads the file through the virtual file system and
// completes the hop inside Send, status 200 (or 404 when it cannot be opened), in blocks of
// 32,768 bytes from one stack buffer. Only GET is served. The path is the URL without its
// first seven characters: no percent-decoding and no host part (the file system's mounts
// decide what is reachable).
//
// Threads: Send on the worker running the request's steps; Abort from any thread, seen at the
// next block.

#include <atomic>
#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Modules/MorixWebRequest/WebRequestTransport.h"

namespace morix
{
// True when the text begins "file://", ASCII case ignored.
bool IsFileUrl(const String& url);
// The URL without "file://" (any case), with the URL's label; other URLs unchanged.
String FileUrlToPath(const String& url);

class FileWebRequestTransport : public WebRequestTransport
{
public:
    static constexpr size_t kBlockSize = 32768;

    static FileWebRequestTransport* Create();

    void Abort() override { m_Aborted.store(true, std::memory_order_release); }
    void Cleanup() override {}
    void Finish() override {}
    WebError GetAbortError() override { return IsAborted() ? kWebErrorAborted : kWebErrorOK; }
    WebError Send(const WebRequestSendParams& params) override;
    WebError GetErrorForStatus() override { return kWebErrorOK; }
    int64_t GetResponseCode() override { return m_StatusCode.load(std::memory_order_relaxed); }

private:
    FileWebRequestTransport() = default;

    std::atomic<int64_t> m_StatusCode{0};
};
} // namespace morix
