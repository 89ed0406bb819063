/*
 * Copies and moves files and folder trees between path entries and compares the result with a map
 * from relative path to contents. On the local disk a move is one rename; between two handlers it
 * copies and then deletes the source. Faults set in a memory handler, or a file-size limit on the
 * real disk, stop these steps part-way. The tests then check which side still holds the data, that
 * no .bak or .tmp path is left over, and what was logged. Handlers and mounts are declared before
 * the entries bound to them, so the entries detach first.
 */
#include "Runtime/Files/VfsEntry.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/Tests/Fixtures/MemoryTreeHandler.h"
#include "Runtime/Files/Tests/Fixtures/PrefixHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;
using Op = test::MemoryTreeHandler::Operation;
// The value of a folder in a Tree. With it an empty folder has an entry of its own, so a copy that
// drops one is noticed.
const std::string kFolder = test::TempFolder::kFolderMark;

constexpr VfsCopyMoveFlags kReplace = kVfsCopyReplace;
constexpr VfsCopyMoveFlags kReplaceWithBackup = kVfsMoveReplaceWithBackup;
constexpr VfsCopyMoveFlags kKeepExisting = kVfsCopyKeepExisting;

// An entry bound through the virtual file system, detached at the end of the scope.
class Bound
{
public:
    explicit Bound(const std::string& path) : m_Entry(path.c_str()) {}
    // Binds to the given handler, not to the one the virtual file system finds for the path.
    // Passing a second LocalFileSystem gives two entries on the same disk different handlers,
    // which makes a move copy and delete. The handler must outlive this object, because the
    // destructor still detaches from it.
    Bound(const std::string& path, VfsHandler& handler) { m_Entry.SetWithHandler(path.c_str(), &handler); }
    ~Bound() { m_Entry.Detach(); }
    VfsEntry& operator*() { return m_Entry; }
    VfsEntry* operator->() { return &m_Entry; }

private:
    VfsEntry m_Entry;
};

// A file-size limit for the process while it lives; writes past it fail with EFBIG.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_Previous);
        // By default SIGXFSZ ends the process at the first write past the limit. It has to be
        // ignored before the limit is lowered, so that the write returns an error to the code
        // under test.
        m_PreviousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_Previous;
        // Only the soft limit changes. The hard limit stays as it was, so an ordinary process may
        // raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        // The limit goes back first: with the old signal handling restored while the low limit
        // still held, a write in between could end the process.
        setrlimit(RLIMIT_FSIZE, &m_Previous);
        signal(SIGXFSZ, m_PreviousHandler);
    }

private:
    rlimit m_Previous;
    sighandler_t m_PreviousHandler;
};

// Letters that depend on their index, so that lost, repeated or swapped pieces show in a
// comparison. The i / 251 term moves the cycle on by one letter every 251 characters: index 0
// gives 'a', index 1 gives 'h', and index 251 gives (1757 + 1) % 26 = 16, which is 'q', where the
// plain cycle would give 'p'.
std::string Pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

