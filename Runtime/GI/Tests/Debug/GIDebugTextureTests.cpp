// The GI debug views of systems the GI data writer generated: the input-point grid's size and
// its lit points against the NumPy reference's input lighting, the albedo view equal to the
// system's texels, the emission's half floats as bytes, the irradiance view equal to its atlas
// region, a 2 x 2 chunked terrain's mosaic and atlas region, and the views that make nothing (a
// GUID that is not live, the charting view).
#include "Runtime/GI/Debug/GIDebugTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/HalfFloat.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Tests/Fixtures/GIDebugTestScene.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The views a test makes are gathered here and outlive the test's manager, which is a local of the
// test body and is destroyed before TearDown runs.
class GIDebugTextureTest : public test::GIDebugSceneTest
{
protected:
    void TearDown() override
    {
        // The collected textures go first, while the base fixture is still set up. View appends
        // without looking for duplicates, so a test should ask for a given view once per manager,
        // or the same pointer would be deleted twice here.
        for (Texture2D* texture : m_Textures)
            Object::Delete(texture);
        GIDebugSceneTest::TearDown();
    }
    // The view's texture (kept for deletion), or null for instance ID 0.
    Texture2D* View(RealtimeGIManager& manager, const Hash128& guid, GITextureType type)
    {
        // GetDebugTexture gives an instance ID, not a pointer, and 0 stands for no view. The
        // object is then looked up by that ID and cast without a type check, so the ID must belong
        // to a Texture2D.
        const int32_t id = GetDebugTexture(manager, guid, type);
        Object* object = id != 0 ? FindInInstanceIDMap(id, false) : nullptr;
        Texture2D* texture = object != nullptr ? static_cast<Texture2D*>(object) : nullptr;
        if (texture != nullptr)
            m_Textures.push_back(texture);
        return texture;
    }
    static std::vector<ColorRGBA32> Pixels(Texture2D& texture)
    {
        // The buffer is sized from the texture's own data size. A failed read is recorded by
        // EXPECT_TRUE but does not stop the test, so the caller still gets a vector of the full
        // size and can index it.
        std::vector<ColorRGBA32> pixels(size_t(texture.GetDataWidth()) * size_t(texture.GetDataHeight()));
        EXPECT_TRUE(texture.GetPixels32(0, pixels.data(), int32_t(pixels.size())));
        return pixels;
    }

    std::vector<Texture2D*> m_Textures;
};

