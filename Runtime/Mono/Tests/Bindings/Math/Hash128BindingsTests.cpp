// A hash's text form both ways, the log writer and the event-queue accessor, through the
// managed API against the real runtime.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Goes through the parser and the printer together; the test on words below checks the printer
// alone. A null MonoString is handed on as it is.
std::string ParseAndPrint(MonoString* text)
{
    void* arguments[] = {text};
    return test::CallForString("CoreSurfaceScripts", "ParseAndPrint", arguments, 1);
}

TEST(Hash128Bindings, TextIsParsedByDigitPairsAndPrintedInLowerCase)
{
    // Each pair of digits makes one byte, and missing pairs leave zeros. In "abc" the pair ab is
    // kept and the lone c dropped. A character that is no hex digit counts as 0 in its own place
    // and does not stop the parse: "zz11" gives 00 11, and "1g" gives 10.
    const struct
    {
        const char* text;
        const char* printed;
    } cases[] = {
        {"00112233445566778899aabbccddeeff", "00112233445566778899aabbccddeeff"},
        {"00112233445566778899AABBCCDDEEFF", "00112233445566778899aabbccddeeff"},
        {"abc", "ab000000000000000000000000000000"},
        {"", "00000000000000000000000000000000"},
        {"a", "00000000000000000000000000000000"},
        {"zz", "00000000000000000000000000000000"},
        {"zz11", "00110000000000000000000000000000"},
        {"1g", "10000000000000000000000000000000"},
        // Only the first 32 characters count.
        {"00112233445566778899aabbccddeeff12345678", "00112233445566778899aabbccddeeff"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(ParseAndPrint(NewManagedString(row.text)), row.printed) << row.text;
    EXPECT_EQ(ParseAndPrint(nullptr), "00000000000000000000000000000000") << "null is the empty text";
}

// The four words are the 16 bytes in memory order.
TEST(Hash128Bindings, WordsPrintAsTheirBytesInMemoryOrder)
{
    // On a little-endian machine 0x33221100 lies in memory as 00 11 22 33, which is the order
    // printed. The words are passed by address, so they must live through the call.
    uint32_t words[] = {0x33221100u, 0x77665544u, 0xbbaa9988u, 0xffeeddccu};
    void* arguments[] = {&words[0], &words[1], &words[2], &words[3]};
    EXPECT_EQ(test::CallForString("CoreSurfaceScripts", "PrintWords", arguments, 4), "00112233445566778899aabbccddeeff");
}

TEST(Hash128Bindings, TheLogWriterWritesTheTextAsItIsAndNothingForNull)
{
    test::PrintedLines printed;
    test::LogCapture log;
    // The % shows that the text is written as it is and not used as a format string.
    void* text[] = {NewManagedString("plain 100% text\n")};
    test::CallTestMethod("CoreSurfaceScripts", "WriteToLog", text, 1);
    void* none[] = {nullptr};
    test::CallTestMethod("CoreSurfaceScripts", "WriteToLog", none, 1);
    // Checked after both calls, so the null call must have added nothing, not even an empty line.
    EXPECT_EQ(printed.Text(), "plain 100% text\n");
    EXPECT_TRUE(log.Records().empty()) << "a plain write, no log record";
}

TEST(Hash128Bindings, ThereIsNoGlobalEventQueue) { EXPECT_EQ(test::CallForString("CoreSurfaceScripts", "GlobalEventQueue"), "null"); }

TEST(Hash128Bindings, OneRegistrarRegistersTheFourCalls)
{
    // The helper takes the names in registration order, so a new call has to be placed here where
    // its registrar adds it.
    test::ExpectRegisteredOnceInOrder({"MorixEngine.Hash128::INTERNAL_CALL_Parse", "MorixEngine.Hash128::Internal_Hash128ToString",
                                       "MorixEngine.MorixLogWriter::WriteStringToMorixLog",
                                       "MorixEngine.MorixEventQueueSystem::INTERNAL_CALL_GetGlobalEventQueue"});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
