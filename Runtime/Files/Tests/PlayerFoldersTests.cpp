// The per-game folders and temporary locations on real folders in a temporary tree: the
// three name-cleaning rules byte by byte, the four variants and the order in which existing
// folders are found, the refused escape of a kept product name, the unique names with their
// retries, the writable probe, the unique temporary folders with their warnings, and the
// user folders and the preferences folder of a temporary HOME and XDG tree (in a child
// process, which starts with no user folder kept).
#include "Runtime/Files/PlayerFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Tools/TestSupport/ChildProcess.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
String Bytes(const std::string& text) { return String(text.data(), text.size()); }
std::string Text(const String& text) { return std::string(text.c_str(), text.size()); }

TEST(PlayerFolders, NameRulesWorkByteByByte)
{
    struct Case
    {
        std::string name;
        std::string afterInvalid; // rule A
        std::string invalidName;  // rule B
        std::string invalidPath;  // rule C
    };
    const Case cases[] = {
        {"My.Co", "My._o", "My_Co", "My_Co"},
        {"Game:1", "Game:_", "Game_1", "Game_1"},
        // The last byte follows a letter: rule A leaves it.
        {"Co.", "Co.", "Co_", "Co_"},
        // The first byte never changes; each byte after an offending one does.
        {"..x/y", ".__/_", "__x_y", "__x_y"},
        {"My Co\t2", "My Co\t2", "My Co\t2", "My Co\t2"},
        // UTF-8 letters: every byte of them is no letter to isalnum.
        {"Caf\xc3\xa9 x", "Caf\xc3__x", "Caf__ x", "Caf\xc3\xa9 x"},
        {std::string("a\0b", 3), std::string("a\0_", 3), "a_b", "a_b"},
        {"a\"%*./:<>?\\|b", "a\"___________", "a___________b", "a___________b"},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(ReplaceAfterInvalidNameCharacters(Bytes(c.name))), c.afterInvalid);
        EXPECT_EQ(Text(ReplaceInvalidNameCharacters(Bytes(c.name))), c.invalidName);
        EXPECT_EQ(Text(ReplaceInvalidPathCharacters(Bytes(c.name))), c.invalidPath);
    }
}

TEST(PlayerFolders, VariantsCleanTheCompanyAndProductPartsApart)
{
    struct Case
    {
        CompanyProductVariant variant;
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {kCompanyProductAfterInvalid, "My._o/Game:_", "My._o_Game:_"},
        {kCompanyProductInvalidName, "My_Co/Game_1", "My_Co_Game_1"},
        {kCompanyProductProductKept, "My_Co/Game:1", "My_Co_Game:1"},
        {kCompanyProductInvalidPath, "My_Co/Game_1", "My_Co_Game_1"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(MakeCompanyProductPath(c.variant, String("My.Co"), String("Game:1")).c_str(), c.path) << c.variant;
        EXPECT_STREQ(MakeCompanyProductName(c.variant, String("My.Co"), String("Game:1")).c_str(), c.name) << c.variant;
    }
}

// The names a test gives the settings' record.
std::string s_Company;
std::string s_Product;
const CompanyProductNames kTestNames = {[] { return Bytes(s_Company); }, [] { return Bytes(s_Product); }};

class PlayerFoldersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousNames = GetCompanyProductNames();
        SetCompanyProductNames(&kTestNames);
        s_Company = "My.Co";
        s_Product = "Game:1";
        m_Base = m_Folder.MakeFolder("base");
    }
    void TearDown() override { SetCompanyProductNames(m_PreviousNames); }

    bool Exists(const std::string& relative) const { return std::filesystem::exists(m_Folder.Join(relative)); }

    test::TempFolder m_Folder;
    std::string m_Base;
    const CompanyProductNames* m_PreviousNames = nullptr;
};

TEST_F(PlayerFoldersTest, TheFirstExistingVariantIsFoundElseTheLastIsMade)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> existing;
        std::string found;
        bool made;
    };
    const Case cases[] = {
        {"nothing exists", {}, "My_Co/Game_1", true},
        {"an earlier layout's variant 0", {"My._o/Game:_"}, "My._o/Game:_", false},
        {"variant 1 before variant 2", {"My_Co/Game:1", "My_Co/Game_1"}, "My_Co/Game_1", false},
        {"variant 2 alone", {"My_Co/Game:1"}, "My_Co/Game:1", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_Base);
        m_Folder.MakeFolder("base");
        for (const std::string& folder : c.existing)
            m_Folder.MakeFolder("base/" + folder);
        String result;
        EXPECT_EQ(FindCompanyProductFolder(String(m_Base.c_str()), result), !c.made);
        EXPECT_EQ(Text(result), m_Base + "/" + c.found);
        EXPECT_EQ(Exists("base/My_Co/Game_1"), !c.made && c.found == "My_Co/Game_1");
        EXPECT_EQ(Text(FindOrCreateCompanyProductFolder(String(m_Base.c_str()))), m_Base + "/" + c.found);
        EXPECT_TRUE(std::filesystem::is_directory(m_Base + "/" + c.found));
    }
}

