/*
 * Checks how TextureSettings corrects sampling values and what it finally hands to the device.
 * Reset, Clamp and the filter restricting methods change the record itself, while ApplyToDevice
 * sends corrected values and leaves the record alone. The outcome also depends on global
 * capabilities and anisotropy limits, so tests set those first and the fixture puts them back.
 * What reaches the device is read through Applied, which turns the call recorded by a spy device
 * into one line of text.
 */
#include "Runtime/GraphicsAssets/Textures/TextureSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Compared as a whole, so the closing line break is part of the expected message.
const char kMirrorOnceWarning[] = "Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap "
                                  "mode instead, check SystemInfo.supportsTextureWrapMirrorOnce before using.\n";

// Restores the capabilities and anisotropy limits a test changes.
class TextureSettingsTest : public ::testing::Test
{
protected:
    // The whole capabilities structure is copied, so a test may change any field without saving it
    // separately.
    void SetUp() override
    {
        m_Caps = GraphicsCapabilitiesInstance();
        GetAnisoLimits(m_MinAniso, m_MaxAniso);
    }
    void TearDown() override
    {
        GraphicsCapabilitiesInstance() = m_Caps;
        SetAnisoLimits(m_MinAniso, m_MaxAniso);
    }

    // Applies the settings to a spy and returns the call as text. The fixed 7, 11 and 2 reappear
    // in it as the first argument and as "values 11 2". If no call was made the result is empty,
    // so the caller's comparison fails instead of reading past the end.
    std::string Applied(const TextureSettings& settings, TextureDimension dimension, bool hasMips, bool npot)
    {
        test::SpyGfxDevice spy;
        settings.ApplyToDevice(spy, 7, dimension, hasMips, 11, 2, npot);
        const std::vector<test::SpyCall> calls = spy.Calls();
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? std::string() : calls[0].name + " " + calls[0].arguments;
    }

    GraphicsCapabilities m_Caps;
    int32_t m_MinAniso = 1;
    int32_t m_MaxAniso = 16;
};

TEST_F(TextureSettingsTest, DefaultsAreBilinearAnisoOneNoBiasAndRepeat)
{
    TextureSettings settings;
    // Each field first gets a value other than its default, so a field that Reset forgets shows
    // up.
    settings.filterMode = 0;
    settings.aniso = 9;
    settings.mipBias = 2.0f;
    settings.wrapU = settings.wrapV = settings.wrapW = 2;
    settings.Reset();
    EXPECT_EQ(settings.filterMode, 1);
    EXPECT_EQ(settings.aniso, 1);
    EXPECT_EQ(settings.mipBias, 0.0f);
    EXPECT_EQ(settings.wrapU, 0);
    EXPECT_EQ(settings.wrapV, 0);
    EXPECT_EQ(settings.wrapW, 0);
}

TEST_F(TextureSettingsTest, ClampHoldsFilterAndWrapModesToTheirRangesOnly)
{
    TextureSettings settings;
    settings.filterMode = 7;
    settings.wrapU = -3;
    settings.wrapV = 9;
    settings.wrapW = 3;
    settings.aniso = -5;
    settings.mipBias = -40.0f;
    // Values move to the nearest end of their range: filter 7 becomes 2, wrap -3 becomes 0 and
    // wrap 9 becomes 3. Anisotropy and mip bias pass through, however far out they are.
    settings.Clamp();
    EXPECT_EQ(settings.filterMode, 2);
    EXPECT_EQ(settings.wrapU, 0);
    EXPECT_EQ(settings.wrapV, 3);
    EXPECT_EQ(settings.wrapW, 3);
    EXPECT_EQ(settings.aniso, -5);
    EXPECT_EQ(settings.mipBias, -40.0f);
}

TEST_F(TextureSettingsTest, EffectiveAnisotropyFollowsTheLimits)
{
    struct Case
    {
        int32_t aniso, filter, minAniso, maxAniso, expected;
    };
    // The value is held between the limits: 4 rises to a minimum of 9, and 20 falls to a maximum
    // of 16. Filter 0 gives 1 whatever the limits, even with a minimum of 9.
    const Case cases[] = {
        {0, 2, 1, 16, 1}, {4, 1, 1, 16, 4}, {4, 1, 9, 16, 9}, {20, 2, 1, 16, 16}, {8, 0, 1, 16, 1}, {8, 0, 9, 16, 1},
    };
    for (const Case& c : cases)
    {
        SetAnisoLimits(c.minAniso, c.maxAniso);
        TextureSettings settings;
        settings.aniso = c.aniso;
        settings.filterMode = c.filter;
        EXPECT_EQ(settings.GetEffectiveAniso(), c.expected) << c.aniso << " filter " << c.filter << " limits " << c.minAniso;
    }
}

TEST_F(TextureSettingsTest, LimitsOutOfRangeAreReportedAndStoredAnyway)
{
    test::LogCapture log;
    // Both values lie just outside the range 1 to 16. They are reported in the order minimum,
    // maximum, and read back unchanged.
    SetAnisoLimits(0, 17);
    int32_t minAniso = -1, maxAniso = -1;
    GetAnisoLimits(minAniso, maxAniso);
    EXPECT_EQ(minAniso, 0);
    EXPECT_EQ(maxAniso, 17);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"gUserMinAniso < 1", "gUserMaxAniso > 16"}));
}

