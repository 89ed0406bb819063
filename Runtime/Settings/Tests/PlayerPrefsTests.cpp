#include "Runtime/Settings/PlayerPrefs.h"

#include <gtest/gtest.h>

namespace morix
{
namespace
{
class PlayerPrefsTest : public testing::Test
{
protected:
    void TearDown() override { PlayerPrefs::DeleteAll(); }
};

TEST_F(PlayerPrefsTest, ASetReplacesWhateverTheKeyHeld)
{
    const String key("Screenmanager Resolution Width");
    EXPECT_FALSE(PlayerPrefs::HasKey(key));
    EXPECT_EQ(PlayerPrefs::GetInt(key, 7), 7);
    EXPECT_TRUE(PlayerPrefs::SetInt(key, 1920));
    EXPECT_EQ(PlayerPrefs::GetInt(key), 1920);
    EXPECT_TRUE(PlayerPrefs::SetString(key, String("wide")));
    EXPECT_EQ(PlayerPrefs::GetInt(key, -1), -1);
    EXPECT_STREQ(PlayerPrefs::GetString(key).c_str(), "wide");
    EXPECT_TRUE(PlayerPrefs::SetFloat(key, 0.5f));
    EXPECT_STREQ(PlayerPrefs::GetString(key, String("other type")).c_str(), "other type");
    EXPECT_EQ(PlayerPrefs::GetFloat(key), 0.5f);
}

TEST_F(PlayerPrefsTest, KeysAreExactAndCanBeDeleted)
{
    PlayerPrefs::SetInt(String("a"), 1);
    PlayerPrefs::SetInt(String("A"), 2);
    EXPECT_EQ(PlayerPrefs::GetInt(String("a")), 1);
    EXPECT_EQ(PlayerPrefs::GetInt(String("A")), 2);
    PlayerPrefs::DeleteKey(String("a"));
    EXPECT_FALSE(PlayerPrefs::HasKey(String("a")));
    EXPECT_TRUE(PlayerPrefs::HasKey(String("A")));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey(String("A")));
}
} // namespace
} // namespace morix
