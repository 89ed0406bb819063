/*
 * Exercises CallbackList through callbacks that write down each call, so a test can compare the
 * exact sequence of calls with the one it expects. Callbacks with user data write to the trace
 * they are given; plain ones reach theirs through a static pointer that the fixture sets and
 * resets around each test. Further callbacks change the list from inside Invoke, to pin down what
 * a running pass does with added and removed entries. The last test works without the fixture: two
 * threads change a list while a third invokes it, with atomic counters in place of traces.
 */
#include "Foundation/Callbacks/CallbackList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each call appends "<tag>:<argument>" to the trace given as user data, or to a shared
// trace for the plain form.
struct CallTrace
{
    std::vector<std::string> calls;
};

// Plain callbacks receive no user data, so they find their trace through this pointer. It is null
// outside a running fixture test, and RecordPlain does not check it.
CallTrace* s_PlainTrace = nullptr;

void RecordA(void* userData, int value) { static_cast<CallTrace*>(userData)->calls.push_back("A:" + std::to_string(value)); }
void RecordB(void* userData, int value) { static_cast<CallTrace*>(userData)->calls.push_back("B:" + std::to_string(value)); }
void RecordC(void* userData, int value) { static_cast<CallTrace*>(userData)->calls.push_back("C:" + std::to_string(value)); }
void RecordPlain(int value) { s_PlainTrace->calls.push_back("P:" + std::to_string(value)); }
void RecordPlainOther(int value) { s_PlainTrace->calls.push_back("Q:" + std::to_string(value)); }

class CallbackListTest : public testing::Test
{
protected:
    void SetUp() override { s_PlainTrace = &m_Plain; }
    void TearDown() override { s_PlainTrace = nullptr; }

    CallbackList<void(int)> m_List;
    CallTrace m_Trace;
    CallTrace m_Plain;
};

TEST_F(CallbackListTest, InvokeCallsEntriesInRegistrationOrderWithUserDataFirst)
{
    EXPECT_TRUE(m_List.Register(&RecordB, &m_Trace));
    EXPECT_TRUE(m_List.Register(&RecordPlain));
    EXPECT_TRUE(m_List.Register(&RecordA, &m_Trace));

    m_List.Invoke(7);

    EXPECT_EQ(m_Trace.calls, (std::vector<std::string>{"B:7", "A:7"}));
    EXPECT_EQ(m_Plain.calls, (std::vector<std::string>{"P:7"}));
    CallbackListBase::Entry entry;
    // Index 1 is the plain entry. It must say so by its flag as well as by a null pointer, since
    // null is also a possible user data value.
    ASSERT_TRUE(m_List.ReadEntry(1, entry));
    EXPECT_FALSE(entry.hasUserData);
    EXPECT_EQ(entry.userData, nullptr);
    ASSERT_TRUE(m_List.ReadEntry(2, entry));
    EXPECT_TRUE(entry.hasUserData);
    EXPECT_EQ(entry.userData, &m_Trace);
}

TEST_F(CallbackListTest, SixtyFifthRegistrationFillsLastSlotAndSixtySixthIsRefusedWithMessage)
{
    // One trace more than there are slots, so the refused registration has a trace of its own that
    // must stay empty. Distinct traces also show that each slot is called exactly once.
    CallTrace traces[CallbackListBase::kSlotCount + 1];
    for (uint32_t i = 0; i < CallbackListBase::kSlotCount; ++i)
        ASSERT_TRUE(m_List.Register(&RecordA, &traces[i])) << "registration " << i + 1;
    EXPECT_EQ(m_List.GetCount(), 65u);

    // Capturing starts after the list is full, so the single expected record belongs to the
    // refused registration.
    test::LogCapture capture;
    EXPECT_FALSE(m_List.Register(&RecordA, &traces[CallbackListBase::kSlotCount]));
    EXPECT_EQ(m_List.GetCount(), 65u);
    const std::vector<test::CapturedRecord> records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Callback registration failed. Increase kMaxCallback.");
    EXPECT_EQ(records[0].mode, kLogModeError | kLogModeCoreError);
    EXPECT_EQ(records[0].type, kLogTypeError);

    m_List.Invoke(1);
    for (uint32_t i = 0; i < CallbackListBase::kSlotCount; ++i)
        EXPECT_EQ(traces[i].calls.size(), 1u) << "slot " << i;
    EXPECT_TRUE(traces[CallbackListBase::kSlotCount].calls.empty());
}