// Both expected sizes fit a width of the square root rounded down and a height of points / width +
// 1: 10 points give 3 and 10 / 3 + 1 = 4, and 1 point gives 1 and 2. Alpha tells points from
// padding, so of the 12 texels for ten points, 0 to 9 have alpha 255 and texels 10 and 11 have 0.
TEST_F(GIDebugTextureTest, TheInputPointViewIsANearSquareGridWithTheRestZero)
{
    RealtimeGIManager manager;
    const test::MappedSystem ten = AddSystem(test::ClusterRowScene("debug_ten", 10), {900});
    const test::MappedSystem one = AddSystem(test::ClusterRowScene("debug_one", 1), {901});
    SetUpSceneGI(manager);
    struct Case
    {
        const test::MappedSystem* system;
        int32_t width, height, points;
    };
    for (const Case& c : {Case{&ten, 3, 4, 10}, Case{&one, 1, 2, 1}})
    {
        int32_t width = 0, height = 0;
        // The size query is checked on its own before the view is made, then the texture must
        // agree with it. The ASSERTs on the size also keep the texel loop below inside the pixel
        // vector.
        ASSERT_TRUE(GetGIDebugTextureSize(manager, c.system->guid, GITextureType::InputWorkspace, width, height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        Texture2D* view = View(manager, c.system->guid, GITextureType::InputWorkspace);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->GetDataWidth(), c.width);
        ASSERT_EQ(view->GetDataHeight(), c.height);
        const std::vector<ColorRGBA32> pixels = Pixels(*view);
        for (int32_t i = 0; i < c.width * c.height; ++i)
            EXPECT_EQ(pixels[size_t(i)].a, i < c.points ? 255 : 0) << "texel " << i << " of " << c.points << " points";
    }
}

TEST_F(GIDebugTextureTest, TheInputPointViewShowsEachPointsInputLightingAsTheNumPyReferenceComputesIt)
{
    // One row of ten clusters under a uniform sky: each point's input lighting is the sky's
    // irradiance (below 1, so nothing clamps).
    const std::string text = test::ClusterRowScene("debug_sky", 10) + "sky 0.1 0.2 0.25\n";
    const std::string scenePath = folder.Path() + "/debug_sky.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the script opens the file.
    std::ofstream(scenePath) << text;
    std::map<int, std::vector<double>> reference;
    // The script's output is filtered to the lines starting with "D ", each a point index followed
    // by three channel values.
    std::istringstream lines(test::CommandOutput("/usr/bin/python3 " + std::string(MORIX_GI_WRITER_FOLDER) + "/reference_solve.py " + scenePath));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("D ", 0) == 0)
        {
            std::istringstream fields(line.substr(2));
            int i = 0;
            std::vector<double> rgb(3);
            fields >> i >> rgb[0] >> rgb[1] >> rgb[2];
            reference[i] = rgb;
        }
    // This stops the test when the script failed or printed too little. Without it, reference[i]
    // below would insert an empty vector for a missing point and the channel index would read past
    // its end.
    ASSERT_EQ(reference.size(), 10u);

    RealtimeGIManager manager;
    const test::MappedSystem mapped = AddSystem(text, {900});
    SetUpSceneGI(manager);
    GIDataWriter::PatchScene scene;
    std::string error;
    ASSERT_TRUE(GIDataWriter::ParsePatchScene(text, scene, error));
    // The sky comes from the same scene text the script read, so both sides light the points from
    // one description. SetEnvironmentData accepts one exact count, resolution² x 24 floats, which
    // is 8 x 8 x 24 = 1536 at the manager's initial resolution. It is called before the view is
    // requested so that the view can show its lighting.
    const std::vector<float> sky = GIDataWriter::SkyCube(scene);
    ASSERT_TRUE(manager.SetEnvironmentData(sky.data(), sky.size()));
    Texture2D* view = View(manager, mapped.guid, GITextureType::InputWorkspace);
    ASSERT_NE(view, nullptr);
    const std::vector<ColorRGBA32> pixels = Pixels(*view);
    for (int i = 0; i < 10; ++i)
        for (int c = 0; c < 3; ++c)
        {
            // The reference value is clamped to 0 to 1 and rounded to a byte: 0.2 gives
            // floor(51.5) = 51. The comparison below allows one byte step either way for the
            // differing precision of the two computations.
            const double expected = std::floor(std::fmin(std::fmax(reference[i][size_t(c)], 0.0), 1.0) * 255.0 + 0.5);
            EXPECT_NEAR(double((&pixels[size_t(i)].r)[c]), expected, 1.0) << "point " << i << " channel " << c;
            // With a tolerance of 1, an expected value near zero would let a black view pass;
            // above 10 it cannot.
            EXPECT_GT(expected, 10.0) << "a value the sky sets";
        }
}

