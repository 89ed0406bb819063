// The installed-font table against an independent model of the scan (os_font_table_model.py,
// FreeType driven from Python) over a folder tree that fontTools builds from DejaVu: mixed-case
// extensions, files of other extensions, a three-face collection, a bitmap-only face under a
// TrueType name, a later face whose style name is canonical (which replaces) and one whose name
// is not (which does not), nested folders, a folder without permissions and a text file. Then
// fontconfig's fc-scan over the same tree as a second reading, the machine's own font folder,
// and the installed-name list and fallback families; the plainest face of a family over Debian's
// DejaVu files in either order.
#include "Modules/TextRendering/FontEngine/OSFontTable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Modules/TextRendering/FontEngine/FontEngine.h"
#include "Modules/TextRendering/FontEngine/FontFaceCache.h"
#include "Modules/TextRendering/FontEngine/FreeTypeLibrary.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct ModelTable
{
    // (path, index) -> (family, style) of every scalable face with a family the scan met.
    std::map<std::pair<std::string, int>, std::pair<std::string, int>> faces;
    // (family, style, path, index) in key order.
    std::vector<std::tuple<std::string, int, std::string, int>> entries;
    std::vector<std::string> names;
};

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, '\t'))
        parts.push_back(part);
    return parts;
}

ModelTable RunModel(const std::string& root)
{
    ModelTable model;
    const test::ChildResult run = test::RunTextFixture("os_font_table_model.py", {root});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line))
    {
        const std::vector<std::string> parts = SplitTabs(line);
        if (parts.size() == 5 && parts[0] == "face")
            model.faces[{parts[1], std::stoi(parts[2])}] = {parts[3], std::stoi(parts[4])};
        else if (parts.size() == 5 && parts[0] == "entry")
            model.entries.emplace_back(parts[1], std::stoi(parts[2]), parts[3], std::stoi(parts[4]));
        else if (parts.size() == 2 && parts[0] == "name")
            model.names.push_back(parts[1]);
        else
            ADD_FAILURE() << "unexpected model line: " << line;
    }
    return model;
}

std::vector<std::tuple<std::string, int, std::string, int>> EngineEntries()
{
    std::vector<std::tuple<std::string, int, std::string, int>> entries;
    for (const auto& [key, file] : FontEngine::GetOSFontTable().GetEntries())
        entries.emplace_back(key.family.c_str(), static_cast<int>(key.style), file.path.c_str(), file.faceIndex);
    return entries;
}

std::vector<std::string> EngineNames()
{
    dynamic_array<String> names(kMemTempAlloc);
    FontEngine::GetOSInstalledFontNames(names);
    std::vector<std::string> list;
    for (const String& name : names)
        list.push_back(name.c_str());
    return list;
}

// The scan points at a tree of the test's own; the system folder and no table come back after.
class OSFontTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Root = m_Folder.Join("fonts");
        const test::ChildResult run = test::RunTextFixture("make_text_fonts.py", {"tree", m_Root});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        FontEngine::SetOSFontFolderForTesting(m_Root.c_str());
    }
    void TearDown() override
    {
        FontEngine::SetOSFontFolderForTesting(nullptr);
        // Without permissions the folder could not be removed by anyone but root.
        chmod((m_Root + "/locked").c_str(), 0755);
    }
    test::TempFolder m_Folder;
    std::string m_Root;
};

TEST_F(OSFontTableTest, TheTableAndTheInstalledNamesAreTheModelsOfTheTree)
{
    const ModelTable model = RunModel(m_Root);
    ASSERT_FALSE(model.entries.empty());
    EXPECT_EQ(EngineEntries(), model.entries);
    EXPECT_EQ(EngineNames(), model.names);
    // What the tree is made to show, as the model reads it too.
    const OSFontTable& table = FontEngine::GetOSFontTable();
    const OSFontFile* foo = table.Find(FontFaceKey(String("Foo"), kFontStyleBold));
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(std::string(foo->path.c_str()), m_Root + "/foo/b-bold.ttf") << "a later face named \"Bold\" replaces the first";
    const OSFontFile* serifBold = table.Find(FontFaceKey(String("DejaVu Serif"), kFontStyleBold));
    ASSERT_NE(serifBold, nullptr);
    EXPECT_EQ(serifBold->faceIndex, 2) << "the collection's third face";
    EXPECT_NE(table.Find(FontFaceKey(String("DejaVu Sans"), kFontStyleNormal)), nullptr) << "an extension in capitals";
    EXPECT_EQ(table.Find(FontFaceKey(String("Terminus"), kFontStyleNormal)), nullptr) << "a bitmap-only face";
}

