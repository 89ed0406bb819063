/*
 * Turns the display options of the command line into fields of PlayerStartupState. A size or
 * quality that does not qualify leaves its forced field as it was, so the caller's default of -1
 * goes on meaning no override.
 */
#include "Runtime/Player/PlayerOptions.h"

#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Strings/Formatting.h"
#include "Runtime/Foundation/Strings/StringUtilities.h"

namespace morix
{
int32_t ParseScreenQuality(const String& value)
{
    if (value.empty())
        return -1;
    static constexpr const char* kQualityNames[] = {"fastest", "fast", "simple", "good", "beautiful", "fantastic"};
    for (int32_t level = 0; level < 6; ++level)
    {
        if (CompareIgnoreCase(value.c_str(), kQualityNames[level]) == 0)
            return level;
    }
    // Anything but a name is read as a number with no upper limit: "7" gives 7 and "-2" gives -1.
    // Text without digits parses as 0, so it selects level 0.
    const int32_t level = ParseInt32(value.c_str());
    return level >= 0 ? level : -1;
}

void ReadDisplayOptions(PlayerStartupState& state)
{
    state.forcedFullscreen = GetCommandLineOptionValue(command_line::kScreenFullscreen);
    const int32_t width = GetCommandLineOptionValue(command_line::kScreenWidth);
    // 300 and above is forced, 1 to 299 is only noted as refused, and 0 or less sets neither
    // field.
    if (width > kSmallestForcedWidth - 1)
        state.forcedWidth = width;
    else if (width > 0)
        state.refusedWidth = width;
    const int32_t height = GetCommandLineOptionValue(command_line::kScreenHeight);
    if (height > kSmallestForcedHeight - 1)
        state.forcedHeight = height;
    else if (height > 0)
        state.refusedHeight = height;
    const int32_t quality = ParseScreenQuality(GetCommandLineOptionValue(command_line::kScreenQuality));
    if (quality >= 0)
        state.forcedQualityLevel = quality;
    // Counted from 1 on the command line; a value below 1 leaves no override.
    state.forcedMonitor = GetCommandLineOptionValue(command_line::kMonitor) - 1;
}

} // namespace morix
