/*
 * Exercises an in-memory file system both through paths that the virtual file system resolves and
 * through direct calls on the handler. The fixture's small helpers turn each operation into a
 * bool, a string or a list of paths, so a test reads as a script of operations and expected
 * results. The tests build on one model: nodes are found by a lower-cased key, each file node
 * refers to data that other nodes and open streams may share, and a write open separates shared
 * data. From this follow the checks on copying, moving, deleting, locking and listing. The last
 * test runs several readers and a writer on threads against one file.
 */
#include "Runtime/Files/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A memory file system of its own with the root "mem:/", mounted on top of everything else
// while the test runs, so paths reach it through the virtual file system as in the player.
class MemoryFileSystemTest : public testing::Test
{
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs against an
    // unmounted handler.
    void SetUp() override { ASSERT_TRUE(GetVirtualFileSystem()->Mount(&fs)); }
    // Runs after the test body's local streams are destroyed and before the fixture destroys fs,
    // so the virtual file system does not keep a pointer to a dead handler.
    void TearDown() override { EXPECT_TRUE(GetVirtualFileSystem()->Unmount(&fs)); }

    // The default mode replaces the old contents, so calling it twice on a path leaves just the
    // second bytes. It succeeds when open, write and close all succeed and the full count was
    // written.
    bool WriteFile(const char* path, const std::string& bytes, VfsOpenMode mode = kVfsOpenWrite)
    {
        VfsFile file;
        if (!file.OpenPath(path, mode, kVfsOpenFlagsNone))
            return false;
        uint64_t written = 0;
        const bool wrote = file.Write(bytes.size(), bytes.data(), &written);
        // Close stands first in the condition so that it runs even when the write failed.
        return file.Close() && wrote && written == bytes.size();
    }

    // The whole file, or "<refused>" when it cannot be opened for reading.
    std::string ReadFile(const char* path)
    {
        VfsFile file;
        if (!file.OpenPath(path, kVfsOpenRead, kVfsOpenFlagsNone))
            return "<refused>";
        return ReadRest(file);
    }

    // Reads from offset 0 whatever the stream's position is. It takes an open stream rather than a
    // path so that tests can look at data whose node has since been replaced, moved or deleted.
    static std::string ReadRest(VfsFile& file)
    {
        std::string bytes(static_cast<size_t>(file.Size()), '\0');
        uint64_t count = 0;
        if (!bytes.empty() && !file.ReadAt(0, bytes.size(), bytes.data(), &count))
            return "<read failed>";
        // Cut to the count that was really read. For an empty file the read is skipped and the
        // count stays 0.
        bytes.resize(static_cast<size_t>(count));
        return bytes;
    }

    // The listed paths in listing order; "<failed>" alone when the listing fails.
    std::vector<std::string> List(const char* folder, bool recursive, uint32_t flags = 0)
    {
        VfsDirectoryList list;
        VfsEntry entry;
        // The entry is given this handler directly instead of having one looked up from the path,
        // so folders written without the root, such as "" or "sub", can be listed too.
        entry.SetWithHandler(folder, &fs);
        const bool listed = fs.Enumerate(entry, list, recursive, static_cast<VfsListingFilter>(flags));
        entry.Detach();
        if (!listed)
            return {"<failed>"};
        std::vector<std::string> paths;
        // Folders get a trailing '/' so that one string comparison checks both path and kind:
        // "mem:/A/" is a folder and "mem:/A/x" a file.
        for (uint64_t i = 0; i < list.GetCount(); ++i)
            paths.push_back(list[i].path + std::string(list[i].isDirectory ? "/" : ""));
        return paths;
    }

    // Asks this handler directly, as List does, so the path may leave out the root.
    bool Exists(const char* path)
    {
        VfsEntry entry;
        entry.SetWithHandler(path, &fs);
        const bool exists = fs.Exists(entry);
        entry.Detach();
        return exists;
    }

    // Unlike Exists, this names no handler, so the path must contain the root to reach fs through
    // the mount.
    bool MakeFolder(const char* path)
    {
        VfsEntry entry(path);
        const bool made = entry.CreateDirectory();
        entry.Detach();
        return made;
    }

    bool Delete(const char* path, bool recursive)
    {
        VfsEntry entry(path);
        const bool deleted = entry.Delete(recursive);
        entry.Detach();
        return deleted;
    }

    // The entries are built from full paths, but the copy is called on the handler itself, so the
    // result is the handler's own answer. Move works the same way.
    bool Copy(const char* from, const char* to)
    {
        VfsEntry source(from);
        VfsEntry destination(to);
        const bool copied = fs.CopyFile(source, destination);
        source.Detach();
        destination.Detach();
        return copied;
    }

    bool Move(const char* from, const char* to)
    {
        VfsEntry source(from);
        VfsEntry destination(to);
        const bool moved = fs.MoveFile(source, destination);
        source.Detach();
        destination.Detach();
        return moved;
    }

    // Given with a trailing '/', while GetRoot is expected to return "mem:" without it.
    MemoryFileSystem fs{"mem:/"};
};

// The instance the virtual file system owns serves "mem:" paths only while acquired.
TEST(MemoryFileSystem, TheSharedInstanceServesMemoryPathsWhileItHasUsers)
{
    VirtualFileSystem& vfs = *GetVirtualFileSystem();
    MemoryFileSystem* shared = vfs.AcquireMemoryFileSystem();
    ASSERT_NE(shared, nullptr);
    EXPECT_STREQ(shared->GetRoot().c_str(), "mem:");
    EXPECT_EQ(vfs.FindHandler("mem:/acquired.txt"), shared);
    {
        // The inner scope closes the stream before the references are counted, which leaves the
        // node's own reference as the single one.
        VfsFile file;
        ASSERT_TRUE(file.OpenPath("mem:/acquired.txt", kVfsOpenWrite, kVfsOpenFlagsNone));
        ASSERT_TRUE(file.Write(2, "ok", nullptr));
    }
    EXPECT_EQ(shared->GetDataReferenceCount("acquired.txt"), 1);
    EXPECT_TRUE(vfs.Delete("mem:/acquired.txt", false));
    EXPECT_TRUE(shared->IsEmpty());
    vfs.ReleaseMemoryFileSystem();
    // The pointer is just compared here, not followed, because the instance may be gone once its
    // last user has released it.
    EXPECT_NE(vfs.FindHandler("mem:/acquired.txt"), shared);
}

