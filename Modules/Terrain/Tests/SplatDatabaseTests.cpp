// The splat database: layers in their alphamap channels, block reads and writes of weights,
// the alphamaps kept in step with the layer list, and the base maps it builds, compared byte for
// byte with the NumPy model (Fixtures/splat_basemap_reference.py) over random layers.
#include "Modules/Terrain/SplatDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Modules/Terrain/TerrainData.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kModel = std::string(MORIX_TERRAIN_FIXTURES) + "/splat_basemap_reference.py";

uint32_t Pack(const ColorRGBA32& c) { return uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16) | (uint32_t(c.a) << 24); }

ColorRGBA32 Unpack(uint32_t word)
{
    ColorRGBA32 c;
    c.r = uint8_t(word);
    c.g = uint8_t(word >> 8);
    c.b = uint8_t(word >> 16);
    c.a = uint8_t(word >> 24);
    return c;
}

std::vector<uint32_t> Pixels(const Texture2D* texture, int32_t mip = 0)
{
    const int32_t width = std::max(texture->GetDataWidth() >> mip, 1), height = std::max(texture->GetDataHeight() >> mip, 1);
    std::vector<ColorRGBA32> colors(size_t(width) * size_t(height));
    EXPECT_TRUE(texture->GetPixels32(mip, colors.data(), int32_t(colors.size())));
    std::vector<uint32_t> words;
    for (const ColorRGBA32& c : colors)
        words.push_back(Pack(c));
    return words;
}

int CountContaining(const test::LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const std::string& message : log.Messages())
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

class SplatDatabaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousSettings = GetGameManagerByIndexUnchecked(kManagerSlotPlayerSettings);
        m_Settings = static_cast<PlayerSettings*>(ProduceObject(
            PlayerSettings::GetStaticTypeRecord(), PlayerSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotPlayerSettings, m_Settings);
        m_Settings->SetColorSpace(kColorSpaceGamma);
    }
    void TearDown() override
    {
        for (size_t k = objects.size(); k-- > 0;)
            if (Object* object = FindInInstanceIDMap(objects[k], true))
                DestroyObjectImmediate(object);
        objects.clear();
        SetGameManagerByIndex(kManagerSlotPlayerSettings, m_PreviousSettings);
        Object::Delete(m_Settings);
    }

    TerrainData* MakeTerrainData(float sizeX = 600.0f, float sizeZ = 600.0f)
    {
        auto* data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
        objects.push_back(data->GetInstanceID());
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(sizeX, 50.0f, sizeZ));
        return data;
    }

    Texture2D* MakeTexture(int32_t width, int32_t height, TextureFormat format, bool mips, const std::vector<uint32_t>& level0)
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        objects.push_back(texture->GetInstanceID());
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? kTexture2DCreateMipmaps : kTexture2DCreateNone, 1, -1, 0));
        if (!level0.empty())
        {
            std::vector<ColorRGBA32> colors;
            for (uint32_t word : level0)
                colors.push_back(Unpack(word));
            texture->SetPixels32(0, colors.data(), int32_t(colors.size()));
            texture->Apply(true, false);
        }
        return texture;
    }

    // Maps the database made are destroyed with the test's objects.
    void Track(SplatDatabase& splats)
    {
        for (const PPtr<Texture2D>& map : splats.GetAlphaTextures())
            objects.push_back(map.GetInstanceID());
    }

    std::vector<InstanceID> objects;
    PlayerSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
};

// One random build: the layers, weights and settings, the engine's maps and the model's input.
struct BuildCase
{
    int layers;
    int32_t base;
    int32_t alphamap;
    int32_t colorSpace;
    bool metallic;
    bool smoothness;
    uint32_t seed;
    int missingLayer;  // -1 none
    int noPixelsLayer; // -1 none
    bool allPowerOfTwo;
};

