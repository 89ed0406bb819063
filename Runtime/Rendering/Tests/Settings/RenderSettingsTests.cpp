// The render settings: defaults, the consistency check, the ambient probe for rendering
// against the closed form of a cosine-convolved light, the fog vectors and keywords on a null
// device, the ambient shader vectors, the full update on a change of active scene, and the
// setters' guards.
#include "Runtime/Rendering/Settings/RenderSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// sRGB to linear, written from the curve's definition.
double Linear(double x)
{
    // A straight piece near black, the power curve up to 1, and a plain 2.2 power above 1. For
    // example 0.5 gives about 0.214 and 0.212 about 0.037. The value 1 is returned exactly,
    // without rounding from the power function.
    if (x <= 0.04045)
        return x / 12.92;
    if (x < 1.0)
        return std::pow((x + 0.055) / 1.055, 2.4);
    return x == 1.0 ? 1.0 : std::pow(x, 2.2);
}

// What a directional light of unit colour adds to a cosine-convolved second-order probe at a
// normal at angle theta to it, normalised so that the peak is 1: the zonal sum of the bands
// (A0 = pi, A1 = 2pi/3, A2 = pi/4) with the Legendre polynomials, times 16/17.
double DirectionalResponse(double cosTheta)
{
    // Facing the light, p2 is 1 and the sum is 0.25 + 0.5 + 0.3125 = 17/16, which the factor turns
    // into 1. At a right angle the result is 1.5/17, and facing away it is 1/17, so a light still
    // adds a little on the far side.
    const double p2 = 0.5 * (3.0 * cosTheta * cosTheta - 1.0);
    return 16.0 / 17.0 * (0.25 + 0.5 * cosTheta + 5.0 / 16.0 * p2);
}

// Runs the settings against a null device that stores the shader vectors it is given, and against
// the global pass context that holds the keywords. Tests can then compare what reached the shaders
// with what the settings report.
class RenderSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device and the context come before the settings, because the setters push fog values
        // and keywords straight into them.
        SetMainGfxDevice(&m_Device);
        // Remembers whether the context was there already. TearDown destroys it only if this
        // fixture made it, so a context shared with other tests survives.
        m_MadeGlobalState = GetGlobalShaderPassContext() == nullptr;
        CreateGlobalShaderPassContext();
        m_Settings = m_Managers.Make<RenderSettings>();
        m_Settings->Reset();
    }

    void TearDown() override
    {
        // Takes the settings out of the global slot while they still exist; m_Managers goes away
        // after this function.
        if (GetManagerFromContext(kManagerSlotRenderSettings) != nullptr)
            SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
        if (m_MadeGlobalState)
            DestroyGlobalShaderPassContext();
        SetMainGfxDevice(nullptr);
    }

    // Reads back a vector by its shader name from the device, not from the settings. A setter that
    // stores its value but forgets to push it is therefore caught.
    Vector4f Builtin(const char* name) const
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return m_Device.GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(index));
    }

    static bool KeywordOn(int keyword) { return GetGlobalShaderPassContext()->keywords.IsEnabled(keyword); }

    Material* MakeMaterial() { return m_Managers.Make<Material>(); }

    NullGfxDevice m_Device;
    test::MadeManagers m_Managers;
    RenderSettings* m_Settings = nullptr;
    bool m_MadeGlobalState = false;
};

// Compares with a tolerance of a few rounding steps per channel, as the colours may have been
// through conversion or multiplication.
void ExpectColor(const ColorRGBA& actual, const ColorRGBA& expected)
{
    EXPECT_FLOAT_EQ(actual.r, expected.r);
    EXPECT_FLOAT_EQ(actual.g, expected.g);
    EXPECT_FLOAT_EQ(actual.b, expected.b);
    EXPECT_FLOAT_EQ(actual.a, expected.a);
}

