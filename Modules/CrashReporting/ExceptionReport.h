#pragma once
// One exception report and its JSON form: one compact object of fourteen members, in this
// order, texts as JSON strings and numbers as JSON integers:
//
//   "project_id", "deviceid", "clouduserid", "sdk_ver", "platformid", "sessionid", "message",
//   "stack_trace", "version", "build_guid", "os", "cpu", "gfx", "counter"
//
// "message" holds at most the first 255 bytes of the exception's message and "stack_trace" at
// most the first 65,535 of its stripped trace, each cut where no character is split.
//
// Threads: a report is built and written by whichever thread holds the reporter's lock.

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
struct ExceptionReport
{
    static constexpr size_t kMessageLimit = 255;
    static constexpr size_t kStackTraceLimit = 65535;
    // The runtime platform number of this player.
    static constexpr int32_t kPlatformId = 13;

    String projectId;
    String deviceId;
    String cloudUserId;
    String sdkVersion;
    int32_t platformId = kPlatformId;
    int64_t sessionId = 0;
    String message;
    String stackTrace;
    String version;
    String buildGuid;
    String os;
    String cpu;
    String gfx;
    // Occurrences not yet reported.
    int32_t counter = 1;

    // The message and trace texts, cut to their limits.
    void SetMessage(const char* text, size_t length);
    void SetStackTrace(const char* text, size_t length);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The compact JSON object (the transfer convention takes the fields by reference; writing
    // leaves them as they are).
    void WriteJson(String& out);
};
} // namespace morix
