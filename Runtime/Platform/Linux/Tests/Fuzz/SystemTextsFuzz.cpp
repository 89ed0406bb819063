// The texts the platform layer reads from the system: "/proc/cpuinfo", lsb_release's output and
// the machine ID file, as they could be when damaged. The first byte picks the reader. The
// key/value reader must give trimmed pairs whose texts lie within the input; the identifier is
// empty or 32 lower-case hex digits with the version-4 bits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Platform/Linux/DeviceIdentity.h"
#include "Runtime/Platform/Linux/PlatformLayer.h"
#include "Runtime/Platform/Linux/SystemInfo.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializePlatformLayer);
    return 0;
}

namespace
{
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0)
    {
        std::istringstream input(text);
        dynamic_array<KeyValuePair> pairs;
        ReadKeyValueLines(input, pairs);
        for (const KeyValuePair& pair : pairs)
        {
            if (pair.key.length() + pair.value.length() > text.size())
                std::abort();
            // Trimmed of spaces and tabs at both ends (other bytes, NUL among them, stay).
            for (const String* part : {&pair.key, &pair.value})
                if (!part->empty() && (IsBlank(part->c_str()[0]) || IsBlank(part->c_str()[part->length() - 1])))
                    std::abort();
        }
        const String distribution = DistributionFromLsbReleaseOutput(String(text.c_str(), text.size()));
        if (distribution.length() > text.size() + 1)
            std::abort();
        return 0;
    }
    const String identifier = DeviceIdentifierFromMachineIDText(String(text.c_str(), text.size()));
    if (identifier.empty())
        return 0;
    if (identifier.length() != 32 || identifier.c_str()[12] != '4')
        std::abort();
    for (char c : identifier)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            std::abort();
    return 0;
}
