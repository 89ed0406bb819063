/*
 * Checks the path helpers against a real temporary folder, using std::filesystem and POSIX calls
 * as the second opinion on what is on the disk. Paths travel through the global virtual file
 * system: relative ones are joined to its current folder unless a mounted handler claims their
 * prefix. Tests that need failing, short or recorded operations mount a handler of their own.
 * Current folder and mounts are state shared through that one file system, so they are changed
 * under scoped objects declared before the calls that rely on them.
 */
#include "Runtime/Files/FileUtilities.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Files/Tests/Fixtures/LargeReadGuard.h"
#include "Runtime/Files/Tests/Fixtures/MemoryTreeHandler.h"
#include "Runtime/Files/Tests/Fixtures/PrefixHandler.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;

// gtest builds a new fixture object for each test, so each gets its own TempFolder object, but the
// file system behind FileSystem() is the global one and keeps what a test leaves in it.
class FileUtilities : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetVirtualFileSystem(), nullptr);
        ASSERT_FALSE(m_Folder.Path().empty());
    }

    VirtualFileSystem& FileSystem() { return *GetVirtualFileSystem(); }
    test::TempFolder m_Folder;
};

String S(const std::string& text) { return String(text.c_str()); }

// A file whose full path has exactly the given length, under nested folders.
std::string MakeFileOfPathLength(const test::TempFolder& folder, size_t length)
{
    std::string path = folder.Path();
    // A round adds a slash and 199 letters while more than 201 characters are missing, which
    // leaves 2 to 201 for the last step: a slash and a name of 1 to 200 letters, within the usual
    // 255-byte limit for a name. From a 39-character folder to 1039, four rounds reach 839 and the
    // file name gets 199 letters. The length must exceed the folder's path by at least 2, or the
    // name comes out empty or the unsigned difference wraps.
    while (length - path.size() > 201)
    {
        path += "/" + std::string(199, 'd');
        fs::create_directory(path);
    }
    path += "/" + std::string(length - path.size() - 1, 'f');
    std::ofstream(path) << "keep me";
    return path;
}

TEST_F(FileUtilities, ExistenceOfFilesFoldersAndMissingPaths)
{
    const std::string file = m_Folder.WriteFile("a.txt");
    const std::string folder = m_Folder.MakeFolder("sub");
    const std::string linkToFile = m_Folder.Join("link-file");
    const std::string linkToFolder = m_Folder.Join("link-folder");
    const std::string dangling = m_Folder.Join("dangling");
    fs::create_symlink(file, linkToFile);
    fs::create_directory_symlink(folder, linkToFolder);
    fs::create_symlink(m_Folder.Join("nowhere"), dangling);

    struct Case
    {
        std::string path;
        bool isFile;
        bool isDirectory;
    };
    // Links are followed: a link answers for its target, and the dangling one, whose target was
    // not made, is neither file nor folder. A trailing slash does not hide a folder.
    const Case cases[] = {
        // clang-format off
        {file, true, false},           {folder, false, true},        {folder + "/", false, true},
        {m_Folder.Join("missing"), false, false}, {linkToFile, true, false}, {linkToFolder, false, true},
        // clang-format on
        {dangling, false, false},
        {"", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FileExists(S(c.path)), c.isFile) << c.path;
        EXPECT_EQ(DirectoryExists(S(c.path)), c.isDirectory) << c.path;
    }
}

TEST_F(FileUtilities, RelativePathsResolveAgainstTheCurrentFolder)
{
    m_Folder.WriteFile("rel/file.bin");
    test::ScopedCurrentDirectory current(FileSystem(), m_Folder.Path().c_str());
    EXPECT_TRUE(FileExists(String("rel/file.bin")));
    EXPECT_TRUE(DirectoryExists(String("rel")));
    EXPECT_FALSE(FileExists(String("rel/other.bin")));
    EXPECT_EQ(std::string(ResolveFileSystemPath(String("rel/x")).c_str()), m_Folder.Path() + "/rel/x");
}

TEST_F(FileUtilities, ResolveFileSystemPathCases)
{
    test::ScopedCurrentDirectory current(FileSystem(), "/work/current");
    const char* home = std::getenv("HOME");
    const std::string homeText = home != nullptr ? home : "";
    struct Case
    {
        const char* path;
        std::string expected;
    };
    // An empty path resolves to the current folder itself, without a slash added. A leading ~
    // stands for HOME, which is read here at run time because it differs between machines.
    const Case cases[] = {
        {"/abs/path", "/abs/path"},
        {"relative/name", "/work/current/relative/name"},
        {"/", "/"},
        {"", "/work/current"},
        {"~/docs", homeText + "/docs"},
        {"~", homeText},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(ResolveFileSystemPath(String(c.path)).c_str()), c.expected) << c.path;
}

