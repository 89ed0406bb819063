/*
 * Checks how the player turns its command line into settings, and what it says about options it
 * cannot use. Most tests are tables of cases run through one loop, with the input in the failure
 * message. Code that reads the program's command line runs inside a CommandLineScope, which puts a
 * case's arguments in place and takes them out again; the parsing functions get their text
 * directly. Warnings are collected with a LogCapture and compared as whole texts.
 */
#include "Player/PlayerOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Startup/BootConfig.h"
#include "Foundation/Startup/CommandLine.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs the body with the command line replaced, then restores the program's own.
class CommandLineScope
{
public:
    // The members are initialized in the order of their declaration, and all before the body runs,
    // so the program's own command line is noted before it is replaced.
    explicit CommandLineScope(std::vector<const char*> arguments) : m_Arguments(std::move(arguments)), m_Argc(GetArgc()), m_Argv(GetArgv())
    {
        // Index 0 is the program's name, so the cases list options only. The insertion can move
        // the vector's storage and therefore has to come before data() is handed over.
        m_Arguments.insert(m_Arguments.begin(), "player");
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }
    // The old command line is back before the members are destroyed, so the vector outlives its
    // use as the command line.
    ~CommandLineScope() { SetupCommandLine(m_Argc, m_Argv); }

private:
    // Owns the array of pointers but not the texts, which must outlive the scope; the tests pass
    // string literals.
    std::vector<const char*> m_Arguments;
    int m_Argc;
    const char* const* m_Argv;
};

// For the failure messages: each argument is followed by a space, and no arguments give an empty
// text.
std::string Joined(const std::vector<const char*>& arguments)
{
    std::string text;
    for (const char* argument : arguments)
        text += std::string(argument) + " ";
    return text;
}

// The state starts with its defaults, so an option that is not given shows the default in the
// result. It is returned by value and stays valid after the scope has put the old command line
// back.
PlayerStartupState DisplayOptionsOf(std::vector<const char*> arguments)
{
    CommandLineScope scope(std::move(arguments));
    PlayerStartupState state;
    ReadDisplayOptions(state);
    return state;
}

TEST(PlayerOptions, IntegerValuesAreReadAsTheCLibraryReadsThemAndWhatIsWrongIsNamed)
{
    using Fault = OptionValueFault;
    struct Case
    {
        const char* text;
        Fault fault;
        int32_t value;
    };
    // White space around the number is no fault, but other text after it is, and the digits before
    // that text still count: "1280x" gives 1280 together with kTrailingText.
    const Case cases[] = {
        {"320", Fault::kNone, 320},
        {" +720 ", Fault::kNone, 720},
        {"-5", Fault::kNone, -5},
        {"1280x", Fault::kTrailingText, 1280},
        {"12 34", Fault::kTrailingText, 12},
        {"abc", Fault::kNotANumber, 0},
        {"-", Fault::kNotANumber, 0},
        {"x12", Fault::kNotANumber, 0},
        {"", Fault::kNoValue, 0},
        {nullptr, Fault::kNoValue, 0},
    };
    for (const Case& c : cases)
    {
        // Starts at a number no case expects, so the cases with 0 show that the value is written
        // even when there is nothing to read.
        int32_t value = 99;
        EXPECT_EQ(ParseIntegerOption(c.text, value), c.fault) << (c.text != nullptr ? c.text : "null");
        EXPECT_EQ(value, c.value) << (c.text != nullptr ? c.text : "null");
    }
}

