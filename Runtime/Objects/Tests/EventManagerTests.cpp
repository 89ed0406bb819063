/*
 * Tests the per-object event callbacks: their order, what happens when a callback changes the list
 * it is being called from, and whether entries return to the pool. Hooks passed as user data name
 * themselves in a Recorder, so a whole walk can be compared as a list of strings. Entries come
 * from the shared event manager, whose count of live entries is compared with the count taken
 * before the test.
 */
#include "Runtime/Objects/Events/EventManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class EventTarget : public Object
{
public:
    explicit EventTarget(MemoryLabel label) : Object(label) {}
};

// Collects one string per call, the hook's name and the event's number, such as "C 1", in the
// order the calls happen.
struct Recorder
{
    std::vector<std::string> calls;
};

// The user data of each entry: a name, the recorder, and what the callback does.
struct Hook
{
    // Not owned: the text must outlive the hook, which matters where names are built at run time.
    const char* name;
    Recorder* recorder;
    // When set, the hook whose entry this callback removes from the object being walked; it may be
    // the hook itself.
    Hook* removeDuringCall = nullptr;
    Hook* addDuringCall = nullptr;
};

// A code the object core does not name, as other modules raise: it must pass through unchanged.
constexpr ObjectEventKind kModuleEvent = static_cast<ObjectEventKind>(5);

// Records the call before changing the list, so a hook that removes itself still shows up once.
void Callback(void* userData, Object* object, ObjectEventKind kind)
{
    Hook* hook = static_cast<Hook*>(userData);
    hook->recorder->calls.push_back(std::string(hook->name) + " " + std::to_string(kind));
    if (hook->removeDuringCall != nullptr)
        Object::RemoveEventCallback(object, &Callback, hook->removeDuringCall);
    if (hook->addDuringCall != nullptr)
        Object::AddEventCallback(object, &Callback, hook->addDuringCall);
}

// Compares the manager's live entry count with its value at set-up instead of with zero, because
// the manager is shared and may already hold entries of other objects.
class EventCallbacks : public testing::Test
{
protected:
    void SetUp() override { m_LiveBefore = GetEventManager().GetLiveEntryCount(); }
    void TearDown() override
    {
        // Frees whatever the test left on m_Target, so a test may end with callbacks still
        // registered. The fixture's members are still alive here, as they are destroyed only after
        // TearDown.
        EventManager& events = GetEventManager();
        events.FreeList(m_Target.GetEventList());
        EXPECT_EQ(events.GetLiveEntryCount(), m_LiveBefore) << "every entry went back to the pool";
    }

    EventTarget m_Target{kMemBaseObject};
    Recorder m_Recorder;
    uint32_t m_LiveBefore = 0;
};

TEST_F(EventCallbacks, CallbacksRunFromNewestToOldest)
{
    Hook a{"A", &m_Recorder}, b{"B", &m_Recorder}, c{"C", &m_Recorder};
    for (Hook* hook : {&a, &b, &c})
        Object::AddEventCallback(&m_Target, &Callback, hook);
    Object::InvokeEvent(&m_Target, kObjectEventBecameInvisible);
    EXPECT_EQ(m_Recorder.calls, (std::vector<std::string>{"C 1", "B 1", "A 1"}));
    for (Hook* hook : {&a, &b, &c})
        Object::RemoveEventCallback(&m_Target, &Callback, hook);
    // Removing the last entry must leave a null list, not an empty one.
    EXPECT_EQ(m_Target.GetEventList(), nullptr);
}

TEST_F(EventCallbacks, ChangesMadeByCallbacksDuringAWalk)
{
    // Entries are added A, B, C and so called C, B, A.
    struct Case
    {
        const char* what;
        int remover; // index of the hook that removes, -1 for none
        int removed; // index of the hook it removes
        int adder;   // index of the hook that adds D, -1 for none
        std::vector<std::string> firstWalk;
        std::vector<std::string> secondWalk;
    };
    // For the second row, hook 2 (C) runs first and removes hook 1 (B), so the walk goes on to A
    // and gives "C 0", "A 0". In the last row the remover is -1, so its removed index is not used;
    // B adds D, which is seen only in the second walk, and first because it is newest.
    const Case cases[] = {
        {"a callback removing itself is called once", 1, 1, -1, {"C 0", "B 0", "A 0"}, {"C 0", "A 0"}},
        {"removing the next entry prevents its call", 2, 1, -1, {"C 0", "A 0"}, {"C 0", "A 0"}},
        {"removing an entry already called", 1, 2, -1, {"C 0", "B 0", "A 0"}, {"B 0", "A 0"}},
        {"removing an entry two ahead prevents its call", 2, 0, -1, {"C 0", "B 0"}, {"C 0", "B 0"}},
        {"an entry added during a walk waits for the next", -1, 0, 1, {"C 0", "B 0", "A 0"}, {"D 0", "C 0", "B 0", "A 0"}},
    };
    for (const Case& c : cases)
    {
        Recorder recorder;
        Hook hooks[4] = {{"A", &recorder}, {"B", &recorder}, {"C", &recorder}, {"D", &recorder}};
        if (c.remover >= 0)
            hooks[c.remover].removeDuringCall = &hooks[c.removed];
        if (c.adder >= 0)
            hooks[c.adder].addDuringCall = &hooks[3];
        EventTarget target(kMemBaseObject);
        for (int i = 0; i < 3; ++i)
            Object::AddEventCallback(&target, &Callback, &hooks[i]);

        Object::InvokeEvent(&target, kObjectEventBecameVisible);
        EXPECT_EQ(recorder.calls, c.firstWalk) << c.what;
        // The second walk must only show the list the first one left. With the hooks still armed,
        // B in the last row would add D a second time.
        for (Hook& hook : hooks)
            hook.removeDuringCall = hook.addDuringCall = nullptr;
        recorder.calls.clear();
        Object::InvokeEvent(&target, kObjectEventBecameVisible);
        EXPECT_EQ(recorder.calls, c.secondWalk) << c.what;

        // TearDown frees only the fixture's m_Target, so this local target's list has to be freed
        // here before the count is compared.
        GetEventManager().FreeList(target.GetEventList());
        EXPECT_EQ(GetEventManager().GetLiveEntryCount(), m_LiveBefore) << c.what;
    }
}

