#pragma once
// The one door to libcurl: performs an HTTP(S) request to completion on the calling thread.
// Only http and https are allowed, redirects are not followed, and the whole request is bounded
// in time, so a worker never waits without end.
//
// Threads: any thread; each call uses a handle of its own.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
struct HttpRequestDescription
{
    const char* url = "";
    // "GET", "POST", "PUT" or "HEAD".
    const char* method = "GET";
    // "Name: value" lines.
    const dynamic_array<String>* headerLines = nullptr;
    const char* userAgent = "";
    const uint8_t* body = nullptr;
    size_t bodySize = 0;
    bool hasBody = false;
    long connectTimeoutSeconds = 10;
    long totalTimeoutSeconds = 30;
};

struct HttpResponse
{
    int64_t statusCode = 0;
    // Empty on success, else the transport's text of the failure.
    String error;
};

// True when a response arrived (of any status).
bool PerformHttpRequest(const HttpRequestDescription& request, HttpResponse& response);
} // namespace morix
