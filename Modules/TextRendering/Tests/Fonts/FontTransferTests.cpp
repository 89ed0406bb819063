// The stored form of Font against bytes a Python struct writer lays out from the font's field
// table (both byte orders), its type tree against rows written from that table, the upgrades of
// the tolerant read (older line spacing, descent, the legacy grid, old "CharacterInfo"), a
// dynamic font's table, and streams that are cut short or damaged.
#include "Modules/TextRendering/Fonts/Font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferPair.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::NodeRow;

// A file that cannot be opened gives an empty vector and no error, so a test that relies on the
// content has to check for that itself.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The read helpers take a dynamic_array, while the tests patch, cut and compare std::vector, which
// gtest can compare and print. This and ToVector convert between the two.
dynamic_array<uint8_t> ToArray(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> array(kMemTempAlloc);
    array.assign(bytes.data(), bytes.data() + bytes.size());
    return array;
}

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// The Python writer's files, made once for the program.
class WrittenFonts
{
public:
    static const WrittenFonts& Get()
    {
        // A function-local static: the writer runs on the first call to Get, and the folder with
        // its files lasts until the program ends, so tests may run in any order or alone.
        static WrittenFonts fonts;
        return fonts;
    }
    std::vector<uint8_t> File(const char* name) const { return ReadFile(m_Folder.Join(name)); }
    bool Made() const { return m_Made; }

private:
    WrittenFonts()
    {
        const test::ChildResult run = test::RunTextFixture("font_stream_writer.py", {m_Folder.Path()});
        // A writer that fails is reported in the test that happened to call Get first. Later tests
        // do not repeat that message; they see Made() false or get empty files.
        m_Made = run.exitCode == 0;
        if (!m_Made)
            ADD_FAILURE() << "font_stream_writer.py failed:\n" << run.output;
    }
    // Declared before m_Made and built before the constructor's body, which hands the folder's
    // path to the writer.
    test::TempFolder m_Folder;
    bool m_Made = false;
};

// The static font the writer lays out, as the font holds it.
void ExpectStaticFont(const Font& font)
{
    const FontRecord& record = font.GetRecord();
    EXPECT_STREQ(font.GetName(), "Stored Font");
    // The floats are compared exactly. Values such as 14.5 and -3.5 have exact binary forms, and
    // 0.1f is the same rounded float on both sides.
    EXPECT_EQ(font.m_LineSpacing, 14.5f);
    EXPECT_EQ(font.m_DefaultMaterial, 1234);
    EXPECT_EQ(font.m_FontSize, 16);
    EXPECT_EQ(font.m_Texture, 2468);
    EXPECT_EQ(record.m_AsciiStartOffset, 32);
    EXPECT_EQ(record.m_Tracking, 1.25f);
    EXPECT_EQ(record.m_CharacterSpacing, 2);
    EXPECT_EQ(record.m_CharacterPadding, 3);
    EXPECT_EQ(record.m_ConvertCase, kFontConvertCaseNone);
    // The entry count is asserted because the next lines index into the table; a failure ends this
    // function, though not the test that called it.
    ASSERT_EQ(record.m_CharacterRects.size(), 3u);
    const CharacterInfo& second = record.m_CharacterRects[1];
    EXPECT_EQ(second.index, 34);
    EXPECT_EQ(second.uv.x, 0.25f);
    EXPECT_EQ(second.uv.height, 0.25f);
    EXPECT_EQ(second.vert.x, 0.5f);
    EXPECT_EQ(second.vert.height, -12.0f);
    EXPECT_EQ(second.advance, 9.0f);
    EXPECT_TRUE(second.flipped);
    // The third entry proves the stride. An entry has 41 bytes of fields and takes 44 in the
    // stream, so a read that skipped the padding after "flipped" would find wrong values here.
    EXPECT_EQ(record.m_CharacterRects[2].index, 66);
    EXPECT_EQ(record.m_CharacterRects[2].advance, 7.25f);
    ASSERT_EQ(record.m_KerningValues.size(), 2u);
    EXPECT_EQ(record.m_KerningValues[0].left, 65);
    EXPECT_EQ(record.m_KerningValues[0].right, 86);
    EXPECT_EQ(record.m_KerningValues[0].value, -1.5f);
    EXPECT_EQ(record.m_KerningValues[1].left, 84);
    EXPECT_EQ(record.m_KerningValues[1].value, -0.75f);
    EXPECT_EQ(record.m_PixelScale, 0.1f);
    // Eleven bytes are not a multiple of four, so the ascent that follows reads right when the
    // padding byte after the data is skipped too.
    ASSERT_EQ(record.m_FontData.size(), 11u);
    EXPECT_EQ(record.m_FontData[0], 1);
    EXPECT_EQ(record.m_FontData[10], 11);
    EXPECT_EQ(record.m_Ascent, 12.0f);
    EXPECT_EQ(record.m_Descent, -3.5f);
    EXPECT_EQ(record.m_DefaultStyle, kFontStyleBold);
    ASSERT_EQ(record.m_FontNames.size(), 2u);
    EXPECT_STREQ(record.m_FontNames[0].c_str(), "Stored Sans");
    EXPECT_STREQ(record.m_FontNames[1].c_str(), "DejaVu Sans");
    ASSERT_EQ(record.m_FallbackFonts.size(), 1u);
    EXPECT_EQ(record.m_FallbackFonts[0], 3579);
    EXPECT_EQ(record.m_FontRenderingMode, kFontRenderingHinted);
    EXPECT_TRUE(record.m_UseLegacyBoundsCalculation);
}