TEST(PlayerOptions, DisplayOptions)
{
    using Fault = OptionValueFault;
    constexpr Fault kNone = Fault::kNone;
    struct Case
    {
        std::vector<const char*> arguments;
        // -1 stands for not set. The monitor is counted from 1 on the command line and from 0
        // here, so "3" becomes 2. A refused "-1" becomes -2, which differs from the -1 of a
        // missing option.
        int32_t fullscreen, width, height, monitor;
        // A fault does not always mean that the value was dropped: " 1280x" is taken as 1280 and
        // still reported.
        Fault fullscreenFault, widthFault, heightFault, monitorFault;
    };
    // 300 by 200 is the smallest size taken; 299 and 199 leave -1. A following option is not a
    // value, so "-screen-width" before "-screen-height" has none, while "-5" is read as a number
    // in spite of its dash and is then too small.
    const Case cases[] = {
        {{}, -1, -1, -1, -1, kNone, kNone, kNone, kNone},
        {{"-screen-width", "299", "-screen-height", "199"}, -1, -1, -1, -1, kNone, Fault::kBelowSmallest, Fault::kBelowSmallest, kNone},
        {{"-screen-width", "300", "-screen-height", "200"}, -1, 300, 200, -1, kNone, kNone, kNone, kNone},
        {{"-SCREEN-WIDTH", " 1280x", "-Screen-Height", "+720"}, -1, 1280, 720, -1, kNone, Fault::kTrailingText, kNone, kNone},
        {{"-screen-width", "abc", "-screen-height", "-5"}, -1, -1, -1, -1, kNone, Fault::kNotANumber, Fault::kBelowSmallest, kNone},
        {{"-screen-width", "-screen-height", "480"}, -1, -1, 480, -1, kNone, Fault::kNoValue, kNone, kNone},
        // The first of two counts.
        {{"-screen-width", "640", "-screen-width", "abc"}, -1, 640, -1, -1, kNone, kNone, kNone, kNone},
        {{"-screen-fullscreen", "0"}, 0, -1, -1, -1, kNone, kNone, kNone, kNone},
        {{"-screen-fullscreen", "7"}, 7, -1, -1, -1, kNone, kNone, kNone, kNone},
        // Not windowed (0) by a value without digits: nothing is taken.
        {{"-screen-fullscreen", "yes"}, -1, -1, -1, -1, Fault::kNotANumber, kNone, kNone, kNone},
        {{"-screen-fullscreen"}, -1, -1, -1, -1, Fault::kNoValue, kNone, kNone, kNone},
        {{"-monitor", "1"}, -1, -1, -1, 0, kNone, kNone, kNone, kNone},
        {{"-monitor", "3"}, -1, -1, -1, 2, kNone, kNone, kNone, kNone},
        {{"-monitor", "-1"}, -1, -1, -1, -2, kNone, kNone, kNone, Fault::kBelowSmallest},
        {{"-monitor", "second"}, -1, -1, -1, -1, kNone, kNone, kNone, Fault::kNotANumber},
    };
    for (const Case& c : cases)
    {
        const std::string text = Joined(c.arguments);
        const PlayerStartupState state = DisplayOptionsOf(c.arguments);
        EXPECT_EQ(state.forcedFullscreen, c.fullscreen) << text;
        EXPECT_EQ(state.forcedWidth, c.width) << text;
        EXPECT_EQ(state.forcedHeight, c.height) << text;
        EXPECT_EQ(state.forcedMonitor, c.monitor) << text;
        EXPECT_EQ(state.fullscreenFault, c.fullscreenFault) << text;
        EXPECT_EQ(state.widthFault, c.widthFault) << text;
        EXPECT_EQ(state.heightFault, c.heightFault) << text;
        EXPECT_EQ(state.monitorFault, c.monitorFault) << text;
        EXPECT_EQ(state.forcedQualityLevel, -1) << "chosen once the project's levels are known";
    }
}

// A name's place in the list is the level number the cases expect.
dynamic_array<String> LevelNames(std::initializer_list<const char*> names)
{
    dynamic_array<String> levels;
    for (const char* name : names)
        levels.push_back(String(name));
    return levels;
}

