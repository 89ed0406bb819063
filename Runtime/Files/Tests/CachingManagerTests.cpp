#include "Runtime/Files/Caching/CachingManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Files/PlayerFolders.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace
{
std::vector<std::string> HashTexts(const dynamic_array<Hash128>& hashes)
{
    std::vector<std::string> texts;
    for (const Hash128& hash : hashes)
        texts.push_back(Hash128ToString(hash).c_str());
    return texts;
}

const char kVersionA[] = "0100000000000000000000000000000f";
const char kVersionB[] = "0200000000000000000000000000000e";
const char kVersionC[] = "ff000000000000000000000000000001";
} // namespace

// Handles are never given twice, so a removed cache's handle finds nothing; the default cache
// is the first of the list.
TEST(CachingManager, CachesAreFoundByTheirHandlesUntilRemoved)
{
    test::TempFolder root;
    CachingManager manager;
    manager.Initialize(String(root.Path().c_str()));
    ASSERT_EQ(manager.GetCacheCount(), 1u);
    const DownloadCache* defaultCache = manager.GetDefaultCache();
    ASSERT_NE(defaultCache, nullptr);
    EXPECT_EQ(manager.FindCacheByHandle(defaultCache->handle), defaultCache);
    EXPECT_EQ(defaultCache->name, GetDefaultCacheFolderName());
    EXPECT_STREQ(defaultCache->path.c_str(), (root.Path() + "/" + GetDefaultCacheFolderName().c_str()).c_str());

    const int32_t first = manager.AddCache("/tmp/first");
    const int32_t second = manager.AddCache("/tmp/second");
    EXPECT_NE(first, second);
    ASSERT_NE(manager.FindCacheByHandle(second), nullptr);
    EXPECT_STREQ(manager.FindCacheByHandle(second)->path.c_str(), "/tmp/second");

    EXPECT_TRUE(manager.RemoveCache(first));
    EXPECT_FALSE(manager.RemoveCache(first));
    EXPECT_EQ(manager.FindCacheByHandle(first), nullptr);
    const int32_t third = manager.AddCache("/tmp/third");
    EXPECT_NE(third, first) << "a handle is not given again";
    EXPECT_EQ(manager.GetCacheCount(), 3u);
    EXPECT_EQ(&GetCachingManager(), &GetCachingManager());
    EXPECT_NE(GetCachingManager().GetDefaultCache(), nullptr) << "the first use makes the default cache";
}

// Versions are the folders below the bundle's folder (its name without extension) of every
// cache, merged into one sorted list without duplicates; files and other bundles are not
// versions.
TEST(CachingManager, CachedVersionsOfEveryCacheAreMergedSorted)
{
    test::TempFolder root;
    CachingManager manager;
    manager.Initialize(String(root.Path().c_str()));
    const std::string defaultFolder = manager.GetDefaultCache()->path.c_str();
    const std::string other = root.MakeFolder("Other");
    manager.AddCache(other.c_str());

    std::filesystem::create_directories(defaultFolder + "/level/" + kVersionC);
    std::filesystem::create_directories(defaultFolder + "/level/" + kVersionA);
    std::filesystem::create_directories(other + "/level/" + kVersionB);
    std::filesystem::create_directories(other + "/level/" + std::string(kVersionA).substr(0, 30) + "0F");
    std::filesystem::create_directories(defaultFolder + "/other/" + kVersionB);
    root.WriteFile("Other/level/not-a-version", "file");

    struct Case
    {
        const char* bundleName;
        std::vector<std::string> versions;
    };
    const Case cases[] = {
        {"level", {kVersionA, kVersionB, kVersionC}},
        {"level.bundle", {kVersionA, kVersionB, kVersionC}},
        {"other", {kVersionB}},
        {"missing", {}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<Hash128> versions;
        versions.push_back(Hash128());
        manager.GetCachedVersions(String(c.bundleName), versions);
        std::vector<std::string> expected{std::string(32, '0')};
        expected.insert(expected.end(), c.versions.begin(), c.versions.end());
        EXPECT_EQ(HashTexts(versions), expected) << c.bundleName << ": appended after what the list held";
    }
}

TEST(CachingManager, CacheFoldersOfTheRootLeaveTempOut)
{
    test::TempFolder root;
    CachingManager manager;
    manager.Initialize(String(root.Path().c_str()));
    root.WriteFile("Studio_Game/__info", "1900000000\n");
    root.WriteFile("Studio_Game/level/" + std::string(kVersionA) + "/__data", "12345");
    root.MakeFolder("Temp");
    root.MakeFolder("temp");
    root.WriteFile("loose-file", "x");

    dynamic_array<CacheFolderInfo> folders;
    manager.GetCacheFolders(folders);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_STREQ(folders[0].name.c_str(), "Studio_Game");
    EXPECT_EQ(folders[0].bytesUsed, 11 + 5);
    EXPECT_EQ(folders[0].expirationTime, 1900000000);
    EXPECT_STREQ(folders[1].name.c_str(), "temp") << "only \"Temp\" itself is left out";
    EXPECT_EQ(folders[1].bytesUsed, 0);
    EXPECT_GT(folders[1].expirationTime, 0) << "no __info: as a cache read now would set it";

    CachingManager rootless;
    rootless.Initialize(String(root.Join("missing").c_str()));
    folders.clear();
    rootless.GetCacheFolders(folders);
    EXPECT_TRUE(folders.empty());
}
} // namespace morix
