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

// Pairs of hexadecimal digits, white space (line ends) skipped; a trailing odd digit is ignored.
// Any other character gives no bytes at all: a tool that failed prints its error text where the
// digits would be (callers merge its standard error into the output), and that must read as
// "no result" for the caller to report, never throw.
inline std::vector<uint8_t> BytesFromHex(const std::string& hex)
{
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::vector<uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    int high = -1;
    for (const char c : hex)
    {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        const int value = digit(c);
        if (value < 0)
            return {};
        if (high < 0)
            high = value;
        else
        {
            bytes.push_back(static_cast<uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    return bytes;
}
} // namespace morix::test
