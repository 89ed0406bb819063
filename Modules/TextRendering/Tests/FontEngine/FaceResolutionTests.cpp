// Face resolution over fonts of fixture faces that fontTools makes from DejaVu (a bold and a
// bold-oblique face renamed to the family Foo, a regular one renamed to Bar, one without a
// family name): a font's own data first, the style-0 retry, the folding of style words, the
// fallback fonts' caches (an unresolvable one skipped, a null entry ending the search), the
// installed fonts (a file that fails stays failed for that font only), and the metrics against
// fontTools' own reading of the "hhea" and "head" tables.
#include "Modules/TextRendering/FontEngine/FaceResolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/TextRendering/FontEngine/FontEngine.h"
#include "Modules/TextRendering/FontEngine/FontFaceCache.h"
#include "Modules/TextRendering/FontEngine/OSFontTable.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Keeps the order of the arguments, which matters because faces are looked up name by name from
// the front. An empty list gives an empty array.
dynamic_array<String> Names(std::initializer_list<const char*> names)
{
    dynamic_array<String> list(kMemTempAlloc);
    for (const char* name : names)
        list.push_back(String(name));
    return list;
}

// Reads a whole file into the array type that m_FontData takes. A path that cannot be opened gives
// an empty array and no error here, so a wrong name shows up later as a font without data.
dynamic_array<char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first iterator keep this a variable; without them the line
    // would declare a function.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dynamic_array<char> array(kMemTempAlloc);
    array.assign(bytes.data(), bytes.data() + bytes.size());
    return array;
}

// The fixture faces, made once for the program.
const std::string& FacesFolder()
{
    // The lambda runs on the first call only, and later calls return the same folder. Nothing here
    // deletes the pointer, so the path stays valid for whichever test asks last.
    static test::TempFolder* folder = [] {
        test::TempFolder* made = new test::TempFolder();
        const test::ChildResult run = test::RunTextFixture("make_text_fonts.py", {"faces", made->Path()});
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // has to return the folder. If the script fails, its output is reported and the tests go
        // on with whatever files were made.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return made;
    }();
    return folder->Path();
}

// The first call makes the faces. Face("Bar.ttf") is the faces folder's path followed by
// "/Bar.ttf".
std::string Face(const char* name) { return FacesFolder() + "/" + name; }

// Installed fonts of the test's own (an empty folder unless files are put there), dynamic fonts
// made with data or names, all undone with the test.
class FaceResolutionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Runs the fixture script ahead of the test's own work. A fatal failure here makes gtest
        // leave out the test body.
        ASSERT_FALSE(FacesFolder().empty());
        m_Installed = m_Folder.Join("installed");
        std::filesystem::create_directories(m_Installed);
        // From here the scan reads the test's folder, so the machine's own fonts cannot answer for
        // a missing face or family.
        FontEngine::SetOSFontFolderForTesting(m_Installed.c_str());
    }
    // Null takes the override off again, so a later test does not scan a folder that is about to
    // be removed.
    void TearDown() override { FontEngine::SetOSFontFolderForTesting(nullptr); }

    // The scan goes by the family inside the file, so the name given here need not match it.
    // Installing after the table has been built has no effect until DestroyOSFontTable is called.
    // Copying onto a name already in use throws.
    void Install(const std::string& source, const char* name) { std::filesystem::copy_file(source, m_Installed + "/" + name); }

    // A dynamic font of the given data (a path, or none) and names, of size 16.
    test::MadeFont& MakeFont(const char* dataFile, std::initializer_list<const char*> names)
    {
        // The vector holds pointers, so the references handed out earlier stay good when a later
        // call makes it grow.
        m_Fonts.push_back(std::make_unique<test::MadeFont>());
        test::MadeFont& font = *m_Fonts.back();
        font->m_FontSize = 16;
        FontRecord& record = font.Record();
        record.m_ConvertCase = kFontConvertCaseDynamic;
        if (dataFile != nullptr)
            record.m_FontData = FileBytes(Face(dataFile));
        record.m_FontNames = Names(names);
        return font;
    }

    // Looks only in the font's own cache and opens nothing. A key without an entry and an entry
    // that holds a null face both come back as null; a test that must tell them apart calls
    // FindOwn itself.
    FreeTypeFaceHandle Own(test::MadeFont& font, const char* family, FontStyle style)
    {
        const FreeTypeFaceHandle* face = font.Record().m_FaceCache->FindOwn(FontFaceKey(String(family), style));
        return face != nullptr ? *face : nullptr;
    }

    // Runs the full search with the record's own cache, names and fallbacks. It does not call
    // LoadFontData, so a test that wants the font's data to take part has to load it first.
    FreeTypeFaceHandle Find(test::MadeFont& font, FontStyle style, uint32_t code)
    {
        FontRecord& record = font.Record();
        return FontEngine::FindFaceForCharacter(*record.m_FaceCache, record.m_FontNames, record.m_FallbackFonts, style, code);
    }

    // Members are destroyed in reverse order, so the fonts and their cached faces go before the
    // folder whose files they may have been opened from.
    test::TempFolder m_Folder;
    std::string m_Installed;
    std::vector<std::unique_ptr<test::MadeFont>> m_Fonts;
};

