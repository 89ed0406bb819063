#include "Runtime/Platform/Linux/EnvironmentProxy.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace morix
{
namespace
{
class ProxyEnvironment
{
public:
    ProxyEnvironment(std::optional<std::string> httpUpper, std::optional<std::string> httpLower, std::optional<std::string> httpsUpper,
                     std::optional<std::string> httpsLower)
    {
        const std::optional<std::string>* values[] = {&httpUpper, &httpLower, &httpsUpper, &httpsLower};
        for (int i = 0; i < 4; ++i)
        {
            const char* old = getenv(kNames[i]);
            m_Saved[i] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            Set(kNames[i], *values[i]);
        }
    }
    ~ProxyEnvironment()
    {
        for (int i = 0; i < 4; ++i)
            Set(kNames[i], m_Saved[i]);
    }

private:
    static void Set(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    static constexpr const char* kNames[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy"};
    std::optional<std::string> m_Saved[4];
};
} // namespace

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
        ProxyEnvironment environment(c.httpUpper, c.httpLower, c.httpsUpper, c.httpsLower);
        String proxy("-");
        String credentials("-");
        EXPECT_EQ(GetProxyFromEnvironment(String(c.url), proxy, credentials), c.found) << c.url;
        EXPECT_STREQ(proxy.c_str(), c.proxy) << c.url;
        EXPECT_STREQ(credentials.c_str(), c.credentials) << c.url;
    }
}
} // namespace morix
