/*
 * Exercises a handler that rebinds paths under "archive:/" either to the target of a redirect or
 * to a node of a mounted archive. The fixture writes a small archive to a temporary folder and
 * opens a reader for it, and the tests mount that reader or add redirects as they need. Results
 * are observed from outside: by reading a whole path, by binding an entry and looking at its path
 * and handler, and by asking the virtual file system who answers for the prefix. That mount list
 * belongs to the whole process, so what a test mounts has to come out again.
 */
#include "Runtime/Files/Archive/ArchiveRedirectFileSystem.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/Tests/Fixtures/NodeArchive.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A redirect handler of its own over the process's virtual file system; it leaves the
// mount list when destroyed.
class ArchiveRedirectTest : public testing::Test
{
protected:
    test::TempFolder temp;
    std::string archivePath = temp.Join("bundle.arc");
    ArchiveRedirectFileSystem redirect{kMemFile, "archive:/"};
    ArchiveReader* reader = nullptr;

    void SetUp() override
    {
        // The contents differ per node so that a read shows which node served it; "serialized" is
        // the 10 bytes that the size check on CAB-1 expects.
        ASSERT_TRUE(test::WriteNodeArchive(archivePath, {{"CAB-1", "serialized"}, {"CAB-1.resS", "resources"}, {"a.bytes", "archived"}}));
        reader = CreateArchiveReader(kMemFile);
        ASSERT_EQ(reader->OpenPath(archivePath.c_str(), 0), 0);
        // The tests mount and read through this reader after the close, so they also cover nodes
        // being reached without the fixture keeping the archive file open.
        reader->CloseFile();
        reader->SetMountPrefix("bundle/");
    }
    void TearDown() override
    {
        // Unmounting comes before Release, so the handler does not hold a mounted reader whose
        // reference the fixture has given up. It runs whatever the test did, also when the reader
        // is not mounted at that point.
        redirect.UnmountArchive(reader);
        // The reader is still null when SetUp stops at writing the archive, because gtest runs
        // TearDown after a failed SetUp too.
        if (reader != nullptr)
            reader->Release();
    }

    static VirtualFileSystem& FileSystem() { return *GetVirtualFileSystem(); }
    // Compares handler identity, since some other handler answers for the path when this one is
    // not in the list. The path needs no existing file behind it; only the prefix matters.
    bool InMountList() { return FileSystem().FindHandler("archive:/x") == &redirect; }
};

TEST_F(ArchiveRedirectTest, MountedArchivesAreReachedUnderThePrefixWhileAnyIsMounted)
{
    // Not mounted yet: the prefix is nobody's and the path goes to the disk.
    EXPECT_FALSE(redirect.IsMounted());
    EXPECT_EQ(FileSystem().FindHandler("archive:/bundle/CAB-1"), FileSystem().GetDefaultHandler());

    ASSERT_TRUE(redirect.MountArchive(reader));
    EXPECT_TRUE(redirect.IsMounted());
    EXPECT_TRUE(InMountList());
    EXPECT_EQ(test::ReadWholePath("archive:/bundle/CAB-1"), "serialized");
    EXPECT_EQ(test::ReadWholePath("archive:/bundle/CAB-1.resS"), "resources");
    // "<not opened>" is what the helper gives for a path that cannot be opened, which keeps a
    // failed open apart from an empty file.
    EXPECT_EQ(test::ReadWholePath("archive:/bundle/missing"), "<not opened>");

    // The entry is handed on: it never stays with the redirect handler.
    VfsEntry entry("archive:/bundle/CAB-1");
    EXPECT_EQ(entry.GetHandler(), redirect.GetArchiveFileSystem());
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(entry.Size(), 10u);
    // The entry is bound to the archive file system, so it lets go before the archive is unmounted
    // below.
    entry.Detach();

    redirect.UnmountArchive(reader);
    EXPECT_FALSE(redirect.IsMounted());
    EXPECT_FALSE(InMountList());
    // Mounting again later works.
    ASSERT_TRUE(redirect.MountArchive(reader));
    EXPECT_TRUE(InMountList());
    EXPECT_EQ(test::ReadWholePath("archive:/bundle/a.bytes"), "archived");
}

TEST_F(ArchiveRedirectTest, ArchiveFilesMountThroughTheirPath)
{
    // Declared before the first mount, yet it belongs to the missing file further down. The text
    // stops before the path, which depends on the temporary folder.
    test::ExpectedLogRecords expected({"Unable to open archive file: "});
    ASSERT_TRUE(redirect.MountArchiveFile(archivePath.c_str()));
    // No "bundle/" here: that prefix was set on the fixture's reader, while this call mounts the
    // file through a reader of its own.
    EXPECT_EQ(test::ReadWholePath("archive:/CAB-1"), "serialized");
    redirect.UnmountArchiveFile(archivePath.c_str());
    EXPECT_FALSE(InMountList());

    // A file that does not open leaves the handler out of the list again.
    test::LogCapture log;
    EXPECT_FALSE(redirect.MountArchiveFile(temp.Join("missing.arc").c_str()));
    EXPECT_FALSE(redirect.IsMounted());
    EXPECT_FALSE(InMountList());
}