TEST(FontTransfer, TheWrittenStaticFontReadsInBothByteOrdersAndWritesBackByteEqual)
{
    const WrittenFonts& files = WrittenFonts::Get();
    ASSERT_TRUE(files.Made());
    const std::vector<uint8_t> little = files.File("static-le.bin");
    const std::vector<uint8_t> big = files.File("static-be.bin");
    // A missing file would read as no bytes at all, and this stops the test before it compares
    // against nothing.
    ASSERT_FALSE(little.empty());

    test::MadeFont fromLittle(false);
    // The returned count equal to the size shows that the read consumed the whole stream and did
    // not stop before trailing fields.
    EXPECT_EQ(test::ReadObjectBytes(ToArray(little), *fromLittle), little.size());
    ExpectStaticFont(*fromLittle);
    EXPECT_EQ(ToVector(test::WriteObjectBytes(*fromLittle)), little);

    test::MadeFont fromBig(false);
    EXPECT_EQ(test::ReadObjectBytes<SwappedBinaryReadTransfer>(ToArray(big), *fromBig), big.size());
    ExpectStaticFont(*fromBig);
    // The font read from big-endian bytes is compared with the little-endian file: the byte order
    // belongs to the stream, and nothing of it stays in the font.
    EXPECT_EQ(ToVector(test::WriteObjectBytes(*fromBig)), little);
}

TEST(FontTransfer, TheTolerantReadUnderTheFontsOwnTreeReadsTheWrittenFont)
{
    const std::vector<uint8_t> little = WrittenFonts::Get().File("static-le.bin");
    test::MadeFont font(false);
    TypeTree tree;
    // The tree is built from the current font, so the stored and the current layout agree. The
    // tolerant read must then give the same values as the plain one, with no upgrade step changing
    // them.
    test::BuildObjectTypeTree(*font, tree);
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, ToArray(little), *font), little.size());
    ExpectStaticFont(*font);
    EXPECT_EQ(ToVector(test::WriteObjectBytes(*font)), little);
}

TEST(FontTransfer, AFontWithEveryListEmptyWritesBackByteEqual)
{
    const std::vector<uint8_t> empty = WrittenFonts::Get().File("empty-le.bin");
    test::MadeFont font(false);
    // With no elements, each list is just its count, so this covers the counts and the padding
    // around them without any entries between.
    EXPECT_EQ(test::ReadObjectBytes(ToArray(empty), *font), empty.size());
    EXPECT_TRUE(font.Record().m_CharacterRects.empty());
    EXPECT_TRUE(font.Record().m_FontNames.empty());
    EXPECT_EQ(ToVector(test::WriteObjectBytes(*font)), empty);
}

TEST(FontTransfer, ADynamicFontDiscardsTheTableItReadsAndWritesNone)
{
    const WrittenFonts& files = WrittenFonts::Get();
    const std::vector<uint8_t> withTable = files.File("dynamic-table-le.bin");
    test::MadeFont font(false);
    // The table is dropped but its bytes still have to be consumed. A read that jumped over the
    // entries without advancing would take them for the kerning count and the fields after it.
    EXPECT_EQ(test::ReadObjectBytes(ToArray(withTable), *font), withTable.size());
    EXPECT_TRUE(font.Record().IsDynamic());
    EXPECT_TRUE(font.Record().m_CharacterRects.empty()) << "a dynamic font keeps no stored table";
    // The expected bytes are another file of the writer, with the table empty, and not the input
    // that was just read.
    EXPECT_EQ(ToVector(test::WriteObjectBytes(*font)), files.File("dynamic-le.bin"));

    // A table a dynamic font holds at run time (its atlas's glyphs) is not written either.
    font.Record().m_CharacterRects.push_back(CharacterInfo());
    EXPECT_EQ(ToVector(test::WriteObjectBytes(*font)), files.File("dynamic-le.bin"));
}

