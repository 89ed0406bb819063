#include "Runtime/Files/DataFolderLayout.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace
{
class DataFolderLayout : public test::TempFolderTest
{
protected:
    ~DataFolderLayout() override { LocalFileSystem::SetDataFolder(nullptr); }
};
} // namespace

TEST_F(DataFolderLayout, MonoFolderIsItsPlatformFolderWhenPresent)
{
    const std::string data = m_Folder.MakeFolder("Game_Data");
    LocalFileSystem::SetDataFolder(data.c_str());
    m_Folder.MakeFolder("Game_Data/Mono");
    EXPECT_EQ(std::string(GetMonoFolder().c_str()), data + "/Mono");
    m_Folder.MakeFolder("Game_Data/Mono/x86_64");
    EXPECT_EQ(std::string(GetMonoFolder().c_str()), data + "/Mono/x86_64");
}

TEST(ProjectFolder, EmptyUntilSetAndLongTextsRefused)
{
    EXPECT_TRUE(GetProjectFolder().empty());
    SetProjectFolder(String("/projects/game/"));
    EXPECT_EQ(std::string(GetProjectFolder().c_str()), "/projects/game/");
    SetProjectFolder(String(std::string(1040, 'x').c_str()));
    EXPECT_EQ(std::string(GetProjectFolder().c_str()), "/projects/game/");
    SetProjectFolder(String());
    EXPECT_TRUE(GetProjectFolder().empty());
}
} // namespace morix