// A level by its number or its name among the project's levels, any case; the six fixed names
// where the project has the level; nothing else.
TEST(PlayerOptions, ScreenQualityChoosesALevelOfTheProject)
{
    // Has none of the six fixed names among its levels, so "Fantastic" giving 5 and "fastest"
    // giving 0 come from the fixed names alone.
    const dynamic_array<String> sample = LevelNames({"Very Low", "Low", "Medium", "High", "Very High", "Ultra", "Cascades"});
    // Three levels, 0 to 2. "fantastic" stands for 5, which is past the last one, while "simple"
    // stands for 2 and so chooses the level called Best here.
    const dynamic_array<String> named = LevelNames({"Fastest", "Good", "Best"});
    struct Case
    {
        // A reference, so the lists above must live as long as the cases.
        const dynamic_array<String>& levels;
        const char* value;
        int32_t level;
    };
    // -1 means that no level is chosen. With seven levels "6" is the last number and "7" is one
    // too many. Spaces are accepted around a number but not after a name, and "2x" is refused as a
    // whole instead of being read as 2.
    const Case cases[] = {
        {sample, "Ultra", 5},
        {sample, "ultra", 5},
        {sample, "very low", 0},
        {sample, "CASCADES", 6},
        {sample, "Fantastic", 5},
        {sample, "fastest", 0},
        {sample, "BEAUTIFUL", 4},
        {sample, "2", 2},
        {sample, " 6 ", 6},
        {sample, "7", -1},
        {sample, "-1", -1},
        {sample, "Nope", -1},
        {sample, "2x", -1},
        {sample, "", -1},
        {sample, "Ultra ", -1},
        // The project's own name first; a fixed name past the project's levels chooses none.
        {named, "good", 1},
        {named, "fastest", 0},
        {named, "fantastic", -1},
        {named, "simple", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseScreenQuality(String(c.value), c.levels), c.level) << "\"" << c.value << "\"";
}

// A misspelt option of the player's is told from the game's own options: two dashes, a letter or
// two off, or a name in the player's "force-" and "screen-" families.
TEST(PlayerOptions, MisspeltOptionsAreToldFromTheGamesOwn)
{
    struct Case
    {
        // Given without the option's own dash; any dashes still in front are ignored in the search
        // for the nearest name.
        const char* name;
        const char* nearest; // null: left to the game without a word
    };
    // The family counts only with its dash: "screen-rotation" is told of though it is far from any
    // option's name, while "screenshot" is left to the game.
    const Case cases[] = {
        {"-nographics", "nographics"},
        {"--logfile", "logfile"},
        {"nographic", "nographics"},
        {"screen-widht", "screen-width"},
        {"Screen-Hieght", "screen-height"},
        {"logfiel", "logfile"},
        {"force-vulcan", "force-vulkan"},
        {"force-glcore99", "force-glcore32"},
        {"screen-rotation", "screen-quality"},
        {"wait-for-native-debuger", "wait-for-native-debugger"},
        {"sample-windowed", nullptr},
        {"sample-scene", nullptr},
        {"screenshot", nullptr},
        {"screenshot-frame", nullptr},
        {"quit-after-frames", nullptr},
        {"zzz-not-logged", nullptr},
        {"log", nullptr},
        {"nolo", "nolog"},
    };
    for (const Case& c : cases)
    {
        const char* found = FindMisspeltOptionName(c.name);
        // A missing name becomes "(none)" on both sides, because a std::string cannot be made from
        // null and the texts, not the pointers, are to be compared.
        EXPECT_EQ(std::string(found != nullptr ? found : "(none)"), std::string(c.nearest != nullptr ? c.nearest : "(none)")) << c.name;
    }
}

// One warning per option the player cannot use as given, naming it, the value and what is in
// force; the game's own options and the values the player takes say nothing.
TEST(PlayerOptions, OptionsThePlayerCannotUseAreWarnedOfOnce)
{
    struct Case
    {
        std::vector<const char*> arguments;
        // The complete messages in the order they are logged; an empty list means that nothing may
        // be logged.
        std::vector<std::string> warnings;
    };
    // Names of options match in any case, so -SCREEN-WIDTH counts as a repeat of -screen-width,
    // but the listed values must be written exactly: "Native" and "full" are refused. The misspelt
    // -force-glcore99 is given twice and warned of once.
    const Case cases[] = {
        {{"-screen-width", "320", "-logfile", "-", "-force-gfx-jobs", "native", "-sample-windowed", "-sample-scene", "Lights",
          "-stackTraceLogType", "Full"},
         {}},
        {{"-screen-width", "320", "-SCREEN-WIDTH", "640", "-screen-width"},
         {"-screen-width is given 3 times: the first value, 320, is in force; the later ones (640, no value) are ignored"}},
        {{"-logfile", "-logfile", "b.log"},
         {"-logfile is given 2 times: the first, without a value, is in force; the later ones (b.log) are ignored"}},
        {{"-force-gfx-jobs", "bogus"},
         {"-force-gfx-jobs bogus is not \"native\", \"legacy\" or \"off\" (written so): graphics jobs in the mode the player settings "
          "choose are in force"}},
        {{"-force-gfx-jobs", "Native"},
         {"-force-gfx-jobs Native is not \"native\", \"legacy\" or \"off\" (written so): graphics jobs in the mode the player settings "
          "choose are in force"}},
        {{"-stackTraceLogType", "full"},
         {"-stackTraceLogType full is not \"None\", \"ScriptOnly\" or \"Full\" (written so): the stack traces stay as they were"}},
        {{"-force-glcore99", "-sample-windowed", "-force-glcore99", "--nographics"},
         {"-force-glcore99 is not an option of the player (did you mean -force-glcore32?); it has no effect unless the game's scripts read "
          "it",
          "--nographics is not an option of the player (did you mean -nographics?); it has no effect unless the game's scripts read it"}},
    };
    for (const Case& c : cases)
    {
        const std::string text = Joined(c.arguments);
        // Declared outside the inner block, so the records can still be read after the block has
        // restored the command line.
        test::LogCapture log;
        {
            CommandLineScope scope(c.arguments);
            WarnOfUnusableOptions();
        }
        std::vector<std::string> warnings;
        for (const test::CapturedRecord& record : log.Records())
        {
            // A message with the right text but another log type fails here.
            EXPECT_EQ(record.type, kLogTypeWarning) << record.message;
            warnings.push_back(record.message);
        }
        EXPECT_EQ(warnings, c.warnings) << text;
    }
}

// Every option is also a boot configuration key without its dash, with its value.
TEST(PlayerOptions, OptionsAreBootConfigurationKeys)
{
    // No program name in front, unlike in CommandLineScope: the first entry is already an option.
    const char* arguments[] = {"-screen-width", "1024", "-single-instance", "-monitor", "-2"};
    BootConfigData config;
    config.InitFromArgs(arguments, 5);
    EXPECT_STREQ(config.GetValue("screen-width"), "1024");
    EXPECT_TRUE(config.HasKey("single-instance"));
    // The next argument starts a key of its own, so this one is present with no values.
    EXPECT_EQ(config.GetValueCount("single-instance"), 0);
    // A number with a minus sign is taken as the value of the option before it, not as a new key.
    EXPECT_STREQ(config.GetValue("monitor"), "-2");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
