#include "Runtime/Platform/Linux/GameControllerInputSource.h"

#include <cstring>
#include <map>
#include <utility>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Runtime/Platform/Linux/NativeDeviceDescriptor.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/UserInput/NativeInputBuffer.h"

namespace morix
{
namespace
{
// clang-format off
constexpr const char* kFieldNames[kGamepadMappingFieldCount] = {
    "guid", "name", "leftx", "lefty", "lefttrigger", "rightx", "righty", "righttrigger", "dpdown", "dpup", "dpleft", "dpright",
    "a", "b", "x", "y", "leftshoulder", "rightshoulder", "back", "guide", "start", "leftstick", "rightstick",
};
// clang-format on
constexpr int kFirstButtonControl = 6;

constexpr const char* kSystemUsbIdsPaths[] = {"/var/lib/usbutils/usb.ids", "/usr/share/misc/usb.ids", "/usr/share/hwdata/usb.ids"};
const char* const* s_UsbIdsPaths = kSystemUsbIdsPaths;
int s_UsbIdsPathCount = 3;

template<class Key, class Value>
using LabelledMap = std::map<Key, Value, std::less<Key>, LabelledAllocator<std::pair<const Key, Value>, kMemInput>>;
using VendorNames = LabelledMap<String, String>;
using ProductNames = LabelledMap<std::pair<String, String>, String>;
VendorNames* s_VendorNames = nullptr;
ProductNames* s_ProductNames = nullptr;

double EventTime(const SdlEvent& event) { return EventTimeToSeconds(event.Timestamp()); }

// One announced controller: its descriptor's facts and the native input buffer's handler.
class SdlGamepadDevice final : public NativeInputDeviceHandler, public NativeDeviceDescriptor
{
public:
    int32_t instanceId = -1;
    int32_t deviceId = 0;
    SdlGameController controller = nullptr;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferCommon(transfer);
        transfer.Transfer(instanceId, "sdlJoystickID");
    }

    bool GetMapping(String& text) override
    {
        if (controller == nullptr)
            return false;
        GamepadMapping mapping;
        if (!ParseGamepadMapping(GameControllerMapping(controller), mapping))
            return false;
        text = FormatGamepadMapping(mapping);
        return true;
    }

    bool SetMapping(const String& json) override
    {
        JsonReadTransfer transfer(json.c_str());
        GamepadMapping mapping;
        for (int field = 0; field < kGamepadMappingFieldCount; ++field)
            transfer.Transfer(mapping.fields[field], kFieldNames[field]);
        return AddGameControllerMapping(FormatSdlGamepadMapping(mapping).c_str());
    }

    // The mapping's clearing: the text is emptied when the current mapping parses; the answer
    // is false either way.
    bool GetControlConfiguration(int32_t, String& text) override
    {
        if (controller == nullptr)
            return false;
        GamepadMapping mapping;
        if (ParseGamepadMapping(GameControllerMapping(controller), mapping))
            text = String(kMemString);
        return false;
    }

    int64_t SendOutput(int32_t, const void*, int32_t) override { return 0; }
};

using DeviceTable = LabelledMap<int32_t, SdlGamepadDevice*>;
DeviceTable* s_Devices = nullptr;

DeviceTable& Devices()
{
    if (s_Devices == nullptr)
        s_Devices = MORIX_NEW(DeviceTable, kMemInput);
    return *s_Devices;
}

SdlGamepadDevice* FindDevice(int32_t instanceId)
{
    if (s_Devices == nullptr)
        return nullptr;
    const auto found = s_Devices->find(instanceId);
    return found != s_Devices->end() ? found->second : nullptr;
}

// The id text up to the first pair of spaces, and the name after it.
bool SplitAtDoubleSpace(const char* begin, const char* end, String& id, String& name)
{
    for (const char* c = begin; c + 1 < end; ++c)
    {
        if (c[0] == ' ' && c[1] == ' ')
        {
            id = String(begin, static_cast<size_t>(c - begin), kMemString);
            name = String(c + 2, static_cast<size_t>(end - c - 2), kMemString);
            return true;
        }
    }
    return false;
}

void ParseUsbIds(const String& text)
{
    String vendor;
    const char* cursor = text.c_str();
    const char* const end = cursor + text.length();
    while (cursor < end)
    {
        const char* lineEnd = static_cast<const char*>(std::memchr(cursor, '\n', static_cast<size_t>(end - cursor)));
        if (lineEnd == nullptr)
            lineEnd = end;
        const char* line = cursor;
        cursor = lineEnd + 1;
        if (line == lineEnd || line[0] == '#' || (lineEnd - line >= 2 && line[0] == '\t' && line[1] == '\t'))
            continue;
        String id;
        String name;
        if (line[0] == '\t')
        {
            if (lineEnd - line > 2 && SplitAtDoubleSpace(line + 1, lineEnd, id, name))
                (*s_ProductNames)[std::make_pair(vendor, id)] = name;
        }
        else if (SplitAtDoubleSpace(line, lineEnd, id, name))
        {
            (*s_VendorNames)[id] = name;
            vendor = id;
        }
    }
}

void LoadUsbIds()
{
    s_VendorNames = MORIX_NEW(VendorNames, kMemInput);
    s_ProductNames = MORIX_NEW(ProductNames, kMemInput);
    String text;
    for (int i = 0; i < s_UsbIdsPathCount; ++i)
    {
        if (FileExists(String(s_UsbIdsPaths[i])) && ReadTextFile(String(s_UsbIdsPaths[i]), text))
        {
            ParseUsbIds(text);
            return;
        }
    }
}
} // namespace

