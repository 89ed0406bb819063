// The audio manager's record devices on the recording double: names made unique in driver order
// (wide names preferred, narrow ones when the wide query fails), the lookup by name with the
// record device GUID as the fallback, and no drivers answering -1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Tests/Double/RecordingSoundEngine.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace morix::test;

class MicrophoneDouble : public testing::Test
{
protected:
    void SetUp() override
    {
        Engine() = RecordingSoundEngine();
        ASSERT_TRUE(manager.StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
    }
    void TearDown() override
    {
        manager.ShutdownSoundSystem();
        Engine() = RecordingSoundEngine();
    }
    static RecordingSoundEngine& Engine() { return GetRecordingSoundEngine(); }
    std::vector<std::string> Devices()
    {
        std::vector<std::string> names;
        for (const String& name : manager.GetRecordDevices())
            names.push_back(name.c_str());
        return names;
    }
    AudioManager manager;
};

TEST_F(MicrophoneDouble, DevicesNamedAlikeGetNumbersInDriverOrder)
{
    Engine().recordDriverNames = {"USB Mic", "Line In", "USB Mic", "USB Mic"};
    EXPECT_EQ(Devices(), (std::vector<std::string>{"USB Mic", "Line In", "USB Mic 1", "USB Mic 2"}));
    EXPECT_EQ(manager.GetRecordDeviceIndex("USB Mic"), 0);
    EXPECT_EQ(manager.GetRecordDeviceIndex("USB Mic 1"), 2);
    EXPECT_EQ(manager.GetRecordDeviceIndex("USB Mic 2"), 3);
    EXPECT_EQ(manager.GetRecordDeviceIndex("Line In"), 1);
}

// A wide name in UTF-8 (é is two bytes); a driver whose wide query fails keeps its narrow name.
TEST_F(MicrophoneDouble, WideNamesAreConvertedAndNarrowNamesStandIn)
{
    Engine().recordDriverNames = {"narrow one", "narrow two"};
    Engine().wideRecordNames = {u"Caf\u00e9 Mic", u""};
    EXPECT_EQ(Devices(), (std::vector<std::string>{"Caf\xc3\xa9 Mic", "narrow two"}));
}

// An unknown or empty name picks the driver of the record GUID (driver i has Data1 = i + 1),
// else the first one.
TEST_F(MicrophoneDouble, UnknownNamesFallBackToTheRecordGUIDThenTheFirstDriver)
{
    Engine().recordDriverNames = {"A", "B", "C"};
    EXPECT_EQ(manager.GetRecordDeviceIndex(""), 0);
    const FMOD_GUID third = {3, 0, 0, {}};
    manager.SetRecordDeviceGUID(&third);
    EXPECT_EQ(manager.GetRecordDeviceIndex(""), 2);
    EXPECT_EQ(manager.GetRecordDeviceIndex("nothing of that name"), 2);
    EXPECT_EQ(manager.GetRecordDeviceIndex("B"), 1);
    manager.SetRecordDeviceGUID(nullptr);
    EXPECT_EQ(manager.GetRecordDeviceIndex("nothing of that name"), 0);
}

TEST_F(MicrophoneDouble, WithoutDriversEveryNameIsMinusOne)
{
    EXPECT_TRUE(Devices().empty());
    EXPECT_EQ(manager.GetRecordDeviceIndex("anything"), -1);
    EXPECT_EQ(manager.GetRecordDeviceIndex(""), -1);
}

// A failed caps query logs the engine's result and text and leaves the range.
TEST_F(MicrophoneDouble, AFailedCapsQueryIsLoggedWithTheResult)
{
    Engine().recordDriverNames = {"A"};
    Engine().scripted["getRecordDriverCaps"].push_back(FMOD_ERR_INVALID_PARAM);
    LogCapture log;
    int32_t low = -1, high = -1;
    manager.GetRecordDeviceCaps(0, &low, &high);
    EXPECT_EQ(low, -1);
    EXPECT_EQ(high, -1);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{std::string("Failed to get record driver caps. result=") +
                                                        std::to_string(FMOD_ERR_INVALID_PARAM) + " (" + FMOD_ErrorString(FMOD_ERR_INVALID_PARAM) + ")"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
