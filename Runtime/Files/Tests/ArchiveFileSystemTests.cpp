/*
 * Checks an archive handler by mounting archives and reading their nodes as if they were files.
 * Tests mount an archive file, a block of memory or a reader they made themselves, then look paths
 * up through ReadNode, List or the handler's own queries. What ties them together is the handler's
 * node map: mounting enters paths, unmounting erases them, and the order of mounts decides which
 * archive a shared path leads to. Expected results are literal, so they also fix the finer points,
 * such as which failures set an error and where a refused seek leaves the position.
 */
#include "Runtime/Files/Archive/ArchiveFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/Archive/ArchiveNodeStream.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/Fixtures/NodeArchive.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::NodeContent;

// Binds an entry straight to the handler, so the path needs no mount in the global file system.
// Tests expect the text "<not opened>" where no node answers, which keeps a missing node apart
// from an empty one: "empty.bin" gives "".
std::string ReadNode(ArchiveFileSystem& fileSystem, const std::string& path)
{
    VfsEntry entry;
    entry.SetWithHandler(path.c_str(), &fileSystem);
    const std::string contents = test::ReadWholeFile(entry);
    entry.Detach();
    return contents;
}

// Collects names in a set, so neither their order nor a name listed twice is checked. Folders get
// a trailing slash, which lets one expected set cover both names and kinds. The listed flag is
// reported apart from the names because an empty result can be a success: "dir/sub/y.txt" lists
// nothing and succeeds, "zzz" lists nothing and fails.
std::set<std::string> List(ArchiveFileSystem& fileSystem, const std::string& folder, bool recursive, uint32_t flags, bool* listed = nullptr)
{
    VfsEntry entry;
    entry.SetWithHandler(folder.c_str(), &fileSystem);
    VfsDirectoryList list;
    // The filter arrives as a plain number so that a case can pass 0 or several filters joined
    // with |.
    const bool ok = fileSystem.Enumerate(entry, list, recursive, static_cast<VfsListingFilter>(flags));
    if (listed != nullptr)
        *listed = ok;
    std::set<std::string> names;
    for (uint64_t i = 0; i < list.GetCount(); ++i)
        names.insert(std::string(list[i].path) + (list[i].isDirectory ? "/" : ""));
    entry.Detach();
    return names;
}

// Binary mode keeps line-end bytes as they are on platforms that would translate them. A file that
// cannot be opened gives an empty string, which a caller has to test for itself.
std::string ReadDiskFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A handler mounted at "<temp>/mnt" with an archive file "<temp>/packs/main.arc" holding
// a small tree.
class ArchiveFileSystemTest : public testing::Test
{
protected:
    // Members are built in this order: the folder first, then the two paths joined from it, then
    // the handler that takes the mount path. Moving one above what it uses would read an unbuilt
    // member. Destruction runs backwards, so the handler goes before the folder its archives lie
    // in.
    test::TempFolder temp;
    std::string mountPath = temp.Join("mnt");
    std::string archivePath = temp.Join("packs/main.arc");
    // The mount path is given with a trailing slash, yet GetMountPath is expected to return it
    // without one: "<temp>/mnt/" goes in and "<temp>/mnt" comes out.
    ArchiveFileSystem fileSystem{kMemFile, (mountPath + "/").c_str()};

    // Writes the archive but does not mount it, because tests choose their own prefix or mount
    // other archives instead.
    void SetUp() override
    {
        temp.MakeFolder("packs");
        // The names and their order are used by later tests. "dirty.txt" begins with the letters
        // of "dir" without lying in it, "empty.bin" has no bytes, "last.bin" ends where the
        // archive's data ends, and "dir/sub" is expected at index 3 of the directory. Adding or
        // moving a node here changes those expectations.
        ASSERT_TRUE(test::WriteNodeArchive(archivePath, {
                                                            {"a.txt", "alpha"},
                                                            {"dir", "", true},
                                                            {"dir/x.txt", "ex"},
                                                            {"dir/sub", "", true},
                                                            {"dir/sub/y.txt", "why"},
                                                            {"dirty.txt", "neighbour"},
                                                            {"empty.bin", ""},
                                                            {"last.bin", "the end"},
                                                        }));
    }
};