void LoadUsbIdsText(const String& text)
{
    MORIX_DELETE(s_VendorNames, kMemInput);
    MORIX_DELETE(s_ProductNames, kMemInput);
    s_VendorNames = MORIX_NEW(VendorNames, kMemInput);
    s_ProductNames = MORIX_NEW(ProductNames, kMemInput);
    ParseUsbIds(text);
}

const char* GamepadMappingFieldName(int field) { return field >= 0 && field < kGamepadMappingFieldCount ? kFieldNames[field] : ""; }

bool ParseGamepadMapping(const String& text, GamepadMapping& mapping)
{
    dynamic_array<String> pieces(kMemTempAlloc);
    // A mapping is a C text (SDL's and the one handed to SDL): it ends at its first NUL.
    const char* cursor = text.c_str();
    const char* const end = cursor + strnlen(cursor, text.length());
    while (cursor <= end)
    {
        const char* comma = static_cast<const char*>(std::memchr(cursor, ',', static_cast<size_t>(end - cursor)));
        const char* pieceEnd = comma != nullptr ? comma : end;
        if (pieceEnd > cursor)
            pieces.push_back(String(cursor, static_cast<size_t>(pieceEnd - cursor), kMemString));
        cursor = pieceEnd + 1;
    }
    if (pieces.size() < 3)
    {
        MORIX_LOG_ERROR("Error parsing SDL gamepad configuration string '%s'", text.c_str());
        return false;
    }
    mapping = GamepadMapping();
    mapping.fields[0] = pieces[0];
    mapping.fields[1] = pieces[1];
    for (size_t i = 2; i < pieces.size(); ++i)
    {
        const char* piece = pieces[i].c_str();
        const char* colon = std::strchr(piece, ':');
        // Exactly a key and a value: a second colon leaves the piece out.
        if (colon == nullptr || colon == piece || colon[1] == '\0' || std::strchr(colon + 1, ':') != nullptr)
            continue;
        const size_t keyLength = static_cast<size_t>(colon - piece);
        for (int field = 2; field < kGamepadMappingFieldCount; ++field)
        {
            if (std::strlen(kFieldNames[field]) == keyLength && std::strncmp(kFieldNames[field], piece, keyLength) == 0)
                mapping.fields[field] = String(colon + 1);
        }
    }
    return true;
}

String FormatGamepadMapping(const GamepadMapping& mapping)
{
    String text(mapping.fields[0]);
    text.Append(mapping.fields[1]);
    text.push_back(':');
    for (int field = 2; field < kGamepadMappingFieldCount; ++field)
    {
        text.AppendCString(kFieldNames[field]);
        text.push_back(':');
        text.Append(mapping.fields[field]);
        text.push_back(',');
    }
    return text;
}

String FormatSdlGamepadMapping(const GamepadMapping& mapping)
{
    String text(mapping.fields[0]);
    text.push_back(',');
    text.Append(mapping.fields[1]);
    text.push_back(',');
    for (int field = 2; field < kGamepadMappingFieldCount; ++field)
    {
        if (mapping.fields[field].empty())
            continue;
        text.AppendCString(kFieldNames[field]);
        text.push_back(':');
        text.Append(mapping.fields[field]);
        text.push_back(',');
    }
    return text;
}

void LookUpUsbNames(uint16_t vendor, uint16_t product, uint16_t version, String& manufacturer, String& productName, String& versionText)
{
    if (s_VendorNames == nullptr || s_VendorNames->empty())
    {
        MORIX_DELETE(s_VendorNames, kMemInput);
        MORIX_DELETE(s_ProductNames, kMemInput);
        LoadUsbIds();
    }
    const String vendorId = FormatString("%04x", vendor);
    const String productId = FormatString("%04x", product);
    const auto foundVendor = s_VendorNames->find(vendorId);
    manufacturer = foundVendor != s_VendorNames->end() ? foundVendor->second : String(kMemString);
    const auto foundProduct = s_ProductNames->find(std::make_pair(vendorId, productId));
    productName = foundProduct != s_ProductNames->end() ? foundProduct->second : String(kMemString);
    versionText = FormatString("%hd", static_cast<int16_t>(version));
}