// Each test gets a new fixture object and so a temporary folder of its own; files made by one test
// are not seen by the next. Loops inside a test share that folder unless they declare another one.
class VfsCopyMove : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests may dereference
    // GetVirtualFileSystem() without a check. It needs the files layer to have been started before
    // the tests run.
    void SetUp() override
    {
        ASSERT_NE(GetVirtualFileSystem(), nullptr);
        ASSERT_FALSE(m_Folder.Path().empty());
    }

    // A small tree under an absolute folder: two files, a hidden one, an empty folder and
    // a nested file.
    static void WriteSampleTree(const std::string& root)
    {
        WriteFileAt(root + "/a.txt", "alpha");
        WriteFileAt(root + "/.hidden", "h");
        WriteFileAt(root + "/sub/deep/b.bin", Pattern(70000));
        fs::create_directories(root + "/empty");
    }
    static void WriteFileAt(const std::string& path, const std::string& contents)
    {
        fs::create_directories(fs::path(path).parent_path());
        // The stream is a temporary and closes at the end of this statement, so the contents are
        // written out before a test opens the file.
        std::ofstream(path, std::ios::binary) << contents;
    }
    // The expected form of what WriteSampleTree makes on disk and AddSampleTree makes in memory;
    // the three must change together. The 70000 characters of b.bin matter too: they pass the
    // 65536-byte limit one test sets, while the other files stay far below it. Several faults find
    // the file by its name.
    static Tree SampleTree()
    {
        return {{"a.txt", "alpha"}, {".hidden", "h"}, {"sub", kFolder}, {"sub/deep", kFolder}, {"sub/deep/b.bin", Pattern(70000)},
                {"empty", kFolder}};
    }
    void AddSampleTree(test::MemoryTreeHandler& handler, const std::string& root)
    {
        handler.AddFolder(root);
        handler.AddFile(root + "/a.txt", "alpha");
        handler.AddFile(root + "/.hidden", "h");
        handler.AddFolder(root + "/sub");
        handler.AddFolder(root + "/sub/deep");
        handler.AddFile(root + "/sub/deep/b.bin", Pattern(70000));
        handler.AddFolder(root + "/empty");
    }
    // The memory handler's tree below a folder, keyed as TreeOf keys the disk.
    static Tree MemoryTree(test::MemoryTreeHandler& handler, const std::string& root)
    {
        Tree tree;
        // The root must match together with its slash, so "mt:/dst.bak" does not count as being
        // below "mt:/dst", and the root itself gives no entry. An empty result therefore means an
        // empty root or none at all; tests that care ask HasAny as well.
        for (const std::string& path : handler.Paths())
            if (path.compare(0, root.size() + 1, root + "/") == 0)
            {
                const std::string relative = path.substr(root.size() + 1);
                // The folder question comes first because Contents gives an optional, which is
                // dereferenced here for files only.
                tree[relative] = handler.HasFolder(path) ? kFolder : *handler.Contents(path);
            }
        return tree;
    }

    test::TempFolder m_Folder;
};

// Runs one sample source against different destinations and flags. The expected trees show the
// difference: without flags the two trees are merged and the source wins, with replace "extra"
// disappears, and with keep existing a.txt stays "old" while the missing files are still added.
TEST_F(VfsCopyMove, CopyOnTheLocalDiskByFlags)
{
    struct Case
    {
        const char* name;
        // Runs after "src" and "dst" were removed, so each case has to build everything it needs,
        // the source included.
        std::function<void(const test::TempFolder&)> prepare; // source "src", destination "dst"
        VfsCopyMoveFlags flags;
        bool result;
        Tree expected; // of "dst"
    };
    const auto sampleSource = [this](const test::TempFolder&) { WriteSampleTree(m_Folder.Join("src")); };
    Tree keptAndAdded = SampleTree();
    keptAndAdded["a.txt"] = "old";
    keptAndAdded["extra"] = "x";
    Tree overwritten = SampleTree();
    overwritten["extra"] = "x";
    const Case cases[] = {
        {"tree to a new folder", sampleSource, kVfsCopyMoveNone, true, SampleTree()},
        {"empty folder", [](const test::TempFolder& f) { f.MakeFolder("src"); }, kVfsCopyMoveNone, true, {}},
        {"no flags over an existing tree overwrites files and keeps others",
         [&](const test::TempFolder& f) {
             sampleSource(f);
             f.WriteFile("dst/a.txt", "old");
             f.WriteFile("dst/extra", "x");
         },
         kVfsCopyMoveNone, true, overwritten},
        {"replace removes what the destination had",
         [&](const test::TempFolder& f) {
             sampleSource(f);
             f.WriteFile("dst/extra", "x");
         },
         kReplace, true, SampleTree()},
        {"keep existing copies only the missing files",
         [&](const test::TempFolder& f) {
             sampleSource(f);
             f.WriteFile("dst/a.txt", "old");
             f.WriteFile("dst/extra", "x");
         },
         kKeepExisting, true, keptAndAdded},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(m_Folder.Join("src"), ignored);
        fs::remove_all(m_Folder.Join("dst"), ignored);
        c.prepare(m_Folder);
        // Read before the copy and compared after it: a copy must leave its source as it was,
        // whatever the flags.
        const Tree sourceBefore = test::TempFolder::TreeOf(m_Folder.Join("src"));
        Bound source(m_Folder.Join("src"));
        Bound destination(m_Folder.Join("dst"));
        EXPECT_EQ(source->CopyTo(*destination, c.flags), c.result);
        // The tree of a missing folder is empty as well, so the empty-folder case would pass
        // without this check even if no "dst" had been made.
        EXPECT_TRUE(fs::is_directory(m_Folder.Join("dst")));
        EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("dst")), c.expected);
        EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("src")), sourceBefore);
    }
}

