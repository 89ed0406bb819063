/*
 * Turns numeric results into the module's error codes, and those codes into readable texts,
 * through two constant tables. A transfer's CURLcode goes in at CurlResultToWebError, and the code
 * that comes out can be handed to GetWebErrorString. For example, 28 becomes kWebErrorTimeout,
 * whose text is found by its distance from kWebErrorFirstFailure. Both lookups check their range
 * before indexing, and as they read nothing but constants they need no lock and no order of calls.
 */
#include "Modules/MorixWebRequest/WebRequestErrors.h"

#include <cstddef>
#include <cstdint>

namespace morix
{
namespace
{
// Built from the same list that makes the enum in the header, taking the text where the enum takes
// the name and number. A text's position must equal its code minus kWebErrorFirstFailure, so the
// list has to stay in ascending order without gaps or repeats.
const char* const kWebErrorTexts[] = {
#define MORIX_WEB_ERROR(code, name, text) text,
#include "Modules/MorixWebRequest/WebRequestErrors.inc"
#undef MORIX_WEB_ERROR
};
constexpr int32_t kWebErrorTextCount = static_cast<int32_t>(sizeof(kWebErrorTexts) / sizeof(kWebErrorTexts[0]));
// Compares the number of texts with the span from the first failure to
// kWebErrorNoInternetConnection. A code appended after that one stops the build until the assert
// names the new last code. The order of the entries is not checked here.
static_assert(kWebErrorTextCount == kWebErrorNoInternetConnection - kWebErrorFirstFailure + 1, "a code without its text");

// Indexed by the CURLcode value. libcurl renumbers nothing, but it renames: value 60 is the
// CA-certificate result of old releases and the peer-verification result of current ones, and
// the table goes by value.
constexpr uint8_t kCurlToWebError[kCurlResultTableSize] = {
    kWebErrorOK,                          // 0 OK
    kWebErrorUnknown,                     // 1 unsupported protocol
    kWebErrorSDKError,                    // 2 failed init
    kWebErrorMalformattedUrl,             // 3 URL malformat
    kWebErrorUnknown,                     // 4
    kWebErrorCannotResolveProxy,          // 5
    kWebErrorCannotResolveHost,           // 6
    kWebErrorCannotConnectToHost,         // 7
    kWebErrorUnknown,                     // 8
    kWebErrorAccessDenied,                // 9 remote access denied
    kWebErrorUnknown,                     // 10
    kWebErrorUnknown,                     // 11
    kWebErrorUnknown,                     // 12
    kWebErrorUnknown,                     // 13
    kWebErrorUnknown,                     // 14
    kWebErrorUnknown,                     // 15
    kWebErrorUnknown,                     // 16
    kWebErrorUnknown,                     // 17
    kWebErrorUnknown,                     // 18 partial file
    kWebErrorUnknown,                     // 19
    kWebErrorUnknown,                     // 20
    kWebErrorUnknown,                     // 21
    kWebErrorGenericHttpError,            // 22 HTTP returned error
    kWebErrorWriteError,                  // 23
    kWebErrorUnknown,                     // 24
    kWebErrorUnknown,                     // 25 upload failed
    kWebErrorReadError,                   // 26
    kWebErrorOutOfMemory,                 // 27
    kWebErrorTimeout,                     // 28
    kWebErrorUnknown,                     // 29
    kWebErrorUnknown,                     // 30
    kWebErrorUnknown,                     // 31
    kWebErrorUnknown,                     // 32
    kWebErrorUnknown,                     // 33
    kWebErrorHttpPostError,               // 34
    kWebErrorSslCannotConnect,            // 35
    kWebErrorUnknown,                     // 36
    kWebErrorUnknown,                     // 37
    kWebErrorUnknown,                     // 38
    kWebErrorUnknown,                     // 39
    kWebErrorUnknown,                     // 40
    kWebErrorUnknown,                     // 41
    kWebErrorAborted,                     // 42 aborted by callback
    kWebErrorUnknown,                     // 43
    kWebErrorUnknown,                     // 44
    kWebErrorUnknown,                     // 45
    kWebErrorUnknown,                     // 46
    kWebErrorTooManyRedirects,            // 47
    kWebErrorUnknown,                     // 48
    kWebErrorUnknown,                     // 49
    kWebErrorUnknown,                     // 50
    kWebErrorUnknown,                     // 51
    kWebErrorReceivedNoData,              // 52 got nothing
    kWebErrorSslNotSupported,             // 53 SSL engine not found
    kWebErrorSslNotSupported,             // 54 SSL engine set failed
    kWebErrorFailedToSendData,            // 55
    kWebErrorFailedToReceiveData,         // 56
    kWebErrorUnknown,                     // 57
    kWebErrorSslCertificateError,         // 58 certificate problem
    kWebErrorSslCipherNotAvailable,       // 59
    kWebErrorSslCACertError,              // 60 CA certificate / peer verification
    kWebErrorUnrecognizedContentEncoding, // 61
    kWebErrorUnknown,                     // 62
    kWebErrorUnknown,                     // 63
    kWebErrorSslNotSupported,             // 64 use SSL failed
    kWebErrorUnknown,                     // 65
    kWebErrorSslNotSupported,             // 66 SSL engine init failed
    kWebErrorLoginFailed,                 // 67
    kWebErrorUnknown,                     // 68
    kWebErrorUnknown,                     // 69
    kWebErrorUnknown,                     // 70
    kWebErrorUnknown,                     // 71
    kWebErrorUnknown,                     // 72
    kWebErrorUnknown,                     // 73
    kWebErrorUnknown,                     // 74
    kWebErrorUnknown,                     // 75
    kWebErrorUnknown,                     // 76
    kWebErrorUnknown,                     // 77
    kWebErrorUnknown,                     // 78
    kWebErrorUnknown,                     // 79
    kWebErrorSslShutdownFailed,           // 80
};
} // namespace

const char* GetWebErrorString(WebError code)
{
    // The first failure is 2, so 0 and 1 would give a negative index. The upper bound is
    // exclusive: with N texts the last code that has one is N + 1.
    if (code < kWebErrorFirstFailure || code >= kWebErrorFirstFailure + kWebErrorTextCount)
        return nullptr;
    return kWebErrorTexts[code - kWebErrorFirstFailure];
}

WebError CurlResultToWebError(int32_t curlCode)
{
    // Row 80 is the last, so 81 and above end as kWebErrorUnknown, as negative values do.
    if (curlCode < 0 || curlCode >= kCurlResultTableSize)
        return kWebErrorUnknown;
    // Rows are stored as uint8_t and widen to WebError here. A row left out of the table would
    // shift the later ones and leave the last as zero, which reads as kWebErrorOK, so unmapped
    // results keep an explicit kWebErrorUnknown row.
    return kCurlToWebError[curlCode];
}
} // namespace morix