TEST_F(ArchiveRedirectTest, ARedirectBindsThePathToItsTarget)
{
    const std::string local = temp.WriteFile("local.bytes", "from disk");
    // The fixture's archive has a node a.bytes as well, with the contents "archived", so the text
    // read later tells whether the redirect or the archive answered.
    redirect.AddRedirect("archive:/a.bytes", local.c_str());
    EXPECT_TRUE(InMountList());

    VfsEntry entry("archive:/a.bytes");
    // Binding rewrites the entry: it carries the target's path and the target's handler, with no
    // trace of the "archive:/" name it was made with.
    EXPECT_STREQ(entry.GetPath(), local.c_str());
    EXPECT_EQ(entry.GetHandler(), FileSystem().FindHandler(local.c_str()));
    entry.Detach();
    EXPECT_EQ(test::ReadWholePath("archive:/a.bytes"), "from disk");

    // Keys are exact: another letter case is not redirected and, without an archive file
    // system, goes to the local disk under its own name.
    VfsEntry other("archive:/A.bytes");
    EXPECT_STREQ(other.GetPath(), "archive:/A.bytes");
    EXPECT_EQ(other.GetHandler(), FileSystem().GetLocalHandler());
    other.Detach();

    // With an archive mounted, unredirected paths reach its nodes; redirects still win.
    reader->SetMountPrefix("");
    ASSERT_TRUE(redirect.MountArchive(reader));
    EXPECT_EQ(test::ReadWholePath("archive:/a.bytes"), "from disk");
    redirect.RemoveRedirect("archive:/a.bytes");
    EXPECT_EQ(test::ReadWholePath("archive:/a.bytes"), "archived");
}

TEST_F(ArchiveRedirectTest, RedirectsAreReplacedAndTheLastRemovalUnmountsOnlyWithAnEmptyArchiveFileSystem)
{
    const std::string first = temp.WriteFile("first.txt", "1");
    const std::string second = temp.WriteFile("second.txt", "2");
    redirect.AddRedirect("archive:/r", first.c_str());
    // A key given without the prefix is the same key as "archive:/r", so this replaces the first
    // target and the count stays at 1.
    redirect.AddRedirect("r", second.c_str());
    EXPECT_EQ(redirect.GetRedirectCount(), 1u);
    EXPECT_EQ(test::ReadWholePath("archive:/r"), "2");

    // Without an archive file system the handler stays mounted.
    redirect.RemoveRedirect("archive:/absent");
    redirect.RemoveRedirect("archive:/r");
    EXPECT_EQ(redirect.GetRedirectCount(), 0u);
    EXPECT_TRUE(InMountList());

    // Once it has one, without archives, the next removal unmounts.
    ASSERT_TRUE(redirect.MountArchive(reader));
    redirect.AddRedirect("archive:/r", first.c_str());
    // The last archive goes, but the redirect for "archive:/r" is still there and keeps the
    // handler in the list.
    redirect.UnmountArchive(reader);
    EXPECT_TRUE(InMountList());
    // Removing a key that does not exist changes nothing, even though the archive file system is
    // already empty: one redirect is left.
    redirect.RemoveRedirect("archive:/absent");
    EXPECT_TRUE(InMountList());
    redirect.RemoveRedirect("archive:/r");
    EXPECT_FALSE(InMountList());
    EXPECT_EQ(test::ReadWholePath("archive:/r"), "<not opened>");
}

TEST_F(ArchiveRedirectTest, RedirectChainsAreFollowedAndACycleBindsToNothing)
{
    test::ExpectedLogRecords expected({"more than 16 redirects in a row at 'archive:/ping'; the redirects form a cycle"});
    const std::string local = temp.WriteFile("end.txt", "end of the chain");
    redirect.AddRedirect("archive:/one", "archive:/two");
    redirect.AddRedirect("archive:/two", "archive:/three");
    redirect.AddRedirect("archive:/three", local.c_str());
    EXPECT_EQ(test::ReadWholePath("archive:/one"), "end of the chain");

    // Two redirects that point at each other would never reach a file. The hop limit ends the
    // walk, and the entry is left with no handler, so existence checks and opens on it fail.
    redirect.AddRedirect("archive:/ping", "archive:/pong");
    redirect.AddRedirect("archive:/pong", "archive:/ping");
    test::LogCapture log;
    VfsEntry entry("archive:/ping");
    EXPECT_EQ(entry.GetHandler(), nullptr);
    EXPECT_FALSE(entry.Exists());
    entry.Detach();
    EXPECT_TRUE(log.Contains("form a cycle"));
    EXPECT_EQ(test::ReadWholePath("archive:/ping"), "<not opened>");
}

