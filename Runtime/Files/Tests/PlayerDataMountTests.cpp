/*
 * Mounts a player-data archive over a temporary data folder and checks which source answers for a
 * path. The fixture gives each test its own global virtual file system and the two paths
 * MountPlayerData takes; a test writes its files first, then mounts and reads back through the
 * file system. With an archive file present the default handler becomes a chain that tries the
 * archive before the disk; without one the local handler stays the default. Output captures are
 * set up before the mount, because its messages are checked too.
 */
#include "Runtime/Files/VirtualFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/ChainFileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/Tests/Fixtures/NodeArchive.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The player-data mount stays for the rest of a run, so every test gets a fresh virtual
// file system and leaves one behind.
class PlayerDataMountTest : public testing::Test
{
protected:
    // The order of these members matters: they are initialised as declared, and each of the next
    // three is built from the one before it.
    test::TempFolder temp;
    std::string dataFolder = temp.MakeFolder("Game_Data");
    String mountPoint{dataFolder.c_str()};
    String archivePath = JoinPaths(mountPoint, String("data.morix3d"));

    void SetUp() override
    {
        VirtualFileSystem::Destroy();
        VirtualFileSystem::Create();
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the file system that has the archive
        // mounted goes before the temporary folder does.
        VirtualFileSystem::Destroy();
        VirtualFileSystem::Create();
    }

    // Asked for anew on each call, since SetUp and TearDown replace the object; a reference kept
    // across them would refer to the old one.
    static VirtualFileSystem& FileSystem() { return *GetVirtualFileSystem(); }
    std::string InData(const std::string& relative) const { return dataFolder + "/" + relative; }
};

TEST_F(PlayerDataMountTest, WithoutTheArchiveFileNothingChanges)
{
    temp.WriteFile("Game_Data/level0", "loose level");
    test::ConsoleLineCapture lines;
    test::LogCapture log;
    // False is also the answer for a damaged archive. A missing file differs in that nothing is
    // printed or logged and no handler is made or replaced.
    EXPECT_FALSE(FileSystem().MountPlayerData(mountPoint, archivePath));
    EXPECT_TRUE(lines.Lines().empty());
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(FileSystem().GetDefaultHandler(), FileSystem().GetLocalHandler());
    EXPECT_EQ(FileSystem().GetPlayerDataArchiveHandler(), nullptr);
    EXPECT_EQ(test::ReadWholePath(InData("level0")), "loose level");
}

TEST_F(PlayerDataMountTest, NodesOfTheArchiveComeBeforeLooseFiles)
{
    // shared.txt gets different text here and on disk, so a read shows which source answered.
    ASSERT_TRUE(test::WriteNodeArchive(archivePath.c_str(), {
                                                                {"level0", "packed level"},
                                                                {"shared.txt", "from the archive"},
                                                                {"sub", "", true},
                                                                {"sub/inner.txt", "inner"},
                                                            }));
    temp.WriteFile("Game_Data/shared.txt", "loose copy");
    temp.WriteFile("Game_Data/loose.txt", "only on disk");
    test::ConsoleLineCapture lines;
    ASSERT_TRUE(FileSystem().MountPlayerData(mountPoint, archivePath));
    EXPECT_EQ(lines.Lines(), std::vector<std::string>{"Loading player data from " + std::string(archivePath.c_str()) + "\n"});

    ArchiveFileSystem* archive = FileSystem().GetPlayerDataArchiveHandler();
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->GetMountPath(), mountPoint);
    VfsHandler* chain = FileSystem().GetDefaultHandler();
    EXPECT_STREQ(chain->Name(), "Chain");
    // The archive is reached through the chain only, never through the mount list.
    EXPECT_EQ(FileSystem().FindHandler(InData("level0").c_str()), chain);

    // One path for each outcome: only packed, in both places, inside a packed folder, only on
    // disk, and in neither, where the helper returns "<not opened>".
    const struct
    {
        std::string path;
        const char* contents;
    } cases[] = {
        {InData("level0"), "packed level"},    {InData("shared.txt"), "from the archive"}, {InData("sub/inner.txt"), "inner"},
        {InData("loose.txt"), "only on disk"}, {InData("absent.txt"), "<not opened>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::ReadWholePath(c.path), c.contents) << c.path;

    // Changes are refused by the archive and done on the disk.
    EXPECT_TRUE(FileSystem().Delete(InData("shared.txt").c_str(), false));
    EXPECT_FALSE(std::filesystem::exists(InData("shared.txt")));
    // A successful delete does not make the path disappear: the packed copy still answers for it.
    EXPECT_EQ(test::ReadWholePath(InData("shared.txt")), "from the archive");

    // A second mount keeps the handlers made by the first.
    EXPECT_FALSE(FileSystem().MountPlayerData(mountPoint, archivePath));
    // The pointers themselves must be the same, so a handler obtained after the first mount can
    // still be used.
    EXPECT_EQ(FileSystem().GetPlayerDataArchiveHandler(), archive);
    EXPECT_EQ(FileSystem().GetDefaultHandler(), chain);
    EXPECT_EQ(test::ReadWholePath(InData("level0")), "packed level");
}

TEST_F(PlayerDataMountTest, ADamagedArchiveIsReportedAndLooseFilesAreStillFound)
{
    // The length is passed because the text holds zero bytes; built from the pointer alone, the
    // string would end after "MorixFS".
    temp.WriteFile("Game_Data/data.morix3d", std::string("MorixFS\0\0\0\0\x06 and then nothing that makes sense", 45));
    temp.WriteFile("Game_Data/loose.txt", "still here");
    test::ConsoleLineCapture lines;
    test::LogCapture log;
    // False does not mean here that nothing changed: the handlers are already in place when the
    // archive fails to open, so the result alone does not tell which default handler is set.
    EXPECT_FALSE(FileSystem().MountPlayerData(mountPoint, archivePath));
    const std::string path = archivePath.c_str();
    EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"Loading player data from " + path + "\n",
                                                       "Failed to install Player data archive: " + path + "!\n"}));
    // The chain and the empty archive handler stay; the disk answers.
    ASSERT_NE(FileSystem().GetPlayerDataArchiveHandler(), nullptr);
    EXPECT_FALSE(FileSystem().GetPlayerDataArchiveHandler()->HasArchives());
    EXPECT_STREQ(FileSystem().GetDefaultHandler()->Name(), "Chain");
    EXPECT_EQ(test::ReadWholePath(InData("loose.txt")), "still here");
    // With no archive mounted, the damaged file is a loose file like the others and can be read
    // through the chain.
    EXPECT_EQ(test::ReadWholePath(InData("data.morix3d")).substr(0, 7), "MorixFS");
}

