// MorixEngine.TerrainData's splat calls from C# (Tests' SplatScripts): layers set and read back
// as SplatPrototype records, weight blocks [row, column, layer] landing in the alphamaps' texels
// (checked here on the textures' bytes), the resolutions, and what bad arguments and a destroyed
// asset do.
#include "Modules/Terrain/SplatDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Terrain/TerrainData.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class SplatScriptTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (size_t k = m_Objects.size(); k-- > 0;)
            if (Object* object = FindInInstanceIDMap(m_Objects[k], true))
                DestroyObjectImmediate(object);
    }

    template<class T>
    T& Produce()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }

    TerrainData& MakeData()
    {
        TerrainData& data = Produce<TerrainData>();
        data.GetSplatDatabase().SetResolutions(16, 16);
        return data;
    }

    Texture2D& MakeTexture()
    {
        Texture2D& texture = Produce<Texture2D>();
        texture.Reset();
        texture.InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0);
        return texture;
    }

    void KeepAlphamaps(TerrainData& data)
    {
        for (const PPtr<Texture2D>& map : data.GetSplatDatabase().GetAlphaTextures())
            m_Objects.push_back(map.GetInstanceID());
    }

    static std::string Script(const char* method, std::vector<void*> arguments)
    {
        return test::ResultText(test::CallScriptMethod(test::kTerrainTestScriptsSlot, "", "SplatScripts", method, std::move(arguments)));
    }

    test::ScopedScriptingManager m_Manager;
    std::vector<InstanceID> m_Objects;
};