// Loading reads the family from the data and puts it ahead of the given names, so {"Bar"} becomes
// {"Foo", "Bar"}. One bold file fills two entries, (Foo, bold) and (Foo, normal).
TEST_F(FaceResolutionTest, ABoldFaceOfItsOwnDataNamesTheFontAndServesItsRegularStyleToo)
{
    test::MadeFont& font = MakeFont("Foo-Bold.ttf", {"Bar"});
    test::LogCapture log;
    font.Record().LoadFontData();
    EXPECT_TRUE(log.Records().empty());
    const dynamic_array<String>& names = font.Record().m_FontNames;
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0].c_str(), "Foo");
    EXPECT_STREQ(names[1].c_str(), "Bar");
    const FreeTypeFaceHandle bold = Own(font, "Foo", kFontStyleBold);
    const FreeTypeFaceHandle regular = Own(font, "Foo", kFontStyleNormal);
    ASSERT_NE(bold, nullptr);
    ASSERT_NE(regular, nullptr);
    EXPECT_NE(bold, regular) << "the same data opened twice";
    EXPECT_EQ(font.Record().m_FaceCache->GetFaces().size(), 2u);
    // The key says which style a face serves, not which it has: the entry for the normal style
    // still holds a face that reports bold.
    EXPECT_EQ(GetFreeTypeFaceStyle(regular), kFontStyleBold);

    // A second call opens nothing and names nothing.
    font.Record().LoadFontData();
    EXPECT_EQ(font.Record().m_FaceCache->GetFaces().size(), 2u);
    EXPECT_EQ(Own(font, "Foo", kFontStyleBold), bold);
    EXPECT_EQ(font.Record().m_FontNames.size(), 2u);
    // The font's own face answers before anything else.
    EXPECT_EQ(Find(font, kFontStyleBold, 'A'), bold);
}

// The family goes to the front only when it is not there yet, so {"Bar", "Other"} keeps its two
// names. Without a family in the data, the engine's placeholder becomes both the font's name and
// the key's family.
TEST_F(FaceResolutionTest, AFamilyAlreadyFirstIsNotNamedTwiceAndANamelessFaceHasTheEnginesName)
{
    test::MadeFont& first = MakeFont("Bar.ttf", {"Bar", "Other"});
    first.Record().LoadFontData();
    EXPECT_EQ(first.Record().m_FontNames.size(), 2u);
    test::MadeFont& nameless = MakeFont("NoFamily.ttf", {});
    nameless.Record().LoadFontData();
    ASSERT_EQ(nameless.Record().m_FontNames.size(), 1u);
    // Compared byte for byte, so this spelling must stay equal to the engine's.
    EXPECT_STREQ(nameless.Record().m_FontNames[0].c_str(), "Unreadeable font name.");
    EXPECT_NE(Own(nameless, "Unreadeable font name.", kFontStyleNormal), nullptr);
}

