#include "Runtime/Files/VirtualFileSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/Tests/Fixtures/PrefixHandler.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Foundation/Tests/Fixtures/LogCapture.h"

namespace morix
{
namespace
{
VirtualFileSystem& FileSystem() { return *GetVirtualFileSystem(); }

TEST(VirtualFileSystem, CreateGivesTheOneInstanceWithTheLocalDiskAsDefault)
{
    ASSERT_TRUE(HasVirtualFileSystem());
    EXPECT_EQ(VirtualFileSystem::Create(), GetVirtualFileSystem());
    VfsHandler* local = FileSystem().GetLocalHandler();
    EXPECT_EQ(FileSystem().GetDefaultHandler(), local);
    EXPECT_STREQ(local->Name(), "Local");
    EXPECT_EQ(FileSystem().FindHandler("/any/path"), local);
    EXPECT_EQ(FileSystem().FindHandler("relative"), local);
}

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
    EXPECT_FALSE(FileSystem().Mount(&handler));
    EXPECT_TRUE(FileSystem().Unmount(&handler));
    // One list element only: a second unmount finds nothing.
    EXPECT_FALSE(FileSystem().Unmount(&handler));
}

TEST(VirtualFileSystem, ResolveAndIsHandledPath)
{
    test::ScopedCurrentDirectory current(FileSystem(), "/cwd");
    test::PrefixHandler handler("mem:/");
    test::ScopedMount mount(FileSystem(), handler);
    struct Case
    {
        const char* path;
        const char* resolved;
        bool handled;
    };
    const Case cases[] = {
        {"mem:/a/b", "mem:/a/b", true}, {"/abs", "/abs", true}, {"rel/x", "/cwd/rel/x", false},
        {"", "/cwd", false},            {"mem:", "/cwd/mem:", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(FileSystem().ResolvePath(c.path).c_str(), c.resolved) << c.path;
        EXPECT_EQ(FileSystem().IsHandledPath(c.path), c.handled) << c.path;
    }
}

TEST(VirtualFileSystem, CurrentDirectoryRefusesAPathAnEntryCannotHold)
{
    test::ScopedCurrentDirectory current(FileSystem(), "/kept");
    const std::string tooLong = "/" + std::string(VfsEntry::kMaxPathLength, 'a');
    test::LogCapture capture;
    EXPECT_STREQ(FileSystem().SetCurrentDirectory(tooLong.c_str()).c_str(), "/kept");
    EXPECT_STREQ(FileSystem().GetCurrentDirectory().c_str(), "/kept");
    EXPECT_EQ(capture.Records().size(), 1u);
    const std::string fits(VfsEntry::kMaxPathLength, 'b');
    FileSystem().SetCurrentDirectory(fits.c_str());
    EXPECT_EQ(std::string(FileSystem().GetCurrentDirectory().c_str()), fits);
}

TEST(VirtualFileSystem, EnumerateAsksTheServingHandler)
{
    test::PrefixHandler handler("list:/", 70);
    test::ScopedMount mount(FileSystem(), handler);
    VfsDirectoryList list;
    EXPECT_TRUE(FileSystem().EnumerateDirectory("list:/folder\\x", list, false, 0));
    EXPECT_EQ(list.GetCount(), 70u);
    ASSERT_EQ(handler.listedFolders.size(), 1u);
    // The listing sees backslashes as given.
    EXPECT_EQ(handler.listedFolders[0], "list:/folder\\x");
    EXPECT_EQ(handler.attached, handler.detached);
}

TEST(VfsEntry, PathIsCutAt1039CharactersAndBackslashesBecomeSlashes)
{
    const std::string exact = "/" + std::string(VfsEntry::kMaxPathLength - 1, 'e');
    VfsEntry whole(exact.c_str());
    EXPECT_EQ(std::string(whole.GetPath()), exact);
    EXPECT_TRUE(VfsEntry::FitsPath(exact.c_str()));
    whole.Detach();

    const std::string longer = exact + "tail";
    EXPECT_FALSE(VfsEntry::FitsPath(longer.c_str()));
    VfsEntry cut(longer.c_str());
    EXPECT_EQ(std::string(cut.GetPath()), exact);
    cut.Detach();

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
    original.SetFileState(1234);
    original.SetError(kVfsErrorOther);
    VfsEntry copy(original);
    EXPECT_STREQ(copy.GetPath(), "copy:/file");
    EXPECT_EQ(copy.GetHandler(), &handler);
    EXPECT_EQ(copy.GetFileState(), 0u);
    EXPECT_EQ(copy.GetError(), kVfsErrorNone);
    EXPECT_EQ(handler.attached, 2);
    VfsEntry assigned;
    assigned = original;
    EXPECT_EQ(handler.attached, 3);
    assigned = assigned;
    EXPECT_EQ(handler.attached, 3);
    original.Detach();
    copy.Detach();
    assigned.Detach();
    EXPECT_EQ(handler.detached, 3);
}
} // namespace
} // namespace morix