// The sizes cover the edges of a copy loop: no bytes at all, and 3 * 65536 + 17 = 196625 bytes,
// which do not divide evenly into 65536-byte pieces. In the case over a longer file, a copy that
// did not cut the old file would leave "shortous contents".
TEST_F(VfsCopyMove, CopyOfSingleFiles)
{
    struct Case
    {
        const char* name;
        std::string contents;
        bool destinationExists;
        VfsCopyMoveFlags flags;
        std::string expected;
    };
    const Case cases[] = {
        {"empty file", "", false, kVfsCopyMoveNone, ""},
        {"several buffers and a partial one", Pattern(3 * 65536 + 17), false, kVfsCopyMoveNone, Pattern(3 * 65536 + 17)},
        {"over a longer file", "short", true, kVfsCopyMoveNone, "short"},
        {"keep existing", "new", true, kKeepExisting, "previous contents"},
        {"replace", "new", true, kReplace, "new"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string from = m_Folder.WriteFile("from.bin", c.contents);
        const std::string to = m_Folder.Join("to.bin");
        // The file of the case before would otherwise still be there and turn a copy to a new file
        // into an overwrite.
        fs::remove(to);
        if (c.destinationExists)
            m_Folder.WriteFile("to.bin", "previous contents");
        Bound source(from);
        Bound destination(to);
        EXPECT_TRUE(source->CopyTo(*destination, c.flags));
        ASSERT_TRUE(fs::is_regular_file(to));
        EXPECT_EQ(test::TempFolder::ReadFile(to), c.expected);
        EXPECT_EQ(test::TempFolder::ReadFile(from), c.contents);
    }
}

TEST_F(VfsCopyMove, CopyBetweenHandlersWritesEveryByteOfShortWrites)
{
    test::MemoryTreeHandler memory("mt:");
    test::ScopedMount mount(*GetVirtualFileSystem(), memory);
    // Pieces of 1000 bytes split the 70000 bytes of b.bin into at least 70 writes. A copy that
    // took one write call as writing its whole buffer would leave gaps or a short file.
    memory.SetWriteChunk(1000);
    WriteSampleTree(m_Folder.Join("src"));

    Bound localTree(m_Folder.Join("src"));
    Bound memoryTree("mt:/copy");
    EXPECT_TRUE(localTree->CopyTo(*memoryTree, kVfsCopyMoveNone));
    EXPECT_EQ(MemoryTree(memory, "mt:/copy"), SampleTree());

    // And back to the disk from the memory handler.
    Bound back(m_Folder.Join("back"));
    EXPECT_TRUE(memoryTree->CopyTo(*back, kVfsCopyMoveNone));
    EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("back")), SampleTree());
    // Both directions opened files in the memory handler, as destination and then as source; each
    // of them must have been closed again.
    EXPECT_EQ(memory.OpenFiles(), 0);
}

// A copy with replace removes what the destination had, which here would be the source itself. A
// copy into a folder below the source would meet its own output while walking the tree. Both must
// be refused before anything on disk is touched.
TEST_F(VfsCopyMove, CopyOntoItselfOrIntoItselfIsRefused)
{
    test::ExpectedLogRecords expected(
        {"/src/a.txt' onto itself or into itself", "/src' onto itself or into itself ('", "/src/sub/inner')"});
    WriteSampleTree(m_Folder.Join("src"));
    const std::string file = m_Folder.Join("src/a.txt");
    test::LogCapture capture;
    struct Case
    {
        std::string from;
        std::string to;
        VfsCopyMoveFlags flags;
    };
    const Case cases[] = {
        {file, file, kVfsCopyMoveNone},
        {file, file, kReplace},
        {m_Folder.Join("src"), m_Folder.Join("src"), kReplace},
        {m_Folder.Join("src"), m_Folder.Join("src/sub/inner"), kVfsCopyMoveNone},
    };
    for (const Case& c : cases)
    {
        Bound source(c.from);
        Bound destination(c.to);
        EXPECT_FALSE(source->CopyTo(*destination, c.flags)) << c.from << " -> " << c.to;
    }
    // Checked after all four cases: no file was emptied or removed, and "src/sub/inner" was not
    // created either.
    EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("src")), SampleTree());
    EXPECT_TRUE(capture.Contains("onto itself or into itself"));

    // A sibling whose name begins with the source's is no part of it.
    Bound source(m_Folder.Join("src"));
    // "src2" starts with the text "src", so a check that compares only the beginning of the path,
    // without looking for a slash after it, would refuse this copy.
    Bound sibling(m_Folder.Join("src2"));
    EXPECT_TRUE(source->CopyTo(*sibling, kVfsCopyMoveNone));
    EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("src2")), SampleTree());
}