struct KeyCase
{
    const char* path;
    const char* key;
};

TEST_F(MemoryFileSystemTest, KeysAreTheLowerCasedPathAfterTheRootWherePathsAreClaimed)
{
    const KeyCase cases[] = {
        {"mem:/Dir/File.TXT", "dir/file.txt"},
        {"/some/dir/mem:/file", "file"},
        {"mem:file", "file"},
        {"mem:/a/", "a"},
        {"mem:/a", "a"},
        {"mem://a//", "a/"},
        {"mem:/", ""},
        {"mem:", ""},
        {"x/mem:/y/mem:/z", "y/mem:/z"},
    };
    for (const KeyCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(std::string(fs.MakeKey(c.path).c_str()), c.key);
        EXPECT_EQ(GetVirtualFileSystem()->FindHandler(c.path), &fs);
    }
    // "me:" is not the root, so the path falls through to the default handler. The next check
    // shows that "mem" without the colon is not enough either.
    EXPECT_EQ(GetVirtualFileSystem()->FindHandler("/tmp/me:/x"), GetVirtualFileSystem()->GetDefaultHandler());
    EXPECT_FALSE(fs.HandlesPath("/tmp/mem/x"));
    EXPECT_TRUE(fs.IsAbsolutePath("mem:/x"));
    // A root in the middle of a path is enough to claim it, as the cases above show, but the path
    // counts as absolute when the root stands at its start.
    EXPECT_FALSE(fs.IsAbsolutePath("/a/mem:/x"));
    EXPECT_STREQ(fs.Name(), "Memory");
    EXPECT_STREQ(fs.GetRoot().c_str(), "mem:");
}

TEST_F(MemoryFileSystemTest, PathsMatchWithoutRegardToCaseAndListingsKeepTheFirstSpelling)
{
    ASSERT_TRUE(WriteFile("mem:/Dir/File.TXT", "hello"));
    EXPECT_EQ(ReadFile("mem:/dir/file.txt"), "hello");
    EXPECT_EQ(ReadFile("/elsewhere/mem:/DIR/file.TXT"), "hello");
    EXPECT_TRUE(Exists("dir/FILE.txt")) << "the root is not needed by the handler itself";
    // Writing it again under another spelling keeps the node and its first name.
    ASSERT_TRUE(WriteFile("mem:/DIR/FILE.TXT", "again"));
    // One entry, not two: the second write found the node by its key and left the stored spelling
    // alone.
    EXPECT_EQ(List("mem:/", true), (std::vector<std::string>{"mem:/Dir/File.TXT"}));
    // The listed paths take the form of the folder asked for: without the root in the request
    // there is none in the results.
    EXPECT_EQ(List("", true), (std::vector<std::string>{"Dir/File.TXT"}));
    EXPECT_EQ(ReadFile("mem:/dir/file.txt"), "again");
}

TEST_F(MemoryFileSystemTest, ParentsAreNeitherNeededNorMade)
{
    ASSERT_TRUE(WriteFile("mem:/x/y/z", "z"));
    EXPECT_FALSE(Exists("mem:/x"));
    EXPECT_FALSE(Exists("mem:/x/y"));
    // "x" has no node, so listing it fails, although a key begins with "x/". The root needs no
    // node, which is why its non-recursive listing below succeeds and is empty.
    EXPECT_EQ(List("mem:/x", true), (std::vector<std::string>{"<failed>"}));
    EXPECT_EQ(List("mem:/", true), (std::vector<std::string>{"mem:/x/y/z"}));
    EXPECT_EQ(List("mem:/", false), (std::vector<std::string>{})) << "x/y/z is no direct child of the root";

    VfsEntry root("mem:/");
    EXPECT_TRUE(root.IsExistingDirectory());
    EXPECT_FALSE(root.CreateDirectory()) << "the root folder always exists";
    root.Detach();
    VfsEntry trailing("mem:/x/y/z/");
    EXPECT_TRUE(trailing.Exists()) << "a trailing '/' names the same node";
    EXPECT_FALSE(trailing.IsDirectory());
    EXPECT_FALSE(trailing.CreateFile());
    trailing.Detach();
}

TEST_F(MemoryFileSystemTest, ReadOpensNeedTheFileAndWriteOpensMakeIt)
{
    VfsFile reader;
    EXPECT_FALSE(reader.OpenPath("mem:/missing", kVfsOpenRead, kVfsOpenFlagsNone));
    EXPECT_EQ(reader.GetEntry().GetError(), kVfsErrorNone) << "a refused open sets no error";
    EXPECT_FALSE(Exists("mem:/missing"));

    // Numbers that name no open mode, as a caller across a binding could pass.
    for (int32_t mode : {-1, 4})
    {
        VfsFile file;
        EXPECT_FALSE(file.OpenPath("mem:/bad-mode", static_cast<VfsOpenMode>(mode), kVfsOpenFlagsNone)) << mode;
    }
    // The mode has to be refused before a node is made, or a failed open would leave an empty file
    // behind.
    EXPECT_FALSE(Exists("mem:/bad-mode"));

    VfsFile writer;
    ASSERT_TRUE(writer.OpenPath("mem:/made", kVfsOpenWrite, kVfsOpenFlagsNone));
    // Checked before the close: the open itself makes the node, not the first write.
    EXPECT_TRUE(Exists("mem:/made"));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(ReadFile("mem:/made"), "");

    ASSERT_TRUE(MakeFolder("mem:/folder"));
    VfsFile folderWriter;
    EXPECT_FALSE(folderWriter.OpenPath("mem:/folder", kVfsOpenWrite, kVfsOpenFlagsNone)) << "a folder has no bytes to write";
    // An empty string rather than "<refused>" shows that the folder could be opened for reading.
    EXPECT_EQ(ReadFile("mem:/folder"), "") << "a folder reads as empty";
}

