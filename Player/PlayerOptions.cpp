/*
 * Turns the display options of the command line into start-up overrides and logs the options that
 * cannot be used as given. ReadDisplayOptions parses through ParseIntegerOption and leaves both
 * the number and its fault in PlayerStartupState, without logging. WarnOfUnusableOptions changes
 * no start-up state: it looks through the arguments for repeats, unknown values and misspellings,
 * the last with the help of FindMisspeltOptionName. ParseScreenQuality stands apart because it
 * needs the names of the project's levels.
 */
#include "Player/PlayerOptions.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Foundation/Logging/Log.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/StringUtilities.h"

namespace morix
{
namespace
{
constexpr const char* kQualityNames[] = {"fastest", "fast", "simple", "good", "beautiful", "fantastic"};

// Boot configuration keys the engine reads, which the command line sets too.
constexpr const char* kBootConfigurationKeys[] = {"scripting-runtime-version", "mono-codegen", "wait-for-native-debugger",
                                                  "wait-for-managed-debugger"};

// The name families of the player's own options: an unknown name in one is a misspelling.
constexpr const char* kPlayerOptionFamilies[] = {"force-", "screen-"};

// Longer names are never compared letter by letter.
constexpr size_t kLongestComparedName = 63;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A lone "-" and a dash before a digit are not options, so "-5" can follow an option as its value.
bool IsOptionArgument(const char* argument)
{
    return argument != nullptr && argument[0] == '-' && argument[1] != '\0' && !IsDigit(argument[1]);
}

// Only one dash is skipped, so "--monitor" does not match "monitor"; the misspelling check deals
// with that form.
bool IsOptionNamed(const char* argument, const char* name)
{
    return argument != nullptr && argument[0] == '-' && CompareIgnoreCase(argument + 1, name) == 0;
}

// An empty argument counts as no value.
bool IsValueArgument(const char* argument) { return argument != nullptr && argument[0] != '\0' && !IsOptionArgument(argument); }

const char* OptionName(CommandLineOption option) { return GetCommandLineOptionName(option); }

// The option's first value as it stands on the command line (empty: none).
String FirstValueOf(CommandLineOption option) { return GetCommandLineOptionValueNamed(OptionName(option)); }

bool IsPlayerOptionName(const char* name)
{
    for (size_t row = 0; row < static_cast<size_t>(CommandLineOption::kCount); ++row)
        if (CompareIgnoreCase(name, OptionName(static_cast<CommandLineOption>(row))) == 0)
            return true;
    for (const char* key : kBootConfigurationKeys)
        if (CompareIgnoreCase(name, key) == 0)
            return true;
    return false;
}

// Edit distance (insertions, deletions, substitutions), ignoring ASCII case; names past the
// longest compared count as far apart.
size_t NameDistance(const char* a, const char* b)
{
    const size_t lengthA = std::strlen(a);
    const size_t lengthB = std::strlen(b);
    // This bound also protects the fixed array below, whose last index is the longest compared
    // length.
    if (lengthA > kLongestComparedName || lengthB > kLongestComparedName)
        return SIZE_MAX;
    // One row of the edit distance table is enough: after pass i, row[j] is the distance between
    // the first i letters of a and the first j letters of b. Swapped letters cost two, so "widht"
    // is 2 away from "width".
    size_t row[kLongestComparedName + 1];
    for (size_t j = 0; j <= lengthB; ++j)
        row[j] = j;
    for (size_t i = 1; i <= lengthA; ++i)
    {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= lengthB; ++j)
        {
            // The old entry must be kept before it is overwritten, since it is the diagonal of the
            // next column.
            const size_t above = row[j];
            const size_t substitution = diagonal + (ToLowerAscii(a[i - 1]) == ToLowerAscii(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[lengthB];
}

bool StartsWithIgnoringCase(const char* text, const char* prefix) { return CompareIgnoreCaseN(text, prefix, std::strlen(prefix)) == 0; }

template<class Visit>
void ForEachPlayerOptionName(Visit visit)
{
    for (size_t row = 0; row < static_cast<size_t>(CommandLineOption::kCount); ++row)
        visit(OptionName(static_cast<CommandLineOption>(row)));
    for (const char* key : kBootConfigurationKeys)
        visit(key);
}

// "(a, b, c)" of the values after the later occurrences of the option.
void WarnOfRepeatedOption(CommandLineOption option)
{
    const char* name = OptionName(option);
    const int count = GetArgc();
    const char* const* arguments = GetArgv();
    int first = -1;
    String later;
    int repeats = 0;
    // Index 0 is the program's own name, so the scan starts at 1 and -1 can mean that nothing was
    // found yet.
    for (int i = 1; i < count; ++i)
    {
        if (!IsOptionNamed(arguments[i], name))
            continue;
        if (first < 0)
        {
            first = i;
            continue;
        }
        ++repeats;
        later.AppendCString(repeats > 1 ? ", " : "");
        later.AppendCString(i + 1 < count && IsValueArgument(arguments[i + 1]) ? arguments[i + 1] : "no value");
    }
    if (repeats == 0)
        return;
    const char* firstValue = first + 1 < count && IsValueArgument(arguments[first + 1]) ? arguments[first + 1] : nullptr;
    const String inForce = firstValue != nullptr ? FormatString("the first value, %s, is in force", firstValue)
                                                 : String("the first, without a value, is in force");
    MORIX_LOG_WARNING("-%s is given %d times: %s; the later ones (%s) are ignored", name, repeats + 1, inForce.c_str(), later.c_str());
}

void WarnOfUnknownGraphicsJobsMode()
{
    if (!HasCommandLineOption(command_line::kForceGfxJobs))
        return;
    const String value = GetCommandLineOptionValue(command_line::kForceGfxJobs);
    // The comparison respects case, so "Native" is warned of. An option without a value passes in
    // silence here, unlike in the stack trace check below.
    if (value.empty() || value == "native" || value == "legacy" || value == "off")
        return;
    MORIX_LOG_WARNING("-%s %s is not \"native\", \"legacy\" or \"off\" (written so): graphics jobs in the mode the player settings "
                      "choose are in force",
                      OptionName(command_line::kForceGfxJobs.option), value.c_str());
}

void WarnOfUnknownStackTraceType()
{
    if (!HasCommandLineOption(command_line::kStackTraceLogType))
        return;
    const String value = GetCommandLineOptionValue(command_line::kStackTraceLogType);
    // An empty value fails this test too and is reported as "without a value".
    if (value == "None" || value == "ScriptOnly" || value == "Full")
        return;
    MORIX_LOG_WARNING("-%s %s is not \"None\", \"ScriptOnly\" or \"Full\" (written so): the stack traces stay as they were",
                      OptionName(command_line::kStackTraceLogType.option), value.empty() ? "without a value" : value.c_str());
}

void WarnOfMisspeltOptions()
{
    const int count = GetArgc();
    const char* const* arguments = GetArgv();
    for (int i = 1; i < count; ++i)
    {
        const char* argument = arguments[i];
        if (!IsOptionArgument(argument) || IsPlayerOptionName(argument + 1))
            continue;
        // Once per name.
        bool said = false;
        // The arguments are compared with their dashes, so "-nolgs" and "--nolgs" count as two
        // names and each gets its own warning.
        for (int j = 1; j < i && !said; ++j)
            said = IsOptionArgument(arguments[j]) && CompareIgnoreCase(arguments[j], argument) == 0;
        // A null result covers both a name already reported and an unknown option that resembles
        // none of the player's, which is left to the game.
        const char* nearest = said ? nullptr : FindMisspeltOptionName(argument + 1);
        if (nearest == nullptr)
            continue;
        MORIX_LOG_WARNING("%s is not an option of the player (did you mean -%s?); it has no effect unless the game's scripts read it",
                          argument, nearest);
    }
}
} // namespace

// Classifies the text with its own cursor while ParseInt32 supplies the number. "12px" gives 12
// with kTrailingText, "5 " gives 5 with kNone, and "+" gives 0 with kNotANumber.
OptionValueFault ParseIntegerOption(const char* text, int32_t& value)
{
    // Cleared first, so a failed parse leaves 0 and not the number of an earlier option;
    // ReadDisplayOptions reuses one variable for several options.
    value = 0;
    if (text == nullptr || text[0] == '\0')
        return OptionValueFault::kNoValue;
    const char* cursor = text;
    while (IsBlank(*cursor))
        ++cursor;
    if (*cursor == '+' || *cursor == '-')
        ++cursor;
    if (!IsDigit(*cursor))
        return OptionValueFault::kNotANumber;
    // The parse starts again from the beginning of the text, blanks and sign included; the cursor
    // only goes on to find out what follows the digits.
    value = ParseInt32(text);
    while (IsDigit(*cursor))
        ++cursor;
    while (IsBlank(*cursor))
        ++cursor;
    return *cursor == '\0' ? OptionValueFault::kNone : OptionValueFault::kTrailingText;
}

int32_t ParseScreenQuality(const String& value, const dynamic_array<String>& levelNames)
{
    const int32_t levelCount = static_cast<int32_t>(levelNames.size());
    int32_t number = 0;
    const OptionValueFault fault = ParseIntegerOption(value.c_str(), number);
    // A plain number is settled here and is not tried as a name. With three levels "2" gives 2,
    // while "3" and "-1" give -1.
    if (fault == OptionValueFault::kNone)
        return number >= 0 && number < levelCount ? number : -1;
    // Text that merely starts with digits goes on to the names, so a level called "4K" can still
    // be chosen.
    if (fault == OptionValueFault::kNoValue)
        return -1;
    // The names the game shows come first: a project whose level 1 is called "Good" means it.
    for (int32_t level = 0; level < levelCount; ++level)
        if (!levelNames[static_cast<size_t>(level)].empty() &&
            CompareIgnoreCase(value.c_str(), levelNames[static_cast<size_t>(level)].c_str()) == 0)
            return level;
    // The position in the list is the level number. "good" is 3, which a project of three levels
    // does not have, so the result is then -1.
    for (int32_t level = 0; level < static_cast<int32_t>(std::size(kQualityNames)); ++level)
        if (CompareIgnoreCase(value.c_str(), kQualityNames[level]) == 0)
            return level < levelCount ? level : -1;
    return -1;
}

void ReadDisplayOptions(PlayerStartupState& state)
{
    int32_t value = 0;
    if (HasCommandLineOption(command_line::kScreenFullscreen))
    {
        state.fullscreenFault = ParseIntegerOption(FirstValueOf(command_line::kScreenFullscreen.option).c_str(), value);
        // Trailing text still yields a number, so the value is taken and the fault is kept beside
        // it for a later message.
        if (state.fullscreenFault == OptionValueFault::kNone || state.fullscreenFault == OptionValueFault::kTrailingText)
            state.forcedFullscreen = value;
    }
    // Each row refers to the fields of the state itself, so the loop below writes straight into it
    // and one body serves both width and height.
    const struct
    {
        CommandLineOption option;
        int32_t smallest;
        int32_t& forced;
        OptionValueFault& fault;
    } sizes[] = {{command_line::kScreenWidth.option, kSmallestForcedWidth, state.forcedWidth, state.widthFault},
                 {command_line::kScreenHeight.option, kSmallestForcedHeight, state.forcedHeight, state.heightFault}};
    for (const auto& size : sizes)
    {
        if (!HasCommandLineOption(size.option))
            continue;
        size.fault = ParseIntegerOption(FirstValueOf(size.option).c_str(), value);
        if (size.fault != OptionValueFault::kNone && size.fault != OptionValueFault::kTrailingText)
            continue;
        // A size that is too small leaves the override as it was and replaces the fault of the
        // parse: "299px" as a width ends as kBelowSmallest, not kTrailingText.
        if (value >= size.smallest)
            size.forced = value;
        else
            size.fault = OptionValueFault::kBelowSmallest;
    }
    if (HasCommandLineOption(command_line::kMonitor))
    {
        // Counted from 1 on the command line; a value below 1 leaves no override.
        state.monitorFault = ParseIntegerOption(FirstValueOf(command_line::kMonitor.option).c_str(), value);
        if (state.monitorFault == OptionValueFault::kNone || state.monitorFault == OptionValueFault::kTrailingText)
        {
            // Turns the count from 1 into an index from 0: "1" becomes 0, and "0" becomes -1,
            // which is also the value for no override.
            state.forcedMonitor = value - 1;
            if (value < 1)
                state.monitorFault = OptionValueFault::kBelowSmallest;
        }
    }
}

void WarnOfUnusableOptions()
{
    for (size_t row = 0; row < static_cast<size_t>(CommandLineOption::kCount); ++row)
    {
        const CommandLineOption option = static_cast<CommandLineOption>(row);
        // Flags are left out because they carry no value, so repeating one leaves no later value
        // to ignore.
        if (GetCommandLineOptionKind(option) != CommandLineOptionKind::kFlag)
            WarnOfRepeatedOption(option);
    }
    WarnOfUnknownGraphicsJobsMode();
    WarnOfUnknownStackTraceType();
    WarnOfMisspeltOptions();
}

// Finds the nearest known name first and then decides whether it is near enough to suggest. The
// result is the known name's own pointer, not a copy.
const char* FindMisspeltOptionName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // "--nographics": the name after the dashes as it stands.
    const char* bare = name;
    while (*bare == '-')
        ++bare;
    const char* nearest = nullptr;
    size_t nearestDistance = SIZE_MAX;
    ForEachPlayerOptionName([&](const char* known) {
        const size_t distance = NameDistance(bare, known);
        // The strict comparison keeps the first of several equally near names: options in table
        // order, then the boot configuration keys.
        if (distance < nearestDistance)
        {
            nearest = known;
            nearestDistance = distance;
        }
    });
    // This happens when the name has more than 63 letters, since each distance is then SIZE_MAX
    // and none is smaller than the starting value.
    if (nearest == nullptr)
        return nullptr;
    // The name is right once its dashes are gone, as with "--nographics", so the length rules
    // below do not apply.
    if (nearestDistance == 0)
        return nearest;
    // One letter off a short name, two off a longer one; too short a name says nothing.
    const size_t allowed = std::strlen(nearest) <= 6 ? 1 : 2;
    // The tolerance follows the known name's length, the minimum of four letters the typed one's.
    // "monitr" is 1 away from "monitor", which has seven letters and allows 2, so it is suggested.
    // "nolgo" is 2 away from "nolog", which allows only 1.
    if (std::strlen(bare) >= 4 && nearestDistance <= allowed)
        return nearest;
    // A name in one of these families is reported at whatever distance, with the nearest name as
    // the suggestion.
    for (const char* family : kPlayerOptionFamilies)
        if (StartsWithIgnoringCase(bare, family))
            return nearest;
    return nullptr;
}
} // namespace morix
