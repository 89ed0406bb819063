// The controller texts the platform layer reads: the system's USB id database and SDL mapping
// texts, as they could be when damaged. The first byte picks the reader. Every name found
// lies within the input; a parsed mapping formats back to a text that parses to it again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Platform/Linux/GameControllerInputSource.h"
#include "Runtime/Platform/Linux/PlatformLayer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializePlatformLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size < 5)
        return 0;
    const String text(reinterpret_cast<const char*>(data) + 5, size - 5);
    const std::string whole(text.c_str(), text.length());
    if ((data[0] & 1) == 0)
    {
        LoadUsbIdsText(text);
        String manufacturer, product, version;
        LookUpUsbNames(static_cast<uint16_t>(data[1] | data[2] << 8), static_cast<uint16_t>(data[3] | data[4] << 8), 7, manufacturer,
                       product, version);
        if (whole.find(manufacturer.c_str()) == std::string::npos || whole.find(product.c_str()) == std::string::npos)
            std::abort();
        ReleaseControllerDevices();
        return 0;
    }
    GamepadMapping mapping;
    if (!ParseGamepadMapping(text, mapping))
        return 0;
    // The guid and the name are the first two non-empty pieces, so neither is empty here; SDL's
    // form writes only the bound elements, so a mapping without one has nothing to give back.
    bool anyBound = false;
    for (int field = 2; field < kGamepadMappingFieldCount; ++field)
        anyBound = anyBound || !mapping.fields[field].empty();
    if (!anyBound)
        return 0;
    GamepadMapping again;
    if (!ParseGamepadMapping(FormatSdlGamepadMapping(mapping), again))
        std::abort();
    for (int field = 0; field < kGamepadMappingFieldCount; ++field)
    {
        if (!(again.fields[field] == mapping.fields[field]))
            std::abort();
    }
    return 0;
}