// The tree's rows from the stored layout's table: field, type and meta flags, 0x4000 where the
// stream is padded after a field and 0x8000 on a node whose child is; PPtr parts 0x800001.
TEST(FontTransfer, TheTypeTreeFollowsTheStoredLayout)
{
    constexpr uint32_t kHidden = 0x1;
    constexpr uint32_t kAlign = 0x4000;
    constexpr uint32_t kChildAligns = 0x8000;
    // This value already contains the 0x1 bit, so the rows of reference parts do not add kHidden.
    constexpr uint32_t kPart = 0x800001;
    // A row is depth, field name, type, byte size and flags, in the order a walk visits parents
    // before children. Size -1 marks a node whose length varies. A fixed size is the sum of the
    // fields without trailing padding: 4 + 16 + 16 + 4 + 1 = 41 for "CharacterInfo", and 4 + 8 =
    // 12 for a reference.
    const std::vector<NodeRow> expected = {
        {0, "Base", "Font", -1, kChildAligns},
        {1, "m_Name", "string", -1, kChildAligns | kHidden},
        {2, "Array", "Array", -1, kAlign | kHidden},
        {3, "size", "int", 4, kHidden},
        {3, "data", "char", 1, kHidden},
        {1, "m_LineSpacing", "float", 4, 0},
        {1, "m_DefaultMaterial", "PPtr<Material>", 12, 0},
        {2, "m_FileID", "int", 4, kPart},
        {2, "m_PathID", "SInt64", 8, kPart},
        {1, "m_FontSize", "float", 4, kHidden},
        {1, "m_Texture", "PPtr<Texture>", 12, kAlign | kHidden},
        {2, "m_FileID", "int", 4, kPart},
        {2, "m_PathID", "SInt64", 8, kPart},
        {1, "m_AsciiStartOffset", "int", 4, 0},
        {1, "m_Tracking", "float", 4, 0},
        {1, "m_CharacterSpacing", "int", 4, 0},
        {1, "m_CharacterPadding", "int", 4, 0},
        {1, "m_ConvertCase", "int", 4, 0},
        {1, "m_CharacterRects", "vector", -1, kChildAligns},
        {2, "Array", "Array", -1, kAlign | kChildAligns},
        {3, "size", "int", 4, 0},
        {3, "data", "CharacterInfo", 41, kChildAligns},
        {4, "index", "unsigned int", 4, 0},
        {4, "uv", "Rectf", 16, 0},
        {5, "x", "float", 4, 0},
        {5, "y", "float", 4, 0},
        {5, "width", "float", 4, 0},
        {5, "height", "float", 4, 0},
        {4, "vert", "Rectf", 16, 0},
        {5, "x", "float", 4, 0},
        {5, "y", "float", 4, 0},
        {5, "width", "float", 4, 0},
        {5, "height", "float", 4, 0},
        {4, "advance", "float", 4, 0},
        {4, "flipped", "bool", 1, kAlign},
        {1, "m_KerningValues", "map", -1, kChildAligns | kHidden},
        {2, "Array", "Array", -1, kAlign | kHidden},
        {3, "size", "int", 4, kHidden},
        {3, "data", "pair", 8, kHidden},
        {4, "first", "pair", 4, kHidden},
        {5, "first", "UInt16", 2, kHidden},
        {5, "second", "UInt16", 2, kHidden},
        {4, "second", "float", 4, kHidden},
        {1, "m_PixelScale", "float", 4, kAlign | kHidden},
        {1, "m_FontData", "vector", -1, kAlign | kChildAligns | kHidden},
        {2, "Array", "Array", -1, kAlign | kHidden},
        {3, "size", "int", 4, kHidden},
        {3, "data", "char", 1, kHidden},
        {1, "m_Ascent", "float", 4, kHidden},
        {1, "m_Descent", "float", 4, kHidden},
        {1, "m_DefaultStyle", "unsigned int", 4, kHidden},
        {1, "m_FontNames", "vector", -1, kChildAligns | kHidden},
        {2, "Array", "Array", -1, kAlign | kChildAligns | kHidden},
        {3, "size", "int", 4, kHidden},
        {3, "data", "string", -1, kChildAligns | kHidden},
        {4, "Array", "Array", -1, kAlign | kHidden},
        {5, "size", "int", 4, kHidden},
        {5, "data", "char", 1, kHidden},
        {1, "m_FallbackFonts", "vector", -1, kAlign | kChildAligns | kHidden},
        {2, "Array", "Array", -1, kAlign | kHidden},
        {3, "size", "int", 4, kHidden},
        {3, "data", "PPtr<Font>", 12, kHidden},
        {4, "m_FileID", "int", 4, kPart},
        {4, "m_PathID", "SInt64", 8, kPart},
        {1, "m_FontRenderingMode", "int", 4, 0},
        {1, "m_UseLegacyBoundsCalculation", "bool", 1, kHidden},
    };
    test::MadeFont font;
    TypeTree tree;
    test::BuildObjectTypeTree(*font, tree);
    // The version is checked apart from the rows, which do not carry it. The upgrades for older
    // data depend on it, so a new stored layout has to change this number and the rows together.
    EXPECT_EQ(tree.Root().Node().version, 5);
    std::vector<NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    EXPECT_EQ(rows, expected);
    // "CharacterInfo" is version 2, its "uv" a version-2 "Rectf".
    TypeTreeCursor info = tree.Root().FirstChild();
    // The loop ends on an invalid cursor if the field is absent, and the assertion after it keeps
    // the test from reading such a cursor.
    while (info.IsValid() && std::strcmp(info.FieldName(), "m_CharacterRects") != 0)
        info = info.NextSibling();
    ASSERT_TRUE(info.IsValid());
    // From the vector down to its "Array", then to "size", and from there to its sibling "data",
    // which describes one entry.
    const TypeTreeCursor data = info.FirstChild().FirstChild().NextSibling();
    EXPECT_EQ(data.Node().version, 2);
    // The first child of the entry is "index", so its next sibling is "uv".
    EXPECT_EQ(data.FirstChild().NextSibling().Node().version, 2);
}