// fontconfig reads the same tree: every scalable face with a family it sees in the files the
// scan takes (by their extension) is one the model met, its key is in the engine's table, and
// the table names no face fontconfig does not see.
TEST_F(OSFontTableTest, FontconfigSeesTheFacesTheTableWasMadeOf)
{
    const ModelTable model = RunModel(m_Root);
    const test::ChildResult scan =
        test::RunProgram("/usr/bin/fc-scan", {"fc-scan", "--format", "%{file}\t%{index}\t%{scalable}\t%{family[0]}\n", m_Root});
    ASSERT_EQ(scan.exitCode, 0) << scan.output;
    std::set<std::pair<std::string, int>> seen;
    std::istringstream lines(scan.output);
    std::string line;
    while (std::getline(lines, line))
    {
        const std::vector<std::string> parts = SplitTabs(line);
        ASSERT_EQ(parts.size(), 4u) << line;
        std::string extension = std::filesystem::path(parts[0]).extension().string();
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool scanned = extension == ".ttf" || extension == ".ttc" || extension == ".otf" || extension == ".dfont";
        if (!scanned || parts[2] != "True" || parts[3].empty())
            continue;
        seen.insert({parts[0], std::stoi(parts[1])});
    }
    ASSERT_FALSE(seen.empty());
    std::set<std::pair<std::string, int>> met;
    for (const auto& [face, key] : model.faces)
        met.insert(face);
    EXPECT_EQ(seen, met);
    const OSFontTable& table = FontEngine::GetOSFontTable();
    for (const auto& face : seen)
    {
        const auto& [family, style] = model.faces.at(face);
        EXPECT_NE(table.Find(FontFaceKey(String(family.c_str()), static_cast<FontStyle>(style))), nullptr)
            << face.first << " " << face.second << ": fontconfig sees a face whose key the table lacks";
    }
    for (const auto& [key, file] : table.GetEntries())
        EXPECT_EQ(seen.count({file.path.c_str(), file.faceIndex}), 1u) << file.path.c_str();
}

TEST_F(OSFontTableTest, TheNamesAppendToTheListAndTheFolderIsScannedOnce)
{
    const int32_t scans = FontEngine::GetOSFontScanCountForTesting();
    dynamic_array<String> names(kMemTempAlloc);
    names.push_back(String("kept"));
    FontEngine::GetOSInstalledFontNames(names);
    const size_t once = names.size() - 1;
    ASSERT_GT(once, 0u);
    FontEngine::GetOSInstalledFontNames(names);
    EXPECT_EQ(names.size(), 1 + 2 * once);
    EXPECT_STREQ(names[0].c_str(), "kept");
    EXPECT_STREQ(names[1].c_str(), names[1 + once].c_str());
    EXPECT_EQ(FontEngine::GetOSFontScanCountForTesting(), scans + 1);
}

TEST_F(OSFontTableTest, AFileEnteredAgainChangesNothingAndFontsAddedLaterAreNotSeen)
{
    const auto before = EngineEntries();
    for (const auto& [family, style, path, index] : before)
        FontEngine::AddOSFontFile(String(path.c_str()));
    EXPECT_EQ(EngineEntries(), before);
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf", m_Root + "/late.ttf");
    EXPECT_EQ(EngineEntries(), before) << "the table is built once a run";
}

TEST(OSFontTable, WithoutTheFontFolderNothingIsInstalledAndNoFaceIsFound)
{
    test::TempFolder folder;
    const std::string missing = folder.Join("no-such-folder");
    FontEngine::SetOSFontFolderForTesting(missing.c_str());
    dynamic_array<String> names(kMemTempAlloc);
    FontEngine::GetOSInstalledFontNames(names);
    EXPECT_TRUE(names.empty());
    test::MadeFont font;
    EXPECT_EQ(font.Record().m_FaceCache->LoadOSFace(FontFaceKey(String("DejaVu Sans"), kFontStyleNormal)), nullptr);
    EXPECT_TRUE(font.Record().m_FaceCache->IsEmpty()) << "a key the table lacks adds nothing";
    FontEngine::SetOSFontFolderForTesting(nullptr);
}