struct ModeCase
{
    VfsOpenMode mode;
    int64_t startPosition;
    const char* contentAfterWritingXyz;
};

TEST_F(MemoryFileSystemTest, TheOpenModeDecidesWhereWritingStarts)
{
    const ModeCase cases[] = {
        {kVfsOpenWrite, 0, "xyz"},
        {kVfsOpenReadWrite, 0, "xyz3456789"},
        {kVfsOpenAppend, 10, "0123456789xyz"},
    };
    for (const ModeCase& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Written anew in each round so that no case depends on what the one before it left.
        ASSERT_TRUE(WriteFile("mem:/f", "0123456789"));
        VfsFile file;
        ASSERT_TRUE(file.OpenPath("mem:/f", c.mode, kVfsOpenFlagsNone));
        EXPECT_EQ(file.Position(), c.startPosition);
        // In read-write mode the three bytes overwrite "012" and the other seven stay, giving
        // "xyz3456789". In append mode they land at position 10, after the old bytes.
        ASSERT_TRUE(file.Write(3, "xyz", nullptr));
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(ReadFile("mem:/f"), c.contentAfterWritingXyz);
    }
    // Mode 2 reads what is there as well.
    VfsFile both;
    // Relies on the append case being last in the table: the file now holds "0123456789xyz", so
    // the first three bytes are "012". The zeroed fourth element of the buffer ends the string.
    ASSERT_TRUE(both.OpenPath("mem:/f", kVfsOpenReadWrite, kVfsOpenFlagsNone));
    char first[4] = {};
    uint64_t count = 0;
    EXPECT_TRUE(both.Read(3, first, &count));
    EXPECT_STREQ(first, "012");
}

TEST_F(MemoryFileSystemTest, SeekingFromTheEndGoesToTheSizeMinusTheOffset)
{
    ASSERT_TRUE(WriteFile("mem:/ten", "0123456789"));
    VfsFile file;
    ASSERT_TRUE(file.OpenPath("mem:/ten", kVfsOpenRead, kVfsOpenFlagsNone));
    EXPECT_EQ(file.Size(), 10u);
    // The offset counts backwards from the end: 10 - 3 = 7, which leaves "789" to read.
    ASSERT_TRUE(file.Seek(3, kVfsSeekEnd));
    EXPECT_EQ(file.Position(), 7);
    char tail[4] = {};
    uint64_t count = 0;
    ASSERT_TRUE(file.Read(3, tail, &count));
    EXPECT_STREQ(tail, "789");
    EXPECT_TRUE(file.Seek(0, kVfsSeekEnd));
    EXPECT_EQ(file.Position(), 10);
    // With the offset subtracted, -1 would mean position 11 in a file of 10 bytes. Position 10
    // itself is allowed, as the seek to offset 0 shows.
    EXPECT_FALSE(file.Seek(-1, kVfsSeekEnd)) << "past the end";
    EXPECT_FALSE(file.Seek(11, kVfsSeekStart));
    EXPECT_EQ(file.Position(), 10) << "a refused seek keeps the position";
    EXPECT_TRUE(file.Seek(-4, kVfsSeekCurrent));
    EXPECT_EQ(file.Position(), 6);
}

TEST_F(MemoryFileSystemTest, SparseWritesReadAsZerosBetween)
{
    VfsFile file;
    ASSERT_TRUE(file.OpenPath("mem:/sparse", kVfsOpenReadWrite, kVfsOpenFlagsNone));
    const std::string tail(100, 'q');
    uint64_t written = 0;
    // Starts 10000 bytes into an empty file. The size becomes 10000 + 100 = 10100, and the
    // stream's position moves to the end of the written bytes although the offset was given
    // explicitly.
    ASSERT_TRUE(file.WriteAt(10000, tail.size(), tail.data(), &written));
    EXPECT_EQ(written, 100u);
    EXPECT_EQ(file.Size(), 10100u);
    EXPECT_EQ(file.Position(), 10100);
    // Grows the file by 30000 - 10100 = 19900 bytes, which must read as zeros just like the hole
    // in front of the written bytes.
    ASSERT_TRUE(file.SetLength(30000));
    ASSERT_TRUE(file.Close());

    const std::string bytes = ReadFile("mem:/sparse");
    ASSERT_EQ(bytes.size(), 30000u);
    EXPECT_EQ(bytes.substr(0, 10000), std::string(10000, '\0'));
    EXPECT_EQ(bytes.substr(10000, 100), tail);
    EXPECT_EQ(bytes.substr(10100), std::string(19900, '\0'));
    VfsEntry entry("mem:/sparse");
    EXPECT_EQ(entry.Size(), 30000u) << "the size of a closed file comes from its node";
    entry.Detach();
}

TEST_F(MemoryFileSystemTest, OneWriterAtATimeAndNoNewReadersWhileItWrites)
{
    ASSERT_TRUE(WriteFile("mem:/shared", "old"));
    VfsFile earlyReader;
    // Has to be opened before the writer, since a read open is refused while a writer is active.
    ASSERT_TRUE(earlyReader.OpenPath("mem:/shared", kVfsOpenRead, kVfsOpenFlagsNone));

    VfsFile writer;
    ASSERT_TRUE(writer.OpenPath("mem:/shared", kVfsOpenReadWrite, kVfsOpenFlagsNone)) << "readers do not keep a writer out";
    VfsEntry probe("mem:/shared");
    EXPECT_TRUE(probe.IsLocked());
    // All four modes are refused, so neither a second writer nor a late reader gets in.
    for (VfsOpenMode mode : {kVfsOpenRead, kVfsOpenWrite, kVfsOpenReadWrite, kVfsOpenAppend})
    {
        VfsFile other;
        EXPECT_FALSE(other.OpenPath("mem:/shared", mode, kVfsOpenFlagsNone)) << "mode " << mode;
    }
    // The data belongs to one node alone, so the writer works on the very bytes the early reader
    // sees. With a copy sharing them, the write open would have separated the two.
    ASSERT_TRUE(writer.WriteAt(0, 3, "new", nullptr));
    EXPECT_EQ(ReadRest(earlyReader), "new") << "a reader opened before sees the writer's bytes";

    ASSERT_TRUE(writer.Close());
    EXPECT_TRUE(probe.IsLocked()) << "the early reader still holds the data";
    ASSERT_TRUE(earlyReader.Close());
    EXPECT_FALSE(probe.IsLocked());
    probe.Detach();

    VfsFile reader;
    EXPECT_TRUE(reader.OpenPath("mem:/shared", kVfsOpenRead, kVfsOpenFlagsNone));
    VfsFile nextWriter;
    EXPECT_TRUE(nextWriter.OpenPath("mem:/shared", kVfsOpenAppend, kVfsOpenFlagsNone));
}

