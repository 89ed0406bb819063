// A dynamic font's alpha texture read back from the OpenGL device (llvmpipe) after requests that
// place glyphs, grow the texture and rebuild it: every placed block must hold FreeType's own
// bitmap of its glyph (Tests/Fixtures/glyph_bitmaps.py renders it from the font file), turned
// where the atlas flipped it, at (padding, padding), and every other byte must be 0. On the
// CPU-image path the texture's image is held to the same bytes as the device's copy.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontRecord.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint32_t kReadFramebuffer = 0x8CA8;
constexpr uint32_t kReadFramebufferBinding = 0x8CAA;

struct PeerGlyph
{
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<uint8_t> bytes;
};
using PeerGlyphs = std::map<std::pair<int32_t, int32_t>, PeerGlyph>;

// FreeType's bitmaps of the (code, size) pairs; empty when the peer failed.
PeerGlyphs PeerBitmaps(const std::vector<std::pair<int32_t, int32_t>>& keys)
{
    std::vector<std::string> arguments = {kDejaVuSans};
    for (const auto& [code, size] : keys)
        arguments.push_back(std::to_string(code) + ":" + std::to_string(size));
    const test::ChildResult peer = test::RunTextFixture("glyph_bitmaps.py", arguments);
    EXPECT_EQ(peer.exitCode, 0) << peer.output;
    PeerGlyphs glyphs;
    std::istringstream lines(peer.output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream in(line);
        int32_t code = 0;
        int32_t size = 0;
        PeerGlyph glyph;
        if (!(in >> code >> size >> glyph.width >> glyph.rows))
            continue;
        int value = 0;
        while (in >> value)
            glyph.bytes.push_back(static_cast<uint8_t>(value));
        EXPECT_EQ(glyph.bytes.size(), static_cast<size_t>(glyph.width) * glyph.rows) << line.substr(0, 40);
        glyphs[{code, size}] = std::move(glyph);
    }
    EXPECT_EQ(glyphs.size(), keys.size());
    return glyphs;
}

// The texture the atlas must hold: zeros, and each placed glyph's peer bitmap inside its block
// (found from the entry's uv: x, y at the top with a negative height). A glyph wider than high
// is stored turned: source pixel (column i, row j) at (column rows - 1 - j, row width - 1 - i).
// Blocks whose size is not the peer's bitmap's are counted in wrongBlocks.
std::vector<uint8_t> ExpectedAtlas(const FontRecord& record, int32_t& wrongBlocks)
{
    const int32_t width = static_cast<int32_t>(record.m_TextureWidth);
    const int32_t height = static_cast<int32_t>(record.m_TextureHeight);
    std::vector<std::pair<int32_t, int32_t>> keys;
    for (const CharacterInfo& info : record.m_CharacterRects)
        keys.emplace_back(info.index + record.m_AsciiStartOffset, info.size);
    const PeerGlyphs peers = PeerBitmaps(keys);
    std::vector<uint8_t> expected(static_cast<size_t>(width) * height, 0);
    const int32_t p = record.m_CharacterPadding;
    wrongBlocks = 0;
    for (const CharacterInfo& info : record.m_CharacterRects)
    {
        const auto found = peers.find({info.index + record.m_AsciiStartOffset, info.size});
        if (found == peers.end())
        {
            ++wrongBlocks;
            continue;
        }
        const PeerGlyph& glyph = found->second;
        const int32_t x0 = static_cast<int32_t>(std::lround(info.uv.x * static_cast<float>(width)));
        const int32_t y0 = static_cast<int32_t>(std::lround((info.uv.y + info.uv.height) * static_cast<float>(height)));
        const int32_t blockWidth = static_cast<int32_t>(std::lround(info.uv.width * static_cast<float>(width))) - 2 * p;
        const int32_t blockHeight = static_cast<int32_t>(std::lround(-info.uv.height * static_cast<float>(height))) - 2 * p;
        const bool turn = glyph.rows < glyph.width;
        if (glyph.bytes.empty())
            continue;
        if (turn != info.flipped || blockWidth != (turn ? glyph.rows : glyph.width) || blockHeight != (turn ? glyph.width : glyph.rows))
        {
            ++wrongBlocks;
            continue;
        }
        for (int32_t j = 0; j < glyph.rows; ++j)
        {
            for (int32_t i = 0; i < glyph.width; ++i)
            {
                const int32_t column = turn ? glyph.rows - 1 - j : i;
                const int32_t row = turn ? glyph.width - 1 - i : j;
                const int32_t x = x0 + p + column;
                const int32_t y = y0 + p + row;
                if (x >= 0 && x < width && y >= 0 && y < height)
                    expected[static_cast<size_t>(y) * width + x] = glyph.bytes[static_cast<size_t>(j) * glyph.width + i];
                else
                    ++wrongBlocks;
            }
        }
    }
    return expected;
}

