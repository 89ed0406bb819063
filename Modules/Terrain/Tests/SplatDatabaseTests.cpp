// The splat database: layers in their alphamap channels, block reads and writes of weights,
// the alphamaps kept in step with the layer list, and the base maps it builds, compared byte for
// byte with the NumPy model (Fixtures/splat_basemap_reference.py) over random layers.
#include "Modules/Terrain/SplatDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
        EXPECT_EQ(CountBuildMessages("TerrainData is missing splat texture " + std::to_string(c.missingLayer) + "."), 1);
    if (c.noPixelsLayer >= 0)
        EXPECT_EQ(CountBuildMessages("TerrainData is missing splat texture " + std::to_string(c.noPixelsLayer) + "("), 1);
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
} // namespace MORIX_TEST_LOCAL
} // namespace morix