TEST_F(MemoryFileSystemTest, NodeStatesFollowTheOpenFiles)
{
    ASSERT_TRUE(WriteFile("mem:/s", "bytes"));
    // The pointer is used until the end of the test, so the node must stay at its address while
    // other nodes come and go. Nothing here deletes or moves "mem:/s".
    MemoryFileNode* node = fs.FindNode("mem:/s");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->state, kMemoryNodeClosed);
    {
        VfsFile reader;
        ASSERT_TRUE(reader.OpenPath("mem:/s", kVfsOpenRead, kVfsOpenFlagsNone));
        EXPECT_EQ(node->state, kMemoryNodeOpenForReading);
        VfsFile writer;
        // Opening in this mode already empties the file, which is why it reads as "" further down
        // although nothing was written through this stream. The writer's state also replaces the
        // reader's while both are open.
        ASSERT_TRUE(writer.OpenPath("mem:/s", kVfsOpenWrite, kVfsOpenFlagsNone));
        EXPECT_EQ(node->state, kMemoryNodeOpenForWriting);
    }
    EXPECT_EQ(node->state, kMemoryNodeClosed);

    // While a copy shares the data, a close leaves the state as it was.
    ASSERT_TRUE(Copy("mem:/s", "mem:/t"));
    EXPECT_EQ(ReadFile("mem:/s"), "");
    // The read above opened and closed the file, but the copy still refers to the data, so the
    // close did not set the state back to closed.
    EXPECT_EQ(node->state, kMemoryNodeOpenForReading);
    ASSERT_TRUE(Delete("mem:/t", false));
    // With the copy gone the node is the last holder once the stream closes, so this read brings
    // the state back to closed.
    EXPECT_EQ(ReadFile("mem:/s"), "");
    EXPECT_EQ(node->state, kMemoryNodeClosed);
    EXPECT_EQ(fs.FindNode("mem:/missing"), nullptr);
}

TEST_F(MemoryFileSystemTest, ACopySharesTheBytesUntilItIsWritten)
{
    ASSERT_TRUE(WriteFile("mem:/a", "original"));
    ASSERT_TRUE(Copy("mem:/a", "mem:/b"));
    EXPECT_EQ(fs.GetDataReferenceCount("mem:/a"), 2) << "no bytes are copied";
    EXPECT_EQ(ReadFile("mem:/b"), "original");

    // Two readers of the copy stay on the shared bytes while a writer gets its own.
    VfsFile readerA;
    VfsFile readerB;
    ASSERT_TRUE(readerA.OpenPath("mem:/b", kVfsOpenRead, kVfsOpenFlagsNone));
    ASSERT_TRUE(readerB.OpenPath("mem:/b", kVfsOpenRead, kVfsOpenFlagsNone));
    VfsFile writer;
    // The write open is the point where the copy gets bytes of its own. The two readers opened
    // earlier stay on the data that "mem:/a" still uses.
    ASSERT_TRUE(writer.OpenPath("mem:/b", kVfsOpenReadWrite, kVfsOpenFlagsNone));
    ASSERT_TRUE(writer.WriteAt(0, 7, "changed", nullptr));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadRest(readerA), "original");
    EXPECT_EQ(ReadRest(readerB), "original");
    EXPECT_EQ(ReadFile("mem:/a"), "original") << "the source keeps its bytes";
    // Seven of eight bytes were overwritten, and the final 'l' of "original" shows that the
    // writer's data began with the old contents, not empty.
    EXPECT_EQ(ReadFile("mem:/b"), "changedl");
    ASSERT_TRUE(readerA.Close());
    ASSERT_TRUE(readerB.Close());
    // Counted after both readers are closed, because an open stream also keeps the data it reads.
    // One reference per node is left.
    EXPECT_EQ(fs.GetDataReferenceCount("mem:/a"), 1);
    EXPECT_EQ(fs.GetDataReferenceCount("mem:/b"), 1);

    // A second write open of the copy no longer clones.
    VfsFile again;
    ASSERT_TRUE(again.OpenPath("mem:/b", kVfsOpenAppend, kVfsOpenFlagsNone));
    ASSERT_TRUE(again.Write(1, "!", nullptr));
    ASSERT_TRUE(again.Close());
    EXPECT_EQ(ReadFile("mem:/b"), "changedl!");
}

TEST_F(MemoryFileSystemTest, WritingTheSourceOfACopyLeavesTheCopyAlone)
{
    ASSERT_TRUE(WriteFile("mem:/a", "original"));
    ASSERT_TRUE(Copy("mem:/a", "mem:/b"));
    // This open discards the old contents, so the data must be separated first, or emptying
    // "mem:/a" would empty the copy as well.
    ASSERT_TRUE(WriteFile("mem:/a", "rewritten"));
    EXPECT_EQ(ReadFile("mem:/b"), "original");
    EXPECT_EQ(ReadFile("mem:/a"), "rewritten");
    EXPECT_EQ(fs.GetDataReferenceCount("mem:/a"), 1);
    EXPECT_EQ(fs.GetDataReferenceCount("mem:/b"), 1);
}

