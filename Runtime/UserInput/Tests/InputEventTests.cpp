#include "Runtime/UserInput/InputEvent.h"

#include <gtest/gtest.h>

#include <cstring>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(InputEvent, NewRecordIsIgnoredAndEmptyOnItsDisplay)
{
    const InputEvent event(3);
    EXPECT_EQ(event.type, InputEvent::kIgnore);
    EXPECT_EQ(event.displayIndex, 3);
    EXPECT_EQ(event.mousePosition.x, 0.0f);
    EXPECT_EQ(event.delta.y, 0.0f);
    EXPECT_EQ(event.button, 0);
    EXPECT_EQ(event.modifiers, 0u);
    EXPECT_EQ(event.clickCount, 0);
    EXPECT_EQ(event.character, 0);
    EXPECT_EQ(event.keyCode, 0);
    EXPECT_EQ(event.GetCommandName(), nullptr);
    EXPECT_FALSE(event.keyRepeat);
}

TEST(InputEvent, CopiesOwnTheirCommandNames)
{
    InputEvent event(0);
    event.type = InputEvent::kExecuteCommand;
    event.SetCommandName("Copy");
    event.keyCode = 99;
    const InputEvent copy(event);
    ASSERT_NE(copy.GetCommandName(), nullptr);
    EXPECT_STREQ(copy.GetCommandName(), "Copy");
    EXPECT_NE(copy.GetCommandName(), event.GetCommandName());
    EXPECT_EQ(copy.keyCode, 99);
    EXPECT_EQ(copy.type, InputEvent::kExecuteCommand);
}

TEST(InputEvent, AssigningARecordWithoutANameDropsTheTargetsName)
{
    InputEvent named(0);
    named.SetCommandName("Paste");
    const InputEvent plain(2);
    named = plain;
    EXPECT_EQ(named.GetCommandName(), nullptr);
    EXPECT_EQ(named.displayIndex, 2);
}

TEST(InputEvent, SelfAssignmentKeepsTheName)
{
    InputEvent event(0);
    event.SetCommandName("SelectAll");
    InputEvent& alias = event;
    event = alias;
    ASSERT_NE(event.GetCommandName(), nullptr);
    EXPECT_STREQ(event.GetCommandName(), "SelectAll");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
