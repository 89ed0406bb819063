/*
 * Checks how the one VirtualFileSystem of the process picks a handler for a path, and how a
 * VfsEntry stores a path together with that handler. A lookup asks the mounted handlers, newest
 * first, and falls back to the local disk; listing and deleting then go to the handler found.
 * Mounts and the current directory are shared state, so a test has to undo what it changed or
 * later tests would see it, mostly through scoped guards. The last two tests run lookups on other
 * threads while handlers are mounted, to check the lock around the mount table.
 */
#include "Runtime/Files/VirtualFileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Threads/ReadWriteLock.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/Fixtures/PrefixHandler.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Dereferences the instance without a check, so it has to exist before a test calls this; the
// first test asserts that it does.
VirtualFileSystem& FileSystem() { return *GetVirtualFileSystem(); }

TEST(VirtualFileSystem, CreateGivesTheOneInstanceWithTheLocalDiskAsDefault)
{
    ASSERT_TRUE(HasVirtualFileSystem());
    // A further Create hands back the existing instance instead of replacing it, so pointers
    // already held stay good.
    EXPECT_EQ(VirtualFileSystem::Create(), GetVirtualFileSystem());
    VfsHandler* local = FileSystem().GetLocalHandler();
    EXPECT_EQ(FileSystem().GetDefaultHandler(), local);
    EXPECT_STREQ(local->Name(), "Local");
    EXPECT_EQ(FileSystem().FindHandler("/any/path"), local);
    EXPECT_EQ(FileSystem().FindHandler("relative"), local);
}

// Both roots match "data:/sub/x", so the order of mounting decides. A path the newer handler does
// not claim passes on to the older one, and one that neither claims ends at the local disk.
TEST(VirtualFileSystem, NewestMountedHandlerWinsUntilUnmounted)
{
    test::PrefixHandler older("data:/");
    test::PrefixHandler newer("data:/sub");
    ASSERT_TRUE(FileSystem().Mount(&older));
    ASSERT_TRUE(FileSystem().Mount(&newer));
    EXPECT_EQ(FileSystem().FindHandler("data:/sub/x"), &newer);
    EXPECT_EQ(FileSystem().FindHandler("data:/other"), &older);
    EXPECT_TRUE(FileSystem().Unmount(&newer));
    EXPECT_EQ(FileSystem().FindHandler("data:/sub/x"), &older);
    EXPECT_FALSE(FileSystem().Unmount(&newer));
    EXPECT_TRUE(FileSystem().Unmount(&older));
    EXPECT_EQ(FileSystem().FindHandler("data:/other"), FileSystem().GetLocalHandler());
}

TEST(VirtualFileSystem, MountRefusesNullAndRepeats)
{
    test::PrefixHandler handler("x:/");
    EXPECT_FALSE(FileSystem().Mount(nullptr));
    EXPECT_TRUE(FileSystem().Mount(&handler));
    // With two list elements a single unmount would leave the handler serving paths, and here it
    // lives on the stack and would be gone after the test.
    EXPECT_FALSE(FileSystem().Mount(&handler));
    EXPECT_TRUE(FileSystem().Unmount(&handler));
    // One list element only: a second unmount finds nothing.
    EXPECT_FALSE(FileSystem().Unmount(&handler));
}