// Five layers from C#: two alphamaps; the textures come back as the same wrappers, the values
// as set, and the read list is a copy. Natively each layer holds the IDs and the values the
// script computed (the same float arithmetic here); the default record keeps tile size 15.
TEST_F(SplatScriptTest, LayersGoInAndComeBackAsRecords)
{
    TerrainData& data = MakeData();
    Texture2D& first = MakeTexture();
    Texture2D& second = MakeTexture();
    const std::string text =
        Script("SetLayers", {GetOrCreateManagedObject(&data), GetOrCreateManagedObject(&first), GetOrCreateManagedObject(&second)});
    KeepAlphamaps(data);
    EXPECT_EQ(text, "5 2 2\nfirst null =====\nnull null =====\nfirst null =====\nsecond first =====\nfirst null =====\n");
    const dynamic_array<SplatPrototype>& layers = data.GetSplatDatabase().GetSplatPrototypes();
    ASSERT_EQ(layers.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const SplatPrototype& p = layers[size_t(i)];
        if (i == 1)
        {
            EXPECT_EQ(p.texture.GetInstanceID(), 0);
            EXPECT_EQ(p.tileSize, Vector2f(15.0f, 15.0f));
            EXPECT_EQ(p.specularMetallic, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
            continue;
        }
        EXPECT_EQ(p.texture.GetInstanceID(), (i % 2 == 0 ? first : second).GetInstanceID());
        EXPECT_EQ(p.normalMap.GetInstanceID(), i == 3 ? first.GetInstanceID() : 0);
        EXPECT_EQ(p.tileSize, Vector2f(float(10 + i), float(20 + i)));
        EXPECT_EQ(p.tileOffset, Vector2f(float(i), float(-i)));
        EXPECT_EQ(p.specularMetallic, Vector4f(0.25f * float(i), 0.5f, 0.125f, 0.1f * float(i)));
        EXPECT_EQ(p.smoothness, 0.2f * float(i));
    }
}

// Blocks of 5 layers written from C# land at texel (x + column, y + row) of alphamap l / 4,
// channel l mod 4 (the texture's bytes read here), the unused channels of the second map 0;
// reading a block back gives the same bytes in [row, column, layer] order, and a block
// reaching past the map reads as zeros with the texture's refusal.
TEST_F(SplatScriptTest, WeightBlocksLandInTheAlphamapTexels)
{
    TerrainData& data = MakeData();
    Texture2D& texture = MakeTexture();
    MonoObject* managed = GetOrCreateManagedObject(&data);
    Script("SetLayers", {managed, GetOrCreateManagedObject(&texture), GetOrCreateManagedObject(&texture)});
    KeepAlphamaps(data);
    int32_t x = 3, y = 5, width = 4, height = 2;
    EXPECT_EQ(Script("WriteBlock", {managed, &x, &y, &width, &height}), "written");
    const auto expected = [](int row, int column, int layer) { return 1 + row * 50 + column * 9 + layer * 3; };
    SplatDatabase& splats = data.GetSplatDatabase();
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            ColorRGBA32 texels[2];
            for (int map = 0; map < 2; ++map)
                texels[map] = ColorRGBA32(splats.GetAlphamapTexture(map)->GetPixel(0, x + column, y + row));
            const uint8_t channels[8] = {texels[0].r, texels[0].g, texels[0].b, texels[0].a,
                                         texels[1].r, texels[1].g, texels[1].b, texels[1].a};
            for (int layer = 0; layer < 8; ++layer)
                EXPECT_EQ(int(channels[layer]), layer < 5 ? expected(row, column, layer) : 0)
                    << "row " << row << " column " << column << " layer " << layer;
        }
    std::string block = "2x4x5:";
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            for (int layer = 0; layer < 5; ++layer)
                block += " " + std::to_string(expected(row, column, layer));
    EXPECT_EQ(Script("ReadBlock", {managed, &x, &y, &width, &height}), block);
    // An untouched texel: layer 0 whole.
    int32_t zero = 0, one = 1;
    EXPECT_EQ(Script("ReadBlock", {managed, &zero, &zero, &one, &one}), "1x1x5: 255 0 0 0 0");
    test::LogCapture log;
    int32_t past = 14, four = 4;
    EXPECT_EQ(Script("ReadBlock", {managed, &past, &zero, &four, &one}), "1x4x5: 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_FALSE(log.Records().empty()) << "the texture refuses the block";
}

// Bad arguments: a null element leaves the layers as they were; a block of the wrong layer
// count or a negative size throws ArgumentException, and past the class the engine refuses an
// array shorter than the block's dimensions (or none) and a negative block the same way; an
// alphamap index outside the list answers null; the resolutions are clamped by the class
// (alphamaps re-made at 16, base map at least 16); null layers empty the list and the maps.
TEST_F(SplatScriptTest, BadArgumentsAreRefusedAndLeaveTheAssetAlone)
{
    TerrainData& data = MakeData();
    Texture2D& texture = MakeTexture();
    MonoObject* managed = GetOrCreateManagedObject(&data);
    Script("SetLayers", {managed, GetOrCreateManagedObject(&texture), GetOrCreateManagedObject(&texture)});
    KeepAlphamaps(data);
    const std::string text = Script("Refusals", {managed, GetOrCreateManagedObject(&texture)});
    EXPECT_EQ(text, "System.NullReferenceException|Element 1 is null\n"
                    "5\n"
                    "System.ArgumentException|Float array size wrong (layers should be 5)\n"
                    "System.ArgumentException|Invalid argument for GetAlphaMaps\n"
                    "System.ArgumentException|The array 'map' holds 5 elements, fewer than the block's 80\n"
                    "System.ArgumentException|The array 'map' holds 0 elements, fewer than the block's 5\n"
                    "System.ArgumentException|Invalid dimensions 2 x -3 for the array 'map'\n"
                    "SplatAlpha 0\n"
                    "null\n"
                    "null\n"
                    "16\n"
                    "returned\n"
                    "16\n"
                    "returned\n"
                    "16\n"
                    "returned\n"
                    "0 0\n");
    EXPECT_EQ(data.GetSplatDatabase().GetLayerCount(), 0);
    EXPECT_EQ(data.GetSplatDatabase().GetBaseMapResolution(), 16);
}

// A destroyed asset: every call throws NullReferenceException without a message.
TEST_F(SplatScriptTest, ADestroyedAssetThrowsFromEveryCall)
{
    TerrainData& data = MakeData();
    MonoObject* managed = GetOrCreateManagedObject(&data);
    DestroyObjectImmediate(&data);
    std::string expected;
    for (int i = 0; i < 7; ++i)
        expected += "System.NullReferenceException|\n";
    EXPECT_EQ(Script("Dead", {managed}), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
