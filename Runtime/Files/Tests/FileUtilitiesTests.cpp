#include "Runtime/Files/FileUtilities.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Runtime/Files/Tests/Fixtures/PrefixHandler.h"
#include "Runtime/Files/Tests/Fixtures/TempFolder.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Foundation/Tests/Fixtures/LogCapture.h"

namespace morix
{
namespace
{
namespace fs = std::filesystem;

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
    const Case cases[] = {
        {file, true, false},           {folder, false, true},        {folder + "/", false, true},
        {m_Folder.Join("missing"), false, false}, {linkToFile, true, false}, {linkToFolder, false, true},
        {dangling, false, false},      {"", false, false},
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
    EXPECT_EQ(handler.attached, handler.detached);
    EXPECT_GE(handler.attached, 3);
}

TEST_F(FileUtilities, IsServedPathLooksAtTheMountTableOnly)
{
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
    const std::string withFolder = m_Folder.MakeFolder("nested/inner");
    const std::string file = m_Folder.WriteFile("plain.txt");
    struct Case
    {
        std::string path;
        bool empty;
    };
    const Case cases[] = {
        {empty, true}, {full, false}, {hiddenOnly, false}, {m_Folder.Join("nested"), false},
        // The handler lists nothing for a missing folder or for a file.
        {m_Folder.Join("missing"), true}, {file, true},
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
    // The first 1039 characters of the long path name another, existing file.
    const std::string fitting = MakeFileOfPathLength(m_Folder, VfsEntry::kMaxPathLength);
    ASSERT_EQ(fitting.size(), VfsEntry::kMaxPathLength);
    ASSERT_TRUE(fs::exists(fitting));
    const std::string tooLong = fitting + "x";

    EXPECT_TRUE(FileExists(S(fitting)));
    test::LogCapture capture;
    EXPECT_FALSE(DeletePath(S(tooLong)));
    EXPECT_FALSE(DeletePathRecursive(S(tooLong)));
    EXPECT_FALSE(FileExists(S(tooLong)));
    EXPECT_FALSE(DirectoryExists(S(tooLong)));
    EXPECT_FALSE(IsDirectoryEmpty(S(tooLong)));
    EXPECT_TRUE(fs::exists(fitting));
    EXPECT_EQ(capture.Records().size(), 5u);
    EXPECT_TRUE(capture.Contains("refusing a path of 1040 characters"));

    // A relative path that only grows too long once joined to the current folder.
    test::ScopedCurrentDirectory current(FileSystem(), fs::path(fitting).parent_path().c_str());
    const std::string relative = fs::path(tooLong).filename().string();
    ASSERT_LE(relative.size(), VfsEntry::kMaxPathLength);
    EXPECT_FALSE(DeletePath(S(relative)));
    EXPECT_TRUE(fs::exists(fitting));
    EXPECT_TRUE(DeletePath(S(fs::path(fitting).filename().string())));
    EXPECT_FALSE(fs::exists(fitting));
}
} // namespace
} // namespace morix
