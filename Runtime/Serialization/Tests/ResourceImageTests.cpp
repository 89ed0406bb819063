/*
 * Writes a 5000-byte file into a fresh temporary folder and checks that a ResourceImage built from
 * its path holds the same bytes without logging, while one built from a path that doesn't exist
 * has size 0 and logs a message.
 */
#include "Runtime/Serialization/ResourceImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(ResourceImage, HoldsTheWholeFileOrReportsTheShortfall)
{
    test::ExpectedLogRecords expected({"Resource image couldn't be loaded completely"});
    // mkdtemp overwrites the XXXXXX in place, so this has to be a writable array and not a pointer
    // to a literal.
    char folder[] = "/tmp/morix-resource-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/level0.resS";
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content.push_back(static_cast<char>('a' + i % 26));
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);

    test::LogCapture log;
    ResourceImage image(String(path.c_str()));
    ASSERT_EQ(image.GetSize(), content.size());
    EXPECT_EQ(std::memcmp(image.GetData(), content.data(), content.size()), 0);
    EXPECT_TRUE(log.Messages().empty());

    ResourceImage missing(String((std::string(folder) + "/missing.resS").c_str()));
    EXPECT_EQ(missing.GetSize(), 0u);
    EXPECT_TRUE(log.Contains("Resource image couldn't be loaded completely"));
    // rmdir removes only an empty folder, so the file goes first.
    std::remove(path.c_str());
    rmdir(folder);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
