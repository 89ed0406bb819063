/*
 * Checks a registry of initialise and cleanup callbacks that run by ascending order number and are
 * cleaned up in reverse. The fixture gives its tests a fresh registry and points s_Calls at their
 * own vector, where the recording callbacks append. Other tests use the process-wide registry,
 * which may already hold entries, so they work from its current count. The limit test fills that
 * registry in a child process, because passing the limit ends the process.
 */
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each entry's user data is its tag; the runs append the tags in call order.
std::vector<std::string>* s_Calls = nullptr;

// Reads the user data as zero-terminated text, so an entry that is actually run with this callback
// needs a tag, not null.
void RecordInit(void* userData) { s_Calls->push_back(std::string("init ") + static_cast<const char*>(userData)); }
void RecordCleanup(void* userData) { s_Calls->push_back(std::string("cleanup ") + static_cast<const char*>(userData)); }

class RuntimeInitializeRegistryTest : public testing::Test
{
protected:
    void SetUp() override { s_Calls = &calls; }
    void TearDown() override { s_Calls = nullptr; }

    std::vector<std::string> calls;
    // Made anew for each test, so counts and tickets start at zero.
    std::unique_ptr<RuntimeInitializeRegistry> registry = std::make_unique<RuntimeInitializeRegistry>();
};

TEST_F(RuntimeInitializeRegistryTest, InitialisesByOrderAndCleansUpInReverse)
{
    // The tags are writable arrays because user data is passed as a plain void*, which a string
    // literal does not convert to.
    static char first[] = "5a", second[] = "-3", third[] = "5b";
    registry->Register(RecordInit, RecordCleanup, 5, first);
    registry->Register(RecordInit, RecordCleanup, -3, second);
    registry->Register(RecordInit, RecordCleanup, 5, third);

    registry->ExecuteInitializations();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "init -3");
    // The sort is not stable: the two entries of order 5 may come in either order.
    EXPECT_TRUE((calls[1] == "init 5a" && calls[2] == "init 5b") || (calls[1] == "init 5b" && calls[2] == "init 5a"));

    calls.clear();
    registry->ExecuteCleanup();
    ASSERT_EQ(calls.size(), 3u);
    // Cleanup reverses the order, so -3 comes last. The two entries of order 5 are checked by
    // prefix, as either may come first.
    EXPECT_EQ(calls[2], "cleanup -3");
    EXPECT_TRUE(calls[0].rfind("cleanup 5", 0) == 0 && calls[1].rfind("cleanup 5", 0) == 0);
}

// Order applies within one run. b has order -10, below a's 0, yet comes second because a was
// initialised by the earlier run and is skipped now.
TEST_F(RuntimeInitializeRegistryTest, SecondRunInitialisesOnlyNewEntries)
{
    static char a[] = "a", b[] = "b";
    registry->Register(RecordInit, nullptr, 0, a);
    registry->ExecuteInitializations();
    registry->Register(RecordInit, nullptr, -10, b);
    registry->ExecuteInitializations();
    EXPECT_EQ(calls, (std::vector<std::string>{"init a", "init b"}));
}

// Cleanup does not ask whether an entry was initialised, and a null initialise callback is
// accepted. Both entries share one tag, so their relative order is not checked.
TEST_F(RuntimeInitializeRegistryTest, CleanupRunsForEntriesNeverInitialised)
{
    static char a[] = "a";
    registry->Register(nullptr, RecordCleanup, 0, a);
    registry->Register(RecordInit, RecordCleanup, 1, a);
    registry->ExecuteCleanup();
    EXPECT_EQ(calls, (std::vector<std::string>{"cleanup a", "cleanup a"}));
}

// Cleanup keeps the entry and makes it eligible again, so the same registration initialises twice.
TEST_F(RuntimeInitializeRegistryTest, CleanupAllowsInitialisingAgain)
{
    static char a[] = "a";
    registry->Register(RecordInit, RecordCleanup, 0, a);
    registry->ExecuteInitializations();
    registry->ExecuteCleanup();
    registry->ExecuteInitializations();
    EXPECT_EQ(calls, (std::vector<std::string>{"init a", "cleanup a", "init a"}));
}

TEST_F(RuntimeInitializeRegistryTest, UnregisterRemovesOnlyTheMatchingTicket)
{
    static char a[] = "a", b[] = "b", c[] = "c";
    const uint64_t ticketA = registry->Register(RecordInit, nullptr, 1, a);
    registry->Register(RecordInit, nullptr, 3, b);
    registry->Register(RecordInit, nullptr, 2, c);
    registry->Unregister(ticketA);
    // A ticket that was never given out is ignored: the count drops from 3 to 2 through ticketA
    // alone. The remaining entries run by order, c with 2 before b with 3.
    registry->Unregister(9999);
    EXPECT_EQ(registry->GetCount(), 2);
    registry->ExecuteInitializations();
    EXPECT_EQ(calls, (std::vector<std::string>{"init c", "init b"}));
}