TEST_F(FileUtilities, PathsUnderAMountedHandlerResolveToThemselves)
{
    test::PrefixHandler handler("relative");
    test::ScopedMount mount(FileSystem(), handler);
    EXPECT_STREQ(ResolveFileSystemPath(String("relative/inside")).c_str(), "relative/inside");
    EXPECT_TRUE(FileExists(String("relative/inside")));
    EXPECT_FALSE(FileExists(String("relative/a~folder")));
    EXPECT_TRUE(DirectoryExists(String("relative/a~folder")));
    // Equal counts mean that no entry stays attached to the handler after a query. Zero on both
    // sides would pass as well, so the next line asks for at least the three existence queries
    // above.
    EXPECT_EQ(handler.attached, handler.detached);
    EXPECT_GE(handler.attached, 3);
}

TEST_F(FileUtilities, IsServedPathLooksAtTheMountTableOnly)
{
    // A served path need not exist; what counts is that some mount covers its beginning. A plain
    // relative name is covered by none until the handler for that prefix is mounted.
    EXPECT_TRUE(IsServedPath(String("/no/such/file")));
    EXPECT_FALSE(IsServedPath(String("relative/name")));
    EXPECT_FALSE(IsServedPath(String("")));
    test::PrefixHandler handler("relative");
    test::ScopedMount mount(FileSystem(), handler);
    EXPECT_TRUE(IsServedPath(String("relative/name")));
    EXPECT_FALSE(IsServedPath(String("other/name")));
    // Asked without building an entry.
    EXPECT_EQ(handler.attached, 0);
}

TEST_F(FileUtilities, IsDirectoryEmptyRestsOnTheListing)
{
    const std::string empty = m_Folder.MakeFolder("empty");
    const std::string full = m_Folder.MakeFolder("full");
    m_Folder.WriteFile("full/x");
    const std::string hiddenOnly = m_Folder.MakeFolder("hidden");
    m_Folder.WriteFile("hidden/.git");
    // Leaves nested with a folder inside and no file, which still counts as not empty.
    const std::string withFolder = m_Folder.MakeFolder("nested/inner");
    const std::string file = m_Folder.WriteFile("plain.txt");
    struct Case
    {
        std::string path;
        bool empty;
    };
    // True does not prove that a folder is there, so a caller who needs one has to ask
    // DirectoryExists as well. Hidden files count as content.
    const Case cases[] = {
        // clang-format off
        {empty, true}, {full, false}, {hiddenOnly, false}, {m_Folder.Join("nested"), false},
        // clang-format on
        // The handler lists nothing for a missing folder or for a file.
        {m_Folder.Join("missing"), true},
        {file, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDirectoryEmpty(S(c.path)), c.empty) << c.path;
}

TEST_F(FileUtilities, DeletePathRemovesFilesAndEmptyFoldersOnly)
{
    const std::string file = m_Folder.WriteFile("f.txt");
    const std::string empty = m_Folder.MakeFolder("empty");
    const std::string full = m_Folder.MakeFolder("full");
    m_Folder.WriteFile("full/x");
    EXPECT_TRUE(DeletePath(S(file)));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(DeletePath(S(empty)));
    EXPECT_FALSE(fs::exists(empty));
    EXPECT_FALSE(DeletePath(S(full)));
    EXPECT_TRUE(fs::exists(full + "/x"));
    EXPECT_FALSE(DeletePath(S(m_Folder.Join("missing"))));
}

TEST_F(FileUtilities, DeletePathRecursiveRemovesATreeButNotWhatLinksPointTo)
{
    const std::string outside = m_Folder.MakeFolder("outside");
    const std::string kept = m_Folder.WriteFile("outside/kept.txt");
    const std::string tree = m_Folder.MakeFolder("tree/a/b");
    m_Folder.WriteFile("tree/top.txt");
    m_Folder.WriteFile("tree/a/.hidden");
    m_Folder.WriteFile("tree/a/b/deep.txt");
    // The link sits inside the tree but its target outside. The walk must unlink it rather than
    // descend, or kept.txt would be deleted with the tree.
    fs::create_directory_symlink(outside, m_Folder.Join("tree/a/link"));
    EXPECT_TRUE(DeletePathRecursive(S(m_Folder.Join("tree"))));
    EXPECT_FALSE(fs::exists(m_Folder.Join("tree")));
    EXPECT_TRUE(fs::exists(kept));

    // A link to a folder is removed itself.
    const std::string link = m_Folder.Join("link-to-outside");
    fs::create_directory_symlink(outside, link);
    EXPECT_TRUE(DeletePathRecursive(S(link)));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(kept));

    const std::string file = m_Folder.WriteFile("single.txt");
    EXPECT_TRUE(DeletePathRecursive(S(file)));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(DeletePathRecursive(S(m_Folder.Join("missing"))));
}