// Compares inode numbers to tell a rename from a copy, since the contents would be equal either
// way. After a rename the destination name leads to the very file the source name had led to, and
// the file that was at the destination is gone.
TEST_F(VfsCopyMove, MoveOnTheLocalDiskIsOneRename)
{
    const std::string from = m_Folder.WriteFile("from.txt", "moved");
    struct stat before;
    ASSERT_EQ(stat(from.c_str(), &before), 0);
    const std::string to = m_Folder.WriteFile("to.txt", "replaced by the rename");
    Bound source(from);
    Bound destination(to);
    // With flag 2 too: the backup is made only when the move falls back to copying.
    EXPECT_TRUE(source->MoveTo(*destination, kReplaceWithBackup));
    struct stat after;
    ASSERT_EQ(stat(to.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(test::TempFolder::ReadFile(to), "moved");
    EXPECT_FALSE(fs::exists(from));
    EXPECT_FALSE(fs::exists(to + ".bak"));

    WriteSampleTree(m_Folder.Join("tree"));
    Bound tree(m_Folder.Join("tree"));
    Bound moved(m_Folder.Join("moved"));
    EXPECT_TRUE(tree->MoveTo(*moved, kVfsCopyMoveNone));
    EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("moved")), SampleTree());
    EXPECT_FALSE(fs::exists(m_Folder.Join("tree")));
}

// Both entries have the same handler and the rename itself is refused. That is a final answer: the
// move must not go on to copy, which would merge "tree" into "full", and must not make a backup
// although the flag asks for one. The source entry carries the error.
TEST_F(VfsCopyMove, RefusedRenamesAnswerFalseAndCopyNothing)
{
    WriteSampleTree(m_Folder.Join("tree"));
    m_Folder.WriteFile("full/kept.txt", "kept");
    struct Case
    {
        const char* name;
        std::string from;
        std::string to;
        int32_t error;
    };
    const Case cases[] = {
        {"missing source", m_Folder.Join("missing"), m_Folder.Join("target"), kVfsErrorNotFound},
        {"folder onto a non-empty folder", m_Folder.Join("tree"), m_Folder.Join("full"), kVfsErrorOther},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bound source(c.from);
        Bound destination(c.to);
        EXPECT_FALSE(source->MoveTo(*destination, kReplaceWithBackup));
        EXPECT_EQ(source->GetError(), c.error);
    }
    EXPECT_FALSE(fs::exists(m_Folder.Join("target")));
    EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("tree")), SampleTree());
    EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("full")), (Tree{{"kept.txt", "kept"}}));
    EXPECT_FALSE(fs::exists(m_Folder.Join("full.bak")));
}

// Two local handlers are two devices to a move: it copies and deletes, on the real disk.
TEST_F(VfsCopyMove, MoveAcrossHandlersCopiesThenDeletes)
{
    // Declared outside the loop, so it outlives the source entries bound to it in each pass.
    LocalFileSystem other;
    struct Case
    {
        const char* name;
        bool folder;
        bool destinationExists;
        VfsCopyMoveFlags flags;
    };
    const Case cases[] = {
        {"file", false, false, kVfsCopyMoveNone},
        {"file over an existing one with a backup", false, true, kReplaceWithBackup},
        {"file over an existing one without", false, true, kVfsCopyMoveNone},
        {"tree", true, false, kVfsCopyMoveNone},
        {"tree over an existing one with a backup", true, true, kReplaceWithBackup},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        if (c.folder)
        {
            WriteSampleTree(folder.Join("src"));
            if (c.destinationExists)
                folder.WriteFile("dst/old.txt", "old");
        }
        else
        {
            folder.WriteFile("src", "file contents");
            if (c.destinationExists)
                folder.WriteFile("dst", "old destination");
        }
        Bound source(folder.Join("src"), other);
        Bound destination(folder.Join("dst"));
        // During such a move the source may stand under "src.tmp" and the old destination under
        // "dst.bak". Both names have to be gone once the move has succeeded.
        EXPECT_TRUE(source->MoveTo(*destination, c.flags));
        EXPECT_FALSE(fs::exists(folder.Join("src")));
        EXPECT_FALSE(fs::exists(folder.Join("src.tmp")));
        EXPECT_FALSE(fs::exists(folder.Join("dst.bak")));
        if (c.folder)
            EXPECT_EQ(test::TempFolder::TreeOf(folder.Join("dst")), SampleTree());
        else
            EXPECT_EQ(test::TempFolder::ReadFile(folder.Join("dst")), "file contents");
    }
}