TEST_F(EventCallbacks, LongListsSurviveRemovalsDuringTheWalk)
{
    // More entries than the walk keeps inline; every other callback removes the entry after it.
    constexpr int kCount = 40;
    // Sized up front and never grown: the entries hold pointers into hooks, and the hooks hold
    // pointers into the strings of names, so neither vector may reallocate.
    std::vector<Hook> hooks(kCount, Hook{"h", &m_Recorder});
    std::vector<std::string> names(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        names[i] = std::to_string(i);
        hooks[i].name = names[i].c_str();
    }
    for (int i = 0; i < kCount; ++i)
        Object::AddEventCallback(&m_Target, &Callback, &hooks[i]);
    // Called from 39 down; 39 removes 38, 37 removes 36, ...
    for (int i = kCount - 1; i > 0; i -= 2)
        hooks[i].removeDuringCall = &hooks[i - 1];
    Object::InvokeEvent(&m_Target, kModuleEvent);
    // Only the odd hooks are called, from 39 down to 1, because each of them removes its even
    // neighbour just before that one's turn.
    std::vector<std::string> expected;
    for (int i = kCount - 1; i > 0; i -= 2)
        expected.push_back(names[i] + " 5");
    EXPECT_EQ(m_Recorder.calls, expected);
    // 40 entries were added and 20 removed during the walk, so 20 are left for TearDown to free.
    EXPECT_EQ(GetEventManager().GetLiveEntryCount(), m_LiveBefore + kCount / 2);
}

// Entries are matched by function and user data together, and registering the same pair again is
// not merged with the first.
TEST_F(EventCallbacks, SamePairTwiceGivesTwoEntriesAndRemovalTakesOne)
{
    Hook a{"A", &m_Recorder}, other{"other", &m_Recorder};
    Object::AddEventCallback(&m_Target, &Callback, &a);
    Object::AddEventCallback(&m_Target, &Callback, &a);
    EXPECT_TRUE(Object::HasEventCallback(&m_Target, &Callback, &a));
    EXPECT_FALSE(Object::HasEventCallback(&m_Target, &Callback, &other));
    // The function matches but the user data does not, so this must leave both entries in place,
    // as the two calls recorded next show.
    Object::RemoveEventCallback(&m_Target, &Callback, &other);
    Object::InvokeEvent(&m_Target, kModuleEvent);
    EXPECT_EQ(m_Recorder.calls, (std::vector<std::string>{"A 5", "A 5"}));

    Object::RemoveEventCallback(&m_Target, &Callback, &a);
    EXPECT_TRUE(Object::HasEventCallback(&m_Target, &Callback, &a));
    Object::RemoveEventCallback(&m_Target, &Callback, &a);
    EXPECT_FALSE(Object::HasEventCallback(&m_Target, &Callback, &a));
    Object::InvokeEvent(&m_Target, kModuleEvent);
    // Still the two calls from the first event: the second found no entries.
    EXPECT_EQ(m_Recorder.calls.size(), 2u);
}

TEST_F(EventCallbacks, EmptyListsAndNullArgumentsAreHarmless)
{
    Object::InvokeEvent(&m_Target, kObjectEventDestroyed);
    Object::InvokeEvent(nullptr, kObjectEventDestroyed);
    // No entry was registered with null user data, so there is nothing to remove and the call must
    // simply return.
    Object::RemoveEventCallback(&m_Target, &Callback, nullptr);
    GetEventManager().FreeList(nullptr);
    EXPECT_FALSE(Object::HasEventCallback(nullptr, &Callback, nullptr));
    EXPECT_TRUE(m_Recorder.calls.empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
