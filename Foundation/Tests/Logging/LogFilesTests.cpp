/*
 * Runs the log start-up with different command lines and compares the text that ends up in the
 * main log, the cleaned log and the standard output. The work happens in child processes, which
 * report back through files in a temporary folder, and the parent makes the comparisons. Most
 * tests go through RunStartup, which writes one plain line and one record after both opening
 * steps, so where those two texts land shows which outputs were chosen.
 */
#include "Foundation/Logging/LogFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Tests/Fixtures/LogTestSupport.h"
#include "Tools/TestSupport/ChildProcess.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct StartupResult
{
    // The answer of OpenLogFilesFromCommandLine alone; the default file's step does not affect it.
    bool opened = false;
    std::string standardOutput;
};

// The start-up choice in a child process (it changes the process's log output for good): the
// command line, both steps, then one plain line and one record. The child's standard output
// goes to a file.
StartupResult RunStartup(const test::LogTempFolder& folder, std::vector<std::string> arguments, const std::string& preferencesFolder)
{
    // Files carry the results because changes to variables in the child are not seen by the
    // parent.
    const std::string output = folder.File("stdout.txt");
    const std::string result = folder.File("result.txt");
    test::InChildProcess([&] {
        // Truncation matters when a test calls this twice with one folder: the second run must not
        // keep the first run's text.
        const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // From here the standard output goes to the file; the duplicate stays open after the
        // original descriptor is closed.
        dup2(file, STDOUT_FILENO);
        close(file);
        // The program name takes the first place, as in a real argument array. It is inserted
        // before the pointers below are collected, since the insertion may move the strings.
        arguments.insert(arguments.begin(), "player");
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        SetupCommandLine(static_cast<int>(argv.size()), argv.data());
        LogFileOptions options;
        const bool opened = OpenLogFilesFromCommandLine(options);
        // Called even when the first step answered false, with the options that step was given.
        OpenDefaultLogFile(options, String(preferencesFolder.c_str()));
        LogPrintf("plain line\n");
        PostLogMessage("Hello", 0, "", 0, kLogModeScriptLog);
        test::WriteWholeFile(result, opened ? "1" : "0");
        return true;
    });
    return StartupResult{test::ReadWholeFile(result) == "1", test::ReadWholeFile(output)};
}

TEST(LogFiles, LogFileOptionChoosesTheFileOrTheStandardOutput)
{
    struct Case
    {
        // A placeholder is needed because each case gets its own folder, created after this table.
        std::vector<std::string> arguments; // "@" stands for the folder's "chosen.log"
        bool toFile;
    };
    const Case cases[] = {
        {{"-logfile"}, false},
        {{"-logfile", "-"}, false},
        {{"-nolog"}, false},
        {{"-nolog", "-logfile", "@"}, true},
        {{"-LOGFILE", "@", "-nolog"}, true},
    };
    for (const Case& c : cases)
    {
        test::LogTempFolder folder;
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments)
            if (argument == "@")
                argument = folder.File("chosen.log");
        // The preferences folder is the same folder, so an unwanted default file would appear
        // there as Player.log.
        const StartupResult result = RunStartup(folder, arguments, folder.Path());
        EXPECT_TRUE(result.opened);
        const std::string expected = "plain line\nHello\n";
        // The same two lines must be in exactly one of the two places and the other must be empty.
        EXPECT_EQ(result.standardOutput, c.toFile ? "" : expected) << arguments[0];
        EXPECT_EQ(test::ReadWholeFile(folder.File("chosen.log")), c.toFile ? expected : "") << arguments[0];
        // Neither "nolog" nor "logfile" missing: no default file.
        EXPECT_FALSE(std::filesystem::exists(folder.File("Player.log"))) << arguments[0];
    }
}

TEST(LogFiles, DefaultLogFileIsAnnouncedOnThePreviousOutput)
{
    test::LogTempFolder folder;
    const StartupResult result = RunStartup(folder, {}, folder.Path());
    EXPECT_TRUE(result.opened);
    // Only the announcement reaches the standard output; the plain line and the record, written
    // afterwards, go to the new file.
    EXPECT_EQ(result.standardOutput, "Logging to " + folder.File("Player.log") + "\n");
    EXPECT_EQ(test::ReadWholeFile(folder.File("Player.log")), "plain line\nHello\n");

    // A default file that cannot be opened leaves the standard output, silently.
    test::WriteWholeFile(folder.File("not-a-folder"), "x");
    // The preferences folder is a regular file here, so Player.log cannot be created beneath it.
    // The announcement is still printed, and both lines follow it on the standard output.
    const StartupResult failed = RunStartup(folder, {}, folder.File("not-a-folder"));
    EXPECT_EQ(failed.standardOutput, "Logging to " + folder.File("not-a-folder/Player.log") + "\nplain line\nHello\n");
}

