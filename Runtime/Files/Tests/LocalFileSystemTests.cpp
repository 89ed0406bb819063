#include "Runtime/Files/LocalFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Files/Tests/Fixtures/TempFolder.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix
{
namespace
{
namespace fs = std::filesystem;

std::vector<std::string> ListedNames(const VfsDirectoryList& list, const std::string& base)
{
    std::vector<std::string> names;
    for (uint64_t i = 0; i < list.GetCount(); ++i)
        names.push_back(std::string(list[i].path).substr(base.size() + 1));
    std::sort(names.begin(), names.end());
    return names;
}

class LocalFileSystemListing : public testing::Test
{
protected:
    std::vector<std::string> List(uint32_t flags, bool recursive = false)
    {
        VfsDirectoryList list;
        EXPECT_TRUE(GetVirtualFileSystem()->EnumerateDirectory(m_Folder.Path().c_str(), list, recursive, flags));
        return ListedNames(list, m_Folder.Path());
    }
    test::TempFolder m_Folder;
};

TEST_F(LocalFileSystemListing, ListsItemsWithTheirKinds)
{
    m_Folder.WriteFile("file.txt");
    m_Folder.WriteFile(".hidden");
    m_Folder.MakeFolder("folder");
    fs::create_directory_symlink(m_Folder.Join("folder"), m_Folder.Join("link"));
    VfsDirectoryList list;
    ASSERT_TRUE(GetVirtualFileSystem()->EnumerateDirectory((m_Folder.Path() + "/").c_str(), list, false, 0));
    ASSERT_EQ(list.GetCount(), 4u);
    for (uint64_t i = 0; i < list.GetCount(); ++i)
    {
        const VfsDirectoryItem& item = list[i];
        const std::string name = fs::path(item.path).filename().string();
        EXPECT_EQ(std::string(item.path), m_Folder.Join(name)) << "one '/' between folder and name";
        EXPECT_EQ(item.isDirectory, name == "folder" || name == "link") << name;
        EXPECT_EQ(item.isLink, name == "link") << name;
        EXPECT_EQ(item.isHidden, name == ".hidden") << name;
        EXPECT_GT(item.lastWriteTime.ticks, DateTime::kUnixEpochTicks) << name;
    }
}

TEST_F(LocalFileSystemListing, FilterFlagsDropWhatTheyName)
{
    m_Folder.WriteFile("a.TMP");
    m_Folder.MakeFolder("b.tmp");
    m_Folder.MakeFolder(".git");
    m_Folder.MakeFolder("CVS");
    m_Folder.WriteFile("backup~");
    m_Folder.WriteFile(".profile");
    m_Folder.WriteFile("plain");
    m_Folder.MakeFolder("visible");
    struct Case
    {
        uint32_t flags;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {0, {".git", ".profile", "CVS", "a.TMP", "b.tmp", "backup~", "plain", "visible"}},
        {kVfsSkipHiddenAndBackupItems, {"a.TMP", "b.tmp", "plain", "visible"}},
        {kVfsSkipTemporaryFiles, {".git", ".profile", "CVS", "b.tmp", "backup~", "plain", "visible"}},
        {kVfsSkipHiddenFiles, {".git", "CVS", "a.TMP", "b.tmp", "backup~", "plain", "visible"}},
        {kVfsSkipHiddenFolders, {".profile", "CVS", "a.TMP", "b.tmp", "backup~", "plain", "visible"}},
        {kVfsSkipVisibleFiles, {".git", ".profile", "CVS", "b.tmp", "visible"}},
        {kVfsSkipVisibleFolders, {".git", ".profile", "a.TMP", "backup~", "plain"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(List(c.flags), c.names) << c.flags;
}

TEST_F(LocalFileSystemListing, RecursiveListingPutsChildrenAfterTheirFolderAndSpansBlocks)
{
    for (int i = 0; i < 40; ++i)
        m_Folder.WriteFile("many/f" + std::to_string(i));
    m_Folder.WriteFile("many/deeper/leaf");
    VfsDirectoryList list;
    ASSERT_TRUE(GetVirtualFileSystem()->EnumerateDirectory(m_Folder.Path().c_str(), list, true, 0));
    ASSERT_EQ(list.GetCount(), 43u);
    EXPECT_EQ(std::string(list[0].path), m_Folder.Join("many"));
    size_t deeper = 0;
    size_t leaf = 0;
    for (uint64_t i = 0; i < list.GetCount(); ++i)
    {
        if (std::string(list[i].path) == m_Folder.Join("many/deeper"))
            deeper = i;
        if (std::string(list[i].path) == m_Folder.Join("many/deeper/leaf"))
            leaf = i;
    }
    EXPECT_EQ(leaf, deeper + 1);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(LocalFileSystemListing, MissingFolderOrFileListsNothing)
{
    const std::string file = m_Folder.WriteFile("file");
    for (const std::string& path : {m_Folder.Join("missing"), file})
    {
        VfsDirectoryList list;
        EXPECT_FALSE(GetVirtualFileSystem()->EnumerateDirectory(path.c_str(), list, false, 0)) << path;
        EXPECT_EQ(list.GetCount(), 0u);
    }
}

TEST(LocalFileSystem, PathQuestions)
{
    LocalFileSystem& local = *GetVirtualFileSystem()->GetLocalHandler();
    EXPECT_TRUE(local.HandlesPath("anything"));
    EXPECT_TRUE(local.IsAbsolutePath("/a"));
    EXPECT_FALSE(local.IsAbsolutePath(""));
    EXPECT_FALSE(local.IsAbsolutePath("a/b"));
    EXPECT_TRUE(local.IsLocal("x"));
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
    {
        EXPECT_STREQ(local.GetHomeFolder().c_str(), home);
        EXPECT_EQ(std::string(local.ToLocalPath("~/x").c_str()), std::string(home) + "/x");
    }
}
} // namespace
} // namespace morix
