#pragma once
// The log helpers of legacy networking. Each tests the manager's debug level first, so a
// message below it is never formatted: errors post at level 0 and up, info at 1, full at 2.
// The context is the given object's instance ID (0 for none). A message is cut at 10,239
// characters.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
class Object;

constexpr int kNetLogMaxCharacters = 10239;

void NetLogError(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetLogInfo(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetLogFull(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The debug level the helpers test: the network manager's, or 0 when there is none.
int32_t GetNetworkDebugLevel();
} // namespace morix
