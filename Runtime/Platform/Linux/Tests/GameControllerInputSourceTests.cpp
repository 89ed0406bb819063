/*
 * Plugs virtual SDL controllers in and checks what reaches the native input side: descriptors when
 * a device is announced, control and removal events after that. Events travel from SDL's queue
 * through PumpWindowEvents and the forwarding table into the native buffer, and
 * SendNativeInputEvents hands them to the recorder that the tests read. The forwarding table, the
 * window input state and the USB database paths outlive a single test, so the fixture sets them up
 * and puts them back around its tests. The plain tests at the end call the mapping parser and the
 * USB name lookup directly, without the pump.
 */
#include "Runtime/Platform/Linux/GameControllerInputSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Platform/Linux/NativeKeyboardMouse.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/Tests/Fixtures/WindowLayerTestSupport.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"
#include "Runtime/Platform/Linux/WindowInputState.h"
#include "Tools/TestSupport/InputManagerTest.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/NativeInputRecorder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordedNativeEvent;

// The first path does not exist, so a name found through this list also shows that the lookup
// moves on to the next path.
const char* const kFixtureUsbIds[] = {"/nonexistent/usb.ids", MORIX_PLATFORM_TEST_FIXTURES "/usb.ids"};
// The two null slots are those for registering the mouse and the keyboard. Without them
// controllers are the sole devices, which is why the tests can expect the first one to have id 1.
const NativeInputForwarding kForwarding = {nullptr, nullptr, &TranslateNativeInputEvent, &ForwardGameControllerEvent,
                                           &ReleaseControllerDevices};

// The pump with the native path on (the legacy one too), the database read from the
// fixture, every pass's devices and events handed to the recorder.
class GameControllerTest : public test::InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        // Events left in SDL's queue by an earlier test would be counted in this one's first pass.
        test::DrainSdlEvents();
        GetWindowInputState() = WindowInputState();
        GetWindowInputState().nativeInputEnabled = true;
        previous = GetNativeInputForwarding();
        SetNativeInputForwarding(&kForwarding);
        SetUsbIdsPaths(kFixtureUsbIds, 2);
    }
    void TearDown() override
    {
        // Runs while kForwarding is still installed, so the controller entries are in place during
        // the shutdown; the previous table comes back after it.
        ShutdownInput();
        SetUsbIdsPaths(nullptr, 0);
        SetNativeInputForwarding(previous);
        GetWindowInputState() = WindowInputState();
        test::DrainSdlEvents();
        InputManagerTest::TearDown();
    }
    // Runs one pass and returns its events. The deliveries are cleared first but recorder.devices
    // is not, so announcements add up over a test: a second controller is found at index 1.
    std::vector<RecordedNativeEvent> Pump()
    {
        recorder.deliveries.clear();
        PumpWindowEvents();
        SendNativeInputEvents();
        return recorder.AllEvents();
    }

    test::NativeInputRecorder recorder;
    // The table that was installed before SetUp, kept so that TearDown can put it back.
    const NativeInputForwarding* previous = nullptr;
};

// Builds the exact JSON text expected for a controller. The names go in as they are, so a caller
// whose names hold quotes or backslashes must pass them already escaped.
std::string Descriptor(const char* product, const char* manufacturer, int32_t instance)
{
    return std::string("{\"interface\":\"SDL\",\"type\":\"Gamepad\",\"product\":\"") + product + "\",\"manufacturer\":\"" + manufacturer +
           "\",\"serial\":\"\",\"version\":\"0\",\"sdlJoystickID\":" + std::to_string(instance) + "}";
}

TEST_F(GameControllerTest, AControllerIsAnnouncedWithItsUsbNames)
{
    test::VirtualController pad(0x045e, 0x028e, "Virtual Pad");
    ASSERT_GE(pad.DeviceIndex(), 0);
    Pump();
    ASSERT_EQ(recorder.devices.size(), 1u);
    // Both names come from the USB database by vendor and product id; the controller's own name,
    // "Virtual Pad", does not appear.
    EXPECT_EQ(recorder.devices[0].descriptor, Descriptor("Xbox360 Controller", "Microsoft Corp.", pad.InstanceId()));
    EXPECT_EQ(GetAnnouncedControllerCount(), 1);
}

TEST_F(GameControllerTest, OtherVendorsKeepTheirOwnProductNames)
{
    // The product id is the one used in the test above, under another vendor. A lookup that
    // ignored the vendor would answer "Xbox360 Controller" here.
    test::VirtualController pad(0x054c, 0x028e, "Sony Pad");
    Pump();
    ASSERT_EQ(recorder.devices.size(), 1u);
    EXPECT_EQ(recorder.devices[0].descriptor, Descriptor("Same id, other vendor", "Sony Corp.", pad.InstanceId()));
}

