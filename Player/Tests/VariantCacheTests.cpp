// The cache of the sample-game builder's games (Fixtures/VariantCache.h), with a stand-in
// builder that counts its runs: an entry is reused only for the same key, replaced when stale,
// never kept after a failed build, and never seen half-written by a concurrent request.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Player/Tests/Fixtures/TestRunFolder.h"
#include "Player/Tests/Fixtures/VariantCache.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;
using namespace test::variant_cache;

// A stand-in builder: writes "game/data" holding the text, in chunks with pauses between them
// when asked, so that a concurrent reader would see a part of it.
struct StandInBuilder
{
    std::string text;
    bool succeeds = true;
    int chunks = 1;
    std::atomic<int> runs{0};

    bool operator()(const fs::path& folder)
    {
        ++runs;
        fs::create_directories(folder / "game");
        std::ofstream file(folder / "game" / "data", std::ios::binary);
        for (int chunk = 0; chunk < chunks; ++chunk)
        {
            file << text << std::flush;
            if (chunks > 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return succeeds;
    }
};

const std::string kGeneration = "generation 1\n";

class VariantCache : public testing::Test
{
protected:
    // The game's data as `use` saw it; the key is the generation's and the given text.
    std::string Request(const std::string& key, StandInBuilder& builder, const std::string& generation = kGeneration)
    {
        std::string seen;
        WithEntry(cache, generation, generation + key, std::ref(builder),
                  [&](const fs::path& game) { seen = ReadText(game / "game" / "data"); });
        return seen;
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(cache))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TestRunFolder folder{"variant_cache"};
    const fs::path cache = folder.Path() / "cache";
};

TEST_F(VariantCache, TheSameKeyReusesTheEntryAndAnotherBuildsAgain)
{
    StandInBuilder builder{"first"};
    EXPECT_EQ(Request("key a", builder), "first");
    builder.text = "second";
    EXPECT_EQ(Request("key a", builder), "first");
    EXPECT_EQ(builder.runs.load(), 1);
    EXPECT_EQ(Request("key b", builder), "second");
    EXPECT_EQ(builder.runs.load(), 2);
    // Only the two entries remain, each with its key beside the game: no building folder.
    EXPECT_EQ(Entries().size(), 2u);
    EXPECT_EQ(ReadText(cache / EntryName(kGeneration + "key a") / kKeyFile), kGeneration + "key a");
}

// An entry under the key's name that holds another key (an older builder's, or no key at all
// when it was never completed) is not taken: it is built again and replaced.
TEST_F(VariantCache, AnEntryWithAnotherKeyIsReplaced)
{
    for (const char* storedKey : {"key from an older builder", ""})
    {
        SCOPED_TRACE(storedKey);
        const fs::path entry = cache / EntryName(kGeneration + "key");
        fs::remove_all(cache);
        fs::create_directories(entry / "game");
        std::ofstream(entry / "game" / "data") << "old game";
        if (*storedKey != '\0')
            std::ofstream(entry / kKeyFile) << kGeneration << storedKey;
        StandInBuilder builder{"new game"};
        EXPECT_EQ(Request("key", builder), "new game");
        EXPECT_EQ(builder.runs.load(), 1);
        EXPECT_EQ(ReadText(entry / kKeyFile), kGeneration + "key");
        EXPECT_EQ(ReadText(entry / "game" / "data"), "new game");
    }
}

// A failed build is shown to the caller (the test sees what the builder wrote) but not kept.
TEST_F(VariantCache, AFailedBuildIsNotKept)
{
    StandInBuilder failing{"broken", false};
    std::string seen;
    EXPECT_FALSE(WithEntry(cache, kGeneration, kGeneration + "key", std::ref(failing),
                           [&](const fs::path& f) { seen = ReadText(f / "game" / "data"); }));
    EXPECT_EQ(seen, "broken");
    EXPECT_FALSE(fs::exists(cache / EntryName(kGeneration + "key")));
    EXPECT_TRUE(fs::is_empty(cache));
    StandInBuilder builder{"whole"};
    EXPECT_EQ(Request("key", builder), "whole");
    EXPECT_EQ(builder.runs.load(), 1);
}

// A miss removes the entries of other generations (an older build's games), and only those: the
// same generation's other games and another request's building folder stay.
TEST_F(VariantCache, AMissRemovesTheEntriesOfOlderGenerations)
{
    StandInBuilder builder{"game"};
    Request("a", builder);
    Request("b", builder);
    fs::create_directories(cache / "building_other");
    const std::string newer = "generation 2\n";
    Request("c", builder, newer);
    std::vector<std::string> left = {EntryName(newer + "c"), "building_other"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Entries(), left);
    Request("d", builder, newer);
    EXPECT_EQ(Entries().size(), 3u);
    EXPECT_TRUE(fs::exists(cache / EntryName(newer + "c") / kKeyFile));
}

// Requests of one key at once (as shards do): each sees the whole game, and one entry is left.
TEST_F(VariantCache, ConcurrentRequestsEachSeeAWholeGame)
{
    constexpr int kRequests = 6;
    StandInBuilder builder{std::string(4096, 'g'), true, 16};
    const std::string whole(4096 * 16, 'g');
    std::vector<std::string> seen(kRequests);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRequests; ++i)
        threads.emplace_back([&, i] { seen[i] = Request("key", builder); });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kRequests; ++i)
        EXPECT_TRUE(seen[i] == whole) << "request " << i << " saw " << seen[i].size() << " bytes";
    EXPECT_GE(builder.runs.load(), 1);
    EXPECT_EQ(Entries(), std::vector<std::string>{EntryName(kGeneration + "key")});
}

// The key changes with each input the builder's output depends on: an option, a file named by an
// option or listed (rewritten, even at the same size), a file added to a listed folder.
TEST_F(VariantCache, TheKeyFollowsEveryInput)
{
    const fs::path scene = folder.Path() / "scene.txt";
    const fs::path builderFile = folder.Path() / "builder";
    const fs::path sources = folder.Path() / "sources";
    fs::create_directories(sources);
    std::ofstream(scene) << "one";
    std::ofstream(builderFile) << "builder";
    std::ofstream(sources / "a.json") << "{}";
    const auto key = [&](const std::vector<std::string>& options) {
        return KeyText(Generation({builderFile.string()}, {sources.string()}), "Game", options);
    };
    const std::string base = key({"--scene", scene.string()});
    EXPECT_EQ(key({"--scene", scene.string()}), base);
    EXPECT_NE(KeyText(Generation({builderFile.string()}, {sources.string()}), "Other", {"--scene", scene.string()}), base);
    EXPECT_NE(key({"--scene", scene.string(), "--no-splash"}), base);
    const auto later = [](const fs::path& path) { fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1)); };
    for (const fs::path& changed : {scene, builderFile, sources / "a.json"})
    {
        SCOPED_TRACE(changed.string());
        const std::string before = key({"--scene", scene.string()});
        later(changed);
        EXPECT_NE(key({"--scene", scene.string()}), before);
    }
    const std::string before = key({"--scene", scene.string()});
    std::ofstream(sources / "b.json") << "{}";
    EXPECT_NE(key({"--scene", scene.string()}), before);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
