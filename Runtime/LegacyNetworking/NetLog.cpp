/*
 * Formats printf-style networking messages and posts them to the engine log once the manager's
 * debug level reaches the message's threshold. The variadic entry points differ only in threshold
 * and mode, and each hands its argument list to one shared function that does the work.
 */
#include "Runtime/LegacyNetworking/NetLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"

namespace morix
{
namespace
{
void PostNetLog(int32_t threshold, LogMode mode, const Object* context, const char* format, va_list args)
{
    if (GetNetworkDebugLevel() < threshold || format == nullptr)
        return;
    // One character above the limit, because vsnprintf counts the terminating null in the size it
    // is given.
    std::vector<char> text(kNetLogMaxCharacters + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    const int32_t instanceID = context != nullptr ? context->GetInstanceID() : 0;
    PostLogMessage(text.data(), 0, MORIX_SOURCE_FILE, __LINE__, mode, instanceID);
}
} // namespace

int32_t GetNetworkDebugLevel()
{
    const NetworkManager* manager = GetNetworkManagerIfPresent();
    // With no manager the level is 0, so errors still post while info and full messages are
    // dropped.
    return manager != nullptr ? manager->GetDebugLevel() : 0;
}

void NetLogError(const Object* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PostNetLog(0, kLogModeError, context, format, args);
    va_end(args);
}

void NetLogInfo(const Object* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PostNetLog(1, kLogModeInfo, context, format, args);
    va_end(args);
}

void NetLogFull(const Object* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PostNetLog(2, kLogModeInfo, context, format, args);
    va_end(args);
}
} // namespace morix