TEST_F(GIDebugTextureTest, TheAlbedoViewIsTheSystemsTexelsAndTheEmissionsHalvesBecomeBytes)
{
    RealtimeGIManager manager;
    const test::MappedSystem mapped = AddSystem(test::ClusterRowScene("debug_albedo", 4), {900});
    SetUpSceneGI(manager);
    // The store is keyed by the data hash, while the views are asked for by the system's GUID; the
    // two are not interchangeable.
    RadiosityData* data = manager.GetGIDataStore().FindSystem(mapped.dataHash);
    ASSERT_NE(data, nullptr);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(data->GetAlbedoTextureSize(width, height));
    uint8_t* albedo = data->GetAlbedoTextureData();
    ASSERT_NE(albedo, nullptr);
    // The factor 7 is odd, so the bytes, wrapping at 256, do not repeat within 64 texels. Texel 0
    // holds 3, 10, 17, 24, so swapped channels or a shifted texel show up as a mismatch.
    for (int32_t i = 0; i < width * height * 4; ++i)
        albedo[i] = uint8_t(i * 7 + 3);
    Texture2D* view = View(manager, mapped.guid, GITextureType::Albedo);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetDataWidth(), width);
    ASSERT_EQ(view->GetDataHeight(), height);
    const std::vector<ColorRGBA32> pixels = Pixels(*view);
    for (int32_t i = 0; i < width * height; ++i)
        ASSERT_EQ(memcmp(&pixels[size_t(i)], albedo + 4 * i, 4), 0) << "texel " << i;

    // Emission: four half floats a texel, each clamped into a byte (x 255 + 0.5, truncated).
    uint8_t* emission = data->GetEmissiveTextureData();
    ASSERT_NE(emission, nullptr);
    const float values[4] = {0.5f, 2.0f, -1.0f, 0.25f};
    // Worked through: 0.5 x 255 + 0.5 = 128, 0.25 x 255 + 0.5 = 64.25, cut to 64, while 2 and -1
    // clamp to 255 and 0.
    const uint8_t bytes[4] = {128, 255, 0, 64};
    for (int32_t i = 0; i < width * height; ++i)
        for (int c = 0; c < 4; ++c)
        {
            // The start moves on by one value per texel, so texel 1 holds 2, -1, 0.25, 0.5 and a
            // channel meets the clamped values as well as the plain ones.
            const uint16_t half = FloatToHalf(values[(i + c) % 4]);
            memcpy(emission + 8 * i + 2 * c, &half, 2);
        }
    std::vector<ColorRGBA32> converted(size_t(width * height));
    // The job is called directly with a byte buffer, because a view made through GetDebugTexture
    // may hold float colours, depending on the atlas format.
    ASSERT_TRUE(CreateEnlightenRuntimeTextureJob(manager, mapped.guid, GITextureType::Emissive, converted.data(), int32_t(converted.size())));
    for (int32_t i = 0; i < width * height; ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ((&converted[size_t(i)].r)[c], bytes[(i + c) % 4]) << "texel " << i << " channel " << c;
}

