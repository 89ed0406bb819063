// libcurl opened at the first request: the loader fills every function of the table from the
// library, refuses a library that is missing or lacks one of them with one error naming the
// feature and the reason (the callers then see a table of null functions), and the system's own
// reference, taken at the engine's start, counts as a user without setting libcurl up.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/MorixWebRequest/CurlApi.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The table's members as an array of pointers, in their order (the table holds nothing else).
std::vector<const void*> Members(const CurlApi& functions)
{
    static_assert(sizeof(CurlApi) % sizeof(void*) == 0);
    std::vector<const void*> members(sizeof(CurlApi) / sizeof(void*));
    std::memcpy(members.data(), &functions, sizeof(CurlApi));
    return members;
}

TEST(CurlLibrary, TheLibraryFillsEveryFunctionOfTheTable)
{
    test::LogCapture capture;
    FirstUseLibrary<CurlApi> library = CurlLibraryNamed("libcurl.so.4");
    const CurlApi* functions = library.Get();
    ASSERT_NE(functions, nullptr);
    // Fifteen functions: the global pair, the easy handle's four, the list's two, the multi handle's seven.
    const std::vector<const void*> members = Members(*functions);
    ASSERT_EQ(members.size(), 15u);
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_NE(members[i], nullptr) << "member " << i;
    EXPECT_EQ(reinterpret_cast<const void*>(functions->curl_easy_init), reinterpret_cast<const void*>(&::curl_easy_init));
    EXPECT_TRUE(capture.Records().empty());
}

TEST(CurlLibrary, AMissingLibraryOrFunctionGivesNoTableAndOneErrorWithItsReason)
{
    struct Case
    {
        const char* library;
        const char* reason;
    };
    const Case cases[] = {
        {"libmorix-no-such-curl.so.4", "libmorix-no-such-curl.so.4 could not be loaded"},
        // A library that opens but is not libcurl: its first listed function is missing.
        {"libm.so.6", "libm.so.6 has no function curl_global_init_mem"},
        {"", "no library is named for it"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.library);
        test::LogCapture capture;
        FirstUseLibrary<CurlApi> library = CurlLibraryNamed(c.library);
        EXPECT_EQ(library.Get(), nullptr);
        EXPECT_EQ(library.Get(), nullptr);
        const std::vector<std::string> messages = capture.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("Web requests over HTTP is not available"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(c.reason), std::string::npos) << messages[0];
    }
}

// The system's start and stop count its own reference and leave no record; a request's
// reference comes on top and goes with it.
TEST(CurlLibrary, TheSystemsOwnReferenceCountsBesideTheRequests)
{
    test::LogCapture capture;
    WebRequestSystem system;
    system.Initialize();
    EXPECT_EQ(system.GetCurlUsers(), 1);
    system.Initialize();
    EXPECT_EQ(system.GetCurlUsers(), 1);
    system.AcquireCurl();
    EXPECT_EQ(system.GetCurlUsers(), 2);
    system.ReleaseCurl();
    system.Shutdown();
    EXPECT_EQ(system.GetCurlUsers(), 0);
    EXPECT_FALSE(system.IsInitialized());
    EXPECT_TRUE(capture.Records().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
