/*
 * Serves GET requests for file URLs by reading the file in blocks and feeding them to a download
 * handler. Send turns the URL into a path, opens it and records an HTTP-like status, then ReadFile
 * announces the size and passes the data on. The shared abort flag is checked after each
 * successful read.
 */
#include "Modules/MorixWebRequest/FileWebRequestTransport.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"

namespace morix
{
namespace
{
constexpr size_t kSchemeLength = 7;

WebError ReadFile(VfsFile& file, DownloadHandler* handler, std::atomic<bool>& aborted)
{
    const uint64_t size = file.Size();
    if (handler != nullptr)
        handler->OnReceiveContentLength(size);
    if (size == 0)
        return kWebErrorOK;
    alignas(16) uint8_t block[FileWebRequestTransport::kBlockSize];
    uint64_t remaining = size;
    for (;;)
    {
        uint64_t read = 0;
        // Requests stay within the size measured at the start, so bytes appended to the file
        // meanwhile are not delivered.
        const uint64_t asked = remaining < sizeof(block) ? remaining : sizeof(block);
        if (!file.Read(asked, block, &read))
            return remaining == 0 ? kWebErrorOK : kWebErrorReadError;
        if (aborted.load(std::memory_order_acquire))
            return kWebErrorAborted;
        // A handler that takes fewer bytes ends the transfer at the next block.
        if (handler != nullptr && read != 0 && handler->OnReceiveData(block, static_cast<size_t>(read)) < read)
            aborted.store(true, std::memory_order_release);
        // The subtraction is capped so the unsigned count cannot wrap below 0.
        remaining -= read < remaining ? read : remaining;
        if (remaining == 0)
            return kWebErrorOK;
        // Nothing was read although bytes are still due, for example because the file shrank; an
        // error here prevents an endless loop.
        if (read == 0)
            return kWebErrorReadError;
    }
}
} // namespace

bool IsFileUrl(const String& url)
{
    static const char kScheme[] = "file://";
    if (url.length() < kSchemeLength)
        return false;
    for (size_t i = 0; i < kSchemeLength; ++i)
    {
        char c = url[i];
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (c != kScheme[i])
            return false;
    }
    return true;
}

String FileUrlToPath(const String& url)
{
    if (!IsFileUrl(url))
        return url;
    return String(url.c_str() + kSchemeLength, url.length() - kSchemeLength, url.GetLabel());
}

FileWebRequestTransport* FileWebRequestTransport::Create()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(FileWebRequestTransport), 16);
    return memory != nullptr ? new (memory) FileWebRequestTransport : nullptr;
}

WebError FileWebRequestTransport::Send(const WebRequestSendParams& params)
{
    if (IsAborted())
        return kWebErrorAborted;
    if (params.method != kWebRequestGet)
        return kWebErrorInvalidMethod;
    const String path = FileUrlToPath(params.url);
    VfsFile file;
    if (!file.OpenPath(path.c_str(), kVfsOpenRead, kVfsOpenFlagsNone))
    {
        // Any failure to open is reported as 404, whatever its cause.
        m_StatusCode.store(404, std::memory_order_relaxed);
        return kWebErrorGenericHttpError;
    }
    m_StatusCode.store(200, std::memory_order_relaxed);
    const WebError result = ReadFile(file, params.downloadHandler, m_Aborted);
    file.Close();
    return result;
}
} // namespace morix