TEST_F(ArchiveFileSystemTest, NodesAreFoundBehindTheMountPathTheArchiveFolderOrNothing)
{
    ASSERT_TRUE(fileSystem.MountArchive(archivePath.c_str(), nullptr));
    EXPECT_TRUE(fileSystem.HasArchives());
    EXPECT_EQ(fileSystem.GetMountPath(), mountPath.c_str());
    const struct
    {
        std::string path;
        const char* contents;
    } cases[] = {
        {mountPath + "/a.txt", "alpha"},
        {mountPath + "/dir/sub/y.txt", "why"},
        {temp.Join("packs") + "/dir/x.txt", "ex"},
        {"a.txt", "alpha"},
        {"dir/x.txt", "ex"},
        {mountPath + "/empty.bin", ""},
        // Keys are exact: letter case and doubled separators name other nodes.
        {mountPath + "/A.txt", "<not opened>"},
        {mountPath + "//a.txt", "<not opened>"},
        {mountPath + "/missing", "<not opened>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadNode(fileSystem, c.path), c.contents) << c.path;

    // A location holds both the node and the reader it belongs to. When nothing is found the
    // reader is null, as the lookup of "nowhere" shows.
    ArchiveNodeLocation location = fileSystem.FindNode((mountPath + "/dir/x.txt").c_str());
    ASSERT_NE(location.node, nullptr);
    EXPECT_EQ(location.node->path, "dir/x.txt");
    EXPECT_EQ(location.node->size, 2u);
    // The archive folder is the one the archive file lies in, not the mount path:
    // "<temp>/packs/main.arc" gives "<temp>/packs". That is why "<temp>/packs/dir/x.txt" leads to
    // a node as well.
    EXPECT_EQ(location.reader->GetArchiveFolder(), temp.Join("packs").c_str());
    EXPECT_EQ(fileSystem.FindNode("nowhere").reader, nullptr);
    // The separator goes with the mount path, so what remains is a node path. A path outside the
    // mount comes back whole instead of failing.
    EXPECT_STREQ(fileSystem.StripMountPrefix((mountPath + "/dir/x.txt").c_str()), "dir/x.txt");
    EXPECT_STREQ(fileSystem.StripMountPrefix("elsewhere/x"), "elsewhere/x");
}

TEST_F(ArchiveFileSystemTest, NodePrefixIsPutInFrontOfEveryNodePath)
{
    // The prefix is joined to the node path as it stands, so it has to bring its own slash:
    // "CAB-1/" and "dir/x.txt" make "CAB-1/dir/x.txt". The bare node path is not entered beside
    // it.
    ASSERT_TRUE(fileSystem.MountArchive(archivePath.c_str(), "CAB-1/"));
    EXPECT_EQ(ReadNode(fileSystem, mountPath + "/CAB-1/dir/x.txt"), "ex");
    EXPECT_EQ(ReadNode(fileSystem, mountPath + "/dir/x.txt"), "<not opened>");
    // No node is named "CAB-1"; the folder exists only through the paths that begin with it, and
    // still it can be listed.
    EXPECT_EQ(List(fileSystem, "CAB-1", false, 0),
              (std::set<std::string>{"CAB-1/a.txt", "CAB-1/dir/", "CAB-1/dirty.txt", "CAB-1/empty.bin", "CAB-1/last.bin"}));
}

TEST_F(ArchiveFileSystemTest, MountingAPathTwiceFailsAndKeepsTheFirstMount)
{
    ASSERT_TRUE(fileSystem.MountArchive(archivePath.c_str(), nullptr));
    // A mount is known by its archive path, so another prefix does not make it a new one. The
    // refused call must leave nothing behind, hence the lookup of "other/a.txt" below.
    EXPECT_FALSE(fileSystem.MountArchive(archivePath.c_str(), "other/"));
    EXPECT_EQ(ReadNode(fileSystem, mountPath + "/a.txt"), "alpha");
    EXPECT_EQ(ReadNode(fileSystem, mountPath + "/other/a.txt"), "<not opened>");
    EXPECT_TRUE(fileSystem.UnmountArchive(archivePath.c_str()));
    EXPECT_FALSE(fileSystem.UnmountArchive(archivePath.c_str()));
    EXPECT_FALSE(fileSystem.HasArchives());
    EXPECT_EQ(ReadNode(fileSystem, mountPath + "/a.txt"), "<not opened>");
}

TEST_F(ArchiveFileSystemTest, FilesThatAreNoArchiveAreNotMounted)
{
    // The two inputs fail at different stages: the missing file cannot be opened, while the text
    // file opens but has no archive header.
    test::ExpectedLogRecords expected({"Unable to open archive file: ", "Unable to read header from archive file: "});
    const std::string missing = temp.Join("packs/missing.arc");
    const std::string text = temp.WriteFile("packs/text.arc", "just some text that is no archive at all");
    test::LogCapture log;
    EXPECT_FALSE(fileSystem.MountArchive(missing.c_str(), nullptr));
    EXPECT_FALSE(fileSystem.MountArchive(text.c_str(), nullptr));
    EXPECT_FALSE(fileSystem.HasArchives());
    // A failed mount registers nothing, so there is nothing for an unmount to find.
    EXPECT_FALSE(fileSystem.UnmountArchive(text.c_str()));
    EXPECT_FALSE(log.Records().empty());
}

// Both archives hold "a.txt", and the mount made last wins the path. Unmounting works by path and
// not by owner: it erases what the leaving archive names, even where another archive has since
// taken the entry. "only-second.txt" survives because the first archive has no such name.
TEST_F(ArchiveFileSystemTest, LaterArchiveHidesEarlierOneAndUnmountingTheEarlierErasesThePath)
{
    const std::string second = temp.Join("packs/second.arc");
    ASSERT_TRUE(test::WriteNodeArchive(second, {{"a.txt", "second alpha"}, {"only-second.txt", "2"}}));
    ASSERT_TRUE(fileSystem.MountArchive(archivePath.c_str(), nullptr));
    ASSERT_TRUE(fileSystem.MountArchive(second.c_str(), nullptr));
    EXPECT_EQ(ReadNode(fileSystem, mountPath + "/a.txt"), "second alpha");
    EXPECT_EQ(ReadNode(fileSystem, mountPath + "/dir/x.txt"), "ex");

    // The shared path goes with the first archive, although it pointed into the second.
    ASSERT_TRUE(fileSystem.UnmountArchive(archivePath.c_str()));
    EXPECT_EQ(ReadNode(fileSystem, mountPath + "/a.txt"), "<not opened>");
    EXPECT_EQ(ReadNode(fileSystem, mountPath + "/dir/x.txt"), "<not opened>");
    EXPECT_EQ(ReadNode(fileSystem, mountPath + "/only-second.txt"), "2");
    EXPECT_TRUE(fileSystem.HasArchives());
}

TEST_F(ArchiveFileSystemTest, AnOpenNodeKeepsItsArchiveReadableAfterUnmount)
{
    ASSERT_TRUE(fileSystem.MountArchive(archivePath.c_str(), nullptr));
    VfsEntry entry;
    entry.SetWithHandler((mountPath + "/last.bin").c_str(), &fileSystem);
    VfsFile file;
    ASSERT_TRUE(file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
    entry.Detach();
    // The unmount comes between open and read on purpose. New lookups no longer find the node, but
    // the file opened before must still reach the archive's data.
    ASSERT_TRUE(fileSystem.UnmountArchive(archivePath.c_str()));
    EXPECT_EQ(test::ReadOpenFile(file), "the end");
    EXPECT_TRUE(file.Close());
    // Closing again finds nothing open.
    EXPECT_FALSE(fileSystem.Close(file.GetEntry()));
}

TEST_F(ArchiveFileSystemTest, ANodeOpensWhenItsArchiveFileIsGoneAndGivesItsFileUseBack)
{
    test::ExpectedLogRecords expected({"Unable to open archive file: ", "Unable to read block 0 of archive file "});
    ASSERT_TRUE(fileSystem.MountArchive(archivePath.c_str(), nullptr));
    const std::string moved = temp.Join("packs/moved.arc");
    // The file is moved after mounting, so the node map is filled while the data behind it is out
    // of reach. Opening a node still succeeds, and the loss shows in the result of the first read.
    // That read fails on block 0 because "a.txt" is the first node and its bytes begin the
    // archive's data.
    std::filesystem::rename(archivePath, moved);
    {
        // The inner scope ends the file and the log capture before the archive is moved back, so
        // the read after it starts from a fresh open.
        test::LogCapture log;
        VfsEntry entry;
        entry.SetWithHandler((mountPath + "/a.txt").c_str(), &fileSystem);
        VfsFile file;
        ASSERT_TRUE(file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
        char buffer[8];
        uint64_t count = 0;
        EXPECT_FALSE(file.Read(sizeof(buffer), buffer, &count));
        EXPECT_TRUE(file.Close());
        entry.Detach();
        EXPECT_TRUE(log.Contains("Unable to open archive file"));
    }
    // The failed use was given back, so the next open tries the file again.
    std::filesystem::rename(moved, archivePath);
    EXPECT_EQ(ReadNode(fileSystem, mountPath + "/a.txt"), "alpha");
}

TEST_F(ArchiveFileSystemTest, OnlyReadingOpensAndEveryChangeFails)
{
    ASSERT_TRUE(fileSystem.MountArchive(archivePath.c_str(), nullptr));
    VfsEntry entry;
    entry.SetWithHandler((mountPath + "/a.txt").c_str(), &fileSystem);
    // A new file object is used for each mode, so one refused open cannot influence the next.
    for (VfsOpenMode mode : {kVfsOpenWrite, kVfsOpenReadWrite, kVfsOpenAppend})
    {
        VfsFile file;
        EXPECT_FALSE(file.Open(entry, mode, kVfsOpenFlagsNone)) << mode;
    }

    // Refused outright, the error left as it was.
    entry.SetError(kVfsErrorNone);
    EXPECT_FALSE(fileSystem.Delete(entry, false));
    EXPECT_FALSE(fileSystem.DeleteRecursively(entry));
    EXPECT_FALSE(fileSystem.CreateFile(entry));
    EXPECT_FALSE(fileSystem.CreateDirectory(entry));
    EXPECT_FALSE(fileSystem.SetAttributes(entry, 4, 4));
    EXPECT_FALSE(fileSystem.Touch(entry));
    EXPECT_FALSE(fileSystem.Lock(entry, kVfsLockExclusive));
    EXPECT_FALSE(fileSystem.CopyFile(entry, entry));
    // The error was cleared before these calls, so finding it still clear shows that they refuse
    // without setting one. A caller learns of the refusal from the return value alone.
    EXPECT_EQ(entry.GetError(), kVfsErrorNone);
    // Left to the handler defaults: not supported.
    EXPECT_FALSE(fileSystem.SetReadOnly(entry, true));
    EXPECT_EQ(entry.GetError(), kVfsErrorUnsupported);
    // Cleared again, or the check after MoveFile would pass on the error that SetReadOnly left.
    entry.SetError(kVfsErrorNone);
    EXPECT_FALSE(fileSystem.MoveFile(entry, entry));
    EXPECT_EQ(entry.GetError(), kVfsErrorUnsupported);

    // A path without a node fails with the error untouched.
    VfsEntry missing;
    missing.SetWithHandler((mountPath + "/nope").c_str(), &fileSystem);
    VfsFile file;
    EXPECT_FALSE(file.Open(missing, kVfsOpenRead, kVfsOpenFlagsNone));
    EXPECT_EQ(file.GetEntry().GetError(), kVfsErrorNone);
    missing.Detach();
    entry.Detach();

    // The open file is read-only too.
    VfsEntry node;
    node.SetWithHandler((mountPath + "/a.txt").c_str(), &fileSystem);
    VfsFile open;
    ASSERT_TRUE(open.Open(node, kVfsOpenRead, kVfsOpenFlagsNone));
    uint64_t written = 99;
    EXPECT_FALSE(open.Write(1, "x", &written));
    EXPECT_FALSE(open.WriteAt(0, 1, "x", &written));
    EXPECT_FALSE(open.SetLength(0));
    node.Detach();
}

// Queries take keys exactly, unlike listing: "dir" exists and is a folder, "dir/" does not exist,
// although List accepts both spellings. Size gives 0 for a folder and for a missing path alike, so
// it cannot tell whether a node exists.
TEST_F(ArchiveFileSystemTest, QueriesAnswerFromTheNodeMap)
{
    ASSERT_TRUE(fileSystem.MountArchive(archivePath.c_str(), nullptr));
    const struct
    {
        std::string path;
        bool exists;
        bool directory;
        uint64_t size;
    } cases[] = {
        {mountPath + "/a.txt", true, false, 5}, {mountPath + "/dir", true, true, 0},       {mountPath + "/dir/sub/y.txt", true, false, 3},
        {mountPath + "/dir/", false, false, 0}, {mountPath + "/nothing", false, false, 0},
    };
    for (const auto& c : cases)
    {
        VfsEntry entry;
        entry.SetWithHandler(c.path.c_str(), &fileSystem);
        EXPECT_EQ(fileSystem.Exists(entry), c.exists) << c.path;
        EXPECT_EQ(fileSystem.IsDirectory(entry), c.directory) << c.path;
        EXPECT_EQ(fileSystem.Size(entry), c.size) << c.path;
        // The whole path comes back, not its last part.
        EXPECT_STREQ(fileSystem.GetFileName(entry), c.path.c_str());
        EXPECT_EQ(fileSystem.GetLastWriteTime(entry).ticks, 0);
        entry.Detach();
    }

    String parent;
    // The parent is written whatever the result. For "dir/sub/y.txt" the answer is true with
    // "<temp>/mnt/dir/sub"; for "a.txt" the parent is the mount path itself and the answer is
    // false, although the string is filled.
    EXPECT_TRUE(fileSystem.GetParentPath((mountPath + "/dir/sub/y.txt").c_str(), parent));
    EXPECT_EQ(parent, (mountPath + "/dir/sub").c_str());
    EXPECT_FALSE(fileSystem.GetParentPath((mountPath + "/a.txt").c_str(), parent));
    EXPECT_EQ(parent, mountPath.c_str());

    // A path is claimed by how it begins, with no lookup: "anything" names no node and is still
    // claimed. The relative "a.txt" is not claimed, although the handler finds it when an entry is
    // bound to it directly.
    EXPECT_TRUE(fileSystem.HandlesPath((mountPath + "/anything").c_str()));
    EXPECT_TRUE(fileSystem.IsAbsolutePath((temp.Join("packs") + "/a.txt").c_str()));
    EXPECT_FALSE(fileSystem.HandlesPath("a.txt"));
    EXPECT_EQ(fileSystem.ToLocalPath("a.txt"), (mountPath + "/a.txt").c_str());
    EXPECT_STREQ(fileSystem.Name(), "Archive");
}

TEST_F(ArchiveFileSystemTest, NodeStreamSeeksInsideTheNodeOnly)
{
    // A node of 9 bytes: every target must lie in [0, 9).
    const struct
    {
        int64_t start;
        // From the end, the offset counts backwards: the target is 9 - offset, so 1 gives 8, 9
        // gives 0, and 0 gives 9, which is refused. From the current position it is added: 3 + 2
        // gives 5, while 3 + 6 gives 9 and fails. The two 64-bit extremes must be refused without
        // the sum wrapping into the node.
        int64_t offset;
        VfsSeekOrigin origin;
        bool ok;
        uint64_t position;
    } cases[] = {
        {0, 0, kVfsSeekStart, true, 0},
        {0, 8, kVfsSeekStart, true, 8},
        {0, 9, kVfsSeekStart, false, 0},
        {0, -1, kVfsSeekStart, false, 0},
        {0, 1, kVfsSeekEnd, true, 8},
        {0, 0, kVfsSeekEnd, false, 0},
        {0, 9, kVfsSeekEnd, true, 0},
        {0, 10, kVfsSeekEnd, false, 0},
        {0, -1, kVfsSeekEnd, false, 0},
        {3, 2, kVfsSeekCurrent, true, 5},
        {3, -3, kVfsSeekCurrent, true, 0},
        {3, -4, kVfsSeekCurrent, false, 3},
        {3, 6, kVfsSeekCurrent, false, 3},
        {3, INT64_MIN, kVfsSeekCurrent, false, 3},
        {3, INT64_MAX, kVfsSeekCurrent, false, 3},
        {3, 0, static_cast<VfsSeekOrigin>(7), false, 3}, // a number that names no origin
    };
    // A second node follows, so position 9 is a real byte of the archive, the "T" of "tail".
    // Refusing it shows that the bound is the node's size and not the end of the data.
    const std::string nine = temp.Join("packs/nine.arc");
    ASSERT_TRUE(test::WriteNodeArchive(nine, {{"nine", "012345678"}, {"tail", "T"}}));
    ASSERT_TRUE(fileSystem.MountArchive(nine.c_str(), "n/"));
    for (const auto& c : cases)
    {
        VfsEntry entry;
        entry.SetWithHandler((mountPath + "/n/nine").c_str(), &fileSystem);
        VfsFile file;
        ASSERT_TRUE(file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
        ASSERT_TRUE(file.Seek(c.start, kVfsSeekStart));
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.ok) << c.start << " " << c.offset << " " << c.origin;
        // A refused seek must leave the position where the first seek put it.
        EXPECT_EQ(static_cast<uint64_t>(file.Position()), c.ok ? c.position : static_cast<uint64_t>(c.start));
        EXPECT_EQ(file.Size(), 9u);
        entry.Detach();
    }

    VfsEntry entry;
    entry.SetWithHandler((mountPath + "/n/nine").c_str(), &fileSystem);
    VfsFile file;
    ASSERT_TRUE(file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
    // One back from the end is the last byte, position 8, which holds '8'.
    ASSERT_TRUE(file.Seek(1, kVfsSeekEnd));
    char byte = 0;
    uint64_t count = 0;
    ASSERT_TRUE(file.Read(1, &byte, &count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(byte, '8');
    entry.Detach();
}

TEST_F(ArchiveFileSystemTest, ReadingAtTheNodeSizeGivesNothingAndPastItFails)
{
    ASSERT_TRUE(fileSystem.MountArchive(archivePath.c_str(), nullptr));
    const struct
    {
        const char* node;
        uint64_t position;
        bool ok;
        uint64_t count;
        const char* bytes;
        // The position expected after the read. A read past the node leaves it at 0, where a newly
        // opened file starts, while the refusal at the end of "last.bin" has already moved it to
        // 7.
        uint64_t positionAfter;
    } cases[] = {
        {"a.txt", 0, true, 5, "alpha", 5},
        {"a.txt", 3, true, 2, "ha", 5},
        // At the end of a node inside the data: nothing, but a success.
        {"a.txt", 5, true, 0, "", 5},
        // Past the node: refused before the reader is asked, the position kept.
        {"a.txt", 6, false, 0, "", 0},
        // The last node's end is the end of the archive's data: the reader refuses it, and
        // the position moves to where the read was asked.
        {"last.bin", 7, false, 0, "", 7},
        {"last.bin", 2, true, 5, "e end", 7},
    };
    for (const auto& c : cases)
    {
        VfsEntry entry;
        entry.SetWithHandler((mountPath + "/" + c.node).c_str(), &fileSystem);
        VfsFile file;
        ASSERT_TRUE(file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
        char buffer[16] = {};
        // Starts at a value no case expects, so a count of 0 shows that a failed read writes it
        // too. The buffer is larger than the nodes, so the reads are cut at the node's end: from
        // 3, "a.txt" gives the 2 bytes "ha".
        uint64_t count = 1234;
        EXPECT_EQ(file.ReadAt(c.position, sizeof(buffer), buffer, &count), c.ok) << c.node << " at " << c.position;
        EXPECT_EQ(count, c.count) << c.node << " at " << c.position;
        EXPECT_EQ(std::string(buffer, count), c.bytes);
        EXPECT_EQ(static_cast<uint64_t>(file.Position()), c.positionAfter);
        entry.Detach();
    }
}

TEST_F(ArchiveFileSystemTest, EnumerationWalksTheFolderWithItsFilters)
{
    const std::string extras = temp.Join("packs/extras.arc");
    // Names are picked to separate the filters. "log.TMP" shows that the temporary ending is
    // matched without regard to case, and "cache.tmp" is a folder, which that filter keeps.
    // "dir/notes.tmp" adds a child to a folder whose own node is in the other archive, so listing
    // "dir" has to merge both.
    ASSERT_TRUE(test::WriteNodeArchive(extras, {
                                                   {"log.TMP", "t"},
                                                   {"cache.tmp", "", true},
                                                   {"CVS", "", true},
                                                   {".hidden", "h"},
                                                   {"backup~", "b"},
                                                   {"dir/notes.tmp", "n"},
                                               }));
    ASSERT_TRUE(fileSystem.MountArchive(archivePath.c_str(), nullptr));
    ASSERT_TRUE(fileSystem.MountArchive(extras.c_str(), nullptr));
    const std::string packs = temp.Join("packs");
    using Names = std::set<std::string>;
    const struct
    {
        std::string folder;
        bool recursive;
        // Filters decide what is reported, not where the walk goes: with kVfsSkipVisibleFolders
        // "dir/sub/" is missing from the names, yet "dir/sub/y.txt" is still found below it.
        uint32_t flags;
        Names names;
    } cases[] = {
        // Relative folders list relative names; the empty folder lists the top level.
        {"", false, 0, {".hidden", "CVS/", "a.txt", "backup~", "cache.tmp/", "dir/", "dirty.txt", "empty.bin", "last.bin", "log.TMP"}},
        {"dir", false, 0, {"dir/notes.tmp", "dir/sub/", "dir/x.txt"}},
        {"dir/", false, 0, {"dir/notes.tmp", "dir/sub/", "dir/x.txt"}},
        {"dir", true, 0, {"dir/notes.tmp", "dir/sub/", "dir/sub/y.txt", "dir/x.txt"}},
        {"dir", true, kVfsSkipVisibleFiles, {"dir/sub/"}},
        {"dir", true, kVfsSkipVisibleFolders, {"dir/notes.tmp", "dir/sub/y.txt", "dir/x.txt"}},
        {"dir", true, kVfsSkipTemporaryFiles, {"dir/sub/", "dir/sub/y.txt", "dir/x.txt"}},
        // 0x20 drops hidden, "cvs" and backup names; 0x40 only files ending ".tmp".
        {"", false, kVfsSkipHiddenAndBackupItems, {"a.txt", "cache.tmp/", "dir/", "dirty.txt", "empty.bin", "last.bin", "log.TMP"}},
        {"",
         false,
         kVfsSkipTemporaryFiles,
         {".hidden", "CVS/", "a.txt", "backup~", "cache.tmp/", "dir/", "dirty.txt", "empty.bin", "last.bin"}},
        // 0x2 and 0x4 mean nothing here.
        {"",
         false,
         kVfsSkipHiddenFiles | kVfsSkipHiddenFolders,
         {".hidden", "CVS/", "a.txt", "backup~", "cache.tmp/", "dir/", "dirty.txt", "empty.bin", "last.bin", "log.TMP"}},
        // Given in the handler's own form, names come behind the archive's folder.
        {mountPath + "/dir/sub", false, 0, {packs + "/dir/sub/y.txt"}},
        {packs + "/dir/sub", true, 0, {packs + "/dir/sub/y.txt"}},
        {"dir/sub/y.txt", false, 0, {}},
    };
    for (const auto& c : cases)
    {
        bool listed = false;
        EXPECT_EQ(List(fileSystem, c.folder, c.recursive, c.flags, &listed), c.names) << "'" << c.folder << "' " << c.flags;
        EXPECT_TRUE(listed);
    }
    // Starts as true, the opposite of the expected answer, so the check cannot pass on a value
    // that was never written. The loop above starts from false for the same reason.
    bool listed = true;
    EXPECT_EQ(List(fileSystem, "zzz", false, 0, &listed), Names{});
    EXPECT_FALSE(listed);
}

TEST_F(ArchiveFileSystemTest, AFolderWithoutItsOwnNodeListsAllItsChildren)
{
    const std::string loose = temp.Join("packs/loose.arc");
    // No node is named "data" itself, so the children are found by path alone. "data.txt" and
    // "database" share its letters and, in byte order, stand on either side of "data/", which
    // catches a match that ignores the separator.
    ASSERT_TRUE(test::WriteNodeArchive(loose, {{"data/first", "1"}, {"data/second", "2"}, {"database", "db"}, {"data.txt", "t"}}));
    ASSERT_TRUE(fileSystem.MountArchive(loose.c_str(), nullptr));
    EXPECT_EQ(List(fileSystem, "data", false, 0), (std::set<std::string>{"data/first", "data/second"}));
    EXPECT_EQ(List(fileSystem, "data", true, 0), (std::set<std::string>{"data/first", "data/second"}));
}

TEST_F(ArchiveFileSystemTest, NodePathsThatLeaveTheTreeAreLeftOutWithAnError)
{
    test::ExpectedLogRecords expected({"Archive node '../escape' is left out", "Archive node '/absolute' is left out",
                                       "Archive node 'a\\b' is left out", "Archive node 'dir/..' is left out",
                                       "Archive node 'x/../y' is left out", "Archive node '..' is left out"});
    const std::string hostile = temp.Join("packs/hostile.arc");
    // Refused are a part that is exactly "..", a leading slash and a backslash. Dots inside a
    // longer name are harmless, so "a..b", "..." and "..x" stay.
    ASSERT_TRUE(test::WriteNodeArchive(hostile, {
                                                    {"../escape", "1"},
                                                    {"/absolute", "2"},
                                                    {"a\\b", "3"},
                                                    {"dir/..", "4"},
                                                    {"x/../y", "5"},
                                                    {"..", "6"},
                                                    {"a..b", "ok1"},
                                                    {"...", "ok2"},
                                                    {"..x/y", "ok3"},
                                                }));
    test::LogCapture log;
    // The mount succeeds although six of the nine nodes are dropped. The messages name the node as
    // the archive has it, without the "p/" in front.
    ASSERT_TRUE(fileSystem.MountArchive(hostile.c_str(), "p/"));
    size_t errors = 0;
    for (const test::CapturedRecord& record : log.Records())
        errors += record.message.find("is left out") != std::string::npos ? 1 : 0;
    EXPECT_EQ(errors, 6u);
    EXPECT_TRUE(log.Contains("'../escape'"));
    EXPECT_EQ(List(fileSystem, "p", true, 0), (std::set<std::string>{"p/...", "p/..x/y", "p/a..b"}));
    EXPECT_EQ(ReadNode(fileSystem, "p/x/../y"), "<not opened>");
    EXPECT_EQ(ReadNode(fileSystem, "p/a..b"), "ok1");
    // Unmounting skips nothing it did not enter.
    EXPECT_TRUE(fileSystem.UnmountArchive(hostile.c_str()));
    EXPECT_EQ(List(fileSystem, "", true, 0), std::set<std::string>{});
}

TEST_F(ArchiveFileSystemTest, AnEmptyMountPathClaimsNothingWhileArchiveFoldersStillLead)
{
    // An empty mount path is a prefix of any string, so it needs this case of its own: HandlesPath
    // must not claim "a.txt" on the strength of it. Reading "a.txt" still works because ReadNode
    // binds the entry to this handler.
    ArchiveFileSystem bare(kMemFile, "");
    ASSERT_TRUE(bare.MountArchive(archivePath.c_str(), nullptr));
    EXPECT_FALSE(bare.HandlesPath("a.txt"));
    EXPECT_TRUE(bare.HandlesPath((temp.Join("packs") + "/a.txt").c_str()));
    EXPECT_EQ(ReadNode(bare, temp.Join("packs") + "/a.txt"), "alpha");
    EXPECT_EQ(ReadNode(bare, "a.txt"), "alpha");
}

TEST_F(ArchiveFileSystemTest, AddedReadersStayWithTheirOwner)
{
    test::ExpectedLogRecords expected({"ArchiveFileSystem::AddArchive: no reader"});
    ArchiveReader* reader = CreateArchiveReader(kMemFile);
    ASSERT_EQ(reader->OpenPath(archivePath.c_str(), 0), 0);
    // AddArchive takes no prefix, so it is set on the reader beforehand.
    reader->SetMountPrefix("bundle/");
    EXPECT_FALSE(fileSystem.AddArchive(nullptr));
    {
        ArchiveFileSystem scoped(kMemFile, "archive:/");
        EXPECT_TRUE(scoped.AddArchive(reader));
        // Adding the same reader again is accepted, unlike mounting a path twice, but it is not
        // counted: the single RemoveArchive below leaves the handler without archives.
        EXPECT_TRUE(scoped.AddArchive(reader));
        EXPECT_TRUE(scoped.HasArchives());
        EXPECT_EQ(ReadNode(scoped, "archive:/bundle/dir/x.txt"), "ex");
        // The folder of a reader without one claims nothing: names fall back to the mount
        // path.
        EXPECT_EQ(List(scoped, "archive:/bundle/dir/sub", false, 0), std::set<std::string>{"archive:/bundle/dir/sub/y.txt"});
        EXPECT_TRUE(scoped.RemoveArchive(reader));
        EXPECT_FALSE(scoped.HasArchives());
        EXPECT_EQ(ReadNode(scoped, "archive:/bundle/dir/x.txt"), "<not opened>");
        // Added once more so that the handler is destroyed while it still holds the reader.
        EXPECT_TRUE(scoped.AddArchive(reader));
    }
    // The handler is gone and released nothing: the reader still reads.
    char buffer[5] = {};
    uint64_t count = 0;
    // Position 0 of the archive's data is the start of "a.txt", the first node, so five bytes give
    // "alpha".
    EXPECT_TRUE(reader->Read(0, 5, buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "alpha");
    reader->CloseFile();
    reader->Release();
}

std::string WebFixturePath(const std::string& name) { return std::string(MORIX_ARCHIVE_FIXTURES_DIR) + "/" + name; }

// Node k's bytes in the fixture builder's pattern (make_archive_fixtures.py).
std::string FixturePattern(size_t size, size_t index)
{
    // Must give the same bytes as the script, with index counting nodes from 0. Byte 251 of node 2
    // is (1757 + 1 + 62) & 0xFF = 28. Without the i / 251 term the pattern would repeat after 256
    // bytes, and data shifted by that much would look right; with it, bytes 0 and 256 of node 0
    // are 0 and 1.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251 + 31 * index) & 0xFF);
    return bytes;
}

// The ways an archive gets into the handler: by path, from memory, or as a reader the caller made.
// They are tested apart because the directory has to be loaded in each of them before nodes can be
// entered.
enum class WebMount
{
    kFile,
    kMemory,
    kAddedReader,
};

TEST_F(ArchiveFileSystemTest, OlderWebArchiveShowsItsNodesAsSoonAsItIsMounted)
{
    // "MorixWeb" keeps its directory inside the compressed data: mounting must read it.
    const struct
    {
        const char* fixture;
        WebMount how;
    } cases[] = {
        {"web_version5.morix", WebMount::kFile},
        {"web_version1.morix", WebMount::kFile},
        {"web_version5.morix", WebMount::kMemory},
        {"web_version5.morix", WebMount::kAddedReader},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fixture << " mounted as " << static_cast<int>(c.how));
        const std::string path = WebFixturePath(c.fixture);
        const std::string bytes = ReadDiskFile(path);
        ASSERT_FALSE(bytes.empty());
        ArchiveReader* added = nullptr;
        ArchiveFileSystem web(kMemFile, "web:");
        switch (c.how)
        {
            case WebMount::kFile: ASSERT_TRUE(web.MountArchive(path.c_str(), nullptr)); break;
            // The call takes a pointer to writable memory, hence the cast. The last argument
            // leaves ownership with the string, which is declared before the handler and so
            // outlives it.
            case WebMount::kMemory: ASSERT_TRUE(web.MountMemoryArchive(const_cast<char*>(bytes.data()), bytes.size(), false)); break;
            case WebMount::kAddedReader:
                added = CreateArchiveReader(kMemFile);
                ASSERT_EQ(added->OpenPath(path.c_str(), 0), 0);
                // Closed again: loading the directory opens the file itself.
                added->CloseFile();
                // Makes sure the case tests what it means to: if the directory were loaded
                // already, AddArchive would have nothing left to load.
                ASSERT_FALSE(added->IsDirectoryLoaded());
                ASSERT_TRUE(web.AddArchive(added));
                break;
        }

        EXPECT_EQ(List(web, "", false, 0), (std::set<std::string>{"a", "b.assets", "c.txt"}));
        const ArchiveNodeLocation location = web.FindNode("web:/b.assets");
        ASSERT_NE(location.node, nullptr);
        EXPECT_EQ(location.node->size, 80000u);
        EXPECT_EQ(location.node->flags, kArchiveNodeSerializedFile);
        EXPECT_EQ(ReadNode(web, "web:/c.txt"), FixturePattern(20000, 2));
        EXPECT_EQ(ReadNode(web, "web:/a"), FixturePattern(60000, 0));

        if (c.how == WebMount::kMemory)
        {
            EXPECT_TRUE(web.UnmountMemoryArchive(bytes.data()));
        }
        if (added != nullptr)
        {
            // Removed before the release, so that the handler does not keep a reader the test has
            // given up.
            EXPECT_TRUE(web.RemoveArchive(added));
            added->Release();
        }
    }
}

TEST_F(ArchiveFileSystemTest, WebArchiveWhoseDirectoryCannotBeReadIsNotMounted)
{
    test::ExpectedLogRecords expected(
        {"web_directory_count_too_large.morix: it counts 268435456 entries", "Unable to load the directory of archive file "});
    const std::string path = WebFixturePath("web_directory_count_too_large.morix");
    test::LogCapture log;
    ArchiveFileSystem web(kMemFile, "web:");
    EXPECT_FALSE(web.MountArchive(path.c_str(), nullptr));
    EXPECT_FALSE(web.HasArchives());
    EXPECT_TRUE(log.Contains("Unable to load the directory of archive file " + path)) << testing::PrintToString(log.Messages());

    ArchiveReader* reader = CreateArchiveReader(kMemFile);
    // Opening succeeds because the header can be read; the bad count shows up when the directory
    // is loaded. The same archive is therefore refused later, by AddArchive, and the reader stays
    // with the test, which releases it.
    ASSERT_EQ(reader->OpenPath(path.c_str(), 0), 0);
    reader->CloseFile();
    EXPECT_FALSE(web.AddArchive(reader));
    EXPECT_FALSE(web.HasArchives());
    reader->Release();
}

TEST_F(ArchiveFileSystemTest, MemoryArchivesAreNumberedInMountOrderAndTheirFilesDeleted)
{
    const std::string bytes = ReadDiskFile(archivePath);
    ASSERT_FALSE(bytes.empty());
    // Equal contents at three different addresses: a memory archive is known by its address, so
    // the copies count as three archives. The vector must not grow while they are mounted, or the
    // blocks could move.
    std::vector<std::string> copies(3, bytes);
    for (std::string& copy : copies)
        ASSERT_TRUE(fileSystem.MountMemoryArchive(copy.data(), copy.size(), false));
    // The same memory again is refused.
    EXPECT_FALSE(fileSystem.MountMemoryArchive(copies[1].data(), copies[1].size(), false));

    MemoryFileSystem* memory = fileSystem.GetMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    for (const char* name : {"memarchive0", "memarchive1", "memarchive2"})
        EXPECT_NE(memory->FindNode(name), nullptr) << name;
    EXPECT_EQ(memory->FindNode("memarchive3"), nullptr);
    EXPECT_EQ(ReadNode(fileSystem, "dir/sub/y.txt"), "why");

    EXPECT_TRUE(fileSystem.UnmountMemoryArchive(copies[0].data()));
    EXPECT_FALSE(fileSystem.UnmountMemoryArchive(copies[0].data()));
    EXPECT_EQ(memory->FindNode("memarchive0"), nullptr);
    EXPECT_NE(memory->FindNode("memarchive1"), nullptr);
    // The node paths were shared by all three: the first unmount erased them.
    EXPECT_EQ(ReadNode(fileSystem, "a.txt"), "<not opened>");
    EXPECT_TRUE(fileSystem.HasArchives());
    EXPECT_TRUE(fileSystem.UnmountMemoryArchive(copies[1].data()));
    EXPECT_TRUE(fileSystem.UnmountMemoryArchive(copies[2].data()));
    EXPECT_FALSE(fileSystem.HasArchives());
    EXPECT_TRUE(memory->IsEmpty());

    // Numbers are not reused.
    ASSERT_TRUE(fileSystem.MountMemoryArchive(copies[0].data(), copies[0].size(), false));
    // Numbers 0 to 2 went to the three mounts, and the refused repeat took none, so the next is 3
    // even though the memory file system is empty again.
    EXPECT_NE(memory->FindNode("memarchive3"), nullptr);
}

TEST_F(ArchiveFileSystemTest, OwnedMemoryIsFreedOnceWhateverBecomesOfTheMount)
{
    const std::string bytes = ReadDiskFile(archivePath);
    auto ownedCopy = [](const std::string& text) {
        // Allocated under the label the handler was made with, because with the last argument true
        // the handler takes over freeing the block.
        void* block = MORIX_MALLOC(kMemFile, text.size());
        std::memcpy(block, text.data(), text.size());
        return block;
    };
    void* first = ownedCopy(bytes);
    ASSERT_TRUE(fileSystem.MountMemoryArchive(first, bytes.size(), true));
    // A second mount of the same block must not give it a second owner.
    EXPECT_FALSE(fileSystem.MountMemoryArchive(first, bytes.size(), true));
    EXPECT_EQ(ReadNode(fileSystem, "dir/x.txt"), "ex");

    // An archive that does not open: the block goes with its memory file.
    const std::string damaged = bytes.substr(0, 20);
    test::LogCapture log;
    void* second = ownedCopy(damaged);
    // Ownership passes even though the mount fails, so the test must not free this block. The
    // refused repeat above differs: there the block already belongs to the first mount.
    EXPECT_FALSE(fileSystem.MountMemoryArchive(second, damaged.size(), true));
    EXPECT_EQ(fileSystem.GetMemoryFileSystem()->FindNode("memarchive1"), nullptr);

    // The remaining block is freed with the handler; the sanitizer sees any leak or double
    // free.
    EXPECT_TRUE(fileSystem.HasArchives());
}

// These two functions work on one reader's directory without a handler. The prefix is compared as
// plain text: "dir/" gives what lies below the folder, while "dir" also gives the folder's node
// and "dirty.txt". Names come in directory order, so a vector is compared here and not a set.
TEST_F(ArchiveFileSystemTest, OneDirectoryListedAndSearchedOnItsOwn)
{
    ArchiveReader* reader = CreateArchiveReader(kMemFile);
    ASSERT_EQ(reader->OpenPath(archivePath.c_str(), 0), 0);
    const ArchiveDirectory& directory = reader->GetDirectory();
    const struct
    {
        const char* prefix;
        VfsListingFilter flags;
        std::vector<std::string> names;
    } cases[] = {
        {"dir/", kVfsListAll, {"dir/x.txt", "dir/sub", "dir/sub/y.txt"}},
        {"dir", kVfsListAll, {"dir", "dir/x.txt", "dir/sub", "dir/sub/y.txt", "dirty.txt"}},
        {"dir/", kVfsSkipVisibleFiles, {}},
        {"", kVfsSkipTemporaryFiles, {"a.txt", "dir", "dir/x.txt", "dir/sub", "dir/sub/y.txt", "dirty.txt", "empty.bin", "last.bin"}},
    };
    for (const auto& c : cases)
    {
        VfsDirectoryList list;
        EXPECT_TRUE(ListArchiveNodes(directory, c.prefix, list, c.flags));
        std::vector<std::string> names;
        for (uint64_t i = 0; i < list.GetCount(); ++i)
        {
            names.push_back(list[i].path);
            // Folder nodes are reported as files too, which is why kVfsSkipVisibleFiles leaves
            // nothing of "dir/", not even "dir/sub".
            EXPECT_FALSE(list[i].isDirectory);
        }
        EXPECT_EQ(names, c.names) << c.prefix;
    }
    const ArchiveNode* found = FindArchiveNodeByPath(directory, "dir/sub/y.txt");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->size, 3u);
    EXPECT_EQ(FindArchiveNodeByPath(directory, "dir/sub/Y.txt"), nullptr);
    // Compares addresses: the result points into the reader's own directory, so it may be used
    // only while the reader lives. Index 3 follows "a.txt", "dir" and "dir/x.txt".
    EXPECT_EQ(FindArchiveNodeByPath(directory, "dir/sub"), &directory[3]);
    reader->CloseFile();
    reader->Release();
}

TEST_F(ArchiveFileSystemTest, ThreadsReadDifferentNodesOfOneArchiveAtOnce)
{
    // Many small compressed blocks, so the threads share and recycle the reader's cache.
    std::vector<NodeContent> nodes;
    for (int i = 0; i < 8; ++i)
        nodes.push_back({"node" + std::to_string(i), test::PatternText(40000 + 777 * static_cast<size_t>(i), static_cast<char>(i))});
    const std::string big = temp.Join("packs/big.arc");
    // With 4096-byte blocks the smallest node, 40000 bytes, spans about ten, and the largest is
    // 40000 + 777 * 7 = 45439 bytes.
    ASSERT_TRUE(test::WriteNodeArchive(big, nodes, kCompressionLz4, 4096));
    ASSERT_TRUE(fileSystem.MountArchive(big.c_str(), "big/"));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        // The thread number is captured by value because the loop goes on changing it; the rest is
        // shared by reference and has to live until the joins.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round)
            {
                // Neighbouring threads start one node apart: thread 5 reads nodes 5, 6, 7, 0, 1
                // and 2. They overlap on nodes over time without all beginning at the same one.
                const NodeContent& node = nodes[static_cast<size_t>((t + round) % 8)];
                if (ReadNode(fileSystem, mountPath + "/big/" + node.path) != node.data)
                    ++mismatches;
            }
        });
    }
    // Meanwhile another archive comes and goes in the same handler.
    std::atomic<int> mountFailures{0};
    threads.emplace_back([&] {
        for (int round = 0; round < 10; ++round)
        {
            // The prefix "side/" keeps these paths apart from "big/", so the unmount erases
            // nothing the reading threads need. A failed step skips the ones after it and counts
            // as one failure.
            if (!fileSystem.MountArchive(archivePath.c_str(), "side/") || ReadNode(fileSystem, "side/a.txt") != "alpha" ||
                !fileSystem.UnmountArchive(archivePath.c_str()))
                ++mountFailures;
        }
    });
    // The counters are read after the joins, when no thread can change them any more.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(mountFailures.load(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
