#pragma once
// libcurl as the module's libcurl sources reach it: the library is opened at the first use
// rather than linked, since with its own dependencies it is some thirty libraries that every
// start of the player would otherwise map. This header is private to those sources (the
// transport, the pump, the system); no other header of the engine includes libcurl.
//
// Threads: OpenCurlLibrary from any thread (once); the table is read-only afterwards.

// The type-checking macros of libcurl would take the table's calls for their own.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include "Foundation/Platform/FirstUseLibrary.h"

namespace morix
{
struct CurlApi
{
#define MORIX_CURL_FUNCTION(name) decltype(&::name) name = nullptr;
#include "Modules/MorixWebRequest/CurlApi.inc"
#undef MORIX_CURL_FUNCTION
};

// The loader of the table from the library of the given name (the module opens "libcurl.so.4";
// tests name others to see a missing library or function refused).
constexpr FirstUseLibrary<CurlApi> CurlLibraryNamed(const char* libraryName)
{
    return FirstUseLibrary<CurlApi>(libraryName, "Web requests over HTTP",
                                    {
#define MORIX_CURL_FUNCTION(name) MORIX_FIRST_USE_FUNCTION(CurlApi, name, name),
#include "Modules/MorixWebRequest/CurlApi.inc"
#undef MORIX_CURL_FUNCTION
                                    });
}

// True when every function was found; false (and the table empty) without libcurl, which is
// logged once as an error naming the library and the loader's reason.
bool OpenCurlLibrary();
const CurlApi& Curl();

// libcurl's global set-up with the engine's allocator ("Curl" label); false on failure.
bool InitializeCurlGlobalState();
void CleanupCurlGlobalState();
} // namespace morix