class SplatBasemapModelTest : public SplatDatabaseTest, public testing::WithParamInterface<BuildCase>
{
protected:
    // The engine's base map and second map after the build, and the model's input text.
    void Build(const BuildCase& c, std::string& input, std::vector<uint32_t>& baseMap, std::vector<uint32_t>& secondMap)
    {
        std::mt19937 random(c.seed);
        auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
        const float sizeX = float(int(uniform(100.0f, 700.0f))), sizeZ = float(int(uniform(100.0f, 700.0f)));
        TerrainData* data = MakeTerrainData(sizeX, sizeZ);
        m_Settings->SetColorSpace(c.colorSpace);
        SplatDatabase& splats = data->GetSplatDatabase();
        splats.SetResolutions(c.alphamap, c.base);
        splats.SetMaterialRequiresMetallic(c.metallic);
        splats.SetMaterialRequiresSmoothness(c.smoothness);
        const Vector3f size = data->GetHeightmap().GetSize();

        std::ostringstream text;
        text.precision(9);
        text << "build " << c.base << " " << c.alphamap << " " << c.layers << " " << int(c.metallic) << " " << int(c.smoothness) << " "
             << c.colorSpace << "\nsize " << size.x << " " << size.z << "\n";
        const int32_t powers[] = {8, 16, 32, 64};
        const int32_t others[] = {8, 12, 16, 20, 24, 40, 64};
        std::vector<SplatPrototype> prototypes(size_t(c.layers));
        for (int j = 0; j < c.layers; ++j)
        {
            SplatPrototype& p = prototypes[size_t(j)];
            p.tileSize = Vector2f(uniform(4.0f, 60.0f), uniform(4.0f, 60.0f));
            p.tileOffset = Vector2f(uniform(-20.0f, 20.0f), uniform(-20.0f, 20.0f));
            p.smoothness = uniform(0.0f, 1.0f);
            p.specularMetallic = Vector4f(uniform(0.0f, 1.0f), uniform(0.0f, 1.0f), uniform(0.0f, 1.0f), uniform(0.0f, 1.0f));
            const bool hasPixels = j != c.missingLayer && j != c.noPixelsLayer;
            text << "layer " << int(hasPixels) << " " << p.tileSize.x << " " << p.tileSize.y << " " << p.tileOffset.x << " "
                 << p.tileOffset.y << " " << p.smoothness << " " << p.specularMetallic.x << " " << p.specularMetallic.y << " "
                 << p.specularMetallic.z << " " << p.specularMetallic.w << "\n";
            if (j == c.noPixelsLayer)
            {
                auto* empty = static_cast<Texture2D*>(ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0,
                                                                    kMemBaseObject, CreationMode::kRegister));
                objects.push_back(empty->GetInstanceID());
                empty->Reset();
                p.texture = PPtr<Texture2D>::FromInstanceID(empty->GetInstanceID());
                continue;
            }
            if (j == c.missingLayer)
                continue;
            const int32_t width = c.allPowerOfTwo ? powers[random() % 4] : others[random() % 7];
            const int32_t height = c.allPowerOfTwo ? powers[random() % 4] : others[random() % 7];
            const bool alpha = random() % 2 == 0, mips = random() % 4 != 0, srgb = random() % 2 == 0;
            std::vector<uint32_t> level0(size_t(width) * size_t(height));
            for (uint32_t& word : level0)
                word = uint32_t(random()) | (alpha ? 0u : 0xFF000000u);
            Texture2D* texture = MakeTexture(width, height, alpha ? kTexFormatRGBA32 : kTexFormatRGB24, mips, level0);
            texture->SetColorSpaceMode(srgb ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
            p.texture = PPtr<Texture2D>::FromInstanceID(texture->GetInstanceID());
            const int32_t mipCount = texture->GetImageData()->GetMipCount();
            text << width << " " << height << " " << int(alpha) << " " << int(srgb) << " " << mipCount << "\n";
            for (int32_t mip = 0; mip < mipCount; ++mip)
            {
                text << std::max(width >> mip, 1) << " " << std::max(height >> mip, 1);
                char hex[12];
                for (uint32_t word : Pixels(texture, mip))
                {
                    std::snprintf(hex, sizeof(hex), " %08x", word);
                    text << hex;
                }
                text << "\n";
            }
        }
        splats.SetSplatPrototypes(prototypes.data(), prototypes.size());
        Track(splats);
        text << "maps " << splats.GetAlphaTextures().size() << "\n";
        for (const PPtr<Texture2D>& entry : splats.GetAlphaTextures())
        {
            std::vector<ColorRGBA32> weights(size_t(c.alphamap) * size_t(c.alphamap));
            char hex[12];
            for (ColorRGBA32& w : weights)
            {
                // Sums above 255 happen on purpose: the byte rule carries, the float rule wraps.
                w = Unpack(uint32_t(random()) & (random() % 3 == 0 ? 0xFFFFFFFFu : 0x3F3F3F3Fu));
                std::snprintf(hex, sizeof(hex), " %08x", Pack(w));
                text << hex;
            }
            text << "\n";
            Texture2D* map = entry.Get();
            ASSERT_NE(map, nullptr);
            map->SetPixels32(0, weights.data(), int32_t(weights.size()));
            map->Apply(true, false);
        }
        {
            test::LogCapture log;
            splats.RecalculateBasemap(false);
            buildMessages = log.Messages();
        }
        ASSERT_NE(splats.GetBasemap(), nullptr);
        ASSERT_NE(splats.GetSpecularMetallicMap(), nullptr);
        baseMap = Pixels(splats.GetBasemap());
        secondMap = Pixels(splats.GetSpecularMetallicMap());
        input = text.str();
    }

