#pragma once
// Helpers of the JSON transfer tests: a write transfer's text as a std::string, a value written
// or read in one call, and what Python's json module (an independent parser) reads from a
// text, one "path kind value" line per value (Fixtures/json_leaves.py says how).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
inline std::string JsonText(const JsonWriteTransfer& transfer, bool pretty)
{
    String out;
    transfer.OutputToString(out, pretty);
    return std::string(out.c_str(), out.length());
}

template<class T>
std::string WriteJson(T& value, bool pretty = false, TransferOptionFlags flags = kTransferOptionNone)
{
    JsonWriteTransfer transfer(flags);
    value.Transfer(transfer);
    return JsonText(transfer, pretty);
}

// Reads the text into value; the parse error code (0 for none).
template<class T>
int ReadJson(const std::string& text, T& value, TransferOptionFlags flags = kTransferOptionNone)
{
    JsonReadTransfer transfer(text.c_str(), flags);
    value.Transfer(transfer);
    return transfer.GetParseErrorCode();
}

// The hexadecimal of a double's 8 bytes, most significant first, as json_leaves.py prints it.
inline std::string DoubleBits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

inline std::string Utf8Hex(const std::string& text)
{
    std::string hex;
    char digits[3];
    for (unsigned char c : text)
    {
        std::snprintf(digits, sizeof(digits), "%02x", c);
        hex += digits;
    }
    return hex;
}

inline std::vector<std::string> PythonJsonLeaves(const std::string& text)
{
    TempFolder folder;
    const std::string path = folder.WriteFile("text.json", text);
    const std::string command = std::string("/usr/bin/python3 ") + MORIX_JSON_LEAVES_SCRIPT + " " + path;
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        ADD_FAILURE() << "cannot run " << command;
        return lines;
    }
    std::string line;
    for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe))
    {
        if (c != '\n')
            line += static_cast<char>(c);
        else
        {
            lines.push_back(line);
            line.clear();
        }
    }
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << " failed on:\n" << text;
    return lines;
}
} // namespace morix::test