// ---- The stored size

// Offset of "m_FontSize" in the writer's static font: the name (4 + 11 + 1), the line spacing,
// the material reference.
constexpr size_t kFontSizeOffset = 16 + 4 + 12;

struct StoredSizeRow
{
    // The size is a float in the stream and an int32_t in the font, so a row pairs the stored
    // value with the integer the conversion must give.
    float stored;
    int32_t read;
};

TEST(FontTransfer, TheStoredSizeReadsTruncatedAndValuesNoIntHoldsReadAsZero)
{
    const std::vector<uint8_t> little = WrittenFonts::Get().File("static-le.bin");
    // The patch below writes four bytes at this offset; a missing or short file must stop the test
    // before that copy runs past the vector.
    ASSERT_GT(little.size(), kFontSizeOffset + 4);
    // -12.9 gives -12, so the conversion goes toward zero and not down. 2147483520 is the largest
    // float below 2^31 and still fits, while 2147483648 is 2^31 itself, one more than an int32_t
    // holds. In C++ the conversion of such a value, or of a NaN, is undefined, so the range has to
    // be tested before the cast.
    const StoredSizeRow rows[] = {
        {12.9f, 12},
        {-12.9f, -12},
        {0.5f, 0},
        {2147483520.0f, 2147483520},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {3.0e9f, 0},
        {-3.0e9f, 0},
        {2147483648.0f, 0},
    };
    for (const StoredSizeRow& row : rows)
    {
        SCOPED_TRACE(row.stored);
        std::vector<uint8_t> bytes = little;
        // The float is copied over the size in its raw form, which keeps the bit patterns of NaN
        // and the infinities.
        std::memcpy(bytes.data() + kFontSizeOffset, &row.stored, 4);
        test::MadeFont font(false);
        // An unusable size does not count as a damaged stream: the read still goes through to the
        // last byte.
        EXPECT_EQ(test::ReadObjectBytes(ToArray(bytes), *font), bytes.size());
        EXPECT_EQ(font->m_FontSize, row.read);
    }
}

// ---- Cut and damaged streams