TEST_F(PlayerFoldersTest, AFolderThatCannotBeHadGivesAnEmptyPath)
{
    EXPECT_TRUE(FindOrCreateCompanyProductFolder(String()).empty());
    // A file where the company folder would go.
    m_Folder.WriteFile("base/My_Co");
    EXPECT_TRUE(FindOrCreateCompanyProductFolder(String(m_Base.c_str())).empty());
}

TEST_F(PlayerFoldersTest, AKeptProductNameThatLeavesTheBaseIsNotLookedFor)
{
    test::ExpectedLogRecords expected(
        {"The product name \"../Outside\" names a folder outside", "The product name \"..\" names a folder outside",
         "The product name \"..\\..\" names a folder outside", "The product name \"a/../../x\" names a folder outside"});
    // base/Co/<product> would name base/Outside, base itself, or base's parent.
    struct Case
    {
        const char* product;
        const char* made;
    };
    const Case cases[] = {{"../Outside", "Co/___Outside"}, {"..", "Co/__"}, {"..\\..", "Co/_____"}, {"a/../../x", "Co/a_______x"}};
    m_Folder.MakeFolder("base/Co");
    m_Folder.MakeFolder("base/Outside");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.product);
        s_Company = "Co";
        s_Product = c.product;
        test::LogCapture log;
        String result;
        EXPECT_FALSE(FindCompanyProductFolder(String(m_Base.c_str()), result));
        EXPECT_EQ(Text(result), m_Base + "/" + c.made);
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].type, kLogTypeWarning);
        EXPECT_NE(log.Records()[0].message.find(c.product), std::string::npos);
    }
    // A kept product name that stays inside is still looked for.
    s_Product = "In:side";
    m_Folder.MakeFolder("base/Co/In:side");
    test::LogCapture log;
    String result;
    EXPECT_TRUE(FindCompanyProductFolder(String(m_Base.c_str()), result));
    EXPECT_EQ(Text(result), m_Base + "/Co/In:side");
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(PlayerFoldersTest, TheDefaultCacheFolderNameLooksInTheCurrentDirectory)
{
    struct Case
    {
        std::vector<std::string> existing;
        const char* name;
    };
    const Case cases[] = {
        {{}, "My_Co_Game_1"},
        {{"My._o_Game:_", "My_Co_Game_1"}, "My._o_Game:_"},
        {{"My_Co_Game_1"}, "My_Co_Game_1"},
        // Variant 2 is not tried here.
        {{"My_Co_Game:1"}, "My_Co_Game_1"},
    };
    const String previous = GetCurrentDirectory();
    for (const Case& c : cases)
    {
        std::filesystem::remove_all(m_Base);
        m_Folder.MakeFolder("base");
        for (const std::string& folder : c.existing)
            m_Folder.MakeFolder("base/" + folder);
        SetCurrentDirectory(String(m_Base.c_str()));
        EXPECT_STREQ(GetDefaultCacheFolderName().c_str(), c.name);
        SetCurrentDirectory(previous);
    }
}

// A fixed sequence of GUIDs for the unique names: word 0 counts up from 1.
uint32_t s_NextGUID = 1;
void CountingGUIDs(GUID& guid) { guid = GUID(s_NextGUID++, 0, 0, 0); }
std::string Digits(uint32_t word) { return Text(FormatGUIDHex(GUID(word, 0, 0, 0))); }

