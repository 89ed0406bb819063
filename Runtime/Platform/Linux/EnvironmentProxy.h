#pragma once
// The HTTP and HTTPS proxies the environment names: "HTTP_PROXY", else "http_proxy", for URLs
// that begin with "http://"; "HTTPS_PROXY", else "https_proxy", for those that begin with
// "https://" (lower case only; other schemes get none). A value is used only when it holds
// "://"; credentials written before the host ("scheme://user:password@host") are split off at
// the first '@' after the "://". The web request consults this when no proxy of its own is set.
// Any thread.

#include "Foundation/Strings/String.h"

namespace morix
{
// True when a proxy applies; the outputs are untouched otherwise (and the credentials also when
// the value holds none).
bool GetProxyFromEnvironment(const String& url, String& proxy, String& credentials);
// False for a value of two characters or fewer, or without "://".
bool SplitProxyCredentials(const String& value, String& proxy, String& credentials);
} // namespace morix