TEST(FontTransfer, EveryCutOfTheStreamIsAnErrorAndTheFontKeepsItsValues)
{
    const std::vector<uint8_t> little = WrittenFonts::Get().File("static-le.bin");
    const std::vector<uint8_t> empty = WrittenFonts::Get().File("empty-le.bin");
    test::MadeFont font(false);
    ASSERT_EQ(test::ReadObjectBytes(ToArray(empty), *font), empty.size());
    // The name and the empty lists differ from the stored font's, so a value taken from a cut
    // stream would show in the comparison.
    font->SetName("Before");
    const std::vector<uint8_t> before = ToVector(test::WriteObjectBytes(*font));
    // Cut 0 is a stream without any bytes, and the last cut lacks just the final byte. The full
    // length is left out because it reads without error.
    for (size_t cut = 0; cut < little.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        // A new capture for this cut, so that a message from an earlier one cannot satisfy the
        // check.
        test::LogCapture log;
        const std::vector<uint8_t> part(little.begin(), little.begin() + static_cast<std::ptrdiff_t>(cut));
        test::ReadObjectBytes(ToArray(part), *font);
        EXPECT_TRUE(log.ContainsFor("cut short or damaged", font->GetInstanceID()));
        // The font is reused from cut to cut, so a read must change nothing until the whole stream
        // has proved good. Fields assigned as they arrive would leave the font half old and half
        // new.
        EXPECT_EQ(ToVector(test::WriteObjectBytes(*font)), before);
    }
}

// Offsets of the counts in the writer's static font.
size_t CharacterCountOffset() { return kFontSizeOffset + 4 + 12 + 5 * 4; }

TEST(FontTransfer, ACountLargerThanTheBytesLeftIsAnErrorAndChangesNothing)
{
    const std::vector<uint8_t> little = WrittenFonts::Get().File("static-le.bin");
    // The character table's count, then the kerning count after the three 44-byte entries.
    const size_t characterCount = CharacterCountOffset();
    // The character count sits at 32 + 4 + 12 + 20 = 68: the size's offset, the size, the texture
    // reference and five 4-byte fields. Three entries later the kerning count follows at 68 + 4 +
    // 132 = 204.
    const size_t kerningCount = characterCount + 4 + 3 * 44;
    int32_t check = 0;
    std::memcpy(&check, little.data() + characterCount, 4);
    // Finding the known counts 3 and 2 proves the offsets. If the layout moved, the test would
    // stop here and not damage some other field.
    ASSERT_EQ(check, 3);
    std::memcpy(&check, little.data() + kerningCount, 4);
    ASSERT_EQ(check, 2);
    for (const size_t offset : {characterCount, kerningCount})
    {
        // A negative count, one that is merely too large for this stream, and the largest int32_t,
        // which overflows 32 bits when multiplied by an entry's size. The count has to be held
        // against the bytes left before anything is allocated or read.
        for (const int32_t count : {-1, 1000, 0x7FFFFFFF})
        {
            SCOPED_TRACE(testing::Message() << offset << " " << count);
            std::vector<uint8_t> bytes = little;
            std::memcpy(bytes.data() + offset, &count, 4);
            test::MadeFont font;
            // The stored name is "Stored Font" and comes first in the stream, well before the
            // damaged count, so a read that kept its early fields would lose "Kept".
            font->SetName("Kept");
            const std::vector<uint8_t> before = ToVector(test::WriteObjectBytes(*font));
            test::LogCapture log;
            test::ReadObjectBytes(ToArray(bytes), *font);
            EXPECT_TRUE(log.ContainsFor("cut short or damaged", font->GetInstanceID()));
            EXPECT_EQ(ToVector(test::WriteObjectBytes(*font)), before);
        }
    }
}

// ---- Older versions, through the tolerant read

// "CharacterInfo" as older data stores it: version 1 with its advance named "width".
struct OldCharacterInfo
{
    // The type tree describes an array by one default element: the version is the layout's.
    static inline int s_Version = 1;
    uint32_t index = 0;
    Rectf uv;
    Rectf vert;
    float width = 0.0f;
    bool flipped = false;

    static constexpr const char* kTypeName = "CharacterInfo";
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is shared by all entries and not held in one, so a test sets it before the
        // layout is turned into a tree and bytes.
        transfer.SetVersion(s_Version);
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        // The current entry calls this field "advance". Storing it as "width" is what makes the
        // read go through its handling of the older name.
        transfer.Transfer(width, "width");
        transfer.Transfer(flipped, "flipped");
        // Pads the single byte of "flipped", so that an old entry takes 44 bytes just as a current
        // one does.
        transfer.Align();
    }
};