    int CountBuildMessages(const std::string& text) const
    {
        return int(std::count_if(buildMessages.begin(), buildMessages.end(),
                                 [&](const std::string& message) { return message.find(text) != std::string::npos; }));
    }

    // What the final build logged.
    std::vector<std::string> buildMessages;

    static std::vector<uint32_t> Words(std::istream& in)
    {
        std::string line;
        std::getline(in, line);
        std::istringstream words(line);
        std::vector<uint32_t> out;
        std::string word;
        while (words >> word)
            out.push_back(uint32_t(std::stoul(word, nullptr, 16)));
        return out;
    }
};

// Both maps equal the model byte for byte: 1 to 9 layers of random 8 to 64 texel textures
// (powers of two and not, with and without alpha and mips, sRGB and linear), a missing texture
// and one without pixels (both white), random tiling, B 64 and 128, R 32 and 64, gamma and
// linear colour space (the float rule for sRGB layers).
TEST_P(SplatBasemapModelTest, BaseMapsEqualTheModel)
{
    const BuildCase c = GetParam();
    std::string input;
    std::vector<uint32_t> baseMap, secondMap;
    Build(c, input, baseMap, secondMap);
    std::istringstream answer(test::RunPythonFixture(kModel, {}, input));
    const std::vector<uint32_t> expectedBase = Words(answer), expectedSecond = Words(answer);
    const int32_t second = std::min(c.base / 4, c.alphamap);
    ASSERT_EQ(expectedBase.size(), size_t(c.base) * size_t(c.base));
    ASSERT_EQ(expectedSecond.size(), size_t(second) * size_t(second));
    ASSERT_EQ(baseMap.size(), expectedBase.size());
    ASSERT_EQ(secondMap.size(), expectedSecond.size());
    size_t baseDiffs = 0, secondDiffs = 0;
    for (size_t k = 0; k < baseMap.size(); ++k)
        baseDiffs += baseMap[k] != expectedBase[k] ? 1 : 0;
    for (size_t k = 0; k < secondMap.size(); ++k)
        secondDiffs += secondMap[k] != expectedSecond[k] ? 1 : 0;
    EXPECT_EQ(baseDiffs, 0u);
    EXPECT_EQ(secondDiffs, 0u);
    if (c.missingLayer >= 0)
    {
        EXPECT_EQ(CountBuildMessages("TerrainData is missing splat texture " + std::to_string(c.missingLayer) + "."), 1);
    }
    if (c.noPixelsLayer >= 0)
    {
        EXPECT_EQ(CountBuildMessages("TerrainData is missing splat texture " + std::to_string(c.noPixelsLayer) + "("), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplatBasemapModelTest,
    testing::Values(BuildCase{1, 64, 32, 0, true, true, 11, -1, -1, true}, BuildCase{2, 128, 64, 0, false, true, 12, -1, -1, false},
                    BuildCase{3, 64, 64, 1, true, false, 13, 1, -1, false}, BuildCase{4, 128, 32, 1, false, true, 14, -1, 2, false},
                    BuildCase{5, 64, 32, 0, true, true, 15, 4, 0, false}, BuildCase{6, 128, 64, 1, true, true, 16, -1, -1, true},
                    BuildCase{7, 64, 64, 0, false, false, 17, 3, 5, false}, BuildCase{8, 128, 32, 1, false, true, 18, -1, -1, false},
                    BuildCase{9, 64, 32, 0, true, true, 19, 8, 2, false}, BuildCase{9, 128, 64, 1, true, true, 20, 0, -1, false}));

// Negative control: the model wrapping with a modulus disagrees once a mip is not a power of two.
TEST_F(SplatBasemapModelTest, ModulusWrapDiffersOnNonPowerOfTwoMips)
{
    const BuildCase c{2, 64, 32, 0, true, true, 31, -1, -1, false};
    std::string input;
    std::vector<uint32_t> baseMap, secondMap;
    Build(c, input, baseMap, secondMap);
    std::istringstream masked(test::RunPythonFixture(kModel, {}, input));
    std::istringstream modulus(test::RunPythonFixture(kModel, {}, input, {"--modulus-wrap"}));
    EXPECT_EQ(Words(masked), baseMap);
    EXPECT_NE(Words(modulus), baseMap);
}

std::vector<SplatPrototype> Layers(int count) { return std::vector<SplatPrototype>(size_t(count)); }

// Layer counts 3 -> 9 -> 4: one map named with 0 and filled with layer 0's weight, then two more
// named with 1 and 2 and filled with 0, then the second and third destroyed.
TEST_F(SplatDatabaseTest, AlphamapsFollowTheLayerCount)
{
    SplatDatabase& splats = MakeTerrainData()->GetSplatDatabase();
    splats.SetResolutions(16, 64);
    const std::vector<SplatPrototype> three = Layers(3), nine = Layers(9), four = Layers(4);
    splats.SetSplatPrototypes(three.data(), three.size());
    Track(splats);
    ASSERT_EQ(splats.GetAlphaTextures().size(), 1u);
    splats.SetSplatPrototypes(nine.data(), nine.size());
    Track(splats);
    ASSERT_EQ(splats.GetAlphaTextures().size(), 3u);
    struct Expected
    {
        const char* name;
        uint32_t fill; // RGBA word, R in the low byte
    };
    const Expected expected[] = {{"SplatAlpha 0", 0x000000FFu}, {"SplatAlpha 1", 0u}, {"SplatAlpha 2", 0u}};
    std::vector<InstanceID> ids;
    for (size_t i = 0; i < 3; ++i)
    {
        Texture2D* map = splats.GetAlphamapTexture(int32_t(i));
        ASSERT_NE(map, nullptr);
        ids.push_back(map->GetInstanceID());
        EXPECT_STREQ(map->GetName(), expected[i].name);
        EXPECT_EQ(map->GetTextureFormat(), kTexFormatARGB32);
        EXPECT_EQ(map->GetDataWidth(), 16);
        EXPECT_GT(map->CountMipLevels(), 1);
        EXPECT_EQ(map->GetSettings().wrapU, int32_t(kTexWrapClamp));
        EXPECT_EQ(int(map->GetHideFlags()), 0);
        const std::vector<uint32_t> pixels = Pixels(map);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), expected[i].fill), 256) << i;
    }
    splats.SetSplatPrototypes(four.data(), four.size());
    EXPECT_EQ(splats.GetAlphaTextures().size(), 1u);
    EXPECT_EQ(splats.GetAlphaTextures()[0].GetInstanceID(), ids[0]);
    EXPECT_EQ(FindInInstanceIDMap(ids[1], true), nullptr);
    EXPECT_EQ(FindInInstanceIDMap(ids[2], true), nullptr);
    // Outside the list: null, not a read past it.
    EXPECT_EQ(splats.GetAlphamapTexture(1), nullptr);
    EXPECT_EQ(splats.GetAlphamapTexture(-1), nullptr);
}