TEST_F(MemoryFileSystemTest, CopyingOntoAFileGivesBackItsDataWhileOpenStreamsKeepIt)
{
    ASSERT_TRUE(WriteFile("mem:/a", "from a"));
    ASSERT_TRUE(WriteFile("mem:/b", "old b"));
    VfsFile oldReader;
    ASSERT_TRUE(oldReader.OpenPath("mem:/b", kVfsOpenRead, kVfsOpenFlagsNone));
    // The node of "mem:/b" now refers to the data of "mem:/a". Its former data lives on for the
    // open reader, which therefore still reads "old b".
    ASSERT_TRUE(Copy("mem:/a", "mem:/b"));
    EXPECT_EQ(ReadRest(oldReader), "old b");
    EXPECT_EQ(ReadFile("mem:/b"), "from a");
    ASSERT_TRUE(oldReader.Close());
    // One reference for each of the two nodes. The replaced data is no longer involved.
    EXPECT_EQ(fs.GetDataReferenceCount("mem:/b"), 2);

    EXPECT_FALSE(Copy("mem:/missing", "mem:/c"));
    ASSERT_TRUE(MakeFolder("mem:/folder"));
    EXPECT_FALSE(Copy("mem:/folder", "mem:/c")) << "a folder has no data to share";
    VfsFile writer;
    ASSERT_TRUE(writer.OpenPath("mem:/a", kVfsOpenAppend, kVfsOpenFlagsNone));
    EXPECT_FALSE(Copy("mem:/a", "mem:/c")) << "a file being written is not copied";
    // Covers all three refused copies above: none of them may leave a node behind at the
    // destination.
    EXPECT_FALSE(Exists("mem:/c"));
    EXPECT_FALSE(Copy("mem:/b", "mem:/a")) << "nor copied onto";
    // Closed before the last check, because "mem:/a" cannot be opened for reading while it is
    // being written.
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadFile("mem:/a"), "from a") << "still its own bytes, and readable again";
}

struct DeleteCase
{
    // Written after the folder "mem:/Data" has been made, so the folder keeps its capital letter
    // in the listings.
    std::vector<const char*> files;
    bool recursive;
    bool deleted;
    std::vector<std::string> left;
};

TEST_F(MemoryFileSystemTest, DeletingAFolderTouchesOnlyWhatLiesBelowIt)
{
    // The names share the prefix "data" without being below the folder. '-' and '.' sort before
    // '/', so the keys run "data", "data-z", "data.txt", "data/s/y", "data/x", "database". A
    // delete that took everything beginning with "data", or stopped at the first key not below the
    // folder, would fail the third case.
    const DeleteCase cases[] = {
        {{"mem:/data.txt", "mem:/database"}, false, true, {"mem:/data.txt", "mem:/database"}},
        {{"mem:/data.txt", "mem:/database", "mem:/data/x"}, false, false, {"mem:/Data/", "mem:/data.txt", "mem:/data/x", "mem:/database"}},
        {{"mem:/data.txt", "mem:/database", "mem:/data/x", "mem:/data/s/y", "mem:/data-z"},
         true,
         true,
         {"mem:/data-z", "mem:/data.txt", "mem:/database"}},
    };
    for (const DeleteCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.files.size() << " files, recursive " << c.recursive);
        ASSERT_TRUE(MakeFolder("mem:/Data"));
        for (const char* file : c.files)
            ASSERT_TRUE(WriteFile(file, "x"));
        EXPECT_EQ(Delete("mem:/data", c.recursive), c.deleted);
        EXPECT_EQ(List("mem:/", true), c.left);
        // Clears the way for the next case. The results are ignored since the folder and some
        // files may already be gone.
        Delete("mem:/data", true);
        for (const char* file : c.files)
            Delete(file, false);
        ASSERT_TRUE(fs.IsEmpty());
    }
}

TEST_F(MemoryFileSystemTest, DeletingRefusesTheRootAndLeavesOpenStreamsReading)
{
    EXPECT_FALSE(Delete("mem:/", true));
    EXPECT_FALSE(Delete("mem:/missing", false));
    VfsEntry viaDefault("mem:/");
    EXPECT_FALSE(fs.DeleteRecursively(viaDefault)) << "the memory handler deletes nothing this way";
    viaDefault.Detach();

    ASSERT_TRUE(WriteFile("mem:/gone", "still here"));
    VfsFile reader;
    ASSERT_TRUE(reader.OpenPath("mem:/gone", kVfsOpenRead, kVfsOpenFlagsNone));
    // Removes the node, so the path is gone at once, while the reader keeps the data until it
    // closes.
    ASSERT_TRUE(Delete("mem:/gone", false));
    EXPECT_FALSE(Exists("mem:/gone"));
    EXPECT_EQ(ReadRest(reader), "still here");
    EXPECT_TRUE(reader.Close());
    EXPECT_TRUE(fs.IsEmpty());
}

