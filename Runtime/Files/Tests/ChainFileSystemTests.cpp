/*
 * Checks how a chain of file handlers answers for its members when a file is opened, deleted,
 * queried, listed or mapped to a local path. Members are asked from the last added to the first,
 * so in the fixture `upper` goes before `lower`. The tests fill in-memory handlers, bind a
 * VfsEntry to the chain and compare the answers with what the members hold. An entry bound this
 * way is detached before its test or helper ends.
 */
#include "Runtime/Files/ChainFileSystem.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/Tests/Fixtures/MemoryTreeHandler.h"
#include "Runtime/Files/Tests/Fixtures/PrefixHandler.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Returns the whole contents, or the text "<not opened>", so that a failed open differs from an
// empty file. `opener` is written only after a successful open and keeps its old value otherwise.
std::string ReadThrough(ChainFileSystem& chain, const char* path, VfsHandler** opener = nullptr)
{
    VfsEntry entry;
    entry.SetWithHandler(path, &chain);
    VfsFile file;
    if (!file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone))
    {
        entry.Detach();
        return "<not opened>";
    }
    // The file's own entry names the member that opened it, while `entry` was bound to the chain.
    // It is taken before the file is closed.
    if (opener != nullptr)
        *opener = file.GetEntry().GetHandler();
    std::string contents;
    char buffer[64];
    uint64_t count = 0;
    // A read that returns false ends the loop and its count is dropped. The texts here are shorter
    // than the 64-byte buffer, so a short read has to return true: "lower" arrives as 5 bytes.
    while (file.Read(sizeof(buffer), buffer, &count))
        contents.append(buffer, count);
    file.Close();
    entry.Detach();
    return contents;
}

class ChainFileSystemTest : public testing::Test
{
protected:
    // Both members are declared before the chain, so they are destroyed after it and outlive the
    // pointers handed to AddHandler.
    test::MemoryTreeHandler lower{"/chain"};
    test::MemoryTreeHandler upper{"/chain"};
    ChainFileSystem chain;

    void SetUp() override
    {
        chain.AddHandler(&lower);
        chain.AddHandler(&upper);
    }
};

TEST_F(ChainFileSystemTest, TheTopMemberHidesTheLowerOneWhereItHasTheFile)
{
    lower.AddFile("/chain/both.txt", "lower");
    upper.AddFile("/chain/both.txt", "upper");
    lower.AddFile("/chain/only-lower.txt", "bottom");
    VfsHandler* opener = nullptr;
    EXPECT_EQ(ReadThrough(chain, "/chain/both.txt", &opener), "upper");
    EXPECT_EQ(opener, &upper);
    EXPECT_EQ(ReadThrough(chain, "/chain/only-lower.txt", &opener), "bottom");
    EXPECT_EQ(opener, &lower);
    // No file may stay open in either member once ReadThrough has closed it.
    EXPECT_EQ(upper.OpenFiles(), 0);
    EXPECT_EQ(lower.OpenFiles(), 0);

    // Deleting goes to the first member that can; then the lower copy shows.
    VfsEntry entry;
    entry.SetWithHandler("/chain/both.txt", &chain);
    EXPECT_TRUE(entry.Delete(false));
    entry.Detach();
    EXPECT_EQ(ReadThrough(chain, "/chain/both.txt"), "lower");
}

TEST_F(ChainFileSystemTest, QueriesOfAPathOnlyTheLowerMemberHasGetItsAnswers)
{
    lower.AddFile("/chain/data.bin", "0123456789");
    VfsEntry entry;
    entry.SetWithHandler("/chain/data.bin", &chain);
    // A query does not rebind the entry: it still names the chain, though the answers below come
    // from `lower`.
    EXPECT_EQ(entry.GetHandler(), &chain);
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(entry.Size(), 10u);
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_EQ(entry.GetLastWriteTime().ticks, lower.GetLastWriteTime(entry).ticks);
    entry.Detach();
}

