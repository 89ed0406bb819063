#pragma once
// SDL game controllers as devices of the native input buffer. The event pump forwards the
// controller events here while native input is on: an added controller is announced with a
// JSON descriptor ("interface", "type", "product", "manufacturer", "serial", "version",
// "sdlJoystickID") and a device object that gives and takes its SDL mapping; a controller
// seen again (same instance id) is reported reconnected; a removed one disconnected (it
// stays in the table). Axis motion becomes a 'GENR' event on control = the SDL axis with the
// raw value and raw / 32768; buttons control 6 + the SDL button, value 1 or 0.
//
// Product and manufacturer names come from the system's USB id database: the first existing
// file of a path list ("/var/lib/usbutils/usb.ids", "/usr/share/misc/usb.ids",
// "/usr/share/hwdata/usb.ids"), read once; without a product entry the product is SDL's
// controller name.
//
// Mapping texts: SDL's "guid,name,element:binding,..." form is parsed into GamepadMapping (the
// 21 elements of SDL 2.0.5, other keys ignored) and written back flat as
// "<guid><name>:leftx:<v>,lefty:<v>,...,rightstick:<v>,".
//
// Main thread.

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
struct SdlEvent;
class NativeInputDeviceHandler;

// The mapping's 23 fields in order: guid, name, then the 21 elements.
constexpr int kGamepadMappingFieldCount = 23;
struct GamepadMapping
{
    String fields[kGamepadMappingFieldCount];
};
// The field names, "guid", "name", "leftx" ... "rightstick".
const char* GamepadMappingFieldName(int field);

// Fewer than three comma-separated pieces logs "Error parsing SDL gamepad configuration
// string '%s'" and answers false.
bool ParseGamepadMapping(const String& text, GamepadMapping& mapping);
String FormatGamepadMapping(const GamepadMapping& mapping);
// The form SDL's mapping database reads, "<guid>,<name>,<element>:<binding>,..." with the
// elements that have a binding: what SetMapping installs. (The flat form run together cannot
// be read back by SDL.)
String FormatSdlGamepadMapping(const GamepadMapping& mapping);

// Announces the controller of the event's device index; its device id, or 0 when it is no
// game controller.
int32_t AnnounceAddedController(const SdlEvent& event);
void ReportRemovedController(const SdlEvent& event);
void ForwardControllerAxis(const SdlEvent& event);
void ForwardControllerButton(const SdlEvent& event);
// The four event kinds to the operations above; other kinds are ignored.
void ForwardGameControllerEvent(const SdlEvent& event);
// Frees every device and empties the USB id tables (the next lookup reads the file again).
void ReleaseControllerDevices();
// The announced controllers, and the device object of one (null when not announced).
int GetAnnouncedControllerCount();
NativeInputDeviceHandler* GetControllerDevice(int32_t instanceId);

// Manufacturer, product ("%04x" ids) and version ("%hd") from the USB id database.
void LookUpUsbNames(uint16_t vendor, uint16_t product, uint16_t version, String& manufacturer, String& productName, String& versionText);
// The tables from a database text given whole, in place of the file's (the next lookups read
// these until ReleaseControllerDevices).
void LoadUsbIdsText(const String& text);
// The database files tried in order; tests name their own (null restores the system's).
void SetUsbIdsPaths(const char* const* paths, int count);
} // namespace morix
