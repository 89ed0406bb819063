#include "Foundation/Strings/FastPropertyName.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Tests/Fixtures/SharedOnceRegistration.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Load-time names, queued before the table exists (this program runs no start-up pass).
FastPropertyName s_MainTex("_MainTex");
FastPropertyName s_Time("_Time");
FastPropertyName s_Color("_Color");
FastPropertyName s_MainTexAgain("_MainTex");
FastPropertyName s_NotInterned("<noninit>");

// More load-time names than the queue holds: the queue keeps the first ones, the rest stay -1
// and the start-up reports how many there were.
constexpr int kFloodNames = FastPropertyName::kMaxPendingNames - 4 + 7;
struct NameFlood
{
    FastPropertyName names[kFloodNames];
    NameFlood()
    {
        for (FastPropertyName& name : names)
            name.SetName("_Flood");
    }
};
NameFlood s_Flood;

// What the names read at load, before any start-up pass (another test of this program may
// run one later).
const int32_t s_MainTexIdAtLoad = s_MainTex.GetId();
const std::string s_MainTexNameAtLoad = s_MainTex.GetName();
const int s_PendingAtLoad = FastPropertyName::GetPendingCount();

// A fresh table for each test; the load-time names are interned again, in queue order.
class FastPropertyNameTable : public testing::Test
{
protected:
    void SetUp() override
    {
        FastPropertyName::StaticCleanup();
        FastPropertyName::StaticInitialize();
    }
    void TearDown() override { FastPropertyName::StaticCleanup(); }
};

struct NameAndId
{
    const char* name;
    uint32_t id;
};

TEST(FastPropertyName, LoadTimeNamesResolveAtStartUpInQueueOrder)
{
    EXPECT_EQ(s_MainTexIdAtLoad, -1);
    EXPECT_EQ(s_MainTexNameAtLoad, "<noninit>");
    // "<noninit>" is never queued; the flood fills the queue to its end.
    EXPECT_EQ(s_PendingAtLoad, FastPropertyName::kMaxPendingNames);

    FastPropertyName::StaticCleanup();
    test::LogCapture log;
    FastPropertyName::StaticInitialize();
    EXPECT_TRUE(log.Contains("507 property names were set before start-up, 7 more than the 500")) << testing::PrintToString(log.Messages());
    // The empty name is 0; built-in names take no plain id.
    EXPECT_EQ(s_MainTex.GetId(), 1);
    EXPECT_EQ(static_cast<uint32_t>(s_Time.GetId()), 0x4000004Au);
    EXPECT_EQ(s_Color.GetId(), 2);
    EXPECT_EQ(s_MainTexAgain.GetId(), 1);
    EXPECT_EQ(s_NotInterned.GetId(), -1);
    EXPECT_STREQ(s_Color.GetName(), "_Color");
    EXPECT_STREQ(s_Time.GetName(), "_Time");
    EXPECT_EQ(FastPropertyName::GetPendingCount(), 0);
    const int queuedFloodNames = FastPropertyName::kMaxPendingNames - 4;
    for (int i = 0; i < kFloodNames; ++i)
        ASSERT_EQ(s_Flood.names[i].GetId(), i < queuedFloodNames ? 3 : -1) << i;

    FastPropertyName later("_Color");
    EXPECT_EQ(later.GetId(), 2);
    FastPropertyName fresh("_Fresh");
    EXPECT_EQ(fresh.GetId(), 4);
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
    EXPECT_EQ(FastPropertyName("_Fresh").GetId(), 4);
    FastPropertyName::StaticCleanup();
}