TEST_F(GIDebugTextureTest, TheIrradianceAndEmissionViewsShowTheirValuesThroughFloatsOrBytesAsTheAtlasFormatWants)
{
    const float halves[4] = {0.5f, 2.0f, -1.0f, 0.25f};
    for (bool rgb9e5 : {true, false})
    {
        SCOPED_TRACE(rgb9e5 ? "shared-exponent atlases: float colours" : "RGBM atlases: 8-bit colours");
        // Order matters: the capability is set, the format is chosen from it, and a new manager is
        // made afterwards, since a chosen format takes effect at a manager's next Reinitialise.
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5] = rgb9e5;
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGBAHalf] = true; // the emission view's
        ChooseIrradianceTextureFormat();
        ASSERT_EQ(IsIrradianceFormatRGB9e5(), rgb9e5);
        // The mapping outlives the loop's manager, so the first pass's system must be removed
        // before the same scene is added again.
        Mapping().Clear();
        RealtimeGIManager manager;
        const test::MappedSystem mapped = AddSystem(test::ClusterRowScene("debug_atlas", 4), {900}, 3, 5);
        SetUpSceneGI(manager, 32);
        Texture2D* atlas = manager.GetSystemOutputTexture(mapped.dataHash, 0);
        ASSERT_NE(atlas, nullptr);
        const int32_t size = atlas->GetDataWidth();
        // Values every format holds exactly: quarters.
        std::vector<ColorRGBA> written(size_t(size) * size_t(atlas->GetDataHeight()));
        // The index is written in base 4, one digit per channel: 27 = 3 + 2 x 4 + 1 x 16 gives red
        // 0.75, green 0.5, blue 0.25. Neighbouring texels therefore differ, and a region read at a
        // wrong offset is noticed.
        for (size_t i = 0; i < written.size(); ++i)
            written[i] = ColorRGBA(float(i % 4) * 0.25f, float((i / 4) % 4) * 0.25f, float((i / 16) % 4) * 0.25f, 1.0f);
        atlas->SetPixels(0, 0, size, atlas->GetDataHeight(), int32_t(written.size()), written.data(), 0, 0);
        Texture2D* view = View(manager, mapped.guid, GITextureType::Irradiance);
        ASSERT_NE(view, nullptr);
        const int32_t width = view->GetDataWidth(), height = view->GetDataHeight();
        EXPECT_EQ(width, mapped.generated.width);
        EXPECT_EQ(height, mapped.generated.height);
        std::vector<ColorRGBA> shown(size_t(width) * size_t(height));
        ASSERT_TRUE(view->GetPixels(0, 0, width, height, 0, shown.data(), 0));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                // The 3 and 5 are the atlas position passed to AddSystem above, so view texel (0,
                // 0) must equal atlas texel (3, 5). The tolerance of 0.004 is just over one 8-bit
                // step, 1 / 255.
                const ColorRGBA& expected = written[size_t(y + 5) * size_t(size) + size_t(x + 3)];
                const ColorRGBA& got = shown[size_t(y) * size_t(width) + size_t(x)];
                EXPECT_NEAR(got.r, expected.r, 0.004f) << x << ", " << y;
                EXPECT_NEAR(got.g, expected.g, 0.004f) << x << ", " << y;
                EXPECT_NEAR(got.b, expected.b, 0.004f) << x << ", " << y;
            }

        // Emission: the half floats as they are, or each clamped into a byte on the 8-bit path.
        RadiosityData* data = manager.GetGIDataStore().FindSystem(mapped.dataHash);
        ASSERT_NE(data, nullptr);
        uint8_t* emission = data->GetEmissiveTextureData();
        ASSERT_NE(emission, nullptr);
        for (int32_t i = 0; i < width * height; ++i)
            for (int c = 0; c < 4; ++c)
            {
                const uint16_t half = FloatToHalf(halves[(i + c) % 4]);
                memcpy(emission + 8 * i + 2 * c, &half, 2);
            }
        Texture2D* emissive = View(manager, mapped.guid, GITextureType::Emissive);
        ASSERT_NE(emissive, nullptr);
        ASSERT_TRUE(emissive->GetPixels(0, 0, width, height, 0, shown.data(), 0));
        // On the byte path 2 and -1 come back as 1 and 0, and 0.5 as 128 / 255; on the float path
        // they must survive unclamped.
        const float bytes[4] = {128 / 255.0f, 1.0f, 0.0f, 64 / 255.0f};
        for (int32_t i = 0; i < width * height; ++i)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR((&shown[size_t(i)].r)[c], rgb9e5 ? halves[(i + c) % 4] : bytes[(i + c) % 4], 0.001f) << "texel " << i << " channel " << c;
    }
    // The capabilities and the chosen format are global, so restoring the first is not enough: the
    // format has to be chosen again from them for the tests that follow.
    GraphicsCapabilitiesInstance() = m_SavedCaps;
    ChooseIrradianceTextureFormat();
}