TEST_F(CallbackListTest, RegisterUniqueAddsOnlyEntriesNotYetPresent)
{
    CallTrace other;
    struct Case
    {
        const char* name;
        bool expectAdded;
        void (*attempt)(CallbackList<void(int)>&, CallTrace& trace, CallTrace& other);
    };
    const Case cases[] = {
        {"same function and user data", false,
         [](CallbackList<void(int)>& list, CallTrace& trace, CallTrace&) { list.RegisterUnique(&RecordA, &trace); }},
        {"same function, other user data", true,
         [](CallbackList<void(int)>& list, CallTrace&, CallTrace& other) { list.RegisterUnique(&RecordA, &other); }},
        {"other function, same user data", true,
         [](CallbackList<void(int)>& list, CallTrace& trace, CallTrace&) { list.RegisterUnique(&RecordB, &trace); }},
        {"same plain function", false, [](CallbackList<void(int)>& list, CallTrace&, CallTrace&) { list.RegisterUnique(&RecordPlain); }},
        {"other plain function", true,
         [](CallbackList<void(int)>& list, CallTrace&, CallTrace&) { list.RegisterUnique(&RecordPlainOther); }},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new list holding two entries, so a count of 3 means the attempt was
        // added and 2 that it was taken as a duplicate.
        CallbackList<void(int)> list;
        list.Register(&RecordA, &m_Trace);
        list.Register(&RecordPlain);
        c.attempt(list, m_Trace, other);
        EXPECT_EQ(list.GetCount(), c.expectAdded ? 3u : 2u) << c.name;
    }
    EXPECT_TRUE(m_List.RegisterUnique(&RecordA, &m_Trace));
    EXPECT_FALSE(m_List.RegisterUnique(&RecordA, &m_Trace));
}

TEST_F(CallbackListTest, UnregisteringFirstOfThreeKeepsTheOtherTwoInOrder)
{
    m_List.Register(&RecordA, &m_Trace);
    m_List.Register(&RecordB, &m_Trace);
    m_List.Register(&RecordC, &m_Trace);

    EXPECT_TRUE(m_List.Unregister(&RecordA, &m_Trace));

    ASSERT_EQ(m_List.GetCount(), 2u);
    CallbackListBase::Entry entry;
    // The two survivors move down by one, to indexes 0 and 1, so reading index 2 must fail.
    ASSERT_TRUE(m_List.ReadEntry(0, entry));
    EXPECT_EQ(entry.function, reinterpret_cast<CallbackListBase::AnyFunction>(&RecordB));
    ASSERT_TRUE(m_List.ReadEntry(1, entry));
    EXPECT_EQ(entry.function, reinterpret_cast<CallbackListBase::AnyFunction>(&RecordC));
    EXPECT_FALSE(m_List.ReadEntry(2, entry));
    m_List.Invoke(3);
    EXPECT_EQ(m_Trace.calls, (std::vector<std::string>{"B:3", "C:3"}));
}

TEST_F(CallbackListTest, UnregisterRemovesOnlyTheFirstEntryMatchingFunctionAndUserData)
{
    CallTrace other;
    m_List.Register(&RecordA, &m_Trace);
    m_List.Register(&RecordA, &other);
    m_List.Register(&RecordA, &m_Trace);
    m_List.Register(&RecordPlain);

    EXPECT_FALSE(m_List.Unregister(&RecordB, &m_Trace));
    EXPECT_FALSE(m_List.Unregister(&RecordPlainOther));
    // A null user data is compared like any other value; it does not stand for every entry of
    // RecordA.
    EXPECT_FALSE(m_List.Unregister(&RecordA, nullptr));
    EXPECT_EQ(m_List.GetCount(), 4u);

    // Two equal entries exist and one call takes out one of them, so Contains still finds the
    // other and the later Invoke reaches m_Trace once.
    EXPECT_TRUE(m_List.Unregister(&RecordA, &m_Trace));
    EXPECT_EQ(m_List.GetCount(), 3u);
    EXPECT_TRUE(m_List.Contains(&RecordA, &m_Trace));
    EXPECT_TRUE(m_List.Unregister(&RecordPlain));
    m_List.Invoke(1);
    EXPECT_EQ(m_Trace.calls, (std::vector<std::string>{"A:1"}));
    EXPECT_EQ(other.calls, (std::vector<std::string>{"A:1"}));
    EXPECT_TRUE(m_Plain.calls.empty());
}

