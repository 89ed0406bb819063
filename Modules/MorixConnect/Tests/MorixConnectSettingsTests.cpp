/*
 * Pins the stored layout of the connect settings and their lookup by slot. The first test compares
 * the bytes of a default object with a hand-written list, so a reordered field or a lost alignment
 * call shows up; the second writes changed values, reads them into another object and installs
 * that one as the manager.
 */
#include "Modules/MorixConnect/MorixConnectSettings.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The expected bytes come to 56. The two 1s are the defaults of m_InitializeOnStartup in analytics
// and ads, the only fields whose default is not zero; an empty string is stored as four zero
// bytes.
TEST(MorixConnectSettings, FreshManagerStoresItsFieldsInTheirOrderWithPadding)
{
    test::MadeManagers managers;
    MorixConnectSettings* settings = managers.Make<MorixConnectSettings>();
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*settings);
    // clang-format off
    const std::vector<uint8_t> expected = {
        0, 0, 0, 0,             // m_Enabled, m_TestMode, padding
        0, 0, 0, 0, 0, 0, 0, 0, // m_TestEventUrl, m_TestConfigUrl
        0, 0, 0, 0,             // m_TestInitMode
        0, 0, 0, 0, 0, 0, 0, 0, // crash reporting: m_EventUrl, m_NativeEventUrl
        0, 0, 0, 0,             // its m_Enabled, padding
        0, 0, 0, 0,             // purchasing: m_Enabled, m_TestMode, padding
        0, 1, 0, 0,             // analytics: m_Enabled, m_InitializeOnStartup, m_TestMode, padding
        0, 0, 0, 0, 0, 0, 0, 0, // its test URLs
        0, 1, 0, 0,             // ads: m_Enabled, m_InitializeOnStartup, m_TestMode, padding
        0, 0, 0, 0,             // m_GameId
        0, 0, 0, 0,             // performance reporting: m_Enabled, padding
    };
    // clang-format on
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST(MorixConnectSettings, CrashReportingSettingsReadBackAndAreFoundInSlot21)
{
    test::MadeManagers managers;
    MorixConnectSettings* written = managers.Make<MorixConnectSettings>();
    written->crashReporting.m_Enabled = true;
    written->crashReporting.m_EventUrl = "https://reports.example/api";
    // Differs from the default of 0, so reading 2 back proves that the value came from the bytes.
    written->m_TestInitMode = 2;
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*written);

    MorixConnectSettings* read = managers.Make<MorixConnectSettings>();
    // The read must consume exactly what was written; a walk that stopped short or ran over would
    // fail here even if the checked fields matched.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *read), bytes.size());
    EXPECT_TRUE(read->crashReporting.m_Enabled);
    EXPECT_EQ(read->crashReporting.m_EventUrl, String("https://reports.example/api"));
    EXPECT_EQ(read->m_TestInitMode, 2);

    // Making and reading the object does not install it: the getter looks in the slot, which is
    // filled by the next step.
    EXPECT_EQ(GetCrashReportingSettings(), nullptr);
    SetGameManagerByIndex(kManagerSlotMorixConnectSettings, read);
    EXPECT_EQ(GetMorixConnectSettings(), read);
    // Compares addresses, since the getter must return the record inside the manager and not a
    // copy.
    EXPECT_EQ(GetCrashReportingSettings(), &read->crashReporting);
    EXPECT_STREQ(GetManagerSlotClassName(kManagerSlotMorixConnectSettings), "MorixConnectSettings");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