// Five layers: layers 0-3 in r, g, b, a of the first map, layer 4 in r of the second, its g, b
// and a written 0; the block reads back in the same layout.
TEST_F(SplatDatabaseTest, FiveLayersUseTheirChannels)
{
    SplatDatabase& splats = MakeTerrainData()->GetSplatDatabase();
    splats.SetResolutions(8, 32);
    const std::vector<SplatPrototype> five = Layers(5);
    splats.SetSplatPrototypes(five.data(), five.size());
    Track(splats);
    const int32_t x = 2, y = 3, width = 3, height = 2;
    std::vector<float> in(size_t(width * height * 5));
    for (size_t k = 0; k < in.size(); ++k)
        in[k] = float((k * 37) % 256) / 255.0f;
    splats.SetAlphamaps(x, y, width, height, in.data());
    EXPECT_TRUE(splats.IsBaseMapDirty());
    const std::vector<uint32_t> first = Pixels(splats.GetAlphamapTexture(0)), second = Pixels(splats.GetAlphamapTexture(1));
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
        {
            const size_t t = size_t(row * width + column), texel = size_t((y + row) * 8 + x + column);
            auto byte = [&](size_t layer) { return uint32_t((t * 5 + layer) * 37 % 256); };
            EXPECT_EQ(first[texel], byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24));
            EXPECT_EQ(second[texel], byte(4));
        }
    std::vector<float> out(in.size(), -1.0f);
    splats.GetAlphamaps(x, y, width, height, out.data());
    for (size_t k = 0; k < in.size(); ++k)
        EXPECT_NEAR(out[k], in[k], 0.5f / 255.0f) << k;

    // Blocks reaching past the map, or of no size, are refused by the texture's checks: nothing is
    // written, nothing read past the maps, and what is read stays in the caller's block.
    const std::vector<uint32_t> kept = Pixels(splats.GetAlphamapTexture(0));
    std::vector<float> wide(size_t(4 * 4 * 5), 0.5f);
    splats.SetAlphamaps(6, 6, 4, 4, wide.data());
    splats.SetAlphamaps(-2, 0, 4, 4, wide.data());
    splats.SetAlphamaps(0, 0, -4, 4, wide.data());
    EXPECT_EQ(Pixels(splats.GetAlphamapTexture(0)), kept);
    splats.GetAlphamaps(6, 6, 4, 4, wide.data());
    splats.GetAlphamaps(0, 0, 0, 0, wide.data());
}