TEST_F(PlayerDataMountTest, ANodeNamedLikeTheArchiveFileIsLeftOut)
{
    // Served, that node would answer the reader's own reopening of its file, and every
    // read of the archive would go to the node instead of the file.
    ASSERT_TRUE(test::WriteNodeArchive(archivePath.c_str(), {{"data.morix3d", "a node in the way"}, {"level0", "packed level"}}));
    // Taken straight from the disk and before the mount, so the expected size does not depend on
    // the file system being tested.
    const uint64_t fileSize = std::filesystem::file_size(archivePath.c_str());
    test::ConsoleLineCapture lines;
    // Inside the console capture, whose hook it hands the rest to.
    test::ExpectedLogRecords expected({"Archive node 'data.morix3d' is left out: it has the path of the archive file '"});
    test::LogCapture log;
    // Leaving out one node does not fail the mount, and level0 beside it is still served.
    ASSERT_TRUE(FileSystem().MountPlayerData(mountPoint, archivePath));
    EXPECT_TRUE(log.Contains("has the path of the archive file"));
    EXPECT_EQ(test::ReadWholePath(InData("level0")), "packed level");
    // The node's text has 17 bytes, so getting the size of the whole file shows that the disk
    // answered.
    EXPECT_EQ(test::ReadWholePath(InData("data.morix3d")).size(), fileSize);
}

TEST_F(PlayerDataMountTest, ListingTheDataFolderShowsPackedAndLooseItems)
{
    ASSERT_TRUE(test::WriteNodeArchive(archivePath.c_str(), {{"level0", "packed"}, {"shared.txt", "packed"}}));
    temp.WriteFile("Game_Data/shared.txt", "loose");
    test::ConsoleLineCapture lines;
    ASSERT_TRUE(FileSystem().MountPlayerData(mountPoint, archivePath));
    VfsDirectoryList list;
    ASSERT_TRUE(FileSystem().EnumerateDirectory(dataFolder.c_str(), list, false, kVfsListAll));
    // shared.txt is listed twice, once for the archive and once for the disk, and a plain set
    // would hide that. Being sorted, the multiset also keeps the order of the listing out of the
    // comparison.
    std::multiset<std::string> names;
    // Entries carry paths, and the temporary folder is not part of what is expected, so only the
    // last component is kept.
    for (uint64_t i = 0; i < list.GetCount(); ++i)
        names.insert(LastPathComponent(String(list[i].path)).c_str());
    EXPECT_EQ(names, (std::multiset<std::string>{"data.morix3d", "level0", "shared.txt", "shared.txt"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
