/*
 * Checks the registry that turns shader tag texts into small integer ids and back. The fixed ids
 * run from 0 to 27 and new texts are numbered from 28 in order of registration, so the tests rely
 * on a fresh registry each time. ShaderTagToID registers a text it has not met, which means that
 * even a comparison can raise the count.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Strings/Formatting.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/FreshShaderRegistries.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using ShaderTags = test::FreshShaderRegistriesTest;

std::string NameOf(ShaderTagID id)
{
    const String name = ShaderTagIDToName(id);
    return std::string(name.c_str(), name.length());
}

TEST_F(ShaderTags, TextsGetTheirWellKnownIdsIgnoringLetterCase)
{
    struct Case
    {
        const char* text;
        ShaderTagID id;
    };
    const Case cases[] = {
        {"", 0},
        {"<invalid>", 0},
        {"LIGHTMODE", 1},
        {"lightmode", 1},
        {"LightMode", 1},
        {"VERTEX", 4},
        {"vertex", 4},
        {"true", 7},
        {"TRUE", 7},
        {"QUEUE", 8},
        {"RenderPipeline", 17},
        // The pass types: present texts keep their ids, the others follow from 18.
        {"ALWAYS", 18},
        {"FORWARDBASE", 19},
        {"FORWARDADD", 20},
        {"PREPASSBASE", 21},
        {"PREPASSFINAL", 22},
        {"DEFERRED", 23},
        {"META", 24},
        {"MOTIONVECTORS", 25},
        {"NEVEREXECUTED", 26},
        {"SRPDefaultUnlit", 27},
        {"shadowcaster", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShaderTagToID(c.text), c.id) << c.text;
    EXPECT_EQ(GetShaderTagCount(), 28);
    EXPECT_EQ(ShaderTagToID("Opaque"), 28);
    EXPECT_EQ(ShaderTagToID("OPAQUE"), 28);
    // Only A to Z fold: other bytes are compared as they are.
    EXPECT_EQ(ShaderTagToID("_x"), ShaderTagToID("_X"));
    // Both pairs differ only by 0x20, the distance between upper and lower case in ASCII, so
    // folding by that bit alone would wrongly merge them.
    EXPECT_NE(ShaderTagToID("\xC4"), ShaderTagToID("\xE4"));
    EXPECT_NE(ShaderTagToID("["), ShaderTagToID("{"));
    EXPECT_NE(ShaderTagToID("Opaque2"), ShaderTagToID("Opaque"));
}

TEST_F(ShaderTags, PassTypesMapToTheirTags)
{
    // Indexed by pass type. The ids are not in rising order because texts such as "Vertex" already
    // had one, while the rest were numbered from 18.
    const ShaderTagID expected[kShaderPassTypeCount] = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26, 27};
    for (int passType = 0; passType < kShaderPassTypeCount; ++passType)
        EXPECT_EQ(GetShaderPassTypeTagID(static_cast<ShaderPassType>(passType)), expected[passType]) << passType;
    EXPECT_EQ(GetShaderPassTypeTagID(kShaderPassTypeCount), 0);
    // The registry keeps the text first registered for an id.
    EXPECT_EQ(NameOf(GetShaderPassTypeTagID(kShaderPassTypeVertex)), "Vertex");
    EXPECT_EQ(NameOf(GetShaderPassTypeTagID(kShaderPassTypeAlways)), "ALWAYS");
}

TEST_F(ShaderTags, IdsNameTheirTextsAndUnknownIdsSaySo)
{
    EXPECT_EQ(NameOf(0), "");
    EXPECT_EQ(NameOf(1), "LIGHTMODE");
    EXPECT_EQ(NameOf(17), "RenderPipeline");
    // 28 is the next free id, unknown until the "Transparent" lookup below registers a text.
    EXPECT_EQ(NameOf(28), "<unknown tag>");
    EXPECT_EQ(NameOf(-3), "<unknown tag>");
    const ShaderTagID id = ShaderTagToID("Transparent");
    EXPECT_EQ(NameOf(id), "Transparent");
}

TEST_F(ShaderTags, ThreadsCreatingTheSameTextsInEitherCaseGetOneIdEach)
{
    constexpr int kThreads = 8;
    constexpr int kTexts = 200;
    std::vector<std::vector<ShaderTagID>> ids(kThreads, std::vector<ShaderTagID>(kTexts));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Holds each thread until all 8 have started, so that the registrations overlap.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int n = 0; n < kTexts; ++n)
            {
                // Each thread covers all 200 texts from a different start: thread 1 begins at 29,
                // thread 7 at 203 % 200 = 3. Each writes only its own row of ids, so the rows need
                // no lock.
                const int text = (n + t * 29) % kTexts;
                ids[t][text] = ShaderTagToID(FormatString(t % 2 == 0 ? "race%d" : "RACE%d", text));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<bool> seen(28 + kTexts, false);
    for (int n = 0; n < kTexts; ++n)
    {
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(ids[t][n], ids[0][n]) << n;
        // These bounds must hold before the id indexes seen. With 200 distinct ids inside 28 to
        // 227, no number was skipped or wasted by a lost race.
        ASSERT_GE(ids[0][n], 28);
        ASSERT_LT(ids[0][n], 28 + kTexts);
        EXPECT_FALSE(seen[ids[0][n]]);
        seen[ids[0][n]] = true;
    }
    EXPECT_EQ(GetShaderTagCount(), 28 + kTexts);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