TEST_F(FileUtilities, RelativeDeleteGoesThroughTheCurrentFolder)
{
    const std::string file = m_Folder.WriteFile("gone.txt");
    test::ScopedCurrentDirectory current(FileSystem(), m_Folder.Path().c_str());
    EXPECT_TRUE(DeletePath(String("gone.txt")));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(FileUtilities, DeleteUnderAMountedHandlerIsAskedOfThatHandler)
{
    test::PrefixHandler handler("virtual:/");
    test::ScopedMount mount(FileSystem(), handler);
    // The handler gets the full path with its mount prefix and the recursion as a flag: one
    // recorded delete shows that the helper did not walk the tree itself.
    EXPECT_TRUE(DeletePathRecursive(String("virtual:/a/b")));
    ASSERT_EQ(handler.deleted.size(), 1u);
    EXPECT_EQ(handler.deleted[0], "virtual:/a/b");
    EXPECT_TRUE(handler.lastDeleteRecursive);
    EXPECT_TRUE(DeletePath(String("virtual:/c")));
    EXPECT_FALSE(handler.lastDeleteRecursive);
    EXPECT_EQ(handler.attached, handler.detached);
}

TEST_F(FileUtilities, PathLongerThanAnEntryIsRefusedNotCut)
{
    test::ExpectedLogRecords expected({"DeletePath: refusing a path of 1040 characters (at most 1039)",
                                       "DeletePathRecursive: refusing a path of 1040 characters (at most 1039)",
                                       "FileExists: refusing a path of 1040 characters (at most 1039)",
                                       "DirectoryExists: refusing a path of 1040 characters (at most 1039)",
                                       "IsDirectoryEmpty: refusing a path of 1040 characters (at most 1039)"});
    // The first 1039 characters of the long path name another, existing file.
    const std::string fitting = MakeFileOfPathLength(m_Folder, VfsEntry::kMaxPathLength);
    ASSERT_EQ(fitting.size(), VfsEntry::kMaxPathLength);
    ASSERT_TRUE(fs::exists(fitting));
    // Cut to the 1039 characters an entry holds, this path would name the fitting file, and
    // DeletePath would remove a file that nobody asked for. Refusal has to come before that, with
    // one log record per call.
    const std::string tooLong = fitting + "x";

    EXPECT_TRUE(FileExists(S(fitting)));
    test::LogCapture capture;
    EXPECT_FALSE(DeletePath(S(tooLong)));
    EXPECT_FALSE(DeletePathRecursive(S(tooLong)));
    EXPECT_FALSE(FileExists(S(tooLong)));
    EXPECT_FALSE(DirectoryExists(S(tooLong)));
    // A refused path answers false here, unlike a missing folder, which counts as empty.
    EXPECT_FALSE(IsDirectoryEmpty(S(tooLong)));
    EXPECT_TRUE(fs::exists(fitting));
    EXPECT_EQ(capture.Records().size(), 5u);
    EXPECT_TRUE(capture.Contains("refusing a path of 1040 characters"));

    // A relative path that only grows too long once joined to the current folder.
    test::ScopedCurrentDirectory current(FileSystem(), fs::path(fitting).parent_path().c_str());
    // The last name alone has at most 201 characters and passes a check on the argument, so the
    // length has to be checked after the join. The fitting name, joined to 1039 characters, is
    // still accepted below.
    const std::string relative = fs::path(tooLong).filename().string();
    ASSERT_LE(relative.size(), VfsEntry::kMaxPathLength);
    EXPECT_FALSE(DeletePath(S(relative)));
    EXPECT_TRUE(fs::exists(fitting));
    EXPECT_TRUE(DeletePath(S(fs::path(fitting).filename().string())));
    EXPECT_FALSE(fs::exists(fitting));
}
// A folder already there is success and a file in its place is failure, both without a console
// line. A line is written when the system refuses, as it does for a child of a missing folder.
TEST_F(FileUtilities, CreateDirectoryAnswersForWhatIsThere)
{
    const std::string file = m_Folder.WriteFile("file");
    const std::string folder = m_Folder.MakeFolder("folder");
    test::ScopedCurrentDirectory current(FileSystem(), m_Folder.Path().c_str());
    test::ConsoleLineCapture lines;
    EXPECT_TRUE(CreateDirectory(S(folder)));
    EXPECT_FALSE(CreateDirectory(S(file)));
    EXPECT_TRUE(CreateDirectory(String("relative")));
    EXPECT_TRUE(fs::is_directory(m_Folder.Join("relative")));
    EXPECT_TRUE(lines.Lines().empty());

    const std::string orphan = m_Folder.Join("missing/child");
    EXPECT_FALSE(CreateDirectory(S(orphan)));
    const std::vector<std::string> written = lines.Lines();
    ASSERT_EQ(written.size(), 1u);
    // The reason is the system's, as mkdir of the same path gives it.
    ASSERT_NE(::mkdir(orphan.c_str(), 0755), 0);
    const std::string reason = std::strerror(errno);
    EXPECT_EQ(written[0], "CreateDirectory '" + orphan + "' failed: " + reason + " (current dir: " + m_Folder.Path() + ")\n");
}

TEST_F(FileUtilities, CreateDirectoryRecursiveMakesTheChain)
{
    test::ScopedCurrentDirectory current(FileSystem(), m_Folder.Path().c_str());
    EXPECT_TRUE(CreateDirectoryRecursive(String("a/b/c")));
    EXPECT_TRUE(fs::is_directory(m_Folder.Join("a/b/c")));
    // Repeating the call on a finished chain is success, and a trailing slash, as in the next
    // call, does no harm.
    EXPECT_TRUE(CreateDirectoryRecursive(String("a/b/c")));
    EXPECT_TRUE(CreateDirectoryRecursive(S(m_Folder.Join("x/y/z/"))));
    EXPECT_TRUE(fs::is_directory(m_Folder.Join("x/y/z")));

    m_Folder.WriteFile("f/b");
    // f/b is a file, so it can be neither a step on the way nor the folder asked for, and it must
    // not be replaced.
    EXPECT_FALSE(CreateDirectoryRecursive(String("f/b/c")));
    EXPECT_FALSE(CreateDirectoryRecursive(String("f/b")));
    EXPECT_TRUE(fs::is_regular_file(m_Folder.Join("f/b")));

    // Without a current folder nothing above a relative path exists: no success claimed.
    test::ScopedCurrentDirectory none(FileSystem(), "");
    EXPECT_FALSE(CreateDirectoryRecursive(String("loose")));
}

TEST_F(FileUtilities, EnsureAndCreateHelpers)
{
    const std::string file = m_Folder.WriteFile("file", "keep");
    const std::string folder = m_Folder.MakeFolder("folder");
    struct Case
    {
        const char* name;
        // A function rather than a result, so that the call runs in the loop and its effect on the
        // disk is checked before the next case.
        std::function<bool()> call;
        bool result;
        std::string path;
        int expectedKind; // 0 missing, 1 file, 2 folder
    };
    const std::string newFile = m_Folder.Join("new-file");
    const std::string newFolder = m_Folder.Join("new-folder");
    const std::string deepFolder = m_Folder.Join("deep/er/still");
    const std::string looseFile = m_Folder.Join("no-folder/file");
    const std::string createdInFolder = m_Folder.Join("folder/created");
    // The cases run in this order and build on one another: deep/er/still is refused as a single
    // step, then made as a chain, and its top folder is deleted at the end. The Ensure calls
    // accept what is there already, while CreateFileInExistingFolder fails when the file exists.
    const Case cases[] = {
        {"file exists", [&] { return EnsureFileExists(file.c_str()); }, true, file, 1},
        {"file where a folder is", [&] { return EnsureFileExists(folder.c_str()); }, false, folder, 2},
        {"file made", [&] { return EnsureFileExists(newFile.c_str()); }, true, newFile, 1},
        {"folder exists", [&] { return EnsureDirectoryExists(folder.c_str(), false); }, true, folder, 2},
        {"folder where a file is", [&] { return EnsureDirectoryExists(file.c_str(), true); }, false, file, 1},
        {"one folder made", [&] { return EnsureDirectoryExists(newFolder.c_str(), false); }, true, newFolder, 2},
        {"one step cannot make a chain", [&] { return EnsureDirectoryExists(deepFolder.c_str(), false); }, false, deepFolder, 0},
        {"a chain made", [&] { return EnsureDirectoryExists(deepFolder.c_str(), true); }, true, deepFolder, 2},
        {"file in a missing folder", [&] { return CreateFileInExistingFolder(S(looseFile)); }, false, looseFile, 0},
        {"file in an existing folder", [&] { return CreateFileInExistingFolder(S(createdInFolder)); }, true, createdInFolder, 1},
        {"file over an existing one", [&] { return CreateFileInExistingFolder(S(file)); }, false, file, 1},
        {"delete a missing path", [&] { return DeletePathIfExists(m_Folder.Join("none").c_str(), true); }, false, "", 0},
        {"delete a folder tree", [&] { return DeletePathIfExists(m_Folder.Join("deep").c_str(), true); }, true, m_Folder.Join("deep"), 0},
    };
    test::ConsoleLineCapture lines;
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.call(), c.result) << c.name;
        if (c.path.empty())
            continue;
        const int kind = fs::is_directory(c.path) ? 2 : fs::is_regular_file(c.path) ? 1 : 0;
        EXPECT_EQ(kind, c.expectedKind) << c.name;
    }
    EXPECT_EQ(test::TempFolder::ReadFile(file), "keep");
    EXPECT_TRUE(PathEntryExists(S(file)));
    EXPECT_TRUE(PathEntryExists(S(folder)));
    EXPECT_FALSE(PathEntryExists(S(looseFile)));
    EXPECT_FALSE(PathEntryExists(String("")));
}