void SetUsbIdsPaths(const char* const* paths, int count)
{
    s_UsbIdsPaths = paths != nullptr ? paths : kSystemUsbIdsPaths;
    s_UsbIdsPathCount = paths != nullptr ? count : 3;
}

int32_t AnnounceAddedController(const SdlEvent& event)
{
    const int deviceIndex = event.Which();
    auto* device = MORIX_NEW(SdlGamepadDevice, kMemInput);
    device->controller = OpenGameController(deviceIndex);
    if (device->controller != nullptr)
    {
        device->instanceId = GameControllerInstanceId(device->controller);
        if (IsGameController(deviceIndex))
        {
            device->interfaceName = String("SDL");
            device->type = String("Gamepad");
            uint8_t guid[16];
            GameControllerGuid(device->controller, guid);
            uint16_t vendor, product, version;
            std::memcpy(&vendor, guid + 4, 2);
            std::memcpy(&product, guid + 8, 2);
            std::memcpy(&version, guid + 12, 2);
            LookUpUsbNames(vendor, product, version, device->manufacturer, device->product, device->version);
            if (device->product.empty())
            {
                const char* name = GameControllerName(device->controller);
                device->product = String(name != nullptr ? name : "");
            }
        }
    }
    if (device->interfaceName.empty())
    {
        if (device->controller != nullptr)
            CloseGameController(device->controller);
        MORIX_DELETE(device, kMemInput);
        return 0;
    }
    if (SdlGamepadDevice* existing = FindDevice(device->instanceId))
    {
        // The table's entry keeps its own reference to the controller.
        CloseGameController(device->controller);
        MORIX_DELETE(device, kMemInput);
        ReportNativeInputDeviceReconnect(existing->deviceId, -1.0);
        return existing->deviceId;
    }
    // Names from the database and from the device go through the JSON writer, which escapes them.
    JsonWriteTransfer transfer;
    device->Transfer(transfer);
    String descriptor;
    transfer.OutputToString(descriptor, false);
    device->deviceId = ReportNativeInputDevice(descriptor, device);
    Devices()[device->instanceId] = device;
    return device->deviceId;
}

void ReportRemovedController(const SdlEvent& event)
{
    if (SdlGamepadDevice* device = FindDevice(event.Which()))
        ReportNativeInputDeviceDisconnect(device->deviceId, -1.0);
}

void ForwardControllerAxis(const SdlEvent& event)
{
    SdlGamepadDevice* device = FindDevice(event.Which());
    if (device == nullptr)
        return;
    const int16_t value = event.ControllerAxisValue();
    QueueNativeControlEvent(kNativeInputControl, device->deviceId, event.ControllerAxis(), value, EventTime(event), value / 32768.0);
}

void ForwardControllerButton(const SdlEvent& event)
{
    SdlGamepadDevice* device = FindDevice(event.Which());
    if (device == nullptr)
        return;
    const bool pressed = event.Type() == kSdlControllerButtonDown;
    QueueNativeControlEvent(kNativeInputControl, device->deviceId, kFirstButtonControl + event.ControllerButton(), pressed ? 1 : 0,
                            EventTime(event), pressed ? 1.0 : 0.0);
}

void ForwardGameControllerEvent(const SdlEvent& event)
{
    switch (event.Type())
    {
        case kSdlControllerDeviceAdded: AnnounceAddedController(event); break;
        case kSdlControllerDeviceRemoved: ReportRemovedController(event); break;
        case kSdlControllerAxisMotion: ForwardControllerAxis(event); break;
        case kSdlControllerButtonDown:
        case kSdlControllerButtonUp: ForwardControllerButton(event); break;
        default: break;
    }
}

void ReleaseControllerDevices()
{
    if (s_Devices != nullptr)
    {
        for (auto& [instance, device] : *s_Devices)
        {
            RemoveNativeInputDeviceHandler(device);
            if (device->controller != nullptr)
                CloseGameController(device->controller);
            MORIX_DELETE(device, kMemInput);
        }
    }
    MORIX_DELETE(s_Devices, kMemInput);
    s_Devices = nullptr;
    MORIX_DELETE(s_VendorNames, kMemInput);
    s_VendorNames = nullptr;
    MORIX_DELETE(s_ProductNames, kMemInput);
    s_ProductNames = nullptr;
}

NativeInputDeviceHandler* GetControllerDevice(int32_t instanceId) { return FindDevice(instanceId); }

int GetAnnouncedControllerCount() { return s_Devices != nullptr ? static_cast<int>(s_Devices->size()) : 0; }
} // namespace morix