TEST_F(ChainFileSystemTest, ListingsHoldEveryMembersItemsTopFirst)
{
    lower.AddFolder("/chain/folder");
    upper.AddFolder("/chain/folder");
    lower.AddFile("/chain/folder/a", "1");
    lower.AddFile("/chain/folder/shared", "2");
    upper.AddFile("/chain/folder/shared", "3");
    VfsEntry folder;
    folder.SetWithHandler("/chain/folder", &chain);
    VfsDirectoryList list(kMemTempAlloc);
    EXPECT_TRUE(chain.Enumerate(folder, list, false, kVfsListAll));
    folder.Detach();
    std::vector<std::string> paths;
    for (uint64_t i = 0; i < list.GetCount(); ++i)
        paths.push_back(list[i].path);
    // Equal paths are not merged. The item of `upper` comes first, then both items of `lower`, so
    // "shared" appears twice and its first copy belongs to the top member.
    EXPECT_EQ(paths, (std::vector<std::string>{"/chain/folder/shared", "/chain/folder/a", "/chain/folder/shared"}));
}

TEST(ChainFileSystem, WithoutMembersEverythingAnswersNo)
{
    ChainFileSystem chain;
    VfsEntry entry;
    entry.SetWithHandler("/anything", &chain);
    EXPECT_FALSE(entry.Exists());
    EXPECT_EQ(entry.Size(), 0u);
    EXPECT_EQ(entry.GetLastWriteTime().ticks, 0);
    EXPECT_FALSE(chain.HandlesPath("/anything"));
    // With no member to map it, the path comes back as it was given.
    EXPECT_STREQ(chain.ToLocalPath("relative").c_str(), "relative");
    EXPECT_STREQ(chain.Name(), "Chain");
    VfsFile file;
    EXPECT_FALSE(file.Open(entry, kVfsOpenRead, kVfsOpenFlagsNone));
    entry.Detach();
}

TEST(ChainFileSystem, AFailedOpenOfTheLocalDiskLeavesNothingForTheNextMember)
{
    // The local disk keeps a record of a failed open; the chain gives it back before the
    // lower member opens the file (a leak would show under the address sanitizer).
    test::MemoryTreeHandler lower{"/"};
    // Added last, the local disk is asked first. Its open fails because the folder does not exist
    // there, and only then does `lower` get its turn.
    LocalFileSystem local;
    ChainFileSystem chain;
    chain.AddHandler(&lower);
    chain.AddHandler(&local);
    lower.AddFile("/no/such/folder/on/disk.txt", "from memory");
    EXPECT_EQ(ReadThrough(chain, "/no/such/folder/on/disk.txt"), "from memory");

    // Members come and go.
    EXPECT_EQ(chain.RemoveHandler(&local), 1u);
    // `lower` is still a member here, so the count of 1 below shows that SetHandler replaces the
    // members and does not add to them.
    chain.SetHandler(&local);
    EXPECT_EQ(chain.GetHandlers().size(), 1u);
    chain.Clear();
    EXPECT_TRUE(chain.GetHandlers().empty());
}

TEST(ChainFileSystem, MappingTakesTheFirstMemberThatChangesThePath)
{
    test::MemoryTreeHandler unchanged{"/m"};
    LocalFileSystem local; // joins relative paths to the current folder
    ASSERT_NE(GetVirtualFileSystem(), nullptr);
    test::ScopedCurrentDirectory current(*GetVirtualFileSystem(), "/some/folder");
    ChainFileSystem chain;
    chain.AddHandler(&local);
    chain.AddHandler(&unchanged);
    // `unchanged` is asked first and gives the path back as it is, so the chain goes on to
    // `local`, which joins it to the current folder.
    EXPECT_STREQ(chain.ToLocalPath("relative.txt").c_str(), "/some/folder/relative.txt");
    EXPECT_STREQ(chain.ToLocalPath("/absolute").c_str(), "/absolute");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
