/*
 * Takes the version texts apart and checks that they agree with each other, with the revision
 * number and with the version path. No particular version is expected, so the tests hold from
 * build to build.
 */
#include "Foundation/Utilities/BuildInformation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace morix
{
TEST(BuildInformation, VersionTextsShareTheVersionAndRevision)
{
    const std::string full = GetEngineVersionString();
    const std::string joined = GetEngineVersionWithRevision();
    const size_t space = full.find(" (");
    ASSERT_NE(space, std::string::npos);
    ASSERT_EQ(full.back(), ')');
    const std::string version = full.substr(0, space);
    // Skips the blank and bracket in front and drops the closing one. For "1.2.3 (abcdef)", size
    // 14 and space 5, it takes 14 - 5 - 3 = 6 characters from position 7.
    const std::string revision = full.substr(space + 2, full.size() - space - 3);
    EXPECT_FALSE(version.empty());
    EXPECT_GE(revision.size(), 6u);
    EXPECT_EQ(joined, version + "_" + revision);
    EXPECT_EQ(GetEngineVersionWithoutRevision(), version);
    EXPECT_EQ(GetBuildRevisionNumber(), static_cast<uint32_t>(std::strtoul(revision.substr(0, 6).c_str(), nullptr, 16)));
}

TEST(BuildInformation, VersionPathHasThreeComponentsWithThePlatform)
{
    const std::string path = GetEngineVersionPath();
    const size_t first = path.find('/');
    const size_t second = path.find('/', first + 1);
    // Without a first slash, first + 1 wraps to 0 and this search fails too, so one check covers
    // both.
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(path.find('/', second + 1), std::string::npos);
    EXPECT_EQ(path.substr(first + 1, second - first - 1), "linux");
    EXPECT_EQ(std::string(GetEngineVersionString()).rfind(path.substr(0, first), 0), 0u) << "major.minor leads the version";
    EXPECT_FALSE(path.substr(second + 1).empty());
}

TEST(BuildInformation, BuildTimeIsARecentUnixTime)
{
    // After 2024-01-01 and not in the far future.
    EXPECT_GT(GetBuildTime(), 1704067200u);
    EXPECT_LT(GetBuildTime(), 4102444800u);
}
} // namespace morix
