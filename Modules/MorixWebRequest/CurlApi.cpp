/*
 * Opens libcurl on first use and serves its functions as a table, and routes its memory through
 * the engine's allocator. Callers must check OpenCurlLibrary first, as InitializeCurlGlobalState
 * does, because the fallback table holds null functions.
 */
#include "Modules/MorixWebRequest/CurlApi.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constinit FirstUseLibrary<CurlApi> s_Library = CurlLibraryNamed("libcurl.so.4");
// Every function null: what the callers see without libcurl.
const CurlApi s_NoCurl{};

void* CurlMalloc(size_t size) { return MORIX_MALLOC_MAY_FAIL(kMemCurl, size, 16); }
void CurlFree(void* block) { MORIX_FREE(kMemCurl, block); }
void* CurlRealloc(void* block, size_t size) { return MORIX_REALLOC_ALIGNED(kMemCurl, block, size, 16); }
void* CurlCalloc(size_t count, size_t size) { return MORIX_CALLOC(kMemCurl, count, size, 16); }
char* CurlStrdup(const char* text)
{
    // Counts the terminating zero, so "abc" takes 4 bytes.
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(CurlMalloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}
} // namespace

bool OpenCurlLibrary() { return s_Library.Get() != nullptr; }

const CurlApi& Curl()
{
    const CurlApi* functions = s_Library.Get();
    return functions != nullptr ? *functions : s_NoCurl;
}

bool InitializeCurlGlobalState()
{
    if (!OpenCurlLibrary())
        return false;
    // The five functions go in as a set: libcurl releases through CurlFree what the others
    // allocated, so they must share one label.
    return Curl().curl_global_init_mem(CURL_GLOBAL_SSL, &CurlMalloc, &CurlFree, &CurlRealloc, &CurlStrdup, &CurlCalloc) == CURLE_OK;
}

void CleanupCurlGlobalState()
{
    if (OpenCurlLibrary())
        Curl().curl_global_cleanup();
}
} // namespace morix