// (Bar, bold) has no entry and nothing is installed, so the search falls back to style 0 of the
// same family. Bold and italic together take the same way.
TEST_F(FaceResolutionTest, BoldAskedOfARegularOnlyFontFindsTheRegularFace)
{
    test::MadeFont& font = MakeFont("Bar.ttf", {});
    font.Record().LoadFontData();
    const FreeTypeFaceHandle regular = Own(font, "Bar", kFontStyleNormal);
    ASSERT_NE(regular, nullptr);
    EXPECT_EQ(Find(font, kFontStyleBold, 'A'), regular);
    EXPECT_EQ(Find(font, kFontStyleBoldAndItalic, 'A'), regular);
}

// Finding a face by its key is not enough: it must also hold the character. U+10FFFD is a
// private-use code point, and the installed folder is empty, so no fallback family can step in.
TEST_F(FaceResolutionTest, ACharacterNoFaceHoldsGivesNull)
{
    test::MadeFont& font = MakeFont("Bar.ttf", {});
    font.Record().LoadFontData();
    EXPECT_NE(Find(font, kFontStyleNormal, 'A'), nullptr);
    EXPECT_EQ(Find(font, kFontStyleNormal, 0x10FFFD), nullptr);
    // With a style other than 0 the search has one more round, the style-0 retry, and that must
    // end in null as well.
    EXPECT_EQ(Find(font, kFontStyleItalic, 0x10FFFD), nullptr);
}

struct FoldRow
{
    // The first two fields go in, the last two are expected back; FoldStyleWords changes both of
    // its arguments in place.
    const char* name;
    FontStyle style;
    const char* folded;
    FontStyle foldedStyle;
};

TEST(FaceResolution, StyleWordsFoldIntoTheStyleOnceEach)
{
    // A word folds only with a space before it and in this exact case, so "Bold" and "Foo bold"
    // stay whole while " Bold" leaves an empty name. Each word is taken off once: "Foo Bold Bold"
    // keeps one "Bold". Styles add up: "A Bold" asked in italic gives "A" in bold and italic.
    const FoldRow rows[] = {
        {"Foo Bold Italic", kFontStyleNormal, "Foo", kFontStyleBoldAndItalic},
        {"Foo Italic Bold", kFontStyleNormal, "Foo", kFontStyleBoldAndItalic},
        {"Foo Bold Bold", kFontStyleNormal, "Foo Bold", kFontStyleBold},
        {"A Bold", kFontStyleItalic, "A", kFontStyleBoldAndItalic},
        {" Bold", kFontStyleNormal, "", kFontStyleBold},
        {"Foo bold", kFontStyleNormal, "Foo bold", kFontStyleNormal},
        {"Bold", kFontStyleNormal, "Bold", kFontStyleNormal},
        {"Italic", kFontStyleNormal, "Italic", kFontStyleNormal},
        {"Foo Italic", kFontStyleBold, "Foo", kFontStyleBoldAndItalic},
        {"Arial Unicode MS", kFontStyleNormal, "Arial Unicode MS", kFontStyleNormal},
    };
    for (const FoldRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        String name(row.name);
        FontStyle style = row.style;
        FontEngine::FoldStyleWords(name, style);
        EXPECT_STREQ(name.c_str(), row.folded);
        EXPECT_EQ(style, row.foldedStyle);
    }
}