// Each value is moved off its default first, so that Reset has something to undo and the kept
// values can be told from defaults. The sun is an ID without an object behind it, which is enough
// because only the number is compared.
TEST_F(RenderSettingsTest, ResetGivesTheDefaultsAndKeepsProbeSkySunAndGeneratedReflection)
{
    SphericalHarmonicsL2 probe;
    probe.sh[4] = 0.75f;
    m_Settings->SetAmbientProbe(probe);
    Material* sky = MakeMaterial();
    m_Settings->SetSkyboxMaterial(sky);
    m_Settings->SetSun(4242);
    m_Settings->SetUseFog(true);
    m_Settings->SetFogMode(kFogModeLinear);
    m_Settings->SetHaloStrength(0.9f);
    m_Settings->SetReflectionBounces(4);
    m_Settings->Reset();

    ExpectColor(m_Settings->GetAmbientSkyColor(), ColorRGBA(0.212f, 0.227f, 0.259f, 1.0f));
    ExpectColor(m_Settings->GetAmbientEquatorColor(), ColorRGBA(0.114f, 0.125f, 0.133f, 1.0f));
    ExpectColor(m_Settings->GetAmbientGroundColor(), ColorRGBA(0.047f, 0.043f, 0.035f, 1.0f));
    ExpectColor(m_Settings->GetSubtractiveShadowColor(), ColorRGBA(0.42f, 0.478f, 0.627f, 1.0f));
    ExpectColor(m_Settings->GetFogColor(), ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(m_Settings->GetAmbientMode(), kAmbientModeSkybox);
    EXPECT_EQ(m_Settings->GetAmbientIntensity(), 1.0f);
    EXPECT_EQ(m_Settings->GetHaloStrength(), 0.5f);
    EXPECT_EQ(m_Settings->GetFlareStrength(), 1.0f);
    EXPECT_EQ(m_Settings->GetFlareFadeSpeed(), 3.0f);
    EXPECT_FALSE(m_Settings->GetUseFog());
    EXPECT_EQ(m_Settings->GetFogMode(), kFogModeExponentialSquared);
    EXPECT_EQ(m_Settings->GetLinearFogStart(), 0.0f);
    EXPECT_EQ(m_Settings->GetLinearFogEnd(), 300.0f);
    EXPECT_EQ(m_Settings->GetFogDensity(), 0.01f);
    EXPECT_EQ(m_Settings->GetReflectionIntensity(), 1.0f);
    EXPECT_EQ(m_Settings->GetDefaultReflectionResolution(), 128);
    EXPECT_EQ(m_Settings->GetReflectionBounces(), 1);
    EXPECT_EQ(m_Settings->GetDefaultReflectionMode(), kDefaultReflectionModeSkybox);

    EXPECT_EQ(m_Settings->GetAmbientProbe().sh[4], 0.75f);
    EXPECT_EQ(m_Settings->GetSkyboxMaterial(), sky);
    EXPECT_EQ(m_Settings->GetSunID(), 4242);
}

// Each row sets raw values, lets the check run and compares the corrected ones. The same rows
// cover values that are already fine, which must come through unchanged.
TEST_F(RenderSettingsTest, ConsistencyCheckClampsRoundsAndRaises)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float density, halo;
        int32_t resolution, bounces;
        float start, end;
        float expectedDensity, expectedHalo;
        int32_t expectedResolution, expectedBounces;
        float expectedEnd;
    };
    // Resolution goes to the nearest power of two between 16 and 2048, with a tie going up: 95
    // gives 64, while 96, halfway between 64 and 128, gives 128. Bounces stay within 1 to 5,
    // density and halo within 0 to 1, and NaN becomes 0. The fog end is raised to at least 0.01
    // past the start, so 10 and 5 give 10.01. The integer extremes make sure that rounding does
    // not overflow.
    const Case cases[] = {
        {0.5f, 0.5f, 96, 1, 0.0f, 300.0f, 0.5f, 0.5f, 128, 1, 300.0f},
        {-1.0f, 2.0f, 95, 0, 10.0f, 5.0f, 0.0f, 1.0f, 64, 1, 10.01f},
        {3.0f, -0.5f, 5000, 9, 10.0f, 10.0f, 1.0f, 0.0f, 2048, 5, 10.01f},
        {nan, nan, 0, -3, 0.0f, 0.005f, 0.0f, 0.0f, 16, 1, 0.01f},
        {0.25f, 0.25f, 17, 5, 0.0f, 0.01f, 0.25f, 0.25f, 16, 5, 0.01f},
        {0.25f, 0.25f, 24, 2, 0.0f, 1.0f, 0.25f, 0.25f, 32, 2, 1.0f},
        {0.25f, 0.25f, std::numeric_limits<int32_t>::max(), 3, 0.0f, 1.0f, 0.25f, 0.25f, 2048, 3, 1.0f},
        {0.25f, 0.25f, std::numeric_limits<int32_t>::min(), 3, 0.0f, 1.0f, 0.25f, 0.25f, 16, 3, 1.0f},
    };
    for (const Case& c : cases)
    {
        // Starts each row from the defaults, so values corrected in the row before have no
        // influence.
        m_Settings->Reset();
        m_Settings->SetFogDensity(c.density);
        m_Settings->SetHaloStrength(c.halo);
        m_Settings->SetLinearFogStart(c.start);
        m_Settings->SetLinearFogEnd(c.end);
        // The fog setters store values as given; only the check moves them.
        EXPECT_EQ(m_Settings->GetLinearFogEnd(), c.end);
        // The check runs from within these last two setters, as no other call stands between the
        // raw fog end above and the corrected values below. It covers all the fields, not just the
        // one being set.
        m_Settings->SetReflectionBounces(c.bounces);
        m_Settings->SetDefaultReflectionResolution(c.resolution);
        SCOPED_TRACE(testing::Message() << "resolution " << c.resolution << " bounces " << c.bounces);
        EXPECT_EQ(m_Settings->GetFogDensity(), c.expectedDensity);
        EXPECT_EQ(m_Settings->GetHaloStrength(), c.expectedHalo);
        EXPECT_EQ(m_Settings->GetDefaultReflectionResolution(), c.expectedResolution);
        EXPECT_EQ(m_Settings->GetReflectionBounces(), c.expectedBounces);
        // Compared with a tolerance, because the sum of start and 0.01 is rounded to a float.
        EXPECT_FLOAT_EQ(m_Settings->GetLinearFogEnd(), c.expectedEnd);
    }
}

