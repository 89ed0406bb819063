/*
 * Feeds the RGBX loader with files from two sources: ones put together word by word with Tag and
 * Bytes, and one from the GI data writer. The handmade files pin down the chunk layout and the
 * ways it can be broken; the writer's file shows that writer and loader agree. Textures come from
 * Create and are given back with Release.
 */
#include "PlatformLayers/Enlighten/GeoRGBXTexture.h"

#include "PlatformLayers/Enlighten/Tests/Fixtures/PatchSceneFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace MORIX_TEST_LOCAL
{
// Writes each word lowest byte first whatever the host's order, so 0x44332211 becomes 11 22 33 44.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int b = 0; b < 4; ++b)
            out.push_back(uint8_t(w >> (8 * b)));
    return out;
}

// Takes the four letters in the host's byte order; on a little-endian host Bytes then writes them
// back in reading order.
uint32_t Tag(const char* text)
{
    uint32_t value;
    memcpy(&value, text, 4);
    return value;
}

// The FORM length counts everything after itself: 4 for the type, 12 for NOTE, 16 for HEAD and 16
// for TEXL, which makes 48.
TEST(GeoRGBXTexture, LoadsAHandWrittenFileAndSkipsUnknownChunks)
{
    // FORM (size 40) RGBX, NOTE (4 bytes), HEAD 2 x 1, TEXL 8 bytes.
    std::vector<uint8_t> file =
        Bytes({Tag("FORM"), 48, Tag("RGBX"), Tag("NOTE"), 4, 0x01020304u, Tag("HEAD"), 8, 2, 1, Tag("TEXL"), 8, 0x44332211u, 0x88776655u});
    Geo::MemoryInputStream stream(file.data(), file.size());
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    ASSERT_TRUE(texture->Load(stream, -1));
    EXPECT_EQ(texture->GetWidth(), 2);
    EXPECT_EQ(texture->GetHeight(), 1);
    EXPECT_EQ(texture->GetTexels()[0], 0x11);
    EXPECT_EQ(texture->GetTexels()[7], 0x88);
    texture->Release();
}

TEST(GeoRGBXTexture, DamagedFilesFailWithoutReadingPastTheirChunks)
{
    // An intact file with one texel has a FORM length of 4 + 16 + 12 = 32. The cases depart from
    // that: a length of 28 cuts into the TEXL chunk, a 2 x 1 head needs 8 texel bytes but finds 4,
    // and 0xffffffff is a width of -1 when read as signed.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"not a FORM", Bytes({Tag("LIST"), 28, Tag("RGBX"), Tag("HEAD"), 8, 1, 1, Tag("TEXL"), 4, 0})},
        {"another form type", Bytes({Tag("FORM"), 32, Tag("RGBA"), Tag("HEAD"), 8, 1, 1, Tag("TEXL"), 4, 0})},
        {"texels before the head", Bytes({Tag("FORM"), 32, Tag("RGBX"), Tag("TEXL"), 4, 0, Tag("HEAD"), 8, 1, 1})},
        {"texels of another size", Bytes({Tag("FORM"), 32, Tag("RGBX"), Tag("HEAD"), 8, 2, 1, Tag("TEXL"), 4, 0})},
        {"chunk past the FORM", Bytes({Tag("FORM"), 28, Tag("RGBX"), Tag("HEAD"), 8, 1, 1, Tag("TEXL"), 4, 0})},
        {"file cut short", Bytes({Tag("FORM"), 32, Tag("RGBX"), Tag("HEAD"), 8, 1, 1, Tag("TEXL"), 4})},
        {"no texels", Bytes({Tag("FORM"), 20, Tag("RGBX"), Tag("HEAD"), 8, 1, 1})},
        {"negative width", Bytes({Tag("FORM"), 32, Tag("RGBX"), Tag("HEAD"), 8, 0xffffffffu, 1, Tag("TEXL"), 4, 0})},
    };
    for (const Case& c : cases)
    {
        Geo::MemoryInputStream stream(c.bytes.data(), c.bytes.size());
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        int errors = 0;
        // Counting the calls shows that a failed load reports exactly one error, neither silent
        // nor repeated.
        Geo::SetErrorHandler([](Geo::Severity, const char*, void* count) { ++*static_cast<int*>(count); }, &errors);
        EXPECT_FALSE(texture->Load(stream, -1)) << c.name;
        EXPECT_EQ(texture->GetTexels(), nullptr) << c.name;
        EXPECT_EQ(errors, 1) << c.name;
        // The handler holds the address of this round's local counter, so it must be removed
        // before the counter goes out of scope.
        Geo::SetErrorHandler(nullptr, nullptr);
        texture->Release();
    }
}

TEST(GeoRGBXTexture, LoadsTheWritersFile)
{
    PatchSceneFixture::LoadedScene s("closed_box");
    ASSERT_TRUE(s.ok);
    std::vector<uint8_t> file = GIDataWriter::RgbxTextureBytes(s.system);
    Geo::MemoryInputStream stream(file.data(), file.size());
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    ASSERT_TRUE(texture->Load(stream, -1));
    EXPECT_EQ(texture->GetWidth(), s.system.width);
    EXPECT_EQ(texture->GetHeight(), s.system.height);
    texture->Release();
}
} // namespace MORIX_TEST_LOCAL