TEST(VirtualFileSystem, ResolveAndIsHandledPath)
{
    // Relative paths resolve against the current directory, so a fixed one makes the expected
    // strings exact.
    test::ScopedCurrentDirectory current(FileSystem(), "/cwd");
    test::PrefixHandler handler("mem:/");
    test::ScopedMount mount(FileSystem(), handler);
    struct Case
    {
        const char* path;
        const char* resolved;
        bool handled;
    };
    // A path some handler calls absolute comes back unchanged, others are joined to "/cwd". The
    // empty path gives "/cwd" without a trailing slash. "mem:" lacks the slash of the root
    // "mem:/", so it is taken as a relative name. Not handled here does not mean without a
    // handler: a lookup would still answer with the local disk.
    const Case cases[] = {
        // clang-format off
        {"mem:/a/b", "mem:/a/b", true}, {"/abs", "/abs", true}, {"rel/x", "/cwd/rel/x", false},
        // clang-format on
        {"", "/cwd", false},
        {"mem:", "/cwd/mem:", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(FileSystem().ResolvePath(c.path).c_str(), c.resolved) << c.path;
        EXPECT_EQ(FileSystem().IsHandledPath(c.path), c.handled) << c.path;
    }
}

TEST(VirtualFileSystem, CurrentDirectoryRefusesAPathAnEntryCannotHold)
{
    test::ExpectedLogRecords expected({"VirtualFileSystem::SetCurrentDirectory: refusing a path longer than 1039 characters"});
    test::ScopedCurrentDirectory current(FileSystem(), "/kept");
    // The slash makes this 1+1039=1040 characters, one more than an entry holds.
    const std::string tooLong = "/" + std::string(VfsEntry::kMaxPathLength, 'a');
    test::LogCapture capture;
    // The call answers with the directory in force afterwards, so a refusal shows as the old one
    // coming back.
    EXPECT_STREQ(FileSystem().SetCurrentDirectory(tooLong.c_str()).c_str(), "/kept");
    EXPECT_STREQ(FileSystem().GetCurrentDirectory().c_str(), "/kept");
    EXPECT_EQ(capture.Records().size(), 1u);
    // Exactly 1039 characters are accepted: the limit itself still fits.
    const std::string fits(VfsEntry::kMaxPathLength, 'b');
    FileSystem().SetCurrentDirectory(fits.c_str());
    EXPECT_EQ(std::string(FileSystem().GetCurrentDirectory().c_str()), fits);
}

TEST(VirtualFileSystem, EnumerateAsksTheServingHandler)
{
    test::PrefixHandler handler("list:/", 70);
    test::ScopedMount mount(FileSystem(), handler);
    VfsDirectoryList list;
    // Compare with Delete, where the handler receives "del:/a/b" for "del:/a\b": there the
    // backslash is converted, here it is passed on.
    EXPECT_TRUE(FileSystem().EnumerateDirectory("list:/folder\\x", list, false, kVfsListAll));
    EXPECT_EQ(list.GetCount(), 70u);
    ASSERT_EQ(handler.listedFolders.size(), 1u);
    // The listing sees backslashes as given.
    EXPECT_EQ(handler.listedFolders[0], "list:/folder\\x");
    // Listing attaches an entry to the handler for the call; equal counts show that it was
    // detached again.
    EXPECT_EQ(handler.attached, handler.detached);
}

TEST(VfsEntry, PathIsCutAt1039CharactersAndBackslashesBecomeSlashes)
{
    // One slash and 1038 letters make 1039 characters, the longest path kept whole.
    const std::string exact = "/" + std::string(VfsEntry::kMaxPathLength - 1, 'e');
    VfsEntry whole(exact.c_str());
    EXPECT_EQ(std::string(whole.GetPath()), exact);
    EXPECT_TRUE(VfsEntry::FitsPath(exact.c_str()));
    whole.Detach();

    // Four characters more, 1043 in all, are cut back to the first 1039. The constructor does this
    // without failing, so a caller that must not lose the tail has to ask FitsPath first.
    const std::string longer = exact + "tail";
    EXPECT_FALSE(VfsEntry::FitsPath(longer.c_str()));
    VfsEntry cut(longer.c_str());
    EXPECT_EQ(std::string(cut.GetPath()), exact);
    cut.Detach();

    // Only the separators change; "/./" and "//" stay as they are, so two spellings of one file
    // remain different strings.
    VfsEntry converted("a\\b\\c/./d//e");
    EXPECT_STREQ(converted.GetPath(), "a/b/c/./d//e");
    EXPECT_EQ(converted.GetHandler(), FileSystem().GetLocalHandler());
    converted.Detach();
    EXPECT_EQ(converted.GetHandler(), nullptr);
}

TEST(VfsEntry, HandlerIsChosenByTheWholePathGiven)
{
    // Only the whole path matches the handler's root; the cut copy would not.
    test::PrefixHandler handler(std::string(VfsEntry::kMaxPathLength + 5, 'p'));
    test::ScopedMount mount(FileSystem(), handler);
    const std::string path(VfsEntry::kMaxPathLength + 5, 'p');
    VfsEntry entry(path.c_str());
    EXPECT_EQ(entry.GetHandler(), &handler);
    EXPECT_EQ(std::strlen(entry.GetPath()), VfsEntry::kMaxPathLength);
    entry.Detach();
}

TEST(VfsEntry, CopiesAttachAgainWithoutOpenFileOrError)
{
    test::PrefixHandler handler("copy:/");
    test::ScopedMount mount(FileSystem(), handler);
    VfsEntry original("copy:/file");
    // State and error are set on the original so that the empty ones in the copy prove they were
    // left behind.
    original.SetFileState(1234);
    original.SetError(kVfsErrorOther);
    VfsEntry copy(original);
    EXPECT_STREQ(copy.GetPath(), "copy:/file");
    EXPECT_EQ(copy.GetHandler(), &handler);
    EXPECT_EQ(copy.GetFileState(), 0u);
    EXPECT_EQ(copy.GetError(), kVfsErrorNone);
    // One attach for the original and one for the copy: a copy registers with the handler itself,
    // so it needs a Detach of its own.
    EXPECT_EQ(handler.attached, 2);
    VfsEntry assigned;
    assigned = original;
    // The default-built entry had no path and attached nothing; the third attach comes from the
    // assignment.
    EXPECT_EQ(handler.attached, 3);
    VfsEntry& sameEntry = assigned;
    // Assigning an entry to itself must not attach a second time, or the counts would no longer
    // match after one Detach.
    assigned = sameEntry;
    EXPECT_EQ(handler.attached, 3);
    original.Detach();
    copy.Detach();
    assigned.Detach();
    EXPECT_EQ(handler.detached, 3);
}
// A mounted handler of local files under another name: it claims no path as absolute and
// maps every path it is asked about.
class MappingHandler final : public VfsHandler
{
public:
    // Claims nothing, so lookups pass it by and its influence is limited to the mapping of paths.
    bool HandlesPath(const char*) override { return false; }
    String ToLocalPath(const char* path) override
    {
        // Puts the whole path behind the prefix without joining separators, which is why "/abs"
        // becomes "/mapped//abs".
        String mapped("/mapped/");
        mapped.AppendCString(path);
        return mapped;
    }
    bool IsAbsolutePath(const char*) override { return false; }
    // The class is handler and stream in one, so an entry gets the same object for both roles.
    void Attach(VfsEntry& entry) override { entry.SetHandlerAndStream(this, this); }
    void Detach(VfsEntry&) override {}
    // From here on the operations do no work and give fixed answers, since the test below only
    // asks this handler about paths.
    bool IsDirectory(VfsEntry&) override { return false; }
    bool CreateDirectory(VfsEntry&) override { return false; }
    bool Delete(VfsEntry&, bool) override { return false; }
    bool Enumerate(VfsEntry&, VfsDirectoryList&, bool, VfsListingFilter) override { return false; }
    bool Exists(VfsEntry&) override { return false; }
    bool IsLocal(const char*) override { return true; }
    bool Open(VfsEntry&, VfsOpenMode, VfsOpenFlags) override { return false; }
    bool ReadAt(VfsEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(VfsEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(VfsEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(VfsEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(VfsEntry&) override { return true; }
    bool Seek(VfsEntry&, int64_t, VfsSeekOrigin) override { return false; }
    int64_t Position(VfsEntry&) override { return 0; }
    bool SetLength(VfsEntry&, uint64_t) override { return false; }
    uint64_t Size(VfsEntry&) override { return 0; }
};

TEST(VirtualFileSystem, ToLocalPathAsksMountedHandlersNewestFirst)
{
    test::ScopedCurrentDirectory current(FileSystem(), "/cwd");
    struct Case
    {
        const char* path;
        const char* withoutMapping;
        const char* withMapping;
    };
    // "pre:/a" stays the same in both columns because the prefix handler is newer than the mapping
    // one and is asked first. The other two show the mapping handler taking over from the local
    // disk, even for a path that is already absolute.
    const Case cases[] = {
        {"pre:/a", "pre:/a", "pre:/a"}, // the prefix handler calls it absolute
        {"rel", "/cwd/rel", "/mapped/rel"},
        {"/abs", "/abs", "/mapped//abs"}, // a mounted handler decides before the local disk
    };
    test::PrefixHandler prefix("pre:/");
    test::ScopedMount prefixMount(FileSystem(), prefix);
    for (const Case& c : cases)
        EXPECT_STREQ(FileSystem().ToLocalPath(c.path).c_str(), c.withoutMapping) << c.path;
    {
        // Mounted before the prefix handler: asked only when the prefix handler passes.
        MappingHandler mapping;
        // The newest mount is asked first, so the prefix handler is taken out and put back after
        // the mapping handler to end up in front of it.
        FileSystem().Unmount(&prefix);
        test::ScopedMount mappingMount(FileSystem(), mapping);
        FileSystem().Mount(&prefix);
        for (const Case& c : cases)
            EXPECT_STREQ(FileSystem().ToLocalPath(c.path).c_str(), c.withMapping) << c.path;
        FileSystem().Unmount(&prefix);
    }
    // Needed again for the check of "pre:/a" below, and so that prefixMount finds it mounted when
    // the test ends.
    FileSystem().Mount(&prefix);
    const char* home = std::getenv("HOME");
    // The home folder comes from the environment, so this part is skipped where HOME is unset or
    // empty.
    if (home != nullptr && home[0] != '\0')
    {
        EXPECT_EQ(std::string(FileSystem().ToLocalPath("~/x").c_str()), std::string(home) + "/x");
    }
    EXPECT_TRUE(FileSystem().IsAbsolutePath("pre:/a"));
    EXPECT_TRUE(FileSystem().IsAbsolutePath("/abs"));
    EXPECT_FALSE(FileSystem().IsAbsolutePath("rel"));
    // Although the local mapping expands "~/x", the path as written does not count as absolute.
    EXPECT_FALSE(FileSystem().IsAbsolutePath("~/x"));
}

TEST(VirtualFileSystem, DeleteGoesThroughTheServingHandler)
{
    test::ExpectedLogRecords expected({"VirtualFileSystem::Delete: refusing a path longer than 1039 characters"});
    test::PrefixHandler handler("del:/");
    test::ScopedMount mount(FileSystem(), handler);
    EXPECT_TRUE(FileSystem().Delete("del:/a\\b", true));
    ASSERT_EQ(handler.deleted.size(), 1u);
    // The path went through an entry on its way to the handler, which turned the backslash into a
    // slash.
    EXPECT_EQ(handler.deleted[0], "del:/a/b");
    EXPECT_TRUE(handler.lastDeleteRecursive);
    EXPECT_EQ(handler.attached, handler.detached);
    test::LogCapture capture;
    const std::string tooLong = "del:/" + std::string(VfsEntry::kMaxPathLength, 'x');
    // Cut to fit an entry, the path would name something else, and deleting that would destroy the
    // wrong file. The call is refused before the handler hears of it: the list of deletions still
    // has one element.
    EXPECT_FALSE(FileSystem().Delete(tooLong.c_str(), false));
    EXPECT_EQ(handler.deleted.size(), 1u);
    EXPECT_EQ(capture.Records().size(), 1u);
}

TEST(VirtualFileSystem, MemoryHandlerIsMountedWhileItHasUsers)
{
    test::ExpectedLogRecords expected({"VirtualFileSystem::ReleaseMemoryFileSystem: the memory file system has no user to release"});
    VfsHandler* local = FileSystem().GetLocalHandler();
    ASSERT_EQ(FileSystem().FindHandler("mem:/a"), local);
    // The first user mounts the handler and the last one to release it unmounts it. With two users
    // here, the first release must leave "mem:/a" served and the second must hand it back to the
    // local disk.
    MemoryFileSystem* memory = FileSystem().AcquireMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    EXPECT_STREQ(memory->Name(), "Memory");
    EXPECT_EQ(FileSystem().AcquireMemoryFileSystem(), memory);
    // Unlike the prefix handlers, this one also claims "mem:" without a slash and a path with the
    // scheme in the middle.
    for (const char* path : {"mem:/a", "mem:", "x/mem:/y"})
        EXPECT_EQ(FileSystem().FindHandler(path), memory) << path;
    EXPECT_EQ(FileSystem().FindHandler("/other"), local);
    FileSystem().ReleaseMemoryFileSystem();
    EXPECT_EQ(FileSystem().FindHandler("mem:/a"), memory);
    FileSystem().ReleaseMemoryFileSystem();
    EXPECT_EQ(FileSystem().FindHandler("mem:/a"), local);
    // A release without a user is refused, so the next user still mounts it.
    test::LogCapture capture;
    // Counted as -1, this release would make the next acquire arrive at 0 instead of 1, and the
    // handler could be left unmounted while in use.
    FileSystem().ReleaseMemoryFileSystem();
    EXPECT_EQ(capture.Records().size(), 1u);
    FileSystem().AcquireMemoryFileSystem();
    EXPECT_EQ(FileSystem().FindHandler("mem:/a"), memory);
    FileSystem().ReleaseMemoryFileSystem();
    EXPECT_EQ(FileSystem().FindHandler("mem:/a"), local);
}

// A prefix handler whose answer for one path waits until the test opens its gate, keeping
// the lookup that asks inside the mount lock's read side.
class GatedHandler final : public test::PrefixHandler
{
public:
    GatedHandler(std::string root, std::string gatedPath) : PrefixHandler(std::move(root)), m_GatedPath(std::move(gatedPath)) {}

    bool HandlesPath(const char* path) override
    {
        if (m_GatedPath == path)
        {
            // Set before the wait, so the test knows that the lookup is inside the handler and
            // holds the lock's read side.
            holding = true;
            // Yields instead of blocking; the lookup goes on only after the test has set "open".
            while (!open.load())
                std::this_thread::yield();
        }
        else
            asked = true;
        return PrefixHandler::HandlesPath(path);
    }

    // These flags pass between the lookup threads and the test thread without a lock, so they have
    // to be atomic.
    std::atomic<bool> holding{false};
    std::atomic<bool> open{false};
    // Asked about any other path.
    std::atomic<bool> asked{false};

private:
    std::string m_GatedPath;
};

// Spins until the condition holds or ten seconds pass; answers the condition.
template<class Condition>
bool WaitFor(Condition condition)
{
    // The deadline turns a step that does not happen into a failed check instead of a hanging
    // test. The steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(VirtualFileSystem, AMountWaitingForALookupGoesBeforeLookupsThatComeAfterIt)
{
    // Lookups never stop on a busy player, so a mount that let later lookups pass could wait
    // for ever; and a lookup that starts after a mount began must see the mounted handler.
    GatedHandler first("gate:/", "gate:/hold");
    test::PrefixHandler second("gate:/");
    ASSERT_TRUE(FileSystem().Mount(&first));

    std::thread holder([&] { FileSystem().FindHandler("gate:/hold"); });
    // The lookup must hold the read side before the mount starts; otherwise the mount could finish
    // without having to wait.
    ASSERT_TRUE(WaitFor([&] { return first.holding.load(); }));
    std::atomic<bool> mounted{false};
    std::thread mounter([&] { mounted = FileSystem().Mount(&second); });
    // One writer registered while the gate is shut means that the mount has arrived and is waiting
    // behind the first lookup.
    ASSERT_TRUE(WaitFor([] { return ReadWriteLock::Writers(FileSystem().GetMountLockStatusForTesting()) == 1; }));

    std::atomic<VfsHandler*> found{nullptr};
    std::thread later([&] { found = FileSystem().FindHandler("gate:/later"); });
    // The later lookup either queues behind the mount or (wrongly) walks the table now.
    const bool queued = WaitFor([&] {
        const bool waiting = ReadWriteLock::WaitingReaders(FileSystem().GetMountLockStatusForTesting()) == 1;
        return waiting || first.asked.load() || found.load() != nullptr;
    });
    EXPECT_TRUE(queued);
    EXPECT_FALSE(first.asked.load()) << "a lookup went past the waiting mount";
    // The mount is still waiting too, so the later lookup really queues behind it and not behind a
    // finished one.
    EXPECT_FALSE(mounted.load());

    // Lets the chain run out in order: the first lookup leaves, the mount goes in, then the later
    // lookup walks the new table.
    first.open = true;
    holder.join();
    mounter.join();
    later.join();
    EXPECT_TRUE(mounted.load());
    EXPECT_EQ(found.load(), &second) << "the later lookup did not see the mount it waited for";
    EXPECT_TRUE(FileSystem().Unmount(&second));
    EXPECT_TRUE(FileSystem().Unmount(&first));
}

TEST(VirtualFileSystem, LookupsRunWhileHandlersAreMountedAndUnmounted)
{
    test::PrefixHandler handler("race:/");
    VfsHandler* local = FileSystem().GetLocalHandler();
    std::atomic<bool> stop{false};
    std::atomic<bool> wrongHandler{false};
    std::atomic<int> lookups{0};
    // Taken before any thread starts and while nothing claims "race:/x", so it is the answer the
    // local disk gives.
    const std::string localMapping = std::string(FileSystem().ToLocalPath("race:/x").c_str());
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
    {
        readers.emplace_back([&] {
            while (!stop.load())
            {
                VfsHandler* found = FileSystem().FindHandler("race:/x");
                // The handler may come or go at any moment, so both answers are right; a third
                // would mean that the lookup saw the table half changed.
                if (found != &handler && found != local)
                    wrongHandler = true;
                if (FileSystem().FindHandler("/plain") != local)
                    wrongHandler = true;
                const String mapped = FileSystem().ToLocalPath("race:/x");
                // Mounted, the handler calls the path absolute and it comes back unchanged;
                // unmounted, the local mapping applies. Anything else is an error.
                if (!(mapped == "race:/x") && !(mapped == localMapping.c_str()))
                    wrongHandler = true;
                if (FileSystem().IsAbsolutePath("plain"))
                    wrongHandler = true;
                ++lookups;
            }
        });
    }
    std::vector<std::thread> memoryUsers;
    for (int u = 0; u < 2; ++u)
    {
        // Two users overlap, so the memory handler is mounted and unmounted at changing moments
        // while the main thread alters the same table.
        memoryUsers.emplace_back([&] {
            for (int i = 0; i < 300; ++i)
            {
                FileSystem().AcquireMemoryFileSystem();
                FileSystem().ReleaseMemoryFileSystem();
            }
        });
    }
    for (int i = 0; i < 300; ++i)
    {
        // Only this thread mounts this handler, so both calls must succeed in each round whatever
        // the others do.
        EXPECT_TRUE(FileSystem().Mount(&handler));
        EXPECT_TRUE(FileSystem().Unmount(&handler));
    }
    for (std::thread& user : memoryUsers)
        user.join();
    // The mounts may be over before the readers have done much; waiting for 100 rounds makes sure
    // that lookups really ran.
    while (lookups.load() < 100)
        std::this_thread::yield();
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_FALSE(wrongHandler);
    // With all threads joined, both paths must be back at the local disk: no mount and no memory
    // user was left over.
    EXPECT_EQ(FileSystem().FindHandler("race:/x"), local);
    EXPECT_EQ(FileSystem().FindHandler("mem:/x"), local);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