TEST(LogFiles, CleanedLogGetsMessageTextsInFoldersMadeWithForwardSlashes)
{
    test::LogTempFolder folder;
    // On a POSIX system a backslash is an ordinary character in a file name, so finding the log
    // under one/two/three proves that the separators were converted and the folders made.
    std::string backslashed = folder.File("one\\two\\three\\clean.log");
    const StartupResult result = RunStartup(folder, {"-cleanedLogFile", backslashed, "-logfile", folder.File("main.log")}, folder.Path());
    EXPECT_TRUE(result.opened);
    // Plain lines stay out of the cleaned log.
    EXPECT_EQ(test::ReadWholeFile(folder.File("one/two/three/clean.log")), "Hello\n\n");
    EXPECT_EQ(test::ReadWholeFile(folder.File("main.log")), "plain line\nHello\n");
}

TEST(LogFiles, CleanedLogThatCannotBeOpenedIsReportedAndAnsweredFalse)
{
    // Tests run as root, so the path that cannot be made lies under a file (ENOTDIR).
    struct Case
    {
        std::vector<std::string> arguments;
        std::string line;
    };
    // With no value after the option the path is empty, which leaves the space before the line
    // break in the first expected text.
    const Case cases[] = {
        {{"-cleanedLogFile"}, "Unable to open log \n"},
        {{"-cleanedLogFile", "/etc/passwd/x"}, "Unable to open log /etc/passwd/x\n"},
    };
    for (const Case& c : cases)
    {
        test::LogTempFolder folder;
        const StartupResult result = RunStartup(folder, c.arguments, folder.Path());
        EXPECT_FALSE(result.opened) << c.line;
        // Only the beginning is compared, because RunStartup carries on after the failure and may
        // print more.
        EXPECT_EQ(result.standardOutput.substr(0, c.line.size()), c.line);
        // The child does not exit on this failure, so the status is checked just as a constant.
        EXPECT_EQ(kCleanedLogFailureExitStatus, 127);
    }
}

// Each record kind's exact bytes in the main log and in the cleaned log, written out by hand.
TEST(LogFiles, BothFilesHoldTheirExactBytes)
{
    test::LogTempFolder folder;
    const std::string main = folder.File("main.log");
    const std::string cleaned = folder.File("clean.log");
    test::InChildProcess([&] {
        const char* argv[] = {"player", "-logfile", main.c_str(), "-cleanedLogFile", cleaned.c_str()};
        SetupCommandLine(5, argv);
        LogFileOptions options;
        if (!OpenLogFilesFromCommandLine(options))
            return false;
        // The expected bytes depend on the stack trace settings, so they are put at their defaults
        // first.
        ResetStackTraceTypesToDefaults();
        PostLogMessage("Hello", 0, "", 0, kLogModeScriptLog);
        PostLogMessage("Boom", 0, "", 0, kLogModeError);
        // The same message with a non-zero second argument, which adds "Error: 5" to the main log
        // and "(Error: 5)" to the cleaned one.
        PostLogMessage("Boom", 5, "", 0, kLogModeError);
        LogRecord assertRecord;
        assertRecord.message = "x > 0";
        // The two traces differ so that each log shows which it uses: the full one goes to the
        // main log, the stripped one to the cleaned log.
        assertRecord.strippedStackTrace = "Frame.Stripped ()";
        assertRecord.stackTrace = "Frame.Full ()";
        assertRecord.mode = kLogModeAssert;
        DispatchLogRecord(assertRecord);
        PostLogMessage("Warned", 0, "", 0, kLogModeWarning);
        return true;
    });
    // A space and a line break follow the trace, so a record without one leaves a line holding a
    // single space. The empty file name gives the two spaces before "Line: 0".
    EXPECT_EQ(test::ReadWholeFile(main), "Hello\n"
                                         "Boom\n \n(Filename:  Line: 0)\n\n"
                                         "Boom\n \n(Error: 5 Filename:  Line: 0)\n\n"
                                         "x > 0\nFrame.Full () \n(Filename:  Line: 0)\n\n"
                                         "Warned\n \n(Filename:  Line: 0)\n\n");
    // Here the file and line are left out, asserts gain a prefix, and a blank line ends each
    // record, even the plain "Hello" that has none in the main log.
    EXPECT_EQ(test::ReadWholeFile(cleaned), "Hello\n\n"
                                            "Boom\n\n"
                                            "Boom (Error: 5)\n\n"
                                            "Assertion failed: x > 0\nFrame.Stripped ()\n\n"
                                            "Warned\n\n");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
