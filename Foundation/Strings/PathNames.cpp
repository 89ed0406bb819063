/*
 * Edits path and file-name text, looking at characters alone and never at the disk. NormalizePath
 * chains the two path steps: StripPathRoot cuts off the root, then CanonicalizePath splits the
 * rest into components, resolves them as a stack and joins them again. ReplaceRange is the one
 * primitive that changes a string's length in the middle; root removal and MakeValidFileName both
 * rely on it. MakeValidFileName repairs what it can and lets CheckFileName decide whether the
 * outcome is usable. The two encodings are single forward scans that build a new string. The only
 * data shared between calls are constant character sets.
 */
#include "Foundation/Strings/PathNames.h"

#include <cstdio>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"

namespace morix
{
namespace
{
constexpr char kInvalidFileNameChars[] = "/?<>\\:*|\"";
constexpr size_t kReplaceStackBytes = 2000;
constexpr char kUrlAllowedChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";

// A copy of replacement characters that lie inside the string being edited: on the stack
// when short, in temporary memory otherwise.
class ReplacementCopy
{
public:
    // A length of 1999 still fits the stack array, while 2000 goes to temporary memory. If that
    // allocation fails, data() is null, which ReplaceRange must test before using the copy. Null
    // characters with length 0 select the stack and copy nothing.
    ReplacementCopy(const char* characters, size_t length)
    {
        if (length < kReplaceStackBytes)
            m_Data = m_Stack;
        else
            m_Data = m_Heap = static_cast<char*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, length, 1));
        if (m_Data != nullptr && length != 0)
            std::memcpy(m_Data, characters, length);
    }
    ~ReplacementCopy()
    {
        if (m_Heap != nullptr)
            MORIX_FREE(kMemTempAlloc, m_Heap);
    }
    // A copied object would free the same heap block twice, or keep m_Data pointing into the other
    // object's m_Stack.
    ReplacementCopy(const ReplacementCopy&) = delete;
    ReplacementCopy& operator=(const ReplacementCopy&) = delete;

    const char* data() const { return m_Data; }

private:
    char m_Stack[kReplaceStackBytes];
    // Stays null while the stack array is in use, which is how the destructor knows there is
    // nothing to free.
    char* m_Heap = nullptr;
    char* m_Data = nullptr;
};

// The position just after the k-th '/' at or after start (after the last one when there
// are fewer); start itself when there is none or start is outside the text.
size_t PositionAfterSlashes(const String& text, size_t start, int count)
{
    if (start >= text.length())
        return start;
    const char* data = text.c_str();
    size_t afterLast = start;
    int found = 0;
    for (size_t i = start; i < text.length(); ++i)
    {
        if (data[i] != '/')
            continue;
        afterLast = i + 1;
        if (++found == count)
            break;
    }
    return afterLast;
}

void RemovePrefix(String& text, size_t position)
{
    const size_t count = position < text.length() ? position : text.length();
    ReplaceRange(text, 0, count, "", 0);
}

bool BeginsWith(const String& text, const char* prefix) { return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0; }

// strchr also finds the terminator of the set, so without the first test a NUL would count as
// invalid.
bool IsInvalidFileNameChar(char c) { return c != '\0' && std::strchr(kInvalidFileNameChars, c) != nullptr; }

// A character that is no hex digit counts as 0, so '%4g' decodes to 4 * 16 + 0 = 64.
int HexDigitValueOrZero(char c)
{
    const int value = HexDigitValue(c);
    return value < 0 ? 0 : value;
}

bool IsUrlAllowedChar(char c) { return c != '\0' && std::strchr(kUrlAllowedChars, c) != nullptr; }

void AppendLowercase(String& result, const char* characters, size_t length)
{
    if (length == 0)
        return;
    result.Append(AssignLowercase(String(characters, length)));
}
} // namespace

