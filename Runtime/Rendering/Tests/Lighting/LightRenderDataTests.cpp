// A light's render data: its defaults, the consistency check with the cookie rules, the derived
// colour and cone values, the bake modes, the vertex-light record and the light matrices, and
// what an additive light writes into the device and the pass context.
#include "Runtime/Rendering/Lighting/LightRenderData.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/Rendering/Lighting/ForwardLights.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Gives each test a default light and makes cookie textures on top of the texture fixture.
// Cubemaps are tracked here, because this class creates them itself, while 2D textures come from
// the base fixture's MakeTexture2D.
class LightRenderDataTest : public test::TextureTest
{
protected:
    void TearDown() override
    {
        // The graphics settings outlive a test, so the flag goes back to false here, even when a
        // check failed halfway.
        GetGraphicsSettings().SetLightsUseLinearIntensity(false);
        // The cubemaps go first, while what the base fixture set up is still there.
        for (Cubemap* cube : m_Cubes)
            Object::Delete(cube);
        m_Cubes.clear();
        test::TextureTest::TearDown();
    }
    Texture2D* Make2D(int32_t width, int32_t height)
    {
        Texture2D* texture = MakeTexture2D();
        // An EXPECT, not an ASSERT: a fatal gtest assertion returns without a value and does not
        // compile in a function that returns one. A failed init is reported, and the test goes on
        // with the texture.
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        return texture;
    }
    Cubemap* MakeCube(int32_t size)
    {
        // The cubemap is produced directly as a registered object, so that its instance ID can
        // later be resolved when a cookie is looked up. Its init passes 6 where Make2D passes 1,
        // one image for each face.
        Cubemap* cube = static_cast<Cubemap*>(
            ProduceObject(Cubemap::GetStaticTypeRecord(), Cubemap::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        EXPECT_TRUE(cube->InitTexture(size, size, kTexFormatRGBA32, kTexture2DCreateNone, 6, 1, 0));
        // From here on TearDown deletes the cubemap; callers must not.
        m_Cubes.push_back(cube);
        return cube;
    }
    LightRenderData light{kMemDefault};

private:
    std::vector<Cubemap*> m_Cubes;
};

TEST_F(LightRenderDataTest, ConstructionAndResetGiveTheDefaultSettings)
{
    // A separate, untouched instance shows what construction alone gives; the fixture's light is
    // used below for what Reset gives.
    const LightRenderData fresh(kMemDefault);
    EXPECT_EQ(fresh.GetRefCount(), 1);
    EXPECT_EQ(fresh.ownerID, 0);
    EXPECT_EQ(fresh.cookie, 0);
    EXPECT_EQ(fresh.cookieData.deviceTextureID, 0u);
    EXPECT_EQ(fresh.bakingOutput.probeOcclusionLightIndex, -1);
    EXPECT_EQ(fresh.bakingOutput.occlusionMaskChannel, -1);
    EXPECT_EQ(fresh.bakingOutput.lightmapBakeMode.lightmapBakeType, 4);
    EXPECT_EQ(fresh.bakingOutput.lightmapBakeMode.mixedLightingMode, 2);
    EXPECT_FALSE(fresh.bakingOutput.isBaked);
    EXPECT_EQ(fresh.vertexLightRecord.position, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(fresh.vertexLightRecord.spotDirection, Vector4f(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(fresh.vertexLightRecord.type, 1);
    EXPECT_TRUE(fresh.localToWorld.IsIdentity(0.0f));
    for (const auto& list : fresh.commandBuffers)
        EXPECT_TRUE(list.empty());

    // Every setting away from its default, the cookie too; Reset brings back all but the cookie.
    light.color = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    light.cullingMask = 5;
    light.type = LightType::Spot;
    light.intensity = 3.0f;
    light.range = 2.0f;
    light.areaSize = Vector2f(4.0f, 5.0f);
    light.spotAngle = 90.0f;
    light.cookieSize = 1.0f;
    light.spotCotangent = 1.0f;
    light.spotInverseCosine = 2.0f;
    light.renderMode = 2;
    light.lightmapping = 1;
    light.drawHalo = true;
    light.cookie = 1234;
    // The cached cookie data is changed as well, because Reset treats it differently from the
    // cookie reference: the reference stays, the cached texture ID returns to 0. After Reset the
    // two no longer match until the cache is filled again.
    light.cookieData.deviceTextureID = 77;
    light.colorTemperature = 3000.0f;
    light.useColorTemperature = true;
    light.shadows.m_Type = 2;
    light.shadows.m_NearPlane = 3.0f;
    light.finalColor = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    light.areaRange = 0.0f;
    light.bounceIntensity = 0.0f;
    light.Reset();

    EXPECT_EQ(light.color, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(light.cullingMask, -1);
    EXPECT_EQ(light.type, LightType::Point);
    EXPECT_EQ(light.intensity, 1.0f);
    EXPECT_EQ(light.range, 10.0f);
    EXPECT_EQ(light.areaSize, Vector2f(1.0f, 1.0f));
    EXPECT_EQ(light.spotAngle, 30.0f);
    EXPECT_EQ(light.cookieSize, 10.0f);
    // Both cone values come from half the default angle of 30 degrees: cot(15°) = 3.7320508 and 1
    // / cos(15°) = 1.0352762. Reset must bring them back together with the angle.
    EXPECT_FLOAT_EQ(light.spotCotangent, 3.7320508f);
    EXPECT_FLOAT_EQ(light.spotInverseCosine, 1.0352762f);
    EXPECT_EQ(light.renderMode, 0);
    EXPECT_EQ(light.lightmapping, 4);
    EXPECT_FALSE(light.drawHalo);
    EXPECT_EQ(light.cookie, 1234);
    EXPECT_EQ(light.cookieData.deviceTextureID, 0u);
    EXPECT_EQ(light.colorTemperature, 6570.0f);
    EXPECT_FALSE(light.useColorTemperature);
    EXPECT_EQ(light.shadows.m_Type, 0);
    EXPECT_EQ(light.shadows.m_Resolution, -1);
    EXPECT_EQ(light.shadows.m_CustomResolution, -1);
    EXPECT_EQ(light.shadows.m_Strength, 1.0f);
    EXPECT_EQ(light.shadows.m_Bias, 0.05f);
    EXPECT_EQ(light.shadows.m_NormalBias, 0.4f);
    EXPECT_EQ(light.shadows.m_NearPlane, 0.2f);
    EXPECT_EQ(light.finalColor, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    // Intensity 1 and a size of 1 by 1 give 0.5 * sqrt(199) = 7.0533, the first row of the area
    // table in DerivedConeValuesAndAreaRange.
    EXPECT_NEAR(light.areaRange, 7.0533f, 1e-4f);
    EXPECT_EQ(light.bounceIntensity, 1.0f);
}

TEST_F(LightRenderDataTest, ConsistencyCheckClampsTheSettings)
{
    // Types are plain integers here so that values outside the enum can be fed in. 0 is a spot, 2
    // a point and 3 an area light; lightmapping 2 is baked and 4 realtime.
    struct Case
    {
        int32_t type;
        int32_t lightmapping;
        float spotAngle;
        float range;
        float nearPlane;
        int32_t expectedType;
        int32_t expectedLightmapping;
        float expectedSpotAngle;
        float expectedNearPlane;
    };
    // The lower bound of the near plane is the smaller of 0.1 and 1% of the range: range 5 gives
    // 0.05, while range 50 would give 0.5 and is held at 0.1. A plane already above the bound,
    // such as 0.2, is kept up to 10.
    const Case cases[] = {
        {7, 4, 30.0f, 10.0f, 0.2f, 3, 2, 30.0f, 0.2f},   // past the last type: an area light, baked only
        {-1, 1, 30.0f, 10.0f, 0.2f, 0, 1, 30.0f, 0.2f},  // below the first: a spot light
        {3, 1, 30.0f, 10.0f, 0.2f, 3, 2, 30.0f, 0.2f},   // area lights are always baked
        {2, 3, 30.0f, 10.0f, 0.2f, 2, 4, 30.0f, 0.2f},   // an unknown lightmapping mode is realtime
        {0, 2, 0.5f, 10.0f, 0.2f, 0, 2, 1.0f, 0.2f},     // the cone opens at least 1 degree
        {0, 4, 200.0f, 10.0f, 0.2f, 0, 4, 179.0f, 0.2f}, // and at most 179
        {2, 4, 30.0f, 5.0f, 0.01f, 2, 4, 30.0f, 0.05f},  // near plane at least 1% of the range
        {2, 4, 30.0f, 50.0f, 0.01f, 2, 4, 30.0f, 0.1f},  // but that bound stops at 0.1
        {2, 4, 30.0f, 10.0f, 20.0f, 2, 4, 30.0f, 10.0f}, // and the plane at 10
        {2, 4, 30.0f, -5.0f, 0.0f, 2, 4, 30.0f, 0.0f},   // the clamped range (0) sets the bound
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", angle " << c.spotAngle << ", range " << c.range);
        LightRenderData data(kMemDefault);
        data.type = static_cast<LightType>(c.type);
        data.lightmapping = c.lightmapping;
        data.spotAngle = c.spotAngle;
        data.range = c.range;
        data.shadows.m_NearPlane = c.nearPlane;
        // The check returns the corrected type and also stores it in the data; both must agree.
        EXPECT_EQ(static_cast<int32_t>(data.CheckConsistency()), c.expectedType);
        EXPECT_EQ(static_cast<int32_t>(data.type), c.expectedType);
        EXPECT_EQ(data.lightmapping, c.expectedLightmapping);
        EXPECT_FLOAT_EQ(data.spotAngle, c.expectedSpotAngle);
        EXPECT_FLOAT_EQ(data.shadows.m_NearPlane, c.expectedNearPlane);
    }

    light.intensity = -1.0f;
    // The components are clamped one by one: the negative one becomes 0 and the other keeps its 2.
    light.areaSize = Vector2f(-1.0f, 2.0f);
    light.cookieSize = -3.0f;
    light.bounceIntensity = -2.0f;
    // Bias and strength are pushed over their upper limits, 10 and 1, the other values below their
    // lower limit of 0.
    light.shadows.m_Bias = 11.0f;
    light.shadows.m_NormalBias = -1.0f;
    light.shadows.m_Strength = 1.5f;
    light.Validate();
    EXPECT_EQ(light.intensity, 0.0f);
    EXPECT_EQ(light.areaSize, Vector2f(0.0f, 2.0f));
    EXPECT_EQ(light.cookieSize, 0.0f);
    EXPECT_EQ(light.bounceIntensity, 0.0f);
    EXPECT_EQ(light.shadows.m_Bias, 10.0f);
    EXPECT_EQ(light.shadows.m_NormalBias, 0.0f);
    EXPECT_EQ(light.shadows.m_Strength, 1.0f);
}

TEST_F(LightRenderDataTest, CookiesThatDoNotSuitTheLightTypeAreDropped)
{
    Texture2D* square = Make2D(8, 8);
    Texture2D* wide = Make2D(8, 4);
    Cubemap* cube = MakeCube(4);
    struct Case
    {
        LightType type;
        Texture* cookie;
        bool kept;
        bool logged;
    };
    // A point light keeps only a cubemap, a spot light only a square 2D texture; directional and
    // area lights keep a 2D texture of unequal sides. Only the non-square spot cookie is logged; a
    // texture of the wrong kind is dropped silently.
    const Case cases[] = {
        {LightType::Point, square, false, false},     {LightType::Point, cube, true, false},  {LightType::Spot, cube, false, false},
        {LightType::Spot, wide, false, true},         {LightType::Spot, square, true, false}, {LightType::Directional, wide, true, false},
        {LightType::Directional, cube, false, false}, {LightType::Area, wide, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type) << ", cookie " << c.cookie->GetDataWidth() << " wide");
        LightRenderData data(kMemDefault);
        // The log record must carry this ID, so that a message can be traced to the light's owner.
        data.ownerID = 4242;
        data.type = c.type;
        data.SetCookie(c.cookie);
        // Capturing starts after SetCookie, so only what the consistency check logs is counted.
        test::LogCapture log;
        data.CheckConsistency();
        EXPECT_EQ(data.cookie, c.kept ? c.cookie->GetInstanceID() : 0);
        const std::vector<test::CapturedRecord> records = log.Records();
        if (c.logged)
        {
            // Fatal on purpose: the lines below index the first record.
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].message, "Spotlight cookies must be square (width and height must be equal)");
            EXPECT_EQ(records[0].instanceID, 4242);
        }
        else
        {
            EXPECT_TRUE(records.empty());
        }
    }

    // A reference that resolves to nothing is left alone.
    light.type = LightType::Point;
    // No object is expected under this ID. Without a texture its shape cannot be judged, so the
    // check must leave the reference as it is and not set it to 0.
    light.cookie = 987654;
    light.CheckConsistency();
    EXPECT_EQ(light.cookie, 987654);
}

TEST_F(LightRenderDataTest, CookieDataIsCachedFromTheTextureAndClearedWithoutOne)
{
    // Unequal sides would reveal a swap of width and height in the cached sizes and in the texel
    // sizes, which are 1 / 16 and 1 / 8.
    Texture2D* texture = Make2D(16, 8);
    light.type = LightType::Directional;
    light.SetCookie(texture);
    EXPECT_EQ(light.cookieData.deviceTextureID, static_cast<uint32_t>(texture->GetTextureID()));
    // Guards the check above, which would also pass if both IDs were 0.
    EXPECT_NE(light.cookieData.deviceTextureID, 0u);
    EXPECT_EQ(light.cookieData.dimension, kTexDim2D);
    EXPECT_EQ(light.cookieData.deviceWidth, 16);
    EXPECT_EQ(light.cookieData.deviceHeight, 8);
    EXPECT_FLOAT_EQ(light.cookieData.texelSizeX, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(light.cookieData.texelSizeY, 1.0f / 8.0f);
    // Clearing the cookie has to clear the cached device ID too, or the light would go on naming a
    // texture it no longer refers to.
    light.SetCookie(nullptr);
    EXPECT_EQ(light.cookie, 0);
    EXPECT_EQ(light.cookieData.deviceTextureID, 0u);
}

TEST_F(LightRenderDataTest, FinalColourLinearisesBeforeOrAfterTheIntensity)
{
    light.color = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    light.intensity = 2.0f;
    GetGraphicsSettings().SetLightsUseLinearIntensity(true);
    light.Precalc();
    // With linear intensity the colour is linearised first: 0.5 becomes 0.2140411, and times 2
    // that is 0.428. Multiplying first would give 1.0. Alpha is not linearised: 1 * 2 = 2.
    EXPECT_NEAR(light.finalColor.r, 0.428f, 5e-4f);
    EXPECT_NEAR(light.finalColor.g, 0.428f, 5e-4f);
    EXPECT_NEAR(light.finalColor.b, 0.428f, 5e-4f);
    EXPECT_FLOAT_EQ(light.finalColor.a, 2.0f);

    // The temperature tints the linear colour before the intensity.
    light.useColorTemperature = true;
    light.colorTemperature = 3000.0f;
    light.Precalc();
    const ColorRGBA tint = CorrelatedColorTemperatureToRGB(3000.0f);
    EXPECT_NEAR(light.finalColor.r, 0.2140411f * tint.r * 2.0f, 1e-5f);
    EXPECT_NEAR(light.finalColor.b, 0.2140411f * tint.b * 2.0f, 1e-5f);
    // 3000 K is a warm tint, so blue must end up below red although the light's own colour is
    // grey.
    EXPECT_LT(light.finalColor.b, light.finalColor.r);

    GetGraphicsSettings().SetLightsUseLinearIntensity(false);
    light.Precalc();
    // Now the intensity comes first: 0.5 * 2 = 1, which linearises to 1. The temperature is still
    // switched on at 3000, yet the result is white: the tint applies only with linear intensity.
    EXPECT_EQ(light.finalColor, ColorRGBA(1.0f, 1.0f, 1.0f, 2.0f));
    light.intensity = 3.0f;
    light.Precalc();
    // 0.5 * 3 = 1.5 lies above 1, where the conversion is a plain power of 2.2 and does not clamp;
    // the result is about 2.44.
    EXPECT_NEAR(light.finalColor.r, std::pow(1.5f, 2.2f), 1e-5f);
}

TEST_F(LightRenderDataTest, DerivedConeValuesAndAreaRange)
{
    struct Case
    {
        float spotAngle;
        float cotangent;
        float inverseCosine;
    };
    // Both values use half the cone angle. For 90 degrees that is 45: cot(45°) = 1 and 1 /
    // cos(45°) = 1.4142135. For 120 it is 60: 0.57735 and 2.
    const Case cases[] = {{30.0f, 3.7320508f, 1.0352762f}, {90.0f, 1.0f, 1.4142135f}, {120.0f, 0.57735027f, 2.0f}};
    for (const Case& c : cases)
    {
        light.spotAngle = c.spotAngle;
        light.Precalc();
        EXPECT_NEAR(light.spotCotangent, c.cotangent, 1e-5f) << c.spotAngle;
        EXPECT_NEAR(light.spotInverseCosine, c.inverseCosine, 1e-5f) << c.spotAngle;
    }

    // The expected range is a size factor times sqrt(intensity / 0.005 - 1). Intensity 1 gives 200
    // - 1 = 199 with factor 0.5 for a 1 by 1 light; intensity 2 gives 400 - 1 = 399 with factor 2
    // for 1 by 4.
    const struct
    {
        float intensity;
        Vector2f size;
        float range;
    } areas[] = {
        {1.0f, Vector2f(1.0f, 1.0f), 0.5f * std::sqrt(199.0f)},
        {2.0f, Vector2f(1.0f, 4.0f), 2.0f * std::sqrt(399.0f)},
        // At and below the threshold intensity the light reaches nowhere.
        {0.005f, Vector2f(1.0f, 1.0f), 0.0f},
        {0.001f, Vector2f(3.0f, 1.0f), 0.0f},
        {0.0f, Vector2f(1.0f, 1.0f), 0.0f},
        // A huge intensity over a denormal size: the float ratio is infinite, the product is not.
        {3.4e38f, Vector2f(0.0f, 1.4e-45f), 0.0f},
    };
    for (const auto& area : areas)
    {
        light.intensity = area.intensity;
        light.areaSize = area.size;
        EXPECT_NEAR(light.GetAreaRange(), area.range, 1e-4f) << area.intensity;
        // Two rows could end in NaN: intensity 0.001 would put 0.2 - 1 = -0.8 under the square
        // root, and the huge intensity could multiply infinity by zero.
        EXPECT_FALSE(std::isnan(light.GetAreaRange()));
    }

    // An area light's vertex record carries the range just derived, not the previous one.
    light.type = LightType::Area;
    light.intensity = 2.0f;
    light.areaSize = Vector2f(1.0f, 4.0f);
    // Precalc has to derive the area range before it builds the vertex record. The record then
    // holds that range and not the light's range setting, which is still the default 10.
    light.Precalc();
    EXPECT_NEAR(light.vertexLightRecord.range, 2.0f * std::sqrt(399.0f), 1e-4f);
}

TEST_F(LightRenderDataTest, BakingModesByTypeAndOutput)
{
    struct Case
    {
        LightType type;
        bool isBaked;
        int32_t bakeType;
        int32_t mixedMode;
        int32_t expectedBakeType;
        int32_t expectedCategory;
    };
    // Category 2 stands for bake type 2, and category 1 for bake type 1 with mixed mode 1. Other
    // pairs here fall to 0, among them type 1 with mixed mode 0 or 2 and the unknown type 7, which
    // is itself passed through unchanged.
    const Case cases[] = {
        {LightType::Point, false, 2, 1, 4, 0}, // not baked: realtime whatever is stored
        {LightType::Point, true, 2, 1, 2, 2},       {LightType::Spot, true, 1, 1, 1, 1},        {LightType::Spot, true, 1, 2, 1, 0},
        {LightType::Directional, true, 1, 0, 1, 0}, {LightType::Directional, true, 4, 1, 4, 0}, {LightType::Point, true, 7, 1, 7, 0},
        {LightType::Area, false, 4, 2, 2, 2}, // area lights are always baked
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type) << ", baked " << c.isBaked << ", bake type " << c.bakeType
                                        << ", mixed " << c.mixedMode);
        LightRenderData data(kMemDefault);
        data.type = c.type;
        data.bakingOutput.isBaked = c.isBaked;
        data.bakingOutput.lightmapBakeMode = {c.bakeType, c.mixedMode};
        const LightmapBakeMode mode = data.GetBakingMode();
        EXPECT_EQ(mode.lightmapBakeType, c.expectedBakeType);
        // Only the bake type is overridden for unbaked and area lights; the stored mixed mode
        // comes back as it was.
        EXPECT_EQ(mode.mixedLightingMode, c.mixedMode);
        // The free function and the member must give the same category.
        EXPECT_EQ(GetLightBakeMode(data), c.expectedCategory);
        EXPECT_EQ(data.GetBakeModeForRendering(), c.expectedCategory);
    }
}

TEST_F(LightRenderDataTest, VertexLightRecordByType)
{
    // A light at (1, 2, 3) facing +x.
    light.localToWorld.SetPositionAndBasis(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 1.0f, 0.0f),
                                           Vector3f(1.0f, 0.0f, 0.0f));
    light.range = 5.0f;
    light.spotAngle = 40.0f;
    // The final colour is set by hand and Precalc is not called, so the record is checked against
    // exactly these numbers.
    light.finalColor = ColorRGBA(0.25f, 0.5f, 1.0f, 0.75f);

    light.type = LightType::Spot;
    light.BuildVertexLightRecord();
    // The position has w = 1, as a point; the direction is the third basis vector, the light's
    // forward axis, with w = 0.
    EXPECT_EQ(light.vertexLightRecord.position, Vector4f(1.0f, 2.0f, 3.0f, 1.0f));
    EXPECT_EQ(light.vertexLightRecord.spotDirection, Vector4f(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(light.vertexLightRecord.spotAngle, 40.0f);
    EXPECT_FLOAT_EQ(light.vertexLightRecord.quadraticAttenuation, 1.0f);
    EXPECT_EQ(light.vertexLightRecord.type, 0);
    EXPECT_EQ(light.vertexLightRecord.range, 5.0f);

    light.type = LightType::Directional;
    light.BuildVertexLightRecord();
    // A directional light has no place, so its position field holds the forward axis with w = 0.
    // This one is not negated, unlike the position SetupForwardAddLight writes to the device.
    EXPECT_EQ(light.vertexLightRecord.position, Vector4f(1.0f, 0.0f, 0.0f, 0.0f));
    // -1 means that there is no cone; point lights carry it too.
    EXPECT_EQ(light.vertexLightRecord.spotAngle, -1.0f);
    EXPECT_EQ(light.vertexLightRecord.quadraticAttenuation, 0.0f);

    light.type = LightType::Point;
    light.BuildVertexLightRecord();
    EXPECT_EQ(light.vertexLightRecord.position, Vector4f(1.0f, 2.0f, 3.0f, 1.0f));
    EXPECT_EQ(light.vertexLightRecord.spotDirection, Vector4f(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(light.vertexLightRecord.spotAngle, -1.0f);
    EXPECT_EQ(light.vertexLightRecord.type, 2);

    // The colour is converted to gamma space unless the project is linear.
    {
        // The colour space is switched only until the end of the block, so the linear case below
        // starts from the usual setting.
        const test::ScopedColorSpace gamma(kColorSpaceGamma);
        light.BuildVertexLightRecord();
        EXPECT_FLOAT_EQ(light.vertexLightRecord.color.r, LinearToGammaSpace(0.25f));
        EXPECT_FLOAT_EQ(light.vertexLightRecord.color.g, LinearToGammaSpace(0.5f));
        EXPECT_FLOAT_EQ(light.vertexLightRecord.color.b, 1.0f);
        // Alpha is passed through without conversion.
        EXPECT_FLOAT_EQ(light.vertexLightRecord.color.a, 0.75f);
    }
    {
        const test::ScopedColorSpace linear(kColorSpaceLinear);
        light.BuildVertexLightRecord();
        EXPECT_EQ(light.vertexLightRecord.color, light.finalColor);
    }

    // An unknown type is reported and keeps the type-specific fields it had.
    light.ownerID = 99;
    light.type = static_cast<LightType>(9);
    // The capture has to exist before the record is built, or the message would be missed.
    test::LogCapture log;
    light.BuildVertexLightRecord();
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "Unsupported light type");
    EXPECT_EQ(log.Records()[0].instanceID, 99);
    // These are the values of the point light built last. Only the type field takes the unknown
    // value 9.
    EXPECT_EQ(light.vertexLightRecord.position, Vector4f(1.0f, 2.0f, 3.0f, 1.0f));
    EXPECT_EQ(light.vertexLightRecord.spotAngle, -1.0f);
    EXPECT_EQ(light.vertexLightRecord.type, 9);
}

TEST_F(LightRenderDataTest, RenderableExtents)
{
    struct Case
    {
        LightType type;
        float range;
        float spotAngle;
        bool renderable;
    };
    // A spot light needs both range and angle to be at least 0.001, the limit included. A point
    // light needs just a range above 0, so 1e-8 is enough and its angle is ignored. Directional
    // and area lights pass with everything at 0.
    const Case cases[] = {
        {LightType::Spot, 0.001f, 0.001f, true}, {LightType::Spot, 0.0009f, 30.0f, false}, {LightType::Spot, 1.0f, 0.0009f, false},
        {LightType::Point, 1e-8f, 0.0f, true},   {LightType::Point, 0.0f, 30.0f, false},   {LightType::Directional, 0.0f, 0.0f, true},
        {LightType::Area, 0.0f, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        light.type = c.type;
        light.range = c.range;
        light.spotAngle = c.spotAngle;
        EXPECT_EQ(light.IsRenderable(), c.renderable) << static_cast<int>(c.type) << " " << c.range << " " << c.spotAngle;
    }
}

// The light matrices against the maps they stand for, applied to a few world points.
TEST_F(LightRenderDataTest, WorldToLightMatricesByType)
{
    // A recognisable matrix that none of the expected light matrices equals. It shows where the
    // function leaves its argument alone and, for the other types, that no old content leaks into
    // the result.
    const Matrix4x4f marker = Matrix4x4f(2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    // The light sits at (0, 0, -4) looking down +z: light space is the world shifted by +4 in z.
    light.worldToLocal.SetTranslate(Vector3f(0.0f, 0.0f, 4.0f));
    light.range = 8.0f;
    light.spotAngle = 90.0f;
    light.cookieSize = 4.0f;
    // The matrix uses the cached cotangent, so it must be derived again after the angle is set;
    // otherwise it would still belong to the default 30 degrees.
    light.UpdateSpotValues();
    const Vector3f points[] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, -2.0f, 2.0f), Vector3f(3.0f, 1.0f, -1.0f)};

    light.type = LightType::Spot;
    Matrix4x4f spot = marker;
    light.ComputeWorldToLightMatrix(spot);
    for (const Vector3f& p : points)
    {
        // For the point (1, -2, 2) light-space z is 6, so the result is (0.125, -0.25, 0.75, 1.5).
        // Then x / w = 1 / 12: at depth 6 a 90 degree cone is 12 wide, so the cone covers -0.5 to
        // 0.5 after the division.
        const Vector4f got = spot.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
        const float z = p.z + 4.0f;
        EXPECT_NEAR(got.x, p.x / 8.0f, 1e-6f);
        EXPECT_NEAR(got.y, p.y / 8.0f, 1e-6f);
        EXPECT_NEAR(got.z, z / 8.0f, 1e-6f);
        // w = 2 z / (c range), with c = cot(45°) = 1: the cookie's projected size.
        EXPECT_NEAR(got.w, 2.0f * z / 8.0f, 1e-5f);
    }

    light.type = LightType::Point;
    Matrix4x4f point = marker;
    light.ComputeWorldToLightMatrix(point);
    for (const Vector3f& p : points)
    {
        // Light space divided by the range: for (3, 1, -1) x is 3 / 8 and z is (-1 + 4) / 8, both
        // 0.375. A point at the full range has length 1.
        const Vector3f got = point.MultiplyPoint3(p);
        EXPECT_NEAR(got.x, p.x / 8.0f, 1e-6f);
        EXPECT_NEAR(got.z, (p.z + 4.0f) / 8.0f, 1e-6f);
    }

    light.type = LightType::Directional;
    Matrix4x4f directional = marker;
    light.ComputeWorldToLightMatrix(directional);
    EXPECT_TRUE(directional.CompareApproximately(marker, 0.0f)) << "no cookie: left unchanged";
    // Any ID other than 0 counts as a cookie here; no texture has to exist for the matrix.
    light.cookie = 1;
    light.ComputeWorldToLightMatrix(directional);
    for (const Vector3f& p : points)
    {
        // The cookie size of 4 maps x from -2 to 2 onto 0 to 1, centred on the light: x = 1 gives
        // 0.75. Depth is flattened to 0 and w stays 1, so nothing is projected.
        const Vector4f got = directional.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
        EXPECT_NEAR(got.x, 0.5f + p.x / 4.0f, 1e-6f);
        EXPECT_NEAR(got.y, 0.5f + p.y / 4.0f, 1e-6f);
        EXPECT_NEAR(got.z, 0.0f, 1e-6f);
        EXPECT_NEAR(got.w, 1.0f, 1e-6f);
    }

    light.type = LightType::Area;
    Matrix4x4f area = marker;
    // The cookie ID is still set from the directional case, and the matrix must be left alone even
    // so.
    light.ComputeWorldToLightMatrix(area);
    EXPECT_TRUE(area.CompareApproximately(marker, 0.0f));
}

// Returns the texture ID bound to _LightTexture0 in the context, or -1 if that property was never
// set. The entry index is first turned into a value offset, because the texture value is read by
// offset.
int32_t BoundLightTexture(const ShaderPassContext& context)
{
    const int32_t index = context.properties.FindEntry(FastPropertyName("_LightTexture0").GetId(), kShaderPropertyTexture);
    if (index < 0)
        return -1;
    return context.properties.GetTextureValueAtOffset(context.properties.GetValueOffsetAt(index)).binding.textureId;
}

TEST_F(LightRenderDataTest, AdditiveLightWritesPositionColourKeywordsAndCookieByType)
{
    // An unrotated light at (1, 2, 3), so its forward axis is +z and the direction towards a
    // directional light is (0, 0, -1).
    light.localToWorld.SetPositionAndBasis(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                                           Vector3f(0.0f, 0.0f, 1.0f));
    // The colour is taken from the vertex record, not from finalColor, and each component is
    // scaled by the last argument, 0.5: (0.5, 0.25, 1, 1) becomes (0.25, 0.125, 0.5, 0.5).
    light.vertexLightRecord.color = ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f);
    // The three records have different texture IDs, so the bound ID tells which one was chosen: 11
    // the light's own, 22 the spot default, 33 the point default.
    LightCookieRecord own;
    own.deviceTextureID = 11;
    own.dimension = kTexDim2D;
    LightCookieRecord spotDefault;
    spotDefault.deviceTextureID = 22;
    LightCookieRecord pointDefault;
    pointDefault.deviceTextureID = 33;
    pointDefault.dimension = kTexDimCube;

    struct Case
    {
        LightType type;
        bool hasCookie;
        Vector4f position;
        int keyword;
        int32_t texture;
    };
    // Without a cookie, spot and point lights fall back to their default texture, while a
    // directional light binds none. A spot light uses one keyword either way; the other two types
    // switch to a cookie variant. -1 means no keyword or no texture.
    const Case cases[] = {
        {LightType::Directional, false, Vector4f(0.0f, 0.0f, -1.0f, 0.0f), kShaderKeywordDirectional, -1},
        {LightType::Directional, true, Vector4f(0.0f, 0.0f, -1.0f, 0.0f), kShaderKeywordDirectionalCookie, 11},
        {LightType::Spot, false, Vector4f(1.0f, 2.0f, 3.0f, 1.0f), kShaderKeywordSpot, 22},
        {LightType::Spot, true, Vector4f(1.0f, 2.0f, 3.0f, 1.0f), kShaderKeywordSpot, 11},
        {LightType::Point, false, Vector4f(1.0f, 2.0f, 3.0f, 1.0f), kShaderKeywordPoint, 33},
        {LightType::Point, true, Vector4f(1.0f, 2.0f, 3.0f, 1.0f), kShaderKeywordPointCookie, 11},
        {LightType::Area, false, Vector4f(1.0f, 2.0f, 3.0f, 1.0f), -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type) << ", cookie " << c.hasCookie);
        light.type = c.type;
        // The light's own record is passed in every case, so it is this ID, zero or not, that
        // decides whether it is used.
        light.cookie = c.hasCookie ? 5 : 0;
        // A new context for each case, so a texture bound by an earlier one cannot pass for this
        // one's.
        ShaderPassContext context(kMemDefault);
        // Every type keyword on first: all but the light's own are cleared.
        for (int k = kShaderKeywordSpot; k <= kShaderKeywordPointCookie; ++k)
            context.keywords.Enable(k);
        BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        // Cleared first, so that the check after the call proves that this call marked the values
        // as changed.
        values.changed = false;
        light.SetupForwardAddLight(context, &own, &spotDefault, &pointDefault, 0.5f);
        EXPECT_TRUE(values.changed);
        EXPECT_EQ(values.GetVector(kShaderVecWorldSpaceLightPos0), c.position);
        EXPECT_EQ(values.GetVector(kShaderVecLightColor), Vector4f(0.25f, 0.125f, 0.5f, 0.5f));
        // Walks the type keywords as one unbroken range, both ends included. For the area light
        // the expected keyword is -1, which no k equals, so all of them must be off.
        for (int k = kShaderKeywordSpot; k <= kShaderKeywordPointCookie; ++k)
            EXPECT_EQ(context.keywords.IsEnabled(k), k == c.keyword) << "keyword " << k;
        EXPECT_EQ(BoundLightTexture(context), c.texture);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
