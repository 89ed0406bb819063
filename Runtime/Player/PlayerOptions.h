#pragma once
// The command-line options the player's entry reads (the others are read where they take
// effect: "batchmode" and the test-run flags by SetupCommandLine, the graphics options by
// ParseGfxDeviceOptions, "automation-web" by the renderer choice); every one is a row of
// Runtime/Foundation/Startup/CommandLineOptions.inc with its kind and default. An option is "-" and its
// name, in any letter case; its value is the next argument unless that begins with "-" and a
// character that is not a digit, so "-5" is a value. Integers parse as the C library's
// decimal parse does (leading spaces and a sign, up to the first other character; no digits
// give 0). Every option is also a boot configuration key without its dash.
//
//   "screen-fullscreen" n  0 windowed, other full screen (stored in the preferences once the
//                          project settings are loaded)
//   "screen-width" n       the start width, only above 299
//   "screen-height" n      the start height, only above 199
//   "screen-quality" q     "fastest" 0, "fast" 1, "simple" 2, "good" 3, "beautiful" 4,
//                          "fantastic" 5 in any case, else a level number not below 0
//   "monitor" n            the display, counted from 1
//   "nographics"           the null graphics device; implies batch mode
//   "single-instance"      refuse to run beside another instance (also the boot key)
//   "nolog", "logfile", "cleanedLogFile"  the log files
//   "popupwindow"          a borderless window
//   "force-wayland"        SDL's video driver "wayland"
//
// Main thread, during start-up.

#include <cstdint>

#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
class AsyncOperation;

// The process-wide start-up state of the player's entry: flags start false, integers -1.
// The smallest start size the "screen-width" and "screen-height" options set.
constexpr int32_t kSmallestForcedWidth = 300;
constexpr int32_t kSmallestForcedHeight = 200;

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
    // A "screen-width" or "screen-height" value given but below the smallest taken (-1: none):
    // the start says which size the window takes instead.
    int32_t refusedWidth = -1;
    int32_t refusedHeight = -1;
    int32_t forcedQualityLevel = -1;
    int32_t forcedMonitor = -1;
    bool splashActive = false;
    AsyncOperation* firstSceneOperation = nullptr;
    bool quitConfirmed = false;
};

// The level a "screen-quality" value names, or -1 (a negative number, an empty text).
int32_t ParseScreenQuality(const String& value);

// The display options ("screen-fullscreen", "screen-width", "screen-height",
// "screen-quality", "monitor"), each read once; the entry reads the others at their steps.
void ReadDisplayOptions(PlayerStartupState& state);
} // namespace morix