void ReplaceRange(String& text, size_t position, size_t count, const char* characters, size_t length)
{
    const size_t oldLength = text.length();
    if (position > oldLength)
    {
        MORIX_LOG_ERROR("ReplaceRange: position %zu is past the length %zu", position, oldLength);
        return;
    }
    if (characters == nullptr && length != 0)
    {
        MORIX_LOG_ERROR("ReplaceRange: null characters with a length of %zu", length);
        return;
    }
    // A borrowed string refers to outside characters that must not be written. This has to precede
    // c_str() below, because taking ownership moves the text to other storage.
    text.MakeOwned();
    // position is at most oldLength here, so the subtraction cannot wrap, and a huge count simply
    // means "to the end".
    const size_t replaced = count < oldLength - position ? count : oldLength - position;
    if (length > SIZE_MAX / 2 - (oldLength - replaced))
    {
        MORIX_LOG_ERROR("ReplaceRange: a length of %zu overflows", length);
        return;
    }
    const char* own = text.c_str();
    // Replacement characters from the string's own text would be overwritten by moving the tail,
    // or freed when the storage grows, so they are copied out first. Characters from elsewhere are
    // used where they are.
    const bool inside = length != 0 && characters >= own && characters <= own + oldLength;
    ReplacementCopy copy(inside ? characters : nullptr, inside ? length : 0);
    if (inside && copy.data() == nullptr)
        return;
    const char* source = inside ? copy.data() : characters;
    // Replacing 3 characters at position 1 of 'abcdef' by 'XY' gives replaced = 3, tail = 2 and
    // newLength = 5: 'ef' moves from index 4 to 3, then 'XY' lands at 1, giving 'aXYef'.
    const size_t tail = oldLength - position - replaced;
    const size_t newLength = oldLength - replaced + length;
    if (length < replaced)
    {
        char* data = text.GetMutableData();
        // The tail moves before the string shrinks, because resize writes a terminator at
        // newLength, which may still hold a tail character. memmove is needed since the two ranges
        // can overlap.
        std::memmove(data + position + length, data + position + replaced, tail);
        text.resize(newLength);
    }
    else if (length > replaced)
    {
        const size_t capacity = text.capacity();
        if (newLength > capacity)
        {
            const size_t doubled = capacity * 2;
            text.Reserve(newLength > doubled ? newLength : doubled);
            // Reserve reports no result, so the capacity shows whether it got the memory. On
            // failure the text keeps its old contents.
            if (text.capacity() < newLength)
                return;
        }
        text.resize(newLength);
        char* data = text.GetMutableData();
        std::memmove(data + position + length, data + position + replaced, tail);
    }
    if (length != 0)
        std::memcpy(text.GetMutableData() + position, source, length);
}

String StripPathRoot(const String& path)
{
    String text(path);
    ConvertBackslashesToSlashes(text);
    if (BeginsWith(text, "//?/"))
    {
        const bool unc = text.length() >= 8 && std::strncmp(text.c_str() + 4, "UNC/", 4) == 0;
        const bool colon = std::strchr(text.c_str() + 4, ':') != nullptr;
        // Each search starts one character into the server or drive name, and q - 1 keeps the
        // slash found as the new leading '/'. For '//?/C:/dir/f' the slash at index 6 gives q = 7,
        // so 6 characters go and '/dir/f' stays. With 'UNC/' the search starts at 9 and passes
        // both server and share.
        const size_t q = PositionAfterSlashes(text, unc ? 9 : 5, colon ? 1 : 2);
        RemovePrefix(text, q - 1);
    }
    if (BeginsWith(text, "//./"))
        RemovePrefix(text, PositionAfterSlashes(text, 5, 1) - 1);
    // Two slashes are passed, the one after the server and the one after the share: in
    // '//server/share/dir' they are at 8 and 14, so 14 characters go and '/dir' stays.
    if (BeginsWith(text, "//"))
        RemovePrefix(text, PositionAfterSlashes(text, 3, 2) - 1);
    if (const char* colon = static_cast<const char*>(std::memchr(text.c_str(), ':', text.length())))
        RemovePrefix(text, static_cast<size_t>(colon - text.c_str()) + 1);
    return text;
}

