/*
 * Checks how command line options turn into the player's forced display settings and into boot
 * configuration keys. Each display case swaps the process-wide command line for its own, reads the
 * options into a fresh state and puts the old line back before the fields are compared. The boot
 * configuration test passes its argument array directly instead.
 */
#include "Runtime/Player/PlayerOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Foundation/Startup/BootConfig.h"
#include "Runtime/Foundation/Startup/CommandLine.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs the body with the command line replaced, then restores the program's own.
class CommandLineScope
{
public:
    // The old count and pointer are saved by the initialisers, before the body replaces them. The
    // strings are held as pointers only, so they must outlive the scope; the cases pass literals.
    explicit CommandLineScope(std::vector<const char*> arguments) : m_Arguments(std::move(arguments)), m_Argc(GetArgc()), m_Argv(GetArgv())
    {
        // Takes the program name's place at index 0, so {"-monitor", "1"} is installed as three
        // arguments. It is inserted before data() is taken, since the insertion may move the
        // buffer.
        m_Arguments.insert(m_Arguments.begin(), "player");
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }
    ~CommandLineScope() { SetupCommandLine(m_Argc, m_Argv); }

private:
    // A member because its buffer is what gets installed: it is freed only after the destructor's
    // body has put the old line back.
    std::vector<const char*> m_Arguments;
    int m_Argc;
    const char* const* m_Argv;
};

PlayerStartupState DisplayOptionsOf(std::vector<const char*> arguments)
{
    CommandLineScope scope(std::move(arguments));
    PlayerStartupState state;
    ReadDisplayOptions(state);
    return state;
}

TEST(PlayerOptions, DisplayOptions)
{
    struct Case
    {
        std::vector<const char*> arguments;
        // The expected fields, in the order the rows below give them; -1 is what each reads when
        // no option was taken.
        int32_t fullscreen, width, height, quality, monitor;
    };
    // The smallest sizes taken are 300 and 200, so 299 and 199 leave -1. Numbers are read
    // leniently (" 1280x" gives 1280) and names in any case. The monitor is stored one lower than
    // given, with no lower limit: "1" gives 0 and "-1" gives -2.
    const Case cases[] = {
        {{}, -1, -1, -1, -1, -1},
        {{"-screen-width", "299", "-screen-height", "199"}, -1, -1, -1, -1, -1},
        {{"-screen-width", "300", "-screen-height", "200"}, -1, 300, 200, -1, -1},
        {{"-SCREEN-WIDTH", " 1280x", "-Screen-Height", "+720"}, -1, 1280, 720, -1, -1},
        {{"-screen-fullscreen", "0"}, 0, -1, -1, -1, -1},
        {{"-screen-fullscreen", "7"}, 7, -1, -1, -1, -1},
        {{"-screen-fullscreen"}, -1, -1, -1, -1, -1},
        {{"-screen-quality", "Fantastic"}, -1, -1, -1, 5, -1},
        {{"-screen-quality", "fastest"}, -1, -1, -1, 0, -1},
        {{"-screen-quality", "BEAUTIFUL"}, -1, -1, -1, 4, -1},
        {{"-screen-quality", "2"}, -1, -1, -1, 2, -1},
        {{"-screen-quality", "-1"}, -1, -1, -1, -1, -1},
        {{"-screen-quality", "ultra"}, -1, -1, -1, 0, -1}, // no digits: 0, taken
        {{"-screen-quality"}, -1, -1, -1, -1, -1},
        {{"-monitor", "1"}, -1, -1, -1, -1, 0},
        {{"-monitor", "3"}, -1, -1, -1, -1, 2},
        {{"-monitor", "-1"}, -1, -1, -1, -1, -2},
    };
    for (const Case& c : cases)
    {
        std::string text;
        for (const char* argument : c.arguments)
            text += std::string(argument) + " ";
        const PlayerStartupState state = DisplayOptionsOf(c.arguments);
        EXPECT_EQ(state.forcedFullscreen, c.fullscreen) << text;
        EXPECT_EQ(state.forcedWidth, c.width) << text;
        EXPECT_EQ(state.forcedHeight, c.height) << text;
        EXPECT_EQ(state.forcedQualityLevel, c.quality) << text;
        EXPECT_EQ(state.forcedMonitor, c.monitor) << text;
    }
}

// Every option is also a boot configuration key without its dash, with its value.
TEST(PlayerOptions, OptionsAreBootConfigurationKeys)
{
    const char* arguments[] = {"-screen-width", "1024", "-single-instance", "-monitor", "-2"};
    BootConfigData config;
    config.InitFromArgs(arguments, 5);
    EXPECT_STREQ(config.GetValue("screen-width"), "1024");
    EXPECT_TRUE(config.HasKey("single-instance"));
    // The next argument is another option, so this key exists with no value.
    EXPECT_EQ(config.GetValueCount("single-instance"), 0);
    // A leading dash alone does not make an option: "-2" is kept as the monitor's value.
    EXPECT_STREQ(config.GetValue("monitor"), "-2");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