// The probe is kept in linear values whichever colour space the player uses, so the expectation is
// the same in both passes of the loop.
TEST_F(RenderSettingsTest, FlatAmbientIsTheLinearColourAloneInEveryColourSpace)
{
    const ColorRGBA color(0.5f, 0.25f, 0.75f, 1.0f);
    for (int32_t space : {kColorSpaceGamma, kColorSpaceLinear})
    {
        // Lives for one pass of the loop, so each colour space gets player settings of its own.
        test::MadeManagers players;
        players.InstallPlayerSettings()->SetColorSpace(space);
        m_Settings->SetAmbientMode(kAmbientModeFlat);
        // Equator, ground and intensity are given strong values on purpose. Flat mode must ignore
        // them, and any influence would show in the coefficients.
        m_Settings->SetAmbientEquatorColor(ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
        m_Settings->SetAmbientGroundColor(ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
        m_Settings->SetAmbientIntensity(3.0f);
        m_Settings->SetAmbientSkyColor(color);
        SphericalHarmonicsL2 expected;
        expected.AddAmbientLight(ColorRGBA(float(Linear(0.5)), float(Linear(0.25)), float(Linear(0.75)), 1.0f));
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            EXPECT_NEAR(m_Settings->GetAmbientProbeForRendering().sh[i], expected.sh[i], 1e-6) << "space " << space << " sh " << i;
    }
}

// Compares the probe with a closed form, by evaluating it in four directions instead of comparing
// coefficients. The intensity of 2 does not appear in the expected values, so this mode must
// ignore it.
TEST_F(RenderSettingsTest, TrilightProbeMatchesTheConvolvedGradient)
{
    const double sky[3] = {0.8, 0.6, 0.9}, equator[3] = {0.3, 0.5, 0.2}, ground[3] = {0.1, 0.05, 0.4};
    m_Settings->SetAmbientSkyColor(ColorRGBA(0.8f, 0.6f, 0.9f, 1.0f));
    m_Settings->SetAmbientEquatorColor(ColorRGBA(0.3f, 0.5f, 0.2f, 1.0f));
    m_Settings->SetAmbientGroundColor(ColorRGBA(0.1f, 0.05f, 0.4f, 1.0f));
    m_Settings->SetAmbientIntensity(2.0f);
    m_Settings->SetAmbientMode(kAmbientModeTrilight);

    // Straight up, straight down, sideways and a slanted one. The last has length 1, since 0.36 +
    // 0.64 = 1, as the formula needs unit normals.
    const Vector3f normals[] = {Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0.6f, 0.8f)};
    ColorRGBA values[4];
    m_Settings->GetAmbientProbeForRendering().Evaluate(normals, values, 4);
    for (int n = 0; n < 4; ++n)
    {
        // E everywhere, plus S - E arriving from above and G - E from below.
        const double up = normals[n].y;
        const float got[3] = {values[n].r, values[n].g, values[n].b};
        for (int channel = 0; channel < 3; ++channel)
        {
            const double e = Linear(equator[channel]);
            // Red looking straight up: sky, equator and ground are about 0.604, 0.073 and 0.010 in
            // linear values. That gives 0.073 + 0.531 * 1 - 0.063 / 17, about 0.600, so the ground
            // still darkens the top slightly.
            const double expected =
                e + (Linear(sky[channel]) - e) * DirectionalResponse(up) + (Linear(ground[channel]) - e) * DirectionalResponse(-up);
            EXPECT_NEAR(got[channel], expected, 2e-5) << "normal " << n << " channel " << channel;
        }
    }
}

// Goes through the modes that start from the stored probe. Custom takes it as it is, and skybox
// scales it by the intensity, but only when there is a sky material.
TEST_F(RenderSettingsTest, CustomAndSkyboxModesUseTheStoredProbe)
{
    SphericalHarmonicsL2 probe;
    // Each coefficient is different, from 0.01 to 0.27, so mixed-up indices or channels are
    // noticed.
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        probe.sh[i] = 0.01f * float(i + 1);
    m_Settings->SetAmbientProbe(probe);
    m_Settings->SetAmbientIntensity(2.0f);

    m_Settings->SetAmbientMode(kAmbientModeCustom);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(m_Settings->GetAmbientProbeForRendering().sh[i], probe.sh[i]) << "custom ignores the intensity, sh " << i;

    // The skybox mode without a sky falls back to the flat sky colour.
    m_Settings->SetAmbientMode(kAmbientModeSkybox);
    // Index 0 is the constant part of red: 0.212 becomes about 0.037 in linear values. The
    // intensity of 2 is not applied to this fallback, and index 1 is zero because a flat colour
    // has no direction.
    EXPECT_NEAR(m_Settings->GetAmbientProbeForRendering().sh[0], Linear(0.212), 1e-6);
    EXPECT_EQ(m_Settings->GetAmbientProbeForRendering().sh[1], 0.0f);

    m_Settings->SetSkyboxMaterial(MakeMaterial());
    // Asks for the rebuild outright, so the check does not depend on whether setting the material
    // does it.
    m_Settings->UpdateAmbientProbe();
    // The intensity is converted with the 2.2 power used for values above 1, so 2 scales the probe
    // by about 4.595. The last coefficient, 0.27, becomes about 1.24.
    const double scale = std::pow(2.0, 2.2);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_NEAR(m_Settings->GetAmbientProbeForRendering().sh[i], probe.sh[i] * scale, 1e-5) << "sh " << i;
}

// Setting a probe that is almost the same keeps the stored one, down to the exact value. Small
// differences from recomputing a probe thus cause no further work.
TEST_F(RenderSettingsTest, AProbeWithinToleranceChangesNothing)
{
    SphericalHarmonicsL2 probe;
    probe.sh[0] = 0.5f;
    m_Settings->SetAmbientMode(kAmbientModeCustom);
    m_Settings->SetAmbientProbe(probe);
    EXPECT_EQ(m_Settings->GetAmbientProbeForRendering().sh[0], 0.5f);

    // The rendering probe is overwritten by hand through the mode: a no-op set must not rebuild it.
    m_Settings->SetAmbientMode(kAmbientModeFlat);
    const float flat = m_Settings->GetAmbientProbeForRendering().sh[0];
    SphericalHarmonicsL2 near = probe;
    // Shifts each coefficient by slightly less than the tolerance. The stored value must remain
    // exactly 0.5 and not become 0.500009.
    for (float& c : near.sh)
        c += 0.000009f;
    m_Settings->SetAmbientProbe(near);
    EXPECT_EQ(m_Settings->GetAmbientProbe().sh[0], 0.5f);
    EXPECT_EQ(m_Settings->GetAmbientProbeForRendering().sh[0], flat);

    SphericalHarmonicsL2 withNaN = probe;
    // Comparisons with NaN are false, so a test for a difference above the tolerance would miss
    // it. The check has to ask whether the difference is within the tolerance and treat anything
    // else as a change. The last coefficient is used so that the comparison must reach the end.
    withNaN.sh[26] = std::numeric_limits<float>::quiet_NaN();
    m_Settings->SetAmbientProbe(withNaN);
    EXPECT_TRUE(std::isnan(m_Settings->GetAmbientProbe().sh[26])) << "a NaN difference is a difference";
}

// Each row sets the fog and reads back four vectors and three keywords. At most one keyword may be
// on, and the rows run on the same settings, so switching modes must also turn the old keyword
// off.
TEST_F(RenderSettingsTest, FogVectorsAndKeywordsByMode)
{
    const float density = 0.25f;
    struct Case
    {
        bool fog;
        FogMode mode;
        float start, end;
        int keyword; // -1 none
        Vector4f params;
        float expectedStart, expectedEnd, expectedDensity;
    };
    // One over the fog range, here 1/40 = 0.025. The linear terms become -0.025 and 1.25, so
    // distance * z + w is 1 at the start of 10 and 0 at the end of 50.
    const float k = 1.0f / (50.0f - 10.0f);
    // Fog turned off and fog with mode none must look the same to a shader: a far range of 10000
    // to 20000, density 0 and no keyword. The row with start and end both 20 has an empty range,
    // where dividing would give infinity; it expects zeros instead. Both density factors, about
    // 0.300 and 0.361, are filled in for linear fog too.
    const Case cases[] = {
        {false, kFogModeLinear, 10.0f, 50.0f, -1, Vector4f(0, 0, 0, 0), 10000.0f, 20000.0f, 0.0f},
        {true, kFogModeNone, 10.0f, 50.0f, -1, Vector4f(0, 0, 0, 0), 10000.0f, 20000.0f, 0.0f},
        {true, kFogModeLinear, 10.0f, 50.0f, kShaderKeywordFogLinear,
         Vector4f(density / std::sqrt(std::log(2.0f)), density / std::log(2.0f), -k, 50.0f * k), 10.0f, 50.0f, density},
        {true, kFogModeLinear, 20.0f, 20.0f, kShaderKeywordFogLinear,
         Vector4f(density / std::sqrt(std::log(2.0f)), density / std::log(2.0f), -0.0f, 0.0f), 20.0f, 20.0f, density},
        {true, kFogModeExponential, 10.0f, 50.0f, kShaderKeywordFogExp,
         Vector4f(density / std::sqrt(std::log(2.0f)), density / std::log(2.0f), 0, 0), 10.0f, 50.0f, density},
        {true, kFogModeExponentialSquared, 10.0f, 50.0f, kShaderKeywordFogExp2,
         Vector4f(density / std::sqrt(std::log(2.0f)), density / std::log(2.0f), 0, 0), 10.0f, 50.0f, density},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fog " << c.fog << " mode " << c.mode << " start " << c.start);
        m_Settings->SetFogDensity(density);
        m_Settings->SetLinearFogStart(c.start);
        m_Settings->SetLinearFogEnd(c.end);
        m_Settings->SetFogMode(c.mode);
        // Set last, so the fog values are complete when the enabled state is applied. For the rows
        // that turn it off, this replaces what the setters above pushed.
        m_Settings->SetUseFog(c.fog);
        // Start, end and density are each repeated across their vector, so the checks look at
        // different components on purpose.
        EXPECT_EQ(Builtin("morix_FogStart").x, c.expectedStart);
        EXPECT_EQ(Builtin("morix_FogStart").w, c.expectedStart);
        EXPECT_EQ(Builtin("morix_FogEnd").y, c.expectedEnd);
        EXPECT_EQ(Builtin("morix_FogDensity").z, c.expectedDensity);
        const Vector4f params = Builtin("morix_FogParams");
        EXPECT_NEAR(params.x, c.params.x, 1e-6);
        EXPECT_NEAR(params.y, c.params.y, 1e-6);
        EXPECT_FLOAT_EQ(params.z, c.params.z);
        // The float comparison treats 0 and -0 as equal, so the sign is checked apart. The empty
        // linear range gives -0, while the exponential modes give plain 0.
        EXPECT_EQ(std::signbit(params.z), std::signbit(c.params.z));
        EXPECT_FLOAT_EQ(params.w, c.params.w);
        for (int keyword : {kShaderKeywordFogLinear, kShaderKeywordFogExp, kShaderKeywordFogExp2})
            EXPECT_EQ(KeywordOn(keyword), keyword == c.keyword) << "keyword " << keyword;
    }
}

// Colours are converted when they are pushed to the device, not when they are stored. The settings
// keep what was set, and the player's colour space decides what the shaders get.
TEST_F(RenderSettingsTest, FogAndAmbientColoursFollowTheColourSpace)
{
    const ColorRGBA color(0.5f, 0.2f, 0.9f, 0.4f);
    m_Settings->SetAmbientSkyColor(color);
    m_Settings->SetSubtractiveShadowColor(ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
    for (int32_t space : {kColorSpaceGamma, kColorSpaceLinear})
    {
        test::MadeManagers players;
        players.InstallPlayerSettings()->SetColorSpace(space);
        // The same colour is set in both passes. The setter must push it again even though it did
        // not change, because the conversion depends on the colour space, which did.
        m_Settings->SetFogColor(color);
        // Pushes the ambient colours, which were set once before the loop and have to be converted
        // anew for this colour space.
        m_Settings->SetupAmbientShaderGlobals();
        const bool linear = space == kColorSpaceLinear;
        const float r = linear ? float(Linear(0.5)) : 0.5f, g = linear ? float(Linear(0.2)) : 0.2f, b = linear ? float(Linear(0.9)) : 0.9f;
        const Vector4f fog = Builtin("morix_FogColor");
        EXPECT_NEAR(fog.x, r, 1e-6);
        EXPECT_NEAR(fog.y, g, 1e-6);
        EXPECT_NEAR(fog.z, b, 1e-6);
        EXPECT_EQ(fog.w, 0.4f) << "alpha is never converted";
        const Vector4f ambient = Builtin("glstate_lightmodel_ambient");
        // This vector holds half the sky colour: in linear space red is 0.214 * 0.5, about 0.107,
        // and alpha is 0.4 * 0.5 = 0.2. morix_AmbientSky, checked below, holds the full value.
        EXPECT_NEAR(ambient.x, r * 0.5f, 1e-6);
        EXPECT_NEAR(ambient.z, b * 0.5f, 1e-6);
        EXPECT_FLOAT_EQ(ambient.w, 0.2f) << "the half goes to all four channels";
        EXPECT_NEAR(Builtin("morix_AmbientSky").y, g, 1e-6);
        EXPECT_NEAR(Builtin("morix_ShadowColor").x, linear ? float(Linear(0.6)) : 0.6f, 1e-6);
    }
}

TEST_F(RenderSettingsTest, IndirectSpecularColourNeedsASky)
{
    SphericalHarmonicsL2 probe;
    // The 27 values are three groups of nine, so indices 0, 9 and 18 are the constant parts of
    // red, green and blue.
    probe.sh[0] = 0.25f;
    probe.sh[9] = 0.5f;
    probe.sh[18] = 0.125f;
    m_Settings->SetAmbientProbe(probe);
    ExpectColor(m_Settings->GetIndirectSpecularColor(), ColorRGBA(0, 0, 0, 1));

    test::MadeManagers players;
    players.InstallPlayerSettings()->SetColorSpace(kColorSpaceLinear);
    m_Settings->SetSkyboxMaterial(MakeMaterial());
    m_Settings->SetReflectionIntensity(2.0f);
    // Each constant part times the reflection intensity of 2: 0.25, 0.5 and 0.125 give 0.5, 1 and
    // 0.25. Alpha carries the intensity itself, whereas the colour without a sky is black with
    // alpha 1.
    ExpectColor(m_Settings->GetIndirectSpecularColor(), ColorRGBA(0.5f, 1.0f, 0.25f, 2.0f));

    // Taking the sky away with the generated default reflection clears it again.
    m_Settings->SetSkyboxMaterial(nullptr);
    ExpectColor(m_Settings->GetIndirectSpecularColor(), ColorRGBA(0, 0, 0, 1));
}

// Totals shared with the static listeners below, which are registered as plain functions and have
// no object to write to.
struct HookCounts
{
    int halos = 0;
    int flares = 0;
    int reflections = 0;
    // Starts at -1 because 0 is a real answer, meaning no cubemap. A listener that was not called
    // can then be told from one that was given 0.
    InstanceID reflection = -1;
    float intensity = 0.0f;
};
HookCounts s_HookCounts;

// Counts what the settings' change lists tell, while it lives.
struct ChangeListeners
{
    ChangeListeners()
    {
        RenderSettingsChangeLists& lists = GetRenderSettingsChangeLists();
        lists.halos.Register(&Halos);
        lists.flares.Register(&Flares);
        lists.defaultReflection.Register(&Reflection);
    }
    // The change lists are global and outlive the test, so the listeners have to be taken out
    // here. Otherwise later tests would go on adding to the counts.
    ~ChangeListeners()
    {
        RenderSettingsChangeLists& lists = GetRenderSettingsChangeLists();
        lists.defaultReflection.Unregister(&Reflection);
        lists.flares.Unregister(&Flares);
        lists.halos.Unregister(&Halos);
    }
    static void Halos() { ++s_HookCounts.halos; }
    static void Flares() { ++s_HookCounts.flares; }
    static void Reflection(InstanceID cubemap, float intensity)
    {
        ++s_HookCounts.reflections;
        s_HookCounts.reflection = cubemap;
        s_HookCounts.intensity = intensity;
    }
};

// Two settings objects exist, and only the one in the manager slot may reach the shaders. The test
// spoils the applied values by hand and then announces a change of active scene, which must bring
// back all of them.
TEST_F(RenderSettingsTest, ActiveSceneChangeAppliesTheSettingsInSlot25)
{
    s_HookCounts = {};
    const ChangeListeners listeners;

    m_Settings->SetFogMode(kFogModeExponential);
    m_Settings->SetFogDensity(0.5f);
    m_Settings->SetUseFog(true);
    m_Settings->SetReflectionIntensity(0.5f);
    RenderSettings* other = m_Managers.Make<RenderSettings>();
    other->Reset();
    SetGameManagerByIndex(kManagerSlotRenderSettings, m_Settings);
    EXPECT_EQ(GetRenderSettings(), m_Settings);

    // Cleared again, since the setters, the second object and the slot change above may have
    // called the listeners.
    s_HookCounts = {};
    other->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_EQ(s_HookCounts.halos, 0) << "only the active scene's settings apply on awake";
    m_Settings->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(s_HookCounts.halos, 0) << "only the default awake mode applies";

    // Whatever ran since (another scene's settings) is replaced by the active scene's.
    GetGlobalShaderPassContext()->keywords.Disable(kShaderKeywordFogExp);
    int32_t densityIndex = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("morix_FogDensity", &densityIndex));
    // Writes a false density past the settings. The settings still hold 0.5, so getting 0.5 back
    // from the device proves that it was pushed again.
    m_Device.GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(densityIndex)) = Vector4f(7, 7, 7, 7);
    // Both arguments are null, so the settings to apply come from the manager slot and not from
    // the scenes passed along.
    GetEngineCallbacks().activeSceneChanged.Invoke(nullptr, nullptr);
    EXPECT_TRUE(KeywordOn(kShaderKeywordFogExp));
    EXPECT_EQ(Builtin("morix_FogDensity").x, 0.5f);
    EXPECT_EQ(s_HookCounts.halos, 1);
    EXPECT_EQ(s_HookCounts.flares, 1);
    EXPECT_EQ(s_HookCounts.reflections, 1);
    // No sky and no custom reflection are set, so the listener is told of cubemap 0, still
    // together with the intensity.
    EXPECT_EQ(s_HookCounts.reflection, 0);
    EXPECT_EQ(s_HookCounts.intensity, 0.5f);

    ShaderPassContext* global = GetGlobalShaderPassContext();
    // The update also fills in default light values. The index is asserted because the next line
    // reads the entry at that position.
    const int32_t lightDir = global->properties.FindEntry(FastPropertyName("_LightDir").GetId(), kShaderPropertyVector);
    ASSERT_GE(lightDir, 0);
    const Vector4f dir = global->properties.GetVectorAt(lightDir);
    EXPECT_EQ(dir.z, 1.0f);
    EXPECT_GE(global->properties.FindEntry(FastPropertyName("_LightAsQuad").GetId(), kShaderPropertyFloat), 0);

    SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
    // With the slot empty the callback must return early, not fall back on the settings applied
    // last.
    s_HookCounts = {};
    GetEngineCallbacks().activeSceneChanged.Invoke(nullptr, nullptr);
    EXPECT_EQ(s_HookCounts.halos, 0) << "no settings in the slot: nothing applies";
}