String CanonicalizePath(const String& path, bool makeRelative)
{
    String text(path);
    ConvertBackslashesToSlashes(text);
    if (text.length() >= 2 && std::strstr(text.c_str(), "//") != nullptr)
    {
        // Every run of slashes becomes one, as replacing the first "//" until none is left.
        char* data = text.GetMutableData();
        size_t written = 0;
        for (size_t i = 0; i < text.length(); ++i)
            if (!(data[i] == '/' && written != 0 && data[written - 1] == '/'))
                data[written++] = data[i];
        text.resize(written);
    }
    if (text.empty())
        return text;
    const bool rooted = text[0] == '/';
    // Remembered now because splitting loses the information whether the path ended in a slash.
    const char lastCharacter = text[text.length() - 1];

    dynamic_array<String> components = SplitPath(text.c_str(), text.length(), '/');
    size_t i = 0;
    while (i < components.size())
    {
        // This reference is invalid once components is erased from, so no branch may use it after
        // its erase.
        const String& component = components[i];
        if (component == ".")
            components.erase(components.begin() + i);
        else if (component == "..")
        {
            // Nothing precedes this '..', so there is nothing to cancel. A kept one stays at the
            // front and makes the next '..' stay as well, through the test of components[i - 1]
            // below.
            if (i == 0)
            {
                if (makeRelative)
                    components.erase(components.begin());
                else
                    ++i;
            }
            else if (components[i - 1] == "..")
                ++i;
            else
            {
                // Removes the pair 'name', '..' and steps back to the component that moved into
                // its place. 'a/b/../../c' shrinks to 'a', '..', 'c' with i = 1, then to 'c' with
                // i = 0.
                components.erase(components.begin() + (i - 1), components.begin() + (i + 1));
                --i;
            }
        }
        else
            ++i;
    }

    String result(path.GetLabel());
    // '/' and '/a/..' end here too, so they give an empty text rather than '/'.
    if (components.empty())
        return result;
    if (rooted && !makeRelative)
        result.push_back('/');
    for (const String& component : components)
    {
        result.Append(component);
        result.push_back('/');
    }
    // The loop put a slash after every component, and the last one stays only if the input had it:
    // 'a/b/..' gives 'a', 'a/b/../' gives 'a/'.
    if (lastCharacter != '/')
        result.resize(result.length() - 1);
    return result;
}

// The root has to go first; otherwise 'C:' would be an ordinary component that a following '..'
// removes. 'C:/../a' becomes '/../a', or 'a' when makeRelative is set.
String NormalizePath(const String& path, bool makeRelative) { return CanonicalizePath(StripPathRoot(path), makeRelative); }

const char* GetInvalidFileNameChars() { return kInvalidFileNameChars; }

bool IsValidFileNameChar(char c)
{
    const String invalid(kInvalidFileNameChars);
    // The search covers the nine characters without their terminator, so a NUL is answered as
    // valid, in agreement with IsInvalidFileNameChar.
    return std::memchr(invalid.c_str(), c, invalid.length()) == nullptr;
}

// Tests run in order and the first hit decides, so a name with both a leading space and a trailing
// '.' gives 1, not 2. An empty name passes them all and gives 0.
int CheckFileName(const String& name)
{
    const char* text = name.c_str();
    const size_t length = name.length();
    if (std::memchr(text, '/', length) != nullptr || std::memchr(text, '\\', length) != nullptr)
        return 1;
    if (const char* dot = static_cast<const char*>(std::memchr(text, '.', length)))
    {
        // k is the length of the part before the first dot: 'com1.log' has k = 4 and a digit at
        // index 3, so it is reserved, while 'common.txt' has k = 6 and is not.
        const size_t k = static_cast<size_t>(dot - text);
        if (k == 3 && (std::strncmp(text, "con", 3) == 0 || std::strncmp(text, "nul", 3) == 0 || std::strncmp(text, "prn", 3) == 0))
            return 1;
        if (k == 4 && (std::strncmp(text, "com", 3) == 0 || std::strncmp(text, "lpt", 3) == 0) && IsDecimalDigit(text[3]))
            return 1;
    }
    if (length != 0)
    {
        const char last = text[length - 1];
        if (last == '.' || last == ' ')
            return 1;
        if (text[0] == ' ')
            return 2;
    }
    for (size_t i = 0; i < length; ++i)
        if (IsInvalidFileNameChar(text[i]))
            return 2;
    return 0;
}

