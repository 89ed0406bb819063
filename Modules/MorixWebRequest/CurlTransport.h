#pragma once
// The least libcurl send: performs one HTTP(S) hop to completion on the calling thread. Only
// http and https are allowed, redirects are not followed (the request follows them itself),
// and a hop without a timeout of its own is bounded, so a worker never waits without end.
//
// Threads: any thread; each call uses a handle of its own.

#include <cstddef>
#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
class DownloadHandler;
class WebResponse;

struct HttpRequestDescription
{
    const char* url = "";
    // "GET", "POST", "PUT", "HEAD" or a custom method.
    const char* method = "GET";
    // "Name: value" lines.
    const dynamic_array<String>* headerLines = nullptr;
    const char* userAgent = "";
    const uint8_t* body = nullptr;
    size_t bodySize = 0;
    bool hasBody = false;
    bool use100Continue = false;
    // 0: the bounds below.
    int64_t timeoutMs = 0;
    long connectTimeoutSeconds = 10;
    long totalTimeoutSeconds = 30;
    // Receives the body of a response that is not a redirect; may be null.
    DownloadHandler* downloadHandler = nullptr;
};

struct HttpHopResult
{
    // libcurl's result (its CURLcode value); -1 when libcurl could not be had.
    int32_t curlCode = 0;
    // The absolute target of a redirect response, empty otherwise.
    String redirectUrl{kMemWebRequest};
};

// Fills the response's status and headers.
HttpHopResult PerformHttpRequest(const HttpRequestDescription& request, WebResponse& response);
} // namespace morix