// A Font of an older version, as that version stored it: no "m_Descent" up to version 4, the
// grid fields after "m_FontRenderingMode" up to version 3.
struct OldFontLayout
{
    // Selects which fields Transfer writes as well as the version it records, so a test sets it
    // before the layout is passed to ReadOld.
    int version = 4;
    String name{"Old Font"};
    float lineSpacing = 14.0f;
    PPtr<Material> material;
    float fontSize = 16.0f;
    PPtr<Texture> texture;
    int32_t asciiStartOffset = 0;
    dynamic_array<OldCharacterInfo> characters{kMemTempAlloc};
    float ascent = 10.0f;
    float descent = -2.0f;
    int32_t renderingMode = 0;
    // The counts and kerning below are stored when this is true and the version is at most 3;
    // otherwise setting them has no effect on the bytes.
    bool gridFont = false;
    int32_t countX = 0;
    int32_t countY = 0;
    // Pairs of a character code and the advance of its grid cell. The list may name a code more
    // than once.
    dynamic_array<TransferPair<int32_t, float>> perCharacterKerning{kMemTempAlloc};
    bool legacyBounds = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Fields of the current font that are not listed here, such as the tracking, the font data
        // and the names, are absent from the stored tree, so these tests also exercise a read with
        // missing fields.
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(fontSize, "m_FontSize");
        transfer.Transfer(texture, "m_Texture");
        transfer.Align();
        transfer.Transfer(asciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(characters, "m_CharacterRects");
        transfer.Transfer(ascent, "m_Ascent");
        // Data of versions 1 to 4 holds no descent. A value set in the member is then not written,
        // and the font has to compute its own.
        if (version >= 5)
            transfer.Transfer(descent, "m_Descent");
        transfer.Transfer(renderingMode, "m_FontRenderingMode");
        if (version <= 3)
        {
            transfer.Transfer(gridFont, "m_GridFont");
            transfer.Align();
            // The tree and the bytes come from this same function, so a font without a grid has
            // the three fields in neither.
            if (gridFont)
            {
                transfer.Transfer(countX, "m_FontCountX");
                transfer.Transfer(countY, "m_FontCountY");
                transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
            }
        }
        transfer.Transfer(legacyBounds, "m_UseLegacyBoundsCalculation");
    }
};

void ReadOld(OldFontLayout& layout, Font& font)
{
    // Makes the type tree and the bytes from one layout under the type name "Font", standing for a
    // stored object that brings its own description.
    test::StoredLayoutImage<OldFontLayout> image(layout, "Font");
    // The full size must be consumed even where the stored layout has fields the current one
    // lacks, such as the grid's.
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, font), image.bytes.size());
}

TEST(FontUpgrade, VersionOneLineSpacingGainsOne)
{
    // Version 2 is the control: the same 0.5 stays 0.5 there, while version 1 reads as 0.5 + 1 =
    // 1.5.
    for (const int version : {1, 2})
    {
        SCOPED_TRACE(version);
        OldFontLayout layout;
        layout.version = version;
        layout.lineSpacing = 0.5f;
        test::MadeFont font;
        ReadOld(layout, *font);
        EXPECT_EQ(font->m_LineSpacing, version == 1 ? 1.5f : 0.5f);
    }
}

TEST(FontUpgrade, UpToVersionFourTheDescentIsAscentLessLineSpacing)
{
    struct Row
    {
        int version;
        float descent;
    };
    // Version 1 gives 10 - (14 + 1) = -5, version 4 gives 10 - 14 = -4, and version 5 keeps its
    // stored -2. The first row fixes the order of the upgrades: the line spacing gains its one
    // before the descent is taken from it.
    for (const Row row : {Row{1, -5.0f}, Row{4, -4.0f}, Row{5, -2.0f}})
    {
        SCOPED_TRACE(row.version);
        OldFontLayout layout;
        layout.version = row.version;
        layout.ascent = 10.0f;
        layout.lineSpacing = 14.0f;
        layout.descent = -2.0f;
        test::MadeFont font;
        ReadOld(layout, *font);
        EXPECT_EQ(font.Record().m_Ascent, 10.0f);
        // Version 1's line spacing is 15 by then.
        EXPECT_EQ(font.Record().m_Descent, row.descent);
        // This is the last field stored, and a constructed font has it false, so true shows that
        // the read stayed in step up to the end.
        EXPECT_TRUE(font.Record().m_UseLegacyBoundsCalculation);
    }
}

TEST(FontUpgrade, TheFontSizeOfOlderDataReadsTruncated)
{
    OldFontLayout layout;
    // The same truncation as in the plain read, here reached through the tolerant one.
    layout.fontSize = 12.9f;
    test::MadeFont font;
    ReadOld(layout, *font);
    EXPECT_EQ(font->m_FontSize, 12);
}