String MakeValidFileName(const String& name)
{
    size_t leading = 0;
    while (leading < name.length() && name[leading] == ' ')
        ++leading;
    // Covers the empty name as well, so the text below has at least one character and data[length
    // - 1] exists.
    if (leading == name.length())
        return String();
    String text(name);
    if (leading != 0)
        ReplaceRange(text, 0, leading, "", 0);
    char* data = text.GetMutableData();
    const size_t length = text.length();
    // Only the very last character is changed: 'a..' becomes 'a._'. A final dot is gone before the
    // device-name check, so 'con.' becomes 'con_' and is accepted.
    if (data[length - 1] == ' ' || data[length - 1] == '.')
        data[length - 1] = '_';
    for (size_t i = 0; i < length; ++i)
        if (IsInvalidFileNameChar(data[i]))
            data[i] = '_';
    // Separators, invalid characters and spaces at the ends are already dealt with, so what fails
    // here is a device name with an inner dot, such as 'con.txt'.
    if (CheckFileName(text) != 0)
        return String();
    return text;
}

String UnescapeFileName(const String& text)
{
    String result;
    const char* data = text.c_str();
    const size_t length = text.length();
    size_t position = 0;
    while (position < length)
    {
        const char* underscore = static_cast<const char*>(std::memchr(data + position, '_', length - position));
        if (underscore == nullptr)
        {
            result.Append(data + position, length - position);
            break;
        }
        const size_t at = static_cast<size_t>(underscore - data);
        result.Append(data + position, at - position);
        // Zeroed so that sscanf finds a terminator after at most three copied characters; fewer
        // are copied when the text ends inside the escape.
        char escape[4] = {};
        const size_t available = length - at < 3 ? length - at : 3;
        std::memcpy(escape, underscore, available);
        // sscanf leaves this value alone when no hex digit follows the '_', which is where the
        // space comes from: 'a_zzb' gives 'a b'.
        unsigned int value = 32;
        std::sscanf(escape, "_%x", &value);
        result.push_back(static_cast<char>(value & 0xFF));
        position = at + 3;
    }
    return result;
}

String EscapeUrlAsFileName(const String& text)
{
    String result;
    const char* data = text.c_str();
    const size_t length = text.length();
    size_t i = 0;
    while (i < length)
    {
        size_t j = i;
        while (j < length && IsUrlAllowedChar(data[j]))
            ++j;
        AppendLowercase(result, data + i, j - i);
        if (j == length)
            break;
        const char c = data[j];
        if (c == '%' && length - j - 1 >= 2)
        {
            // A decoded byte never ends the name or joins a run: '%3F' gives '_3f' and '%2F%2F'
            // gives '--'. A '%' with fewer than two characters after it takes the last branch and
            // gives '_25'.
            char byte = static_cast<char>(HexDigitValueOrZero(data[j + 1]) * 16 + HexDigitValueOrZero(data[j + 2]));
            byte = ToLowerAscii(byte);
            if (IsUrlAllowedChar(byte))
                result.push_back(byte);
            else if (byte == '/')
                result.push_back('-');
            else
                result.Append(FormatString("_%02x", static_cast<unsigned int>(static_cast<unsigned char>(byte))));
            i = j + 3;
        }
        else if (c == '?')
            break;
        else if (c == '/')
        {
            while (j < length && data[j] == '/')
                ++j;
            result.push_back('-');
            i = j;
        }
        else
        {
            // Sign extension shows for bytes from 0x80 up: a raw 0xE9 is printed as '_ffffffe9',
            // while '%E9' above goes through unsigned char and gives '_e9'.
            result.Append(FormatString("_%02x", static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(c)))));
            i = j + 1;
        }
    }
    return result;
}
} // namespace morix
