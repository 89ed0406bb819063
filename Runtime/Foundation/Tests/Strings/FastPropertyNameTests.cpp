#include "Runtime/Foundation/Strings/FastPropertyName.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Foundation/Tests/Fixtures/SharedOnceRegistration.h"

namespace morix
{
namespace
{
// Load-time names, queued before the table exists (this program runs no start-up pass).
FastPropertyName s_MainTex("_MainTex");
FastPropertyName s_Color("_Color");
FastPropertyName s_MainTexAgain("_MainTex");
FastPropertyName s_NotInterned("<noninit>");

// What the names read at load, before any start-up pass (another test of this program may
// run one later).
const int32_t s_MainTexIdAtLoad = s_MainTex.GetId();
const std::string s_MainTexNameAtLoad = s_MainTex.GetName();
const int s_PendingAtLoad = FastPropertyName::GetPendingCount();
} // namespace

TEST(FastPropertyName, LoadTimeNamesResolveAtStartUpInQueueOrder)
{
    EXPECT_EQ(s_MainTexIdAtLoad, -1);
    EXPECT_EQ(s_MainTexNameAtLoad, "<noninit>");
    EXPECT_EQ(s_PendingAtLoad, 3);

    FastPropertyName::StaticCleanup();
    FastPropertyName::StaticInitialize();
    // The empty name is interned first.
    EXPECT_EQ(s_MainTex.GetId(), 1);
    EXPECT_EQ(s_Color.GetId(), 2);
    EXPECT_EQ(s_MainTexAgain.GetId(), 1);
    EXPECT_EQ(s_NotInterned.GetId(), -1);
    EXPECT_STREQ(s_Color.GetName(), "_Color");
    EXPECT_EQ(FastPropertyName::GetPendingCount(), 0);

    FastPropertyName later("_Color");
    EXPECT_EQ(later.GetId(), 2);
    FastPropertyName fresh("_Fresh");
    EXPECT_EQ(fresh.GetId(), 3);
    FastPropertyName empty("");
    EXPECT_EQ(empty.GetId(), 0);

    // A clean-up and a new start-up give the load-time names the same ids; a name set while
    // no table exists after that is not queued.
    FastPropertyName::StaticCleanup();
    FastPropertyName unqueued("_WhileDown");
    EXPECT_EQ(unqueued.GetId(), -1);
    FastPropertyName::StaticInitialize();
    EXPECT_EQ(s_Color.GetId(), 2);
    EXPECT_STREQ(unqueued.GetName(), "<noninit>");
    EXPECT_EQ(FastPropertyName("_Fresh").GetId(), 3);
    FastPropertyName::StaticCleanup();
}
} // namespace morix