// A missing second map: its four layers read as 0 with one error for the call, and a write
// skips it with the same error but still marks the base map dirty.
TEST_F(SplatDatabaseTest, AMissingMapReadsAsZero)
{
    TerrainData* data = MakeTerrainData();
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetResolutions(4, 16);
    const std::vector<SplatPrototype> eight = Layers(8);
    splats.SetSplatPrototypes(eight.data(), eight.size());
    Track(splats);
    splats.GetAlphaTextures()[1] = PPtr<Texture2D>();
    std::vector<float> out(size_t(4 * 4 * 8), -1.0f);
    test::LogCapture log;
    splats.GetAlphamaps(0, 0, 4, 4, out.data());
    for (size_t t = 0; t < 16; ++t)
        for (size_t l = 0; l < 8; ++l)
            EXPECT_EQ(out[t * 8 + l], l == 0 ? 1.0f : 0.0f) << t << " " << l;
    EXPECT_EQ(CountContaining(log, "splatdatabase alphamap 1 is null"), 1);
    ASSERT_FALSE(log.Records().empty());
    EXPECT_EQ(log.Records().front().instanceID, data->GetInstanceID());
    splats.RecalculateBasemap(false);
    ASSERT_FALSE(splats.IsBaseMapDirty());
    splats.SetAlphamaps(0, 0, 4, 4, out.data());
    // The build's extraction names it once more.
    EXPECT_EQ(CountContaining(log, "splatdatabase alphamap 1 is null"), 3);
    EXPECT_TRUE(splats.IsBaseMapDirty());
}

// A first map of 256 with the resolution at 512 warns once and extracts at 256; a later map of
// another size is an error and weighs 0; an unreadable map extracts as zeros.
TEST_F(SplatDatabaseTest, ExtractionChecksTheMapSizes)
{
    SplatDatabase& splats = MakeTerrainData()->GetSplatDatabase();
    splats.SetResolutions(256, 64);
    const std::vector<SplatPrototype> twelve = Layers(12);
    splats.SetSplatPrototypes(twelve.data(), twelve.size());
    Track(splats);
    splats.SetResolutions(512, 64);
    ASSERT_TRUE(splats.GetAlphamapTexture(1)->Resize(128, 128, kTexFormatARGB32, true));
    FillTextureWithColor(splats.GetAlphamapTexture(1), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    FillTextureWithColor(splats.GetAlphamapTexture(2), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    splats.GetAlphamapTexture(2)->SetIsReadable(false);
    test::LogCapture log;
    dynamic_array<uint8_t> weights(kMemTempAlloc);
    splats.ExtractAlphamapWeights(weights, true);
    EXPECT_EQ(CountContaining(log, "splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: please resave"), 1);
    EXPECT_EQ(CountContaining(log, "splatdatabase alphamap 1 texture size doesn't match to other alphamap textures."), 1);
    EXPECT_EQ(CountContaining(log, "splatdatabase alphamap 1 is invalid"), 1);
    EXPECT_EQ(splats.GetAlphamapResolution(), 256);
    ASSERT_EQ(weights.size(), size_t(256 * 256 * 12));
    for (size_t t : {size_t(0), size_t(300), size_t(256 * 256 - 1)})
        for (size_t l = 0; l < 12; ++l)
            EXPECT_EQ(weights[t * 12 + l], l == 0 ? 255 : 0) << t << " " << l;
}

// The same resolution still clears every painted weight back to layer 0.
TEST_F(SplatDatabaseTest, SettingTheAlphamapResolutionClearsWeights)
{
    SplatDatabase& splats = MakeTerrainData()->GetSplatDatabase();
    splats.SetResolutions(8, 32);
    const std::vector<SplatPrototype> two = Layers(2);
    splats.SetSplatPrototypes(two.data(), two.size());
    Track(splats);
    std::vector<float> in(size_t(8 * 8 * 2));
    for (size_t t = 0; t < 64; ++t)
        in[t * 2] = 0.0f, in[t * 2 + 1] = 1.0f;
    splats.SetAlphamaps(0, 0, 8, 8, in.data());
    splats.SetAlphamapResolution(8);
    const std::vector<uint32_t> pixels = Pixels(splats.GetAlphamapTexture(0));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x000000FFu), 64);
    EXPECT_FALSE(splats.IsBaseMapDirty());
}