// Bytes that differ, with the first few named.
int32_t Differences(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int32_t width, std::string& where)
{
    int32_t count = 0;
    for (size_t k = 0; k < actual.size() && k < expected.size(); ++k)
    {
        if (actual[k] == expected[k])
            continue;
        if (++count <= 5)
            where += " (" + std::to_string(k % width) + ", " + std::to_string(k / width) + "): " + std::to_string(actual[k]) + " not " +
                     std::to_string(expected[k]);
    }
    return count + (actual.size() == expected.size() ? 0 : 1);
}

class FontAtlasGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        m_ThroughImage = GraphicsCapabilitiesInstance().updatesDynamicTexturesThroughImage;
        TextMeshGenerator::ClearCache();
    }
    void TearDown() override
    {
        if (m_Font != nullptr)
        {
            Object::Delete(PPtr<Object>::FromInstanceID(m_Font->m_Texture).Get());
            Object::Delete(m_Font);
        }
        TextMeshGenerator::ClearCache();
        GraphicsCapabilitiesInstance().updatesDynamicTexturesThroughImage = m_ThroughImage;
        GLSceneTest::TearDown();
    }

    // A dynamic font over the DejaVu Sans file's bytes, as the built-in default font is made.
    FontRecord& MakeFont()
    {
        std::ifstream file(kDejaVuSans, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty()) << kDejaVuSans;
        Texture2D* texture = test::ProduceForTest<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(16, 16, kTexFormatAlpha8, kTexture2DCreateNone, 1, 1, 0));
        m_Font = test::ProduceForTest<Font>();
        m_Font->Reset();
        m_Font->SetName("Atlas");
        m_Font->m_FontSize = 16;
        m_Font->m_Texture = texture->GetInstanceID();
        FontRecord& record = m_Font->GetRecord();
        record.m_ConvertCase = kFontConvertCaseDynamic;
        record.m_FontNames.push_back(String("Atlas"));
        record.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        m_Font->AwakeFromLoad(kAwakeModeLoadedFromFile);
        return record;
    }
    Texture2D& FontTexture() const { return *PPtr<Texture2D>::FromInstanceID(m_Font->m_Texture).Get(); }

    // The device's copy of the texture, its red channel (the alpha texture is R8 with a swizzle
    // on ES 3.0), read through a framebuffer; rows in the order they were uploaded.
    std::vector<uint8_t> ReadBack(int32_t width, int32_t height)
    {
        const TextureGLES* record = FindTextureGLES(FontTexture().GetTextureID());
        EXPECT_TRUE(record != nullptr && record->name != 0);
        if (record == nullptr || record->name == 0)
            return {};
        EXPECT_EQ(record->width, width);
        EXPECT_EQ(record->height, height);
        int32_t previous = 0;
        gl().GetIntegerv(kReadFramebufferBinding, &previous);
        uint32_t framebuffer = 0;
        gl().GenFramebuffers(1, &framebuffer);
        gl().BindFramebuffer(kReadFramebuffer, framebuffer);
        gl().FramebufferTexture2D(kReadFramebuffer, test::gl::kColorAttachment0, test::gl::kTexture2D, record->name, 0);
        EXPECT_EQ(gl().CheckFramebufferStatus(kReadFramebuffer), test::gl::kFramebufferComplete);
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        gl().ReadPixels(0, 0, width, height, test::gl::kRGBA, test::gl::kUnsignedByte, rgba.data());
        gl().BindFramebuffer(kReadFramebuffer, static_cast<uint32_t>(previous));
        gl().DeleteFramebuffers(1, &framebuffer);
        EXPECT_EQ(gl().GetError(), test::gl::kNoError);
        std::vector<uint8_t> red(static_cast<size_t>(width) * height);
        for (size_t k = 0; k < red.size(); ++k)
            red[k] = rgba[k * 4];
        return red;
    }

    // The texture, read back from the device and (on the CPU-image path) from its image, against
    // the peer's bitmaps in the atlas's blocks.
    void ExpectAtlasHoldsPeerBitmaps(const FontRecord& record, bool throughImage)
    {
        const int32_t width = static_cast<int32_t>(record.m_TextureWidth);
        const int32_t height = static_cast<int32_t>(record.m_TextureHeight);
        ASSERT_FALSE(record.m_CharacterRects.empty());
        int32_t wrongBlocks = 0;
        const std::vector<uint8_t> expected = ExpectedAtlas(record, wrongBlocks);
        EXPECT_EQ(wrongBlocks, 0) << "blocks whose size, turn or place is not the peer bitmap's";
        int32_t ink = 0;
        for (uint8_t value : expected)
            ink += value != 0 ? 1 : 0;
        ASSERT_GT(ink, 100) << "the peer placed too little ink to tell a cleared texture apart";
        std::string where;
        EXPECT_EQ(Differences(ReadBack(width, height), expected, width, where), 0) << "device copy:" << where;
        if (!throughImage)
            return;
        ImageBuffer image;
        ASSERT_TRUE(FontTexture().GetWritableImage(image, 0, 0));
        ASSERT_EQ(image.GetWidth(), width);
        ASSERT_EQ(image.GetHeight(), height);
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height);
        const uint8_t* data = static_cast<const uint8_t*>(image.GetData());
        for (int32_t y = 0; y < height; ++y)
        {
            for (int32_t x = 0; x < width; ++x)
                bytes[static_cast<size_t>(y) * width + x] = data[static_cast<size_t>(y) * image.GetRowBytes() + x];
        }
        where.clear();
        EXPECT_EQ(Differences(bytes, expected, width, where), 0) << "image:" << where;
    }

    Font* m_Font = nullptr;
    bool m_ThroughImage = false;
};