TEST_F(FaceResolutionTest, ANameWithStyleWordsIsTriedAsItselfThenAsItsFamilyInTheFoldedStyle)
{
    // A font named "Foo Bold Italic" with no data of its own, whose fallback font holds Foo's
    // bold face (and, from the same data, its regular one).
    test::MadeFont& holder = MakeFont("Foo-Bold.ttf", {});
    // Has to come before the search below: it fills the holder's cache, and the other font has no
    // data or installed file to find Foo in.
    holder.Record().LoadFontData();
    test::MadeFont& font = MakeFont(nullptr, {"Foo Bold Italic"});
    // The search goes from ("Foo Bold Italic", 0) to (Foo, 3) and then to (Foo, 0), and only the
    // last is in the holder's cache.
    font.Record().m_FallbackFonts.push_back(holder->GetInstanceID());
    // No bold-italic Foo anywhere: the style-0 retry of the folded family.
    EXPECT_EQ(Find(font, kFontStyleNormal, 'A'), Own(holder, "Foo", kFontStyleNormal));

    // With a bold-italic Foo installed, the folded key (Foo, 3) is what answers.
    Install(Face("Foo-BoldOblique.ttf"), "foo-bold-oblique.ttf");
    // The earlier search may have built the table from the empty folder, and a built table does
    // not notice new files. Dropping it makes the next lookup scan again.
    DestroyOSFontTable();
    // A new font starts with an empty cache, so the face found in it below must have been opened
    // by this search.
    test::MadeFont& again = MakeFont(nullptr, {"Foo Bold Italic"});
    // The holder can still answer for (Foo, 0). Getting style 3 back shows that the folded style
    // is looked for among the installed fonts before the style-0 retry.
    again.Record().m_FallbackFonts.push_back(holder->GetInstanceID());
    const FreeTypeFaceHandle found = Find(again, kFontStyleNormal, 'A');
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, Own(again, "Foo", kFontStyleBoldAndItalic)) << "opened from the installed file into the font's cache";
    EXPECT_EQ(GetFreeTypeFaceStyle(found), kFontStyleBoldAndItalic);
}

TEST_F(FaceResolutionTest, AFallbackThatDoesNotResolveIsSkippedAndAFallbacksNullEntryEndsTheSearch)
{
    test::MadeFont& holder = MakeFont("Foo-Bold.ttf", {});
    holder.Record().LoadFontData();
    test::MadeFont& font = MakeFont(nullptr, {"Foo"});
    // Neither 0 nor the next number is the ID of a font here. Both stand before the holder, so the
    // search has to step over them to reach it.
    font.Record().m_FallbackFonts.push_back(0);
    font.Record().m_FallbackFonts.push_back(987654321);
    font.Record().m_FallbackFonts.push_back(holder->GetInstanceID());
    EXPECT_EQ(Find(font, kFontStyleNormal, 'A'), Own(holder, "Foo", kFontStyleNormal));
    EXPECT_TRUE(font.Record().m_FaceCache->IsEmpty()) << "a fallback's faces are borrowed, not opened";

    // A fallback whose cache remembers that Foo failed to open ends the search before the holder.
    Install(Face("Bar.ttf"), "foo.ttf");
    // Lets the next lookup scan the folder with foo.ttf in it.
    DestroyOSFontTable();
    test::MadeFont& failed = MakeFont(nullptr, {});
    // This lookup makes the scan run while foo.ttf is still a font. Were the file spoiled first,
    // the table would lack Bar, and LoadOSFace would add no entry at all instead of a null one.
    ASSERT_NE(FontEngine::GetOSFontTable().Find(FontFaceKey(String("Bar"), kFontStyleNormal)), nullptr);
    // The table knows Bar from foo.ttf; the file then stops being a font.
    std::ofstream(m_Installed + "/foo.ttf", std::ios::trunc) << "gone";
    EXPECT_EQ(failed.Record().m_FaceCache->LoadOSFace(FontFaceKey(String("Bar"), kFontStyleNormal)), nullptr);
    // FindOwn is called directly because Own would give null both for a null entry and for none.
    ASSERT_NE(failed.Record().m_FaceCache->FindOwn(FontFaceKey(String("Bar"), kFontStyleNormal)), nullptr) << "a null entry";
    // This font really has Bar with an 'A', so a null result below means the search stopped before
    // reaching it.
    test::MadeFont& bar = MakeFont("Bar.ttf", {});
    bar.Record().LoadFontData();
    test::MadeFont& asking = MakeFont(nullptr, {"Bar"});
    // The order matters: the font with the null entry must come before the one that could answer.
    asking.Record().m_FallbackFonts.push_back(failed->GetInstanceID());
    asking.Record().m_FallbackFonts.push_back(bar->GetInstanceID());
    EXPECT_EQ(Find(asking, kFontStyleNormal, 'A'), nullptr);
}

