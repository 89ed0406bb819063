// libcurl opened at the first request: the loader fills every function of the table from the
// library, refuses a library that is missing or lacks one of them with one error naming the
// feature and the reason (the callers then see a table of null functions), the system's own
// reference, taken at the engine's start, counts as a user without setting libcurl up, and the
// first use after the last user left sets libcurl up again with the engine's allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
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
// Blocks libcurl takes through the probe's allocator: it only gets one while nobody holds
// libcurl's global state (a set-up already in place keeps its own allocator).
std::atomic<int> s_ProbeBlocks{0};
void* ProbeMalloc(size_t size)
{
    ++s_ProbeBlocks;
    return std::malloc(size);
}
void ProbeFree(void* block) { std::free(block); }
void* ProbeRealloc(void* block, size_t size)
{
    ++s_ProbeBlocks;
    return std::realloc(block, size);
}
char* ProbeStrdup(const char* text)
{
    ++s_ProbeBlocks;
    return strdup(text);
}
void* ProbeCalloc(size_t count, size_t size)
{
    ++s_ProbeBlocks;
    return std::calloc(count, size);
}

// True when an easy handle made now takes its memory through the engine's set-up rather than
// through an allocator that whoever sets libcurl up next would give it.
bool EasyHandlesUseTheEnginesSetUp()
{
    s_ProbeBlocks = 0;
    if (::curl_global_init_mem(CURL_GLOBAL_SSL, &ProbeMalloc, &ProbeFree, &ProbeRealloc, &ProbeStrdup, &ProbeCalloc) != CURLE_OK)
        return false;
    CURL* easy = ::curl_easy_init();
    ::curl_easy_cleanup(easy);
    ::curl_global_cleanup();
    return easy != nullptr && s_ProbeBlocks == 0;
}

// Each time the last user has gone, the next request sets libcurl up again with the engine's
// allocator, whichever system it came through and however often that happened before.
TEST(CurlLibrary, EveryUseAfterTheLastUserLeftSetsLibcurlUpAgain)
{
    struct Case
    {
        const char* name;
        bool startTheSystem;
        int requests;
    };
    const Case cases[] = {
        {"a request without the system's own reference", false, 1},
        {"two requests on the started system", true, 2},
        {"the same again", true, 2},
        {"one request once more", false, 1},
    };
    test::LogCapture capture;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WebRequestSystem system;
        if (c.startTheSystem)
            system.Initialize();
        for (int i = 0; i < c.requests; ++i)
            system.AcquireCurl();
        EXPECT_TRUE(EasyHandlesUseTheEnginesSetUp());
        for (int i = 0; i < c.requests; ++i)
            system.ReleaseCurl();
        system.Shutdown();
        EXPECT_EQ(system.GetCurlUsers(), 0);
    }
    EXPECT_TRUE(capture.Records().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