std::vector<uint16_t> Units(const std::string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

// Glyphs at 16 (the dashes and the underscore are wider than high: stored turned), then 158
// glyphs at 60 that overflow 256 x 256, so the texture grows and everything is placed anew, then
// a reset at that size and two glyphs, whose cleared texture holds those two alone.
TEST_F(FontAtlasGLTest, PlacedGrownAndRebuiltAtlasesHoldFreeTypesBitmaps)
{
    for (const bool throughImage : {false, true})
    {
        SCOPED_TRACE(throughImage ? "through the CPU image" : "through region uploads");
        GraphicsCapabilitiesInstance().updatesDynamicTexturesThroughImage = throughImage;
        test::ScopedRenderedFrames frames;
        FontRecord& record = MakeFont();
        ASSERT_EQ(record.m_TextureWidth, 256u);
        ASSERT_EQ(record.m_TextureHeight, 256u);
        const std::vector<uint16_t> first = Units("Hello, Atlas - _ = ~ Wg");
        ASSERT_TRUE(record.RequestCharacters(first.data(), static_cast<int32_t>(first.size()), 16, kFontStyleNormal, nullptr, 1.0f));
        bool anyFlipped = false;
        for (const CharacterInfo& info : record.m_CharacterRects)
            anyFlipped = anyFlipped || info.flipped;
        EXPECT_TRUE(anyFlipped) << "no glyph was stored turned";
        ExpectAtlasHoldsPeerBitmaps(record, throughImage);

        std::vector<uint16_t> many;
        for (uint16_t code = 0x21; code < 0x21 + 94; ++code)
            many.push_back(code);
        for (uint16_t code = 0x410; code < 0x410 + 64; ++code)
            many.push_back(code);
        ASSERT_TRUE(record.RequestCharacters(many.data(), static_cast<int32_t>(many.size()), 60, kFontStyleNormal, nullptr, 1.0f));
        EXPECT_GT(uint64_t(record.m_TextureWidth) * record.m_TextureHeight, 256u * 256u) << "the texture did not grow";
        EXPECT_EQ(FontTexture().GetDataWidth(), static_cast<int32_t>(record.m_TextureWidth));
        EXPECT_EQ(FontTexture().GetDataHeight(), static_cast<int32_t>(record.m_TextureHeight));
        ExpectAtlasHoldsPeerBitmaps(record, throughImage);

        ASSERT_TRUE(record.ResetTexture());
        const std::vector<uint16_t> last = Units("Wg");
        ASSERT_TRUE(record.RequestCharacters(last.data(), 2, 60, kFontStyleNormal, nullptr, 1.0f));
        ASSERT_EQ(record.m_CharacterRects.size(), 2u);
        ExpectAtlasHoldsPeerBitmaps(record, throughImage);

        Object::Delete(PPtr<Object>::FromInstanceID(m_Font->m_Texture).Get());
        Object::Delete(m_Font);
        m_Font = nullptr;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