TEST_F(FileUtilities, WholeFileReads)
{
    const std::string text = "line one\nline two\twith a tab";
    const std::string file = m_Folder.WriteFile("text", text);
    const std::string empty = m_Folder.WriteFile("empty", "");
    const std::string missing = m_Folder.Join("missing");

    String read("untouched");
    EXPECT_TRUE(ReadTextFile(S(file), read));
    EXPECT_EQ(std::string(read.c_str(), read.length()), text);
    EXPECT_TRUE(ReadTextFile(S(empty), read));
    EXPECT_EQ(read.length(), 0u);
    // A file that is missing leaves the output as it was, whereas a read that breaks off part-way
    // empties it.
    read = "untouched";
    EXPECT_FALSE(ReadTextFile(S(missing), read));
    EXPECT_STREQ(read.c_str(), "untouched");

    dynamic_array<uint8_t> bytes;
    // The array starts with a byte in it to show that a read replaces the content and does not
    // append.
    bytes.push_back(7);
    EXPECT_TRUE(ReadFileToArray(S(file), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
    EXPECT_TRUE(ReadFileToArray(S(empty), bytes));
    EXPECT_EQ(bytes.size(), 0u);
    bytes.push_back(7);
    EXPECT_FALSE(ReadFileToArray(S(missing), bytes));
    EXPECT_EQ(bytes.size(), 1u);

    // Relative paths go through the current folder.
    test::ScopedCurrentDirectory current(FileSystem(), m_Folder.Path().c_str());
    EXPECT_TRUE(ReadTextFile(String("text"), read));
    EXPECT_EQ(read.length(), text.size());
    EXPECT_EQ(GetFileLength(String("text")), text.size());
    // 0 stands for a missing file as well as an empty one, so the length alone cannot tell them
    // apart.
    EXPECT_EQ(GetFileLength(String("missing")), 0u);
}

TEST_F(FileUtilities, WholeFileReadsContinueShortReadsAndEmptyOnFailure)
{
    test::MemoryTreeHandler memory("mt:");
    test::ScopedMount mount(FileSystem(), memory);
    std::string contents(100000, 'q');
    contents[99999] = 'z';
    memory.AddFile("mt:/file", contents);
    // With 777 bytes per read the file takes 129 of them: 128 full ones cover 99456 bytes and the
    // last brings 544. A helper that took the first short read for the end would miss the z in the
    // last byte.
    memory.SetReadChunk(777);

    String text;
    EXPECT_TRUE(ReadTextFile(String("mt:/file"), text));
    EXPECT_EQ(std::string(text.c_str(), text.length()), contents);
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(ReadFileToArray(String("mt:/file"), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), contents);
    char range[10] = {};
    EXPECT_TRUE(ReadFileRange(String("mt:/file"), range, 99990, 10));
    EXPECT_EQ(range[9], 'z');

    // A read that fails part-way leaves nothing behind.
    int reads = 0;
    // The fault fires from the fourth read on; && keeps other operations, such as opening, out of
    // the count. The counter is captured by reference, so setting it back to 0 below lets the next
    // call get part-way too.
    memory.SetFault([&](test::MemoryTreeHandler::Operation operation, const std::string&) {
        return operation == test::MemoryTreeHandler::Operation::Read && ++reads > 3;
    });
    EXPECT_FALSE(ReadTextFile(String("mt:/file"), text));
    EXPECT_EQ(text.length(), 0u);
    // An emptied string could still own its heap block; inline storage and, for the array, zero
    // capacity show that the memory was given back.
    EXPECT_TRUE(text.IsInline());
    reads = 0;
    EXPECT_FALSE(ReadFileToArray(String("mt:/file"), bytes));
    EXPECT_EQ(bytes.size(), 0u);
    EXPECT_EQ(bytes.capacity(), 0u);
    EXPECT_EQ(memory.OpenFiles(), 0);
}

TEST_F(FileUtilities, WriteBytesToFileWritesEveryByte)
{
    const std::string data = std::string(5000, 'w') + "end";
    // The old content, 9031 bytes, is longer than the 5003 bytes written, so a write that did not
    // truncate would leave a tail.
    const std::string file = m_Folder.WriteFile("out", "a much longer previous content " + std::string(9000, 'p'));
    EXPECT_TRUE(WriteBytesToFile(data.data(), data.size(), S(file)));
    EXPECT_EQ(test::TempFolder::ReadFile(file), data);
    EXPECT_TRUE(WriteBytesToFile(nullptr, 0, S(file)));
    EXPECT_EQ(test::TempFolder::ReadFile(file), "");
    EXPECT_FALSE(WriteBytesToFile(data.data(), data.size(), S(m_Folder.Join("missing/out"))));

    test::MemoryTreeHandler memory("mt:");
    test::ScopedMount mount(FileSystem(), memory);
    // 5003 bytes in pieces of 64 take 79 writes, the last of 11 bytes, so the helper has to carry
    // on after a short write.
    memory.SetWriteChunk(64);
    EXPECT_TRUE(WriteBytesToFile(data.data(), data.size(), String("mt:/out")));
    EXPECT_EQ(memory.Contents("mt:/out"), data);
    // A failing close makes the whole call fail even though the bytes were accepted, since data
    // may still be on its way to storage until then.
    memory.SetFault([](test::MemoryTreeHandler::Operation operation, const std::string&) {
        return operation == test::MemoryTreeHandler::Operation::Close;
    });
    EXPECT_FALSE(WriteBytesToFile(data.data(), data.size(), String("mt:/out")));
}

TEST_F(FileUtilities, ReadFileRangeReadsExactlyTheRange)
{
    const std::string file = m_Folder.WriteFile("range", "0123456789");
    struct Case
    {
        uint64_t position;
        uint64_t size;
        bool result;
        std::string expected;
    };
    // A range that reaches past the end fails as a whole: 8 + 5 is 13 in a file of 10 bytes, and
    // the 2 bytes that exist do not count as success. Zero bytes inside the file succeed.
    const Case cases[] = {
        // clang-format off
        {0, 10, true, "0123456789"}, {3, 4, true, "3456"}, {9, 1, true, "9"},
        {8, 5, false, ""},            {10, 1, false, ""},   {4, 0, true, ""},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        char buffer[16] = {};
        EXPECT_EQ(ReadFileRange(S(file), buffer, c.position, c.size), c.result) << c.position << "+" << c.size;
        if (c.result)
        {
            EXPECT_EQ(std::string(buffer, c.size), c.expected);
        }
    }
    char buffer[4];
    EXPECT_FALSE(ReadFileRange(S(m_Folder.Join("missing")), buffer, 0, 1));
}

// A single read of the local disk stops near 2 GiB: a whole-file read must go on.
TEST_F(FileUtilities, FilesOver2GiBAreReadWhole)
{
    const uint64_t size = (uint64_t(1) << 31) + 4096;
    MORIX_SKIP_UNLESS_LARGE_READ_FITS(size);
    const std::string file = m_Folder.Join("sparse");
    {
        const int descriptor = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(descriptor, 0);
        // Extending by ftruncate leaves a hole that reads as zeros, so on file systems with sparse
        // files just the two marks below take up disk space.
        ASSERT_EQ(ftruncate(descriptor, static_cast<off_t>(size)), 0);
        ASSERT_EQ(pwrite(descriptor, "tail", 4, static_cast<off_t>(size - 4)), 4);
        // This mark starts at offset 2147483648, the first that a signed 32-bit number cannot
        // hold.
        ASSERT_EQ(pwrite(descriptor, "mid", 3, static_cast<off_t>(uint64_t(1) << 31)), 3);
        close(descriptor);
    }
    EXPECT_EQ(GetFileLength(S(file)), size);
    char range[3];
    EXPECT_TRUE(ReadFileRange(S(file), range, uint64_t(1) << 31, 3));
    EXPECT_EQ(std::string(range, 3), "mid");

    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(ReadFileToArray(S(file), bytes));
    ASSERT_EQ(bytes.size(), size);
    EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "tail");
    EXPECT_EQ(std::string(bytes.begin() + (uint64_t(1) << 31), bytes.begin() + (uint64_t(1) << 31) + 3), "mid");
}

TEST_F(FileUtilities, FolderContentsByNaming)
{
    const std::string root = m_Folder.MakeFolder("list");
    m_Folder.WriteFile("list/b.txt");
    m_Folder.WriteFile("list/.hidden");
    m_Folder.WriteFile("list/sub/inner.txt");
    // Shares its first letters with list, so a listing that matched by text prefix would pick it
    // up.
    m_Folder.MakeFolder("listing-sibling");
    test::ScopedCurrentDirectory current(FileSystem(), m_Folder.Path().c_str());
    using Names = std::vector<std::string>;
    struct Case
    {
        const char* name;
        std::function<void(SortedPathSet&)> list;
        Names expected;
    };
    // The number after the set picks the naming: 0 is relative to the current folder, 1 to the
    // base given last, 2 the full path. The base may end in a slash or not. Skipping both hidden
    // and visible files leaves the folders. A base has to match whole path parts: li begins the
    // text of list but is not a folder around it, so the names stay full instead of becoming
    // st/b.txt. A missing folder lists nothing.
    const Case cases[] = {
        {"relative to the base",
         [&](SortedPathSet& set) { GetFolderContentsAtPath(S(root), set, 1, S(root)); },
         {".hidden", "b.txt", "sub"}},
        {"relative to the current folder",
         [&](SortedPathSet& set) { GetFolderContentsAtPath(String("list"), set, 0, String()); },
         {"list/.hidden", "list/b.txt", "list/sub"}},
        {"full paths",
         [&](SortedPathSet& set) { GetFolderContentsAtPath(S(root), set, 2, String()); },
         {root + "/.hidden", root + "/b.txt", root + "/sub"}},
        {"recursive",
         [&](SortedPathSet& set) { GetFolderContentsAtPathRecursive(S(root), set, 1, S(root + "/")); },
         {".hidden", "b.txt", "sub", "sub/inner.txt"}},
        {"folders only",
         [&](SortedPathSet& set) { GetFolderContentsAtPathFiltered(S(root), kVfsSkipHiddenFiles | kVfsSkipVisibleFiles, set, 1, S(root)); },
         {"sub"}},
        {"a base the items are not in stays whole",
         [&](SortedPathSet& set) { GetFolderContentsAtPath(S(root), set, 1, S(m_Folder.Join("li"))); },
         {root + "/.hidden", root + "/b.txt", root + "/sub"}},
        {"missing folder", [&](SortedPathSet& set) { GetFolderContentsAtPath(S(m_Folder.Join("none")), set, 2, String()); }, {}},
    };
    for (const Case& c : cases)
    {
        SortedPathSet set;
        c.list(set);
        Names names;
        for (const String& name : set)
            names.push_back(name.c_str());
        EXPECT_EQ(names, c.expected) << c.name;
    }
}

TEST_F(FileUtilities, SortedPathSetOrdersBytesAndDropsDuplicates)
{
    SortedPathSet set;
    // Bytes compare as unsigned: B is 0x42 and comes before a at 0x61, the slash at 0x2F puts a/b
    // before ab, and 0xC3 goes last, where a signed char would sort it first. The second a is
    // dropped.
    for (const char* path : {"b", "a/b", "a", "\xC3\xA9", "B", "a", "ab"})
        set.Insert(String(path));
    std::vector<std::string> names;
    for (const String& name : set)
        names.push_back(name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "a/b", "ab", "b", "\xC3\xA9"}));
    EXPECT_TRUE(set.Contains(String("a/b")));
    EXPECT_FALSE(set.Contains(String("a/")));
    EXPECT_FALSE(set.Insert(String("ab")));
}

