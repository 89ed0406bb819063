// The boot configuration as a damaged or hostile "boot.config" and command line give it. The
// input is the file's text up to the first NUL byte, then the arguments, one per NUL-separated
// part. Parsing must stay inside the text, and every key the arguments name must read back
// with its values and typed parameters.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Startup/BootConfig.h"
#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;)
    {
        const size_t end = input.find('\0', begin);
        parts.push_back(input.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    std::vector<const char*> arguments;
    for (size_t i = 1; i < parts.size(); ++i)
        arguments.push_back(parts[i].c_str());

    BootConfigData config;
    config.InitFromText(arguments.data(), static_cast<int>(arguments.size()), parts[0].c_str());

    const char* values[16];
    for (const char* argument : arguments)
    {
        if (argument[0] != '-' || argument[1] == '\0' || (argument[1] >= '0' && argument[1] <= '9'))
            continue;
        const char* key = argument + 1;
        if (!config.HasKey(key))
            std::abort();
        const int count = config.GetValueCount(key);
        const int copied = config.GetValues(key, values, 16);
        if (copied != (count < 16 ? count : 16))
            std::abort();
        for (int i = 0; i < copied; ++i)
        {
            if (config.GetValue(key, i) != values[i] || std::strlen(values[i]) > size)
                std::abort();
        }
        (void)BootConfigParameter<bool>(key, false, &config)();
        (void)BootConfigParameter<int64_t>(key, 0, &config)();
        (void)config.ValueEquals(key, "true");
    }
    if (config.GetKeyCount() < 0)
        std::abort();
    config.Append("fuzz-appended", parts[0].c_str());
    config.Set("fuzz-appended", nullptr);
    if (config.GetValueCount("fuzz-appended") != 0)
        std::abort();
    return 0;
}