TEST_F(GIDebugTextureTest, AChunkedTerrainShowsAMosaicOfItsChunksAndTheAtlasRegionTheyCover)
{
    // A 2 x 2 terrain of chunk systems with 16 x 16 outputs (8 x 8 clusters of 2 x 2 texels),
    // each one record of the terrain; chunk k at its place in the atlas, edges shared.
    constexpr int32_t kTerrain = 930;
    std::vector<test::MappedSystem> chunks;
    for (int k = 0; k < 4; ++k)
        chunks.push_back(AddSystem("name debug_chunk" + std::to_string(k) + "\ntexels 2\nquadrature 2\npatch 0 0 0  1 0 0  0 1 0  8 8  0.5 0.5 0.5  0 0 0\n",
                                   {kTerrain}, (k % 2) * 15, (k / 2) * 15));
    EnlightenTerrainChunksInformation record;
    // The record names its systems by the first one's index and the grid size, so the four chunks
    // must be added consecutively, row by row, with the first at index 0.
    record.firstSystemId = 0;
    record.numChunksInX = 2;
    record.numChunksInY = 2;
    Mapping().GetTerrainChunkRecords().push_back(record);
    RealtimeGIManager manager;
    SetUpSceneGI(manager, 64);
    for (int k = 0; k < 4; ++k)
    {
        RadiosityData* data = manager.GetGIDataStore().FindSystem(chunks[size_t(k)].dataHash);
        ASSERT_NE(data, nullptr) << k;
        int32_t width = 0, height = 0;
        ASSERT_TRUE(data->GetAlbedoTextureSize(width, height));
        ASSERT_EQ(width, 16);
        ASSERT_EQ(height, 16);
        uint8_t* albedo = data->GetAlbedoTextureData();
        ASSERT_NE(albedo, nullptr);
        for (int32_t i = 0; i < 16 * 16; ++i)
        {
            // Red names the chunk (40, 80, 120, 160), green the column and blue the row within it,
            // so a misplaced, flipped or transposed chunk fails.
            albedo[4 * i + 0] = uint8_t(40 * (k + 1));
            albedo[4 * i + 1] = uint8_t(i % 16);
            albedo[4 * i + 2] = uint8_t(i / 16);
            albedo[4 * i + 3] = 255;
        }
    }
    // Asking with one chunk's GUID is enough to get the whole terrain.
    Texture2D* mosaic = View(manager, chunks[0].guid, GITextureType::Albedo);
    ASSERT_NE(mosaic, nullptr);
    ASSERT_EQ(mosaic->GetDataWidth(), 32);
    ASSERT_EQ(mosaic->GetDataHeight(), 32);
    const std::vector<ColorRGBA32> pixels = Pixels(*mosaic);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
        {
            const ColorRGBA32& texel = pixels[size_t(y) * 32 + size_t(x)];
            // Texel (20, 5) lies in chunk 1 + 2 x 0 = 1, so it must read red 80, green 4, blue 5.
            const int chunk = (x / 16) + 2 * (y / 16);
            ASSERT_EQ(texel.r, 40 * (chunk + 1)) << x << ", " << y;
            ASSERT_EQ(texel.g, x % 16) << x << ", " << y;
            ASSERT_EQ(texel.b, y % 16) << x << ", " << y;
        }

    Texture2D* region = View(manager, chunks[0].guid, GITextureType::Irradiance);
    ASSERT_NE(region, nullptr);
    // The atlas region is one texel smaller each way than the 32 x 32 mosaic: the second chunk
    // starts at 15, on the first one's last column or row, and ends at 15 + 16 = 31.
    EXPECT_EQ(region->GetDataWidth(), 31);
    EXPECT_EQ(region->GetDataHeight(), 31);
}

TEST_F(GIDebugTextureTest, AGuidThatIsNotLiveAndTheChartingViewMakeNoTexture)
{
    RealtimeGIManager manager;
    const test::MappedSystem mapped = AddSystem(test::ClusterRowScene("debug_none", 4), {900});
    SetUpSceneGI(manager);
    const Hash128 notLive{123, 456};
    int32_t width = 0, height = 0;
    EXPECT_FALSE(GetGIDebugTextureSize(manager, notLive, GITextureType::Albedo, width, height));
    // The view object is built directly, since GetDebugTexture reports a failure just as 0 and
    // would not show which stage gave up.
    GIDebugTexture absent(manager, GITextureType::Albedo, GetDebugTextureKey(manager, notLive, GITextureType::Albedo), notLive);
    absent.Build();
    EXPECT_EQ(absent.GetTexture(), nullptr) << "no size, so nothing is made";
    EXPECT_EQ(absent.Update(), 0);
    EXPECT_EQ(GetDebugTexture(manager, notLive, GITextureType::Irradiance), 0);

    GIDebugTexture charting(manager, GITextureType::Charting, GetDebugTextureKey(manager, mapped.guid, GITextureType::Charting), mapped.guid);
    charting.Build();
    // Unlike the absent system, charting has a size, so Build does make a texture; the failure
    // comes later, in Fill, and Update then reports 0. A texture that exists is thus no proof that
    // the view has content.
    ASSERT_NE(charting.GetTexture(), nullptr);
    EXPECT_EQ(charting.Fill(), GIDebugFillResult::NoPixels) << "the charting view has no producer";
    EXPECT_EQ(charting.Update(), 0);
    EXPECT_EQ(GetDebugTexture(manager, mapped.guid, GITextureType::Baked), 0) << "a view this kind has no size for";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