TEST_F(MemoryFileSystemTest, MovingAFolderTakesEverythingBelowIt)
{
    ASSERT_TRUE(MakeFolder("mem:/A"));
    ASSERT_TRUE(WriteFile("mem:/A/x", "x"));
    ASSERT_TRUE(WriteFile("mem:/a/y/Z", "z"));
    ASSERT_TRUE(WriteFile("mem:/ab", "not below a"));
    VfsEntry flagged("mem:/a/x");
    // The first argument selects the bits to change and the second gives their values, so all bits
    // are cleared except 4.
    ASSERT_TRUE(flagged.SetAttributes(0xFFFFFFFFu, 4));
    flagged.Detach();

    ASSERT_TRUE(MakeFolder("mem:/existing"));
    EXPECT_FALSE(Move("mem:/a", "mem:/existing")) << "an existing folder is not replaced";
    {
        // The scope ends the write, so that the same move can succeed later.
        VfsFile writer;
        ASSERT_TRUE(writer.OpenPath("mem:/a/y/z", kVfsOpenAppend, kVfsOpenFlagsNone));
        EXPECT_FALSE(Move("mem:/a", "mem:/b")) << "a file below is being written";
    }
    EXPECT_FALSE(Move("mem:/", "mem:/b"));
    EXPECT_FALSE(Move("mem:/a", "mem:/A")) << "onto itself";
    // A refused move must leave everything where it was. The node being written is not the folder
    // itself but one two levels down, so all nodes below have to be checked before the first is
    // moved.
    EXPECT_EQ(List("mem:/", true), (std::vector<std::string>{"mem:/A/", "mem:/A/x", "mem:/a/y/Z", "mem:/ab", "mem:/existing/"}));

    ASSERT_TRUE(Move("mem:/a", "mem:/b"));
    // The front of each path takes the destination's spelling and the rest keeps its own: both
    // "mem:/A/x" and "mem:/a/y/Z" now begin with "mem:/b/", and 'Z' is still a capital. "mem:/ab"
    // is not below "a" and stays.
    EXPECT_EQ(List("mem:/", true), (std::vector<std::string>{"mem:/ab", "mem:/b/", "mem:/b/x", "mem:/b/y/Z", "mem:/existing/"}));
    EXPECT_EQ(ReadFile("mem:/b/x"), "x");
    EXPECT_EQ(ReadFile("mem:/b/y/z"), "z");
    VfsEntry moved("mem:/b/x");
    EXPECT_TRUE(moved.HasAttributeFlag4()) << "attribute flags move with the node";
    moved.Detach();
}

TEST_F(MemoryFileSystemTest, MovingAFileBeingWrittenHandsItsDataToTheNewPath)
{
    VfsFile writer;
    ASSERT_TRUE(writer.OpenPath("mem:/a", kVfsOpenWrite, kVfsOpenFlagsNone));
    ASSERT_TRUE(writer.Write(5, "first", nullptr));
    // Allowed for a single file although it is being written, whereas a folder with such a file
    // below it is refused.
    ASSERT_TRUE(Move("mem:/a", "mem:/c"));
    EXPECT_FALSE(Exists("mem:/a"));
    VfsFile reader;
    ASSERT_TRUE(reader.OpenPath("mem:/c", kVfsOpenRead, kVfsOpenFlagsNone)) << "the new node is closed";
    // The writer is tied to the data and not to the path, so it goes on at position 5 and the
    // reader at the new path sees all 11 bytes.
    ASSERT_TRUE(writer.Write(6, " later", nullptr));
    EXPECT_EQ(ReadRest(reader), "first later");
    ASSERT_TRUE(writer.Close());
    EXPECT_FALSE(Exists("mem:/a")) << "the writer's close makes no node";
    ASSERT_TRUE(reader.Close());

    // Moving onto a file replaces it, but not while it is being written.
    ASSERT_TRUE(WriteFile("mem:/d", "d"));
    VfsFile dWriter;
    ASSERT_TRUE(dWriter.OpenPath("mem:/d", kVfsOpenAppend, kVfsOpenFlagsNone));
    EXPECT_FALSE(Move("mem:/c", "mem:/d"));
    ASSERT_TRUE(dWriter.Close());
    // The same move as before, now accepted because the writer on the destination is closed.
    ASSERT_TRUE(Move("mem:/c", "mem:/d"));
    EXPECT_EQ(ReadFile("mem:/d"), "first later");
}

struct FilterCase
{
    uint32_t flags;
    std::vector<std::string> listed;
};

TEST_F(MemoryFileSystemTest, ListingFiltersDropWhatTheirFlagsName)
{
    for (const char* file : {"mem:/log.TMP", "mem:/.hidden", "mem:/backup~", "mem:/keep.txt", "mem:/sub/deep"})
        ASSERT_TRUE(WriteFile(file, "x"));
    for (const char* folder : {"mem:/CVS", "mem:/cache.tmp", "mem:/sub"})
        ASSERT_TRUE(MakeFolder(folder));

    // In key order: '.' sorts before letters, and "cache.tmp" before "cvs".
    const std::vector<std::string> all = {"mem:/.hidden",  "mem:/backup~", "mem:/cache.tmp/", "mem:/CVS/",
                                          "mem:/keep.txt", "mem:/log.TMP", "mem:/sub/"};
    // The temporary-file flag drops "log.TMP" whatever its case, but keeps "cache.tmp" because
    // that is a folder. The hidden-and-backup flag drops ".hidden", "backup~" and "CVS", files and
    // folder alike. The two hidden flags in the second case drop nothing, and skipping visible
    // files drops ".hidden" too, so a leading dot does not make a file hidden here.
    const FilterCase cases[] = {
        {0, all},
        {kVfsSkipHiddenFiles | kVfsSkipHiddenFolders, all},
        {kVfsSkipTemporaryFiles, {"mem:/.hidden", "mem:/backup~", "mem:/cache.tmp/", "mem:/CVS/", "mem:/keep.txt", "mem:/sub/"}},
        {kVfsSkipHiddenAndBackupItems, {"mem:/cache.tmp/", "mem:/keep.txt", "mem:/log.TMP", "mem:/sub/"}},
        {kVfsSkipVisibleFiles, {"mem:/cache.tmp/", "mem:/CVS/", "mem:/sub/"}},
        {kVfsSkipVisibleFolders, {"mem:/.hidden", "mem:/backup~", "mem:/keep.txt", "mem:/log.TMP"}},
        {kVfsSkipVisibleFiles | kVfsSkipHiddenAndBackupItems, {"mem:/cache.tmp/", "mem:/sub/"}},
    };
    for (const FilterCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        EXPECT_EQ(List("mem:/", false, c.flags), c.listed);
    }
    EXPECT_EQ(List("mem:/sub", false), (std::vector<std::string>{"mem:/sub/deep"}));
    EXPECT_EQ(List("sub", false), (std::vector<std::string>{"sub/deep"})) << "relative form without the root";
    EXPECT_EQ(List("mem:/keep.txt", false), (std::vector<std::string>{})) << "a file lists nothing below it";
}

