// A font's own data as faces: bytes FreeType cannot open (the message, an empty cache, the
// default metrics still taken, a later call that succeeds once the bytes are sound), and a read
// that replaces the bytes of a font whose faces read them in place.
#include "Modules/TextRendering/Fonts/FontRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Modules/TextRendering/FontEngine/FaceResolution.h"
#include "Modules/TextRendering/FontEngine/FontFaceCache.h"
#include "Modules/TextRendering/FontEngine/OSFontTable.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

dynamic_array<char> FileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dynamic_array<char> array(kMemTempAlloc);
    array.assign(bytes.data(), bytes.data() + bytes.size());
    return array;
}

// Installed fonts: DejaVu Sans alone (a fallback family), undone with the test.
class FontDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Installed = m_Folder.Join("installed");
        std::filesystem::create_directories(m_Installed);
        std::filesystem::copy_file(kSans, m_Installed + "/sans.ttf");
        FontEngine::SetOSFontFolderForTesting(m_Installed.c_str());
        m_Font->m_FontSize = 16;
        m_Font.Record().m_ConvertCase = kFontConvertCaseDynamic;
    }
    void TearDown() override { FontEngine::SetOSFontFolderForTesting(nullptr); }

    test::TempFolder m_Folder;
    std::string m_Installed;
    test::MadeFont m_Font;
};

TEST_F(FontDataTest, BytesThatAreNoFontAreAnErrorAndTheNextCallTriesAgain)
{
    FontRecord& record = m_Font.Record();
    const char garbage[] = "this is not a font file at all";
    record.m_FontData.assign(garbage, garbage + sizeof(garbage));
    test::LogCapture log;
    record.LoadFontData();
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "Failed to load font from memory");
    EXPECT_EQ(log.Records()[0].type, kLogTypeError);
    EXPECT_EQ(log.Records()[0].instanceID, 0);
    // No face of the bytes: the cache holds only the installed fallback face the metrics came
    // from.
    EXPECT_FALSE(record.m_FaceCache->HoldsFontDataFaces());
    ASSERT_EQ(record.m_FaceCache->GetFaces().size(), 1u);
    EXPECT_STREQ(record.m_FaceCache->GetFaces().begin()->first.family.c_str(), "DejaVu Sans");
    EXPECT_TRUE(record.m_FontNames.empty());
    EXPECT_GT(record.m_Ascent, 10.0f) << "the metrics still come from the fallback families";
    EXPECT_GT(m_Font->m_LineSpacing, record.m_Ascent);

    record.m_FontData = FileBytes(kSerif);
    log.Clear();
    record.LoadFontData();
    EXPECT_TRUE(log.Records().empty());
    ASSERT_EQ(record.m_FontNames.size(), 1u);
    EXPECT_STREQ(record.m_FontNames[0].c_str(), "DejaVu Serif");
    EXPECT_TRUE(record.m_FaceCache->HoldsFontDataFaces());
    EXPECT_NE(record.m_FaceCache->FindOwn(FontFaceKey(String("DejaVu Serif"), kFontStyleNormal)), nullptr);
}

// The faces of a font's own data read those bytes in place: a read that replaces them gives the
// font a new, empty cache first (AddressSanitizer would see a face read the freed bytes).
TEST_F(FontDataTest, AReadThatReplacesTheBytesDropsTheFacesThatReadThem)
{
    FontRecord& record = m_Font.Record();
    record.m_FontData = FileBytes(kSans);
    record.LoadFontData();
    const FontFaceKey sans(String("DejaVu Sans"), kFontStyleNormal);
    ASSERT_NE(record.m_FaceCache->FindOwn(sans), nullptr);
    ASSERT_TRUE(record.m_FaceCache->HoldsFontDataFaces());

    test::MadeFont other;
    other->m_FontSize = 16;
    other.Record().m_ConvertCase = kFontConvertCaseDynamic;
    other.Record().m_FontData = FileBytes(kSerif);
    other.Record().m_FontNames.push_back(String("DejaVu Serif"));
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*other);
    ASSERT_EQ(test::ReadObjectBytes(bytes, *m_Font), bytes.size());
    EXPECT_TRUE(record.m_FaceCache->IsEmpty());
    EXPECT_FALSE(record.m_FaceCache->HoldsFontDataFaces());
    // The names now say Serif; whatever face answers reads live bytes.
    EXPECT_NE(FontEngine::FindFaceForCharacter(*record.m_FaceCache, record.m_FontNames, record.m_FallbackFonts, kFontStyleNormal, 'A'),
              nullptr);
    record.LoadFontData();
    EXPECT_NE(record.m_FaceCache->FindOwn(FontFaceKey(String("DejaVu Serif"), kFontStyleNormal)), nullptr);
}

TEST_F(FontDataTest, AReadOfAFontWhoseFacesAreInstalledOnesKeepsThem)
{
    FontRecord& record = m_Font.Record();
    record.m_FontNames.push_back(String("DejaVu Sans"));
    ASSERT_NE(FontEngine::FindFaceForCharacter(*record.m_FaceCache, record.m_FontNames, record.m_FallbackFonts, kFontStyleNormal, 'A'),
              nullptr);
    const FontFaceCache* cache = record.m_FaceCache;
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*m_Font);
    ASSERT_EQ(test::ReadObjectBytes(bytes, *m_Font), bytes.size());
    EXPECT_EQ(record.m_FaceCache, cache) << "faces of files read no bytes of the font";
    EXPECT_FALSE(record.m_FaceCache->IsEmpty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
