#include "Modules/MorixWebRequest/CurlTransport.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
std::once_flag s_GlobalInit;
bool s_GlobalReady = false;

// libcurl is opened at the first request rather than linked: with its own dependencies it is
// some thirty libraries that every start of the player would otherwise map and relocate.
struct CurlFunctions
{
    decltype(&curl_global_init_mem) globalInitMem = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
};
CurlFunctions s_Curl;

template<class Function>
bool FindCurlFunction(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool OpenCurl()
{
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    CurlFunctions& f = s_Curl;
    return FindCurlFunction(library, "curl_global_init_mem", f.globalInitMem) && FindCurlFunction(library, "curl_easy_init", f.easyInit) &&
           FindCurlFunction(library, "curl_slist_append", f.slistAppend) && FindCurlFunction(library, "curl_easy_setopt", f.easySetopt) &&
           FindCurlFunction(library, "curl_easy_perform", f.easyPerform) && FindCurlFunction(library, "curl_easy_getinfo", f.easyGetinfo) &&
           FindCurlFunction(library, "curl_easy_strerror", f.easyStrerror) &&
           FindCurlFunction(library, "curl_slist_free_all", f.slistFreeAll) && FindCurlFunction(library, "curl_easy_cleanup", f.easyCleanup);
}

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
    s_GlobalReady = OpenCurl() && s_Curl.globalInitMem(CURL_GLOBAL_DEFAULT, &CurlMalloc, &CurlFree, &CurlRealloc, &CurlStrdup, &CurlCalloc) == CURLE_OK;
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
    CURL* handle = s_Curl.easyInit();
    if (handle == nullptr)
    {
        response.error = "libcurl could not make a handle";
        return false;
    }
    curl_slist* headers = nullptr;
    if (request.headerLines != nullptr)
    {
        for (const String& line : *request.headerLines)
            headers = s_Curl.slistAppend(headers, line.c_str());
    }
    // No "Expect: 100-continue" round trip before a body.
    headers = s_Curl.slistAppend(headers, "Expect:");

    s_Curl.easySetopt(handle, CURLOPT_URL, request.url);
    s_Curl.easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    s_Curl.easySetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    s_Curl.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    s_Curl.easySetopt(handle, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    s_Curl.easySetopt(handle, CURLOPT_TIMEOUT, request.totalTimeoutSeconds);
    s_Curl.easySetopt(handle, CURLOPT_USERAGENT, request.userAgent);
    s_Curl.easySetopt(handle, CURLOPT_HTTPHEADER, headers);
    s_Curl.easySetopt(handle, CURLOPT_WRITEFUNCTION, &DiscardBody);
    s_Curl.easySetopt(handle, CURLOPT_CUSTOMREQUEST, request.method);
    if (request.hasBody)
    {
        s_Curl.easySetopt(handle, CURLOPT_POSTFIELDS, request.body != nullptr ? reinterpret_cast<const char*>(request.body) : "");
        s_Curl.easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodySize));
    }
    else if (std::strcmp(request.method, "HEAD") == 0)
        s_Curl.easySetopt(handle, CURLOPT_NOBODY, 1L);

    const CURLcode result = s_Curl.easyPerform(handle);
    long status = 0;
    if (result == CURLE_OK)
        s_Curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    else
        response.error = s_Curl.easyStrerror(result);
    response.statusCode = status;
    s_Curl.slistFreeAll(headers);
    s_Curl.easyCleanup(handle);
    return result == CURLE_OK;
}
} // namespace morix