struct ReentrantFixture
{
    // Carried in the user data so that a callback can alter the list that is calling it.
    CallbackList<void(int)>* list;
    CallTrace trace;
};

void RegisterAnotherDuringInvoke(void* userData, int value)
{
    ReentrantFixture* fixture = static_cast<ReentrantFixture*>(userData);
    fixture->trace.calls.push_back("register:" + std::to_string(value));
    fixture->list->Register(&RecordC, &fixture->trace);
}

void UnregisterSelfDuringInvoke(void* userData, int value)
{
    ReentrantFixture* fixture = static_cast<ReentrantFixture*>(userData);
    fixture->trace.calls.push_back("remove:" + std::to_string(value));
    fixture->list->Unregister(&UnregisterSelfDuringInvoke, fixture);
}

TEST_F(CallbackListTest, EntryRegisteredDuringInvokeRunsInTheSamePass)
{
    ReentrantFixture fixture{&m_List, {}};
    m_List.Register(&RegisterAnotherDuringInvoke, &fixture);
    m_List.Register(&RecordA, &fixture.trace);

    // The pass starts with two entries. The first appends RecordC at index 2, and the pass is
    // expected to go on to it rather than stop at the count it began with.
    m_List.Invoke(4);

    EXPECT_EQ(fixture.trace.calls, (std::vector<std::string>{"register:4", "A:4", "C:4"}));
}

// A removal during a pass, whichever entry it takes, makes no other entry miss that pass.
struct RemovingFixture
{
    CallbackList<void(int)>* list;
    CallTrace trace;
    void (*removed)(void*, int);
};

void RemoveGivenEntryDuringInvoke(void* userData, int value)
{
    RemovingFixture* fixture = static_cast<RemovingFixture*>(userData);
    fixture->trace.calls.push_back("remove:" + std::to_string(value));
    // Unregister needs the user data given at registration: the fixture for this callback itself,
    // the trace for the Record functions.
    fixture->list->Unregister(fixture->removed, fixture->removed == &RemoveGivenEntryDuringInvoke ? userData : &fixture->trace);
}

TEST_F(CallbackListTest, EntryRemovedDuringInvokeMakesNoOtherEntryMissThePass)
{
    struct Case
    {
        const char* name;
        void (*removed)(void*, int);
        std::vector<std::string> firstPass;
        std::vector<std::string> secondPass;
    };
    // The removing callback sits at index 1. Taking out itself or RecordA shifts the later entries
    // down by one, and the pass must still reach RecordB. RecordA has already run when it is
    // removed, so it shows in the first pass and is missing from the second; RecordB is removed
    // before its turn and shows in neither.
    const Case cases[] = {
        {"itself", &RemoveGivenEntryDuringInvoke, {"A:5", "remove:5", "B:5", "C:5"}, {"A:6", "B:6", "C:6"}},
        {"an earlier entry", &RecordA, {"A:5", "remove:5", "B:5", "C:5"}, {"remove:6", "B:6", "C:6"}},
        {"a later entry", &RecordB, {"A:5", "remove:5", "C:5"}, {"A:6", "remove:6", "C:6"}},
    };
    for (const Case& c : cases)
    {
        CallbackList<void(int)> list;
        RemovingFixture fixture{&list, {}, c.removed};
        list.Register(&RecordA, &fixture.trace);
        list.Register(&RemoveGivenEntryDuringInvoke, &fixture);
        list.Register(&RecordB, &fixture.trace);
        list.Register(&RecordC, &fixture.trace);

        list.Invoke(5);
        EXPECT_EQ(fixture.trace.calls, c.firstPass) << c.name;
        fixture.trace.calls.clear();
        list.Invoke(6);
        EXPECT_EQ(fixture.trace.calls, c.secondPass) << c.name;
    }
}

