// The reader of what an outside tool prints: a tool that failed prints an error where its
// digits would be, and the reader must answer "nothing" for the caller to report it, never
// throw out of the test program (which would end every test after it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tools/TestSupport/CommandOutput.h"

namespace morix::test
{
TEST(CommandOutput, HexPairsReadAcrossLineEnds)
{
    EXPECT_EQ(BytesFromHex("00ff7A\n10\r\n"), (std::vector<uint8_t>{0x00, 0xFF, 0x7A, 0x10}));
    EXPECT_EQ(BytesFromHex("abc"), (std::vector<uint8_t>{0xAB}));
    EXPECT_TRUE(BytesFromHex("").empty());
}

TEST(CommandOutput, ErrorTextWhereDigitsWouldBeGivesNoBytes)
{
    for (const char* text : {"Traceback (most recent call last):\n", "00ff\nMemoryError\n", "0x10", "-1"})
        EXPECT_TRUE(BytesFromHex(text).empty()) << text;
}

TEST(CommandOutput, AFailedScriptsErrorReachesTheCallerAsNoBytes)
{
    const std::string output = CommandOutput("/usr/bin/python3 -c \"import sys; sys.stdout.write('0a0b'); raise MemoryError\" 2>&1");
    EXPECT_NE(output.find("MemoryError"), std::string::npos) << output;
    EXPECT_TRUE(BytesFromHex(output).empty()) << output;
}
} // namespace morix::test