TEST_F(TextureSettingsTest, TheDeviceGetsClampedWrapsTheMipAwareFilterAndThePassedValues)
{
    SetAnisoLimits(1, 16);
    TextureSettings settings;
    settings.filterMode = 2;
    settings.aniso = 20;
    settings.mipBias = -0.5f;
    settings.wrapU = 5;
    settings.wrapV = -1;
    settings.wrapW = 2;
    // Wraps 5 and -1 are clamped to 3 and 0, and anisotropy 20 is cut to the limit of 16. The bias
    // is passed on as it is.
    EXPECT_EQ(Applied(settings, kTexDim2D, true, false),
              "SetTextureParams 7, {dim 2 filter 2 wrap 3 0 2 aniso 16 bias -0.5 mips 1 values 11 2}");
    // Without mips a trilinear filter samples bilinearly, while the anisotropy is still the one
    // of the record's own trilinear filter.
    EXPECT_EQ(Applied(settings, kTexDim3D, false, false),
              "SetTextureParams 7, {dim 3 filter 1 wrap 3 0 2 aniso 16 bias -0.5 mips 0 values 11 2}");
    EXPECT_EQ(settings.wrapU, 5) << "the record itself is not clamped";
}

TEST_F(TextureSettingsTest, NonPowerOfTwo2DTexturesClampWhereTheDeviceRestrictsThem)
{
    TextureSettings settings;
    struct Case
    {
        int32_t npotSupport;
        TextureDimension dimension;
        bool npot;
        const char* wraps;
    };
    // All three wraps turn to 1 only when the texture is 2D, its size is not a power of two and
    // the support level is below 2. Changing just one of these, as the last three rows do, keeps
    // the default 0.
    const Case cases[] = {
        {1, kTexDim2D, true, "wrap 1 1 1"},  {0, kTexDim2D, true, "wrap 1 1 1"},    {2, kTexDim2D, true, "wrap 0 0 0"},
        {1, kTexDimCube, true, "wrap 0 0 0"}, {1, kTexDim2D, false, "wrap 0 0 0"},
    };
    for (const Case& c : cases)
    {
        GraphicsCapabilitiesInstance().npotSupport = c.npotSupport;
        EXPECT_NE(Applied(settings, c.dimension, false, c.npot).find(c.wraps), std::string::npos)
            << c.npotSupport << " dimension " << c.dimension << " npot " << c.npot;
    }
}

TEST_F(TextureSettingsTest, MirrorOnceFallsBackToMirrorWithOneWarningPerCall)
{
    GraphicsCapabilitiesInstance().hasMirrorOnce = false;
    struct Case
    {
        int32_t u, v, w;
        const char* wraps;
        size_t warnings;
    };
    // Each 3 becomes 2 and other modes stay. However many axes fall back, there is one warning,
    // and the third axis counts even for a 2D texture.
    const Case cases[] = {
        {3, 0, 3, "wrap 2 0 2", 1},
        {0, 0, 3, "wrap 0 0 2", 1},
        {3, 3, 3, "wrap 2 2 2", 1},
        {1, 2, 0, "wrap 1 2 0", 0},
    };
    for (const Case& c : cases)
    {
        TextureSettings settings;
        settings.wrapU = c.u;
        settings.wrapV = c.v;
        settings.wrapW = c.w;
        // A new capture for each case, so warnings from earlier cases are not counted.
        test::LogCapture log;
        EXPECT_NE(Applied(settings, kTexDim2D, false, false).find(c.wraps), std::string::npos) << c.u << c.v << c.w;
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), c.warnings);
        if (c.warnings != 0)
        {
            EXPECT_EQ(records[0].message, kMirrorOnceWarning);
            // Only the warning bit is tested, since the mode may carry other bits.
            EXPECT_EQ(records[0].mode & kLogModeWarning, kLogModeWarning);
        }
    }
    // With support present, the same mode reaches the device unchanged and needs no fallback.
    GraphicsCapabilitiesInstance().hasMirrorOnce = true;
    TextureSettings kept;
    kept.wrapU = 3;
    EXPECT_NE(Applied(kept, kTexDim2D, false, false).find("wrap 3 0 0"), std::string::npos);
}

TEST_F(TextureSettingsTest, FormatsTheDeviceCannotFilterArePointSampled)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    struct Case
    {
        bool half, fullFloat, depth;
        int32_t renderTextureFormat;
        int32_t expected;
    };
    // Formats 2 and 13 depend on the half flag, 11 and 14 on the full float flag, and 1 on the
    // depth flag. Format 0 keeps its filter with all three off. An expected 1 is the default
    // filter left alone.
    const Case cases[] = {
        {false, true, true, 2, 0},  {false, true, true, 13, 0}, {true, true, true, 15, 1}, {true, false, true, 11, 0},
        {true, false, true, 14, 0}, {true, true, false, 1, 0},  {false, false, false, 0, 1},
    };
    for (const Case& c : cases)
    {
        caps.hasHalfTextureFiltering = c.half;
        caps.hasFloatTextureFiltering = c.fullFloat;
        caps.hasDepthTextureFiltering = c.depth;
        TextureSettings settings;
        settings.RestrictFilterForRenderTextureFormat(c.renderTextureFormat);
        EXPECT_EQ(settings.filterMode, c.expected) << "render texture format " << c.renderTextureFormat;
    }

    // Half and full float are judged separately: with only half filtering off, the half format
    // drops to 0 while the float format and the plain one stay at 1.
    caps.hasHalfTextureFiltering = false;
    caps.hasFloatTextureFiltering = true;
    TextureSettings half, single, plain;
    half.RestrictFilterForTextureFormat(kTexFormatRGBAHalf);
    single.RestrictFilterForTextureFormat(kTexFormatRGBAFloat);
    plain.RestrictFilterForTextureFormat(kTexFormatRGBA32);
    EXPECT_EQ(half.filterMode, 0);
    EXPECT_EQ(single.filterMode, 1);
    EXPECT_EQ(plain.filterMode, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