TEST_F(CallbackListTest, RemovalOfTheFirstEntryAndARegistrationInOnePassCallEveryEntryOnce)
{
    ReentrantFixture fixture{&m_List, {}};
    m_List.Register(&UnregisterSelfDuringInvoke, &fixture);
    m_List.Register(&RecordA, &fixture.trace);
    m_List.Register(&RegisterAnotherDuringInvoke, &fixture);

    // The first entry leaves, RecordA follows, and RecordC is appended for the same pass: 3 - 1 +
    // 1 leaves 3 entries.
    m_List.Invoke(2);

    EXPECT_EQ(fixture.trace.calls, (std::vector<std::string>{"remove:2", "A:2", "register:2", "C:2"}));
    EXPECT_EQ(m_List.GetCount(), 3u);
}

TEST_F(CallbackListTest, ClearEmptiesEveryEntry)
{
    for (int i = 0; i < 10; ++i)
        m_List.Register(&RecordA, &m_Trace);
    m_List.Clear();
    EXPECT_TRUE(m_List.IsEmpty());
    CallbackListBase::Entry entry;
    EXPECT_FALSE(m_List.ReadEntry(0, entry));
    m_List.Invoke(1);
    EXPECT_TRUE(m_Trace.calls.empty());
    EXPECT_TRUE(m_List.Register(&RecordB, &m_Trace));
    EXPECT_EQ(m_List.GetCount(), 1u);
}

// An entry's function and user data must always be seen together: each token names the
// function it was registered with, so a torn read shows as a mismatch.
struct Token
{
    // 0 for tokens registered with TokenOwnedByZero, 1 for TokenOwnedByOne; each function compares
    // it with its own number.
    int owner;
    std::atomic<int> calls{0};
};

std::atomic<int> s_Mismatches{0};

void TokenOwnedByZero(void* userData, int)
{
    Token* token = static_cast<Token*>(userData);
    if (token->owner != 0)
        s_Mismatches.fetch_add(1);
    token->calls.fetch_add(1);
}

void TokenOwnedByOne(void* userData, int)
{
    Token* token = static_cast<Token*>(userData);
    if (token->owner != 1)
        s_Mismatches.fetch_add(1);
    token->calls.fetch_add(1);
}

TEST(CallbackListConcurrency, RegisterAndUnregisterOnOtherThreadsWhileOneThreadInvokes)
{
    CallbackList<void(int)> list;
    s_Mismatches = 0;
    Token permanent{0};
    // Registered before the other threads exist, which gives it index 0. It shares its function
    // with the tokens of owner 0, but Unregister matches user data as well, so the mutators do not
    // remove it.
    list.Register(&TokenOwnedByZero, &permanent);

    constexpr int kTokensPerThread = 8;
    constexpr int kRounds = 2000;
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};

    std::thread invoker([&] {
        while (!stop.load())
        {
            list.Invoke(0);
            // Counted after Invoke returns, so passes holds finished passes and can be compared
            // with the permanent token's calls once the thread has joined.
            passes.fetch_add(1);
        }
    });

    // The tokens outlive the invoker: a pass may still call an entry it read just before
    // the entry was removed.
    Token tokens[2][kTokensPerThread];
    for (int owner = 0; owner < 2; ++owner)
        for (Token& token : tokens[owner])
            token.owner = owner;

    // Each mutator goes on until the invoker has made many passes under the churn.
    auto mutate = [&list, &tokens, &passes](int owner) {
        auto function = owner == 0 ? &TokenOwnedByZero : &TokenOwnedByOne;
        // Runs until both limits are met: at least 2000 rounds by this thread and 2000 passes by
        // the invoker.
        for (int round = 0; round < kRounds || passes.load() < kRounds; ++round)
        {
            // At most 1 + 2 * 8 = 17 entries exist at a time, well within the list's 65 slots, so
            // no registration is refused for lack of room.
            for (Token& token : tokens[owner])
                list.Register(function, &token);
            for (Token& token : tokens[owner])
                list.Unregister(function, &token);
        }
    };
    std::thread first(mutate, 0);
    std::thread second(mutate, 1);
    first.join();
    second.join();
    // The invoker is stopped only after both mutators have ended. They wait for passes to reach
    // kRounds, so stopping it sooner could leave them looping forever.
    stop = true;
    invoker.join();

    EXPECT_EQ(s_Mismatches.load(), 0);
    // Index 0 never moves, so the permanent entry runs exactly once per pass.
    EXPECT_EQ(permanent.calls.load(), passes.load());
    EXPECT_EQ(list.GetCount(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