TEST(FontUpgrade, AnOldCharacterInfoTakesItsAdvanceFromTheQuadAndANewOneFromWidth)
{
    for (const int version : {1, 2})
    {
        SCOPED_TRACE(version);
        OldFontLayout layout;
        // Set before ReadOld, which builds the tree from it; the entry's own fields are the same
        // in both rounds.
        OldCharacterInfo::s_Version = version;
        OldCharacterInfo old;
        old.index = 7;
        // The quad is 6 wide and the stored width is 9, so the advance tells which of the two it
        // was taken from.
        old.vert = Rectf(0.0f, 4.0f, 6.0f, -4.0f);
        old.width = 9.0f;
        layout.characters.push_back(old);
        test::MadeFont font;
        ReadOld(layout, *font);
        // The version is static and outlives the test. It goes back to 1 before the first ASSERT,
        // since a failure there returns at once and would leave 2 to the tests that follow.
        OldCharacterInfo::s_Version = 1;
        ASSERT_EQ(font.Record().m_CharacterRects.size(), 1u);
        const CharacterInfo& info = font.Record().m_CharacterRects[0];
        EXPECT_EQ(info.index, 7);
        if (version == 1)
            EXPECT_EQ(info.advance, 6.0f) << "a version-1 entry's advance is its quad's width";
        else
            EXPECT_EQ(info.advance, 9.0f) << "\"width\" is read as \"advance\"";
        // The fields that are not stored keep their defaults.
        EXPECT_EQ(info.size, 0);
        EXPECT_EQ(info.style, kFontStyleNormal);
        EXPECT_EQ(info.scale, 1.0f);
        EXPECT_EQ(info.lastUsedFrame, 0);
    }
}

// A texture whose image is width texels wide, deleted with the scope.
class MadeTexture
{
public:
    explicit MadeTexture(int32_t width) : texture(test::ProduceForTest<Texture2D>())
    {
        texture->Reset();
        // Width 0 makes a texture object without an image, which the last test needs for a
        // reference that resolves but has no width to divide by.
        if (width > 0)
        {
            EXPECT_TRUE(texture->InitTexture(width, width, kTexFormatAlpha8, kTexture2DCreateNone, 1, 1, 0));
        }
    }
    ~MadeTexture() { Object::Delete(texture); }
    // The destructor deletes the texture, so a copy would delete it twice.
    MadeTexture(const MadeTexture&) = delete;
    MadeTexture& operator=(const MadeTexture&) = delete;
    Texture2D* texture;
};