// The vendor is known, the product is not: SDL's controller name stands in, and both names
// reach the JSON text escaped.
TEST_F(GameControllerTest, AnUnknownProductTakesSdlsNameAndNamesAreEscaped)
{
    test::VirtualController pad(0x1234, 0x9999, "Pad \"Q\"");
    Pump();
    ASSERT_EQ(recorder.devices.size(), 1u);
    // The expected name is asked of SDL instead of written out, so the test does not depend on how
    // SDL names a virtual device.
    const std::string sdlName =
        GameControllerNameForIndex(pad.DeviceIndex()) != nullptr ? GameControllerNameForIndex(pad.DeviceIndex()) : "";
    std::string escaped;
    for (char c : sdlName)
    {
        if (c == '"' || c == '\\')
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    EXPECT_EQ(recorder.devices[0].descriptor, Descriptor(escaped.c_str(), "Quote \\\"Vendor\\\" \\\\ Back", pad.InstanceId()));
}

TEST_F(GameControllerTest, AxesAndButtonsBecomeControlEvents)
{
    test::VirtualController pad(0x045e, 0x028e, "Virtual Pad");
    ASSERT_TRUE(pad.Open());
    // This pass takes in the new controller, so the next one holds just the three input events.
    Pump();
    pad.SetAxis(0, -32768);
    pad.SetAxis(3, 32767);
    pad.SetButton(kSdlButtonRightShoulder, true);
    std::vector<RecordedNativeEvent> events = Pump();
    ASSERT_EQ(events.size(), 3u);
    for (const RecordedNativeEvent& event : events)
    {
        EXPECT_EQ(event.type, kNativeInputControl);
        EXPECT_EQ(event.deviceId, 1);
    }
    // A control event has the control's index at byte 20, the raw integer at 24 and the scaled
    // value as a double at 28.
    EXPECT_EQ(events[0].At<int32_t>(20), 0);
    EXPECT_EQ(events[0].At<int32_t>(24), -32768);
    EXPECT_EQ(events[0].At<double>(28), -1.0);
    EXPECT_EQ(events[1].At<int32_t>(20), 3);
    // Axes are divided by 32768, so the lowest value gives exactly -1.0 while the highest, 32767,
    // stays just below 1.0.
    EXPECT_EQ(events[1].At<double>(28), 32767.0 / 32768.0);
    // Buttons are numbered after SDL's six axes: the right shoulder is SDL button 10, so its
    // control is 6 + 10 = 16.
    EXPECT_EQ(events[2].At<int32_t>(20), 16);
    EXPECT_EQ(events[2].At<int32_t>(24), 1);
    // Buttons are not scaled as axes are: a raw 1 gives 1.0, not 1/32768.
    EXPECT_EQ(events[2].At<double>(28), 1.0);

    pad.SetButton(kSdlButtonRightShoulder, false);
    events = Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].At<int32_t>(24), 0);
}

TEST_F(GameControllerTest, UnpluggingReportsOneRemovalAndPluggingInAnnouncesANewDevice)
{
    {
        test::VirtualController pad(0x045e, 0x028e, "Virtual Pad");
        Pump();
        // Detached by hand inside the scope, so that the removal can be pumped and checked before
        // the object is destroyed.
        pad.Detach();
        const std::vector<RecordedNativeEvent> events = Pump();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, kNativeInputDeviceRemoved);
        EXPECT_EQ(events[0].deviceId, 1);
    }
    test::VirtualController again(0x045e, 0x028e, "Virtual Pad");
    Pump();
    ASSERT_EQ(recorder.devices.size(), 2u);
    // Device ids are not reused: the same model plugged in again becomes device 2.
    EXPECT_EQ(recorder.devices[1].deviceId, 2);
    // The count covers announcements, not connected controllers, so the one that was removed is
    // still in it.
    EXPECT_EQ(GetAnnouncedControllerCount(), 2);
}

TEST_F(GameControllerTest, TheDeviceGivesAndTakesItsMapping)
{
    test::VirtualController pad(0x045e, 0x028e, "Virtual Pad");
    Pump();
    // The device is looked up by SDL's instance id, which is not the native device id used in the
    // buffer calls below.
    NativeInputDeviceHandler* device = GetControllerDevice(pad.InstanceId());
    ASSERT_NE(device, nullptr);
    String flat;
    // The flat text begins with SDL's GUID of 32 hex digits. It is cut out below and sent back, so
    // that the new mapping names the same controller.
    ASSERT_TRUE(device->GetMapping(flat));

    // A new mapping in JSON: strings as they are, booleans and numbers as text.
    const std::string guid(flat.c_str(), 32);
    const std::string json = "{\"guid\":\"" + guid + "\",\"name\":\"Remapped\",\"a\":\"b1\",\"b\":\"b0\",\"x\":true,\"y\":3}";
    EXPECT_TRUE(device->SetMapping(String(json.c_str())));
    ASSERT_TRUE(device->GetMapping(flat));
    // GUID and name are joined with nothing between them, then the elements follow in a fixed
    // order. Elements the JSON left out come back empty; they do not keep their former binding.
    EXPECT_EQ(std::string(flat.c_str()), guid + "Remapped:leftx:,lefty:,lefttrigger:,rightx:,righty:,righttrigger:,dpdown:,dpup:,dpleft:,"
                                                "dpright:,a:b1,b:b0,x:true,y:3,leftshoulder:,rightshoulder:,back:,guide:,start:,"
                                                "leftstick:,rightstick:,");

    // The clearing operation (the buffer's control configuration) answers false.
    String text("kept");
    EXPECT_FALSE(NativeInputGetControlConfiguration(1, 0, text));
    // The text is emptied even though the call answers false.
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(NativeInputSendOutput(1, 1, nullptr, 0), 0);

    // Released devices are withdrawn from the buffer first.
    ReleaseControllerDevices();
    EXPECT_EQ(GetAnnouncedControllerCount(), 0);
    text = String("kept");
    EXPECT_FALSE(NativeInputGetControlConfiguration(1, 0, text));
    // With the device withdrawn the call no longer reaches the clearing operation, so the text
    // stays untouched, unlike before the release.
    EXPECT_EQ(text, String("kept"));
}

