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

namespace morix
{
struct CurlApi
{
#define MORIX_CURL_FUNCTION(name) decltype(&::name) name = nullptr;
#include "Modules/MorixWebRequest/CurlApi.inc"
#undef MORIX_CURL_FUNCTION
};

// True when every function was found; false (and the table empty) without libcurl.
bool OpenCurlLibrary();
const CurlApi& Curl();

// libcurl's global set-up with the engine's allocator ("Curl" label); false on failure.
bool InitializeCurlGlobalState();
void CleanupCurlGlobalState();
} // namespace morix
