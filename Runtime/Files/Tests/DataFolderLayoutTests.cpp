/*
 * Checks how the data, Mono, managed, plug-in and project folders are found, and which plug-ins a
 * folder preloads. The tests build small trees in a temporary folder, point the static settings at
 * them and compare the returned paths. Those settings outlast a single test, so the data folder is
 * reset by the fixture and the application path is put back by the test that changes it.
 */
#include "Runtime/Files/DataFolderLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class DataFolderLayout : public test::TempFolderTest
{
protected:
    // Runs after a failed assertion too, and before the base class destroys m_Folder, so the
    // setting does not outlive the folder it points into.
    ~DataFolderLayout() override { LocalFileSystem::SetDataFolder(nullptr); }
};

TEST_F(DataFolderLayout, MonoFolderIsItsPlatformFolderWhenPresent)
{
    const std::string data = m_Folder.MakeFolder("Game_Data");
    LocalFileSystem::SetDataFolder(data.c_str());
    m_Folder.MakeFolder("Game_Data/Mono");
    EXPECT_EQ(std::string(GetMonoFolder().c_str()), data + "/Mono");
    // Made after the first call, and the second call must see it, so this answer is looked up anew
    // and not kept.
    m_Folder.MakeFolder("Game_Data/Mono/x86_64");
    EXPECT_EQ(std::string(GetMonoFolder().c_str()), data + "/Mono/x86_64");
}

// Each case lays out files beside an executable and names the folder that must be found.
TEST_F(DataFolderLayout, FindsTheFirstCandidateThatHoldsPlayerData)
{
    struct Case
    {
        const char* executable;
        std::vector<std::string> files;
        const char* expected; // relative to the case's folder; "" for none
    };
    // The extension of the executable is dropped: "Game.x86_64" leads to "Game_Data" and never to
    // "Game.x86_64_Data". "Game_Data" goes before "DataSource", and "DataSource" before "Data". A
    // folder counts only if it holds one of the marker files, so one with just boot.config is
    // passed over. A dot in a parent folder's name is not taken for an extension.
    const Case cases[] = {
        {"Game.x86_64", {"Game_Data/globalgamemanagers"}, "Game_Data"},
        {"Game", {"Game_Data/globalgamemanagers"}, "Game_Data"},
        {"Game.x86_64", {"Game_Data/data.morix3d"}, "Game_Data"},
        {"Game.x86_64", {"Game_Data/globalgamemanagers", "Data/globalgamemanagers"}, "Game_Data"},
        {"Game.x86_64", {"Data/globalgamemanagers", "DataSource/data.morix3d"}, "DataSource"},
        {"Game.x86_64", {"Game_Data/boot.config", "Data/globalgamemanagers"}, "Data"},
        {"Game.x86_64", {"Game.x86_64_Data/globalgamemanagers", "Other_Data/globalgamemanagers"}, ""},
        {"dotted.folder/Game", {"dotted.folder/Game_Data/globalgamemanagers"}, "dotted.folder/Game_Data"},
        {"Game.x86_64", {}, ""},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        const std::string folder = m_Folder.MakeFolder("case" + std::to_string(index++));
        // WriteFile takes a path relative to the temporary folder, so that folder and the slash
        // after it are cut off, leaving for example "case0".
        for (const std::string& file : c.files)
            m_Folder.WriteFile(folder.substr(m_Folder.Path().size() + 1) + "/" + file);
        // An expected "" has to stay empty and not turn into the case's folder with a slash.
        const std::string expected = std::string(c.expected).empty() ? "" : folder + "/" + c.expected;
        EXPECT_EQ(std::string(FindDataFolder(String((folder + "/" + c.executable).c_str())).c_str()), expected) << c.executable;
    }
    EXPECT_TRUE(FindDataFolder(String()).empty());
}

// The first answer is kept, an empty one too, until the cache is cleared.
TEST_F(DataFolderLayout, KeepsItsFirstAnswer)
{
    VirtualFileSystem& fileSystem = *GetVirtualFileSystem();
    const String previous = fileSystem.GetApplicationPath();
    fileSystem.SetApplicationPath(m_Folder.Join("Game.x86_64").c_str());
    // An answer kept from an earlier call would otherwise be returned in place of one for the new
    // application path.
    ClearDataFolderCache();
    EXPECT_TRUE(GetDataFolder().empty());
    m_Folder.WriteFile("Game_Data/globalgamemanagers");
    EXPECT_TRUE(GetDataFolder().empty());
    ClearDataFolderCache();
    EXPECT_EQ(std::string(GetDataFolder().c_str()), m_Folder.Join("Game_Data"));
    EXPECT_EQ(std::string(GetManagedFolder().c_str()), m_Folder.Join("Game_Data/Managed"));
    fileSystem.SetApplicationPath(previous.c_str());
}