TEST(OSFontTable, TheMachinesFontFolderIsTheModelsToo)
{
    const char* expected[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"};
    for (const char* path : expected)
    {
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << path << " is not installed";
    }
    FontEngine::SetOSFontFolderForTesting(nullptr);
    DestroyOSFontTable();
    const ModelTable model = RunModel("/usr/share/fonts");
    EXPECT_EQ(EngineEntries(), model.entries);
    const std::vector<std::string> names = EngineNames();
    EXPECT_EQ(names, model.names);
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Bold", "DejaVu Serif"})
        EXPECT_NE(std::find(names.begin(), names.end(), family), names.end()) << family;
}

constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

// The style name of the face the table gives for a key, as FreeType reads that face.
std::string StyleNameOfOSFace(const char* family, FontStyle style)
{
    test::MadeFont font;
    FreeTypeFaceHandle face = font.Record().m_FaceCache->LoadOSFace(FontFaceKey(String(family), style));
    if (face == nullptr)
        return "(none)";
    const FreeTypeFaceInfo info = GetFreeTypeFaceInfo(face);
    return info.styleName != nullptr ? info.styleName : "";
}

// Debian's DejaVu Sans comes as Book (400), ExtraLight (200) and Condensed (400), all family
// "DejaVu Sans" without a bold or italic flag; ExtraLight sorts first.
TEST(OSFontTable, DejaVuSansIsItsBookFaceNotTheExtraLightOneThatSortsFirst)
{
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-ExtraLight.ttf", "DejaVuSansCondensed.ttf", "DejaVuSans-Bold.ttf"})
        ASSERT_TRUE(std::filesystem::exists(std::string(kDejaVuFolder) + name)) << name << " (fonts-dejavu-core, fonts-dejavu-extra)";
    FontEngine::SetOSFontFolderForTesting(nullptr);
    const OSFontTable& table = FontEngine::GetOSFontTable();
    const OSFontFile* sans = table.Find(FontFaceKey(String("DejaVu Sans"), kFontStyleNormal));
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(std::string(sans->path.c_str()), std::string(kDejaVuFolder) + "DejaVuSans.ttf");
    EXPECT_EQ(StyleNameOfOSFace("DejaVu Sans", kFontStyleNormal), "Book");
    EXPECT_EQ(StyleNameOfOSFace("DejaVu Sans", kFontStyleBold), "Bold");
    EXPECT_EQ(StyleNameOfOSFace("DejaVu Sans", kFontStyleItalic), "Oblique");
    EXPECT_EQ(StyleNameOfOSFace("DejaVu Sans", kFontStyleBoldAndItalic), "Bold Oblique");
    EXPECT_EQ(StyleNameOfOSFace("DejaVu Sans Mono", kFontStyleNormal), "Book");
}

// Debian's files copied under names that set their order: the plainest face of a key wins
// whatever the order (weight nearest the style's, then a plain style name), the first of equally
// plain ones unless a later one is named canonically.
TEST(OSFontTable, ThePlainestFaceOfAFamilyWinsInEitherOrder)
{
    struct Case
    {
        std::vector<const char*> files; // Debian's file names, scanned in this order
        FontStyle style;
        size_t winner; // index into files
        const char* why;
    };
    const Case cases[] = {
        {{"DejaVuSans-ExtraLight.ttf", "DejaVuSans.ttf"}, kFontStyleNormal, 1, "weight 400 over 200, second"},
        {{"DejaVuSans.ttf", "DejaVuSans-ExtraLight.ttf"}, kFontStyleNormal, 0, "weight 400 over 200, first"},
        {{"DejaVuSansCondensed.ttf", "DejaVuSans.ttf"}, kFontStyleNormal, 1, "one weight: \"Book\" over \"Condensed\""},
        {{"DejaVuSans.ttf", "DejaVuSansCondensed.ttf"}, kFontStyleNormal, 0, "one weight: \"Book\" stays"},
        {{"DejaVuSans-ExtraLight.ttf", "DejaVuSansCondensed.ttf"}, kFontStyleNormal, 1, "the weight decides before the name"},
        {{"DejaVuSansCondensed-Bold.ttf", "DejaVuSans-Bold.ttf"}, kFontStyleBold, 1, "\"Bold\" over \"Condensed Bold\""},
        {{"DejaVuSansCondensed-Oblique.ttf", "DejaVuSans-Oblique.ttf"}, kFontStyleItalic, 1, "\"Oblique\" is plain for italic"},
        {{"DejaVuSans-Oblique.ttf", "DejaVuSansCondensed-Oblique.ttf"}, kFontStyleItalic, 0, "\"Oblique\" stays"},
    };
    for (const Case& c : cases)
    {
        test::TempFolder folder;
        const std::string root = folder.Join("fonts");
        std::filesystem::create_directories(root);
        std::vector<std::string> paths;
        for (size_t i = 0; i < c.files.size(); ++i)
        {
            paths.push_back(root + "/" + static_cast<char>('a' + i) + ".ttf");
            std::filesystem::copy_file(std::string(kDejaVuFolder) + c.files[i], paths.back());
        }
        FontEngine::SetOSFontFolderForTesting(root.c_str());
        const OSFontFile* file = FontEngine::GetOSFontTable().Find(FontFaceKey(String("DejaVu Sans"), c.style));
        ASSERT_NE(file, nullptr) << c.why;
        EXPECT_EQ(std::string(file->path.c_str()), paths[c.winner]) << c.why;
        EXPECT_EQ(EngineEntries(), RunModel(root).entries) << c.why;
        FontEngine::SetOSFontFolderForTesting(nullptr);
    }
}

TEST(OSFontTable, TheFallbackFamiliesAreTheTwentyThreeInOrder)
{
    const dynamic_array<String>& families = FontEngine::GetFallbackFamilyNames();
    ASSERT_EQ(families.size(), 23u);
    EXPECT_STREQ(families[0].c_str(), "Arial");
    EXPECT_STREQ(families[1].c_str(), "Arial Unicode MS");
    EXPECT_STREQ(families[11].c_str(), "DejaVu Sans");
    EXPECT_STREQ(families[16].c_str(), "TakaoGothic");
    EXPECT_STREQ(families[21].c_str(), "Droid Sans Fallback");
    EXPECT_STREQ(families[22].c_str(), "LastResort");
    EXPECT_EQ(&FontEngine::GetFallbackFamilyNames(), &families);
    EXPECT_EQ(FontEngine::GetFallbackFamilyNames().size(), 23u) << "filled once";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