TEST_F(FastPropertyNameTable, BuiltinNamesGetTheirTablesTaggedIndex)
{
    const NameAndId cases[] = {
        {"morix_LightColor0", 0x40000000u},
        {"morix_LightColor", 0x40000000u}, // array name: its first element
        {"glstate_light2_position", 0x4000000Au},
        {"_Time", 0x4000004Au},
        {"morix_StereoEyeIndex", 0x40000070u},
        {"morix_MotionVectorsParams", 0x40000074u},
        {"glstate_matrix_projection", 0x80000000u},
        {"morix_WorldToShadow", 0x80000006u},
        {"_World2Shadow", 0x80000006u},
        {"morix_World2Shadow3", 0x80000009u},
        {"_LightMatrix0", 0x8000000Fu},
        {"morix_MatrixNonJitteredVP", 0x80000015u},
        {"white", 0xC0000000u},
        {"bump", 0xC0000007u},
        {"morix_ProbeVolumeSH", 0xC0000016u},
    };
    const int32_t plainBefore = FastPropertyName::GetNextPlainIdForTesting();
    for (const NameAndId& entry : cases)
    {
        // Asked twice: the second answer comes from the map.
        EXPECT_EQ(static_cast<uint32_t>(ShaderPropertyNameToID(entry.name)), entry.id) << entry.name;
        EXPECT_EQ(static_cast<uint32_t>(ShaderPropertyNameToID(entry.name)), entry.id) << entry.name;
    }
    EXPECT_EQ(FastPropertyName::GetNextPlainIdForTesting(), plainBefore);
    // Case matters: these are plain names.
    EXPECT_FALSE(FastPropertyName::IsBuiltinId(ShaderPropertyNameToID("_time")));
    EXPECT_FALSE(FastPropertyName::IsBuiltinId(ShaderPropertyNameToID("Bump")));
}

TEST_F(FastPropertyNameTable, IdsReadBackTheirCurrentName)
{
    const NameAndId cases[] = {
        {"morix_LightPosition2", 0x4000000Au}, // not the older "glstate_light2_position"
        {"morix_WorldToShadow0", 0x80000006u},
        {"morix_CameraToWorld", 0x80000005u},
        {"bump", 0xC0000007u},
        {"morix_MotionVectorsParams", 0x40000074u},
        {"<noninit>", 0x40000075u}, // past the 117 vectors
        {"<noninit>", 0x80000016u}, // past the 22 matrices
        {"<noninit>", 0xC0000017u}, // past the 23 textures
        {"<noninit>", 0xFFFFFFFFu}, // no name, not texture 0x3FFFFFFF
        {"", 0u},
        {"<noninit>", 0x3FFFFFFFu}, // a plain id never given out
    };
    for (const NameAndId& entry : cases)
        EXPECT_STREQ(FastPropertyName::FromId(static_cast<int32_t>(entry.id)).GetName(), entry.name) << std::hex << entry.id;

    // Built-in names read back without a table as well.
    FastPropertyName::StaticCleanup();
    EXPECT_STREQ(FastPropertyName::FromId(static_cast<int32_t>(0xC0000007u)).GetName(), "bump");
    EXPECT_STREQ(FastPropertyName::FromId(1).GetName(), "<noninit>");
}

TEST_F(FastPropertyNameTable, PlainNamesTakeTheNextIdOnce)
{
    const int32_t next = FastPropertyName::GetNextPlainIdForTesting();
    EXPECT_EQ(ShaderPropertyNameToID(""), 0);
    EXPECT_EQ(ShaderPropertyNameToID("<noninit>"), -1);
    EXPECT_EQ(FastPropertyName::GetNextPlainIdForTesting(), next);

    const int32_t first = ShaderPropertyNameToID("_PlainOne");
    EXPECT_EQ(first, next);
    EXPECT_EQ(ShaderPropertyNameToID("_PlainOne"), first);
    EXPECT_EQ(FastPropertyName::GetNextPlainIdForTesting(), next + 1);
    EXPECT_STREQ(FastPropertyName::FromId(first).GetName(), "_PlainOne");

    // The id's old value plays no part: a built-in id set to a new name gets a plain id, and
    // that name does not read back as the built-in.
    FastPropertyName property("_Time");
    ASSERT_TRUE(property.IsBuiltinVector());
    property.SetName("_NotTime");
    EXPECT_EQ(property.GetId(), next + 1);
    EXPECT_STREQ(property.GetName(), "_NotTime");
    property.SetName("bump");
    EXPECT_TRUE(property.IsBuiltinTexture());
    EXPECT_EQ(property.GetIndex(), 7);
    property.SetName(nullptr);
    EXPECT_EQ(property.GetId(), -1);
}