TEST(ProjectFolder, EmptyUntilSetAndLongTextsRefused)
{
    test::ExpectedLogRecords expected({"SetProjectFolder: the path of 1040 characters is longer than 1039"});
    EXPECT_TRUE(GetProjectFolder().empty());
    SetProjectFolder(String("/projects/game/"));
    EXPECT_EQ(std::string(GetProjectFolder().c_str()), "/projects/game/");
    // One character over the limit of 1039. The text is refused as a whole, not cut, and the
    // folder set before stays; an empty text, as below, does clear it.
    SetProjectFolder(String(std::string(1040, 'x').c_str()));
    EXPECT_EQ(std::string(GetProjectFolder().c_str()), "/projects/game/");
    SetProjectFolder(String());
    EXPECT_TRUE(GetProjectFolder().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The platform folder before the plug-in folder, "lib" before no prefix, the folder part of
// the name kept; the name itself when nothing matches.
TEST_F(DataFolderLayout, PluginSearchTriesFoldersThenPrefixes)
{
    const std::string data = m_Folder.MakeFolder("Game_Data");
    LocalFileSystem::SetDataFolder(data.c_str());
    struct Case
    {
        std::vector<std::string> files;
        const char* name;
        std::string expected;
    };
    // The folder outranks the prefix: x86_64/sub/foo.so wins over sub/libfoo.so in the plain
    // plug-in folder. The prefix goes before the file name, after any folder part, as in
    // "sub/libfoo.so". "bar.so" comes back unchanged although Plugins/bar.so exists, so a name is
    // expected without its suffix.
    const Case cases[] = {
        {{"Plugins/foo.so", "Plugins/x86_64/libfoo.so"}, "foo", data + "/Plugins/x86_64/libfoo.so"},
        {{"Plugins/foo.so", "Plugins/x86_64/other.so"}, "foo", data + "/Plugins/foo.so"},
        {{"Plugins/libfoo.so", "Plugins/foo.so"}, "foo", data + "/Plugins/libfoo.so"},
        {{"Plugins/x86_64/sub/foo.so", "Plugins/sub/libfoo.so"}, "sub/foo", data + "/Plugins/x86_64/sub/foo.so"},
        {{"Plugins/sub/foo.so"}, "sub/foo", data + "/Plugins/sub/foo.so"},
        {{"Plugins/bar.so"}, "bar.so", "bar.so"},
        {{}, "missing", "missing"},
    };
    for (const Case& c : cases)
    {
        // Files of an earlier case could match first if they stayed. Removing a folder that does
        // not exist yet is no error.
        std::filesystem::remove_all(data + "/Plugins");
        for (const std::string& file : c.files)
            m_Folder.WriteFile("Game_Data/" + file);
        EXPECT_EQ(std::string(FindPluginPath(c.name).c_str()), c.expected) << c.name;
    }
    // The last case has no files, so the folder is gone by now; its path is returned without a
    // check that it exists.
    EXPECT_EQ(std::string(GetPluginsFolder().c_str()), data + "/Plugins");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// libA.so sorts first but needs libB.so: pass 1 loads libB.so, pass 2 libA.so, pass 3 nothing.
// The candidate rules decide the rest: versioned names and sub-folders are tried, ".meta" in
// any case, directories and a case-different ".SO" are not; a text file never loads.
TEST_F(DataFolderLayout, PreloadingRetriesUntilAPassLoadsNothingAndListsTheRest)
{
    const std::string plugins = m_Folder.MakeFolder("Plugins");
    // Real libraries are needed here, since one has to fail until the other is loaded.
    std::filesystem::copy_file(MORIX_PLUGIN_FIXTURES_DIR "/libA.so", plugins + "/libA.so");
    std::filesystem::copy_file(MORIX_PLUGIN_FIXTURES_DIR "/libB.so", plugins + "/libB.so");
    m_Folder.WriteFile("Plugins/sub/liby.so.2", "not a library");
    m_Folder.WriteFile("Plugins/libx.so.meta", "meta");
    m_Folder.WriteFile("Plugins/x.so.META", "meta");
    m_Folder.WriteFile("Plugins/libx.SO", "wrong case");
    m_Folder.MakeFolder("Plugins/tools.so");
    // This text file is listed as tried below, although only its folder's name contains ".so".
    m_Folder.WriteFile("Plugins/x.so.d/readme.txt", "text");

    test::ConsoleCapture printed(true);
    // True because something was loaded, even though two files failed. The folders below, where
    // nothing loads, give false.
    EXPECT_TRUE(PreloadPluginsInFolder(String(plugins.c_str())));
    // Names are printed without their folders, and a file that failed in several passes is listed
    // once. Take also empties the capture, so the later "" covers only the last two calls.
    EXPECT_EQ(printed.Take(), "Preloaded 'libB.so'\n"
                              "Preloaded 'libA.so'\n"
                              "Unable to preload the following plugins:\n"
                              "\tliby.so.2\n"
                              "\treadme.txt\n");

    // An empty or missing folder: nothing printed, nothing loaded.
    EXPECT_FALSE(PreloadPluginsInFolder(String(m_Folder.MakeFolder("Empty").c_str())));
    EXPECT_FALSE(PreloadPluginsInFolder(String(m_Folder.Join("Missing").c_str())));
    EXPECT_EQ(printed.Take(), "");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