// These setters store any number, negative or above 1; the range is enforced by the consistency
// check, which they do not run. Halo strength tells the halo list, while flare strength and fade
// speed each tell the flare list, which gives the counts of 1 and 2.
TEST_F(RenderSettingsTest, HaloAndFlareSettersRefreshTheLightsUnclamped)
{
    s_HookCounts = {};
    {
        // The inner scope removes the listeners before the checks, so the counts cover exactly
        // these three calls.
        const ChangeListeners listeners;
        m_Settings->SetHaloStrength(3.0f);
        m_Settings->SetFlareStrength(-2.0f);
        m_Settings->SetFlareFadeSpeed(7.0f);
    }
    EXPECT_EQ(s_HookCounts.halos, 1);
    EXPECT_EQ(s_HookCounts.flares, 2);
    EXPECT_EQ(m_Settings->GetHaloStrength(), 3.0f);
    EXPECT_EQ(m_Settings->GetFlareStrength(), -2.0f);
}

TEST_F(RenderSettingsTest, FogFactorIsTheSquaredExponential)
{
    // The factor is 1 - exp(-(density * distance)^2), so no density means exactly no fog at any
    // distance. Then 0.1 * 10 = 1 gives about 0.632, and 0.02 * 100 = 2 gives the exponent 4 and
    // about 0.982; without the square it would be 2.
    EXPECT_EQ(ComputeFogFactorExp2(0.0f, 100.0f), 0.0f);
    EXPECT_NEAR(ComputeFogFactorExp2(0.1f, 10.0f), 1.0 - std::exp(-1.0), 1e-6);
    EXPECT_NEAR(ComputeFogFactorExp2(0.02f, 100.0f), 1.0 - std::exp(-4.0), 1e-6);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