TEST_F(ArchiveRedirectTest, AtMostSixteenRedirectsAreFollowedInARow)
{
    // Only the longer chain logs. The message names the path at which the walk stopped: 16
    // redirects lead from hop0 to hop16, and following hop16 to the file would be the 17th.
    test::ExpectedLogRecords expected({"more than 16 redirects in a row at 'archive:/chain17/hop16'; the redirects form a cycle"});
    const std::string local = temp.WriteFile("end.txt", "reached");
    for (int length : {ArchiveRedirectFileSystem::kMaxRedirectHops, ArchiveRedirectFileSystem::kMaxRedirectHops + 1})
    {
        // hop0 -> hop1 -> ... -> the local file: `length` redirects in all.
        const std::string base = "archive:/chain" + std::to_string(length) + "/hop";
        // For a length of 16 this adds 15 links, hop0 to hop15, and the line after it adds the
        // 16th from hop15 to the file.
        for (int i = 0; i < length - 1; ++i)
            redirect.AddRedirect((base + std::to_string(i)).c_str(), (base + std::to_string(i + 1)).c_str());
        redirect.AddRedirect((base + std::to_string(length - 1)).c_str(), local.c_str());
        test::LogCapture log;
        const bool followed = length <= ArchiveRedirectFileSystem::kMaxRedirectHops;
        EXPECT_EQ(test::ReadWholePath(base + "0"), followed ? "reached" : "<not opened>") << length;
        EXPECT_EQ(log.Contains("form a cycle"), !followed) << length;
    }
}

TEST_F(ArchiveRedirectTest, ALongTargetIsCutToWhatAnEntryHolds)
{
    // The target is 1101 characters with the slash. The cut is silent: the entry simply holds the
    // first kMaxPathLength characters.
    const std::string target = "/" + std::string(1100, 'x');
    redirect.AddRedirect("archive:/long", target.c_str());
    VfsEntry entry("archive:/long");
    EXPECT_EQ(std::string(entry.GetPath()), target.substr(0, VfsEntry::kMaxPathLength));
    entry.Detach();
}

TEST_F(ArchiveRedirectTest, OwnOperationsAnswerNothing)
{
    VfsEntry entry;
    // The handler is forced onto the entry, since ordinary binding would pass the path on and
    // these calls would never reach the redirect handler itself.
    entry.SetWithHandler("archive:/x", &redirect);
    char byte = 0;
    uint64_t count = 0;
    EXPECT_FALSE(redirect.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
    EXPECT_FALSE(redirect.Read(entry, 1, &byte, &count));
    EXPECT_EQ(redirect.Position(entry), 0);
    EXPECT_EQ(redirect.Size(entry), 0u);
    EXPECT_FALSE(redirect.Exists(entry));
    EXPECT_FALSE(redirect.IsDirectory(entry));
    EXPECT_FALSE(redirect.Delete(entry, true));
    EXPECT_FALSE(redirect.CreateDirectory(entry));
    EXPECT_FALSE(redirect.IsReadOnly(entry));
    EXPECT_EQ(entry.GetError(), kVfsErrorUnsupported);
    entry.Detach();

    // The prefix counts only with its slash, so "archive:" is treated as a relative name. Relative
    // names are put under the prefix, and "/abs" loses its leading slash because the prefix
    // already ends in one.
    const struct
    {
        const char* path;
        bool handled;
        const char* local;
    } cases[] = {
        {"archive:/a/b", true, "archive:/a/b"},
        {"archive:", false, "archive:/archive:"},
        {"a/b", false, "archive:/a/b"},
        {"/abs", false, "archive:/abs"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(redirect.HandlesPath(c.path), c.handled) << c.path;
        EXPECT_EQ(redirect.IsAbsolutePath(c.path), c.handled) << c.path;
        EXPECT_EQ(redirect.ToLocalPath(c.path), c.local) << c.path;
    }
    EXPECT_STREQ(redirect.Name(), "ArchiveRedirect");
}

// This instance is shared by the whole process, so the test only looks at it and mounts nothing.
// Its archive file system is still null because no archive has been mounted on it.
TEST(ArchiveRedirectFileSystem, TheProcessInstanceIsMadeOnceAndStartsUnmounted)
{
    ArchiveRedirectFileSystem* instance = GetArchiveRedirectFileSystem();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(GetArchiveRedirectFileSystem(), instance);
    EXPECT_EQ(instance->GetPrefix(), "archive:/");
    EXPECT_FALSE(instance->IsMounted());
    EXPECT_EQ(instance->GetArchiveFileSystem(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