TEST_F(FaceResolutionTest, AnInstalledFileThatFailsIsNotRetriedByTheSameFontButIsByAnother)
{
    Install(Face("Bar.ttf"), "bar.ttf");
    const FontFaceKey key(String("Bar"), kFontStyleNormal);
    // Builds the table while the file is in place, so it keeps the path after the file has moved
    // away.
    ASSERT_NE(FontEngine::GetOSFontTable().Find(key), nullptr);
    const std::string path = m_Installed + "/bar.ttf";
    // Moved and not deleted, so that the same path can work again later in the test.
    std::filesystem::rename(path, path + ".away");
    test::MadeFont& first = MakeFont(nullptr, {"Bar"});
    // The table still lists Bar, so the font tries to open the file, fails, and keeps a null entry
    // for the key.
    EXPECT_EQ(Find(first, kFontStyleNormal, 'A'), nullptr);
    std::filesystem::rename(path + ".away", path);
    EXPECT_EQ(Find(first, kFontStyleNormal, 'A'), nullptr) << "the null entry answers";
    test::MadeFont& second = MakeFont(nullptr, {"Bar"});
    EXPECT_NE(Find(second, kFontStyleNormal, 'A'), nullptr) << "another font opens the file itself";
}

// ---- Metrics

struct ReferenceMetrics
{
    // In font units, as the tables store them. Zeros stand for a reading that did not happen.
    double ascender = 0;
    // The "hhea" table stores this as negative below the baseline, which is why the line height
    // subtracts it.
    double descender = 0;
    double lineGap = 0;
    double unitsPerEM = 0;
};

// Has Python print the four numbers in the order of the struct's fields. If the run does not
// happen, all four stay 0, and callers can tell by unitsPerEM.
ReferenceMetrics ReadWithFontTools(const std::string& path)
{
    const std::string script = "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
                               "print(f['hhea'].ascent, f['hhea'].descent, f['hhea'].lineGap, f['head'].unitsPerEm)\n";
    // With "-c" as the program, the path after the script arrives as sys.argv[1].
    const test::PythonModelRun run = test::RunPythonModel({"-c", script, path}, {.timeLimit = std::chrono::minutes(2)});
    ReferenceMetrics metrics;
    if (!run.ran)
        return metrics;
    std::istringstream(run.output) >> metrics.ascender >> metrics.descender >> metrics.lineGap >> metrics.unitsPerEM;
    return metrics;
}

