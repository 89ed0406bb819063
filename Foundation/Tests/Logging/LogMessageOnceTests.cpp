/*
 * Exercises LogMessageOnce, which logs a message the first time and swallows later repeats with
 * the same instance, mode and message bytes. The set of keys seen is shared and outlives a test,
 * so the fixture empties it before and after each one; a leftover key would swallow a message the
 * next test counts. LogCapture shows which calls became records.
 */
#include "Foundation/Logging/LogMessageOnce.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/String.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class LogMessageOnceTest : public testing::Test
{
protected:
    // The set is made by the ordered start-up, which this program runs only here.
    void SetUp() override
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        ClearLogMessageOnceSet();
    }
    void TearDown() override { ClearLogMessageOnceSet(); }
};

TEST_F(LogMessageOnceTest, KeyIsInstanceModeAndMessageBytes)
{
    test::LogCapture capture;
    const String text("Repeated");
    LogMessageOnce(text, kLogModeScriptError, 1);
    LogMessageOnce(text, kLogModeScriptError, 1); // all three equal: once
    LogMessageOnce(text, kLogModeScriptError, 2); // another instance
    LogMessageOnce(text, kLogModeWarning, 1);     // another mode
    // A separately built String with the same eight bytes is still a repeat, because the key
    // compares contents and not objects.
    LogMessageOnce(String("Repeated", size_t{8}), kLogModeScriptError, 1);
    // Bytes count, the terminator does not: a text that only differs after a NUL is another.
    LogMessageOnce(String("Repeated\0a", size_t{10}), kLogModeScriptError, 1);
    LogMessageOnce(String("Repeated\0b", size_t{10}), kLogModeScriptError, 1);

    const std::vector<test::CapturedRecord> records = capture.Records();
    // Of the seven calls above, the second and the fifth are repeats, which leaves five.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].instanceID, 1);
    EXPECT_EQ(records[0].type, kLogTypeError);
    EXPECT_EQ(records[1].instanceID, 2);
    EXPECT_EQ(records[2].type, kLogTypeWarning);

    capture.Clear();
    ClearLogMessageOnceSet();
    LogMessageOnce(text, kLogModeScriptError, 1);
    EXPECT_EQ(capture.Records().size(), 1u);
}

TEST_F(LogMessageOnceTest, EightThreadsLogEachKeyOnce)
{
    test::LogCapture capture;
    constexpr int kThreads = 8;
    constexpr int kKeys = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            // The threads make 8 * 4 * 50 = 1600 calls for 50 records. The instance, key % 3,
            // follows from the key, so it adds no further combinations.
            for (int round = 0; round < 4; ++round)
                for (int key = 0; key < kKeys; ++key)
                    LogMessageOnce(String(("message " + std::to_string(key)).c_str()), kLogModeWarning, key % 3);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(capture.Records().size(), static_cast<size_t>(kKeys));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