TEST_F(FileUtilities, MoveFileToRefusesFoldersAndKeepsNothingBehind)
{
    test::ExpectedLogRecords expected({"/folder is a directory"});
    const std::string folder = m_Folder.MakeFolder("folder");
    const std::string from = m_Folder.WriteFile("from", "new");
    const std::string to = m_Folder.WriteFile("to", "old");
    test::LogCapture capture;
    EXPECT_FALSE(MoveFileTo(S(folder), S(m_Folder.Join("elsewhere"))));
    EXPECT_TRUE(capture.Contains("Path " + folder + " is a directory"));
    EXPECT_TRUE(fs::is_directory(folder));

    EXPECT_TRUE(MoveFileTo(S(from), S(to)));
    EXPECT_EQ(test::TempFolder::ReadFile(to), "new");
    EXPECT_FALSE(fs::exists(from));
    EXPECT_FALSE(fs::exists(to + ".bak"));
}

TEST_F(FileUtilities, MoveFileOrDirectoryCases)
{
    m_Folder.WriteFile("src/file", "contents");
    m_Folder.MakeFolder("existing");
    m_Folder.WriteFile("Case.txt", "case");
    struct Case
    {
        const char* name;
        std::string from;
        std::string to;
        bool result;
    };
    // The order matters: the first three moves must fail and leave src in place for the fourth. A
    // missing parent is not created and an existing folder is not replaced. In the last case a
    // disk that ignores letter case finds the target already there, as the same file, and the move
    // must succeed all the same.
    const Case cases[] = {
        {"into a missing folder", m_Folder.Join("src"), m_Folder.Join("missing/dst"), false},
        {"onto an existing folder", m_Folder.Join("src"), m_Folder.Join("existing"), false},
        {"empty source", "", m_Folder.Join("dst"), false},
        {"a folder", m_Folder.Join("src"), m_Folder.Join("existing/dst"), true},
        {"letter case only", m_Folder.Join("Case.txt"), m_Folder.Join("case.TXT"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoveFileOrDirectory(S(c.from), S(c.to)), c.result) << c.name;
    EXPECT_EQ(test::TempFolder::ReadFile(m_Folder.Join("existing/dst/file")), "contents");
    EXPECT_FALSE(fs::exists(m_Folder.Join("src")));
    // The local handler matches letter case against the disk, so the one file keeps its
    // contents under whichever case it ends up with.
    size_t sameName = 0;
    for (const auto& item : fs::directory_iterator(m_Folder.Path()))
        if (strcasecmp(item.path().filename().c_str(), "case.txt") == 0)
        {
            ++sameName;
            EXPECT_EQ(test::TempFolder::ReadFile(item.path().string()), "case");
        }
    EXPECT_EQ(sameName, 1u);
}

TEST_F(FileUtilities, PathRelativeToTheCurrentDirectory)
{
    test::ScopedCurrentDirectory current(FileSystem(), "/Work/Project");
    struct Case
    {
        const char* path;
        const char* expected;
    };
    // The current folder is matched without regard to letter case and at a path boundary, so
    // ProjectX is not under Project. Two slashes after it are both dropped, while of three just
    // one is. An empty result covers a path outside, the folder itself and a relative path alike,
    // so a caller cannot tell these apart by it.
    const Case cases[] = {
        {"/Work/Project/Sub/File", "Sub/File"},
        {"/work/PROJECT/Sub/File", "Sub/File"},
        {"/Work/Project//Sub", "Sub"},
        {"/Work/Project///Sub", "//Sub"},
        {"/Work/Other/File", ""},
        {"/Work/Project", ""},
        {"/Work/ProjectX/File", ""},
        {"relative", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetPathRelativeToCurrentDirectory(String(c.path)).c_str(), c.expected) << c.path;
}

TEST_F(FileUtilities, CurrentDirectoryUtilities)
{
    // Declared first so that it outlives the direct changes below, which would otherwise stay in
    // the global file system for the tests that follow.
    test::ScopedCurrentDirectory restore(FileSystem(), "/start");
    EXPECT_STREQ(GetCurrentDirectory().c_str(), "/start");
    SetCurrentDirectory(String("/somewhere/else"));
    EXPECT_STREQ(FileSystem().GetCurrentDirectory().c_str(), "/somewhere/else");
    EXPECT_STREQ(ResolveFileSystemPath(String("x")).c_str(), "/somewhere/else/x");
    ClearCurrentDirectory();
    EXPECT_STREQ(GetCurrentDirectory().c_str(), "");
}

TEST_F(FileUtilities, PathQueriesOnTheDisk)
{
    const std::string file = m_Folder.WriteFile("file");
    const std::string link = m_Folder.Join("link");
    fs::create_symlink(file, link);
    const std::string locked = m_Folder.MakeFolder("locked");
    // Written before the chmod, as a folder without write permission takes no new files from an
    // ordinary user.
    const std::string inLocked = m_Folder.WriteFile("locked/inside");
    chmod(locked.c_str(), 0555);

    EXPECT_TRUE(IsSymbolicLinkPath(S(link)));
    EXPECT_FALSE(IsSymbolicLinkPath(S(file)));
    // A link yields the canonical path of its target, with links in the parent folders resolved
    // too. A path that is not a link itself comes back as it was given.
    EXPECT_EQ(std::string(ResolveSymbolicLink(S(link)).c_str()), fs::canonical(file).string());
    EXPECT_EQ(std::string(ResolveSymbolicLink(S(file)).c_str()), file);
    EXPECT_STREQ(ResolveSymbolicLink(String("")).c_str(), "");

    EXPECT_TRUE(IsFolderReadOnly(S(locked)));
    // For a file the question is about the folder that holds it, not about the file's own
    // permissions.
    EXPECT_TRUE(IsFolderReadOnly(S(inLocked)));
    EXPECT_FALSE(IsFolderReadOnly(S(m_Folder.Path())));
    EXPECT_FALSE(IsFolderReadOnly(S(file)));
    EXPECT_FALSE(IsFolderReadOnly(String("")));
    // Write permission returns so that the content can be deleted again.
    chmod(locked.c_str(), 0755);

    EXPECT_FALSE(IsFileLocked(S(file)));

    // Touch brings an old modification time to now.
    const timeval old[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(utimes(file.c_str(), old), 0);
    EXPECT_EQ(GetPathLastWriteTime(S(file)), DateTime::FromUnixSeconds(1000000));
    EXPECT_TRUE(TouchPath(S(file)));
    EXPECT_LT(DateTime::FromUnixSeconds(1000000), GetPathLastWriteTime(S(file)));
    EXPECT_EQ(GetPathLastWriteTime(S(m_Folder.Join("missing"))), DateTime());
}

TEST_F(FileUtilities, AttributeFlagsGoToTheHandler)
{
    test::MemoryTreeHandler memory("mt:");
    test::ScopedMount mount(FileSystem(), memory);
    memory.AddFile("mt:/file", "x");
    EXPECT_FALSE(HasPathAttributeFlag4(String("mt:/file")));
    // The second argument selects the bits to change and the third gives their values. 5 and 5 set
    // the flags 4 and 1; then 4 and 0 clear flag 4 alone, so the handler is left with 1.
    EXPECT_TRUE(SetPathAttributeFlags(String("mt:/file"), 4 | 1, 4 | 1));
    EXPECT_TRUE(HasPathAttributeFlag4(String("mt:/file")));
    EXPECT_TRUE(SetPathAttributeFlags(String("mt:/file"), 4, 0));
    EXPECT_FALSE(HasPathAttributeFlag4(String("mt:/file")));
    EXPECT_EQ(memory.Attributes("mt:/file"), 1u);
    EXPECT_FALSE(SetPathAttributeFlags(String("mt:/missing"), 4, 4));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