TEST_F(SplatDatabaseTest, MaterialFlagsMarkDirtyOnlyWhenChanged)
{
    SplatDatabase& splats = MakeTerrainData()->GetSplatDatabase();
    splats.SetResolutions(8, 32);
    splats.RecalculateBasemap(false);
    ASSERT_FALSE(splats.IsBaseMapDirty());
    splats.SetMaterialRequiresMetallic(true);
    splats.SetMaterialRequiresSmoothness(true);
    EXPECT_FALSE(splats.IsBaseMapDirty());
    splats.SetMaterialRequiresMetallic(false);
    EXPECT_TRUE(splats.IsBaseMapDirty());
    splats.RecalculateBasemapIfDirty();
    EXPECT_FALSE(splats.IsBaseMapDirty());
    splats.SetMaterialRequiresSmoothness(false);
    EXPECT_TRUE(splats.IsBaseMapDirty());
}

// A 1024 texture with tiles of 15 on 600 units at B 512 uses mip 6 (16 x 16): every mip level
// is painted its own colour, and the one layer at full weight shows which was sampled.
TEST_F(SplatDatabaseTest, TheMipCoveringOneBaseTexelIsSampled)
{
    TerrainData* data = MakeTerrainData(600.0f, 600.0f);
    ASSERT_FLOAT_EQ(data->GetHeightmap().GetSize().x, 600.0f);
    Texture2D* texture = MakeTexture(1024, 1024, kTexFormatRGBA32, true, {});
    for (int32_t mip = 0; mip < texture->CountMipLevels(); ++mip)
    {
        const int32_t side = std::max(1024 >> mip, 1);
        std::vector<ColorRGBA32> colors(size_t(side) * size_t(side), Unpack(0xFF000000u | uint32_t(mip * 20)));
        texture->SetPixels32(mip, colors.data(), int32_t(colors.size()));
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetResolutions(16, 512);
    std::vector<SplatPrototype> one = Layers(1);
    one[0].tileSize = Vector2f(15.0f, 15.0f);
    one[0].texture = PPtr<Texture2D>::FromInstanceID(texture->GetInstanceID());
    splats.SetSplatPrototypes(one.data(), one.size());
    Track(splats);
    const std::vector<uint32_t> pixels = Pixels(splats.GetBasemap());
    ASSERT_EQ(pixels.size(), size_t(512 * 512));
    // Byte rule at weight 255: 120 * 255 >> 8 = 119, alpha 255 * 255 >> 8 = 254.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFE000000u | uint32_t(6 * 20 * 255 / 256)), 512 * 512);
}

// Layer colours of the second map: metallic as grey when required, else the specular colour;
// its size S = min(B / 4, R); no layers give a white base map and a zero second map.
TEST_F(SplatDatabaseTest, SecondMapColoursAndSizes)
{
    struct Row
    {
        bool metallic;
        int32_t base, alphamap;
        int layers;
        uint32_t basePixel, secondPixel;
        int32_t second;
    };
    // Full weight 255: (128, 128, 128, 255) -> 127, 127, 127, 254; (51, 102, 153, 255) -> 50, 101, 152, 254.
    const Row rows[] = {
        {true, 512, 64, 1, 0, 0xFE7F7F7Fu, 64},    {false, 512, 64, 1, 0, 0xFE986532u, 64}, {true, 1024, 64, 1, 0, 0xFE7F7F7Fu, 64},
        {true, 512, 1024, 1, 0, 0xFE7F7F7Fu, 128}, {true, 64, 32, 0, 0xFFFFFFFFu, 0u, 16},
    };
    for (const Row& row : rows)
    {
        SplatDatabase& splats = MakeTerrainData()->GetSplatDatabase();
        splats.SetResolutions(row.alphamap, row.base);
        splats.SetMaterialRequiresMetallic(row.metallic);
        std::vector<SplatPrototype> layers = Layers(row.layers);
        for (SplatPrototype& layer : layers)
            layer.specularMetallic = Vector4f(0.2f, 0.4f, 0.6f, 0.5f);
        splats.SetSplatPrototypes(layers.data(), layers.size());
        Track(splats);
        Texture2D* second = splats.GetSpecularMetallicMap();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetDataWidth(), row.second);
        EXPECT_EQ(second->GetDataHeight(), row.second);
        const std::vector<uint32_t> pixels = Pixels(second);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), row.secondPixel), row.second * row.second)
            << row.base << " " << row.alphamap << " " << std::hex << pixels[0];
        Texture2D* base = splats.GetBasemap();
        EXPECT_EQ(base->GetTextureFormat(), kTexFormatRGBA32);
        EXPECT_EQ(int(base->GetHideFlags()), kSplatBaseMapHideFlags);
        EXPECT_EQ(base->GetSettings().wrapV, int32_t(kTexWrapClamp));
        if (row.layers == 0)
        {
            const std::vector<uint32_t> white = Pixels(base);
            EXPECT_EQ(std::count(white.begin(), white.end(), row.basePixel), row.base * row.base);
        }
    }
}

