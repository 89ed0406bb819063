#include "Runtime/Platform/Linux/EnvironmentProxy.h"

#include <cstdlib>
#include <cstring>

namespace morix
{
namespace
{
const char* FirstSet(const char* upper, const char* lower)
{
    const char* value = std::getenv(upper);
    return value != nullptr ? value : std::getenv(lower);
}
} // namespace

bool SplitProxyCredentials(const String& value, String& proxy, String& credentials)
{
    if (value.length() <= 2)
        return false;
    const char* text = value.c_str();
    const char* scheme = std::strstr(text, "://");
    if (scheme == nullptr)
        return false;
    proxy = value;
    const char* hostStart = scheme + 3;
    const char* at = std::strchr(hostStart, '@');
    if (at != nullptr)
    {
        credentials = String(hostStart, static_cast<size_t>(at - hostStart));
        String withoutCredentials(text, static_cast<size_t>(hostStart - text));
        withoutCredentials.AppendCString(at + 1);
        proxy = withoutCredentials;
    }
    return true;
}

bool GetProxyFromEnvironment(const String& url, String& proxy, String& credentials)
{
    const char* value = nullptr;
    if (url.length() >= 7 && std::strncmp(url.c_str(), "http://", 7) == 0)
        value = FirstSet("HTTP_PROXY", "http_proxy");
    else if (url.length() >= 8 && std::strncmp(url.c_str(), "https://", 8) == 0)
        value = FirstSet("HTTPS_PROXY", "https_proxy");
    if (value == nullptr)
        return false;
    return SplitProxyCredentials(String(value), proxy, credentials);
}
} // namespace morix
