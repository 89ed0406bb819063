#pragma once
// The glslang modules the build makes of this folder's GLSL fixtures, and spirv-val and
// spirv-dis run over modules the tests produce.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
inline std::vector<uint32_t> LoadFixtureModule(const std::string& name)
{
    std::ifstream file(std::string(MORIX_PROGRAM_FIXTURE_MODULES) + "/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

inline std::string WriteModule(const TempFolder& folder, const std::string& name, const uint32_t* words, size_t count)
{
    const std::string path = folder.Join(name);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(words), std::streamsize(count * 4));
    return path;
}

// spirv-val's verdict for Vulkan 1.0: empty when valid, else its message.
inline std::string ValidateModule(const uint32_t* words, size_t count)
{
    TempFolder folder;
    const std::string path = WriteModule(folder, "module.spv", words, count);
    const std::string output = CommandOutput(std::string(MORIX_SPIRV_VAL) + " --target-env vulkan1.0 " + path + " 2>&1 && echo VALID");
    return output.find("VALID") != std::string::npos ? std::string() : output + " ";
}

// spirv-dis's text with ids by number (--raw-id), one instruction a line.
inline std::string DisassembleModule(const uint32_t* words, size_t count)
{
    TempFolder folder;
    const std::string path = WriteModule(folder, "module.spv", words, count);
    return CommandOutput(std::string(MORIX_SPIRV_DIS) + " --raw-id --no-header " + path + " 2>&1");
}

inline size_t CountOccurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}
} // namespace morix::test
