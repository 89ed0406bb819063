#pragma once
// The command-line options the player's entry reads (the others are read where they take
// effect: "batchmode" and the test-run flags by SetupCommandLine, the graphics options by
// ParseGfxDeviceOptions, "automation-web" by the renderer choice); every one is a row of
// Foundation/Startup/CommandLineOptions.inc with its kind and default. An option is "-" and its
// name, in any letter case; its value is the next argument unless that begins with "-" and a
// character that is not a digit, so "-5" is a value. Integers parse as the C library's
// decimal parse does (leading spaces and a sign, up to the first other character). Every
// option is also a boot configuration key without its dash.
//
//   "screen-fullscreen" n  0 windowed, other full screen (stored in the preferences once the
//                          project settings are loaded)
//   "screen-width" n       the start width, only above 299
//   "screen-height" n      the start height, only above 199
//   "screen-quality" q     a level of the project by its number or its name (any case; the
//                          project's names first, then "fastest" 0, "fast" 1, "simple" 2,
//                          "good" 3, "beautiful" 4, "fantastic" 5)
//   "monitor" n            the display, counted from 1
//   "nographics"           the null graphics device; implies batch mode
//   "single-instance"      refuse to run beside another instance (also the boot key)
//   "nolog", "logfile", "cleanedLogFile"  the log files
//   "popupwindow"          a borderless window
//   "force-wayland"        SDL's video driver "wayland"
//
// An option the player cannot use is never dropped in silence: one warning names the option,
// the value given and what is in force instead. A value with no number in it is not taken (a
// number followed by other text is taken as the parse reads it, and said); a repeated option
// keeps its first value; an unknown option that looks like a misspelt one of the player's
// ("force-" and "screen-" names, a name one or two letters off, a name with two dashes) is
// named with the nearest option. Other unknown options are the game's own (scripts read any
// option through Application.GetValueForARGV): the player says nothing of them, since the
// command line is never written to the log.
//
// Main thread, during start-up.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
class AsyncOperation;

// The smallest start size the "screen-width" and "screen-height" options set.
constexpr int32_t kSmallestForcedWidth = 300;
constexpr int32_t kSmallestForcedHeight = 200;

// Why an integer option's first value was not taken as given.
enum class OptionValueFault : uint8_t
{
    kNone,
    kNoValue,       // the option without a value
    kNotANumber,    // no digits where the number begins: not taken
    kTrailingText,  // a number and more: taken as the number
    kBelowSmallest, // a size below the smallest, or a display below 1: not taken
};

// The process-wide start-up state of the player's entry: flags start false, integers -1.
struct PlayerStartupState
{
    bool batchMode = false;
    bool noGraphics = false;
    bool singleInstance = false;
    bool noLog = false;
    bool popupWindow = false;
    int32_t forcedFullscreen = -1;
    int32_t forcedWidth = -1;
    int32_t forcedHeight = -1;
    // What was wrong with the display options' values; said once the value in force is known.
    OptionValueFault fullscreenFault = OptionValueFault::kNone;
    OptionValueFault widthFault = OptionValueFault::kNone;
    OptionValueFault heightFault = OptionValueFault::kNone;
    OptionValueFault monitorFault = OptionValueFault::kNone;
    // Chosen once the project's levels are known (step 32).
    int32_t forcedQualityLevel = -1;
    int32_t forcedMonitor = -1;
    bool splashActive = false;
    AsyncOperation* firstSceneOperation = nullptr;
    bool quitConfirmed = false;
};

// An integer option's value as the C library's decimal parse reads it, and what was wrong with
// it (a null text is kNoValue).
OptionValueFault ParseIntegerOption(const char* text, int32_t& value);

// The level a "screen-quality" value chooses among the project's levels (their names in
// order), or -1: a number of a level, a level's name ignoring case, or one of the six names
// above when the project has that level. An empty text, a number outside the list and any
// other text give -1.
int32_t ParseScreenQuality(const String& value, const dynamic_array<String>& levelNames);

// The display options ("screen-fullscreen", "screen-width", "screen-height", "monitor"), each
// read once; "screen-quality" waits for the project's levels. The entry reads the others at
// their steps.
void ReadDisplayOptions(PlayerStartupState& state);

// Warns of the options the player cannot use as given: a repeated option with values, a
// "force-gfx-jobs" value it does not know, an unknown option that looks like a misspelt one of
// the player's. Called once the log file is open.
void WarnOfUnusableOptions();

// The nearest of the player's option names (and boot configuration keys) to an unknown name,
// or null when it does not look like a misspelling of one.
const char* FindMisspeltOptionName(const char* name);
} // namespace morix