// A layer's NaN specular channels (a damaged terrain file) give 0 in the second map, the others
// their bytes: full weight 255 makes 255 -> 254.
TEST_F(SplatDatabaseTest, NaNSpecularChannelsGiveZeroInTheSecondMap)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        bool metallic;
        Vector4f specular;
        uint32_t secondPixel;
    } rows[] = {
        {false, Vector4f(nan, 1.0f, nan, 0.5f), 0xFE00FE00u},
        {true, Vector4f(1.0f, 1.0f, 1.0f, nan), 0xFE000000u},
        {false, Vector4f(nan, nan, nan, nan), 0xFE000000u},
    };
    for (const auto& row : rows)
    {
        SplatDatabase& splats = MakeTerrainData()->GetSplatDatabase();
        splats.SetResolutions(64, 512);
        splats.SetMaterialRequiresMetallic(row.metallic);
        std::vector<SplatPrototype> layers = Layers(1);
        layers[0].specularMetallic = row.specular;
        splats.SetSplatPrototypes(layers.data(), layers.size());
        Track(splats);
        Texture2D* second = splats.GetSpecularMetallicMap();
        ASSERT_NE(second, nullptr);
        const std::vector<uint32_t> pixels = Pixels(second);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), row.secondPixel), 64 * 64) << row.metallic << " " << std::hex << pixels[0];
    }
}

// A NaN fill colour gives 0 bytes where it is NaN.
TEST_F(SplatDatabaseTest, ANaNFillColourGivesZeroBytes)
{
    SplatDatabase& splats = MakeTerrainData()->GetSplatDatabase();
    splats.SetResolutions(16, 64);
    std::vector<SplatPrototype> layers = Layers(1);
    splats.SetSplatPrototypes(layers.data(), layers.size());
    Track(splats);
    Texture2D* map = splats.GetAlphamapTexture(0);
    ASSERT_NE(map, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FillTextureWithColor(map, ColorRGBA(1.0f, nan, 0.5f, nan));
    // r 255, g 0, b floor(0.5 x 255 + 0.5) = 128, a 0, packed r | g << 8 | b << 16 | a << 24.
    const std::vector<uint32_t> pixels = Pixels(map);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x008000FFu), std::ptrdiff_t(pixels.size())) << std::hex << pixels[0];
}

// Sizes that would divide by zero are refused like any failed map: the state stays as it was.
TEST_F(SplatDatabaseTest, ABaseMapBelowFourIsRefused)
{
    for (const auto& [base, alphamap] : {std::pair{2, 16}, std::pair{0, 16}, std::pair{64, 0}, std::pair{-5, 16}})
    {
        SplatDatabase& splats = MakeTerrainData()->GetSplatDatabase();
        splats.SetResolutions(alphamap, base);
        test::LogCapture log;
        splats.RecalculateBasemap(false);
        EXPECT_EQ(CountContaining(log, "Unable to create base map"), 1) << base << " " << alphamap;
        EXPECT_TRUE(splats.IsBaseMapDirty());
        EXPECT_EQ(splats.GetColorSpace(), -1);
        EXPECT_EQ(splats.GetBaseMapObject(), nullptr);
    }
}

