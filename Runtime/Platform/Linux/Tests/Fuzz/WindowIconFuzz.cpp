// The window icon file as a data folder may hold it, damaged or hostile. A decode must either
// fail with nothing allocated, or give pixels and a mask of exactly the sizes it reports,
// which are read here to the last byte. The seeds are small images of every colour type,
// made by Tests/Fixtures/make_icon_pngs.py.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Platform/Linux/PlatformLayer.h"
#include "Runtime/Platform/Linux/WindowIcon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializePlatformLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size == 0)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr)
        return 0;
    DecodedWindowIcon icon;
    const bool decoded = DecodeWindowIcon(file, (data[0] & 1) != 0, icon);
    std::fclose(file);
    if (!decoded)
    {
        if (icon.pixels != nullptr || icon.mask != nullptr)
            std::abort();
        return 0;
    }
    if (icon.width <= 0 || icon.height <= 0 || icon.width > static_cast<int>(kMaximumWindowIconSize) || icon.pitch != icon.width * 4)
        std::abort();
    volatile uint32_t sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(icon.pitch) * static_cast<size_t>(icon.height); ++i)
        sum = sum + icon.pixels[i];
    for (size_t i = 0; i < static_cast<size_t>((icon.width + 7) / 8) * static_cast<size_t>(icon.height); ++i)
        sum = sum + icon.mask[i];
    FreeDecodedWindowIcon(icon);
    return 0;
}