TEST_F(MemoryFileSystemTest, ListingAFolderOnlyWalksItsOwnKeys)
{
    // In key order "a-b" and "a.b" come before "a/1", and "a0" and "ab/4" after "a/2/3". The keys
    // below the folder are one unbroken run that does not begin right behind "a" itself.
    for (const char* file : {"mem:/a-b", "mem:/a.b", "mem:/a/1", "mem:/a/2/3", "mem:/a0", "mem:/ab/4"})
        ASSERT_TRUE(WriteFile(file, "x"));
    ASSERT_TRUE(MakeFolder("mem:/a"));
    EXPECT_EQ(List("mem:/a", true), (std::vector<std::string>{"mem:/a/1", "mem:/a/2/3"}));
    // The trailing '/' names the same folder. Without recursion "a/2/3" is left out, and "a/2" is
    // not shown in its place since it has no node.
    EXPECT_EQ(List("mem:/a/", false), (std::vector<std::string>{"mem:/a/1"}));
    EXPECT_EQ(List("mem:/a/2", true), (std::vector<std::string>{"<failed>"})) << "a/2 has no node";
}

TEST_F(MemoryFileSystemTest, FilesOverCallerMemoryAreReadInPlace)
{
    // The expected record comes from the UnlockFile call on "mem:/" near the end of the test.
    test::ExpectedLogRecords expected({"UnlockFile: 'mem:/' is not locked with that pointer"});
    char borrowed[] = "caller bytes";
    // The length 12 leaves out the terminating zero. The last argument says that the buffer stays
    // the caller's, so it has to outlive its use by the file.
    ASSERT_TRUE(fs.CreateFileFromBuffer("mem:/Borrowed.bin", borrowed, 12, false));
    EXPECT_EQ(ReadFile("mem:/borrowed.bin"), "caller bytes");
    void* bytes = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(fs.LockFile("mem:/borrowed.bin", &bytes, &size));
    EXPECT_EQ(bytes, borrowed) << "no copy";
    EXPECT_EQ(size, 12u);
    EXPECT_TRUE(fs.UnlockFile("mem:/borrowed.bin", bytes));

    // Passing true below hands this buffer over, so the test does not free it. It comes from the
    // engine's allocator, not from the stack like the first one.
    char* owned = static_cast<char*>(MORIX_MALLOC_ALIGNED(kMemFile, 4, 1));
    std::memcpy(owned, "mine", 4);
    ASSERT_TRUE(fs.CreateFileFromBuffer("mem:/borrowed.bin", owned, 4, true)) << "replaces the earlier data";
    EXPECT_EQ(ReadFile("mem:/borrowed.bin"), "mine");
    // Replacing the data through a lower-case path kept the node, and with it the capital letter
    // of the first name.
    EXPECT_EQ(List("mem:/", false), (std::vector<std::string>{"mem:/Borrowed.bin"}));

    EXPECT_FALSE(fs.LockFile("mem:/missing", &bytes, &size));
    EXPECT_FALSE(fs.UnlockFile("mem:/", nullptr));
    EXPECT_EQ(fs.GetDataReferenceCount("mem:/"), 0);
}

TEST_F(MemoryFileSystemTest, ALockedFileStaysLockedAndAliveUntilUnlockedEvenWhenDeleted)
{
    test::ExpectedLogRecords expected({"UnlockFile: 'mem:/other' is not locked with that pointer"});
    ASSERT_TRUE(WriteFile("mem:/Locked", std::string(20000, 'L')));
    void* bytes = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(fs.LockFile("mem:/locked", &bytes, &size));
    ASSERT_EQ(size, 20000u);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(static_cast<const char*>(bytes)[19999], 'L') << "larger than a chunk: a joined copy";
    // This thread may not use the handler while it holds the file, other threads may.
    std::atomic<bool> deleted{false};
    // The delete needs its own thread because this one holds the file. Joining right away means a
    // handler lock kept by LockFile would show up as a hang here.
    std::thread other([this, &deleted] { deleted = Delete("mem:/locked", false); });
    other.join();
    ASSERT_TRUE(deleted.load()) << "the handler's lock is free while the file is locked";
    {
        test::LogCapture log;
        // The pointer is the right one but the path is not, so the unlock is refused and the lock
        // remains for the correct call below.
        EXPECT_FALSE(fs.UnlockFile("mem:/other", bytes));
        EXPECT_TRUE(log.Contains("not locked"));
    }
    // Succeeds although the node was deleted, and matches without regard to case. Until this call
    // the locked bytes must stay readable.
    EXPECT_TRUE(fs.UnlockFile("mem:/LOCKED", bytes));
    EXPECT_TRUE(fs.IsEmpty());
}

TEST_F(MemoryFileSystemTest, QueriesAnswerFromTheNode)
{
    ASSERT_TRUE(MakeFolder("mem:/dir"));
    ASSERT_TRUE(WriteFile("mem:/dir/File.txt", "abc"));
    VfsEntry file("mem:/dir/file.txt");
    VfsEntry folder("mem:/dir");
    VfsEntry missing("mem:/nothing");

    EXPECT_FALSE(file.IsDirectory());
    EXPECT_TRUE(folder.IsDirectory());
    EXPECT_FALSE(missing.IsDirectory());
    EXPECT_FALSE(file.IsSymbolicLink());
    EXPECT_EQ(file.GetLastWriteTime().ticks, 0);
    EXPECT_EQ(file.Size(), 3u);
    EXPECT_EQ(folder.Size(), 0u);
    EXPECT_EQ(missing.Size(), 0u);

    EXPECT_FALSE(file.HasAttributeFlag4());
    // Arguments are mask, then values: this sets bits 4 and 1, and the later call with (4, 0)
    // clears bit 4.
    EXPECT_TRUE(file.SetAttributes(4 | 1, 4 | 1));
    EXPECT_TRUE(file.HasAttributeFlag4());
    EXPECT_TRUE(file.SetAttributes(4, 0));
    EXPECT_FALSE(file.HasAttributeFlag4());
    EXPECT_FALSE(missing.SetAttributes(4, 4));

    // The answer alone would be ambiguous, so the error is checked too: it tells "not supported"
    // apart from a plain "no".
    EXPECT_FALSE(file.IsReadOnly());
    EXPECT_EQ(file.GetError(), kVfsErrorUnsupported);
    EXPECT_FALSE(file.Touch());
    EXPECT_FALSE(file.Lock(kVfsLockShared, nullptr));

    // The name comes from the entry's own path, so it is "file.txt" and not the spelling
    // "File.txt" stored in the node.
    EXPECT_STREQ(fs.GetFileName(file), "file.txt");
    String parent;
    EXPECT_TRUE(fs.GetParentPath("mem:/dir/file.txt", parent));
    EXPECT_STREQ(parent.c_str(), "mem:/dir");
    // A parent is reported when it has a node. "mem:/nowhere" has none, whereas "mem:/dir" was
    // made above.
    EXPECT_FALSE(fs.GetParentPath("mem:/nowhere/file.txt", parent));
    EXPECT_STREQ(fs.ToLocalPath("a/b").c_str(), "mem:/a/b");
    EXPECT_FALSE(fs.IsLocal("mem:/a"));

    EXPECT_FALSE(folder.CreateFile()) << "the path has a node already";
    EXPECT_FALSE(file.CreateDirectory());
    EXPECT_TRUE(missing.CreateFile());
    EXPECT_TRUE(missing.Exists());
    file.Detach();
    folder.Detach();
    missing.Detach();
}

