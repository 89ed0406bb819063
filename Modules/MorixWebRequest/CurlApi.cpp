#include "Modules/MorixWebRequest/CurlApi.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
CurlApi s_Curl;
std::once_flag s_OpenOnce;
bool s_Opened = false;

void OpenOnce()
{
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return;
    CurlApi functions;
    bool found = true;
#define MORIX_CURL_FUNCTION(name)                                                                                                          \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                                           \
    found = found && functions.name != nullptr;
#include "Modules/MorixWebRequest/CurlApi.inc"
#undef MORIX_CURL_FUNCTION
    if (!found)
        return;
    s_Curl = functions;
    s_Opened = true;
}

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
} // namespace

bool OpenCurlLibrary()
{
    std::call_once(s_OpenOnce, &OpenOnce);
    return s_Opened;
}

const CurlApi& Curl()
{
    OpenCurlLibrary();
    return s_Curl;
}

bool InitializeCurlGlobalState()
{
    if (!OpenCurlLibrary())
        return false;
    return s_Curl.curl_global_init_mem(CURL_GLOBAL_SSL, &CurlMalloc, &CurlFree, &CurlRealloc, &CurlStrdup, &CurlCalloc) == CURLE_OK;
}

void CleanupCurlGlobalState()
{
    if (OpenCurlLibrary())
        s_Curl.curl_global_cleanup();
}
} // namespace morix
