// The quality settings' script properties, set and read from C# by name.
#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Sets and reads properties of the current quality level from scripts, by property name and as
// doubles, and compares them with the native level. The fixture installs a QualitySettings at
// level 2; the last test leaves it out to see the answers without a manager. The helpers answer
// -12345 when the call returns nothing, a number no test expects, so a failed call is not taken
// for a value of 0.
double SetThenGet(const char* property, double value)
{
    void* arguments[] = {NewManagedString(property), &value};
    MonoObject* read = test::CallTestMethod("Quality", "SetThenGet", arguments);
    return read != nullptr ? *static_cast<double*>(UnboxManagedValue(read)) : -12345.0;
}

// Reads without writing, which lets a test switch levels and then see what the new level already
// holds.
double Get(const char* property)
{
    void* arguments[] = {NewManagedString(property)};
    MonoObject* read = test::CallTestMethod("Quality", "Get", arguments);
    return read != nullptr ? *static_cast<double*>(UnboxManagedValue(read)) : -12345.0;
}

int32_t CallForInt(const char* method)
{
    MonoObject* read = test::CallTestMethod("Quality", method);
    return read != nullptr ? *static_cast<int32_t*>(UnboxManagedValue(read)) : -12345;
}

// The six default levels in slot 11, at level 2.
class QualitySettingsBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Quality = m_Made.Make<QualitySettings>();
        SetGameManagerByIndex(kManagerSlotQualitySettings, m_Quality);
        m_Quality->Reset();
        // Level 2 can be selected only if there are at least three levels, so a shorter default
        // list stops the test here.
        ASSERT_GT(m_Quality->GetLevelCount(), 2);
        m_Quality->SetQualityLevel(2, false);
    }

    test::MadeManagers m_Made;
    QualitySettings* m_Quality = nullptr;
};

TEST_F(QualitySettingsBindingsTest, SettersClampAndApplyThroughTheManager)
{
    struct Case
    {
        const char* property;
        double value;
        double read;
    };
    // Values are brought into range or down to a supported step: 3 cascades become 2 and 9 become
    // 4, anti-aliasing 3 becomes 2 and 16 becomes 8. A pixel light count of -1 is kept. The
    // anti-aliasing row with 16 must stay the last one for that property, because the check after
    // the loop expects 8.
    const Case cases[] = {
        {"shadowCascades", 3, 2},
        {"shadowCascades", 9, 4},
        {"antiAliasing", 3, 2},
        {"antiAliasing", 16, 8},
        {"lodBias", 0, 0.01f},
        {"asyncUploadBufferSize", 1000, 512},
        {"asyncUploadTimeSlice", 0, 1},
        {"pixelLightCount", -1, -1},
        {"shadows", 7, 2},
        {"shadowDistance", -5, 0},
        {"shadowCascade2Split", 0.25, 0.25},
        {"masterTextureLimit", 1, 1},
        {"softParticles", 1, 1},
        {"softParticles", 0, 0},
        {"resolutionScalingFixedDPIFactor", 50, 10},
    };
    for (const Case& c : cases)
    {
        // The expected number is rounded to float and widened again, so that it matches a value
        // that has passed through a 32-bit property. Without that, a decimal fraction such as 0.01
        // would differ in its last digits.
        EXPECT_DOUBLE_EQ(SetThenGet(c.property, c.value), static_cast<double>(static_cast<float>(c.read)))
            << c.property << " = " << c.value;
    }
    EXPECT_EQ(m_Quality->GetCurrent().antiAliasing, 8) << "the native level holds what the script set";
}

TEST_F(QualitySettingsBindingsTest, PropertiesSeeOnlyTheCurrentLevel)
{
    // Level 1's count is noted before level 2 gets 7. Switching to level 1 must show the old count
    // and switching back must show 7 again, so the write belonged to one level only.
    const int32_t otherLevelLights = m_Quality->GetLevels()[1].pixelLightCount;
    SetThenGet("pixelLightCount", 7);
    EXPECT_EQ(m_Quality->GetLevels()[1].pixelLightCount, otherLevelLights);
    m_Quality->SetQualityLevel(1, false);
    EXPECT_DOUBLE_EQ(Get("pixelLightCount"), otherLevelLights);
    m_Quality->SetQualityLevel(2, false);
    EXPECT_DOUBLE_EQ(Get("pixelLightCount"), 7);
}

TEST_F(QualitySettingsBindingsTest, BothColourSpacePropertiesAnswerThePlayerSettings)
{
    {
        // The capture covers only the call made while no player settings exist; it ends with this
        // block, before they are installed.
        test::LogCapture log;
        EXPECT_EQ(CallForInt("DesiredColorSpace"), kColorSpaceUninitialized) << "no player settings";
    }
    PlayerSettings* settings = m_Made.InstallPlayerSettings();
    for (const int32_t colorSpace : {kColorSpaceGamma, kColorSpaceLinear})
    {
        settings->SetColorSpace(colorSpace);
        EXPECT_EQ(CallForInt("DesiredColorSpace"), colorSpace);
        EXPECT_EQ(CallForInt("ActiveColorSpace"), colorSpace);
    }
}

// Should a script run before the managers load, it reads zeros and changes nothing.
TEST(QualitySettingsBindings, WithoutTheManagerGettersAnswerZero)
{
    // The test needs an empty manager slot, so an earlier test that left its manager there is
    // caught here. The setter then drops the 4 and the getter answers 0.
    ASSERT_EQ(GetQualitySettingsPtr(), nullptr);
    test::LogCapture log;
    EXPECT_DOUBLE_EQ(SetThenGet("antiAliasing", 4), 0);
    EXPECT_FALSE(log.Records().empty()) << "the missing manager is reported";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