TEST_F(VfsCopyMove, MoveBetweenMemoryAndDiskBothWays)
{
    test::MemoryTreeHandler memory("mt:");
    test::ScopedMount mount(*GetVirtualFileSystem(), memory);
    AddSampleTree(memory, "mt:/tree");
    memory.AddFile("mt:/file", "from memory");

    Bound memoryFile("mt:/file");
    Bound diskFile(m_Folder.Join("file"));
    EXPECT_TRUE(memoryFile->MoveTo(*diskFile, kVfsCopyMoveNone));
    EXPECT_EQ(test::TempFolder::ReadFile(m_Folder.Join("file")), "from memory");
    EXPECT_FALSE(memory.HasAny("mt:/file"));

    Bound memoryTree("mt:/tree");
    Bound diskTree(m_Folder.Join("tree"));
    EXPECT_TRUE(memoryTree->MoveTo(*diskTree, kReplaceWithBackup));
    EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("tree")), SampleTree());
    // The file was moved out before, so after the tree has gone too the handler holds nothing, not
    // even the folder "mt:/tree" itself.
    EXPECT_TRUE(memory.Paths().empty());

    Bound backToMemory("mt:/again");
    // The entry that was the destination a moment ago is now the source; an entry holds a path and
    // stays usable after a move.
    EXPECT_TRUE(diskTree->MoveTo(*backToMemory, kVfsCopyMoveNone));
    EXPECT_EQ(MemoryTree(memory, "mt:/again"), SampleTree());
    EXPECT_FALSE(fs::exists(m_Folder.Join("tree")));
    EXPECT_FALSE(fs::exists(m_Folder.Join("tree.tmp")));
}

TEST_F(VfsCopyMove, FailedCopyWithBackupPutsTheDestinationBack)
{
    test::MemoryTreeHandler memory("mt:");
    test::ScopedMount mount(*GetVirtualFileSystem(), memory);
    WriteSampleTree(m_Folder.Join("src"));
    memory.AddFolder("mt:/dst");
    memory.AddFile("mt:/dst/old.txt", "old");
    // The copy fails at the big file, after other files and folders were made.
    memory.SetFault(
        [](Op operation, const std::string& path) { return operation == Op::Write && path.find("b.bin") != std::string::npos; });
    Bound source(m_Folder.Join("src"));
    Bound destination("mt:/dst");
    EXPECT_FALSE(source->MoveTo(*destination, kReplaceWithBackup));
    // Exact equality checks two things: old.txt is back, and a.txt, "sub" or a part of b.bin that
    // the copy had already made did not stay beside it.
    EXPECT_EQ(MemoryTree(memory, "mt:/dst"), (Tree{{"old.txt", "old"}}));
    EXPECT_FALSE(memory.HasAny("mt:/dst.bak"));
    EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("src")), SampleTree());
}

// Looks at the backup from inside the move. The observer runs when the memory handler opens a
// file, and by then the old destination must already be under the .bak name, with the stale backup
// replaced: it reads "old" and not "a stale backup".
TEST_F(VfsCopyMove, SuccessfulMoveWithBackupMarksAndThenDeletesTheBackup)
{
    test::MemoryTreeHandler memory("mt:");
    test::ScopedMount mount(*GetVirtualFileSystem(), memory);
    memory.AddFile("mt:/dst", "old");
    memory.AddFile("mt:/dst.bak", "a stale backup");
    // What the backup is while the new data is written.
    std::optional<std::string> backupDuringCopy;
    uint32_t backupAttributes = 0;
    memory.SetOpenObserver([&](int) {
        backupDuringCopy = memory.Contents("mt:/dst.bak");
        backupAttributes = memory.Attributes("mt:/dst.bak");
    });
    const std::string from = m_Folder.WriteFile("src", "new");
    Bound source(from);
    Bound destination("mt:/dst");
    EXPECT_TRUE(source->MoveTo(*destination, kReplaceWithBackup));
    EXPECT_EQ(backupDuringCopy, std::optional<std::string>("old"));
    // Flags 1 and 2 set, 8 cleared.
    EXPECT_EQ(backupAttributes, 3u);
    EXPECT_EQ(memory.Contents("mt:/dst"), std::optional<std::string>("new"));
    EXPECT_FALSE(memory.HasAny("mt:/dst.bak"));
    EXPECT_FALSE(fs::exists(from));
}