TEST_F(FaceResolutionTest, AscentAndLineHeightAreTheHheaMetricsAtThePixelSize)
{
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const ReferenceMetrics reference = ReadWithFontTools(path);
    // Catches a failed reading before it is used as a divisor.
    ASSERT_GT(reference.unitsPerEM, 0.0);
    for (const int size : {8, 16, 33})
    {
        SCOPED_TRACE(size);
        // Made by hand because MakeFont fixes the size at 16 and takes its data from the faces
        // folder.
        test::MadeFont& font = *m_Fonts.emplace_back(std::make_unique<test::MadeFont>());
        font->m_FontSize = size;
        font.Record().m_ConvertCase = kFontConvertCaseDynamic;
        font.Record().m_FontData = FileBytes(path);
        font.Record().LoadFontData();
        // Font units scale by size / unitsPerEM: an ascent of 1536 in a 2048-unit face is 1536 *
        // 16 / 2048 = 12 pixels at size 16.
        EXPECT_NEAR(font.Record().m_Ascent, reference.ascender * size / reference.unitsPerEM, 1e-4);
        // Ascent 1536, descent -512 and gap 0 would give (1536 + 512 + 0) * 16 / 2048 = 16 pixels.
        EXPECT_NEAR(font->m_LineSpacing, (reference.ascender - reference.descender + reference.lineGap) * size / reference.unitsPerEM, 1e-4);
        // A font that has its ascent keeps it, and its line spacing.
        font.Record().m_Ascent = 3.0f;
        font->m_LineSpacing = 4.0f;
        font.Record().LoadFontData();
        EXPECT_EQ(font.Record().m_Ascent, 3.0f);
        EXPECT_EQ(font->m_LineSpacing, 4.0f);
    }
}

// A bitmap font in the BDF text form: no units per EM, so nothing to scale metrics by.
const char kBitmapFont[] = "STARTFONT 2.1\nFONT -misc-Pixel-Medium-R-Normal--8-80-75-75-C-80-ISO10646-1\nSIZE 8 75 75\n"
                           "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 3\nFAMILY_NAME \"Pixel\"\nFONT_ASCENT 8\nFONT_DESCENT 0\n"
                           "ENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
                           "FF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nENDCHAR\nENDFONT\n";

TEST_F(FaceResolutionTest, AFaceWithoutUnitsPerEmGivesNoMetricsAndTheNextNameIsTried)
{
    test::MadeFont& font = MakeFont(nullptr, {});
    // The -1 leaves out the terminating zero of the string literal, which is not part of the font
    // file.
    font.Record().m_FontData.assign(kBitmapFont, kBitmapFont + sizeof(kBitmapFont) - 1);
    font.Record().LoadFontData();
    ASSERT_NE(Own(font, "Pixel", kFontStyleNormal), nullptr);
    EXPECT_EQ(font.Record().m_Ascent, 0.0f) << "no name gives a face that scales (and no built-in font)";
    // Values that no font would give, so that an output written by a failing call would show.
    float ascent = -1.0f;
    float lineHeight = -1.0f;
    EXPECT_FALSE(FontEngine::GetFontMetrics(*font.Record().m_FaceCache, font.Record().m_FontNames, 16, font.Record().m_FallbackFonts,
                                            ascent, lineHeight));
    EXPECT_EQ(ascent, -1.0f);
    // A scalable family after it answers.
    Install("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "sans.ttf");
    // Without this, a table built from the empty folder would go on hiding sans.ttf.
    DestroyOSFontTable();
    // The names are now "Pixel" and "DejaVu Sans": the first still gives a face without metrics,
    // so the search has to go on past it.
    font.Record().m_FontNames.push_back(String("DejaVu Sans"));
    EXPECT_TRUE(FontEngine::GetFontMetrics(*font.Record().m_FaceCache, font.Record().m_FontNames, 16, font.Record().m_FallbackFonts,
                                           ascent, lineHeight));
    EXPECT_GT(ascent, 10.0f);
}

TEST_F(FaceResolutionTest, WithoutAnyFaceOfTheNamesTheFallbackFamiliesGiveTheMetrics)
{
    // Installed before anything asks for the table, so the first scan already sees the file.
    Install("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "sans.ttf");
    // No face has this family, so the names give nothing and the engine's fallback families are
    // tried. Of those, only DejaVu Sans is installed here.
    test::MadeFont& font = MakeFont(nullptr, {"No Such Family"});
    font.Record().LoadFontData();
    const ReferenceMetrics reference = ReadWithFontTools("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_NEAR(font.Record().m_Ascent, reference.ascender * 16 / reference.unitsPerEM, 1e-4) << "DejaVu Sans is a fallback family";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
