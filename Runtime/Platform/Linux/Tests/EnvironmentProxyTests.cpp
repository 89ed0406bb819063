#include "Runtime/Platform/Linux/EnvironmentProxy.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "Tools/TestSupport/ScopedEnvironment.h"

namespace morix
{
TEST(EnvironmentProxy, SchemeChoosesTheVariablesAndCredentialsAreSplitOff)
{
    using std::nullopt;
    struct Case
    {
        const char* url;
        std::optional<std::string> httpUpper, httpLower, httpsUpper, httpsLower;
        bool found;
        const char* proxy;       // "-" when untouched
        const char* credentials; // "-" when untouched
    };
    const Case cases[] = {
        {"http://a.example/x", nullopt, "http://proxy:3128", nullopt, nullopt, true, "http://proxy:3128", "-"},
        {"http://a.example/x", "http://upper:1", "http://lower:2", nullopt, nullopt, true, "http://upper:1", "-"},
        {"https://a.example/x", nullopt, "http://proxy:3128", nullopt, nullopt, false, "-", "-"},
        {"https://a.example/x", nullopt, nullopt, nullopt, "http://secure:443", true, "http://secure:443", "-"},
        {"HTTP://a.example/x", "http://upper:1", "http://lower:2", nullopt, nullopt, false, "-", "-"},
        {"ftp://a.example/x", "http://upper:1", nullopt, "http://upper:2", nullopt, false, "-", "-"},
        {"http://a.example/x", nullopt, "proxy:8080", nullopt, nullopt, false, "-", "-"},
        {"http://a.example/x", nullopt, "ab", nullopt, nullopt, false, "-", "-"},
        {"http://a.example/x", "http://user:pass@proxy:3128", nullopt, nullopt, nullopt, true, "http://proxy:3128", "user:pass"},
        {"http://a.example/x", "http://user:p@ss@proxy:3128", nullopt, nullopt, nullopt, true, "http://ss@proxy:3128", "user:p"},
        {"http://a.example/x", "user@http://proxy:1", nullopt, nullopt, nullopt, true, "user@http://proxy:1", "-"},
        {"http://", nullopt, nullopt, nullopt, nullopt, false, "-", "-"},
        {"http:/", "http://upper:1", nullopt, nullopt, nullopt, false, "-", "-"},
    };
    for (const Case& c : cases)
    {
        test::ScopedEnvironment environment(
            {{"HTTP_PROXY", c.httpUpper}, {"http_proxy", c.httpLower}, {"HTTPS_PROXY", c.httpsUpper}, {"https_proxy", c.httpsLower}});
        String proxy("-");
        String credentials("-");
        EXPECT_EQ(GetProxyFromEnvironment(String(c.url), proxy, credentials), c.found) << c.url;
        EXPECT_STREQ(proxy.c_str(), c.proxy) << c.url;
        EXPECT_STREQ(credentials.c_str(), c.credentials) << c.url;
    }
}
} // namespace morix
