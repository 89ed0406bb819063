#include "Runtime/UserInput/NamedJoystickRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
int s_WindowJoystickCount = 0;
int s_Refreshes = 0;

void TwoWindowJoysticks(dynamic_array<String>& names)
{
    ++s_Refreshes;
    for (int i = 0; i < s_WindowJoystickCount; ++i)
        names.push_back(String("Pad"));
}

const WindowJoystickNamesHooks kHooks = {&TwoWindowJoysticks};

class NamedJoystickRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_WindowJoystickCount = 2;
        s_Refreshes = 0;
        SetWindowJoystickNamesHooks(&kHooks);
    }
    void TearDown() override { SetWindowJoystickNamesHooks(nullptr); }
};

TEST_F(NamedJoystickRegistryTest, NamedJoysticksFollowTheWindowLayersJoysticks)
{
    NamedJoystickRegistry registry;
    EXPECT_EQ(registry.GetOrAdd("Left Controller"), 2);
    EXPECT_EQ(registry.GetOrAdd("Right Controller"), 3);
    EXPECT_EQ(registry.GetOrAdd("Left Controller"), 2);
    EXPECT_EQ(registry.Find("Right Controller"), 3);
    EXPECT_EQ(registry.Find("right controller"), -1);
    EXPECT_EQ(registry.Find(nullptr), -1);
    EXPECT_EQ(registry.GetOrAdd(nullptr), -1);
    // The window layer's list is refreshed at most once a second.
    EXPECT_EQ(s_Refreshes, 1);
}

TEST_F(NamedJoystickRegistryTest, WithoutAWindowLayerIndicesStartAtZero)
{
    SetWindowJoystickNamesHooks(nullptr);
    NamedJoystickRegistry registry;
    EXPECT_EQ(registry.GetOrAdd("Only"), 0);
}

TEST_F(NamedJoystickRegistryTest, NamesListDisconnectedEntriesAsEmpty)
{
    NamedJoystickRegistry registry;
    registry.GetOrAdd("A");
    registry.GetOrAdd("B");
    registry.SetConnected("A", false);
    dynamic_array<String> names;
    names.push_back(String("stale"));
    registry.GetNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].empty());
    EXPECT_STREQ(names[1].c_str(), "B");
    registry.SetConnected("A", true);
    registry.GetNames(names);
    EXPECT_STREQ(names[0].c_str(), "A");
}

TEST_F(NamedJoystickRegistryTest, TheProcessRegistryExistsAfterStartUp) { EXPECT_NE(GetNamedJoystickRegistry(), nullptr); }
} // namespace MORIX_TEST_LOCAL
} // namespace morix
