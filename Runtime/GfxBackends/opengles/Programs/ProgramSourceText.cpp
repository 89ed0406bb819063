/*
 * Cuts keyword blocks out of a combined GLSL text and takes reflected uniform names apart.
 * Extraction scans forward for the "#ifdef" pattern, finds the matching "#endif" by counting
 * nesting, and sends the contents to the result and the text between blocks to the remainder. The
 * name routines work on one name at a time and share no state with the extraction.
 */
#include "Runtime/GfxBackends/opengles/Programs/ProgramSourceText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Foundation/Strings/Formatting.h"

namespace morix
{
namespace
{
constexpr std::string_view kEndifDirective = "#endif";
constexpr std::string_view kIfDirective = "#if";
// What a closing "#endif" drops from the remainder: the directive and the line break after it.
constexpr size_t kEndifSkip = 7;

bool IsSectionSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

void AppendRange(String& to, std::string_view text, size_t begin, size_t end)
{
    // An empty, reversed or overlong range appends nothing, so callers may pass offsets that have
    // run past the end of the text.
    if (begin < end && end <= text.size())
        to.Append(text.data() + begin, end - begin);
}

// The position of the "#endif" that closes a block whose contents start at from; npos when
// the text ends first.
size_t FindClosingEndif(std::string_view text, size_t from)
{
    // The caller's own block counts as open. In "#if A #endif #endif" the depth goes 1, 2, 1, 0
    // and the second "#endif" is returned.
    int depth = 1;
    size_t cursor = from;
    for (;;)
    {
        const size_t endif = text.find(kEndifDirective, cursor);
        if (endif == std::string_view::npos)
            return std::string_view::npos;
        // This short pattern also matches "#ifdef" and "#ifndef", but not "#endif".
        const size_t opening = text.find(kIfDirective, cursor);
        if (opening != std::string_view::npos && opening < endif)
        {
            ++depth;
            cursor = opening + 1;
            continue;
        }
        cursor = endif + 1;
        if (--depth == 0)
            return endif;
    }
}
} // namespace

String ExtractIfdefSections(const String& keyword, const String& source, String* remainder)
{
    // The view refers to source's own characters, so remainder must be a different string: it is
    // cleared before the scan.
    const std::string_view text(source.c_str(), source.length());
    String pattern(source.GetLabel());
    pattern.AppendCString("#ifdef ");
    pattern.Append(keyword);
    const std::string_view patternText(pattern.c_str(), pattern.length());

    String result(source.GetLabel());
    if (remainder != nullptr)
        remainder->clear();

    bool extracted = false;
    size_t previousEndif = 0;
    size_t search = 0;
    for (;;)
    {
        const size_t found = text.find(patternText, search);
        if (found == std::string_view::npos)
            break;
        const size_t contentStart = found + patternText.size();
        if (contentStart >= text.size() || !IsSectionSpace(text[contentStart]))
        {
            // "#ifdef VERTEXCOLOR" is another keyword's block.
            search = contentStart;
            continue;
        }
        const size_t endif = FindClosingEndif(text, contentStart);
        if (endif == std::string_view::npos)
            break;
        AppendRange(result, text, contentStart, endif);
        // With the previous "#endif" at 40, copying resumes at 47. A block that starts right
        // behind it, at 46, makes the range reversed and nothing is copied.
        if (remainder != nullptr)
            AppendRange(*remainder, text, extracted ? previousEndif + kEndifSkip : 0, found);
        extracted = true;
        previousEndif = endif;
        search = endif + 1;
    }

    if (remainder != nullptr)
    {
        // Covers both no match and an unterminated first block: the source comes back whole.
        if (!extracted)
            *remainder = source;
        else
            AppendRange(*remainder, text, previousEndif + kEndifSkip, text.size());
    }
    return result;
}

bool ParseStructParameterName(const char* fullName, String& structName, String& memberName, int32_t& arrayIndex, String& errorText)
{
    const std::string_view name(fullName != nullptr ? fullName : "");
    const size_t close = name.find("].");
    if (close == std::string_view::npos)
        return false;
    // The search starts past the first match, so a second "]." such as in "a[1].b[2].c" is
    // reported as nested.
    if (name.find("].", close + 1) != std::string_view::npos)
    {
        errorText = FormatString("struct parameter '%s' has nested arrays", fullName);
        return true;
    }

    // A name with no '[' before its "]." has no index to read.
    const size_t open = name.find('[');
    const bool hasOpening = open != std::string_view::npos && open < close;
    const size_t indexBegin = hasOpening ? open + 1 : close;
    String indexText(name.data() + indexBegin, close - indexBegin);
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(indexText.c_str(), &end, 10);
    const bool inRange = errno != ERANGE && value >= INT32_MIN && value <= INT32_MAX;
    arrayIndex = inRange ? static_cast<int32_t>(value) : 0;
    // strtol returns 0 for "0" and also for text without digits, so a zero counts only when the
    // index text is exactly "0".
    if (!hasOpening || !inRange || (arrayIndex == 0 && !(indexText == "0")))
    {
        errorText = FormatString("array index of struct parameter '%s' cannot be recognized", fullName);
        return true;
    }
    structName = String(name.data(), open, structName.GetLabel());
    memberName = String(name.data() + close + 2, name.size() - close - 2, memberName.GetLabel());
    return true;
}

bool IsArrayParameterName(const char* name, size_t length, int32_t arraySize, bool* endsInZeroIndex)
{
    // "a[0]" is an array even with a reflected size of 1, while a bare "[0]" has no name in front
    // and fails the length test.
    const bool zeroIndex = name != nullptr && length > 3 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsInZeroIndex != nullptr)
        *endsInZeroIndex = zeroIndex;
    return arraySize > 1 || zeroIndex;
}
} // namespace morix
