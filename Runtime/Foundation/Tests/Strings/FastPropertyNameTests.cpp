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

TEST(FastPropertyName, HashesNamesAndFindsTheLastMatchInNameOrder)
{
    EXPECT_EQ(HashPropertyName("abc"), 0x052441C2u);
    EXPECT_EQ(HashPropertyName(""), 0u);
    EXPECT_EQ(HashPropertyName(nullptr), 0u);
    // The CRC-32 of "123456789" is 0xCBF43926: the top four bits go.
    EXPECT_EQ(HashPropertyName("123456789"), 0x0BF43926u);

    int32_t id = 5;
    FastPropertyName::StaticCleanup();
    FindPropertyNameByHash(id, HashPropertyName("abc"));
    EXPECT_EQ(id, -1);
    FastPropertyName::StaticInitialize();
    // "plumless" and "buckeroo" share a CRC-32; "plumless" is later in strcmp order, whichever
    // was interned first.
    ASSERT_EQ(HashPropertyName("plumless"), HashPropertyName("buckeroo"));
    const int32_t plumless = FastPropertyName("plumless").GetId();
    const int32_t buckeroo = FastPropertyName("buckeroo").GetId();
    ASSERT_NE(plumless, buckeroo);
    FindPropertyNameByHash(id, HashPropertyName("buckeroo"));
    EXPECT_EQ(id, plumless);
    FindPropertyNameByHash(id, HashPropertyName("_Color"));
    EXPECT_EQ(id, s_Color.GetId());
    FindPropertyNameByHash(id, HashPropertyName("never interned here"));
    EXPECT_EQ(id, -1);
    FastPropertyName::StaticCleanup();
}
} // namespace morix