TEST(FontUpgrade, AVersionThreeGridOfTwoByTwoCellsBecomesFourCharactersOfItsTexture)
{
    // Declared before the font, so it is destroyed after the font that refers to it.
    MadeTexture texture(64);
    OldFontLayout layout;
    layout.version = 3;
    layout.lineSpacing = 1.5f;
    layout.texture = texture.texture;
    layout.gridFont = true;
    layout.countX = 2;
    layout.countY = 2;
    test::MadeFont font;
    ReadOld(layout, *font);
    FontRecord& record = font.Record();
    // After the read alone the scale is still a negative number and the quads measure one cell,
    // not texels. The awake below turns both into their final values.
    EXPECT_EQ(record.m_PixelScale, -2.0f);
    ASSERT_EQ(record.m_CharacterRects.size(), 4u);
    // Cells run left to right from the top row, while v grows upward. Cell 0 is therefore at v = 1
    // - 1/2 = 0.5, and cell 2, the first of the lower row, at v = 0.
    const Rectf expectedUV[4] = {{0.0f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const CharacterInfo& info = record.m_CharacterRects[static_cast<size_t>(i)];
        EXPECT_EQ(info.index, i);
        EXPECT_EQ(info.uv.x, expectedUV[i].x);
        EXPECT_EQ(info.uv.y, expectedUV[i].y);
        EXPECT_EQ(info.uv.width, expectedUV[i].width);
        EXPECT_EQ(info.uv.height, expectedUV[i].height);
        EXPECT_EQ(info.vert.width, 1.0f);
        EXPECT_EQ(info.vert.height, -1.0f);
        EXPECT_EQ(info.advance, 1.0f);
    }

    font->AwakeFromLoad(kAwakeModeLoadedFromFile);
    // Two cells across 64 texels give 2 / 64 = 0.03125.
    EXPECT_EQ(record.m_PixelScale, 0.03125f);
    for (const CharacterInfo& info : record.m_CharacterRects)
    {
        EXPECT_EQ(info.vert.x, 0.0f);
        EXPECT_EQ(info.vert.y, 0.0f);
        // One cell unit divided by the scale is 1 / 0.03125 = 32 texels, half of the texture; the
        // height keeps its negative sign.
        EXPECT_EQ(info.vert.width, 32.0f);
        EXPECT_EQ(info.vert.height, -32.0f);
        EXPECT_EQ(info.advance, 32.0f);
    }
    EXPECT_EQ(font->m_LineSpacing, 48.0f);
}

TEST(FontUpgrade, TheLastGridKerningEntryOfACellGivesItsAdvance)
{
    OldFontLayout layout;
    layout.version = 3;
    layout.asciiStartOffset = 32;
    layout.gridFont = true;
    layout.countX = 3;
    layout.countY = 1;
    // Cell 1 is named twice, cell 2 once; code 10 and code 100 name no cell.
    for (const auto& [code, advance] :
         {std::pair{33, 0.25f}, std::pair{34, 0.5f}, std::pair{33, 0.75f}, std::pair{10, 9.0f}, std::pair{100, 9.0f}})
    {
        // A code names the cell at code - 32: 33 is cell 1 and 34 is cell 2. Code 10 gives -22 and
        // code 100 gives 68, both outside the three cells, and must be passed over without a write
        // beyond the table.
        TransferPair<int32_t, float> entry;
        entry.first = code;
        entry.second = advance;
        layout.perCharacterKerning.push_back(entry);
    }
    test::MadeFont font;
    ReadOld(layout, *font);
    ASSERT_EQ(font.Record().m_CharacterRects.size(), 3u);
    // No entry names cell 0, so it keeps the advance of one cell. The font is not awakened here,
    // and the advances are still in cells.
    EXPECT_EQ(font.Record().m_CharacterRects[0].advance, 1.0f);
    // Cell 1 gets 0.25 first and 0.75 later in the list, and the later entry stands.
    EXPECT_EQ(font.Record().m_CharacterRects[1].advance, 0.75f);
    EXPECT_EQ(font.Record().m_CharacterRects[2].advance, 0.5f);
}

TEST(FontUpgrade, AGridWhoseCountsMakeNoTextureIsAnErrorWithoutCells)
{
    struct Row
    {
        int32_t x;
        int32_t y;
    };
    // Zero and negative counts, a positive pair that makes 90000 cells, and 0x10000 by 0x10000,
    // whose product 2^32 wraps to 0 in 32 bits. A check on a 32-bit product alone would miss the
    // last one.
    for (const Row row : {Row{0, 4}, Row{4, 0}, Row{-2, 4}, Row{4, -2}, Row{300, 300}, Row{0x10000, 0x10000}})
    {
        SCOPED_TRACE(testing::Message() << row.x << " x " << row.y);
        OldFontLayout layout;
        layout.name = "Grid Font";
        layout.version = 3;
        layout.gridFont = true;
        layout.countX = row.x;
        layout.countY = row.y;
        layout.legacyBounds = true;
        test::MadeFont font;
        // Taken before the read, so the test compares against the font's own starting scale and
        // does not depend on its value.
        const float pixelScale = font.Record().m_PixelScale;
        test::LogCapture log;
        ReadOld(layout, *font);
        // The message has to contain the stored name and carry the font's ID, so the name must be
        // read by the time the grid is refused.
        EXPECT_TRUE(log.ContainsFor("Grid Font", font->GetInstanceID()));
        EXPECT_TRUE(font.Record().m_CharacterRects.empty());
        EXPECT_EQ(font.Record().m_PixelScale, pixelScale);
        // The flag lies behind the grid's fields in the stream. Refusing the grid must still
        // consume them, or this would read from the wrong place.
        EXPECT_TRUE(font.Record().m_UseLegacyBoundsCalculation) << "the rest is read";
    }
}

TEST(FontUpgrade, AGridOnATextureWithoutWidthOrWithoutTextureTakesPixelScaleOne)
{
    // With the texture, the reference resolves but the width is 0; without it, the reference stays
    // empty. Both rounds must end the same way.
    for (const bool withTexture : {true, false})
    {
        SCOPED_TRACE(withTexture);
        MadeTexture texture(0);
        OldFontLayout layout;
        layout.version = 3;
        layout.lineSpacing = 2.0f;
        if (withTexture)
            layout.texture = texture.texture;
        layout.gridFont = true;
        layout.countX = 2;
        layout.countY = 1;
        test::MadeFont font;
        ReadOld(layout, *font);
        font->AwakeFromLoad(kAwakeModeLoadedFromFile);
        // Two cells over a width of 0 would make an infinite scale. With 1 in its place, the quads
        // and the line spacing keep the numbers they were stored with.
        EXPECT_EQ(font.Record().m_PixelScale, 1.0f);
        ASSERT_EQ(font.Record().m_CharacterRects.size(), 2u);
        EXPECT_EQ(font.Record().m_CharacterRects[0].vert.width, 1.0f);
        EXPECT_EQ(font->m_LineSpacing, 2.0f);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