// A move whose copy fails part-way keeps a destination that was there before: only what
// the copy made is removed.
TEST_F(VfsCopyMove, FailedMoveWithoutBackupKeepsWhatTheDestinationHad)
{
    LocalFileSystem other;
    WriteSampleTree(m_Folder.Join("src"));
    m_Folder.WriteFile("dst/precious.txt", "keep me");
    // The source has a "sub" as well. The copy finds this one in place and only adds "deep" below
    // it, so the cleanup must remove "deep" and keep "sub", although "sub" is then empty.
    m_Folder.MakeFolder("dst/sub");
    Bound source(m_Folder.Join("src"), other);
    Bound destination(m_Folder.Join("dst"));
    {
        // b.bin with its 70000 bytes fails at this limit while a.txt and .hidden fit. The inner
        // scope lifts the limit before the trees are compared.
        ScopedFileSizeLimit limit(65536);
        EXPECT_FALSE(source->MoveTo(*destination, kVfsCopyMoveNone));
    }
    EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("dst")), (Tree{{"precious.txt", "keep me"}, {"sub", kFolder}}));
    EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("src")), SampleTree());
}

// The limit stands in for a full disk: "big" stops after at most 100000 of its 300000 bytes.
// Whether "small" is copied before it depends on the order the folder is listed in, and the result
// must be the same both ways.
TEST_F(VfsCopyMove, FullDiskDuringAMoveLeavesTheDataAtTheSource)
{
    LocalFileSystem other;
    struct Case
    {
        const char* name;
        VfsCopyMoveFlags flags;
        bool destinationExists;
    };
    const Case cases[] = {
        {"no destination", kVfsCopyMoveNone, false},
        {"backup of an existing destination", kReplaceWithBackup, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const std::string big = Pattern(300000);
        folder.WriteFile("src/small", "small");
        folder.WriteFile("src/big", big);
        if (c.destinationExists)
            folder.WriteFile("dst/old", "old");
        Bound source(folder.Join("src"), other);
        Bound destination(folder.Join("dst"));
        {
            ScopedFileSizeLimit limit(100000);
            EXPECT_FALSE(source->MoveTo(*destination, c.flags));
        }
        EXPECT_EQ(test::TempFolder::TreeOf(folder.Join("src")), (Tree{{"small", "small"}, {"big", big}}));
        const Tree expected = c.destinationExists ? Tree{{"old", "old"}} : Tree{};
        EXPECT_EQ(test::TempFolder::TreeOf(folder.Join("dst")), expected);
        // An empty tree cannot tell an empty "dst" from a missing one. Where there was no
        // destination before, the folder made by the copy has to be removed too.
        EXPECT_EQ(fs::exists(folder.Join("dst")), c.destinationExists);
        EXPECT_FALSE(fs::exists(folder.Join("dst.bak")));
    }
}

// The copy succeeds here and the deletion of the source fails half-way. The removed files must
// then come back from the copy, after which the copy is deleted. This has to work when the source
// can be renamed first and also when the handler cannot rename.
TEST_F(VfsCopyMove, SourceFolderThatCannotBeDeletedIsRestored)
{
    for (const bool canRename : {true, false})
    {
        SCOPED_TRACE(canRename ? "renamed to .tmp first" : "deleted in place");
        test::TempFolder folder;
        test::MemoryTreeHandler memory("mt:");
        test::ScopedMount mount(*GetVirtualFileSystem(), memory);
        memory.SetCanRename(canRename);
        AddSampleTree(memory, "mt:/src");
        // The delete removes a.txt and .hidden, then stops at b.bin.
        memory.SetFault(
            [](Op operation, const std::string& path) { return operation == Op::Delete && path.find("b.bin") != std::string::npos; });
        Bound source("mt:/src");
        Bound destination(folder.Join("dst"));
        test::LogCapture capture;
        EXPECT_FALSE(source->MoveTo(*destination, kVfsCopyMoveNone));
        EXPECT_EQ(MemoryTree(memory, "mt:/src"), SampleTree());
        EXPECT_FALSE(memory.HasAny("mt:/src.tmp"));
        EXPECT_FALSE(fs::exists(folder.Join("dst")));
        // A rollback that restores everything leaves nothing for the user to repair, so it is not
        // logged.
        EXPECT_TRUE(capture.Records().empty());
    }
}

TEST_F(VfsCopyMove, FailuresThatLeaveDataBehindAreLogged)
{
    test::ExpectedLogRecords expected({"Unable to cleanup copied data after failed file move operation from '",
                                       "Unable to delete backup after file move operation from '",
                                       "Error while rolling data back after failed file move operation from '"});
    struct Case
    {
        const char* name;
        VfsCopyMoveFlags flags;
        // Builds the fault for one run. The flag belongs to the loop body, so every case starts
        // unarmed, and it is passed by reference because the fault changes it between calls.
        std::function<test::MemoryTreeHandler::Fault(bool& armed)> fault;
        std::string message;
        int32_t mode;
    };
    const Case cases[] = {
        {"the copy at the destination cannot be removed", kVfsCopyMoveNone,
         [](bool&) {
             return [](Op operation, const std::string& path) {
                 return (operation == Op::Write && path.find("b.bin") != std::string::npos) ||
                        (operation == Op::Delete && path == "mt:/dst/sub");
             };
         },
         "Unable to cleanup copied data after failed file move operation from '", 1},
        {"the backup cannot be deleted", kReplaceWithBackup,
         [](bool&) {
             return [](Op operation, const std::string& path) { return operation == Op::Delete && path.find(".bak") != std::string::npos; };
         },
         "Unable to delete backup after file move operation from '", 1},
        {"the backup cannot be renamed back", kReplaceWithBackup,
         [](bool& armed) {
             // Renames must work at first, or the destination could not become the backup. The
             // failed write of b.bin arms the fault, and from then on each rename fails, which
             // hits the one that would put the backup back.
             return [&armed](Op operation, const std::string& path) {
                 if (operation == Op::Write && path.find("b.bin") != std::string::npos)
                     return armed = true;
                 return armed && operation == Op::Move;
             };
         },
         "Error while rolling data back after failed file move operation from '", 17},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        test::MemoryTreeHandler memory("mt:");
        test::ScopedMount mount(*GetVirtualFileSystem(), memory);
        memory.AddFolder("mt:/dst");
        bool armed = false;
        memory.SetFault(c.fault(armed));
        WriteSampleTree(folder.Join("src"));
        Bound source(folder.Join("src"));
        Bound destination("mt:/dst");
        test::LogCapture capture;
        source->MoveTo(*destination, c.flags);
        const auto records = capture.Records();
        // Exactly one record per case: a failure must be neither silent nor reported twice. The
        // comparison with 0 below asks for the text at the very start of the message.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message.find(c.message), 0u) << records[0].message;
        EXPECT_NE(records[0].message.find(folder.Join("src")), std::string::npos);
        EXPECT_EQ(records[0].mode, c.mode);
        // In this case the old destination exists only under its backup name, so the message has
        // to say where it is.
        if (c.mode == 17)
        {
            EXPECT_NE(records[0].message.find("Backup is located at 'mt:/dst.bak'"), std::string::npos);
        }
    }
}

TEST_F(VfsCopyMove, RollbackThatFailsNamesTheDestinationAsTheDataLocation)
{
    test::ExpectedLogRecords expectedRecords({"Error while rolling data back after failed file move operation from 'mt:/src' to '"});
    test::MemoryTreeHandler memory("mt:");
    test::ScopedMount mount(*GetVirtualFileSystem(), memory);
    AddSampleTree(memory, "mt:/src");
    // Without a rename the source is deleted in place, so a.txt and .hidden are really gone from
    // "mt:/src" when the deletion stops at b.bin.
    memory.SetCanRename(false);
    bool deleteFailed = false;
    // Opens and writes must work until the deletion fails, since the copy still has to read the
    // source. After that they all fail, so the deleted files cannot be written back and the copy
    // at the destination must be kept.
    memory.SetFault([&](Op operation, const std::string& path) {
        if (operation == Op::Delete && path.find("b.bin") != std::string::npos)
            return deleteFailed = true;
        return deleteFailed && (operation == Op::Write || operation == Op::Open);
    });
    Bound source("mt:/src");
    Bound destination(m_Folder.Join("dst"));
    test::LogCapture capture;
    EXPECT_FALSE(source->MoveTo(*destination, kVfsCopyMoveNone));
    // The data is whole at the destination, which the message names.
    EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("dst")), SampleTree());
    const std::string expected = "Error while rolling data back after failed file move operation from 'mt:/src' to '" +
                                 m_Folder.Join("dst") + "'. Backup is located at '" + m_Folder.Join("dst") + "'";
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message.find(expected), 0u) << capture.Records()[0].message;
    EXPECT_EQ(capture.Records()[0].mode, 17);
}