TEST_F(MemoryFileSystemTest, ClosingResetsTheErrorAndIsAlwaysTrue)
{
    VfsEntry entry("mem:/f");
    ASSERT_TRUE(entry.CreateFile());
    // Called for its side effect: it leaves an error on the entry for the close to deal with.
    entry.IsReadOnly();
    ASSERT_EQ(entry.GetError(), kVfsErrorUnsupported);
    EXPECT_TRUE(fs.Close(entry)) << "nothing was open";
    ASSERT_TRUE(fs.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
    EXPECT_NE(entry.GetFileState(), 0u);
    // Set by hand while the stream is open, so that the check after the close proves the reset.
    entry.SetError(kVfsErrorOther);
    EXPECT_TRUE(fs.Close(entry));
    EXPECT_EQ(entry.GetFileState(), 0u);
    EXPECT_EQ(entry.GetError(), kVfsErrorNone);
    uint64_t count = 7;
    char byte = 0;
    EXPECT_FALSE(fs.Read(entry, 1, &byte, &count)) << "no stream after close";
    EXPECT_EQ(fs.Position(entry), 0);
    entry.Detach();
}

// Readers opened before the writer read while it writes; every byte they see is either
// not yet written (zero) or the writer's, and after it finishes all bytes are there.
TEST_F(MemoryFileSystemTest, ReadersAndAWriterOnOtherThreadsShareOneFile)
{
    constexpr uint64_t kBlock = 3000;
    constexpr int kBlocks = 40;
    ASSERT_TRUE(WriteFile("mem:/busy", ""));
    // Sized once and not resized afterwards, so the references the threads capture stay valid.
    std::vector<VfsFile> readers(3);
    for (VfsFile& reader : readers)
        ASSERT_TRUE(reader.OpenPath("mem:/busy", kVfsOpenRead, kVfsOpenFlagsNone));
    VfsFile writer;
    // Opened after the readers, since no reader gets in while it is active.
    ASSERT_TRUE(writer.OpenPath("mem:/busy", kVfsOpenWrite, kVfsOpenFlagsNone));

    std::atomic<bool> done{false};
    std::atomic<int> badBytes{0};
    std::vector<std::thread> threads;
    for (VfsFile& reader : readers)
    {
        threads.emplace_back([&reader, &done, &badBytes] {
            std::vector<uint8_t> buffer(kBlock * kBlocks);
            while (!done.load())
            {
                uint64_t count = 0;
                // A failed read is simply tried again and does not count as a bad byte. What is
                // checked is the content of the reads that succeed.
                if (!reader.ReadAt(0, buffer.size(), buffer.data(), &count))
                    continue;
                // Block n is filled with n + 1, so byte 119999 lies in block 39 and must be 40. No
                // block is filled with zero, which keeps a hole distinguishable from written data.
                for (uint64_t i = 0; i < count; ++i)
                    if (buffer[i] != 0 && buffer[i] != static_cast<uint8_t>(1 + (i / kBlock) % 250))
                        ++badBytes;
            }
        });
    }
    threads.emplace_back([this, &done] {
        // Other files are made and opened meanwhile: the handler's own lock guards the map.
        for (int i = 0; i < 50 && !done.load(); ++i)
        {
            const std::string path = "mem:/other/" + std::to_string(i);
            WriteFile(path.c_str(), "o");
            ReadFile(path.c_str());
        }
    });
    // The first write goes to offset 39 * 3000 = 117000 and so gives the file its full 120000
    // bytes at once. Everything before it is a hole until the later rounds fill it.
    for (int block = 0; block < kBlocks; ++block)
    {
        // Written back to front so readers see holes as well as bytes.
        const int index = kBlocks - 1 - block;
        const std::vector<uint8_t> filled(kBlock, static_cast<uint8_t>(1 + index % 250));
        // Not a fatal assertion: returning from here would destroy threads that are still
        // joinable, which ends the program.
        EXPECT_TRUE(writer.WriteAt(index * kBlock, kBlock, filled.data(), nullptr));
    }
    // Must be set before the joins, because the readers loop until they see it.
    done = true;
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(badBytes.load(), 0);
    for (VfsFile& reader : readers)
    {
        const std::string bytes = ReadRest(reader);
        ASSERT_EQ(bytes.size(), kBlock * kBlocks);
        // Tests one byte in each block, the eighth. The writer has closed by now, so a zero is no
        // longer acceptable.
        for (int block = 0; block < kBlocks; ++block)
            ASSERT_EQ(static_cast<uint8_t>(bytes[block * kBlock + 7]), static_cast<uint8_t>(1 + block % 250)) << block;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