TEST(GamepadMapping, ParsesKnownElementsAndFormatsEveryOne)
{
    GamepadMapping mapping;
    ASSERT_TRUE(ParseGamepadMapping(String("0300000000000000,My Pad,a:b0,b:b1"), mapping));
    EXPECT_EQ(mapping.fields[0], String("0300000000000000"));
    EXPECT_EQ(mapping.fields[1], String("My Pad"));
    // Fields 0 and 1 are the GUID and the name, and the elements follow in the order of the
    // formatted text below: leftx is 2, dpright is 11, a is 12 and b is 13.
    EXPECT_EQ(mapping.fields[12], String("b0"));
    EXPECT_EQ(mapping.fields[13], String("b1"));
    for (int field = 2; field < kGamepadMappingFieldCount; ++field)
    {
        if (field != 12 && field != 13)
        {
            EXPECT_TRUE(mapping.fields[field].empty()) << GamepadMappingFieldName(field);
        }
    }
    EXPECT_EQ(std::string(FormatGamepadMapping(mapping).c_str()),
              "0300000000000000My Pad:leftx:,lefty:,lefttrigger:,rightx:,righty:,righttrigger:,dpdown:,dpup:,dpleft:,dpright:,a:b0,"
              "b:b1,x:,y:,leftshoulder:,rightshoulder:,back:,guide:,start:,leftstick:,rightstick:,");

    // Later pieces win, keys beyond SDL 2.0.5's and pieces that are not one key and value are
    // left out, empty pieces are dropped.
    ASSERT_TRUE(ParseGamepadMapping(String("g,,n,,a:b0,a:b2,misc1:b9,x:b1:b2,y,platform:Linux"), mapping));
    // With the empty pieces dropped, "n" is the second piece and so the name. The second a
    // replaces b0 with b2, "x:b1:b2" has one colon too many and "y" has none, so fields 14 and 15
    // stay empty.
    EXPECT_EQ(mapping.fields[1], String("n"));
    EXPECT_EQ(mapping.fields[12], String("b2"));
    EXPECT_TRUE(mapping.fields[14].empty());
    EXPECT_TRUE(mapping.fields[15].empty());
}

TEST(GamepadMapping, FewerThanThreePiecesIsAnError)
{
    // "guid,,name," has three commas but just two pieces once the empty ones are dropped, so it
    // fails like the first text.
    for (const char* text : {"guid,name", "guid,,name,", ""})
    {
        test::LogCapture capture;
        GamepadMapping mapping;
        EXPECT_FALSE(ParseGamepadMapping(String(text), mapping)) << text;
        // Comparing the whole list also proves that one message is logged, with the text
        // unchanged.
        EXPECT_EQ(capture.Messages(),
                  std::vector<std::string>{std::string("Error parsing SDL gamepad configuration string '") + text + "'"});
    }
}

TEST(UsbIds, WithoutADatabaseTheNamesStayEmpty)
{
    const char* const missing[] = {"/nonexistent/a", "/nonexistent/b"};
    SetUsbIdsPaths(missing, 2);
    String manufacturer, product, version;
    LookUpUsbNames(0x045e, 0x028e, 0xFFFF, manufacturer, product, version);
    EXPECT_TRUE(manufacturer.empty());
    EXPECT_TRUE(product.empty());
    // The version needs no database, as it is the number itself read as signed 16 bits: 0xFFFF
    // gives -1, and 0x0114 below gives 276.
    EXPECT_EQ(version, String("-1"));
    ReleaseControllerDevices();
    SetUsbIdsPaths(kFixtureUsbIds, 2);
    LookUpUsbNames(0x045e, 0x02ea, 0x0114, manufacturer, product, version);
    EXPECT_EQ(manufacturer, String("Microsoft Corp."));
    EXPECT_EQ(product, String("Xbox One Controller"));
    EXPECT_EQ(version, String("276"));
    ReleaseControllerDevices();
    // This test has no fixture to tidy up after it, so it must clear the path list itself.
    SetUsbIdsPaths(nullptr, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