// Tries the unbound entry on both sides. The file must survive the move to an unbound destination:
// deleting a source that was never copied would lose it.
TEST_F(VfsCopyMove, EntriesWithoutAHandlerCopyAndMoveNothing)
{
    const std::string file = m_Folder.WriteFile("f", "x");
    Bound bound(file);
    VfsEntry unbound;
    EXPECT_FALSE(bound->CopyTo(unbound, kVfsCopyMoveNone));
    EXPECT_FALSE(unbound.CopyTo(*bound, kVfsCopyMoveNone));
    EXPECT_FALSE(bound->MoveTo(unbound, kVfsCopyMoveNone));
    EXPECT_FALSE(unbound.MoveTo(*bound, kReplaceWithBackup));
    EXPECT_EQ(test::TempFolder::ReadFile(file), "x");
}
TEST_F(VfsCopyMove, DestinationPathsLongerThanAnEntryAreRefusedNotCut)
{
    test::ExpectedLogRecords expected({"/src/nnnnnnnnnn"});
    // A destination folder whose items' paths would pass 1039 characters.
    std::string destination = m_Folder.Path();
    // Ends with at least 900 characters, so an item below it has at least 900 + 1 + 200 = 1101.
    // The single names of 150 and 200 characters stay below the usual limit of 255, so it is the
    // length of the whole path that stops the copy.
    while (destination.size() < 900)
        destination += "/" + std::string(150, 'd');
    // Makes only the parents; the last folder is left for the copy to create.
    fs::create_directories(fs::path(destination).parent_path());
    const std::string name(200, 'n');
    m_Folder.WriteFile("src/" + name, "long");
    ASSERT_GT(destination.size() + 1 + name.size(), VfsEntry::kMaxPathLength);

    test::LogCapture capture;
    Bound source(m_Folder.Join("src"));
    Bound target(destination);
    EXPECT_FALSE(source->CopyTo(*target, kVfsCopyMoveNone));
    EXPECT_TRUE(capture.Contains("longer than a path entry holds"));
    // Only the folder itself was made; nothing under a cut name.
    EXPECT_TRUE(test::TempFolder::TreeOf(destination).empty());

    // A move that cannot copy leaves the source whole and removes the folder it made.
    LocalFileSystem other;
    Bound otherSource(m_Folder.Join("src"), other);
    // The refused copy left this folder behind. It has to go, because a move keeps a destination
    // that was there before it and the check after it would then fail.
    fs::remove_all(destination);
    EXPECT_FALSE(otherSource->MoveTo(*target, kVfsCopyMoveNone));
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_EQ(test::TempFolder::ReadFile(m_Folder.Join("src/" + name)), "long");
}
TEST_F(VfsCopyMove, MoveBetweenTheMemoryFileSystemAndTheDisk)
{
    VirtualFileSystem& fileSystem = *GetVirtualFileSystem();
    // Comes before any "mem:" path is bound and is paired with the release at the end. The inner
    // scope makes the entries detach before that release.
    fileSystem.AcquireMemoryFileSystem();
    WriteSampleTree(m_Folder.Join("src"));
    {
        Bound disk(m_Folder.Join("src"));
        Bound memory("mem:/tree");
        EXPECT_TRUE(disk->MoveTo(*memory, kReplaceWithBackup));
        EXPECT_FALSE(fs::exists(m_Folder.Join("src")));
        EXPECT_TRUE(memory->IsExistingDirectory());

        Bound back(m_Folder.Join("back"));
        EXPECT_TRUE(memory->MoveTo(*back, kVfsCopyMoveNone));
        EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Join("back")), SampleTree());
        EXPECT_FALSE(memory->Exists());
        // The parent alone could be gone while its items stayed behind, so one item of the moved
        // tree is checked by its own path.
        Bound file("mem:/tree/a.txt");
        EXPECT_FALSE(file->Exists());
    }
    fileSystem.ReleaseMemoryFileSystem();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