// The entry added during the run is picked up by that same run, even though its order -100 lies
// below the 0 of the entry being executed.
TEST_F(RuntimeInitializeRegistryTest, AnInitialiserMayRegisterFurtherEntries)
{
    // Static, so that the lambda can use it without a capture; one with captures would not convert
    // to a function pointer.
    static RuntimeInitializeRegistry* target = nullptr;
    target = registry.get();
    static char late[] = "late";
    registry->Register([](void*) { target->Register(RecordInit, nullptr, -100, late); }, nullptr, 0, nullptr);
    registry->ExecuteInitializations();
    EXPECT_EQ(calls, (std::vector<std::string>{"init late"}));
}

// The first ticket is 0, so zero cannot serve as a mark for "not registered". Entries with two
// null callbacks still receive tickets.
TEST_F(RuntimeInitializeRegistryTest, TicketsIncreaseFromZero)
{
    EXPECT_EQ(registry->Register(nullptr, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(registry->Register(nullptr, nullptr, 0, nullptr), 1u);
}

// Sends log messages to stderr, where the death test looks for the limit message.
void EchoLogToStderr(const LogRecord& record, LogType, bool) { std::fprintf(stderr, "%s\n", record.message); }

TEST(RegisterRuntimeInitializeAndCleanupDeathTest, The701stRegistrationEndsTheProcessWith255)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Filling starts at the current count, since entries may already exist. The loop reaches the
    // limit of 700 exactly, and the call after it is the one that fails.
    EXPECT_EXIT(
        {
            GetEngineCallbacks().log.Register(EchoLogToStderr);
            for (int i = RegisterRuntimeInitializeAndCleanup::GetCount(); i < RegisterRuntimeInitializeAndCleanup::kMaxEntries; ++i)
                RegisterRuntimeInitializeAndCleanup::Register(nullptr, nullptr, 0, nullptr);
            RegisterRuntimeInitializeAndCleanup::Register(nullptr, nullptr, 0, nullptr);
        },
        testing::ExitedWithCode(255), "RegisterRuntimeInitializeAndCleanup::Register has reached the limit 700 MaxLimit 700");
}

TEST(RegisterRuntimeInitializeAndCleanup, StaticFormStoresItsTicket)
{
    // Starts from a value that is not an early ticket; 0 could be a real one and would hide a
    // missing write.
    uint64_t ticket = ~0ull;
    RegisterRuntimeInitializeAndCleanup entry(nullptr, nullptr, 0, nullptr, &ticket);
    EXPECT_EQ(ticket, entry.GetTicket());
    const int before = RegisterRuntimeInitializeAndCleanup::GetCount();
    // Removes the entry while its object is still alive, so the object's own removal at the end of
    // the test finds nothing left.
    RegisterRuntimeInitializeAndCleanup::Unregister(&ticket);
    EXPECT_EQ(RegisterRuntimeInitializeAndCleanup::GetCount(), before - 1);
}

// The object's end removes its entry by its ticket (and only that one).
TEST(RegisterRuntimeInitializeAndCleanup, AnObjectRemovesItsEntryWhenItEnds)
{
    const int before = RegisterRuntimeInitializeAndCleanup::GetCount();
    RegisterRuntimeInitializeAndCleanup kept(nullptr, nullptr);
    {
        RegisterRuntimeInitializeAndCleanup scoped(nullptr, nullptr);
        EXPECT_EQ(RegisterRuntimeInitializeAndCleanup::GetCount(), before + 2);
    }
    EXPECT_EQ(RegisterRuntimeInitializeAndCleanup::GetCount(), before + 1);
}

// A program checks its link against these names, so an entry names the file of the call
// that registered it, not a file of the registry.
TEST_F(RuntimeInitializeRegistryTest, EntriesNameTheFileThatRegisteredThem)
{
    // Never executed here, as RecordInit would read the null user data as text.
    registry->Register(RecordInit, nullptr, kRuntimeInitializeOrderDefault, nullptr);
    ASSERT_NE(registry->GetEntryInfo(0).sourceFile, nullptr);
    // Compares just the end of the path, because the leading folders depend on the build.
    EXPECT_TRUE(std::string(registry->GetEntryInfo(0).sourceFile).ends_with("/RuntimeInitializeAndCleanupTests.cpp"))
        << registry->GetEntryInfo(0).sourceFile;

    RegisterRuntimeInitializeAndCleanup entry(nullptr, nullptr);
    // The newest entry sits at the last index as long as nothing is registered or run in between.
    const RuntimeInitializeEntryInfo newest =
        RegisterRuntimeInitializeAndCleanup::GetEntryInfo(RegisterRuntimeInitializeAndCleanup::GetCount() - 1);
    RegisterRuntimeInitializeAndCleanup::Unregister(entry.GetTicket());
    ASSERT_NE(newest.sourceFile, nullptr);
    EXPECT_TRUE(std::string(newest.sourceFile).ends_with("/RuntimeInitializeAndCleanupTests.cpp")) << newest.sourceFile;
    EXPECT_FALSE(newest.hasInitialize);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
