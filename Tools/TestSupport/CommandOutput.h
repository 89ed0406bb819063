#pragma once
// What an independent tool prints: the standard output of a shell command, and the bytes of a
// text of hexadecimal digit pairs (as Python's bytes.hex() writes them), for checking a
// layout against a computation made outside the engine.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace morix::test
{
// The whole standard output; empty when the command cannot be started.
inline std::string CommandOutput(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (pipe == nullptr)
        return output;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    pclose(pipe);
    return output;
}

// Pairs of hexadecimal digits; a trailing odd digit is ignored.
inline std::vector<uint8_t> BytesFromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}
} // namespace morix::test
