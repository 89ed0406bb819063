#include "Modules/MorixWebRequest/CurlTransport.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
std::once_flag s_GlobalInit;
bool s_GlobalReady = false;

// libcurl's own memory comes from the engine's, under "Curl".
void* CurlMalloc(size_t size) { return MORIX_MALLOC_MAY_FAIL(kMemCurl, size, 16); }
void CurlFree(void* block) { MORIX_FREE(kMemCurl, block); }
void* CurlRealloc(void* block, size_t size) { return MORIX_REALLOC_ALIGNED(kMemCurl, block, size, 16); }
void* CurlCalloc(size_t count, size_t size) { return MORIX_CALLOC(kMemCurl, count, size, 16); }
char* CurlStrdup(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(CurlMalloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

void InitializeCurl()
{
    s_GlobalReady = curl_global_init_mem(CURL_GLOBAL_DEFAULT, &CurlMalloc, &CurlFree, &CurlRealloc, &CurlStrdup, &CurlCalloc) == CURLE_OK;
}

// The response body is not kept.
size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }
} // namespace

bool PerformHttpRequest(const HttpRequestDescription& request, HttpResponse& response)
{
    std::call_once(s_GlobalInit, &InitializeCurl);
    response.statusCode = 0;
    response.error.clear();
    if (!s_GlobalReady)
    {
        response.error = "libcurl could not be initialised";
        return false;
    }
    CURL* handle = curl_easy_init();
    if (handle == nullptr)
    {
        response.error = "libcurl could not make a handle";
        return false;
    }
    curl_slist* headers = nullptr;
    if (request.headerLines != nullptr)
    {
        for (const String& line : *request.headerLines)
            headers = curl_slist_append(headers, line.c_str());
    }
    // No "Expect: 100-continue" round trip before a body.
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(handle, CURLOPT_URL, request.url);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, request.totalTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DiscardBody);
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method);
    if (request.hasBody)
    {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body != nullptr ? reinterpret_cast<const char*>(request.body) : "");
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodySize));
    }
    else if (std::strcmp(request.method, "HEAD") == 0)
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);

    const CURLcode result = curl_easy_perform(handle);
    long status = 0;
    if (result == CURLE_OK)
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    else
        response.error = curl_easy_strerror(result);
    response.statusCode = status;
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
    return result == CURLE_OK;
}
} // namespace morix
