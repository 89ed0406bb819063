#pragma once
// The error codes of web requests. 0 is no error; 1 is success without a transfer (a download
// handler that already holds the content); 2 and above name a failure, so success tests
// compare with 2. Only the send step tests for 0, which is how 1 skips the transfer.
//
// Threads: any thread.

#include <cstdint>

namespace morix
{
using WebError = int32_t;

enum WebErrorCode : int32_t
{
    kWebErrorOK = 0,
    kWebErrorOKCached = 1,
#define MORIX_WEB_ERROR(code, name, text) name = code,
#include "Modules/MorixWebRequest/WebRequestErrors.inc"
#undef MORIX_WEB_ERROR
};

constexpr int32_t kWebErrorFirstFailure = kWebErrorUnknown;
constexpr int32_t kCurlResultTableSize = 81;

constexpr bool IsWebErrorFailure(WebError code) { return code >= kWebErrorFirstFailure; }

// The text of a failure code, null for 0, 1 and every code outside the table.
const char* GetWebErrorString(WebError code);

// A libcurl result (its CURLcode value) as a web error; values past the table give 2.
WebError CurlResultToWebError(int32_t curlCode);
} // namespace morix