TEST(FastPropertyName, IdQueriesTestNoNameFirst)
{
    const struct
    {
        uint32_t id;
        bool builtin, vector, matrix, texture;
        int32_t index;
    } cases[] = {
        {0xFFFFFFFFu, false, false, false, false, 0x3FFFFFFF},
        {0u, false, false, false, false, 0},
        {0x3FFFFFFFu, false, false, false, false, 0x3FFFFFFF},
        {0x4000004Au, true, true, false, false, 74},
        {0x80000006u, true, false, true, false, 6},
        {0xC0000007u, true, false, false, true, 7},
        {0xFFFFFFFEu, true, false, false, true, 0x3FFFFFFE},
    };
    for (const auto& entry : cases)
    {
        const FastPropertyName property = FastPropertyName::FromId(static_cast<int32_t>(entry.id));
        EXPECT_EQ(property.IsBuiltin(), entry.builtin) << std::hex << entry.id;
        EXPECT_EQ(property.IsBuiltinVector(), entry.vector) << std::hex << entry.id;
        EXPECT_EQ(property.IsBuiltinMatrix(), entry.matrix) << std::hex << entry.id;
        EXPECT_EQ(property.IsBuiltinTexture(), entry.texture) << std::hex << entry.id;
        EXPECT_EQ(property.GetIndex(), entry.index) << std::hex << entry.id;
    }
    static_assert(FastPropertyName::MakeBuiltinMatrixId(21) == static_cast<int32_t>(0x80000015u));
}

TEST_F(FastPropertyNameTable, ThreadsAgreeOnOneIdPerName)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 1000;
    const int32_t next = FastPropertyName::GetNextPlainIdForTesting();
    std::vector<std::vector<int32_t>> shared(kThreads), own(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &shared, &own] {
            for (int i = 0; i < kNames; ++i)
            {
                // Each thread walks the shared names from another start, so that threads meet
                // on new names.
                const int sharedIndex = (i + t * 125) % kNames;
                shared[t].push_back(ShaderPropertyNameToID(("_Shared" + std::to_string(sharedIndex)).c_str()));
                own[t].push_back(ShaderPropertyNameToID(("_Own" + std::to_string(t) + "_" + std::to_string(i)).c_str()));
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(FastPropertyName::GetNextPlainIdForTesting(), next + kNames + kThreads * kNames);
    std::set<int32_t> distinct;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kNames; ++i)
        {
            const int sharedIndex = (i + t * 125) % kNames;
            ASSERT_EQ(shared[t][i], shared[0][sharedIndex]) << t << " " << i;
            ASSERT_EQ(FastPropertyName::FromId(shared[t][i]).GetName(), "_Shared" + std::to_string(sharedIndex));
            ASSERT_EQ(FastPropertyName::FromId(own[t][i]).GetName(), "_Own" + std::to_string(t) + "_" + std::to_string(i));
            distinct.insert(own[t][i]);
        }
    for (int i = 0; i < kNames; ++i)
        distinct.insert(shared[0][i]);
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kNames + kThreads * kNames));
}

TEST_F(FastPropertyNameTable, HashesNamesAndFindsTheLastMatchInNameOrder)
{
    EXPECT_EQ(HashPropertyName("abc"), 0x052441C2u);
    EXPECT_EQ(HashPropertyName(""), 0u);
    EXPECT_EQ(HashPropertyName(nullptr), 0u);
    // The CRC-32 of "123456789" is 0xCBF43926: the top four bits go.
    EXPECT_EQ(HashPropertyName("123456789"), 0x0BF43926u);

    // "plumless" and "buckeroo" share a CRC-32; "plumless" is later in strcmp order, whichever
    // was interned first.
    ASSERT_EQ(HashPropertyName("plumless"), HashPropertyName("buckeroo"));
    int32_t id = 5;
    FindPropertyNameByHash(id, HashPropertyName("plumless"));
    EXPECT_EQ(id, -1);
    const int32_t plumless = ShaderPropertyNameToID("plumless");
    const int32_t buckeroo = ShaderPropertyNameToID("buckeroo");
    ASSERT_NE(plumless, buckeroo);
    FindPropertyNameByHash(id, HashPropertyName("buckeroo"));
    EXPECT_EQ(id, plumless);
    FindPropertyNameByHash(id, HashPropertyName("_Color"));
    EXPECT_EQ(id, s_Color.GetId());
    FindPropertyNameByHash(id, HashPropertyName("never interned here"));
    EXPECT_EQ(id, -1);

    // Built-in names are found once they were interned, with their tagged id.
    FindPropertyNameByHash(id, HashPropertyName("morix_StereoEyeIndex"));
    EXPECT_EQ(id, -1);
    ShaderPropertyNameToID("morix_StereoEyeIndex");
    FindPropertyNameByHash(id, HashPropertyName("morix_StereoEyeIndex"));
    EXPECT_EQ(static_cast<uint32_t>(id), 0x40000070u);

    FastPropertyName::StaticCleanup();
    FindPropertyNameByHash(id, HashPropertyName("abc"));
    EXPECT_EQ(id, -1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
