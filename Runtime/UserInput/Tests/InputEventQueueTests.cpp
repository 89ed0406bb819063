/*
 * Checks the input event queue on short sequences: which records Push accepts, what PopFront
 * writes to its target, and how lookup by display and erasing by index behave. Records are told
 * apart by keyCode, and the command name shows that text travels with its record. Most tests use a
 * queue of their own; the last one uses the shared process queue.
 */
#include "Runtime/UserInput/InputEventQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The key code is narrowed to 16 bits, so keep test values within 0 to 65535.
InputEvent Event(InputEvent::Type type, int display = 0, int keyCode = 0)
{
    InputEvent event(display);
    event.type = type;
    event.keyCode = static_cast<uint16_t>(keyCode);
    return event;
}

// Reads from front to back without removing anything, so the queue can still be checked
// afterwards.
std::vector<int> KeyCodes(InputEventQueue& queue)
{
    std::vector<int> codes;
    for (int i = 0; i < queue.GetCount(); ++i)
        codes.push_back(queue.GetEvent(i).keyCode);
    return codes;
}

TEST(InputEventQueue, IgnoredAndMouseEnterRecordsNeverEnter)
{
    InputEventQueue queue;
    // A record whose type was never set counts as ignored and is dropped. Used records, pushed
    // below, are kept.
    queue.Push(InputEvent(0));
    queue.Push(Event(InputEvent::kMouseEnterWindow));
    EXPECT_EQ(queue.GetCount(), 0);
    queue.Push(Event(InputEvent::kMouseLeaveWindow));
    queue.Push(Event(InputEvent::kUsed));
    EXPECT_EQ(queue.GetCount(), 2);
}

// The target must be untouched on failure, its name included, so a caller can keep its previous
// event.
TEST(InputEventQueue, PopOnAnEmptyQueueLeavesTheTargetAlone)
{
    InputEventQueue queue;
    InputEvent target = Event(InputEvent::kKeyDown, 4, 97);
    target.SetCommandName("kept");
    EXPECT_FALSE(queue.PopFront(target));
    EXPECT_EQ(target.keyCode, 97);
    EXPECT_EQ(target.displayIndex, 4);
    EXPECT_STREQ(target.GetCommandName(), "kept");
}

TEST(InputEventQueue, PopTakesTheFrontWithItsName)
{
    InputEventQueue queue;
    InputEvent first = Event(InputEvent::kValidateCommand, 0, 1);
    first.SetCommandName("Copy");
    queue.Push(first);
    queue.Push(Event(InputEvent::kKeyDown, 0, 2));
    InputEvent target(0);
    // The old name shows that a pop replaces the target's text too.
    target.SetCommandName("old");
    ASSERT_TRUE(queue.PopFront(target));
    EXPECT_EQ(target.keyCode, 1);
    EXPECT_STREQ(target.GetCommandName(), "Copy");
    EXPECT_EQ(queue.GetCount(), 1);
}

TEST(InputEventQueue, FindLastForDisplayScansFromTheBack)
{
    InputEventQueue queue;
    queue.Push(Event(InputEvent::kKeyDown, 0, 1));
    queue.Push(Event(InputEvent::kKeyDown, 1, 2));
    queue.Push(Event(InputEvent::kKeyDown, 0, 3));
    ASSERT_NE(queue.FindLastForDisplay(0), nullptr);
    // Display 0 has codes 1 and 3, and the later one is returned.
    EXPECT_EQ(queue.FindLastForDisplay(0)->keyCode, 3);
    EXPECT_EQ(queue.FindLastForDisplay(1)->keyCode, 2);
    EXPECT_EQ(queue.FindLastForDisplay(2), nullptr);
}

TEST(InputEventQueue, ErasingHighestFirstKeepsTheOthersInOrder)
{
    InputEventQueue queue;
    for (int code = 0; code < 5; ++code)
    {
        InputEvent event = Event(InputEvent::kKeyDown, 0, code);
        event.SetCommandName(std::to_string(code).c_str());
        queue.Push(event);
    }
    // Erasing shifts later records down. Taking 3 and then 1 leaves 0, 2, 4; taking 1 first would
    // move code 4 to index 3 and remove it instead of 3.
    queue.Erase(3);
    queue.Erase(1);
    EXPECT_EQ(KeyCodes(queue), (std::vector<int>{0, 2, 4}));
    EXPECT_STREQ(queue.GetEvent(1).GetCommandName(), "2");
    queue.Clear();
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST(InputEventQueue, TheProcessQueueExistsFromStartUp)
{
    InputEventQueue& queue = GetInputEventQueue();
    // Other code in the process may have left events here, so the count is only meaningful after
    // clearing; the final Clear leaves nothing behind.
    queue.Clear();
    queue.Push(Event(InputEvent::kKeyUp));
    EXPECT_EQ(GetInputEventQueue().GetCount(), 1);
    queue.Clear();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