// The loading thread's build: with an alphamap not in memory nothing changes; with everything
// in memory the maps are built without instance IDs, GetBasemap answers null, and the awake
// registers them hidden without a rebuild.
TEST_F(SplatDatabaseTest, LoadingThreadBuildsUnregisteredMaps)
{
    TerrainData* data = MakeTerrainData();
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetResolutions(8, 32);
    std::vector<SplatPrototype> two = Layers(2);
    Texture2D* texture = MakeTexture(8, 8, kTexFormatRGBA32, false, std::vector<uint32_t>(64, 0xFF102030u));
    two[0].texture = two[1].texture = PPtr<Texture2D>::FromInstanceID(texture->GetInstanceID());
    splats.GetSplatPrototypes().assign(two.data(), two.data() + 2);
    // An ID no object holds: the map of a load not yet read.
    splats.GetAlphaTextures().push_back(PPtr<Texture2D>::FromInstanceID(0x7FFFFF00));
    splats.RecalculateBasemapThreaded();
    EXPECT_EQ(splats.GetBaseMapObject(), nullptr);
    EXPECT_TRUE(splats.IsBaseMapDirty());
    EXPECT_EQ(splats.GetColorSpace(), -1);

    splats.GetAlphaTextures().clear();
    splats.CreateMissingAlphamaps();
    Track(splats);
    ASSERT_EQ(splats.GetAlphaTextures().size(), 1u);
    splats.RecalculateBasemapThreaded();
    ASSERT_NE(splats.GetBaseMapObject(), nullptr);
    EXPECT_EQ(splats.GetBaseMapObject()->GetInstanceID(), 0);
    EXPECT_EQ(splats.GetSpecularMetallicMapObject()->GetInstanceID(), 0);
    EXPECT_TRUE(splats.HasUnregisteredBaseMap());
    EXPECT_FALSE(splats.IsBaseMapDirty());
    EXPECT_EQ(splats.GetBasemap(), nullptr);
    Texture2D* built = splats.GetBaseMapObject();
    const std::vector<uint32_t> before = Pixels(built);
    splats.AwakeFromLoad();
    EXPECT_EQ(splats.GetBaseMapObject(), built);
    EXPECT_NE(built->GetInstanceID(), 0);
    EXPECT_EQ(int(built->GetHideFlags()), kSplatBaseMapHideFlags);
    EXPECT_EQ(int(splats.GetSpecularMetallicMap()->GetHideFlags()), kSplatBaseMapHideFlags);
    EXPECT_EQ(splats.GetBasemap(), built);
    EXPECT_EQ(Pixels(built), before);
    // Layer 0 at full weight: r 0x30, g 0x20, b 0x10 scaled by 255 / 256.
    EXPECT_EQ(before[0], 0xFE0F1F2Fu);
}

// A switch between gamma and linear rebuilds once on the next GetBasemap, which then answers
// the same texture.
TEST_F(SplatDatabaseTest, AColourSpaceSwitchRebuildsOnce)
{
    SplatDatabase& splats = MakeTerrainData()->GetSplatDatabase();
    splats.SetResolutions(8, 32);
    Texture2D* texture = MakeTexture(8, 8, kTexFormatRGBA32, false, std::vector<uint32_t>(64, 0xFF808080u));
    texture->SetColorSpaceMode(kTexColorSpaceSRGB);
    std::vector<SplatPrototype> one = Layers(1);
    one[0].texture = PPtr<Texture2D>::FromInstanceID(texture->GetInstanceID());
    splats.SetSplatPrototypes(one.data(), one.size());
    Track(splats);
    Texture2D* gamma = splats.GetBasemap();
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(Pixels(gamma)[0], 0xFE7F7F7Fu);
    m_Settings->SetColorSpace(kColorSpaceLinear);
    Texture2D* linear = splats.GetBasemap();
    EXPECT_EQ(linear, gamma);
    EXPECT_EQ(splats.GetColorSpace(), kColorSpaceLinear);
    // Float rule at weight 255: sqrt((128/255)^2 * 255/255) * 255 = 128 (alpha 255).
    EXPECT_EQ(Pixels(linear)[0], 0xFF808080u);
}

// A stored list shorter than the layers need grows, the new maps filled as new ones are.
TEST_F(SplatDatabaseTest, AShortStoredListGrows)
{
    SplatDatabase& splats = MakeTerrainData()->GetSplatDatabase();
    splats.SetResolutions(4, 16);
    splats.GetSplatPrototypes().resize_initialized(6, SplatPrototype());
    splats.CreateMissingAlphamaps();
    Track(splats);
    ASSERT_EQ(splats.GetAlphaTextures().size(), 2u);
    EXPECT_EQ(Pixels(splats.GetAlphamapTexture(0))[0], 0x000000FFu);
    EXPECT_EQ(Pixels(splats.GetAlphamapTexture(1))[0], 0u);
    EXPECT_TRUE(splats.IsBaseMapDirty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