TEST_F(PlayerFoldersTest, UniqueNamesAreDrawnAgainWhileSuchAFileExists)
{
    // The first name is taken by a file, the second by a folder, which does not count.
    const std::string prefix = m_Folder.Join("probe-");
    m_Folder.WriteFile("probe-" + Digits(1));
    m_Folder.MakeFolder("probe-" + Digits(2));
    s_NextGUID = 1;
    EXPECT_EQ(Text(GetUniquePathWithPrefix(String(prefix.c_str()), &CountingGUIDs)), prefix + Digits(2));
    EXPECT_EQ(s_NextGUID, 3u);

    m_Folder.WriteFile("base/" + Digits(3));
    s_NextGUID = 3;
    EXPECT_EQ(Text(GetUniquePathInFolder(String(m_Base.c_str()), &CountingGUIDs)), m_Base + "/" + Digits(4));

    // Random names: 32 lower-case hex digits after the prefix, different each time.
    const std::string first = Text(GetUniqueTempPath());
    const std::string second = Text(GetUniqueTempPath());
    ASSERT_EQ(first.size(), std::string("Temp/MorixTempFile-").size() + 32);
    EXPECT_EQ(first.rfind("Temp/MorixTempFile-", 0), 0u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef", 19), std::string::npos);
    EXPECT_NE(first, second);
}

// An existing folder whose path is about 1,000 characters long: a name of 32 more digits
// in it no longer fits a path entry (1,039 characters).
std::string DeepFolder(const test::TempFolder& folder, const std::string& name)
{
    std::string relative = name;
    while (folder.Join(relative).size() < 1000)
        relative += "/dddddddddd";
    return folder.MakeFolder(relative);
}

TEST_F(PlayerFoldersTest, AWritableFolderIsProbedWithAFileThatIsDeletedAgain)
{
    test::ExpectedLogRecords expected({"FileExists: refusing a path of 1054 characters (at most 1039)"});
    EXPECT_TRUE(IsFolderWritable(String(m_Base.c_str())));
    EXPECT_TRUE(std::filesystem::is_empty(m_Base)) << "the probe is deleted";
    EXPECT_FALSE(IsFolderWritable(String(m_Folder.Join("missing").c_str())));
    EXPECT_FALSE(Exists("missing"));
    // A probe path longer than a path entry holds is refused: cut short it would name
    // another file.
    const std::string deep = DeepFolder(m_Folder, "deep");
    EXPECT_FALSE(IsFolderWritable(String(deep.c_str())));
    EXPECT_TRUE(std::filesystem::is_empty(deep));
}

TEST_F(PlayerFoldersTest, UniqueTemporaryFoldersWarnForEveryFailedAttempt)
{
    test::ExpectedLogRecords expectedRecords(
        {"/base/cache-10000000000000000000000000000000' exists", "/missing/cache-10000000000000000000000000000000'",
         "/missing/cache-20000000000000000000000000000000'", "/missing/cache-30000000000000000000000000000000'",
         "Failed to create temporary cache directory '"});
    {
        test::LogCapture log;
        EXPECT_TRUE(CreateUniqueTemporaryCacheDirectory(String((m_Base + "/").c_str()), 0, &CountingGUIDs).empty());
        EXPECT_TRUE(log.Records().empty());
        EXPECT_TRUE(std::filesystem::is_empty(m_Base));
    }
    {
        // The first name exists already; the second is made. No separator is added.
        m_Folder.MakeFolder("base/cache-" + Digits(1));
        s_NextGUID = 1;
        test::LogCapture log;
        const std::string prefix = m_Base + "/cache-";
        EXPECT_EQ(Text(CreateUniqueTemporaryCacheDirectory(String(prefix.c_str()), 100, &CountingGUIDs)), prefix + Digits(2));
        EXPECT_TRUE(std::filesystem::is_directory(prefix + Digits(2)));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Temporary cache directory '" + prefix + Digits(1) + "' exists"});
    }
    {
        // Inside a folder that does not exist every attempt fails.
        s_NextGUID = 1;
        test::LogCapture log;
        const std::string prefix = m_Folder.Join("missing/cache-");
        EXPECT_TRUE(CreateUniqueTemporaryCacheDirectory(String(prefix.c_str()), 3, &CountingGUIDs).empty());
        std::vector<std::string> expected;
        for (uint32_t word = 1; word <= 3; ++word)
            expected.push_back("Failed to create temporary cache directory '" + prefix + Digits(word) + "'");
        EXPECT_EQ(log.Messages(), expected);
        for (const test::CapturedRecord& record : log.Records())
            EXPECT_EQ(record.type, kLogTypeWarning);
    }
    {
        // A name too long for the file system fails without anything made from a cut path.
        const std::string deep = DeepFolder(m_Folder, "deep");
        test::LogCapture log;
        const std::string prefix = deep + "/cache-";
        EXPECT_TRUE(CreateUniqueTemporaryCacheDirectory(String(prefix.c_str()), 2, &CountingGUIDs).empty());
        EXPECT_EQ(log.Messages().size(), 2u);
        EXPECT_TRUE(std::filesystem::is_empty(deep));
    }
}

TEST_F(PlayerFoldersTest, TheFourApplicationPathsInATemporaryHomeAndXdgTree)
{
    // Whether the home folder is looked up here or was found by an earlier test.
    const auto homeLookup = test::ExpectedLogRecords::Allowing({"Can't get home directory!"});
    const std::string home = m_Folder.MakeFolder("home");
    const std::string config = m_Folder.MakeFolder("xdg-config");
    const std::string data = m_Folder.MakeFolder("Game_Data");
    // Nothing there: both per-game folders are made as variant 3, the configuration folder
    // under XDG_CONFIG_HOME, the cache folder under HOME's .cache.
    EXPECT_TRUE(test::InChildProcess([&] {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        unsetenv("XDG_CACHE_HOME");
        LocalFileSystem::SetDataFolder(data.c_str());
        return Text(GetPersistentDataPath()) == config + "/morix3d/My_Co/Game_1" &&
               std::filesystem::is_directory(config + "/morix3d/My_Co/Game_1") &&
               Text(GetTemporaryCachePath()) == home + "/.cache/morix3d/My_Co/Game_1" &&
               std::filesystem::is_directory(home + "/.cache/morix3d/My_Co/Game_1") && Text(GetDataPath()) == data &&
               Text(GetStreamingAssetsPath()) == data + "/StreamingAssets" && !std::filesystem::exists(data + "/StreamingAssets");
    }));
    // An earlier layout's variant-0 folders are used instead of making new ones.
    std::filesystem::remove_all(config + "/morix3d/My_Co");
    std::filesystem::remove_all(home + "/.cache/morix3d/My_Co");
    m_Folder.MakeFolder("xdg-config/morix3d/My._o/Game:_");
    m_Folder.MakeFolder("home/.cache/morix3d/My._o/Game:_");
    EXPECT_TRUE(test::InChildProcess([&] {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        unsetenv("XDG_CACHE_HOME");
        return Text(GetPersistentDataPath()) == config + "/morix3d/My._o/Game:_" &&
               Text(GetTemporaryCachePath()) == home + "/.cache/morix3d/My._o/Game:_" &&
               !std::filesystem::exists(config + "/morix3d/My_Co");
    }));
    // Without HOME and XDG variables there is no base, and no path.
    EXPECT_TRUE(test::InChildProcess([&] {
        unsetenv("HOME");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CACHE_HOME");
        return GetPersistentDataPath().empty() && GetTemporaryCachePath().empty();
    }));
}

bool s_NamesPresent = false;
const CompanyProductNames kPresentNames = {[] { return Bytes(s_Company); }, [] { return Bytes(s_Product); }, [] { return s_NamesPresent; }};

TEST_F(PlayerFoldersTest, ThePreferencesFolderIsUnknownUntilTheSettingsExistAndThenKept)
{
    // Whether the home folder is looked up here or was found by an earlier test.
    const auto homeLookup = test::ExpectedLogRecords::Allowing({"Can't get home directory!"});
    const std::string config = m_Folder.MakeFolder("xdg-config");
    EXPECT_TRUE(test::InChildProcess([&] {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        SetCompanyProductNames(&kPresentNames);
        s_NamesPresent = false;
        test::ConsoleLineCapture lines;
        const std::string unknown = config + "/morix3d/unknown/unknown";
        if (Text(GetPreferencesFolder()) != unknown || !std::filesystem::is_directory(unknown))
            return false;
        const std::vector<std::string> made = {"PlayerPrefs - Creating folder: " + config + "/morix3d/unknown\n",
                                               "PlayerPrefs - Creating folder: " + unknown + "\n"};
        // Existing folders are not made again; the unknown answer is not kept.
        if (lines.Lines() != made || Text(GetPreferencesFolder()) != unknown || lines.Lines() != made)
            return false;
        // Each name is made a valid file name: leading blanks dropped, a trailing dot or blank
        // and every character no file name may hold turned into '_'.
        s_NamesPresent = true;
        s_Company = "  My Co.";
        s_Product = "Game/1: \"Two\" ";
        const std::string game = config + "/morix3d/My Co_/Game_1_ _Two__";
        if (Text(GetPreferencesFolder()) != game || !std::filesystem::is_directory(game))
            return false;
        // Kept from now on, even when the names change or the folder goes.
        s_Company = "Other";
        std::filesystem::remove_all(config + "/morix3d");
        return Text(GetPreferencesFolder()) == game && !std::filesystem::exists(game);
    }));
    EXPECT_TRUE(test::InChildProcess([&] {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("HOME");
        SetCompanyProductNames(&kPresentNames);
        s_NamesPresent = true;
        test::LogCapture log;
        return GetPreferencesFolder().empty() && log.Contains("Can't get home directory!");
    }));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
